/*
 * Builds the material editor panel and keeps its controls in step with the host's model. Choosing
 * entries in the diffuse texture list refills the summary tree with the materials that use those
 * textures. Every selection change in the tree then starts a 1 ms single-shot timer. When it
 * fires, the preview is highlighted and the first selected material is shown in the property
 * controls. Those values are also backed up and the change flags are cleared. Each later edit sets
 * a flag in FChanged and is written to the selected materials at once, without validation, and
 * both lists are locked. Set validates the edit and makes it the new backup, and Cancel restores
 * the backups. FLoadingMaterial marks the time while ShowMaterial fills the controls, so that the
 * signals this fires neither write back nor refuse anything.
 */
#include "ui/FrameMaterialEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <set>

#include "content/model/model_data.h"
#include "platform/dialogs.h"
#include "platform/widgets/light_style.h"
#include "ui/EditorHost.h"

namespace lumvex::ui {

namespace {

// Captions of the reflection calculation choices. comboReflectionScale's index is read as the
// reflection's Scale and set from DecodeReflectivity's Scale, so this order is the order of those
// indices. Index 0 is the default, and checkMetalWorkflowClick refuses PBR while it is chosen.
const char* const kScaleItems[kScaleCount] = {
    "Factor * (Available Specular Alpha) [Default]", "Factor", "Factor * (1 - Specular Alpha)",
    "Factor * Specular Map Alpha", "Factor * (1 - Specular Map Alpha)", "Factor * Base Alpha",
    "Factor * (1 - Base Alpha)", "Factor * Specular Red", "Factor * (1 - Specular Red)",
    "Factor * Specular Map Red", "Factor * (1 - Specular Map Red)", "Factor * Base Red",
    "Factor * (1 - Base Red)"};
// Captions of the glossiness calculation choices, in the order of the mode index that
// comboRoughnessMode gives and DecodeGlossiness sets. The order differs from kScaleItems: "Factor"
// is at index 6 here, not at index 1.
const char* const kModeItems[kModeCount] = {
    "(1-Factor) * Specular Alpha [Default]", "Factor * (1 - Specular Alpha)", "Factor * Specular Map Alpha",
    "Factor * (1 - Specular Map Alpha)", "Factor * Base Alpha", "Factor * (1 - Base Alpha)", "Factor",
    "Factor * Specular Red", "Factor * (1 - Specular Red)", "Factor * Specular Map Red",
    "Factor * (1 - Specular Map Red)", "Factor * Base Red", "Factor * (1 - Base Red)"};
// The PBR margin steps, indexed by the reflection's Smoothing value. Index 0, "None", means no
// steps.
const char* const kSmoothingItems[kMaxSteps + 1] = {"None",           "Range 0.12 - 0.6", "Range 0.12 - 0.3",
                                                    "Range 0.20 - 0.6", "Range 0.20 - 0.8", "Range 0.20 - 0.3"};
// The glossiness gamma steps, indexed by the glossiness Gamma value. Index 0 means no gamma step.
const char* const kGammaItems[kMaxSteps + 1] = {"None",      "Gamma 1.4", "Gamma 1.8",
                                                "Gamma 0.6", "Gamma 0.2", "Gamma 0.05"};

// Colour of the 4-pixel bar that Barred puts left of each group.
const QColor kGroupBar{37, 73, 130};
// Narrow sides: the longest calculation entry must fit beside the preview at
// the window's smallest width.
const QMargins kGroupMargins{4, 6, 4, 6};
// X11 reports the two Alt keys apart; only the left one picks glossiness.
constexpr quint32 kKeysymAltL = 0xffe9;
// In listDiffuseTextures the entry for materials without a diffuse texture holds -1. Summary rows
// keep the value on column 0.
constexpr int kMaterialRole = Qt::UserRole;  // a row's material index, an item's texture index

// Every combo starts on its first item, which the tables above keep for the default or "None".
QComboBox* Combo(const char* Name, const char* const* Items, int Count, QWidget* Parent) {
  auto* combo = new QComboBox(Parent);
  combo->setObjectName(QString::fromUtf8(Name));
  for (int i = 0; i < Count; ++i) combo->addItem(QString::fromUtf8(Items[i]));
  combo->setCurrentIndex(0);
  return combo;
}

QCheckBox* Check(const char* Name, const char* Caption, QWidget* Parent) {
  auto* box = new QCheckBox(QString::fromUtf8(Caption), Parent);
  box->setObjectName(QString::fromUtf8(Name));
  return box;
}

QLineEdit* Edit(const char* Name, QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromUtf8(Name));
  return edit;
}

QGroupBox* Group(const char* Name, const char* Caption, QWidget* Parent) {
  auto* group = new QGroupBox(QString::fromUtf8(Caption), Parent);
  group->setObjectName(QString::fromUtf8(Name));
  QFont bold = group->font();
  bold.setBold(true);
  group->setFont(bold);
  return group;
}

// A labelled edit: the label on the left.
QHBoxLayout* Labelled(const char* Caption, QWidget* Edit, QWidget* Parent) {
  // The edit gets stretch 1, so the label keeps its own width and the edit takes the rest.
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8(Caption), Parent));
  row->addWidget(Edit, 1);
  return row;
}

// A group with the thin bar on its left.
QWidget* Barred(QGroupBox* Group, QWidget* Parent) {
  // The holder, not the group, is what goes into the layout. It has no margins, a fixed 4-pixel
  // bar and the group stretched beside it.
  auto* holder = new QWidget(Parent);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  auto* bar = new QWidget(holder);
  bar->setFixedWidth(4);
  platform::widgets::SetBackgroundColor(bar, kGroupBar);
  row->addWidget(bar);
  row->addWidget(Group, 1);
  return holder;
}

// The reflection and the glossiness group: how the value is calculated, its
// factor, a check box, and the steps with their label.
struct TCalculationNames {
  // Object names and captions for CalculationGroup. StepItems must hold kMaxSteps + 1 entries,
  // since that many are always read.
  const char *Group, *Caption, *Calculation;
  const char* const* CalculationItems;
  int CalculationCount;
  const char *Factor, *Check, *CheckCaption, *StepsLabel, *StepsCaption, *Steps;
  const char* const* StepItems;
};
// The widgets CalculationGroup made. All are children of Group, so Qt owns them.
struct TCalculationGroup {
  QGroupBox* Group;
  QComboBox* Calculation;
  QLineEdit* Factor;
  QCheckBox* Check;
  QLabel* StepsLabel;
  QComboBox* Steps;
};

