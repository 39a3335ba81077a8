// Choosing aircraft in Lumvex's main window on the demo installation (Qt's
// offscreen platform, the preview drawing offscreen): reading the model, the
// page rules, texture loads for another livery, and the clean state after a
// model that cannot be read.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "ModelRenderer.h"
#include "content/content_environment.h"
#include "form_main_driver.h"
#include "platform/dialogs.h"
#include "platform/widgets/light_style.h"
#include "scripted_dialogs.h"
#include "ui/FormMain.h"
#include "ui/ModelRendererWindow.h"

namespace lumvex::ui {
namespace {

namespace fs = std::filesystem;

class FormMainSelectionTest : public ::testing::Test {
 protected:
  // Start takes the prefix so that tests which copy and damage the demo installation can point the
  // window at their copy. Environment is built before Form because the form is given it through
  // its services.
  void Start(const fs::path& Prefix = VX_DEMO_PREFIX) {
    Environment = std::make_unique<content::TContentEnvironment>(Prefix, "demo");
    Form = std::make_unique<TFormMain>(TFormMainServices{*Environment, Dialogs, VX_PROGRAM_FOLDER});
    Form->show();
    // Lets the shown window lay itself out and handle queued events before the test looks at any
    // widget.
    QApplication::processEvents();
  }
  // Destroys the window explicitly before the fixture's members, Environment and Dialogs among
  // them, are torn down.
  void TearDown() override { Form.reset(); }

  void Choose(int Row) { ChooseAircraftRow(*Form, Row); }
  void ChooseRenderMode(TModelRenderMode Mode) { ChoosePreviewRenderMode(*Form, Mode); }
  // Dereferences ModelRenderer() without a check, so call it only once a preview window exists.
  TModelRenderer& Renderer() { return Form->ModelRenderer()->Renderer(); }
  // Snapshots the runtime texture cache as key to raw pointer without taking ownership. Comparing
  // two snapshots then tells a reused entry (same pointer) from a reloaded one (new pointer).
  // Because std::map compares in key order, == checks keys and pointers together.
  std::map<std::string, const content::TModelTextureData*> Cache() const {
    std::map<std::string, const content::TModelTextureData*> entries;
    for (const auto& [key, entry] : Form->Model().RuntimeTextures) entries[key] = entry.get();
    return entries;
  }

