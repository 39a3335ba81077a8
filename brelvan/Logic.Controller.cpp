/*
 * Finds the simulator, its shader folder, version and shader cache, and keeps and checks a
 * per-version backup of the managed shader files. It also runs the apply, restore, cache-clear,
 * preset and editor actions. Initialize runs discovery, cache discovery, backups and verification
 * in order; FIsReady then gates apply and restore. Each location is kept twice: as simulator-side
 * text with backslashes and as a host path from Files()->ToHost. Expected digests come from
 * built-in tables for known releases, or from a record file beside the backups otherwise. Refused
 * editor texts sit in FRefusedEdits and block apply.
 */
#include "Logic.Controller.h"

#include <algorithm>
#include <system_error>

#include "content/content_environment.h"
#include "content/model_locations.h"
#include "content/sha1.h"
#include "logic/preset.h"
#include "platform/file_version.h"
#include "platform/safe_file.h"

namespace brelvan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMsgFolderNotFound = "P3D folder could not be found";
constexpr std::string_view kMsgNotReady =
    "The simulator's shader folders are not available - the initialization did not succeed";

// Adds one backslash unless one ends the text already: "C:\P3D" becomes "C:\P3D\", and "" becomes
// "\".
std::string WithBackslash(std::string text) {
  if (text.empty() || text.back() != '\\') text.push_back('\\');
  return text;
}

// Strips every trailing backslash: "C:\P3D\\" becomes "C:\P3D".
std::string WithoutBackslash(std::string text) {
  while (!text.empty() && text.back() == '\\') text.pop_back();
  return text;
}

// Reads the whole source into memory, then replaces the target; either step's failure returns
// false with its error text.
bool CopyFileBytes(const fs::path& from, const fs::path& to, std::string* error) {
  std::string bytes;
  if (!platform::ReadFileContents(from, bytes, error)) return false;
  return platform::ReplaceFileContents(to, bytes, error);
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string VersionText(const platform::FileVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.release) +
         "." + std::to_string(v.build);
}

}  // namespace

TUIController::TUIController(const content::TContentEnvironment& Environment,
                             TDialogService& Dialogs, fs::path ProgramFolder,
                             TExpectedShaderDigests Digests)
    : FEnvironment(Environment),
      FDialogs(Dialogs),
      FProgramFolder(std::move(ProgramFolder)),
      FDigests(std::move(Digests)),
      FModificationList(std::make_unique<TModificationList>()) {
  // Hidden tweaks keep themselves active.
  for (const auto& item : FModificationList->Items()) item->SetActive(false);
}

// The parameter list is emptied before the catalogue it was collected from is released.
TUIController::~TUIController() {
  FDisplayParameters.clear();
  FModificationList.reset();
}

void TUIController::Log(TLogEventType LogType, const std::string& Msg) const {
  if (OnLog) OnLog(this, LogType, Msg);
}

void TUIController::SetPresetChanged(bool Value) {
  FPresetChanged = Value;
  if (OnPresetChanged) OnPresetChanged(this);
}

// ---------------------------------------------------------------------------
// Initialisation

bool TUIController::Initialize() {
  // Short-circuit order matters: each step uses fields the previous ones set, e.g. MakeBackups
  // needs FP3DVersion, and VerifyShaderIntegrity needs FShaderBackupPath and FTargetPath.
  FIsReady = DiscoverSimulator() && DiscoverShaderCache() && MakeBackups() && VerifyShaderIntegrity();
  return FIsReady;
}