// Lays out the calculation combo first, then the labelled factor edit, then one row with the check
// box, the steps label and the steps combo, which takes the spare width.
TCalculationGroup CalculationGroup(const TCalculationNames& Names, QWidget* Parent) {
  TCalculationGroup g{};
  g.Group = Group(Names.Group, Names.Caption, Parent);
  auto* column = new QVBoxLayout(g.Group);
  column->setContentsMargins(kGroupMargins);
  g.Calculation = Combo(Names.Calculation, Names.CalculationItems, Names.CalculationCount, g.Group);
  column->addWidget(g.Calculation);
  g.Factor = Edit(Names.Factor, g.Group);
  column->addLayout(Labelled("Factor", g.Factor, g.Group));
  auto* row = new QHBoxLayout;
  g.Check = Check(Names.Check, Names.CheckCaption, g.Group);
  row->addWidget(g.Check);
  g.StepsLabel = new QLabel(QString::fromUtf8(Names.StepsCaption), g.Group);
  g.StepsLabel->setObjectName(QString::fromUtf8(Names.StepsLabel));
  row->addWidget(g.StepsLabel);
  g.Steps = Combo(Names.Steps, Names.StepItems, kMaxSteps + 1, g.Group);
  row->addWidget(g.Steps, 1);
  column->addLayout(row);
  return g;
}

// Asks for its content's whole height (a plain scroll area caps what it asks
// for), so that it scrolls only when the window leaves it less.
class TFittingScrollArea final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // The height is the content's own hint plus the frame at top and bottom. The width is left as
  // the base class gives it.
  QSize sizeHint() const override {
    QSize hint = QScrollArea::sizeHint();
    if (widget()) hint.setHeight(widget()->sizeHint().height() + 2 * frameWidth());
    return hint;
  }
  // The panel's whole width beside room for the bar, asked each time: the
  // program's style sheet and fonts widen the panel after it is built.
  QSize minimumSizeHint() const override {
    // The horizontal bar is turned off in BuildPanel, so the width must leave room for a vertical
    // bar beside the whole content.
    QSize hint = QScrollArea::minimumSizeHint();
    if (widget())
      hint.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
    return hint;
  }

 protected:
  bool event(QEvent* Event) override {
    // A new look changes the panel's needs; the layouts above must ask again.
    if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange ||
        Event->type() == QEvent::LayoutRequest)
      updateGeometry();
    return QScrollArea::event(Event);
  }
};

// Whether the left Alt key is held, from the key events of the whole program.
class TLeftAltWatch final : public QObject {
 public:
  // Only a reference to the flag is kept. The watcher is a child of the editor that owns
  // FLeftAltDown, so it goes with it.
  TLeftAltWatch(bool& Down, QObject* Parent) : QObject(Parent), FDown(Down) {}

 protected:
  // Both Alt keys report Qt::Key_Alt, so the native key code tells the left one apart.
  // Deactivation clears the flag, so a release missed while another program had focus does not
  // leave it set. Returning false lets every event go on unchanged.
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::KeyRelease) {
      const auto* key = static_cast<QKeyEvent*>(Event);
      if (key->key() == Qt::Key_Alt && key->nativeVirtualKey() == kKeysymAltL)
        FDown = Event->type() == QEvent::KeyPress;
    } else if (Event->type() == QEvent::ApplicationDeactivate) {
      FDown = false;
    }
    return false;
  }

 private:
  bool& FDown;
};

// The cast to unsigned char keeps std::toupper defined for bytes above 127. Only single bytes are
// changed.
std::string Upper(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return std::toupper(c); });
  return Text;
}

// Goes through QString so that the trimming also covers Unicode white space. The text is read and
// written as UTF-8.
std::string Trimmed(const std::string& Text) { return QString::fromStdString(Text).trimmed().toStdString(); }

}  // namespace

// Zero is skipped because its log10 is not finite. For 123456.789 with 3 decimals there are 6
// digits, so 8 - 6 = 2 < 3. Rounding with a scale of 100 gives 123456.79, printed with 3 decimals
// in the locale's form. For 12345.678, 8 - 5 = 3 is not below 3, so the value is left as it is.
QString FormatNumber(double Value, int Decimals) {
  if (!std::isfinite(Value)) return QLocale().toString(Value);
  // At most 8 significant digits, then the fixed decimals.
  if (Value != 0) {
    const int digits = static_cast<int>(std::floor(std::log10(std::fabs(Value)))) + 1;
    const double scale = std::pow(10.0, 8 - digits);
    if (8 - digits < Decimals) Value = std::round(Value * scale) / scale;
  }
  return QLocale().toString(Value, 'f', Decimals);
}

// Parses in the user's locale after trimming. Any unreadable text, the empty one included, gives
// -1.
float ReadNumber(const QString& Text) {
  bool ok = false;
  const double value = QLocale().toDouble(Text.trimmed(), &ok);
  return ok ? static_cast<float>(value) : -1.0f;
}

// Builds the summary's Intensity column. A material without an environment texture shows "-".
// Otherwise StripReflectivitySteps gives the smoothing step count. A value below -10000 marks PBR
// and has kStep added back before printing. A PBR amount printed as "0.250" with smoothing 2 reads
// "0.250 PBR+S2".
std::string IntensityText(const content::TMaterialInfo& Material) {
  if (!Material.GetUsesEnvironmentTexture()) return "-";
  float r = Material.EnvironmentAmount();
  const int smoothing = StripReflectivitySteps(r);
  const bool pbr = r < -10000.0f;
  if (pbr) r = static_cast<float>(static_cast<double>(r) + kStep);
  std::string text = FormatNumber(r, 3).toStdString();
  if (pbr) text += " PBR";
  if (smoothing != 0) text += "+S" + std::to_string(smoothing);
  return text;
}

// BuildPanel must run before Connect, which uses the widgets it made.
TFrameMaterialEditor::TFrameMaterialEditor(TEditorHost& Host, QWidget* Parent) : QWidget(Parent), FHost(Host) {
  setObjectName(QStringLiteral("panelLeftGroup"));
  BuildPanel();
  Connect();
}

TFrameMaterialEditor::~TFrameMaterialEditor() = default;

