#pragma once
// Brelvan's main window: the group column, the entries of the selected group
// with their check boxes, the content area with a page or the parameter
// editor, the log panel, and the commands. It owns the controller, which does
// the work; the window presents it.
#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Logic.Controller.h"
#include "Logic.Version.h"

class QAction;
class QLabel;
class QScrollArea;
class QTextEdit;

namespace content {
class TContentEnvironment;
}
namespace platform {
class Opener;
}

namespace brelvan {
class TAircraftScanner;
}

namespace brelvan::ui {

class TWindowDialogs;
class TGroupList;
class TGroupCategoryList;
class TGroupContentDisplay;
class TFrameAbout;
class TFramePresetComments;
class TFrameStatus;

inline constexpr const char* kGeneralGroup = "General";
inline constexpr const char* kPresetChangedCaption = "Preset changed";
inline constexpr const char* kPresetChangedQuestion =
    "The current preset has been changed. Do you want to save the changes first?";

struct TFormMainServices {
  const content::TContentEnvironment& Environment;
  TWindowDialogs& Dialogs;
  platform::Opener& Opener;
  // Runs the version download and the scan; the window registers itself as
  // its main-thread window.
  threading::TInternalInvokation& Worker;
  // Where the backups are kept and Lumvex is started from.
  std::filesystem::path ProgramFolder = content::OwnProgramFolder();
  version::TVersionCheckSettings VersionSettings = {};
};

class TFormMain final : public QMainWindow {
 public:
  explicit TFormMain(TFormMainServices Services, QWidget* Parent = nullptr);
  ~TFormMain() override;

  TUIController& Controller() { return *FUIController; }
  bool IsReady() const { return FIsReady; }
  TGroupList& Groups() { return *FGroups; }
  TGroupCategoryList& Categories() { return *FCategories; }
  TGroupContentDisplay& GroupContent() { return *FGroupContent; }
  TGroupCategoryList& LogButton() { return *FLogButton; }
  // The page shown, or null.
  QWidget* VisibleFrame() const { return FVisibleFrame; }
  QWidget* LogPanel() const { return FLogPanel; }
  QTextEdit* LogView() const { return FLog; }
  TFrameAbout& FrameAbout() const;
  TFrameStatus* FrameStatus() const;
  TFramePresetComments& FramePresetComments() const;

  QAction* ActionPresetOpen;
  QAction* ActionPresetSave;
  QAction* ActionPresetSaveAs;
  QAction* ActionPresetApply;
  QAction* ActionClearShaderCache;
  QAction* ActionRestoreOriginalShader;
  QAction* ActionClearLog;
  QAction* ActionFileClose;

  // Raised when a post-apply scan window has closed (tests, diagnostics).
  std::function<void(const TAircraftScanner& Scanner)> OnScanFinished;

  void OpenLogPanel();
  void CloseLogPanel();

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildForm();
  void BuildActions();
  void UpdateTitle();
  void LogMessage(TLogEventType LogType, const std::string& Msg);
  void ScrollLogToCaret();
  void GroupSelected();
  void EntrySelected();
  void CheckedChanged();
  void ShowFrame(QWidget* Frame);
  void HideFrame();
  void FillEntries();
  // False when the user cancelled.
  bool AskToSaveChanges();
  // Runs a command; an error it raises is shown and the window goes on.
  void Guarded(const std::function<void()>& Command);

  void PresetOpen();
  void PresetSave();
  void PresetSaveAs();
  void PresetApply();
  void ClearShaderCache();
  void RestoreOriginalShaders();
  void PostApplyScan(bool IsEnabled);

  TFormMainServices FServices;
  std::unique_ptr<TUIController> FUIController;
  std::vector<QPointer<QWidget>> FLoadedFrames;
  QPointer<QWidget> FVisibleFrame;
  std::unique_ptr<TGroupList> FGroups;
  std::unique_ptr<TGroupCategoryList> FCategories;
  std::unique_ptr<TGroupContentDisplay> FGroupContent;
  std::unique_ptr<TGroupCategoryList> FLogButton;
  std::vector<TGroupNameType> FGroupTypes;  // per group button after "General"
  bool FIsReady = false;
  bool FWindowIsReady = false;
  std::string AppTitle;

  QWidget* FGroupPanel = nullptr;
  QWidget* FCategoryPanel = nullptr;
  QWidget* FLogButtonPanel = nullptr;
  QLabel* FTitle = nullptr;
  QLabel* FSubTitle = nullptr;
  QScrollArea* FScrollBox = nullptr;
  QWidget* FLogPanel = nullptr;
  QTextEdit* FLog = nullptr;
};

}  // namespace brelvan::ui
