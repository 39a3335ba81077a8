/*
 * Builds and drives the main window. The left side holds the aircraft list with a type filter and
 * a search box. The right side holds a header and tabbed pages: quick start, the material editor
 * with its preview, and a summary. Choosing a row picks that aircraft's model, or its VC model in
 * VC mode. SelectModel reads the model through ReadSelectedModel, fills the editor panel, links
 * each part to its material and textures, and hands the parts to the preview, which
 * EnsureModelRenderer creates on first use. TFormMainEditorHost exposes the window to the editor
 * panel and the actions. Every change that would drop the chosen model first asks CanLeaveModel,
 * which compares the materials with those RefreshModelInfo remembered.
 */
#include "ui/FormMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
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
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <QFileDialog>
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "ModelRenderer.Geometry.h"
#include "ModelRenderer.Textures.h"
#include "content/content_environment.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "platform/dialogs.h"
#include "platform/opener.h"
#include "platform/widgets/light_style.h"
#include "ui/AircraftListModel.h"
#include "ui/DesktopOpener.h"
#include "ui/EditorHost.h"
#include "ui/FormLog.h"
#include "ui/FrameMaterialEditor.h"
#include "ui/MaterialActions.h"
#include "ui/ModelRendererWindow.h"

namespace lumvex::ui {

using platform::widgets::LightFont;
using platform::widgets::SetBackgroundColor;
using platform::widgets::SetTextColor;

namespace {

constexpr int kClientWidth = 1120;
constexpr int kClientHeight = 746;
constexpr int kListContainerWidth = 353;
// With these values the right side may ask for at least 900 − 353 − 5 = 542 pixels;
// FitMinimumWidth can raise this.
constexpr int kMinimumClientWidth = 900;
// What the right side may ask of the splitter: never so much that the list
// must give up width inside the window's minimum size. Its pages lay out
// within what is left.
constexpr int kClientSideMinimumWidth = kMinimumClientWidth - kListContainerWidth - 5;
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
  // Paints five bands, each mixing the start colour toward 255. Band 0 is the start colour and
  // band 4 is white. For red 49 in band 2: 49 + 206·2/4 = 152. At the fixed width of 5 set in
  // BuildListSide, each band is one pixel.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor from(49, 49, 49);
    const int steps = 5;
    for (int i = 0; i < steps; ++i) {
      const auto mix = [&](int a) { return a + (255 - a) * i / (steps - 1); };
      const int left = width() * i / steps;
      const int right = width() * (i + 1) / steps;
      painter.fillRect(left, 0, right - left, height(), QColor(mix(from.red()), mix(from.green()), mix(from.blue())));
    }
  }
};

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

// The window's default font, 8 points unless Points says otherwise.
QFont UiFont(int Points = 8) {
  QFont font(QStringLiteral("Segoe UI"));
  font.setPointSize(Points);
  return font;
}

// Calls Handler whenever the widget is resized.
class TResizeWatcher final : public QObject {
 public:
  // Parented to the watched widget, so the watcher goes when that widget does.
  TResizeWatcher(QWidget* Watched, std::function<void()> Handler) : QObject(Watched), FHandler(std::move(Handler)) {
    Watched->installEventFilter(this);
  }
  // Returns false so the widget still handles its own resize after Handler has run.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Resize) FHandler();
    return false;
  }

 private:
  std::function<void()> FHandler;
};

// The preview toolbar: cells of a caption above its controls, in as many
// columns as its width holds (three at most, filled column by column), so
// that the toolbar fits beside the material panel at the window's smallest
// size with every caption whole and every slider usable.
class TToolbarCells final : public QWidget {
 public:
  explicit TToolbarCells(QWidget* Parent) : QWidget(Parent), FGrid(new QGridLayout(this)) {
    FGrid->setContentsMargins(0, 0, 0, 0);
  }

  // Caption null: the controls sit at the foot of a cell without one.
  void AddCell(const char* Caption, std::initializer_list<QWidget*> Controls) {
    // Each cell is a caption, a stretch, then a row of controls, so captionless cells line their
    // controls up with the others' controls. A slider takes the row's spare width. When the first
    // control is not a slider, a trailing stretch keeps the controls at their own size on the
    // left. Controls must not be empty, because its first element is read.
    auto* cell = new QWidget(this);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (Caption) column->addWidget(new QLabel(QString::fromUtf8(Caption), cell));
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (QWidget* control : Controls) {
      control->setParent(cell);
      row->addWidget(control, qobject_cast<QSlider*>(control) ? 1 : 0);
    }
    if (!qobject_cast<QSlider*>(*Controls.begin())) row->addStretch(1);
    column->addLayout(row);
    FCells.push_back(cell);
    // Lays out again with the current column count; the next resize may then change the count.
    Arrange(FColumns);
  }