bool TUIController::DiscoverSimulator() {
  const auto& files = *FEnvironment.Files();
  // The content key is only tried when the main key gives no path.
  FP3DFolder = content::locations::ReadSetupPath(FEnvironment.Registry(), content::kSimulatorKey);
  if (FP3DFolder.empty())
    FP3DFolder = content::locations::ReadSetupPath(FEnvironment.Registry(), content::kSimulatorContentKey);
  // The message says which folder, or which key, and why.
  const auto notFound = [this](const std::string& why) {
    Log(TLogEventType::eventError, std::string(kMsgFolderNotFound) + ": " + why);
  };
  if (FP3DFolder.empty()) {
    notFound("the registry holds no SetupPath under " + content::locations::RegistryKeyName(content::kSimulatorKey) +
             " or " + content::locations::RegistryKeyName(content::kSimulatorContentKey));
    return false;
  }

  // A folder that is not there: nothing below it can be, so the executable
  // is not looked for (it would be a bare name relative to any folder).
  if (!files.DirectoryExists(WithoutBackslash(FP3DFolder))) {
    notFound(FP3DFolder + " does not exist");
    FP3DFolder.clear();
    return false;
  }

  // Flag tracks every check below; why keeps the reason of the last failing one, so a missing
  // executable overrides a missing shader folder.
  bool flag = false;
  std::string why;
  // The concatenation relies on the registry path ending in a backslash.
  if (files.DirectoryExists(FP3DFolder + "ShadersHLSL")) {
    FP3DShaderFolder = FP3DFolder + "ShadersHLSL\\";
    flag = true;
  } else {
    why = FP3DFolder + "ShadersHLSL does not exist";
  }

  const std::string exe = FP3DFolder + "Prepar3d.exe";
  if (!files.FileExists(exe)) {
    flag = false;
    why = exe + " does not exist";
  } else {
    const auto version = platform::ReadFileVersion(*files.ToHost(exe));
    // Mapping: major below 4 fails; 4.0 and 4.1 stay generic; 4.2 is p3d42_0; anything else (4.5,
    // 5.x) is p3d43_0. An unreadable version keeps generic with version text "4.0" and does not
    // fail.
    FP3D = TP3DVersion::p3dGeneric;
    if (!version) {
      Log(TLogEventType::eventWarning, "P3D version could not be detected - assuming 4.0");
      FP3DVersion = kDefaultP3DVersion;
    } else {
      FP3DVersion = VersionText(*version);
      if (version->major < 4) {
        Log(TLogEventType::eventError, "P3D version is smaller than 4.0 - older version will not work");
        flag = false;
        why = "the version " + FP3DVersion + " of " + exe + " is older than 4.0";
      } else if (version->major == 4 && version->minor < 2) {
        FP3D = TP3DVersion::p3dGeneric;
      } else if (version->major == 4 && version->minor == 2) {
        FP3D = TP3DVersion::p3d42_0;
      } else {
        FP3D = TP3DVersion::p3d43_0;
      }
    }
  }

  // A shader folder with no host mapping leaves FTargetPath empty, which fails discovery below.
  if (!FP3DShaderFolder.empty())
    FTargetPath = files.ToHost(WithoutBackslash(FP3DShaderFolder)).value_or(fs::path());
  if (flag && FTargetPath.empty()) {
    flag = false;
    why = FP3DShaderFolder + " has no place in the host's file system";
  }
  // One line ends the discovery: info on success, otherwise the error with the last reason.
  if (flag)
    Log(TLogEventType::eventInfo, "P3D folder found");
  else
    notFound(why);
  return flag;
}

bool TUIController::DiscoverShaderCache() {
  const auto& files = *FEnvironment.Files();
  // An expansion that fails yields empty text and counts as not found.
  const std::string folder = content::locations::ExpandEnvironment(
      FEnvironment.Expander(), "%localappdata%\\Lockheed Martin\\Prepar3D v4");
  if (!folder.empty() && files.DirectoryExists(folder)) {
    FShaderCacheFolder = WithBackslash(folder) + "Shaders\\";
    // The host path may be empty here while the step still succeeds; clearing the cache then
    // deletes nothing.
    FShaderCachePath = files.ToHost(WithoutBackslash(FShaderCacheFolder)).value_or(fs::path());
    Log(TLogEventType::eventInfo, "P3D shader cache folder found");
    return true;
  }
  Log(TLogEventType::eventError, "P3D shader cache folder could not be found");
  return false;
}

fs::path TUIController::BackupFile(TFileNameType File) const {
  return ShaderFilePath(FShaderBackupPath, File);
}

fs::path TUIController::InstalledFile(TFileNameType File) const {
  return ShaderFilePath(FTargetPath, File);
}

