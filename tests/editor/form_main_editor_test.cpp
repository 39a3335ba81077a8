// The material editor panel inside the main window, over the real preview
// (Qt's offscreen platform, the preview drawing offscreen): model reads fill
// the panel, its choices reach the preview's highlight and frames, and its
// buttons (Reload Textures, Only Render Selected, Restore, the quick-start
// profiles) do their work on the window's model and preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Logic.ModelActions.h"
#include "ModelRenderer.h"
#include "content/content_environment.h"
#include "form_main_driver.h"
#include "scripted_dialogs.h"
#include "ui/EditorHost.h"
#include "ui/FormMain.h"
#include "ui/FrameMaterialEditor.h"
#include "ui/MaterialActions.h"
#include "ui/ModelRendererWindow.h"

namespace lumvex::ui {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The diffuse textures of the demo models, as the panel lists them.
const Strings kExteriorList = {"vexa_fuselage_t.dds", "vexa_glass_t.dds", "vexa_prop_t.bmp", "vexa_tail_t.bmp",
                               "vexa_wings_t.dds", kNoDiffuseTexture};
// The cockpit model's textures; both lists are sorted by name and end with kNoDiffuseTexture.
const Strings kCockpitList = {"vexa_glass_t.dds", "vexa_panel_t.dds", "vexa_seats_t.bmp", kNoDiffuseTexture};

class FormMainEditorTest : public ::testing::Test {
 protected:
  // A copy of the demo installation and a program folder of this test's own
  // (the asset pack linked in), so that tests may change files and profiles.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per test name, removed first in case an earlier run left it behind;
    // create_directory_symlink would fail if the assets link were already there.
    Root = fs::temp_directory_path() / (std::string("lumvex_editor_") + info->name());
    fs::remove_all(Root);
    fs::create_directories(Root / "program" / "profiles");
    fs::create_directory_symlink(fs::path(VX_PROGRAM_FOLDER) / "assets", Root / "program" / "assets");
    fs::copy(VX_DEMO_PREFIX, Root / "wineprefix", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    Environment = std::make_unique<content::TContentEnvironment>(Root / "wineprefix", "demo");
    // The form gets the scripted Dialogs by reference, so tests queue answers in Dialogs.Answers
    // and read its calls afterwards.
    Form = std::make_unique<TFormMain>(TFormMainServices{*Environment, Dialogs, Root / "program"});
    Panel = Form->panelLeftGroup;
    Form->show();
    // Lets the shown window handle its pending events before a test acts on it.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window is destroyed before Root is removed, so it is gone before the files of its model
    // are deleted.
    Form.reset();
    fs::remove_all(Root);
  }

