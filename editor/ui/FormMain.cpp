/*
 * The editor's main window: a splitter with a filterable aircraft list on the left and, on the
 * right, a header and a hidden info panel holding the file row and the Quick Start, Material
 * Editor and Summary tabs, all built in code. The constructor checks for the asset pack, creates
 * the model data and the editor host before building the widgets, adds the material actions and
 * then scans for aircraft. TFormMainEditorHost gives the material editor and actions their view of
 * the window by reaching the form's members directly. Edits to the search text or the type filter
 * rerun the list filter and drop the selected model.
 */
#include "ui/FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include "content/content_environment.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/widgets/light_style.h"
#include "ui/AircraftListModel.h"
#include "ui/EditorHost.h"
#include "ui/FormLog.h"
#include "ui/FrameMaterialEditor.h"
#include "ui/MaterialActions.h"

namespace lumvex::ui {

using platform::widgets::LightFont;
using platform::widgets::SetBackgroundColor;
using platform::widgets::SetTextColor;

namespace {

// Starting window size. It is also used to split the splitter: 1120 - 353 - 5 leaves 762 pixels
// for the client side, where 5 is the splitter handle width.
constexpr int kClientWidth = 1120;
constexpr int kClientHeight = 746;
constexpr int kListContainerWidth = 353;
const QColor kAircraftPanel{37, 73, 130};
const QColor kHeaderPanel{244, 244, 244};
const QColor kTitleText{42, 145, 148};
const QColor kSubTitleText{121, 121, 121};
const QColor kSaveText{0, 128, 0};

// The strip on the right edge of the list side: from dark grey to white, one
// band per pixel.
class TGradientStrip final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // With steps = 5, band i blends the grey toward white by i/4. For the red value 49: i=0 gives
  // 49, i=2 gives 49 + 206*2/4 = 152, and i=4 gives 255. The last band is therefore pure white.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor from(49, 49, 49);
    const int steps = 5;
    for (int i = 0; i < steps; ++i) {
      const auto mix = [&](int a) { return a + (255 - a) * i / (steps - 1); };
      // Both edges come from the same integer formula, so each band starts exactly where the one
      // before it ends and the bands fill the width with no gaps for any strip width.
      const int left = width() * i / steps;
      const int right = width() * (i + 1) / steps;
      painter.fillRect(left, 0, right - left, height(), QColor(mix(from.red()), mix(from.green()), mix(from.blue())));
    }
  }
};

// The parent owns the panel through Qt's object tree. Each call here gives the name of the member
// that stores the panel.
QWidget* Panel(const char* Name, QWidget* Parent) {
  auto* panel = new QWidget(Parent);
  panel->setObjectName(QString::fromUtf8(Name));
  return panel;
}

QLabel* WhiteLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  SetTextColor(label, Qt::white);
  return label;
}

// BuildForm sets this on the window, so child widgets use 8 points unless they set a font of their
// own.
QFont UiFont(int Points = 8) {
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(Points);
  return font;
}

// The save and open profile dialogs share this filter.
const QString kProfileFilter = QStringLiteral("Model Profile (*.profile)");

}  // namespace