bool TUIController::MakeBackups() {
  std::error_code ec;
  const fs::path folder = FProgramFolder / kShaderBackupFolderName / FP3DVersion;
  // Without a program folder the backups would land wherever the process
  // happens to run.
  if (!FProgramFolder.is_absolute() || (fs::create_directories(folder, ec), ec) ||
      !fs::is_directory(folder, ec)) {
    Log(TLogEventType::eventError, "Could not create the shader backup folder in application directory");
    return false;
  }
  FShaderBackupPath = folder;
  // Appending an empty element gives the text a trailing separator.
  FShaderBackupFolder = (folder / "").string();

  // Only an unknown release loads the previously recorded digests; a missing record file leaves
  // the record empty.
  FKnownRelease = FDigests.IsKnownRelease(FP3DVersion, FP3D);
  bool recordedNow = false;
  if (!FKnownRelease) {
    std::string text;
    FRecorded.clear();
    if (platform::ReadFileContents(FShaderBackupPath / kRecordedDigestsFileName, text))
      FRecorded = ParseRecordedDigests(text);
  }

  // An existing backup is never overwritten (symlink_status counts even a dangling link). A
  // missing installed file is only logged, and verification later fails on it. A copy failure ends
  // the step.
  for (const auto file : AllShaderFiles()) {
    const std::string name(ShaderFileName(file));
    const fs::path backup = BackupFile(file);
    fs::create_directories(backup.parent_path(), ec);
    if (ec || !fs::is_directory(backup.parent_path(), ec)) {
      Log(TLogEventType::eventError, "Could not create sub folder in shader backup directory");
      return false;
    }
    if (fs::exists(fs::symlink_status(backup, ec))) {
      Log(TLogEventType::eventInfo, "  Backup found for " + name + " - skipping copy");
      continue;
    }
    Log(TLogEventType::eventInfo, "  Creating backup for " + name);
    const fs::path installed = InstalledFile(file);
    if (!fs::is_regular_file(installed, ec)) {
      Log(TLogEventType::eventError, "  Required file " + name + " could not be found");
      continue;
    }
    std::string error;
    if (!CopyFileBytes(installed, backup, &error)) {
      Log(TLogEventType::eventError, "  Could not create the backup of " + name + ": " + error);
      return false;
    }
    // Digests are recorded only for backups made just now of an unknown release; each one rewrites
    // the whole record file.
    if (!FKnownRelease) {
      // Worth a warning once, when the record is made; every later start
      // only checks against it.
      if (!recordedNow)
        Log(TLogEventType::eventWarning,
            "P3D release " + FP3DVersion +
                " is unknown - the shader backups are checked against the digests recorded when they were made");
      recordedNow = true;
      const auto digest = content::SHA1OfFile(backup);
      if (!digest || !RecordDigest(file, *digest)) {
        Log(TLogEventType::eventError, "  Could not record the digest of the backup of " + name);
        return false;
      }
    }
  }
  // Unknown release whose backups all existed already: nothing was recorded, so an info line
  // replaces the warning.
  if (!FKnownRelease && !recordedNow)
    Log(TLogEventType::eventInfo,
        "P3D release " + FP3DVersion + ": the shader backups are checked against the digests recorded when they were made");
  Log(TLogEventType::eventInfo, "Shader backups created");
  return true;
}

bool TUIController::RecordDigest(TFileNameType File, const std::string& Digest) {
  // The entry stays in memory even when writing the file fails; MakeBackups then aborts.
  FRecorded[File] = Digest;
  return platform::ReplaceFileContents(FShaderBackupPath / kRecordedDigestsFileName,
                                       FormatRecordedDigests(FRecorded));
}

std::vector<std::string> TUIController::ExpectedDigests(TFileNameType File) const {
  // A known release may accept several digests per file. An unknown one accepts only its recorded
  // digest, and none recorded means no backup can match.
  if (FKnownRelease)
    return FDigests.Tables[static_cast<std::size_t>(FP3D)][static_cast<std::size_t>(File)];
  const auto it = FRecorded.find(File);
  if (it == FRecorded.end()) return {};
  return {it->second};
}