  void Choose(int Row) { ChooseAircraftRow(*Form, Row); }
  void ChooseRenderMode(TModelRenderMode Mode) { ChoosePreviewRenderMode(*Form, Mode); }
  // What the panel's one-shot selection timer does when it fires.
  void Settle() {
    // Runs the timer's handler directly and only when the timer is pending, so tests need not wait
    // for it to fire.
    if (Panel->SelectedMaterialChanged->isActive()) Panel->SelectedMaterialChangedTimer();
  }
  // Clears the selection, selects each exact name, and fails the test when a name is not listed
  // exactly once; an empty Names leaves nothing selected.
  void ChooseTextures(const Strings& Names) {
    Panel->listDiffuseTextures->clearSelection();
    for (const auto& name : Names) {
      const auto found = Panel->listDiffuseTextures->findItems(QString::fromStdString(name), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name;
      found.front()->setSelected(true);
    }
    Settle();
  }
  void SelectAllSummaryRows() {
    for (int row = 0; row < Panel->listDiffuseSummary->topLevelItemCount(); ++row)
      Panel->listDiffuseSummary->topLevelItem(row)->setSelected(true);
    Settle();
  }
  Strings TextureItems() const {
    Strings items;
    for (int i = 0; i < Panel->listDiffuseTextures->count(); ++i)
      items.push_back(Panel->listDiffuseTextures->item(i)->text().toStdString());
    return items;
  }
  TModelRenderer& Renderer() { return Form->ModelRenderer()->Renderer(); }
  // Highlight mode of each drawn part by its diffuse texture.
  std::map<std::string, int> Highlights() {
    std::map<std::string, int> modes;
    for (const content::TModelPart* part : Renderer().RenderObjects())
      modes[part->Material->DiffuseTexture()] = part->HighlightMode;
    return modes;
  }
  // Keys are the cache's own, upper case in the demo data, e.g. VEXA_WINGS_T.DDS.
  std::map<std::string, fs::file_time_type> CacheDates() const {
    std::map<std::string, fs::file_time_type> dates;
    for (const auto& [key, entry] : Form->Model().RuntimeTextures) dates[key] = entry->FileDate;
    return dates;
  }

  fs::path Root;
  testing::TScriptedDialogs Dialogs;
  std::unique_ptr<content::TContentEnvironment> Environment;
  std::unique_ptr<TFormMain> Form;
  TFrameMaterialEditor* Panel = nullptr;
};

// For each model and view, a read must replace the list, hand the renderer's parts to the preview
// and, after Settle, load an empty selection with no highlights. A model file cut to 10 bytes then
// fails to read and clears the selection, both lists and the materials.
TEST_F(FormMainEditorTest, EveryModelReadFillsThePanelAndLoadsAnEmptySelection) {
  EXPECT_EQ(Form->EditorHost().Preview(), nullptr) << "no preview before a model is chosen";
  struct Case {
    int Row;
    bool Cockpit;
    Strings Textures;
  };
  const Case cases[] = {
      {kWhite, false, kExteriorList}, {kWhite, true, kCockpitList},      {kRed, false, kExteriorList},
      {kSeaplane, false, kExteriorList}, {kCourier, false, kExteriorList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.Row << (c.Cockpit ? " cockpit" : ""));
    // A choice in the previous model, and a stale row, must not survive the read.
    if (Form->SelectedModel()) {
      ChooseTextures({"vexa_glass_t.dds"});
      SelectAllSummaryRows();
      ASSERT_TRUE(Panel->comboReflectionScale->isEnabled());
    }
    Panel->listDiffuseTextures->addItem(QStringLiteral("stale"));
    Choose(c.Row);
    if (Form->checkVCMode->isChecked() != c.Cockpit) {
      Form->checkVCMode->setChecked(c.Cockpit);
      // setChecked does not emit clicked in Qt, so the signal is emitted to reach the form's
      // handler as a user click would.
      emit Form->checkVCMode->clicked(c.Cockpit);
    }
    ASSERT_NE(Form->SelectedModel(), nullptr);
    EXPECT_EQ(TextureItems(), c.Textures);
    ASSERT_NE(Form->EditorHost().Preview(), nullptr);
    EXPECT_EQ(Form->EditorHost().Preview()->RenderObjects(), Renderer().RenderObjects());
    Settle();
    EXPECT_EQ(Panel->listDiffuseSummary->topLevelItemCount(), 0);
    EXPECT_FALSE(Panel->comboReflectionScale->isEnabled()) << "the empty selection is loaded";
    for (const auto& [texture, mode] : Highlights()) EXPECT_EQ(mode, hlNone) << texture;
  }
  // The exterior again, then a model that cannot be read: the lists go with it.
  Form->checkVCMode->setChecked(false);
  emit Form->checkVCMode->clicked(false);
  ASSERT_EQ(TextureItems(), kExteriorList);
  // ToHost maps the simulator path to the host file; 10 bytes are too short to be read as a model.
  fs::resize_file(*Environment->Files()->ToHost(Form->SelectedModel()->FullFileName()), 10);
  Form->SelectModel(Form->SelectedModel());
  ASSERT_EQ(Form->SelectedModel(), nullptr);
  EXPECT_EQ(Panel->listDiffuseTextures->count(), 0);
  EXPECT_EQ(Panel->listDiffuseSummary->topLevelItemCount(), 0);
  Settle();  // a pending selection load finds nothing to load
  EXPECT_TRUE(Form->Model().Materials.empty());
}

// Textures chosen in the list are drawn as hlHighlighted, and selecting the summary rows turns
// them into hlSelected; every change must draw at least one new frame.
TEST_F(FormMainEditorTest, ChosenTexturesAndRowsAreHighlightedInThePreview) {
  Choose(kWhite);
  Settle();
  for (const auto& [texture, mode] : Highlights()) EXPECT_EQ(mode, hlNone) << texture;

  struct Case {
    Strings Textures;
    bool SelectRows;
    std::map<std::string, int> Expected;
  };
  const Case cases[] = {
      {{"vexa_wings_t.dds"},
       false,
       {{"vexa_fuselage_t.dds", hlNone}, {"vexa_wings_t.dds", hlHighlighted}, {"vexa_tail_t.bmp", hlNone},
        {"vexa_glass_t.dds", hlNone}, {"vexa_prop_t.bmp", hlNone}}},
      {{"vexa_glass_t.dds", "vexa_prop_t.bmp"},
       false,
       {{"vexa_fuselage_t.dds", hlNone}, {"vexa_wings_t.dds", hlNone}, {"vexa_tail_t.bmp", hlNone},
        {"vexa_glass_t.dds", hlHighlighted}, {"vexa_prop_t.bmp", hlHighlighted}}},
      {{"vexa_fuselage_t.dds", "vexa_tail_t.bmp"},
       true,
       {{"vexa_fuselage_t.dds", hlSelected}, {"vexa_wings_t.dds", hlNone}, {"vexa_tail_t.bmp", hlSelected},
        {"vexa_glass_t.dds", hlNone}, {"vexa_prop_t.bmp", hlNone}}},
      {{}, false,
       {{"vexa_fuselage_t.dds", hlNone}, {"vexa_wings_t.dds", hlNone}, {"vexa_tail_t.bmp", hlNone},
        {"vexa_glass_t.dds", hlNone}, {"vexa_prop_t.bmp", hlNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Textures.size() << " textures, rows " << c.SelectRows);
    const std::int64_t frames = Renderer().Frames();
    ChooseTextures(c.Textures);
    if (c.SelectRows) SelectAllSummaryRows();
    EXPECT_EQ(Highlights(), c.Expected);
    EXPECT_GT(Renderer().Frames(), frames) << "the new highlight is drawn";
  }

  // Only Render Selected reaches the preview and draws at once, both ways.
  for (const bool only : {true, false}) {
    const std::int64_t frames = Renderer().Frames();
    Panel->checkOnlyRenderSelected->click();
    EXPECT_EQ(Renderer().OnlyRenderSelected(), only);
    EXPECT_EQ(Renderer().Frames(), frames + 1);
  }
  // No message text is left on the preview after these changes.
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, OnlyRenderSelectedChosenBeforeThePreviewExistsIsKept) {
  ASSERT_EQ(Form->ModelRenderer(), nullptr);
  // Clicked while no preview exists; the setting must be applied when choosing a model creates it.
  Panel->checkOnlyRenderSelected->click();
  Choose(kWhite);
  EXPECT_TRUE(Renderer().OnlyRenderSelected());
}

// An edit of the reflection intensity is written into the drawn material at once and draws one
// frame, while the panel's save button draws a frame only in the glossiness output and preview
// modes; either way the form's Save button turns bold.
TEST_F(FormMainEditorTest, EditsRedrawAtOnceSetRedrawsInTheEncodedModes) {
  struct Case {
    TModelRenderMode Mode;
    const char* Factor;
    bool SetDraws;
  };
  const Case cases[] = {{renderPlain, "0.25", false},
                        {renderTextured, "0.5", false},
                        {renderOutputGlossiness, "0.75", true},
                        {renderPreview, "1.5", true}};
  Choose(kWhite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    ChooseRenderMode(c.Mode);
    ChooseTextures({"vexa_wings_t.dds"});
    SelectAllSummaryRows();
    content::TMaterialInfo* wings = nullptr;
    for (content::TModelPart* part : Renderer().RenderObjects())
      if (part->Material->DiffuseTexture() == "vexa_wings_t.dds") wings = part->Material;
    ASSERT_NE(wings, nullptr);
    // The panel must edit the very material object the renderer draws, not a copy.
    ASSERT_EQ(Panel->SelectedMaterials(), std::vector<content::TMaterialInfo*>{wings})
        << "the panel edits the material the preview draws";

    const float before = wings->EnvironmentAmount();
    std::int64_t frames = Renderer().Frames();
    Panel->editReflectionIntensity->setText(QString::fromUtf8(c.Factor));
    EXPECT_NE(wings->EnvironmentAmount(), before) << "a live write";
    EXPECT_EQ(Renderer().Frames(), frames + 1) << "an edit redraws";

    frames = Renderer().Frames();
    emit Panel->buttonSaveMaterial->clicked();
    EXPECT_EQ(Renderer().Frames(), frames + (c.SetDraws ? 1 : 0));
    EXPECT_TRUE(Form->buttonSave->font().bold()) << "Save is pending";
  }
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, ReloadTexturesRereadsOnlyChangedFiles) {
  Choose(kWhite);
  ChooseRenderMode(renderTextured);
  const auto before = CacheDates();
  ASSERT_EQ(before.count("VEXA_WINGS_T.DDS"), 1u);
  // Every copy of the wings texture gets a new date.
  int touched = 0;
  // Every copy of the file in the prefix is touched, so the test does not depend on which copy the
  // model uses.
  for (const auto& entry : fs::recursive_directory_iterator(Root / "wineprefix"))
    if (entry.path().filename() == "vexa_wings_t.dds") {
      fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) + std::chrono::seconds(10));
      ++touched;
    }
  ASSERT_GT(touched, 0);

  const std::int64_t frames = Renderer().Frames();
  emit Panel->buttonReloadTextures->clicked();
  const auto after = CacheDates();
  // Reload reads changed entries again in place: the cache keeps the same keys and only the wings
  // entry gets a new date.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [key, date] : after) {
    if (key == "VEXA_WINGS_T.DDS")
      EXPECT_NE(date, before.at(key)) << "the touched file is read again";
    else
      EXPECT_EQ(date, before.at(key)) << key;
  }
  EXPECT_GT(Renderer().Frames(), frames);
  // Reload finishes within the click, with nothing left loading.
  EXPECT_FALSE(Renderer().Loading());
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, RestoreRereadsTheModelIntoThePreviewAndThePanel) {
  // The Courier is the modified demo model, which enables Restore and opens on the material editor
  // page.
  Choose(kCourier);
  Settle();
  ASSERT_TRUE(Form->buttonRestore->isEnabled());
  ASSERT_EQ(Form->pagesMain->currentWidget(), Form->tabMaterialEditor);
  const content::TModelInformation* model = Form->SelectedModel();
  ChooseTextures({"vexa_wings_t.dds"});

  // The answer is queued before the click, because Restore asks its question while handling the
  // click.
  Dialogs.Answers.push_back(true);
  emit Form->buttonRestore->clicked();
  ASSERT_FALSE(Dialogs.Calls.empty());
  EXPECT_TRUE(Dialogs.Calls.front().Question);
  EXPECT_EQ(Form->SelectedModel(), model);
  EXPECT_TRUE(Form->editFileName->text().endsWith(QStringLiteral("Courier.mdl"))) << Form->editFileName->text().toStdString();
  EXPECT_FALSE(Form->buttonRestore->isEnabled());
  // After Restore the model counts as unmodified again, so the form switches to Quick Start and
  // disables Restore.
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabQuickStart) << "an unmodified model opens on Quick Start";
  EXPECT_EQ(TextureItems(), kExteriorList);
  EXPECT_TRUE(Panel->listDiffuseTextures->selectedItems().isEmpty());
  // The preview draws the parts of the model read now.
  std::set<const content::TModelPart*> parts;
  for (const auto& part : Form->Model().ModelParts) parts.insert(part.get());
  ASSERT_FALSE(Renderer().RenderObjects().empty());
  // Each drawn part must belong to the model parts read now, not to the parts before Restore.
  for (const content::TModelPart* part : Renderer().RenderObjects()) EXPECT_TRUE(parts.count(part));
  Settle();
  for (const auto& [texture, mode] : Highlights()) EXPECT_EQ(mode, hlNone) << texture;
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, QuickStartButtonOffersTheModelsProfiles) {
  Choose(kWhite);
  ASSERT_EQ(Form->pagesMain->currentWidget(), Form->tabQuickStart);
  // A profile of this model, made from its untouched materials.
  const fs::path profile = Root / "program" / "profiles" / "white.profile";
  {
    content::TNullLogContext log;
    // The profile is written into the test's own profiles folder, which the quick-start menu
    // lists.
    ASSERT_TRUE(ExportProfile(profile, *Form->SelectedModel(), Form->Model().Materials, log));
  }

  emit Form->buttonQuickOpenProfile->clicked();
  QMenu* menu = Form->Actions->popupOpenProfileButton;
  EXPECT_TRUE(menu->isVisible());
  Strings items;
  for (const QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  // The menu lists profile files by name, then a separator and "Browse...".
  EXPECT_EQ(items, (Strings{"white.profile", "-", "Browse..."}));
  menu->close();

  // Triggering the profile entry imports it, which the form reports with one dialog captioned
  // kProfileImportedCaption.
  menu->actions().front()->trigger();
  ASSERT_EQ(Dialogs.Captions(), Strings{kProfileImportedCaption});
  EXPECT_TRUE(Form->buttonSave->font().bold()) << "Save is pending after the import";
  EXPECT_EQ(TextureItems(), kExteriorList);
}

}  // namespace
}  // namespace lumvex::ui