  // One column: the least the toolbar can live with.
  QSize minimumSizeHint() const override {
    // The widest cell's width, which is what one column needs. The height comes from the grid as
    // it is currently arranged.
    int width = 0;
    for (const QWidget* cell : FCells) width = std::max(width, cell->minimumSizeHint().width());
    return {width, FGrid->minimumSize().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    // Tries three columns, then two, then one, keeping the first that fits. One column stays even
    // when it is still too wide.
    int columns = kMaxColumns;
    while (columns > 1 && WidthFor(columns) > width()) --columns;
    if (columns != FColumns) Arrange(columns);
  }

 private:
  static constexpr int kMaxColumns = 3;

  // Rounds up. Six cells take 2 rows in 3 columns, 3 rows in 2, and 6 rows in 1.
  int Rows(int Columns) const { return (static_cast<int>(FCells.size()) + Columns - 1) / Columns; }

  // Cells fill column by column: cell i goes to column i / rows, which stays below Columns because
  // rows·Columns ≥ the cell count. Each column is as wide as its widest cell, and spacing is added
  // between the columns. With 6 cells and 2 columns, cells 0–2 form column 0 and cells 3–5 form
  // column 1.
  int WidthFor(int Columns) const {
    const int rows = Rows(Columns);
    std::vector<int> widths(static_cast<std::size_t>(Columns), 0);
    for (std::size_t i = 0; i < FCells.size(); ++i) {
      int& column = widths[i / static_cast<std::size_t>(rows)];
      column = std::max(column, FCells[i]->minimumSizeHint().width());
    }
    int total = (Columns - 1) * FGrid->horizontalSpacing();
    for (const int w : widths) total += w;
    return total;
  }

  // Removes every cell, then adds cell i at row i % rows and column i / rows. Only the columns in
  // use stretch, so an empty third column takes no width. updateGeometry makes the parent layout
  // read minimumSizeHint again.
  void Arrange(int Columns) {
    FColumns = Columns;
    for (QWidget* cell : FCells) FGrid->removeWidget(cell);
    const int rows = Rows(Columns);
    for (int i = 0; i < static_cast<int>(FCells.size()); ++i)
      FGrid->addWidget(FCells[static_cast<std::size_t>(i)], i % rows, i / rows);
    for (int c = 0; c < kMaxColumns; ++c) FGrid->setColumnStretch(c, c < Columns ? 1 : 0);
    updateGeometry();
  }

  QGridLayout* FGrid;
  std::vector<QWidget*> FCells;
  int FColumns = kMaxColumns;
};

// Changes only the bytes a–z; every other byte, including those of UTF-8 letters, stays as it is.
std::string UpperAscii(std::string Text) {
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text;
}

// The first texture entry of that name (case ignored); null for none.
content::TTextureInfo* FindTexture(const content::TTextureList& Textures, const std::string& Name) {
  // An empty name is never searched for. Otherwise the list is scanned in order, so a duplicate
  // name resolves to its first entry.
  if (Name.empty()) return nullptr;
  const std::string wanted = UpperAscii(Name);
  for (const auto& entry : Textures)
    if (UpperAscii(entry->Name) == wanted) return entry.get();
  return nullptr;
}

// A material's texture name, empty when its index is outside the list.
template <class TGetter>
std::string TextureNameOf(const content::TMaterialInfo& Material, TGetter Getter) {
  // Getter is a member-function pointer of TMaterialInfo. Its out_of_range for a bad index becomes
  // an empty name, which callers treat as "no texture".
  try {
    return (Material.*Getter)();
  } catch (const std::out_of_range&) {
    return {};
  }
}

const QString kProfileFilter = QStringLiteral("Model Profile (*.profile)");

}  // namespace

// The preview as the material editor panel sees it.
class TRendererMaterialPreview final : public TMaterialPreview {
 public:
  // Holds a reference to the renderer. EnsureModelRenderer makes it right after the renderer it
  // refers to.
  explicit TRendererMaterialPreview(TModelRenderer& Renderer) : FRenderer(Renderer) {}
  std::vector<content::TModelPart*> RenderObjects() override { return FRenderer.RenderObjects(); }
  void Invalidate() override { FRenderer.Invalidate(); }
  int RenderMode() const override { return FRenderer.RenderMode(); }

 private:
  TModelRenderer& FRenderer;
};

// The window as the material editor panel and the model actions see it.
class TFormMainEditorHost final : public TEditorHost {
 public:
  // FOpener reports a failure that comes after Open returned by showing an error dialog built from
  // the file, the folder flag and the reason.
  explicit TFormMainEditorHost(TFormMain& Form)
      : F(Form), FOpener([this](const std::filesystem::path& File, bool InFolder, const std::string& Why) {
          F.FServices.Dialogs.ShowMessage(kErrorCaption, NotOpenedText(File, InFolder, Why),
                                          platform::TDialogIcon::Error);
        }) {}
  // Dereferences FModel, which the window's constructor creates before it makes this host.
  content::TCompleteModelData& Model() override { return *F.FModel; }
  // The scan's records are owned, changeable, by the aircraft list.
  content::TModelInformation* SelectedModel() override {
    return const_cast<content::TModelInformation*>(F.FSelectedModel);
  }
  const content::TAircraftInformation* SelectedAircraft() override { return F.FSelectedAircraft; }
  TMaterialPreview* Preview() override { return F.FMaterialPreview.get(); }
  const content::TContentFileSystem& Files() override { return *F.FServices.Environment.Files(); }
  platform::TDialogService& Dialogs() override { return F.FServices.Dialogs; }
  std::unique_ptr<content::TLogContext> CreateLog() override { return std::make_unique<TWindowLogContext>(); }
  std::filesystem::path ProfilesFolder() override { return F.FServices.ProgramFolder / "profiles"; }
  void SetSavePending(bool Pending) override { F.SetSavePending(Pending); }
  void RefreshModelInfo() override { F.RefreshModelInfo(); }
  void SelectModel(content::TModelInformation* Model) override { F.SelectModel(Model); }
  // Textures are loaded again first, then the preview is asked to redraw with them.
  void ReloadTextures() override {
    F.DoLoadRenderTextures();
    F.RenderPreview();
  }
  // The dialog returns an empty name when cancelled, which becomes nullopt.
  std::optional<std::filesystem::path> ChooseProfileToSave() override {
    const QString name = QFileDialog::getSaveFileName(&F, QString(), QString(), kProfileFilter);
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toStdString());
  }
  std::optional<std::filesystem::path> ChooseProfileToOpen() override {
    const QString name = QFileDialog::getOpenFileName(&F, QString(), QString(), kProfileFilter);
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toStdString());
  }
  // absolute with an error_code turns a failure into Why instead of an exception. lexically_normal
  // folds "." and "..", so "/a/b/../c.dds" becomes "/a/c.dds".
  bool OpenFile(const std::filesystem::path& File, bool ShowInFolder, std::string& Why) override {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(File, error).lexically_normal();
    if (error) {
      Why = error.message();
      return false;
    }
    // The file manager selects the file where it answers over D-Bus; else
    // the desktop opens the folder. Images (the actions check) open in
    // their viewer. A desktop that fails says so later, with the reason.
    if (ShowInFolder && platform::ShowItemInFileManager(file)) return true;
    // Reached for every plain open, and for a folder view the file manager did not take. With
    // ShowInFolder set, xdg-open gets the folder.
    return FOpener.Open(file, Why, ShowInFolder);
  }

 private:
  TFormMain& F;
  TDesktopFileOpener FOpener;
};