bool TUIController::VerifyShaderIntegrity() {
  if (FShaderBackupPath.empty() || FTargetPath.empty()) {
    Log(TLogEventType::eventError, std::string(kMsgNotReady));
    return false;
  }
  bool result = true;
  std::error_code ec;
  for (const auto file : AllShaderFiles()) {
    const std::string name(ShaderFileName(file));
    const fs::path backup = BackupFile(file);
    const fs::path installed = InstalledFile(file);
    const auto expected = ExpectedDigests(file);

    bool valid = false;
    if (!fs::exists(backup, ec)) {
      // Without its backup the file can be neither applied nor restored.
      Log(TLogEventType::eventError, "  Missing backup for " + name);
    } else {
      const auto digest = content::SHA1OfFile(backup);
      // Valid only when the backup's digest is among the accepted ones.
      valid = digest && Contains(expected, *digest);
      // Repair: an installed file with an accepted digest is copied over the backup. The backup is
      // then hashed again and counts as valid only if it now equals the installed file, so a
      // failed copy stays invalid.
      if (!valid && fs::is_regular_file(installed, ec)) {
        const auto original = content::SHA1OfFile(installed);
        if (original && Contains(expected, *original)) {
          Log(TLogEventType::eventWarning,
              "  Backup for " + name + " is invalid but original shader found in P3D folder");
          Log(TLogEventType::eventInfo, "    Creating backup found for " + name);
          std::string error;
          if (!CopyFileBytes(installed, backup, &error))
            Log(TLogEventType::eventError, "    Could not replace the backup of " + name + ": " + error);
          valid = content::SHA1OfFile(backup) == original;
        }
      }
    }
    // Every file is checked and logged; one invalid file makes the whole result false.
    if (valid) {
      Log(TLogEventType::eventInfo, "  Shader integrity valid for " + name);
    } else {
      Log(TLogEventType::eventError, "  Shader integrity invalid for " + name);
      result = false;
    }
  }
  Log(TLogEventType::eventInfo, "Shader integrity tested");
  return result;
}

// ---------------------------------------------------------------------------
// Apply, restore, cache

void TUIController::DoApplyPreset(bool& Success, bool& HasDynamicReflections) {
  // Outputs are reset first so every early return reports failure.
  Success = false;
  HasDynamicReflections = false;
  if (!FIsReady) {
    Log(TLogEventType::eventError, std::string(kMsgNotReady));
    return;
  }
  if (!FRefusedEdits.empty()) {
    // What the edit shows is not what would be applied.
    FDialogs.ShowMessage(std::string(kAppTitle), std::string(kMsgEditRefused) + FRefusedEdits.begin()->second,
                         TDialogIcon::Error);
    return;
  }
  Log(TLogEventType::eventInfo, "");
  // A run aborted in preparation writes nothing: the shaders of the last
  // successful apply stay as they are.
  const auto result = ApplyModifications(
      FModificationList->ItemPointers(), FP3D, FShaderBackupPath, FTargetPath,
      [this](const void* sender, TLogEventType type, const std::string& msg) {
        // Forwards the sender that ApplyModifications passes, not the controller.
        if (OnLog) OnLog(sender, type, msg);
      });
  // With nothing written, Success stays false whatever the run reported.
  if (!result.FilesWritten) return;
  Success = result.Successful;
  HasDynamicReflections = result.ExtendedReflectionsOn;
}

bool TUIController::DoRestoreShaders() {
  if (!FIsReady) {
    Log(TLogEventType::eventError, std::string(kMsgNotReady));
    return false;
  }
  // Copying a damaged backup over the simulator's files would lose them.
  if (!VerifyShaderIntegrity()) {
    Log(TLogEventType::eventError, "Original shaders not restored - the shader backups are not valid");
    return false;
  }
  // The unedited content is read from the backups and written into the shader folder.
  const TModificationContent unedited(FShaderBackupPath);
  std::string error;
  if (!WriteShaderSet(unedited, FShaderBackupPath, FTargetPath, &error)) {
    Log(TLogEventType::eventError, "The shader files could not be written: " + error);
    return false;
  }
  Log(TLogEventType::eventInfo, "Original shaders restored");
  return true;
}