// The window as the material editor panel and the model actions see it.
class TFormMainEditorHost final : public TEditorHost {
 public:
  explicit TFormMainEditorHost(TFormMain& Form) : F(Form) {}
  // Dereferences FModel without a check. FModel is set in the constructor and reset in the
  // destructor.
  content::TCompleteModelData& Model() override { return *F.FModel; }
  // The scan's records are owned, changeable, by the aircraft list.
  content::TModelInformation* SelectedModel() override {
    return const_cast<content::TModelInformation*>(F.FSelectedModel);
  }
  const content::TAircraftInformation* SelectedAircraft() override { return F.FSelectedAircraft; }
  // This window has no material preview, so callers get null.
  TMaterialPreview* Preview() override { return nullptr; }
  const content::TContentFileSystem& Files() override { return *F.FServices.Environment.Files(); }
  platform::TDialogService& Dialogs() override { return F.FServices.Dialogs; }
  // Each call returns a new, separate log context.
  std::unique_ptr<content::TLogContext> CreateLog() override { return std::make_unique<TWindowLogContext>(); }
  std::filesystem::path ProfilesFolder() override { return F.FServices.ProgramFolder / "profiles"; }
  void SetSavePending(bool Pending) override { F.SetSavePending(Pending); }
  void RefreshModelInfo() override { F.RefreshModelInfo(); }
  // Each selection, including null, clears the model first. If Model is null, the model stays
  // empty and RefreshModelInfo returns early because FSelectedModel is null.
  void SelectModel(content::TModelInformation* Model) override {
    // Reads the model again; the preview's side comes with the preview.
    F.FSelectedModel = Model;
    F.FModel->Clear();
    if (Model) {
      TWindowLogContext log;
      // Only std::exception is caught here; any other exception goes on to the caller.
      try {
        ReadModelFile(*Model, *F.FModel, log);
      } catch (const std::exception& e) {
        // The read may have stopped partway, so the model is cleared again before the error is
        // shown. The material lists are refilled from the empty model.
        F.FModel->Clear();
        F.FServices.Dialogs.ShowMessage(kErrorCaption, e.what(), platform::TDialogIcon::Error);
      }
    }
    F.panelLeftGroup->FillMaterialLists();
    F.RefreshModelInfo();
  }
  // Does nothing in this window.
  void ReloadTextures() override {}
  std::optional<std::filesystem::path> ChooseProfileToSave() override {
    const QString name = QFileDialog::getSaveFileName(&F, QString(), QString(), kProfileFilter);
    // An empty name means the dialog was cancelled, which the caller gets as nullopt.
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toStdString());
  }
  std::optional<std::filesystem::path> ChooseProfileToOpen() override {
    const QString name = QFileDialog::getOpenFileName(&F, QString(), QString(), kProfileFilter);
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toStdString());
  }
  void OpenFile(const std::filesystem::path& File, bool ShowInFolder) override {
    if (ShowInFolder) {
      platform::SystemOpener opener;
      // The file is handed to TObjectOpener with the platform opener, which runs it at once with
      // the flag set to true.
      content::TObjectOpener(File, true, opener).Execute();
    } else {
      // Only images come here (the actions check): the desktop shows them
      // with their viewer.
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(File.string())));
    }
  }

 private:
  TFormMain& F;
};

TFormMain::TFormMain(TFormMainServices Services, QWidget* Parent)
    : QMainWindow(Parent), FServices(std::move(Services)) {
  setObjectName(QStringLiteral("FormMain"));
  // 1.
  setWindowTitle(QString::fromUtf8(kAppTitle));
  // The application name is copied from the title that was just set.
  QApplication::setApplicationName(windowTitle());

  // 2. Without the pack the preview has no shaders: nothing is built.
  std::error_code error;
  // The error_code overload does not throw. A path that cannot be checked gives false, so it
  // counts as a missing pack.
  if (!std::filesystem::is_regular_file(FServices.ProgramFolder / "assets" / "assets.pack", error)) {
    FServices.Dialogs.ShowMessage(kStartupFailedCaption, kMissingAssetPackText, platform::TDialogIcon::Error);
    // Throwing stops the construction, so the window never gets its widgets. The user has already
    // seen the dialog by then.
    throw EStartupFailed(kMissingAssetPackText);
  }

  // 3.
  FModel = std::make_unique<content::TCompleteModelData>();
  // Must come before BuildForm, because BuildClientSide hands *FEditorHost to the material editor
  // frame.
  FEditorHost = std::make_unique<TFormMainEditorHost>(*this);
  BuildForm();
  // Needs panelLeftGroup and the three buttons, so it can only follow BuildForm. The form owns the
  // actions object as its Qt parent.
  Actions = new TMaterialActions(*FEditorHost, *panelLeftGroup, {buttonActions, buttonSave, buttonRestore, nullptr},
                                 this);

  // 5. The preview is built with the rendering core; its place stays empty.
  ScanAircraft();
}

TFormMain::~TFormMain() {
  // The list view asks its model while it goes; the model reads the lists.
  listAircrafts->setModel(nullptr);
  // The model is freed here, before the members' destructors run and before Qt deletes the child
  // widgets.
  FModel.reset();
}