// The order is needed. FModel comes before the host, whose Model() dereferences it. The host comes
// before BuildForm, which hands it to the editor panel. BuildForm comes before the actions, which
// take its buttons and panel. The scan comes last, when the list widgets exist.
TFormMain::TFormMain(TFormMainServices Services, QWidget* Parent)
    : QMainWindow(Parent), FServices(std::move(Services)) {
  setObjectName(QStringLiteral("FormMain"));
  // 1.
  setWindowTitle(QString::fromUtf8(kAppTitle));
  // The application takes the window's title as its name.
  QApplication::setApplicationName(windowTitle());

  // 2. Without the pack the preview has no shaders: nothing is built.
  std::error_code error;
  // is_regular_file returns false when it fails, so an unreadable path counts as a missing pack.
  // The message is shown before the throw, so the user learns why nothing opens.
  if (!std::filesystem::is_regular_file(FServices.ProgramFolder / "assets" / "assets.pack", error)) {
    FServices.Dialogs.ShowMessage(kStartupFailedCaption, kMissingAssetPackText, platform::TDialogIcon::Error);
    throw EStartupFailed(kMissingAssetPackText);
  }

  // 3.
  FModel = std::make_unique<content::TCompleteModelData>();
  FEditorHost = std::make_unique<TFormMainEditorHost>(*this);
  BuildForm();
  Actions = new TMaterialActions(*FEditorHost, *panelLeftGroup,
                                 {buttonActions, buttonSave, buttonRestore, buttonQuickOpenProfile}, this);
  QObject::connect(panelLeftGroup->checkOnlyRenderSelected, &QCheckBox::toggled, this,
                   [this] { checkOnlyRenderSelectedClick(); });

  // 5. The preview is made when the first model is chosen.
  ScanAircraft();
}

// The order matters. The view lets go of the list model first. The renderer drops its pointers to
// the parts and makes its context current. Only then does FModel go, so its GPU objects are freed
// in that context.
TFormMain::~TFormMain() {
  // The list view asks its model while it goes; the model reads the lists.
  listAircrafts->setModel(nullptr);
  // The model's buffers and textures go while the preview's context exists.
  if (FModelRenderer) {
    FModelRenderer->Renderer().ClearRenderObjects();
    FModelRenderer->Renderer().MakeCurrent();
  }
  FModel.reset();
}

// The splitter starts at 353 and 1120 − 353 − 5 = 762 pixels. Only the right side has a stretch
// factor, so it alone grows with the window, and neither side can collapse.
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
  Splitter1->setSizes({kListContainerWidth, kClientWidth - kListContainerWidth - 5});
  setCentralWidget(Splitter1);

  resize(kClientWidth, kClientHeight);
  setMinimumSize(kMinimumClientWidth, 680);
  // Centres the window on the available area of its screen; without a screen it keeps Qt's
  // placement.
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
  // A fixed height for two rows: the captions and the filter controls.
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
  // The search box gets three parts of the width for the filter's two.
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);
  column->addWidget(panelAircrafts);

  // The list model reads FAircraft's shown aircraft; scans and filter changes go between its
  // BeginUpdate and EndUpdate.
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
  listAircrafts->setSortingEnabled(false);
  listAircrafts->header()->setSectionsClickable(false);
  listAircrafts->header()->setSectionsMovable(false);
  listAircrafts->header()->setStretchLastSection(false);
  // Fixed widths for the first two columns; stretching the last section is turned off.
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

  // The search reacts to every text change. The filter reacts to activated, which only the user's
  // pick emits, so setCurrentIndex elsewhere does not come back here.
  QObject::connect(editAircraftSearch, &QLineEdit::textChanged, this, [this] { editAircraftSearchChange(); });
  QObject::connect(comboTypeFilter, &QComboBox::activated, this, [this] { comboTypeFilterChange(); });
  return panelListContainer;
}