void TFrameMaterialEditor::BuildPanel() {
  // Nothing here has a fixed size: the panel asks for what its texts need
  // and the lists take what is left, so it fits the window's smallest size
  // with every text whole.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);

  // Panel4 ignores its vertical hint, so the stretch of 2 against the summary's 1 decides how the
  // room is split between them.
  Panel4 = new QWidget(this);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  auto* top = new QVBoxLayout(Panel4);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(2);
  top->addWidget(new QLabel(QStringLiteral("Diffuse Texture"), Panel4));
  listDiffuseTextures = new QListWidget(Panel4);
  listDiffuseTextures->setObjectName(QStringLiteral("listDiffuseTextures"));
  listDiffuseTextures->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list never shrinks below the height Qt reports as its least usable one.
  listDiffuseTextures->setMinimumHeight(listDiffuseTextures->minimumSizeHint().height());
  top->addWidget(listDiffuseTextures, 1);
  checkOnlyRenderSelected = Check("checkOnlyRenderSelected", "Only Render Selected", Panel4);
  // Right to left puts the box after its caption, and AlignLeft keeps the pair at the left edge.
  checkOnlyRenderSelected->setLayoutDirection(Qt::RightToLeft);
  top->addWidget(checkOnlyRenderSelected, 0, Qt::AlignLeft);
  // The least height of label, list and check box. Without it the Ignored policy could squeeze
  // Panel4 to nothing.
  Panel4->setMinimumHeight(top->minimumSize().height());
  column->addWidget(Panel4, 2);

  listDiffuseSummary = new QTreeWidget(this);
  listDiffuseSummary->setObjectName(QStringLiteral("listDiffuseSummary"));
  listDiffuseSummary->setRootIsDecorated(false);
  listDiffuseSummary->setItemsExpandable(false);
  listDiffuseSummary->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listDiffuseSummary->setSelectionBehavior(QAbstractItemView::SelectRows);
  listDiffuseSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listDiffuseSummary->setFont(QFont(QStringLiteral("Tahoma"), 8));
  listDiffuseSummary->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Intensity"),
                                       QStringLiteral("Environment Texture"), QStringLiteral("Dynamic"),
                                       QStringLiteral("Specular Map"), QStringLiteral("Specular"),
                                       QStringLiteral("Specular Scale")});
  // Starting widths per column. -1 leaves the Specular column at the header's own width.
  const int widths[] = {30, 80, 100, 60, 140, -1, 80};
  QHeaderView* header = listDiffuseSummary->header();
  for (int c = 0; c < 7; ++c) {
    // Only the header captions of columns 1 to 6 are right-aligned here, and the Id caption stays
    // left. FillSummaryRow aligns the row cells itself.
    if (c > 0) listDiffuseSummary->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    // A column is never narrower than its caption.
    if (widths[c] > 0) listDiffuseSummary->setColumnWidth(c, std::max(widths[c], header->sectionSizeHint(c)));
  }
  // A right click emits customContextMenuRequested, and Connect opens popupMaterial at that point.
  listDiffuseSummary->setContextMenuPolicy(Qt::CustomContextMenu);
  popupMaterial = new QMenu(listDiffuseSummary);
  popupMaterial->setObjectName(QStringLiteral("popupMaterial"));
  // The lists take what the properties leave, down to their own least height.
  listDiffuseSummary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  listDiffuseSummary->setMinimumHeight(listDiffuseSummary->minimumSizeHint().height());
  column->addWidget(listDiffuseSummary, 1);

  panelProperties = BuildProperties();
  // The properties keep their whole height while the lists can give way;
  // below that they scroll, never squeezed.
  scrollProperties = new TFittingScrollArea(this);
  scrollProperties->setObjectName(QStringLiteral("scrollProperties"));
  scrollProperties->setFrameShape(QFrame::NoFrame);
  scrollProperties->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content is resized to the viewport's width. Its height comes from TFittingScrollArea's
  // hints.
  scrollProperties->setWidgetResizable(true);
  scrollProperties->setWidget(panelProperties);
  // The page shows through, as it does around the lists.
  scrollProperties->viewport()->setAutoFillBackground(false);
  panelProperties->setAutoFillBackground(false);
  column->addWidget(scrollProperties);

  auto* buttons = new QHBoxLayout;
  buttonReloadTextures = new QPushButton(QStringLiteral("Reload Textures"), this);
  buttonReloadTextures->setObjectName(QStringLiteral("buttonReloadTextures"));
  buttons->addWidget(buttonReloadTextures);
  buttons->addStretch(1);
  buttonCancelEdit = new QPushButton(QStringLiteral("Cancel"), this);
  buttonCancelEdit->setObjectName(QStringLiteral("buttonCancelEdit"));
  buttons->addWidget(buttonCancelEdit);
  buttonSaveMaterial = new QPushButton(QStringLiteral("Set"), this);
  buttonSaveMaterial->setObjectName(QStringLiteral("buttonSaveMaterial"));
  buttons->addWidget(buttonSaveMaterial);
  column->addLayout(buttons);
  // Until a material is chosen, all property controls are off, and Set and Cancel are off too.
  SetEditorEnabled(false);

  // Gathers the many selection signals of one change into one run of SelectedMaterialChangedTimer
  // after the event loop returns. Clearing and refilling the summary, or a double click that adds
  // rows, are such changes. Each start() restarts the wait.
  SelectedMaterialChanged = new QTimer(this);
  SelectedMaterialChanged->setObjectName(QStringLiteral("SelectedMaterialChanged"));
  SelectedMaterialChanged->setInterval(1);
  SelectedMaterialChanged->setSingleShot(true);
}