  // Calls lists each message box the form asked for, with its caption, text and icon. The tests
  // count and read these entries.
  testing::TScriptedDialogs Dialogs;
  std::unique_ptr<content::TContentEnvironment> Environment;
  std::unique_ptr<TFormMain> Form;
};

TEST_F(FormMainSelectionTest, ChoosingAnAircraftReadsItsModelAndShowsIt) {
  Start();
  // Before any choice the aircraft panel stays hidden.
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  Choose(kWhite);
  ASSERT_NE(Form->SelectedAircraft(), nullptr);
  EXPECT_FALSE(Form->SelectedAircraft()->Sim.empty());
  EXPECT_EQ(Form->labelTitle->text(), QString::fromStdString(Form->SelectedAircraft()->Sim).toUpper());
  EXPECT_EQ(Form->labelSubTitle->text(), QStringLiteral("Vexa Trainer White"));
  ASSERT_NE(Form->SelectedModel(), nullptr);
  EXPECT_TRUE(Form->editFileName->text().endsWith(QStringLiteral("Trainer.mdl")));
  EXPECT_TRUE(Form->panelAircraftInfo->isVisible());
  // Restore is off for an unmodified model; the modified courier turns it on in the page-rule
  // test.
  EXPECT_FALSE(Form->buttonRestore->isEnabled());
  const QString summary = Form->memoSummary->toPlainText();
  EXPECT_TRUE(summary.contains(QStringLiteral(" textures defined"))) << summary.toStdString();
  EXPECT_TRUE(summary.contains(QStringLiteral(" model parts defined"))) << summary.toStdString();
  // An unmodified model opens on Quick Start with the texts for unmodified models.
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabQuickStart);
  EXPECT_EQ(Form->labelQuickTitle->text(), QString::fromUtf8(kUnmodifiedTitle));
  EXPECT_EQ(Form->labelQuickSubTitle->text(), QString::fromUtf8(kUnmodifiedSubTitle));
  ASSERT_NE(Form->ModelRenderer(), nullptr);
  EXPECT_FALSE(Renderer().RenderObjects().empty());
  // Even in the Plain mode each render object must carry a vertex buffer and a diffuse texture.
  for (const content::TModelPart* part : Renderer().RenderObjects()) {
    EXPECT_NE(part->VBO(), nullptr);
    EXPECT_NE(part->DiffuseTexture, nullptr);
  }
  EXPECT_EQ(Renderer().Text(), "");
  EXPECT_TRUE(Dialogs.Calls.empty());
  // Plain draws untextured: nothing was loaded.
  EXPECT_TRUE(Form->Model().RuntimeTextures.empty());
}

TEST_F(FormMainSelectionTest, TheAircraftListKeepsItsWidth) {
  Start();
  QTreeView* list = Form->listAircrafts;
  // Processes events first so the layout has settled. It then checks four things: the list panel
  // keeps its fixed width, there is no horizontal scroll bar, the right edge of the second column
  // lies inside the viewport, and panelClient reaches the central widget's last pixel column
  // (right() is width - 1).
  const auto keepsWidth = [&] {
    QApplication::processEvents();
    EXPECT_EQ(Form->panelListContainer->width(), 353);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_LE(list->header()->sectionViewportPosition(1) + list->header()->sectionSize(1), list->viewport()->width())
        << "the \"Model Type\" column is in sight";
    EXPECT_EQ(Form->panelClient->geometry().right(), Form->centralWidget()->width() - 1) << "the right side fills the rest";
  };
  keepsWidth();
  // Each of two aircraft is shown on each of the three pages, since a change of model or page can
  // lay the window out anew.
  for (const int row : {kWhite, kCourier}) {
    Choose(row);
    for (QWidget* page : {Form->tabQuickStart, Form->tabMaterialEditor, Form->tabSummary}) {
      SCOPED_TRACE(::testing::Message() << "row " << row << ", " << page->objectName().toStdString());
      Form->pagesMain->setCurrentWidget(page);
      keepsWidth();
    }
  }
  // Down to the window's smallest width.
  Form->resize(Form->minimumWidth(), Form->height());
  keepsWidth();
}

// The controls of a page as a user meets them: buttons, boxes, edits,
// captions, sliders and lists, not the parts inside a list or a box.
std::vector<QWidget*> PageControls(QWidget* Page) {
  std::vector<QWidget*> controls;
  // Counts as a control: buttons, combo boxes, line edits, labels, sliders and item views.
  const auto isControl = [](const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QAbstractItemView*>(w);
  };
  // findChildren searches the whole subtree, so nested controls are found. Hidden widgets are
  // skipped, and so are scroll bars, which would otherwise pass as sliders.
  for (QWidget* w : Page->findChildren<QWidget*>()) {
    if (!w->isVisible() || !isControl(w) || qobject_cast<QScrollBar*>(w)) continue;
    // Walks up to Page; an item view or combo box among the ancestors marks the widget as part of
    // that control, such as a combo's own line edit. The walk ends at Page because findChildren
    // returns only its descendants.
    bool inside = false;
    for (QWidget* a = w->parentWidget(); a != Page && !inside; a = a->parentWidget())
      inside = qobject_cast<QAbstractItemView*>(a) || qobject_cast<QComboBox*>(a);
    if (!inside) controls.push_back(w);
  }
  return controls;
}

// Without scrolling: whole across, and whole down unless a scroll area with
// its bar showing holds it. Cheap enough for every size of a sweep.
void ExpectWholeOrScrollable(QWidget& Window, QWidget& Control) {
  // The control's rectangle is taken in Window coordinates so that every ancestor can be compared
  // in the same frame.
  const QRect rect(Control.mapTo(&Window, QPoint(0, 0)), Control.size());
  // Across and down apart: a control scrolled out of sight is still whole across.
  int left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
  bool scrolls = false;
  // Narrows each edge on its own instead of using QRect's &=. A disjoint vertical overlap would
  // make &= return an empty rect and lose the left and right result as well.
  const auto clip = [&](const QRect& by) {
    left = std::max(left, by.left()), right = std::min(right, by.right());
    top = std::max(top, by.top()), bottom = std::min(bottom, by.bottom());
  };
  // Every ancestor up to Window clips the rectangle, a scroll area's viewport included. A scroll
  // area that holds a widget and shows its vertical bar relaxes only the top and bottom checks.
  for (QWidget* a = Control.parentWidget(); a && a != &Window; a = a->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(a); scroll && scroll->widget() && scroll->verticalScrollBar()->isVisible())
      scrolls = true;
    clip(QRect(a->mapTo(&Window, QPoint(0, 0)), a->size()));
  }
  clip(Window.rect());
  const std::string name = Control.objectName().toStdString() + " " + Control.metaObject()->className();
  EXPECT_EQ(left, rect.left()) << name << " is cut off on the left";
  EXPECT_EQ(right, rect.right()) << name << " is cut off on the right";
  if (!scrolls) {
    EXPECT_EQ(top, rect.top()) << name << " is cut off with no scroll bar";
    EXPECT_EQ(bottom, rect.bottom()) << name << " is cut off with no scroll bar";
  }
  // Only the width is held to the larger of minimumSizeHint and minimumSize here; heights are
  // checked in ExpectReachableAndReadable.
  const QSize least = Control.minimumSizeHint().expandedTo(Control.minimumSize());
  EXPECT_GE(Control.width(), least.width()) << name;
}