QWidget* TFormMain::BuildClientSide() {
  panelClient = Panel("panelClient", this);
  panelClient->setMinimumWidth(kClientSideMinimumWidth);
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
  // An Ignored horizontal policy keeps a long subtitle from widening the header or raising the
  // window's minimum width.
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
  // Narrow sides: the material editor page needs the width at the window's
  // smallest size.
  info->setContentsMargins(8, 10, 8, 10);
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
  buttonSave->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);")
                                .arg(kSaveText.red())
                                .arg(kSaveText.green())
                                .arg(kSaveText.blue()));
  fileRow->addWidget(buttonSave);
  info->addLayout(fileRow);

  pagesMain = new QTabWidget(panelAircraftInfo);
  pagesMain->setObjectName(QStringLiteral("pagesMain"));
  pagesMain->addTab(BuildQuickStartPage(), QStringLiteral("Quick Start"));
  tabMaterialEditor = Panel("tabMaterialEditor", pagesMain);
  auto* editor = new QVBoxLayout(tabMaterialEditor);
  editor->setContentsMargins(3, 3, 3, 3);
  auto* editorSplitter = new QSplitter(Qt::Horizontal, tabMaterialEditor);
  editorSplitter->setHandleWidth(5);
  editorSplitter->setOpaqueResize(true);
  // Neither side goes below what its controls need.
  editorSplitter->setChildrenCollapsible(false);
  // The editor panel gets the host, so FEditorHost must exist before BuildForm runs.
  panelLeftGroup = new TFrameMaterialEditor(*FEditorHost, editorSplitter);
  editorSplitter->addWidget(panelLeftGroup);
  // The preview area: the toolbar above the preview control.
  auto* previewArea = new QWidget(editorSplitter);
  previewArea->setObjectName(QStringLiteral("panelPreviewArea"));
  auto* previewColumn = new QVBoxLayout(previewArea);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  previewColumn->addWidget(BuildPreviewToolbar(previewArea));
  panelRenderer = Panel("panelRenderer", previewArea);
  SetBackgroundColor(panelRenderer, QColor(200, 200, 200));
  auto* rendererLayout = new QVBoxLayout(panelRenderer);
  rendererLayout->setContentsMargins(0, 0, 0, 0);
  previewColumn->addWidget(panelRenderer, 1);
  editorSplitter->addWidget(previewArea);
  // Only the preview side takes the extra width when the window grows.
  editorSplitter->setStretchFactor(0, 0);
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
  // Stays hidden until a model has been read; SelectModel shows it.
  panelAircraftInfo->hide();
  column->addWidget(panelAircraftInfo, 1);
  column->addStretch(0);

  // Clicks and key moves both change the selection: one signal, one question.
  QObject::connect(listAircrafts->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { listAircraftsClick(); });
  // clicked comes only from the user, so the setChecked that restores the box in checkVCModeClick
  // does not re-enter.
  QObject::connect(checkVCMode, &QCheckBox::clicked, this, [this] { checkVCModeClick(); });
  return panelClient;
}

// The page has no layout. tabQuickStartResize places its labels and buttons by hand, each time the
// page is resized.
QWidget* TFormMain::BuildQuickStartPage() {
  tabQuickStart = Panel("tabQuickStart", pagesMain);
  labelQuickTitle = new QLabel(tabQuickStart);
  labelQuickTitle->setObjectName(QStringLiteral("labelQuickTitle"));
  labelQuickTitle->setAlignment(Qt::AlignCenter);
  labelQuickTitle->setFont(LightFont(25));
  SetTextColor(labelQuickTitle, kTitleText);
  labelQuickSubTitle = new QLabel(tabQuickStart);
  labelQuickSubTitle->setObjectName(QStringLiteral("labelQuickSubTitle"));
  labelQuickSubTitle->setAlignment(Qt::AlignCenter);
  SetTextColor(labelQuickSubTitle, kSubTitleText);
  buttonQuickOpenProfile = new QPushButton(QStringLiteral("Open a profile"), tabQuickStart);
  buttonQuickOpenProfile->setObjectName(QStringLiteral("buttonQuickOpenProfile"));
  buttonQuickManual = new QPushButton(QStringLiteral("I want to edit it by myself"), tabQuickStart);
  buttonQuickManual->setObjectName(QStringLiteral("buttonQuickManual"));
  for (QPushButton* button : {buttonQuickOpenProfile, buttonQuickManual}) button->setFixedSize(185, 25);
  new TResizeWatcher(tabQuickStart, [this] { tabQuickStartResize(); });
  QObject::connect(buttonQuickManual, &QPushButton::clicked, this,
                   [this] { pagesMain->setCurrentWidget(tabMaterialEditor); });
  return tabQuickStart;
}

// Spans both labels across the page and centres the fixed 185-pixel buttons. At a width of 600,
// each button's left edge is 300 − 92 = 208.
void TFormMain::tabQuickStartResize() {
  const int width = tabQuickStart->width();
  labelQuickTitle->setGeometry(0, 40, width, 45);
  labelQuickSubTitle->setGeometry(0, 90, width, 20);
  buttonQuickOpenProfile->move(width / 2 - buttonQuickOpenProfile->width() / 2, 140);
  buttonQuickManual->move(width / 2 - buttonQuickManual->width() / 2, 175);
}