void TUIController::DoClearShaderCache() {
  std::error_code ec;
  if (!FShaderCachePath.empty()) {
    // symlink_status is used so a link is recognised, not followed.
    const auto status = fs::symlink_status(FShaderCachePath, ec);
    if (fs::is_symlink(status)) {
      // The program may run with raised rights; a linked folder could point
      // anywhere.
      Log(TLogEventType::eventWarning, "The shader cache folder is a symbolic link - it is not cleared");
      return;
    }
    if (fs::is_directory(status)) {
      bool cleared = true;
      fs::directory_iterator it(FShaderCachePath, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        // Entries that are not regular files (subfolders, links) are skipped; a failed delete is
        // logged and the loop goes on.
        if (!fs::is_regular_file(it->symlink_status(entryError)) || fs::remove(it->path(), entryError)) continue;
        Log(TLogEventType::eventError, "  Could not delete " + it->path().string() + ": " + entryError.message());
        cleared = false;
      }
      // An error from the iteration itself ends the loop and counts as not cleared.
      if (ec) {
        Log(TLogEventType::eventError,
            "  Could not read the shader cache folder " + FShaderCachePath.string() + ": " + ec.message());
        cleared = false;
      }
      if (!cleared) {
        Log(TLogEventType::eventError, "Shader cache not cleared - some of its files could not be deleted");
        return;
      }
    }
  }
  // Also reached when the cache has no host path or is not a folder, so nothing was deleted.
  Log(TLogEventType::eventInfo, "Shader cache cleared");
}

// ---------------------------------------------------------------------------
// Presets and the parameter editor

bool TUIController::DoOpenPreset(const fs::path& FileName) {
  // Cleared first, so a failed open leaves no current preset file.
  FCurrentPresetFile.clear();
  std::string message;
  std::vector<std::string> refused;
  if (OpenPresetFile(*FModificationList, FileName, &message, &refused) != TPresetOpenResult::Loaded) {
    // Failure messages are shown without an icon, and only when there is text.
    if (!message.empty()) FDialogs.ShowMessage(std::string(kAppTitle), message, TDialogIcon::None);
    return false;
  }
  Log(TLogEventType::eventInfo, "Loaded preset from " + FileName.string());
  // The box names only the first few.
  for (const auto& why : refused) Log(TLogEventType::eventWarning, why);
  if (!message.empty()) FDialogs.ShowMessage(std::string(kAppTitle), message, TDialogIcon::Warning);
  FCurrentPresetFile = FileName;
  // Raises OnPresetChanged even if the flag was already false.
  SetPresetChanged(false);
  return true;
}

bool TUIController::DoSavePreset(const fs::path& FileName) {
  std::string message;
  if (!SavePresetFile(*FModificationList, FileName, FCurrentPresetFile, &message)) {
    FDialogs.ShowMessage(std::string(kAppTitle), message, TDialogIcon::Error);
    return false;
  }
  Log(TLogEventType::eventInfo, "Saved preset to " + FileName.string());
  FCurrentPresetFile = FileName;
  SetPresetChanged(false);
  return true;
}

const TParameterList& TUIController::DisplayParameter(TModification& Modification) {
  // The refusals belong to the old page's indices, so they are dropped with it.
  FDisplayParameters.clear();
  FRefusedEdits.clear();
  Modification.CollectParameter(FDisplayParameters);
  return FDisplayParameters;
}

void TUIController::ParameterCheckBoxClicked(int Index, bool Checked) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= FDisplayParameters.size()) return;
  // A checkbox value is always accepted, so any refusal at that index ends.
  FRefusedEdits.erase(Index);
  FDisplayParameters[static_cast<std::size_t>(Index)]->SetValue(Checked ? "1" : "0");
  SetPresetChanged(true);
}

bool TUIController::ParameterEditChanged(int Index, const std::string& Text) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= FDisplayParameters.size()) return false;
  TModificationParameter& parameter = *FDisplayParameters[static_cast<std::size_t>(Index)];
  // A refused text stays in the edit only; the field keeps its last good
  // value, and Apply refuses while an edit holds such a text.
  if (!parameter.TrySetValue(Text)) {
    // The reason kept here is what DoApplyPreset shows when it refuses.
    FRefusedEdits[Index] = parameter.RefusalText(Text);
    return false;
  }
  FRefusedEdits.erase(Index);
  SetPresetChanged(true);
  return true;
}

}  // namespace brelvan
