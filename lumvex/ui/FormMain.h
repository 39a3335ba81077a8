#pragma once
// Lumvex's main window: the aircraft list on the left with its type filter
// and search, the header with the chosen aircraft on the right and, below
// it, the panel of the chosen model (file name, actions and the pages).
// The aircraft list logic lives in TAircraftList; the window presents it.
//
// The toolkit events the window relies on, and the Qt signal used for each.
// A signal that also fires on a change made by code is used only where the
// event does too:
//
//   event                                  Qt                                    fires on code changes
//   editAircraftSearch change              QLineEdit::textChanged                both
//   comboTypeFilter change                 QComboBox::activated                  neither (currentIndexChanged
//                                                                                would, when the filter is filled)
//   listAircrafts choice (click or key)    QItemSelectionModel::selectionChanged both (a choice of the shown
//                                                                                model does nothing)
//   listAircrafts data (virtual list)      TAircraftListModel::data              -
//   listAircrafts custom draw (item and    the model's background and text       -
//     sub-item colours, bold selection)    colour roles, TAircraftRowDelegate
//   Splitter1 live resizing                QSplitter::setOpaqueResize            -
#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Logic.AircraftList.h"
#include "Logic.ModelActions.h"
#include "content/model/model_data.h"
#include "content/ui_helpers.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace content {
class TContentEnvironment;
}
namespace platform {
class TDialogService;
}

namespace lumvex::ui {

class TAircraftListModel;
class TEditorHost;
class TFrameMaterialEditor;
class TMaterialActions;
class TMaterialPreview;
class TModelRendererWindow;

inline constexpr const char* kAppTitle = "Lumvex";
inline constexpr const char* kStartupFailedCaption = "Startup failed";
inline constexpr const char* kMissingAssetPackText =
    "The required file \"assets.pack\" in the sub folder \"assets\" does not exist.";
inline constexpr const char* kAllTypes = "All";
inline constexpr const char* kModifiedTitle = "This model is already modified";
inline constexpr const char* kUnmodifiedTitle = "Seems like this model has not been modified yet";
inline constexpr const char* kModifiedSubTitle = "Anyway, here are some quick-access options";
inline constexpr const char* kUnmodifiedSubTitle = "To get started quickly, here are some options";
inline constexpr const char* kMissingModelText = "The model file does not exist: ";

// The window could not be made; its message has been shown.
class EStartupFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFormMainServices {
  const content::TContentEnvironment& Environment;
  platform::TDialogService& Dialogs;
  // Where "assets\assets.pack" must be.
  std::filesystem::path ProgramFolder = content::OwnProgramFolder();
};

class TFormMain final : public QMainWindow {
 public:
  // Throws EStartupFailed, after its message, when the asset pack is missing.
  explicit TFormMain(TFormMainServices Services, QWidget* Parent = nullptr);
  ~TFormMain() override;

  const TAircraftList& Aircraft() const { return FAircraft; }
  const content::TAircraftInformation* SelectedAircraft() const { return FSelectedAircraft; }
  const content::TModelInformation* SelectedModel() const { return FSelectedModel; }

  // The preview, made on first need; null before.
  TModelRendererWindow* ModelRenderer() const { return FModelRenderer; }
  const content::TCompleteModelData& Model() const { return *FModel; }

  void ScanAircraft();
  void FillTypeFilter();
  void FillModelList();
  void UpdateAircraftList();
  // The Save button's emphasis: green, bold and underlined while pending.
  void SetSavePending(bool Pending);
  // File name, Restore button and quick-start texts after a read or a save;
  // the list shows the new model type. The materials are now the file's.
  void RefreshModelInfo();

  TEditorHost& EditorHost() { return *FEditorHost; }

  // Choosing an aircraft and its model.
  void listAircraftsClick();
  void checkVCModeClick();
  void SelectModel(const content::TModelInformation* Model);
  // False, with the model cleared, when the file could not be read.
  bool ReadSelectedModel();
  void DoLoadRenderTextures();
  void UpdateQuickStartTexts(bool Modified);
  void EnsureModelRenderer();
  // "Only Render Selected" of the material panel.
  void checkOnlyRenderSelectedClick();