QWidget* TFormMain::BuildPreviewToolbar(QWidget* Parent) {
  auto* toolbar = new TToolbarCells(Parent);
  Panel2 = toolbar;
  Panel2->setObjectName(QStringLiteral("Panel2"));
  // Makes a horizontal slider from 0 to Maximum at Position, parented to the toolbar. AddCell
  // re-parents it into its cell.
  const auto slider = [this](const char* Name, int Maximum, int Position) {
    auto* track = new QSlider(Qt::Horizontal, Panel2);
    track->setObjectName(QString::fromUtf8(Name));
    track->setRange(0, Maximum);
    track->setValue(Position);
    // Its own minimum is the handle alone.
    track->setMinimumWidth(track->sizeHint().width());
    return track;
  };
  // Sized to its caption: a push button would take 80 pixels from the
  // slider beside it.
  const auto button = [this](const char* Name, const char* Caption) {
    auto* b = new QToolButton(Panel2);
    b->setText(QString::fromUtf8(Caption));
    b->setObjectName(QString::fromUtf8(Name));
    return b;
  };
  // Both show every entry whole, closed and dropped down.
  comboRenderMode = new QComboBox(Panel2);
  comboRenderMode->setObjectName(QStringLiteral("comboRenderMode"));
  comboRenderMode->setMaxVisibleItems(15);
  // The combo index is cast straight to TModelRenderMode later, so these names must stay in the
  // order of that enum.
  for (const char* item : kRenderModeNames) comboRenderMode->addItem(QString::fromUtf8(item));
  comboReflectionMaps = new QComboBox(Panel2);
  comboReflectionMaps->setObjectName(QStringLiteral("comboReflectionMaps"));
  for (QComboBox* combo : {comboRenderMode, comboReflectionMaps})
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  buttonReloadShaders = button("buttonReloadShaders", "Shaders");
  buttonReloadShaders->hide();
  trackReflectionBrightness = slider("trackReflectionBrightness", 100, 100);
  buttonResetLight = button("buttonResetLight", "Reset");
  // Starts at 30, which maps to a gamma of 1.0 through the division by 30 below.
  trackReflrectionGamma = slider("trackReflrectionGamma", 300, 30);
  Button3 = button("Button3", "Reset");
  trackModelAlpha = slider("trackModelAlpha", 100, 50);
  checkTransformations = new QCheckBox(Panel2);
  checkTransformations->setObjectName(QStringLiteral("checkTransformations"));
  checkTransformations->setChecked(true);
  checkTransformations->setToolTip(QStringLiteral(
      "Draw the model with scene graph transformation information. Note this is still incomplete"));
  // Six cells. At three columns they make two rows, filled by column: Render Mode and Reflection,
  // then Ambient Light and Specular Map Brightness, then Model Transparency and the check box.
  toolbar->AddCell("Render Mode", {comboRenderMode});
  toolbar->AddCell("Reflection", {comboReflectionMaps});
  toolbar->AddCell("Ambient Light", {trackReflectionBrightness, buttonResetLight});
  toolbar->AddCell("Specular Map Brightness", {trackReflrectionGamma, Button3});
  toolbar->AddCell("Model Transparency", {trackModelAlpha});
  toolbar->AddCell(nullptr, {checkTransformations});

  // Wraps a renderer setter into a slot that does nothing until a renderer exists, then applies
  // the change and redraws. Values set earlier are not lost, because EnsureModelRenderer reads
  // every control when it makes the renderer.
  const auto preview = [this](auto Change) {
    return [this, Change](auto... Arguments) {
      if (!FModelRenderer) return;
      Change(FModelRenderer->Renderer(), Arguments...);
      RenderPreview();
    };
  };
  // Modes above index 1 draw with textures. They are loaded here once, when none are loaded yet
  // and an aircraft is chosen to resolve them from.
  QObject::connect(comboRenderMode, &QComboBox::activated, this, [this](int Index) {
    if (!FModelRenderer) return;
    FModelRenderer->Renderer().SetRenderMode(static_cast<TModelRenderMode>(Index));
    if (Index > 1 && FModel->RuntimeTextures.empty() && FSelectedAircraft) DoLoadRenderTextures();
    RenderPreview();
  });
  QObject::connect(comboReflectionMaps, &QComboBox::activated, this, [this] {
    if (FModelRenderer) FModelRenderer->Renderer().SetSelectedCubeMap(comboReflectionMaps->currentText().toStdString());
  });
  QObject::connect(trackReflectionBrightness, &QSlider::valueChanged, this,
                   preview([](TModelRenderer& r, int v) { r.SetReflectionBrighness(v / 100.0f); }));
  QObject::connect(trackReflrectionGamma, &QSlider::valueChanged, this,
                   preview([](TModelRenderer& r, int v) { r.SetReflectionGamma(std::max(0.1f, v / 30.0f)); }));
  QObject::connect(trackModelAlpha, &QSlider::valueChanged, this,
                   preview([](TModelRenderer& r, int v) { r.SetModelAlpha(v / 100.0f); }));
  // Both reset buttons only move their slider; valueChanged then passes the value to the renderer.
  QObject::connect(buttonResetLight, &QToolButton::clicked, this, [this] { trackReflectionBrightness->setValue(100); });
  QObject::connect(Button3, &QToolButton::clicked, this, [this] { trackReflrectionGamma->setValue(30); });
  QObject::connect(checkTransformations, &QCheckBox::clicked, this,
                   preview([](TModelRenderer& r, bool checked) { r.SetNoTransforms(!checked); }));
  QObject::connect(buttonReloadShaders, &QToolButton::clicked, this,
                   preview([](TModelRenderer& r, bool) { r.LoadShaders(); }));
  return Panel2;
}

// ------------------------------------------------------- model selection

void TFormMain::EnsureModelRenderer() {
  // Creates the preview once, inside a window container in panelRenderer. It takes every current
  // toolbar value and the editor's "only selected" box before EnsureInitialized. FMaterialPreview
  // is made last, so the host's Preview() stays null until the renderer is set up.
  if (FModelRenderer) return;
  FModelRenderer = new TModelRendererWindow(FServices.ProgramFolder, [this](const std::string& Text) {
    FServices.Dialogs.ShowMessage(kAppTitle, Text, platform::TDialogIcon::None);
  });
  FRendererContainer = QWidget::createWindowContainer(FModelRenderer, panelRenderer);
  FRendererContainer->setObjectName(QStringLiteral("panelRendererContainer"));
  FRendererContainer->setFocusPolicy(Qt::StrongFocus);
  panelRenderer->layout()->addWidget(FRendererContainer);
  TModelRenderer& renderer = FModelRenderer->Renderer();
  renderer.SetShadersFromFile(false);
  comboReflectionMaps->clear();
  for (const std::string& name : renderer.PossibleCubMaps()) comboReflectionMaps->addItem(QString::fromStdString(name));
  comboReflectionMaps->setCurrentText(QString::fromStdString(renderer.SelectedCubeMap()));
  // currentIndex is −1 for an empty combo, which is clamped to mode 0.
  renderer.SetRenderMode(static_cast<TModelRenderMode>(std::max(0, comboRenderMode->currentIndex())));
  renderer.SetReflectionBrighness(trackReflectionBrightness->value() / 100.0f);
  renderer.SetReflectionGamma(std::max(0.1f, trackReflrectionGamma->value() / 30.0f));
  renderer.SetModelAlpha(trackModelAlpha->value() / 100.0f);
  renderer.SetNoTransforms(!checkTransformations->isChecked());
  renderer.SetOnlyRenderSelected(panelLeftGroup->checkOnlyRenderSelected->isChecked());
  FModelRenderer->EnsureInitialized();
  FMaterialPreview = std::make_unique<TRendererMaterialPreview>(renderer);
}