// Whole, not covered, and as large as it needs to be.
void ExpectReachableAndReadable(QWidget& Window, QWidget& Control) {
  // Unnamed controls are named by class and text property; for a widget without a text property
  // that part stays empty.
  const std::string name = Control.objectName().isEmpty()
                               ? Control.metaObject()->className() + std::string(" ") +
                                     Control.property("text").toString().toStdString()
                               : Control.objectName().toStdString();
  // Scrolled to as a user would (an edit's own wish is only its cursor).
  for (QWidget* a = Control.parentWidget(); a; a = a->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(a); scroll && scroll->widget()) {
      // Tests the control against the viewport before scrolling: if it is not wholly in view, the
      // vertical bar must be visible.
      const QRect inView(Control.mapTo(scroll->viewport(), QPoint(0, 0)), Control.size());
      if (!scroll->viewport()->rect().contains(inView)) {
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << name << " is out of sight with no scroll bar";
      }
      // ensureVisible takes coordinates in the scroll area's widget, hence the mapping to
      // scroll->widget().
      const QPoint centre = Control.mapTo(scroll->widget(), Control.rect().center());
      // Margins of half the size plus one bring the whole control into view around its centre. For
      // example, a 40 by 20 control centred at (100, 300) asks for 21 pixels across and 11 down on
      // each side.
      scroll->ensureVisible(centre.x(), centre.y(), Control.width() / 2 + 1, Control.height() / 2 + 1);
      // Applies the scroll before the loop moves on to an outer scroll area and before the
      // rectangle is measured.
      QApplication::processEvents();
    }
  const QRect rect(Control.mapTo(&Window, QPoint(0, 0)), Control.size());
  QRect shown = rect;
  for (QWidget* a = Control.parentWidget(); a && a != &Window; a = a->parentWidget())
    shown &= QRect(a->mapTo(&Window, QPoint(0, 0)), a->size());
  shown &= Window.rect();
  EXPECT_EQ(shown, rect) << name << " is cut off";
  // Probes the centre and a point one pixel in from two corners. childAt returns the deepest
  // child, so a hit on one of Control's own children still counts as Control.
  for (const QPoint at : {rect.center(), rect.topLeft() + QPoint(1, 1), rect.bottomRight() - QPoint(1, 1)}) {
    QWidget* hit = Window.childAt(at);
    EXPECT_TRUE(hit == &Control || Control.isAncestorOf(hit))
        << name << " is covered by " << (hit ? hit->objectName().toStdString() : "nothing");
  }
  const QSize least = Control.minimumSizeHint().expandedTo(Control.minimumSize());
  EXPECT_GE(Control.width(), least.width()) << name;
  EXPECT_GE(Control.height(), least.height()) << name;
  // Computes the edit field's width from the combo's style and frame, then requires every item's
  // text advance in the combo's font to fit it.
  if (auto* combo = qobject_cast<QComboBox*>(&Control)) {
    // The closed box shows every entry whole.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.frame = combo->hasFrame();
    const int field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
    for (int i = 0; i < combo->count(); ++i)
      EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field)
          << name << ": " << combo->itemText(i).toStdString();
  }
  // Each column of a tree view must be at least as wide as its header's size hint.
  if (auto* list = qobject_cast<QTreeView*>(&Control)) {
    for (int c = 0; c < list->header()->count(); ++c)
      EXPECT_GE(list->header()->sectionSize(c), list->header()->sectionSizeHint(c))
          << name << " column " << list->model()->headerData(c, Qt::Horizontal).toString().toStdString();
  }
}