  QWidget* panelListContainer = nullptr;
  QWidget* JvGradient1 = nullptr;
  QWidget* panelAircraftList = nullptr;
  QWidget* panelAircrafts = nullptr;
  QComboBox* comboTypeFilter = nullptr;
  QLineEdit* editAircraftSearch = nullptr;
  QTreeView* listAircrafts = nullptr;
  QListWidget* listModels = nullptr;
  QPushButton* Button1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* panelClient = nullptr;
  QWidget* panelClientHeader = nullptr;
  QLabel* labelTitle = nullptr;
  QLabel* labelSubTitle = nullptr;
  QCheckBox* checkVCMode = nullptr;
  QWidget* panelAircraftInfo = nullptr;
  QLineEdit* editFileName = nullptr;
  QToolButton* buttonActions = nullptr;
  QPushButton* buttonRestore = nullptr;
  QPushButton* buttonSave = nullptr;
  QTabWidget* pagesMain = nullptr;
  QWidget* tabQuickStart = nullptr;
  QWidget* tabMaterialEditor = nullptr;
  QWidget* tabSummary = nullptr;
  QPlainTextEdit* memoSummary = nullptr;
  QLabel* labelQuickTitle = nullptr;
  QLabel* labelQuickSubTitle = nullptr;
  QPushButton* buttonQuickOpenProfile = nullptr;
  QPushButton* buttonQuickManual = nullptr;
  // The preview toolbar and the preview's place.
  QWidget* Panel2 = nullptr;
  QComboBox* comboRenderMode = nullptr;
  QComboBox* comboReflectionMaps = nullptr;
  QToolButton* buttonReloadShaders = nullptr;
  QSlider* trackReflectionBrightness = nullptr;
  QToolButton* buttonResetLight = nullptr;
  QSlider* trackReflrectionGamma = nullptr;
  QToolButton* Button3 = nullptr;
  QSlider* trackModelAlpha = nullptr;
  QCheckBox* checkTransformations = nullptr;
  QWidget* panelRenderer = nullptr;
  TFrameMaterialEditor* panelLeftGroup = nullptr;
  TMaterialActions* Actions = nullptr;

 protected:
  // Unsaved edits are asked for, as when the model goes; Cancel or a failed
  // save keeps the window open.
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  // The right side asks for what its pages need under the look in force (the
  // style sheet and fonts widen them after they are built), and the window's
  // smallest width follows, so the list keeps its width and nothing is cut.
  void FitMinimumWidth();

 private:
  void BuildForm();
  QWidget* BuildListSide();
  QWidget* BuildClientSide();
  // No model chosen: the model's panel is hidden.
  void ClearModelSelection();
  // True when the chosen model may go: nothing of it is unsaved, or the
  // user had it saved or let the changes go. Cancel, or a failed save, keeps it.
  bool CanLeaveModel();
  // The list's selection back on the chosen aircraft (a kept model).
  void ShowChosenAircraft();
  // Says so when the chosen aircraft's model.cfg names a file that is not
  // there; once per choice.
  void ReportMissingModel(const content::TAircraftInformation& Aircraft);

  void editAircraftSearchChange();
  void comboTypeFilterChange();
  QWidget* BuildQuickStartPage();
  QWidget* BuildPreviewToolbar(QWidget* Parent);
  void tabQuickStartResize();
  // No model: the model, its lists and the preview's parts are emptied.
  void ClearModel();
  void RenderPreview();

  TFormMainServices FServices;
  TAircraftList FAircraft;
  // Every model is read into this one object.
  std::unique_ptr<content::TCompleteModelData> FModel;
  const content::TAircraftInformation* FSelectedAircraft = nullptr;  // not owned
  const content::TModelInformation* FSelectedModel = nullptr;        // not owned
  // The chosen model's materials as its file holds them.
  TSavedMaterials FSavedMaterials;
  // The search text and type filter the list shows, for a kept model.
  std::string FShownSearchText;
  int FShownTypeFilter = 0;
  const content::TAircraftInformation* FMissingModelReported = nullptr;  // not owned
  TAircraftListModel* FAircraftListModel = nullptr;
  TModelRendererWindow* FModelRenderer = nullptr;  // owned by its container
  QWidget* FRendererContainer = nullptr;
  // The preview as the material panel sees it; made with the preview.
  std::unique_ptr<TMaterialPreview> FMaterialPreview;
  std::unique_ptr<TEditorHost> FEditorHost;
  friend class TFormMainEditorHost;
};

}  // namespace lumvex::ui