// Makes the properties panel and sets the member pointers to its controls. The caller puts it into
// the scroll area.
QWidget* TFrameMaterialEditor::BuildProperties() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("panelProperties"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  checkUseP3DReflections = Check("checkUseP3DReflections", "Use Dynamic Reflections", panel);
  checkUseFresnelForDiffuse = Check("checkUseFresnelForDiffuse", "Use Fresnel Map for Diffuse", panel);
  checkHasEmissiveTexture =
      Check("checkHasEmissiveTexture", "Has Emissive Texture (only change if you are sure)", panel);
  column->addWidget(checkUseP3DReflections);
  column->addWidget(checkUseFresnelForDiffuse);
  column->addWidget(checkHasEmissiveTexture);

  // The reflection group. Its factor edit is editReflectionIntensity, its check box is the PBR
  // flag and its steps are the PBR margin.
  const TCalculationGroup reflections =
      CalculationGroup({"groupReflections", "Reflection Intensity Calculation", "comboReflectionScale", kScaleItems,
                        kScaleCount, "editReflectionIntensity", "checkMetalWorkflow", "PBR Material",
                        "labelMarginTitle", "Margin", "comboPbrSmoothing", kSmoothingItems},
                       panel);
  groupReflections = reflections.Group;
  comboReflectionScale = reflections.Calculation;
  // Twenty rows show the whole list of choices without scrolling in the popup.
  comboReflectionScale->setMaxVisibleItems(20);
  editReflectionIntensity = reflections.Factor;
  checkMetalWorkflow = reflections.Check;
  labelMarginTitle = reflections.StepsLabel;
  comboPbrSmoothing = reflections.Steps;
  column->addWidget(Barred(groupReflections, panel));

  const TCalculationGroup glossiness =
      CalculationGroup({"groupGlossinessCalculation", "Glossiness Calculation", "comboRoughnessMode", kModeItems,
                        kModeCount, "editPercipitationOffset", "checkNegateOffset", "Invert Result",
                        "labelGammaTitle", "Gamma", "comboGlossinessGamma", kGammaItems},
                       panel);
  groupGlossinessCalculation = glossiness.Group;
  comboRoughnessMode = glossiness.Calculation;
  editPercipitationOffset = glossiness.Factor;
  checkNegateOffset = glossiness.Check;
  labelGammaTitle = glossiness.StepsLabel;
  comboGlossinessGamma = glossiness.Steps;
  column->addWidget(Barred(groupGlossinessCalculation, panel));

  groupRefraction = Group("groupRefraction", "Windshield Refractions", panel);
  auto* refraction = new QVBoxLayout(groupRefraction);
  refraction->setContentsMargins(kGroupMargins);
  checkPercipDependend = Check("checkPercipDependend", "Refractions", groupRefraction);
  checkPercipDependend->setLayoutDirection(Qt::RightToLeft);
  refraction->addWidget(checkPercipDependend, 0, Qt::AlignLeft);
  editMaterialScript = Edit("editMaterialScript", groupRefraction);
  editMaterialScript->setReadOnly(true);
  refraction->addLayout(Labelled("Script In Use", editMaterialScript, groupRefraction));
  column->addWidget(Barred(groupRefraction, panel));

  // Kept for the material's specular values; never shown.
  editSpecularIntensity = Edit("editSpecularIntensity", panel);
  editSpecularIntensity->hide();
  // Hidden, yet filled by FillMaterialLists and read by ReadChoices as the specular map name.
  comboSpecularMap = new QComboBox(panel);
  comboSpecularMap->setObjectName(QStringLiteral("comboSpecularMap"));
  comboSpecularMap->hide();
  // Hidden and disabled, but its click handler is still connected in Connect.
  buttonAddTexture = new QPushButton(QStringLiteral("+"), panel);
  buttonAddTexture->setObjectName(QStringLiteral("buttonAddTexture"));
  buttonAddTexture->setEnabled(false);
  buttonAddTexture->hide();
  // Hidden. Its toggles go through the same refusal check as the Refractions box.
  checkApplyPercipitationOffset = Check("checkApplyPercipitationOffset", "Precipitation Offset", panel);
  checkApplyPercipitationOffset->hide();
  // When the scroll area gives more height than needed, the groups stay packed at the top.
  column->addStretch(1);
  return panel;
}

void TFrameMaterialEditor::Connect() {
  // The texture list's selection rebuilds the summary at once. The summary's own selection only
  // arms the timer.
  connect(listDiffuseTextures, &QListWidget::itemSelectionChanged, this, [this] { listDiffuseTexturesClick(); });
  connect(listDiffuseSummary, &QTreeWidget::itemSelectionChanged, this, [this] { ArmSelectionTimer(); });
  // Holding the left Alt key while double-clicking matches rows by precipitation offset instead of
  // environment amount.
  connect(listDiffuseSummary, &QTreeWidget::itemDoubleClicked, this, [this] {
    // The double click also changed the selection to the clicked row.
    listDiffuseSummaryDblClick(FLeftAltDown);
  });
  // The position comes in viewport coordinates, so it is mapped from the viewport to the screen.
  connect(listDiffuseSummary, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    popupMaterial->popup(listDiffuseSummary->viewport()->mapToGlobal(At));
  });
  connect(SelectedMaterialChanged, &QTimer::timeout, this, [this] { SelectedMaterialChangedTimer(); });
  // The left Alt key is watched wherever the focus is when it goes down.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(new TLeftAltWatch(FLeftAltDown, this));

  // Returns a slot that records Change in FChanged and writes the pending edits live.
  const auto flagOn = [this](TEditorChange Change) {
    return [this, Change] {
      SetFlag(Change);
      ApplyEditorChanges();
    };
  };
  // textChanged and toggled also fire while ShowMaterial fills the controls. ApplyEditorChanges
  // ignores them then, and the callers of ShowMaterial reset FChanged afterwards.
  connect(editReflectionIntensity, &QLineEdit::textChanged, this, flagOn(ecReflection));
  // activated fires only on a user's choice, so ShowMaterial's setCurrentIndex does not run this.
  connect(comboReflectionScale, &QComboBox::activated, this, [this] { comboReflectionScaleChange(); });
  // toggled also fires during ShowMaterial, so checkMetalWorkflowClick refuses only when
  // FLoadingMaterial is false.
  connect(checkMetalWorkflow, &QCheckBox::toggled, this, [this] { checkMetalWorkflowClick(); });
  connect(editSpecularIntensity, &QLineEdit::textChanged, this, flagOn(ecSpecularIntensity));
  connect(checkUseP3DReflections, &QCheckBox::toggled, this, [this] { checkUseP3DReflectionsClick(); });
  connect(comboRoughnessMode, &QComboBox::activated, this, flagOn(ecGlossiness));
  connect(editPercipitationOffset, &QLineEdit::textChanged, this, flagOn(ecGlossiness));
  connect(checkNegateOffset, &QCheckBox::toggled, this, flagOn(ecGlossiness));
  connect(editMaterialScript, &QLineEdit::textChanged, this, flagOn(ecGlossiness));
  // Both refraction boxes share one handler that gets the box, so a refusal unchecks the box that
  // was clicked.
  connect(checkPercipDependend, &QCheckBox::toggled, this, [this] { checkPercipDependendClick(checkPercipDependend); });
  connect(checkApplyPercipitationOffset, &QCheckBox::toggled, this,
          [this] { checkPercipDependendClick(checkApplyPercipitationOffset); });
  connect(checkUseFresnelForDiffuse, &QCheckBox::toggled, this, flagOn(ecDiffuseFresnel));
  connect(checkHasEmissiveTexture, &QCheckBox::toggled, this, flagOn(ecEmissiveTexture));
  connect(comboSpecularMap, &QComboBox::activated, this, flagOn(ecSpecularMap));
  connect(comboPbrSmoothing, &QComboBox::activated, this, flagOn(ecSmoothing));
  connect(comboGlossinessGamma, &QComboBox::activated, this, flagOn(ecGamma));

  connect(buttonSaveMaterial, &QPushButton::clicked, this, [this] { buttonSaveMaterialClick(); });
  connect(buttonCancelEdit, &QPushButton::clicked, this, [this] { buttonCancelEditClick(); });
  connect(buttonReloadTextures, &QPushButton::clicked, this, [this] { FHost.ReloadTextures(); });
  // On Cancel, answered stays false and nothing is added.
  connect(buttonAddTexture, &QPushButton::clicked, this, [this] {
    bool answered = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("Add texture"),
                                                 QStringLiteral("Please enter the name of the texture"),
                                                 QLineEdit::Normal, QString(), &answered);
    if (answered) buttonAddTextureClick(answer.toStdString());
  });
  // Both factor edits are filtered for wheel steps and Ctrl-drags in eventFilter.
  for (QLineEdit* edit : {editReflectionIntensity, editPercipitationOffset}) edit->installEventFilter(this);
}