void TFormMain::checkOnlyRenderSelectedClick() {
  if (!FModelRenderer) return;
  FModelRenderer->Renderer().SetOnlyRenderSelected(panelLeftGroup->checkOnlyRenderSelected->isChecked());
  RenderPreview();
}

// Only marks the preview for redrawing; the frame is drawn later.
void TFormMain::RenderPreview() {
  if (FModelRenderer) FModelRenderer->Renderer().Invalidate();
}

// The selected row is mapped through the shown list, not the whole scan. That row gives the
// aircraft, and the VC box then picks its VC model or its plain model.
void TFormMain::listAircraftsClick() {
  const QModelIndexList rows = listAircrafts->selectionModel()->selectedRows();
  const auto& shown = FAircraft.DisplayAircrafts();
  // No selection, or a row outside the shown list, counts as no aircraft.
  const bool none = rows.isEmpty() || rows.front().row() < 0 || rows.front().row() >= static_cast<int>(shown.size());
  const content::TAircraftInformation* chosen = none ? nullptr : shown[static_cast<std::size_t>(rows.front().row())];
  const content::TModelInformation* wanted =
      !chosen ? nullptr : checkVCMode->isChecked() ? chosen->VCItem : chosen->ModelItem;
  // The model goes when the choice names another one, or none.
  if (wanted != FSelectedModel && !CanLeaveModel()) {
    // The view selects the new row once more while it handles the same key
    // press: the kept aircraft's row is shown again after that, so the
    // user's move is asked about once.
    QTimer::singleShot(0, this, [this] { ShowChosenAircraft(); });
    return;
  }
  // No aircraft clears the header texts and drops the model.
  if (!chosen) {
    FSelectedAircraft = nullptr;
    labelTitle->clear();
    labelSubTitle->clear();
    SelectModel(nullptr);
    return;
  }
  const content::TAircraftInformation* previous = FSelectedAircraft;
  FSelectedAircraft = chosen;
  labelTitle->setText(QString::fromStdString(FSelectedAircraft->Sim).toUpper());
  labelSubTitle->setText(QString::fromStdString(FSelectedAircraft->Name));
  // A different model is read anew. For the same model with another aircraft, only the textures
  // are reloaded, and not in the plain or normals modes, which draw none.
  if (wanted != FSelectedModel) {
    SelectModel(wanted);
  } else if (FSelectedAircraft != previous && FModelRenderer) {
    // Another variation of the same model: its textures come from other folders.
    const TModelRenderMode mode = FModelRenderer->Renderer().RenderMode();
    if (mode != renderPlain && mode != renderNormals) DoLoadRenderTextures();
  }
  // An aircraft without the wanted model gets a message, which ReportMissingModel limits to once
  // per choice.
  if (!wanted) ReportMissingModel(*FSelectedAircraft);
}

// Puts the selection back on the kept aircraft's row. It does nothing when that aircraft is null
// or filtered out of the shown list. setCurrentIndex with NoUpdate moves the cursor without
// another selection change.
void TFormMain::ShowChosenAircraft() {
  const auto& shown = FAircraft.DisplayAircrafts();
  const auto at = std::find(shown.begin(), shown.end(), FSelectedAircraft);
  if (at == shown.end()) return;
  // Selecting the kept aircraft's row again chooses the same model: nothing is read.
  const QModelIndex row = FAircraftListModel->index(static_cast<int>(at - shown.begin()), 0);
  listAircrafts->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  listAircrafts->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
}

void TFormMain::ReportMissingModel(const content::TAircraftInformation& Aircraft) {
  // Once per choice, however often the view repeats its selection.
  if (FMissingModelReported == &Aircraft) return;
  const std::string missing = Aircraft.MissingModelFileName(checkVCMode->isChecked());
  // Nothing is remembered when there is no missing name, so a later choice can still report.
  if (missing.empty()) return;
  FMissingModelReported = &Aircraft;
  FServices.Dialogs.ShowMessage(kAppTitle, kMissingModelText + missing, platform::TDialogIcon::Error);
}

// Leaving is free when no model is chosen or the materials match the remembered ones. Yes saves
// and leaves only if the save succeeded, No discards, and Cancel keeps the model.
bool TFormMain::CanLeaveModel() {
  if (!FSelectedModel || !FSavedMaterials.Differ(*FModel)) return true;
  switch (FServices.Dialogs.AskYesNoCancel(kUnsavedChangesCaption, kUnsavedChangesText,
                                           platform::TDialogIcon::Warning)) {
    case platform::TYesNoCancel::Yes:
      return Actions->buttonSaveClick();
    case platform::TYesNoCancel::No:
      return true;
    case platform::TYesNoCancel::Cancel:
      break;
  }
  return false;
}