void TFormMain::BuildForm() {
  setFont(UiFont());
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(5);
  Splitter1->setOpaqueResize(true);
  Splitter1->setChildrenCollapsible(false);
  Splitter1->addWidget(BuildListSide());
  Splitter1->addWidget(BuildClientSide());
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // List side gets 353 pixels; with stretch factors 0 and 1, later resizes go only to the client
  // side.
  Splitter1->setSizes({kListContainerWidth, kClientWidth - kListContainerWidth - 5});
  setCentralWidget(Splitter1);

  resize(kClientWidth, kClientHeight);
  setMinimumSize(900, 680);
  // Centres the window in the screen's free area. If there is no screen, the window stays where it
  // was placed.
  if (QScreen* screen = this->screen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

QWidget* TFormMain::BuildListSide() {
  panelListContainer = Panel("panelListContainer", this);
  panelListContainer->setMinimumWidth(200);
  auto* row = new QHBoxLayout(panelListContainer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  panelAircraftList = Panel("panelAircraftList", panelListContainer);
  SetBackgroundColor(panelAircraftList, kAircraftPanel);
  auto* column = new QVBoxLayout(panelAircraftList);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(5);

  panelAircrafts = Panel("panelAircrafts", panelAircraftList);
  // Fixed height holds the label row above the combo and edit row.
  panelAircrafts->setFixedHeight(56);
  auto* grid = new QGridLayout(panelAircrafts);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(3);
  grid->addWidget(WhiteLabel(QStringLiteral("Type"), panelAircrafts), 0, 0);
  grid->addWidget(WhiteLabel(QStringLiteral("Search"), panelAircrafts), 0, 1);
  comboTypeFilter = new QComboBox(panelAircrafts);
  comboTypeFilter->setObjectName(QStringLiteral("comboTypeFilter"));
  comboTypeFilter->setMaxVisibleItems(30);
  grid->addWidget(comboTypeFilter, 1, 0);
  editAircraftSearch = new QLineEdit(panelAircrafts);
  editAircraftSearch->setObjectName(QStringLiteral("editAircraftSearch"));
  grid->addWidget(editAircraftSearch, 1, 1);
  // The search field gets three fifths of the free width and the type combo two fifths.
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);
  column->addWidget(panelAircrafts);

  // The list model reads FAircraft directly. Each change to FAircraft is wrapped in
  // BeginUpdate/EndUpdate so the view reloads.
  FAircraftListModel = new TAircraftListModel(FAircraft, this);
  listAircrafts = new QTreeView(panelAircraftList);
  listAircrafts->setObjectName(QStringLiteral("listAircrafts"));
  listAircrafts->setModel(FAircraftListModel);
  listAircrafts->setItemDelegate(new TAircraftRowDelegate(listAircrafts));
  listAircrafts->setRootIsDecorated(false);
  listAircrafts->setItemsExpandable(false);
  listAircrafts->setUniformRowHeights(true);
  listAircrafts->setSelectionBehavior(QAbstractItemView::SelectRows);
  listAircrafts->setSelectionMode(QAbstractItemView::SingleSelection);
  listAircrafts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorting is off and the header cannot be clicked, so rows stay in the order FAircraft gives
  // them.
  listAircrafts->setSortingEnabled(false);
  listAircrafts->header()->setSectionsClickable(false);
  listAircrafts->header()->setSectionsMovable(false);
  listAircrafts->header()->setStretchLastSection(false);
  listAircrafts->setColumnWidth(0, 190);
  listAircrafts->setColumnWidth(1, 120);
  SetBackgroundColor(listAircrafts, Qt::white);
  column->addWidget(listAircrafts, 1);

  // Kept for the model selection by file; never shown.
  listModels = new QListWidget(panelAircraftList);
  listModels->setObjectName(QStringLiteral("listModels"));
  listModels->hide();
  Button1 = new QPushButton(QStringLiteral("Button1"), panelAircraftList);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->hide();
  row->addWidget(panelAircraftList, 1);

  JvGradient1 = new TGradientStrip(panelListContainer);
  JvGradient1->setObjectName(QStringLiteral("JvGradient1"));
  JvGradient1->setFixedWidth(5);
  row->addWidget(JvGradient1);

  // textChanged fires on every keystroke. activated fires only on a user choice, so
  // setCurrentIndex in FillTypeFilter does not refilter the list.
  QObject::connect(editAircraftSearch, &QLineEdit::textChanged, this, [this] { editAircraftSearchChange(); });
  QObject::connect(comboTypeFilter, &QComboBox::activated, this, [this] { comboTypeFilterChange(); });
  return panelListContainer;
}

QWidget* TFormMain::BuildClientSide() {
  panelClient = Panel("panelClient", this);
  SetBackgroundColor(panelClient, Qt::white);
  auto* column = new QVBoxLayout(panelClient);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  panelClientHeader = Panel("panelClientHeader", panelClient);
  panelClientHeader->setFixedHeight(61);
  SetBackgroundColor(panelClientHeader, kHeaderPanel);
  auto* header = new QHBoxLayout(panelClientHeader);
  header->setContentsMargins(12, 4, 12, 4);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  labelTitle = new QLabel(panelClientHeader);
  labelTitle->setObjectName(QStringLiteral("labelTitle"));
  labelTitle->setFont(LightFont(25));
  SetTextColor(labelTitle, kTitleText);
  titles->addWidget(labelTitle);
  labelSubTitle = new QLabel(panelClientHeader);
  labelSubTitle->setObjectName(QStringLiteral("labelSubTitle"));
  // Ignored width lets a long subtitle be cut off instead of widening the header.
  labelSubTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  labelSubTitle->setTextFormat(Qt::PlainText);
  SetTextColor(labelSubTitle, kSubTitleText);
  titles->addWidget(labelSubTitle);
  header->addLayout(titles, 1);
  checkVCMode = new QCheckBox(QStringLiteral("VC Editor"), panelClientHeader);
  checkVCMode->setObjectName(QStringLiteral("checkVCMode"));
  checkVCMode->setLayoutDirection(Qt::RightToLeft);  // text on the left
  header->addWidget(checkVCMode, 0, Qt::AlignVCenter);
  column->addWidget(panelClientHeader);

  panelAircraftInfo = Panel("panelAircraftInfo", panelClient);
  auto* info = new QVBoxLayout(panelAircraftInfo);
  info->setContentsMargins(12, 10, 12, 10);
  info->setSpacing(8);
  auto* fileRow = new QHBoxLayout;
  auto* fileLabel = new QLabel(QStringLiteral("File Name"), panelAircraftInfo);
  fileRow->addWidget(fileLabel);
  editFileName = new QLineEdit(panelAircraftInfo);
  editFileName->setObjectName(QStringLiteral("editFileName"));
  editFileName->setReadOnly(true);
  fileRow->addWidget(editFileName, 1);
  buttonActions = new QToolButton(panelAircraftInfo);
  buttonActions->setObjectName(QStringLiteral("buttonActions"));
  buttonActions->setText(QStringLiteral("Actions"));
  buttonActions->setPopupMode(QToolButton::MenuButtonPopup);
  auto* popupActions = new QMenu(buttonActions);
  popupActions->setObjectName(QStringLiteral("popupActions"));
  buttonActions->setMenu(popupActions);
  fileRow->addWidget(buttonActions);
  buttonRestore = new QPushButton(QStringLiteral("Restore"), panelAircraftInfo);
  buttonRestore->setObjectName(QStringLiteral("buttonRestore"));
  fileRow->addWidget(buttonRestore);
  buttonSave = new QPushButton(QStringLiteral("Save"), panelAircraftInfo);
  buttonSave->setObjectName(QStringLiteral("buttonSave"));
  // Starts green. SetSavePending(false) later clears this style.
  buttonSave->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);")
                                .arg(kSaveText.red())
                                .arg(kSaveText.green())
                                .arg(kSaveText.blue()));
  fileRow->addWidget(buttonSave);
  info->addLayout(fileRow);

  pagesMain = new QTabWidget(panelAircraftInfo);
  pagesMain->setObjectName(QStringLiteral("pagesMain"));
  tabQuickStart = Panel("tabQuickStart", pagesMain);
  pagesMain->addTab(tabQuickStart, QStringLiteral("Quick Start"));
  tabMaterialEditor = Panel("tabMaterialEditor", pagesMain);
  auto* editor = new QVBoxLayout(tabMaterialEditor);
  editor->setContentsMargins(3, 3, 3, 3);
  auto* editorSplitter = new QSplitter(Qt::Horizontal, tabMaterialEditor);
  editorSplitter->setHandleWidth(5);
  editorSplitter->setOpaqueResize(true);
  // The frame is built with the editor host, which must already exist.
  panelLeftGroup = new TFrameMaterialEditor(*FEditorHost, editorSplitter);
  editorSplitter->addWidget(panelLeftGroup);
  // Grey, empty area beside the material editor.
  panelRenderer = Panel("panelRenderer", editorSplitter);
  SetBackgroundColor(panelRenderer, QColor(200, 200, 200));
  editorSplitter->addWidget(panelRenderer);
  editorSplitter->setStretchFactor(1, 1);
  editor->addWidget(editorSplitter, 1);
  pagesMain->addTab(tabMaterialEditor, QStringLiteral("Material Editor"));
  tabSummary = Panel("tabSummary", pagesMain);
  auto* summary = new QVBoxLayout(tabSummary);
  memoSummary = new QPlainTextEdit(tabSummary);
  memoSummary->setObjectName(QStringLiteral("memoSummary"));
  memoSummary->setReadOnly(true);
  memoSummary->setLineWrapMode(QPlainTextEdit::NoWrap);
  memoSummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoSummary->setFont(QFont(QStringLiteral("Tahoma"), 8));
  summary->addWidget(memoSummary);
  pagesMain->addTab(tabSummary, QStringLiteral("Summary"));
  info->addWidget(pagesMain, 1);
  // Hidden until a model is chosen. ClearModelSelection hides it again.
  panelAircraftInfo->hide();
  column->addWidget(panelAircraftInfo, 1);
  // When the info panel is hidden, this stretch takes the space, so the header stays at the top.
  column->addStretch(0);
  return panelClient;
}