// qobject_cast gives null for anything that is not a line edit, so other objects fall through to
// the base class.
bool TFrameMaterialEditor::eventFilter(QObject* Watched, QEvent* Event) {
  auto* edit = qobject_cast<QLineEdit*>(Watched);
  if (edit != editReflectionIntensity && edit != editPercipitationOffset) return QWidget::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::Wheel:
      // A wheel step that changed a value is consumed here, so the edit does not also handle it.
      return FormMouseWheel(*static_cast<QWheelEvent*>(Event));
    case QEvent::MouseButtonPress: {
      const auto* mouse = static_cast<QMouseEvent*>(Event);
      // The start of a drag is recorded on every left press, whether or not Ctrl is held.
      // Returning false lets the edit still place its caret.
      if (mouse->button() == Qt::LeftButton) FactorMouseDown(edit, mouse->globalPosition().toPoint());
      return false;
    }
    case QEvent::MouseMove: {
      const auto* mouse = static_cast<QMouseEvent*>(Event);
      FactorMouseMove(edit, mouse->globalPosition().toPoint(), mouse->buttons() & Qt::LeftButton,
                      mouse->modifiers() & Qt::ControlModifier, mouse->modifiers() & Qt::ShiftModifier);
      return false;
    }
    default:
      return QWidget::eventFilter(Watched, Event);
  }
}

// Wheel events that reach the panel itself also step a focused factor edit. Otherwise they go to
// the base class.
void TFrameMaterialEditor::wheelEvent(QWheelEvent* Event) {
  if (!FormMouseWheel(*Event)) QWidget::wheelEvent(Event);
}

// The vertical delta is used if there is one, else the horizontal. Only its sign counts, so each
// event is one step whatever its size. FactorWheel changes only a focused edit, so at most one of
// the two calls does anything.
bool TFrameMaterialEditor::FormMouseWheel(QWheelEvent& Event) {
  const QPoint delta = Event.angleDelta();
  const int movement = delta.y() != 0 ? delta.y() : delta.x();
  const bool shift = Event.modifiers() & Qt::ShiftModifier;
  const bool handled = FactorWheel(editReflectionIntensity, movement, shift) ||
                       FactorWheel(editPercipitationOffset, movement, shift);
  if (handled) Event.accept();
  return handled;
}

// ---------------------------------------------------------------- lists

void TFrameMaterialEditor::ClearMaterialLists() {
  {
    // With signals blocked, clearing the list does not rebuild the summary mid-way. The single
    // explicit call below does that.
    const QSignalBlocker block(listDiffuseTextures);
    listDiffuseTextures->clear();
  }
  listDiffuseTexturesClick();
  // Cleared without the empty first entry that FillMaterialLists adds.
  comboSpecularMap->clear();
}

