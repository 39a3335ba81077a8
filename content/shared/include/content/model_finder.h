#pragma once
// Aircraft and model records and the folder scanner. An aircraft is one
// [fltsim.N] section of an aircraft.cfg or sim.cfg; a model is one entry
// ("normal" or "interior") of a model.cfg. The scanner collects both from the
// SimObjects folders and links each aircraft to its models by folder name.
// Records keep Windows path text; file access goes through TContentFileSystem.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/content_environment.h"

namespace platform {
class IniDocument;
}

namespace content {

struct CfgDocument;

// A model name from model.cfg may only name a file inside the model.cfg's
// folder, since Save writes next to it. True for a bare file name, or a
// relative path that stays inside the folder; false for drives, rooted paths
// and ".." that leaves the folder.
bool IsSafeModelName(std::string_view name);

// The name to write into model.cfg for the edited copy, so that it names the
// file Save writes: "_modified" before a ".mdl" extension (any case), else
// appended to the whole name.
std::string ModifiedModelName(std::string_view rawModelName);
// The file Save writes for an untouched model file: "_modified" before a
// ".mdl" extension (any case), else appended, so that the name
// ModifiedModelName gives model.cfg finds exactly this file.
std::string ModifiedModelFileName(std::string_view originalFullFileName);

class TModelInformation {
 public:
  virtual ~TModelInformation() = default;
  TModelInformation(const TModelInformation&) = delete;
  TModelInformation& operator=(const TModelInformation&) = delete;

  // True when [models] has the key of the mode and its model file exists with
  // or without ".mdl". A name that would lead outside the folder is refused
  // with a log line.
  static bool IsValid(const TContentFileSystem& files, const std::string& FileName, bool VCMode);

  // Reads model.cfg again. Throws std::runtime_error when it cannot be read,
  // lacks the key, or names a file outside its folder.
  void Load();
  // Points model.cfg at newFileName, keeping the current name under
  // key + "_backup". When the model is already redirected the backup is kept
  // as it is, so the untouched name is never lost. Throws on write errors or
  // an unsafe name; the file is then unchanged.
  void SetNewModel(const std::string& newFileName);
  // Writes the backup name back under the key and removes the backup key.
  // False (and nothing written) when the model is not redirected. Throws on
  // write errors; the file is then unchanged.
  bool RestoreOriginalModel();

  virtual std::unique_ptr<std::istream> OpenOriginalModel() const = 0;
  virtual std::unique_ptr<std::istream> OpenModel() const = 0;
  // SHA-1 of the untouched model as 40 lowercase hex characters. Throws when
  // it cannot be read.
  virtual std::string HashOfOriginalModel() const;

  const std::string& FullFileName() const { return FFullFileName; }
  const std::string& OriginalFullFileName() const { return FOriginalFullFileName; }
  const std::string& RawModelName() const { return FRawModelName; }
  const std::string& OriginalModelName() const { return FOriginalModelName; }
  bool VCMode() const { return FVCMode; }

  std::string CfgFile;
  std::string DisplayName;
  std::string ModelMatchFileName;
  std::string SecondaryModelMatchFileName;

  // Sorts by DisplayName, ASCII case-insensitive.
  struct TDisplayNameComparer {
    bool operator()(const TModelInformation& a, const TModelInformation& b) const;
    static void Sort(std::vector<std::unique_ptr<TModelInformation>>& List);
  };

 protected:
  TModelInformation(ContentFiles files, std::string ModelCfgFile, bool VCMode);
  const TContentFileSystem& Files() const { return *files_; }
  // Load on a model.cfg already read. With hostFolder (the folder it was
  // found in on disk) model files are looked up there, not again from the
  // drive's root.
  void LoadFrom(const CfgDocument& cfg, const std::filesystem::path* hostFolder);

 private:
  std::string Key() const { return FVCMode ? "interior" : "normal"; }
  std::string ModelFileOf(const std::string& name, const std::filesystem::path* hostFolder) const;

