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
#include "content/model/model_data.h"
#include "content/ui_helpers.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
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

inline constexpr const char* kAppTitle = "Lumvex";
inline constexpr const char* kStartupFailedCaption = "Startup failed";
inline constexpr const char* kMissingAssetPackText =
    "The required file \"assets.pack\" in the sub folder \"assets\" does not exist.";
inline constexpr const char* kAllTypes = "All";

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

  void ScanAircraft();
  void FillTypeFilter();
  void FillModelList();
  void UpdateAircraftList();
  // The Save button's emphasis: green, bold and underlined while pending.
  void SetSavePending(bool Pending);
  // File name and Restore button after a save; the list shows the new model type.
  void RefreshModelInfo();

  TEditorHost& EditorHost() { return *FEditorHost; }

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
  // Where the preview goes; empty until the preview is built.
  QWidget* panelRenderer = nullptr;
  TFrameMaterialEditor* panelLeftGroup = nullptr;
  TMaterialActions* Actions = nullptr;

 private:
  void BuildForm();
  QWidget* BuildListSide();
  QWidget* BuildClientSide();
  // No model chosen: the model's panel is hidden.
  void ClearModelSelection();

  void editAircraftSearchChange();
  void comboTypeFilterChange();

  TFormMainServices FServices;
  TAircraftList FAircraft;
  // Every model is read into this one object.
  std::unique_ptr<content::TCompleteModelData> FModel;
  const content::TAircraftInformation* FSelectedAircraft = nullptr;  // not owned
  const content::TModelInformation* FSelectedModel = nullptr;        // not owned
  TAircraftListModel* FAircraftListModel = nullptr;
  std::unique_ptr<TEditorHost> FEditorHost;
  friend class TFormMainEditorHost;
};

}  // namespace lumvex::ui