// Take materials with diffuse names "a.dds", "A.DDS" and "b.dds", and textures [B.dds, a.dds]. The
// map gets A.DDS→1 and B.DDS→0, and sorting by name gives entries [1, 0]. A diffuse name that
// matches no texture gets no entry.
void TFrameMaterialEditor::FillMaterialLists() {
  const content::TCompleteModelData& model = FHost.Model();
  // The first texture entry of each diffuse name, by upper-cased name.
  std::map<std::string, int> recorded;
  for (const auto& material : model.Materials) {
    const std::string name = material->DiffuseTexture();
    const std::string key = Upper(name);
    if (recorded.count(key)) continue;
    for (size_t t = 0; t < model.Textures.size(); ++t)
      if (content::SameTextIgnoringCase(model.Textures[t]->Name, name)) {
        recorded.emplace(key, static_cast<int>(t));
        break;
      }
  }
  std::vector<int> entries;
  for (const auto& [key, index] : recorded) entries.push_back(index);
  const auto byName = [&](int a, int b) {
    return QString::fromStdString(model.Textures[a]->Name)
               .compare(QString::fromStdString(model.Textures[b]->Name), Qt::CaseInsensitive) < 0;
  };
  // The map is ordered by the upper-cased key. Sorting again uses Qt's case-insensitive compare of
  // the texture names themselves.
  std::stable_sort(entries.begin(), entries.end(), byName);
  {
    const QSignalBlocker block(listDiffuseTextures);
    listDiffuseTextures->clear();
    for (int index : entries) {
      auto* item = new QListWidgetItem(QString::fromStdString(model.Textures[index]->Name), listDiffuseTextures);
      item->setData(kMaterialRole, index);
    }
    // The "no diffuse texture" entry always comes last and holds -1.
    auto* none = new QListWidgetItem(QString::fromUtf8(kNoDiffuseTexture), listDiffuseTextures);
    none->setData(kMaterialRole, -1);
    // The caret on the first item, nothing selected.
    listDiffuseTextures->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  }
  // Called once by hand, since the signals were blocked while the list was filled.
  listDiffuseTexturesClick();

  // Every texture of the model is listed, sorted by name, after an empty entry that stands for no
  // specular map. BackupAll then makes the loaded values the point that Cancel returns to.
  std::vector<int> all(model.Textures.size());
  for (size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
  std::stable_sort(all.begin(), all.end(), byName);
  comboSpecularMap->clear();
  comboSpecularMap->addItem(QString());
  for (int index : all) comboSpecularMap->addItem(QString::fromStdString(model.Textures[index]->Name));
  BackupAll();
}

// Gives the indices of used materials whose diffuse name matches a selected entry, ignoring case.
// The -1 entry matches materials with an empty diffuse name. Materials whose UsageCounter is 0 are
// left out. The order is by list row, then by material index.
std::vector<int> TFrameMaterialEditor::RelatedMaterials() const {
  const content::TCompleteModelData& model = FHost.Model();
  std::vector<int> related;
  for (int row = 0; row < listDiffuseTextures->count(); ++row) {
    const QListWidgetItem* item = listDiffuseTextures->item(row);
    if (!item->isSelected()) continue;
    const int texture = item->data(kMaterialRole).toInt();
    if (texture >= static_cast<int>(model.Textures.size())) continue;
    for (size_t i = 0; i < model.Materials.size(); ++i) {
      const content::TMaterialInfo& m = *model.Materials[i];
      const std::string diffuse = m.DiffuseTexture();
      const bool uses = texture < 0 ? diffuse.empty() : content::SameTextIgnoringCase(diffuse, model.Textures[texture]->Name);
      if (uses && m.UsageCounter != 0) related.push_back(static_cast<int>(i));
    }
  }
  return related;
}

// Repaints are held off during the rebuild. Clearing the summary drops its selection, and the
// timer then loads the controls.
void TFrameMaterialEditor::listDiffuseTexturesClick() {
  listDiffuseSummary->setUpdatesEnabled(false);
  listDiffuseSummary->clear();
  for (int index : RelatedMaterials()) {
    auto* row = new QTreeWidgetItem(listDiffuseSummary);
    FillSummaryRow(row, index);
  }
  listDiffuseSummary->setUpdatesEnabled(true);
  ArmSelectionTimer();
}

void TFrameMaterialEditor::FillSummaryRow(QTreeWidgetItem* Row, int MaterialIndex) {
  // at() throws for an index outside the model's materials.
  const content::TMaterialInfo& m = *FHost.Model().Materials.at(static_cast<size_t>(MaterialIndex));
  Row->setData(0, kMaterialRole, MaterialIndex);
  Row->setText(0, QString::number(MaterialIndex));
  Row->setText(1, QString::fromStdString(IntensityText(m)));
  Row->setText(2, QString::fromStdString(m.GetReflectionTexture()));
  Row->setText(3, m.UsesP3DEnvironmentTexture() ? QStringLiteral("Yes") : QStringLiteral("No"));
  Row->setText(4, QString::fromStdString(m.SpecularTexture()));
  Row->setText(5, FormatNumber(m.SpecularPower(), 2));
  Row->setText(6, FormatNumber(m.SpecularMapPowerScale(), 3));
  for (int c = 1; c < 7; ++c) Row->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

content::TMaterialInfo* TFrameMaterialEditor::MaterialOfRow(const QTreeWidgetItem* Row) const {
  const auto& materials = FHost.Model().Materials;
  const int index = Row->data(0, kMaterialRole).toInt();
  // Null when the row's index is outside the model's materials.
  return index >= 0 && static_cast<size_t>(index) < materials.size() ? materials[index].get() : nullptr;
}

std::vector<content::TMaterialInfo*> TFrameMaterialEditor::SelectedMaterials() const {
  std::vector<content::TMaterialInfo*> selected;
  // Rows are walked top to bottom, so the result follows the shown order and not the order of
  // clicks.
  for (int row = 0; row < listDiffuseSummary->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = listDiffuseSummary->topLevelItem(row);
    if (item->isSelected())
      if (content::TMaterialInfo* m = MaterialOfRow(item)) selected.push_back(m);
  }
  return selected;
}

content::TMaterialInfo* TFrameMaterialEditor::CurrentMaterial() const {
  const auto selected = SelectedMaterials();
  // The first selected row's material. It is the one ShowMaterial displays.
  return selected.empty() ? nullptr : selected.front();
}

std::vector<std::string> TFrameMaterialEditor::SelectedTextureNames() const {
  const auto& textures = FHost.Model().Textures;
  std::vector<std::string> names;
  for (int row = 0; row < listDiffuseTextures->count(); ++row) {
    const QListWidgetItem* item = listDiffuseTextures->item(row);
    const int index = item->data(kMaterialRole).toInt();
    if (item->isSelected() && index >= 0 && static_cast<size_t>(index) < textures.size())
      names.push_back(textures[index]->RawName);
  }
  return names;
}

void TFrameMaterialEditor::ArmSelectionTimer() { SelectedMaterialChanged->start(); }

void TFrameMaterialEditor::listDiffuseSummaryDblClick(bool LeftAlt) {
  const auto selected = listDiffuseSummary->selectedItems();
  // Only a single selected row is widened. Rows whose offset or amount equals the chosen one's
  // exactly, as float compare, are added to the selection.
  if (selected.size() == 1) {
    const content::TMaterialInfo* chosen = MaterialOfRow(selected.front());
    for (int row = 0; chosen && row < listDiffuseSummary->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = listDiffuseSummary->topLevelItem(row);
      const content::TMaterialInfo* m = MaterialOfRow(item);
      if (item->isSelected() || !m) continue;
      const bool same = LeftAlt ? m->PrecipitationOffset() == chosen->PrecipitationOffset()
                                : m->EnvironmentAmount() == chosen->EnvironmentAmount();
      if (same) item->setSelected(true);
    }
  }
  // Armed in every case, since the double click has already changed the selection.
  ArmSelectionTimer();
}

// ---------------------------------------------------------------- loading

void TFrameMaterialEditor::SetEditorEnabled(bool Enabled) {
  // comboPbrSmoothing and labelMarginTitle are not in this list. ShowMaterial,
  // checkMetalWorkflowClick and the timer set them from the PBR state.
  for (QWidget* w : std::initializer_list<QWidget*>{
           comboReflectionScale, comboRoughnessMode, editReflectionIntensity, editPercipitationOffset,
           editSpecularIntensity, checkUseP3DReflections, checkUseFresnelForDiffuse, checkHasEmissiveTexture,
           checkMetalWorkflow, checkNegateOffset, checkPercipDependend, checkApplyPercipitationOffset,
           groupReflections, groupGlossinessCalculation, groupRefraction, comboSpecularMap, editMaterialScript,
           comboGlossinessGamma, labelGammaTitle})
    w->setEnabled(Enabled);
  // Set and Cancel are always off here. ApplyEditorChanges turns them on again once a change is
  // pending.
  buttonSaveMaterial->setEnabled(false);
  buttonCancelEdit->setEnabled(false);
}

void TFrameMaterialEditor::ShowMaterial(const content::TMaterialInfo& m) {
  // While FLoadingMaterial is true, the signals fired by the setters below neither write back nor
  // refuse. The flags they raise are cleared by the caller afterwards.
  FLoadingMaterial = true;
  SetEditorEnabled(true);
  comboPbrSmoothing->setEnabled(false);

  // A material without a specular map, or with a name the combo does not hold, shows the empty
  // entry.
  const int specular = comboSpecularMap->findText(QString::fromStdString(m.SpecularTexture()));
  comboSpecularMap->setCurrentIndex(specular >= 0 && !m.SpecularTexture().empty() ? specular : 0);
  checkHasEmissiveTexture->setChecked(m.Flags1 & content::TMaterialInfo::kHasEmissive);
  // The stored amount and offset are split into a combo index, a factor, a flag and a step index
  // for the controls.
  const TReflectionSetting reflection = DecodeReflectivity(m.EnvironmentAmount());
  const TGlossinessSetting glossiness = DecodeGlossiness(m.PrecipitationOffset());
  comboPbrSmoothing->setCurrentIndex(reflection.Smoothing);
  checkMetalWorkflow->setChecked(reflection.Pbr);
  comboGlossinessGamma->setCurrentIndex(glossiness.Gamma);
  comboRoughnessMode->setCurrentIndex(glossiness.Mode);
  comboReflectionScale->setCurrentIndex(reflection.Scale);
  comboPbrSmoothing->setEnabled(reflection.Pbr);
  labelMarginTitle->setEnabled(reflection.Pbr);
  editPercipitationOffset->setText(FormatNumber(glossiness.Factor, 3));
  editReflectionIntensity->setText(FormatNumber(reflection.Factor, 3));
  // The specular power is shown with no decimals.
  editSpecularIntensity->setText(FormatNumber(m.SpecularPower(), 0));
  checkUseP3DReflections->setChecked(m.UsesP3DEnvironmentTexture());
  checkUseFresnelForDiffuse->setChecked(m.HasDiffuseFresnel());
  checkApplyPercipitationOffset->setChecked(m.HasPrecipitationOffset());
  checkPercipDependend->setChecked(m.PrecipitationDepended());
  checkNegateOffset->setChecked(glossiness.Invert);
  editMaterialScript->setText(QString::fromStdString(m.Script));
  FLoadingMaterial = false;
}

void TFrameMaterialEditor::SelectedMaterialChangedTimer() {
  // Stopping the timer also ends a wait that the changes in this method might otherwise restart.
  SelectedMaterialChanged->stop();
  const auto& materials = FHost.Model().Materials;
  std::set<const content::TMaterialInfo*> related;
  for (int index : RelatedMaterials()) related.insert(materials[index].get());
  TMaterialPreview* preview = FHost.Preview();
  if (preview)
    for (content::TModelPart* part : preview->RenderObjects()) part->HighlightMode = related.count(part->Material) ? 1 : 0;

  const std::vector<content::TMaterialInfo*> selected = SelectedMaterials();
  if (selected.empty()) {
    SetEditorEnabled(false);
    comboPbrSmoothing->setEnabled(false);
    labelMarginTitle->setEnabled(false);
    for (QLineEdit* edit : {editReflectionIntensity, editPercipitationOffset, editSpecularIntensity}) edit->clear();
    // Unchecking fires the boxes' handlers. The flags they raise are dropped by the reset below.
    for (QCheckBox* box : panelProperties->findChildren<QCheckBox*>()) box->setChecked(false);
  } else {
    ShowMaterial(*selected.front());
    if (preview) {
      const std::set<const content::TMaterialInfo*> chosen(selected.begin(), selected.end());
      for (content::TModelPart* part : preview->RenderObjects())
        if (chosen.count(part->Material)) part->HighlightMode = 2;
      preview->Invalidate();
    }
  }
  // The shown values become the Cancel point. The flags raised while showing are cleared, and the
  // final apply unlocks the lists and turns Set and Cancel off.
  Invalidate();
  BackupAll();
  FChanged.reset();
  ApplyEditorChanges();
  UpdateReflectionGroupCaption();
}

// ---------------------------------------------------------------- editing

void TFrameMaterialEditor::SetFlag(TEditorChange Change) { FChanged.set(Change); }

void TFrameMaterialEditor::BackupAll() {
  // Every material of the model is backed up, not only the selected ones.
  for (auto& material : FHost.Model().Materials) material->BackupValues();
}

void TFrameMaterialEditor::Invalidate() {
  if (TMaterialPreview* preview = FHost.Preview()) preview->Invalidate();
}

void TFrameMaterialEditor::UpdateReflectionGroupCaption() {
  groupReflections->setTitle(checkMetalWorkflow->isChecked() ? QStringLiteral("Metallic Material")
                                                             : QStringLiteral("Reflection Intensity Calculation"));
}

// The specular intensity is set only when its text parses. Unreadable factor texts reach the
// choices as -1.
TEditorChoices TFrameMaterialEditor::ReadChoices() const {
  TEditorChoices c;
  c.UseDynamicReflections = checkUseP3DReflections->isChecked();
  c.UseFresnelForDiffuse = checkUseFresnelForDiffuse->isChecked();
  c.Refractions = checkPercipDependend->isChecked();
  c.HasEmissiveTexture = checkHasEmissiveTexture->isChecked();
  bool readable = false;
  const double specular = QLocale().toDouble(editSpecularIntensity->text().trimmed(), &readable);
  if (readable) c.SpecularIntensity = static_cast<float>(specular);
  c.Reflection = {comboReflectionScale->currentIndex(), ReadNumber(editReflectionIntensity->text()),
                  checkMetalWorkflow->isChecked(), comboPbrSmoothing->currentIndex()};
  c.Glossiness = {comboRoughnessMode->currentIndex(), ReadNumber(editPercipitationOffset->text()),
                  checkNegateOffset->isChecked(), comboGlossinessGamma->currentIndex()};
  c.SpecularMap = comboSpecularMap->currentText().toStdString();
  return c;
}

bool TFrameMaterialEditor::WriteEditorValues(bool Validate) {
  // The change flags and the selection are passed along. Validate is false for the live writes and
  // true from Set.
  return lumvex::WriteEditorValues(ReadChoices(), FChanged, SelectedMaterials(), Validate, FHost.Dialogs());
}

void TFrameMaterialEditor::ApplyEditorChanges() {
  // Nothing is written while the summary list has focus or a material is being shown. Flags raised
  // then stay set until the next call.
  if (listDiffuseSummary->hasFocus() || FLoadingMaterial) return;
  const bool pending = FChanged.any();
  if (pending) {
    WriteEditorValues(false);
    Invalidate();
  }
  buttonSaveMaterial->setEnabled(pending);
  buttonCancelEdit->setEnabled(pending);
  // The selection cannot change while edits are pending.
  listDiffuseSummary->setEnabled(!pending);
  listDiffuseTextures->setEnabled(!pending);
}

void TFrameMaterialEditor::checkMetalWorkflowClick() {
  // Unchecking inside the refusal fires toggled again. The nested call records ecReflection, greys
  // the margin controls and updates the caption before the message is shown.
  if (!FLoadingMaterial && checkMetalWorkflow->isChecked() && comboReflectionScale->currentIndex() == 0) {
    checkMetalWorkflow->setChecked(false);
    FHost.Dialogs().ShowMessage(kPbrRefusedCaption, kPbrRefusedText, platform::TDialogIcon::Error);
    return;
  }
  SetFlag(ecReflection);
  comboPbrSmoothing->setEnabled(checkMetalWorkflow->isChecked());
  labelMarginTitle->setEnabled(comboPbrSmoothing->isEnabled());
  ApplyEditorChanges();
  UpdateReflectionGroupCaption();
}

void TFrameMaterialEditor::comboReflectionScaleChange() {
  // Choosing the default calculation unchecks PBR. That toggle's handler runs nested and greys the
  // margin controls.
  if (!FLoadingMaterial && comboReflectionScale->currentIndex() == 0) checkMetalWorkflow->setChecked(false);
  SetFlag(ecReflection);
  ApplyEditorChanges();
  UpdateReflectionGroupCaption();
}

void TFrameMaterialEditor::checkUseP3DReflectionsClick() {
  SetFlag(ecDynamicReflections);
  // Refractions need dynamic reflections. Any change of that box therefore unchecks Refractions,
  // and the uncheck's nested handler also flags ecRefractions.
  if (checkPercipDependend->isChecked()) {
    checkPercipDependend->setChecked(false);
    SetFlag(ecRefractions);
  }
  ApplyEditorChanges();
}

void TFrameMaterialEditor::checkPercipDependendClick(QCheckBox* Box) {
  // Refused while dynamic reflections are off. The uncheck fires the handler again with the box
  // unchecked, which records ecRefractions.
  if (Box->isChecked() && !checkUseP3DReflections->isChecked()) {
    Box->setChecked(false);
    FHost.Dialogs().ShowMessage(kRefractionRefusedCaption, kRefractionRefusedText, platform::TDialogIcon::Error);
    return;
  }
  SetFlag(ecRefractions);
  ApplyEditorChanges();
}

void TFrameMaterialEditor::buttonSaveMaterialClick() {
  if (listDiffuseSummary->selectedItems().isEmpty()) return;
  // A refused value still leaves what the live writes stored: the steps
  // below commit that, and the controls show it.
  WriteEditorValues(true);
  // The rows are refreshed from the written materials, and the controls are reloaded from the
  // first one. Then the values are backed up as the new Cancel point.
  for (QTreeWidgetItem* row : listDiffuseSummary->selectedItems()) FillSummaryRow(row, row->data(0, kMaterialRole).toInt());
  if (const content::TMaterialInfo* shown = CurrentMaterial()) ShowMaterial(*shown);
  BackupAll();
  FChanged.reset();
  ApplyEditorChanges();
  UpdateReflectionGroupCaption();
  FHost.SetSavePending(true);
  TMaterialPreview* preview = FHost.Preview();
  // Only render modes from kFirstPreviewRenderMode upwards are redrawn after a commit.
  if (preview && preview->RenderMode() >= kFirstPreviewRenderMode) preview->Invalidate();
}

void TFrameMaterialEditor::buttonCancelEditClick() {
  // Only materials with a row in the summary are restored from their backups. The timer then
  // reloads the controls and clears the flags.
  FChanged.reset();
  for (int row = 0; row < listDiffuseSummary->topLevelItemCount(); ++row)
    if (content::TMaterialInfo* m = MaterialOfRow(listDiffuseSummary->topLevelItem(row))) m->RestoreValues();
  Invalidate();
  ArmSelectionTimer();
  ApplyEditorChanges();
}

void TFrameMaterialEditor::buttonAddTextureClick(const std::string& Answer) {
  // The name is trimmed and upper-cased before the checks.
  const std::string name = Upper(Trimmed(Answer));
  content::TCompleteModelData& model = FHost.Model();
  if (name.empty()) {
    FHost.Dialogs().ShowMessage("Empty texture name", "The texture name must not be empty", platform::TDialogIcon::Error);
    return;
  }
  if (model.HasTexture(name)) {
    FHost.Dialogs().ShowMessage("Texture already exists", "The specified texture already exists inside the texture list",
                                platform::TDialogIcon::Error);
    return;
  }
  // The new texture goes to the model and to the end of the specular combo, unsorted. It is not
  // added to the diffuse list.
  model.Textures.push_back(std::make_unique<content::TTextureInfo>(name));
  comboSpecularMap->addItem(QString::fromStdString(name));
  FHost.SetSavePending(true);
}

// ---------------------------------------------------------------- factor edits

bool TFrameMaterialEditor::FactorWheel(QLineEdit* Edit, int Delta, bool Shift) {
  // An unfocused edit returns false, so the other edit or the base class can handle the step.
  if (!Edit->hasFocus() || Delta == 0) return false;
  // Take "0.500" with a wheel step up and Shift held: the step is 0.05, so LimitFactor gets 0.55
  // and the edit shows "0.550". setText then raises the change flag through textChanged.
  const double step = 0.01 * (Delta > 0 ? 1 : -1) * (Shift ? 5 : 1);
  const float value = LimitFactor(static_cast<float>(ReadNumber(Edit->text()) + step));
  Edit->setText(FormatNumber(value, 3));
  return true;
}

void TFrameMaterialEditor::FactorMouseDown(QLineEdit* Edit, const QPoint& ScreenPos) {
  // Each edit keeps its own start point and start value, so dragging one does not disturb the
  // other.
  const float value = ReadNumber(Edit->text());
  if (Edit == editReflectionIntensity) {
    FReflectivityMouseDownPos = ScreenPos;
    FReflectivityMouseOriginalValue = value;
  } else {
    FGlossinessMouseDownPos = ScreenPos;
    FGlossinessMouseOriginalValue = value;
  }
}

void TFrameMaterialEditor::FactorMouseMove(QLineEdit* Edit, const QPoint& ScreenPos, bool LeftButton, bool Ctrl,
                                           bool Shift) {
  // Only a drag with the left button and Ctrl held changes the value.
  if (!LeftButton || !Ctrl) return;
  const bool reflection = Edit == editReflectionIntensity;
  const QPoint down = reflection ? FReflectivityMouseDownPos : FGlossinessMouseDownPos;
  const float original = reflection ? FReflectivityMouseOriginalValue : FGlossinessMouseOriginalValue;
  // Upwards raises the value.
  double change = (down.y() - ScreenPos.y()) / 300.0;
  if (Shift) change /= 10.0;
  Edit->setText(FormatNumber(LimitFactor(static_cast<float>(original + change)), 3));
  Invalidate();
}

}  // namespace lumvex::ui
