#pragma once
// The level's script project ("map.sproject"): its program file, units and
// references, and the source texts of its units, read on first request.
// File names come from map content: only relative names inside the
// project's folder are opened ("\" reads as "/"); an absolute, drive,
// other-scheme or escaping name gets the generated empty unit and a Warning.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"

namespace vesk {

class TVEScriptUnit {
 public:
  TVEScriptUnit() = default;
  TVEScriptUnit(std::string fileName, std::string unitName)
      : FFileName(std::move(fileName)), FUnitName(std::move(unitName)) {}

  // The file's text; a URL that does not open gives the generated empty unit.
  void LoadFromURL(const TVEURL& url);
  // With a UTF-8 byte-order mark the rest is UTF-8, else Windows-1252. An
  // empty stream changes nothing.
  void LoadFromStream(TStream& stream);
  // "unit <name>;" with empty interface and implementation; the name is the
  // file name's folder part with "\" as ".", else the file name without its
  // extension.
  void MakeEmpty(std::string_view fileName);

  const std::string& Source() const { return FSource; }
  const std::string& FileName() const { return FFileName; }
  const std::string& UnitName() const { return FUnitName; }

 private:
  std::string FSource;
  std::string FFileName;
  std::string FUnitName;
};

// Lists compare without regard to ASCII letter case.
class TVELevelScriptProjectFile {
 public:
  TVELevelScriptProjectFile() { Clear(); }

  void Clear();
  // False when the URL does not open or the XML does not parse; the fields
  // are then as they were. Otherwise the lists are appended to.
  bool LoadFromURL(const TVEURL& url);
  // The same from the file's bytes, for a project at url.
  bool LoadFromBytes(const std::string& bytes, const TVEURL& url);

  const std::vector<std::string>& UnitNames() const { return FUnitNames; }
  const std::vector<std::string>& UnitFiles() const { return FUnitFiles; }
  const std::vector<std::string>& References() const { return FReferences; }
  const std::string& ProgramFile() const { return FProgramFile; }
  const std::string& ProjectName() const { return FProjectName; }
  const std::string& Output() const { return FOutput; }
  const TVEURL& BaseURL() const { return FBaseURL; }

 private:
  std::vector<std::string> FUnitNames;
  std::vector<std::string> FUnitFiles;
  std::vector<std::string> FReferences;
  std::string FProgramFile;
  std::string FProjectName;
  std::string FOutput;
  TVEURL FBaseURL;
};

class TVELevelScript {
 public:
  void Clear();
  // Clear, then read the project at url and make its program unit; false
  // when the project does not load.
  bool LoadFromURL(const TVEURL& url);
  // A unit of a file beside the project, loaded at once.
  std::unique_ptr<TVEScriptUnit> CreateUnit(std::string_view fileName, std::string_view unitName) const;

  // A loaded unit (the last loaded first), else the project's unit made and
  // kept; nil when the project does not list it. Case-insensitive.
  TVEScriptUnit* GetUnitF(std::string_view fileName);
  TVEScriptUnit* GetUnitN(std::string_view unitName);
  // Nil outside the project's unit files.
  TVEScriptUnit* GetUnitI(std::int32_t index);

  const TVELevelScriptProjectFile& ProjectFile() const { return FProjectFile; }
  TVEScriptUnit* ProgramUnit() const { return FProgramUnit.get(); }
  std::int32_t LoadedUnitCount() const { return static_cast<std::int32_t>(FUnits.size()); }

 private:
  TVEScriptUnit* FindOrMake(std::string_view name, bool byFile);

  TVELevelScriptProjectFile FProjectFile;
  std::unique_ptr<TVEScriptUnit> FProgramUnit;
  std::vector<std::unique_ptr<TVEScriptUnit>> FUnits;
  TVEURL FBaseURL;
};

}  // namespace vesk