// ------------------------------------------------------------ aircraft list

void TFormMain::ScanAircraft() {
  // Order: scan inside the model update, then refill the type combo and the hidden model list from
  // the new scan, then apply the current filters.
  FAircraftListModel->BeginUpdate();
  FAircraft.Scan(FServices.Environment);
  FAircraftListModel->EndUpdate();
  FillTypeFilter();
  FillModelList();
  UpdateAircraftList();
}

void TFormMain::FillTypeFilter() {
  comboTypeFilter->clear();
  // Entry 0 means all types. UpdateAircraftList maps index 0 to an empty filter string.
  comboTypeFilter->addItem(QString::fromUtf8(kAllTypes));
  for (const auto& name : FAircraft.TypeFilterNames()) comboTypeFilter->addItem(QString::fromStdString(name));
  comboTypeFilter->setCurrentIndex(0);
}

void TFormMain::FillModelList() {
  listModels->clear();
  for (const auto& model : FAircraft.ModelList()) {
    auto* item = new QListWidgetItem(QString::fromStdString(model->DisplayName), listModels);
    // Stores a raw address of a record that FAircraft still owns; the list item does not own it.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<const void*>(model.get())));
  }
}

void TFormMain::UpdateAircraftList() {
  const int filterIndex = comboTypeFilter->currentIndex();
  // With "all" at index 0 the filter is empty. Choosing entry 3 passes that entry's text as the
  // filter.
  const std::string filter = filterIndex > 0 ? comboTypeFilter->currentText().toStdString() : std::string();
  FAircraftListModel->BeginUpdate();
  FAircraft.UpdateDisplay(editAircraftSearch->text().toStdString(), filter);
  // Reruns the search and type filter over the scanned records inside one model update.
  FAircraftListModel->EndUpdate();
  // The chosen aircraft stays chosen; its model does not.
  ClearModelSelection();
}

