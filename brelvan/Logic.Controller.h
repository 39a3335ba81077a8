#pragma once
// The application object behind Brelvan's main window: finds the simulator
// and its shader cache, keeps a checked backup of the ten managed shader
// files per simulator version beside the program, applies the catalogue,
// restores the backups, clears the cache, opens and saves presets and keeps
// the parameter list of the editor. Widget-free; runs on the UI thread and
// reports through one log event.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Logic.Dialogs.h"
#include "Logic.ShaderDigests.h"
#include "content/ui_helpers.h"
#include "logic/worker.h"

namespace content {
class TContentEnvironment;
}

namespace brelvan {

inline constexpr std::string_view kAppTitle = "Brelvan";
inline constexpr std::string_view kShaderBackupFolderName = "_shaderbackup";
inline constexpr std::string_view kDefaultP3DVersion = "4.0";
inline constexpr std::string_view kMsgEditRefused = "Nothing was applied. A value in the editor is not valid:\n";

using TControllerNotifyEvent = std::function<void(const void* Sender)>;

class TUIController {
 public:
  // Environment (registry, environment expansion, path mapping of the Wine
  // prefix) and Dialogs must outlive the controller. The backup tree is made
  // in ProgramFolder.
  TUIController(const content::TContentEnvironment& Environment, TDialogService& Dialogs,
                std::filesystem::path ProgramFolder = content::OwnProgramFolder(),
                TExpectedShaderDigests Digests = BuiltInShaderDigests());
  ~TUIController();
  TUIController(const TUIController&) = delete;
  TUIController& operator=(const TUIController&) = delete;

  // Discovery, cache discovery, backups, integrity; stops at the first step
  // that fails. Returns IsReady.
  bool Initialize();
  // Checks every backup against its expected digest, repairing a bad one
  // from an intact installed file. Every file is checked.
  bool VerifyShaderIntegrity();
  // The apply run over the backups, written into the shader folder. Call
  // after VerifyShaderIntegrity passed.
  void DoApplyPreset(bool& Success, bool& HasDynamicReflections);
  // Checks the backups first and refuses (false, nothing written) when one
  // fails; then writes all ten into the shader folder.
  bool DoRestoreShaders();
  // Deletes the regular files directly in the cache folder; links, folders
  // and their content stay.
  void DoClearShaderCache();
  // Messages go through the dialog service. False when not loaded.
  bool DoOpenPreset(const std::filesystem::path& FileName);
  // False (message shown, preset state unchanged) when it cannot be written.
  bool DoSavePreset(const std::filesystem::path& FileName);

  // The parameter editor: collects the tweak's parameters into the list the
  // editor's controls index into.
  const TParameterList& DisplayParameter(TModification& Modification);
  const TParameterList& DisplayParameters() const { return FDisplayParameters; }
  // Editor changes by parameter index; an index outside the list is ignored.
  void ParameterCheckBoxClicked(int Index, bool Checked);
  // False when the text is refused (the tweak keeps its value; Apply then
  // refuses until the edit holds a good value again or the page changes).
  bool ParameterEditChanged(int Index, const std::string& Text);

  // Raises OnLog with the controller as Sender.
  void Log(TLogEventType LogType, const std::string& Msg) const;

  TModificationList& ModificationList() { return *FModificationList; }
  const TModificationList& ModificationList() const { return *FModificationList; }

  const std::filesystem::path& CurrentPresetFile() const { return FCurrentPresetFile; }
  void SetCurrentPresetFile(std::filesystem::path FileName) { FCurrentPresetFile = std::move(FileName); }
  bool PresetChanged() const { return FPresetChanged; }
  // Raises OnPresetChanged whether the value changed or not.
  void SetPresetChanged(bool Value);

  // Windows path text as the simulator names it, with a trailing "\".
  const std::string& P3DFolder() const { return FP3DFolder; }
  const std::string& P3DShaderFolder() const { return FP3DShaderFolder; }
  const std::string& ShaderCacheFolder() const { return FShaderCacheFolder; }
  // "major.minor.build.revision", or "4.0" when it cannot be read.
  const std::string& P3DVersion() const { return FP3DVersion; }
  // Host path text of the backup folder of this version, with a trailing delimiter.
  const std::string& ShaderBackupFolder() const { return FShaderBackupFolder; }
  TP3DVersion P3D() const { return FP3D; }
  bool IsReady() const { return FIsReady; }
  // False when the digest tables do not hold this release; its backups are
  // then checked against the digests recorded when they were made.
  bool IsKnownRelease() const { return FKnownRelease; }

  // Host paths behind the texts above (empty until found).
  const std::filesystem::path& TargetPath() const { return FTargetPath; }
  const std::filesystem::path& ShaderCachePath() const { return FShaderCachePath; }
  const std::filesystem::path& ShaderBackupPath() const { return FShaderBackupPath; }
  const std::filesystem::path& ProgramFolder() const { return FProgramFolder; }
  const content::TContentEnvironment& Environment() const { return FEnvironment; }

  TLogEvent OnLog;
  TControllerNotifyEvent OnPresetChanged;

 private:
  bool DiscoverSimulator();
  bool DiscoverShaderCache();
  bool MakeBackups();
  std::filesystem::path BackupFile(TFileNameType File) const;
  std::filesystem::path InstalledFile(TFileNameType File) const;
  // The digests a backup of File must have; empty when there is none.
  std::vector<std::string> ExpectedDigests(TFileNameType File) const;
  bool RecordDigest(TFileNameType File, const std::string& Digest);

  const content::TContentEnvironment& FEnvironment;
  TDialogService& FDialogs;
  std::filesystem::path FProgramFolder;
  TExpectedShaderDigests FDigests;

  std::unique_ptr<TModificationList> FModificationList;
  std::filesystem::path FCurrentPresetFile;
  std::string FP3DFolder;
  std::string FP3DShaderFolder;
  std::string FP3DVersion;
  std::string FShaderCacheFolder;
  std::string FShaderBackupFolder;
  bool FIsReady = false;
  bool FPresetChanged = false;
  TP3DVersion FP3D = TP3DVersion::p3dGeneric;
  bool FKnownRelease = false;
  std::filesystem::path FTargetPath;
  std::filesystem::path FShaderCachePath;
  std::filesystem::path FShaderBackupPath;
  TRecordedDigests FRecorded;
  TParameterList FDisplayParameters;
  std::map<int, std::string> FRefusedEdits;  // parameter index to why
};

}  // namespace brelvan