// Also run on Qt's xcb platform under xvfb-run (see CMakeLists.txt), whose
// fonts and metrics differ: every 10 pixels from the smallest size up to a
// little beyond the design size, then the full check at the corners.
TEST_F(FormMainSelectionTest, TheMaterialEditorPageFitsFromTheSmallestWindowUp) {
  // The program's font and style sheet set the metrics that count.
  struct ProgramLook {
    ProgramLook() { platform::widgets::ApplyLightStyle(*qApp); }
    ~ProgramLook() {
      qApp->setStyleSheet(Sheet);
      QApplication::setFont(Font);
    }
    // These initialisers run before the constructor body, so they capture the font and style sheet
    // from before ApplyLightStyle. The destructor puts them back for the tests that follow.
    const QFont Font = QApplication::font();
    const QString Sheet = qApp->styleSheet();
  } look;
  Start();
  // The courier's model is modified, so choosing it lands on the material editor page.
  Choose(kCourier);
  ASSERT_EQ(Form->pagesMain->currentWidget(), Form->tabMaterialEditor);
  const QSize smallest = Form->minimumSize();
  ASSERT_EQ(smallest.height(), 680);
  ASSERT_GE(smallest.width(), 900);
  const QSize design(1120, 746);
  int sizes = 0;
  // With the asserted minimum of 680 high and, say, 900 wide, heights run from 680 to 780 (11
  // values) and widths from 1160 down to 900 (27 values). That gives 297 sizes, well above the 100
  // required below.
  for (int height = smallest.height(); height <= design.height() + 40; height += 10) {
    // From wide to narrow, as a user shrinks the window from its design size:
    // the splitters keep what they had, so the way down is the hard way.
    for (int width = design.width() + 40; width >= smallest.width(); width -= 10) {
      SCOPED_TRACE(::testing::Message() << width << "x" << height);
      Form->resize(width, height);
      QApplication::processEvents();
      // The window must accept each size; otherwise the sweep would keep measuring a size it did
      // not ask for.
      ASSERT_EQ(Form->size(), QSize(width, height));
      for (QWidget* control : PageControls(Form->tabMaterialEditor)) ExpectWholeOrScrollable(*Form, *control);
      ++sizes;
      // Stops at the first failing size so that one fault is not reported hundreds of times.
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(sizes, 100);
  // The full check runs at the four corners of the swept range: both minima, each minimum paired
  // with the other design dimension, and the design size.
  for (const QSize size : {smallest, QSize(smallest.width(), design.height()), QSize(design.width(), smallest.height()),
                           design}) {
    SCOPED_TRACE(::testing::Message() << size.width() << "x" << size.height());
    Form->resize(size);
    QApplication::processEvents();
    ASSERT_EQ(Form->size(), size);
    const std::vector<QWidget*> controls = PageControls(Form->tabMaterialEditor);
    // More than 30 controls shows that the page really was laid out and visible.
    ASSERT_GT(controls.size(), 30u);
    for (QWidget* control : controls) ExpectReachableAndReadable(*Form, *control);
    // The preview keeps a picture.
    QWidget* preview = Form->findChild<QWidget*>(QStringLiteral("panelRendererContainer"));
    ASSERT_NE(preview, nullptr);
    EXPECT_GE(preview->width(), 150);
    EXPECT_GE(preview->height(), 150);
  }
}

TEST_F(FormMainSelectionTest, QuickStartForUnmodifiedModelsModifiedOnesKeepOtherPages) {
  Start();
  Choose(kWhite);
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabQuickStart);
  Choose(kCourier);
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabMaterialEditor) << "a modified model leaves Quick Start";
  EXPECT_TRUE(Form->buttonRestore->isEnabled());
  EXPECT_EQ(Form->labelQuickTitle->text(), QString::fromUtf8(kModifiedTitle));
  EXPECT_EQ(Form->labelQuickSubTitle->text(), QString::fromUtf8(kModifiedSubTitle));

  // Choosing an unmodified model switches to Quick Start even from Summary.
  Form->pagesMain->setCurrentWidget(Form->tabSummary);
  Choose(kSeaplane);
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabQuickStart);
  Form->pagesMain->setCurrentWidget(Form->tabSummary);
  // A modified model left Quick Start earlier but keeps Summary, so it moves only away from Quick
  // Start.
  Choose(kCourier);
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabSummary) << "a modified model keeps Summary";

  Choose(kWhite);
  // Emitting clicked runs the connected slot without simulating a mouse press.
  emit Form->buttonQuickManual->clicked();
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabMaterialEditor);
  // The buttons stay centred on the page.
  Form->pagesMain->setCurrentWidget(Form->tabQuickStart);
  Form->tabQuickStart->resize(601, 300);
  QApplication::processEvents();
  // With integer division the expected x is 300 - 92 = 208.
  EXPECT_EQ(Form->buttonQuickManual->x(), 601 / 2 - 185 / 2);
}