// Measured once the widgets are shown, when their style and font are final.
void TFormMain::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  FitMinimumWidth();
}

void TFormMain::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange) FitMinimumWidth();
}

// Adds up what the pages need: their minimum width plus the left and right margins of every layout
// between them and Splitter1. The right side's minimum becomes the larger of that and 542. The
// window's minimum then adds the list width, the splitter handle and the window frame, with 900 as
// a floor. For example, a need of 600 with no frame gives 353 + 5 + 600 = 958.
void TFormMain::FitMinimumWidth() {
  // Runs from style and font changes too, which can arrive before the pages are built.
  if (!pagesMain || !panelClient) return;
  // The pages' need, measured whether or not an aircraft is shown yet.
  int need = pagesMain->minimumSizeHint().width();
  for (QWidget* w = pagesMain->parentWidget(); w && w != Splitter1; w = w->parentWidget())
    if (w->layout()) need += w->layout()->contentsMargins().left() + w->layout()->contentsMargins().right();
  const int client = std::max(kClientSideMinimumWidth, need);
  // An unchanged minimum returns early, so a repeat event sets nothing.
  if (panelClient->minimumWidth() == client) return;
  panelClient->setMinimumWidth(client);
  // The frame is whatever the window is wider than its central widget.
  const int frame = width() - centralWidget()->width();
  setMinimumWidth(std::max(kMinimumClientWidth, kListContainerWidth + Splitter1->handleWidth() + client + frame));
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  if (CanLeaveModel())
    Event->accept();
  else
    Event->ignore();
}

// A refused change puts the box back. ClearModelSelection then sets FSelectedModel to null, so
// listAircraftsClick's own CanLeaveModel returns true at once and the other model is read.
void TFormMain::checkVCModeClick() {
  if (!CanLeaveModel()) {
    checkVCMode->setChecked(!checkVCMode->isChecked());
    return;
  }
  ClearModelSelection();
  listAircraftsClick();
}

// The renderer drops its pointers to the parts and makes its context current before the parts go.
// The panel clears its rows before FModel clears the lists those rows point into.
void TFormMain::ClearModel() {
  if (FModelRenderer) {
    FModelRenderer->Renderer().ClearRenderObjects();
    FModelRenderer->Renderer().MakeCurrent();
  }
  memoSummary->clear();
  // The panel's rows point into the lists that go now.
  panelLeftGroup->ClearMaterialLists();
  FModel->Clear();
}

void TFormMain::SelectModel(const content::TModelInformation* Model) {
  FSelectedModel = Model;
  // The renderer lets go of the old parts before anything is read into FModel again.
  if (FModelRenderer) FModelRenderer->Renderer().ClearRenderObjects();
  if (!Model) {
    panelAircraftInfo->hide();
    return;
  }
  FMissingModelReported = nullptr;
  SetSavePending(false);
  editFileName->setText(QString::fromStdString(Model->FullFileName()));
  // On failure ReadSelectedModel has already cleared everything, hidden the panel and shown the
  // message.
  if (!ReadSelectedModel()) return;

  // A model with an original name has been modified. An unmodified one opens on Quick Start, and a
  // modified one leaves Quick Start for the editor.
  const bool modified = !Model->OriginalModelName().empty();
  RefreshModelInfo();
  panelAircraftInfo->show();
  if (!modified)
    pagesMain->setCurrentWidget(tabQuickStart);
  else if (pagesMain->currentWidget() == tabQuickStart)
    pagesMain->setCurrentWidget(tabMaterialEditor);

  EnsureModelRenderer();
  TModelRenderer& renderer = FModelRenderer->Renderer();
  renderer.ClearRenderObjects();
  renderer.MakeCurrent();
  for (const auto& part : FModel->ModelParts) {
    // Parts whose material index lies outside the material list are skipped.
    if (part->MaterialIndex < 0 || part->MaterialIndex >= static_cast<int32_t>(FModel->Materials.size())) continue;
    content::TMaterialInfo& material = *FModel->Materials[static_cast<std::size_t>(part->MaterialIndex)];
    const std::string diffuse = TextureNameOf(material, &content::TMaterialInfo::DiffuseTexture);
    // Only parts whose material names a diffuse texture are drawn. The specular and bump textures
    // stay unset when their names are empty or unknown.
    if (diffuse.empty()) continue;
    part->DiffuseTexture = FindTexture(FModel->Textures, diffuse);
    // The vertex buffer is built once per part and kept for later selections.
    if (!part->VBO()) ToVBO(*part);
    part->Material = &material;
    renderer.RenderObjects().push_back(part.get());
    const std::string specular = TextureNameOf(material, &content::TMaterialInfo::SpecularTexture);
    if (!specular.empty()) part->SpecularTexture = FindTexture(FModel->Textures, specular);
    const std::string bump = TextureNameOf(material, &content::TMaterialInfo::BumpmapTexture);
    if (!bump.empty()) part->NormalTexture = FindTexture(FModel->Textures, bump);
  }
  // Uses the same rule as a change of render mode: textured modes above index 1 load textures when
  // an aircraft is chosen.
  if (comboRenderMode->currentIndex() > 1 && FSelectedAircraft) DoLoadRenderTextures();
  renderer.Invalidate();
  // The panel loads its (empty) selection once the parts are drawn.
  panelLeftGroup->ArmSelectionTimer();
}