  ContentFiles files_;
  std::string FFullFileName;
  std::string FOriginalFullFileName;
  std::string FRawModelName;
  std::string FOriginalModelName;
  bool FVCMode;
};

class TFileModelInformation final : public TModelInformation {
 public:
  TFileModelInformation(ContentFiles files, std::string ModelCfgFile, bool VCMode)
      : TModelInformation(std::move(files), std::move(ModelCfgFile), VCMode) {
    Load();
  }
  // From a model.cfg a scan has just read at hostFile, without reading it again.
  TFileModelInformation(ContentFiles files, std::string ModelCfgFile, bool VCMode, const CfgDocument& cfg,
                        const std::filesystem::path& hostFile)
      : TModelInformation(std::move(files), std::move(ModelCfgFile), VCMode) {
    const std::filesystem::path folder = hostFile.parent_path();
    LoadFrom(cfg, &folder);
  }
  // Read-only streams; throw std::runtime_error when the file cannot be opened.
  std::unique_ptr<std::istream> OpenOriginalModel() const override;
  std::unique_ptr<std::istream> OpenModel() const override;

 private:
  std::unique_ptr<std::istream> OpenFile(const std::string& windowsPath) const;
};

class TAircraftInformation {
 public:
  TAircraftInformation(ContentFiles files, std::string CfgFile, std::string Key,
                       const platform::IniDocument& Ini);
  TAircraftInformation(const TAircraftInformation&) = delete;
  TAircraftInformation& operator=(const TAircraftInformation&) = delete;

  void Load(const platform::IniDocument& Ini);
  static std::string Unquote(std::string_view Text);

  // The aircraft's texture folder, then its texture.cfg fallbacks, each with a
  // trailing "\".
  void TextureFolders(std::vector<std::string>& Target) const;
  // First existing file of FileName (or its .dds/.bmp forms) in the texture
  // folders; empty when there is none.
  std::string TextureFileName(const std::string& FileName) const;
  std::string TextureFileName(const std::string& FileName, const std::vector<std::string>& PathList) const;
  // The model file that the model.cfg of this aircraft's model folder names
  // for the mode when that file does not exist (".mdl" added to a name
  // without it); empty when the entry is absent or refused, or its file exists.
  std::string MissingModelFileName(bool VCMode) const;

  std::string CfgFile;
  std::string Key;
  std::string Name;
  std::string ShortName;
  std::string Model;
  std::string UiType;
  std::string Manufacture;
  std::string CreatedBy;
  std::int32_t UIDisplayTag = 0;  // for the caller's use
  std::string Sim;
  std::string TextureFolder;
  std::string ModelMatchFileName;
  const TModelInformation* ModelItem = nullptr;  // not owned; null until linked
  const TModelInformation* VCItem = nullptr;

  struct TShortNameComparer {
    bool operator()(const TAircraftInformation& a, const TAircraftInformation& b) const;
    static void Sort(std::vector<std::unique_ptr<TAircraftInformation>>& List);
  };
  struct TUiTypeComparer {
    bool operator()(const TAircraftInformation& a, const TAircraftInformation& b) const;
    static void Sort(std::vector<std::unique_ptr<TAircraftInformation>>& List);
  };

 private:
  ContentFiles files_;
};

// The records of one scan; whoever holds the context owns them.
struct TScannerContext {
  std::vector<std::unique_ptr<TModelInformation>> Models;
  std::vector<std::unique_ptr<TAircraftInformation>> Aircrafts;
  std::vector<std::unique_ptr<TModelInformation>> VCModels;
};

class TDirectoryScanner {
 public:
  explicit TDirectoryScanner(ContentFiles files) : files_(std::move(files)) {}

  static void Run(const ContentFiles& files, const std::string& Path, TScannerContext& Target);
  // Depth first through Path (Windows text), entries in name order so a scan
  // is the same on every run. Symbolic links to folders are not followed.
  void Execute(const std::string& Path, TScannerContext& Target);
  // Links every aircraft to its exterior and cockpit models.
  static void Combine(TScannerContext& Context);

 private:
  void ScanFolder(const std::string& Folder, const std::filesystem::path& HostFolder,
                  TScannerContext& Target);
  void AddModel(const std::string& FileName, const std::filesystem::path& HostFile, TScannerContext& Target);
  void AddAircraft(const std::string& FileName, const std::filesystem::path& HostFile,
                   TScannerContext& Target);

  ContentFiles files_;
};

}  // namespace content