TEST_F(FormMainSelectionTest, AnotherLiveryReloadsOnlyItsOwnTexturesInTexturedModes) {
  Start();
  Choose(kWhite);
  // Switching to the textured mode fills the runtime texture cache for the chosen livery.
  ChooseRenderMode(renderTextured);
  const auto white = Cache();
  ASSERT_FALSE(white.empty());
  ASSERT_EQ(white.count("VEXA_FUSELAGE_T.DDS"), 1u);

  Choose(kRed);
  const auto red = Cache();
  EXPECT_EQ(red.size(), white.size());
  // Only the fuselage entry is a new object; every other key must keep the very same pointer, so
  // those textures were reused rather than read again.
  for (const auto& [key, entry] : red) {
    if (key == "VEXA_FUSELAGE_T.DDS")
      EXPECT_NE(entry, white.at(key)) << "the red livery has its own fuselage";
    else
      EXPECT_EQ(entry, white.at(key)) << key << " comes from the same file";
  }
  EXPECT_EQ(Renderer().Text(), "");

  // In Plain another livery loads nothing.
  ChooseRenderMode(renderPlain);
  // The map comparison below checks that every key still points to the same object as after the
  // red livery.
  Choose(kWhite);
  EXPECT_EQ(Cache(), red);
}

TEST_F(FormMainSelectionTest, LoadingWithoutAircraftOnlyShowsAndHidesTheBar) {
  Start();
  Choose(kWhite);
  // Clearing the selection deselects the aircraft and hides its panel.
  Form->listAircrafts->selectionModel()->clearSelection();
  QApplication::processEvents();
  EXPECT_EQ(Form->SelectedAircraft(), nullptr);
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  const std::int64_t frames = Renderer().Frames();
  // With no aircraft, loading draws exactly two frames and leaves the renderer out of its loading
  // state and the cache empty.
  Form->DoLoadRenderTextures();
  EXPECT_EQ(Renderer().Frames(), frames + 2) << "one frame with the bar, one without";
  EXPECT_FALSE(Renderer().Loading());
  EXPECT_TRUE(Form->Model().RuntimeTextures.empty());
}

TEST_F(FormMainSelectionTest, ModelThatCannotBeReadLeavesNothingBehind) {
  // A copy of the demo installation whose trainer model lost its header.
  const fs::path prefix = fs::temp_directory_path() / "lumvex_damaged_prefix";
  // The copy uses a fixed name, so leftovers from an earlier run are removed first.
  fs::remove_all(prefix);
  // copy_symlinks copies links as links instead of following them.
  fs::copy(VX_DEMO_PREFIX, prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path model =
      prefix / "drive_c" / "Program Files" / "Lockheed Martin" / "Prepar3D v4" / "SimObjects" / "Airplanes" /
      "Vexa Trainer" / "model" / "Trainer.mdl";
  {
    // Opened for reading and writing without truncation, so only the first 12 bytes are
    // overwritten and the file keeps its length.
    std::fstream file(model, std::ios::in | std::ios::out | std::ios::binary);
    file.write("JUNKJUNKJUNK", 12);
  }
  Start(prefix);

  // The courier is read first so that the failed read has a filled model to clear.
  Choose(kCourier);
  ASSERT_FALSE(Renderer().RenderObjects().empty());
  Choose(kWhite);
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Calls[0].Caption, "Lumvex");
  EXPECT_NE(Dialogs.Calls[0].Text.find("Trainer.mdl"), std::string::npos) << Dialogs.Calls[0].Text;
  EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
  EXPECT_EQ(Form->SelectedModel(), nullptr);
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  EXPECT_TRUE(Form->Model().ModelParts.empty());
  EXPECT_TRUE(Form->Model().Materials.empty());
  EXPECT_TRUE(Form->Model().Textures.empty());
  EXPECT_TRUE(Form->memoSummary->toPlainText().isEmpty());
  EXPECT_TRUE(Renderer().RenderObjects().empty());
  // After Invalidate the renderer's text is still expected to be empty.
  Renderer().Invalidate();
  EXPECT_EQ(Renderer().Text(), "");

  // Another aircraft still opens.
  Choose(kSeaplane);
  EXPECT_NE(Form->SelectedModel(), nullptr);
  EXPECT_FALSE(Renderer().RenderObjects().empty());
  // The window is destroyed before the copied prefix is deleted, ahead of TearDown.
  Form.reset();
  fs::remove_all(prefix);
}