// Clears the old model first, then reads the materials and textures into FModel. A missing file, a
// false return from the reader or any exception becomes the failure text. On success the summary
// and the editor's lists are filled from the new data.
bool TFormMain::ReadSelectedModel() {
  ClearModel();
  const std::string& file = FSelectedModel->FullFileName();
  std::string failure;
  if (!FServices.Environment.Files()->FileExists(file)) {
    // Gone since the scan.
    failure = kMissingModelText + file;
  } else {
    try {
      TWindowLogContext log;
      log.Log("Reading file " + file);
      content::TModelFileHandler reader(std::make_unique<TWindowLogContext>(),
                                        std::make_unique<content::TIStreamModelStream>(FSelectedModel->OpenModel()));
      if (!reader.ReadMaterials(FModel->Textures, FModel->Materials, FModel.get()))
        failure = "The model file could not be read: " + file;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) {
    // Nothing of a half-read model stays behind: no part to draw, no
    // material to edit or save.
    ClearModel();
    FSelectedModel = nullptr;
    panelAircraftInfo->hide();
    FServices.Dialogs.ShowMessage(kAppTitle, failure, platform::TDialogIcon::Error);
    return false;
  }
  memoSummary->setPlainText(QString::fromStdString(FModel->GenerateSummary()));
  panelLeftGroup->FillMaterialLists();
  return true;
}

// The loading flag brackets the work. The progress callback redraws on every step, so the preview
// shows progress while the load runs. Without a chosen aircraft only the flag is toggled.
void TFormMain::DoLoadRenderTextures() {
  EnsureModelRenderer();
  TModelRenderer& renderer = FModelRenderer->Renderer();
  renderer.SetLoading(true);
  if (FSelectedAircraft) {
    renderer.MakeCurrent();
    LoadRequiredTextures(
        *FModel, AircraftTextureResolver(*FSelectedAircraft, *FServices.Environment.Files()),
        [&renderer](float Progress) {
          renderer.SetLoadingProgress(Progress);
          renderer.Invalidate();
        },
        LoadPreviewTextureFile);
  }
  renderer.SetLoading(false);
}

void TFormMain::UpdateQuickStartTexts(bool Modified) {
  labelQuickTitle->setText(QString::fromUtf8(Modified ? kModifiedTitle : kUnmodifiedTitle));
  labelQuickSubTitle->setText(QString::fromUtf8(Modified ? kModifiedSubTitle : kUnmodifiedSubTitle));
}

void TFormMain::RefreshModelInfo() {
  if (!FSelectedModel) return;
  // The saved state CanLeaveModel compares against is taken here, after a read or a save.
  FSavedMaterials.Remember(*FModel);
  const bool modified = !FSelectedModel->OriginalModelName().empty();
  editFileName->setText(QString::fromStdString(FSelectedModel->FullFileName()));
  buttonRestore->setEnabled(modified);
  UpdateQuickStartTexts(modified);
  // The list shows the model type, which a save or restore changes.
  listAircrafts->viewport()->update();
}

// Pending makes the button bold, underlined and green; otherwise its font and colour return to
// normal.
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

// ------------------------------------------------------------ aircraft list

void TFormMain::ScanAircraft() {
  // The scan goes between BeginUpdate and EndUpdate, so the view does not read the lists while
  // they change.
  FAircraftListModel->BeginUpdate();
  FAircraft.Scan(FServices.Environment);
  FAircraftListModel->EndUpdate();
  // A list that is empty or short for want of the simulator says why.
  const std::string missing = SimulatorNotFoundText(FServices.Environment);
  if (!missing.empty()) FServices.Dialogs.ShowMessage(kAppTitle, missing, platform::TDialogIcon::Warning);
  FillTypeFilter();
  FillModelList();
  UpdateAircraftList();
}

void TFormMain::FillTypeFilter() {
  comboTypeFilter->clear();
  comboTypeFilter->addItem(QString::fromUtf8(kAllTypes));
  for (const auto& name : FAircraft.TypeFilterNames()) comboTypeFilter->addItem(QString::fromStdString(name));
  comboTypeFilter->setCurrentIndex(0);
}

void TFormMain::FillModelList() {
  listModels->clear();
  for (const auto& model : FAircraft.ModelList()) {
    auto* item = new QListWidgetItem(QString::fromStdString(model->DisplayName), listModels);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<const void*>(model.get())));
  }
}

// Index 0 is the "all types" entry and passes no filter. The shown search text and filter index
// are stored, so a refused change can restore them.
void TFormMain::UpdateAircraftList() {
  const int filterIndex = comboTypeFilter->currentIndex();
  const std::string filter = filterIndex > 0 ? comboTypeFilter->currentText().toStdString() : std::string();
  FAircraftListModel->BeginUpdate();
  FShownSearchText = editAircraftSearch->text().toStdString();
  FShownTypeFilter = filterIndex;
  FAircraft.UpdateDisplay(FShownSearchText, filter);
  FAircraftListModel->EndUpdate();
  // The chosen aircraft stays chosen; its model does not.
  ClearModelSelection();
}

// Only the model is dropped. FSelectedAircraft and the header texts stay.
void TFormMain::ClearModelSelection() {
  FSelectedModel = nullptr;
  FMissingModelReported = nullptr;
  panelAircraftInfo->hide();
}

// Both hide the chosen model; kept, the list stays as it was.
void TFormMain::editAircraftSearchChange() {
  // The blocker keeps the restored text from firing textChanged back into this method.
  if (!CanLeaveModel()) {
    const QSignalBlocker block(editAircraftSearch);
    editAircraftSearch->setText(QString::fromStdString(FShownSearchText));
    return;
  }
  UpdateAircraftList();
}

void TFormMain::comboTypeFilterChange() {
  if (!CanLeaveModel()) {
    // setCurrentIndex does not emit activated, so restoring the filter does not call back here.
    comboTypeFilter->setCurrentIndex(FShownTypeFilter);
    return;
  }
  UpdateAircraftList();
}

}  // namespace lumvex::ui
