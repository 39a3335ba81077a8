#pragma once
// The catalogue of tweaks and the apply run over the backed-up shader files.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "logic/modification.h"

namespace platform {
class IniDocument;
}

namespace brelvan {

class TCatalogueBuilder;

// A tweak's place in the catalogue (1-based, as the catalogue table numbers
// them) and how to make it. Each catalogue module adds its own entries.
struct TCatalogueEntry {
  int Place;
  std::function<std::unique_ptr<TModification>(TCatalogueBuilder&)> Create;
};
using TCatalogueEntries = std::vector<TCatalogueEntry>;

// Creates the tweaks of a catalogue in place order. A factory may ask for a
// tweak at another place (a cross-link); that tweak is then created first.
class TCatalogueBuilder {
 public:
  explicit TCatalogueBuilder(TCatalogueEntries entries);

  TModification& At(int place);
  template <class T>
  T& At(int place) {
    return dynamic_cast<T&>(At(place));
  }
  // Throws std::logic_error on a place taken twice or a cycle of links.
  std::vector<std::unique_ptr<TModification>> Build();

 private:
  struct Slot {
    TCatalogueEntry entry;
    std::unique_ptr<TModification> tweak;
    bool creating = false;
  };
  std::map<int, Slot> FSlots;
};

// Every entry of the catalogue modules (catalogue.cpp lists the modules).
TCatalogueEntries CatalogueEntries();

struct TNameComparer {
  // Case-insensitive, ASCII letters only fold.
  static int Compare(const TModification& left, const TModification& right);
  static void Sort(std::vector<TModification*>& list);
};

class TModificationList {
 public:
  TModificationList();
  explicit TModificationList(TCatalogueEntries entries);

  const std::vector<std::unique_ptr<TModification>>& Items() const { return FItems; }
  std::vector<TModification*> ItemPointers() const;
  const std::string& Comment() const { return FComment; }
  void SetComment(std::string comment) { FComment = std::move(comment); }

  // Appends the tweaks of a group to target, sorted by name.
  void GetSortedGroup(TGroupNameType group, std::vector<TModification*>& target) const;
  TModification* FindByConfigKey(std::string_view key) const;

  void Load(const platform::IniDocument& ini);
  void Save(platform::IniDocument& ini) const;
  // The preset Save wrote into is on disk.
  void Saved();
  void LoadCustomTweaks(const platform::IniDocument& ini);
  void LoadDefaults();

 private:
  std::vector<std::unique_ptr<TModification>> FItems;
  std::string FComment;
};

// A managed file inside a folder; the components of the file name are matched
// case-insensitively where they exist, as on the simulator's file system.
std::filesystem::path ShaderFilePath(const std::filesystem::path& folder, TFileNameType file);

// The file cache of one apply run: each file is read at most once.
class TModificationContent {
 public:
  explicit TModificationContent(std::filesystem::path basePath) : FBasePath(std::move(basePath)) {}

  const std::filesystem::path& BasePath() const { return FBasePath; }
  // The cached lines; loads the file on the first request. nullptr (with the
  // reason in *error) when it cannot be read; nothing is cached then.
  TLineList* Get(TFileNameType file, std::string* error = nullptr);
  const std::map<TFileNameType, std::unique_ptr<TLineList>>& Content() const { return FContent; }

 private:
  std::filesystem::path FBasePath;
  std::map<TFileNameType, std::unique_ptr<TLineList>> FContent;
};

class TModificationExecution {
 public:
  explicit TModificationExecution(std::filesystem::path basePath) : FContent(std::move(basePath)) {}

  void SetOnLogEvent(TLogEvent onLog) { FOnLogEvent = std::move(onLog); }
  const TModificationContent& Content() const { return FContent; }
  bool Successful() const { return FSuccessful; }
  bool ExtendedReflectionsOn() const { return FExtendedReflectionsOn; }
  // False when a tweak failed its preparation (or its file could not be
  // read): nothing was edited and nothing may be written.
  bool Prepared() const { return FPrepared; }

  // A tweak holding a refused value is left out with a warning. Logs no
  // completion: that follows once the files are written (LogCompletion).
  void Execute(const std::vector<TModification*>& modifiers, TP3DVersion p3dVersion);
  void LogCompletion() const;

 private:
  bool PrepareOne(TExecutionContext& context, TModification& tweak);
  bool ExecuteOne(TExecutionContext& context, TModification& tweak);
  void Log(TLogEventType type, const std::string& msg) const;

  TModificationContent FContent;
  TLogEvent FOnLogEvent;
  bool FSuccessful = false;
  bool FExtendedReflectionsOn = false;
  bool FPrepared = false;
  std::set<const TModification*> FLeftOut;  // active, but holding a refused value
};

// Writes all ten managed files into targetFolder: the cached files from their
// lines (ANSI, each line followed by CR LF), the others as byte copies of the
// backups. Every text is made before the first write, each file is replaced
// safely, and a failed write puts back the files written before it, so the
// folder never holds a half-written set. False with the reason in *error.
bool WriteShaderSet(const TModificationContent& content, const std::filesystem::path& backupFolder,
                    const std::filesystem::path& targetFolder, std::string* error);

struct TApplyResult {
  bool Successful = false;
  bool ExtendedReflectionsOn = false;
  bool FilesWritten = false;
};

// One apply: the run over the backups, then the shader set written into the
// target folder unless the run aborted in preparation. A write failure is
// logged as an error.
TApplyResult ApplyModifications(const std::vector<TModification*>& modifiers,
                                TP3DVersion p3dVersion,
                                const std::filesystem::path& backupFolder,
                                const std::filesystem::path& targetFolder, const TLogEvent& onLog);

}  // namespace brelvan