TEST_F(FormMainSelectionTest, VirtualCockpitModeShowsTheOtherModel) {
  Start();
  Choose(kWhite);
  const content::TModelInformation* exterior = Form->SelectedModel();
  // setChecked emits toggled but not clicked, so clicked is emitted by hand to reach the form's
  // handler.
  Form->checkVCMode->setChecked(true);
  emit Form->checkVCMode->clicked(true);
  ASSERT_NE(Form->SelectedModel(), nullptr);
  EXPECT_NE(Form->SelectedModel(), exterior);
  EXPECT_TRUE(Form->editFileName->text().endsWith(QStringLiteral("Trainer_VC.mdl")));
  // The courier has no cockpit model: nothing is chosen, and nothing is missing.
  Choose(kCourier);
  EXPECT_EQ(Form->SelectedModel(), nullptr);
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  EXPECT_TRUE(Dialogs.Calls.empty());
}

TEST_F(FormMainSelectionTest, AModelFileThatIsNotThereIsNamed) {
  // A copy of the demo installation whose trainer model.cfg names a model
  // that is not there; the trainer is listed for its virtual cockpit.
  const fs::path prefix = fs::temp_directory_path() / "lumvex_missing_model_prefix";
  fs::remove_all(prefix);
  fs::copy(VX_DEMO_PREFIX, prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path folder = prefix / "drive_c" / "Program Files" / "Lockheed Martin" / "Prepar3D v4" / "SimObjects" /
                          "Airplanes" / "Vexa Trainer" / "model";
  // Rewrites model.cfg with CRLF lines: the normal model names a missing file, while the interior
  // still names the existing cockpit.
  std::ofstream(folder / "model.cfg", std::ios::binary | std::ios::trunc) << "[models]\r\nnormal=Missing\r\ninterior=Trainer_VC\r\n";
  Start(prefix);
  // Also checks that every recorded dialog has the program's caption and the error icon, then
  // returns just the texts.
  const auto messages = [&] {
    std::vector<std::string> texts;
    for (const auto& call : Dialogs.Calls) {
      EXPECT_EQ(call.Caption, "Lumvex");
      EXPECT_EQ(call.Icon, platform::TDialogIcon::Error);
      texts.push_back(call.Text);
    }
    return texts;
  };
  const std::string missing = std::string(kMissingModelText) +
                              "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\SimObjects\\Airplanes\\Vexa Trainer\\model\\Missing.mdl";

  Choose(kWhite);
  EXPECT_EQ(messages(), std::vector<std::string>{missing});
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  // The click that follows the selection change says nothing more; another livery does.
  emit Form->listAircrafts->clicked(Form->listAircrafts->model()->index(kWhite, 0));
  EXPECT_EQ(messages().size(), 1u);
  Choose(kRed);
  EXPECT_EQ(messages(), (std::vector<std::string>{missing, missing}));

  // The cockpit is there; gone after the scan, it is named as well.
  const auto vcEditor = [&](bool On) {
    Form->checkVCMode->setChecked(On);
    emit Form->checkVCMode->clicked(On);
  };
  vcEditor(true);
  ASSERT_NE(Form->SelectedModel(), nullptr);
  EXPECT_EQ(messages().size(), 2u);
  // The cockpit's full name is saved before its file is deleted, since the model disappears from
  // the selection afterwards.
  const std::string cockpit = Form->SelectedModel()->FullFileName();
  fs::remove(folder / "Trainer_VC.mdl");
  // Turning the cockpit off returns to the missing exterior and adds the third message. Turning it
  // on again finds the cockpit file gone and adds the fourth, naming it.
  vcEditor(false);
  vcEditor(true);
  EXPECT_EQ(messages(), (std::vector<std::string>{missing, missing, missing, kMissingModelText + cockpit}));
  EXPECT_EQ(Form->SelectedModel(), nullptr);
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  Form.reset();
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace lumvex::ui