void TFormMain::ClearModelSelection() {
  FSelectedModel = nullptr;
  panelAircraftInfo->hide();
}

// Pending makes the Save button bold, underlined and green. Not pending removes the style sheet,
// so the text goes back to the default colour.
void TFormMain::SetSavePending(bool Pending) {
  QFont font = buttonSave->font();
  font.setBold(Pending);
  font.setUnderline(Pending);
  buttonSave->setFont(font);
  buttonSave->setStyleSheet(Pending ? QStringLiteral("color: rgb(%1, %2, %3);")
                                          .arg(kSaveText.red())
                                          .arg(kSaveText.green())
                                          .arg(kSaveText.blue())
                                    : QString());
}

void TFormMain::RefreshModelInfo() {
  // Does nothing when no model is selected.
  if (!FSelectedModel) return;
  editFileName->setText(QString::fromStdString(FSelectedModel->FullFileName()));
  // Restore is enabled only when the model has an original model name.
  buttonRestore->setEnabled(!FSelectedModel->OriginalModelName().empty());
  // Repaints the visible aircraft rows without resetting the list model.
  listAircrafts->viewport()->update();
}

// Both filter handlers refilter the whole list and clear the selected model.
void TFormMain::editAircraftSearchChange() { UpdateAircraftList(); }

void TFormMain::comboTypeFilterChange() { UpdateAircraftList(); }

}  // namespace lumvex::ui
