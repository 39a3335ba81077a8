// The material editor panel inside the main window, over the real preview
// (Qt's offscreen platform, the preview drawing offscreen): model reads fill
// the panel, its choices reach the preview's highlight and frames, and its
// buttons (Reload Textures, Only Render Selected, Restore, the quick-start
// profiles) do their work on the window's model and preview.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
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
#include <QLabel>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Logic.ModelActions.h"
#include "ModelRenderer.h"
#include "content/content_environment.h"
#include "platform/process.h"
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
// Panel order matters: TextureItems() is compared against these two vectors element by element.
// kExteriorList is used when checkVCMode is unchecked and kCockpitList when it is checked. Both
// lists end with kNoDiffuseTexture.
const Strings kCockpitList = {"vexa_glass_t.dds", "vexa_panel_t.dds", "vexa_seats_t.bmp", kNoDiffuseTexture};

// PATH is only Folder (made here) while the object lives.
class TPathOnly {
 public:
  // The folder is created before PATH points at it, so callers can write programs into it right
  // after construction.
  explicit TPathOnly(const fs::path& Folder) {
    // create_directories returns without error when the folder already exists, so two objects may
    // share one folder.
    fs::create_directories(Folder);
    ::setenv("PATH", Folder.c_str(), 1);
  }
  // Puts back the PATH text that FSaved read. This runs at scope exit even when an ASSERT returns
  // from the test early.
  ~TPathOnly() { ::setenv("PATH", FSaved.c_str(), 1); }
  // Copying is deleted so only one object restores PATH, and it does so only once.
  TPathOnly(const TPathOnly&) = delete;
  TPathOnly& operator=(const TPathOnly&) = delete;

 private:
  // This default member initializer runs before the constructor body, so FSaved holds PATH as it
  // was before the setenv call replaced it.
  std::string FSaved = std::getenv("PATH") ? std::getenv("PATH") : "";
};

// Each test gets its own copied installation and a window built over it. Tests may therefore make
// files read-only, rewrite model.cfg or add profiles without touching the shared demo data or
// other tests.
class FormMainEditorTest : public ::testing::Test {
 protected:
  // A copy of the demo installation and a program folder of this test's own
  // (the asset pack linked in), so that tests may change files and profiles.
  void SetUp() override {
    // The test's own name makes Root distinct per test, for example
    // lumvex_editor_ReloadTexturesRereadsOnlyChangedFiles.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Root = fs::temp_directory_path() / (std::string("lumvex_editor_") + info->name());
    // Clears whatever an interrupted earlier run of the same test left behind, so the copy below
    // starts into an empty folder.
    fs::remove_all(Root);
    fs::create_directories(Root / "program" / "profiles");
    // The asset pack is linked rather than copied, because tests never change it. The profiles
    // folder is real, so ExportProfile can write into it.
    fs::create_directory_symlink(fs::path(VX_PROGRAM_FOLDER) / "assets", Root / "program" / "assets");
    // copy_symlinks copies links inside the prefix as links, so the copy resolves the same way the
    // demo prefix does.
    fs::copy(VX_DEMO_PREFIX, Root / "wineprefix", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    // Environment must exist before Form, because the window keeps a reference to *Environment
    // through TFormMainServices.
    Environment = std::make_unique<content::TContentEnvironment>(Root / "wineprefix", "demo");
    Form = std::make_unique<TFormMain>(TFormMainServices{*Environment, Dialogs, Root / "program"});
    // A non-owning pointer into Form. It is only valid while Form lives and must be fetched again
    // whenever Form is replaced.
    Panel = Form->panelLeftGroup;
    Form->show();
    // Runs the events queued by show() so each test starts from a window that has finished
    // appearing.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The window goes first, while the files it may still refer to exist. Only after that is the
    // whole test folder removed.
    Form.reset();
    fs::remove_all(Root);
  }

  void Choose(int Row) { ChooseAircraftRow(*Form, Row); }
  void ChooseRenderMode(TModelRenderMode Mode) { ChoosePreviewRenderMode(*Form, Mode); }
  // What the panel's one-shot selection timer does when it fires.
  void Settle() {
    if (Panel->SelectedMaterialChanged->isActive()) Panel->SelectedMaterialChangedTimer();
  }
  // The selection is cleared first, so only Names end up chosen. An empty Names therefore leaves
  // no texture selected, which the last highlight case uses.
  void ChooseTextures(const Strings& Names) {
    Panel->listDiffuseTextures->clearSelection();
    for (const auto& name : Names) {
      const auto found = Panel->listDiffuseTextures->findItems(QString::fromStdString(name), Qt::MatchExactly);
      // Each name must match exactly one list item. A failure here returns from this helper only,
      // so callers follow it with their own checks.
      ASSERT_EQ(found.size(), 1) << name;
      found.front()->setSelected(true);
    }
    Settle();
  }
  // Selects every top-level row the summary shows for the chosen textures, which is what turns a
  // texture from highlighted to selected in the preview.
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
  // ModelRenderer() is null until the first model is chosen (see
  // OnlyRenderSelectedChosenBeforeThePreviewExistsIsKept), so call this only after Choose.
  TModelRenderer& Renderer() { return Form->ModelRenderer()->Renderer(); }
  // The chosen model's material of that diffuse texture.
  content::TMaterialInfo* MaterialOf(const std::string& Diffuse) {
    // Returns the first material with that diffuse texture. When none matches it records a
    // failure, keeps the test running and returns nullptr.
    for (const auto& m : Form->Model().Materials)
      if (m->DiffuseTexture() == Diffuse) return m.get();
    ADD_FAILURE() << "no material of " << Diffuse;
    return nullptr;
  }
  // Types a new reflection factor for the wings; the live write stores it.
  float EditWings(double Factor) {
    ChooseTextures({"vexa_wings_t.dds"});
    SelectAllSummaryRows();
    Panel->editReflectionIntensity->setText(QString::number(Factor, 'f', 3));
    // The returned value is the encoded EnvironmentAmount, not the factor, so callers compare it
    // with other EnvironmentAmount readings.
    const float edited = MaterialOf("vexa_wings_t.dds")->EnvironmentAmount();
    EXPECT_EQ(DecodeReflectivity(edited).Factor, static_cast<float>(Factor));
    return edited;
  }
  // Maps a Windows path of the installation to the file in the copied prefix. The result is
  // dereferenced, so the path must map.
  fs::path HostFile(const std::string& WindowsPath) const { return *Environment->Files()->ToHost(WindowsPath); }
  static std::string Bytes(const fs::path& File) {
    // A file that cannot be opened gives an empty string, because the stream iterators start at
    // end of stream. ReadOnlyFilesAreNeverReplaced relies on this only where the copy exists.
    std::ifstream in(File, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Highlight mode of each drawn part by its diffuse texture.
  std::map<std::string, int> Highlights() {
    std::map<std::string, int> modes;
    for (const content::TModelPart* part : Renderer().RenderObjects())
      modes[part->Material->DiffuseTexture()] = part->HighlightMode;
    return modes;
  }
  std::map<std::string, fs::file_time_type> CacheDates() const {
    std::map<std::string, fs::file_time_type> dates;
    // RuntimeTextures keys are the cached texture names, for example "VEXA_WINGS_T.DDS" in upper
    // case. FileDate is the file time the cache last read.
    for (const auto& [key, entry] : Form->Model().RuntimeTextures) dates[key] = entry->FileDate;
    return dates;
  }

  fs::path Root;
  // Records every dialog the window shows and answers questions from the queues the tests fill
  // (Answers, ThreeWayAnswers).
  testing::TScriptedDialogs Dialogs;
  std::unique_ptr<content::TContentEnvironment> Environment;
  std::unique_ptr<TFormMain> Form;
  // Set in SetUp and again wherever Form is replaced, because the old panel dies with the old
  // window.
  TFrameMaterialEditor* Panel = nullptr;
};

TEST_F(FormMainEditorTest, EveryModelReadFillsThePanelAndLoadsAnEmptySelection) {
  // The preview is created lazily by the first model read.
  EXPECT_EQ(Form->EditorHost().Preview(), nullptr) << "no preview before a model is chosen";
  struct Case {
    int Row;
    bool Cockpit;
    Strings Textures;
  };
  // The cases cover the exterior and cockpit of one aircraft, another livery of the same model,
  // another model, and the modified Courier. Reads therefore happen both with and without a model
  // change.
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
    // A leftover item the read must remove. TextureItems() then fails if the list was appended to
    // rather than refilled.
    Panel->listDiffuseTextures->addItem(QStringLiteral("stale"));
    Choose(c.Row);
    // setChecked does not emit clicked, so the click signal is emitted by hand, as a user click
    // would. It is emitted only when the state changes, because the first exterior case needs no
    // toggle.
    if (Form->checkVCMode->isChecked() != c.Cockpit) {
      Form->checkVCMode->setChecked(c.Cockpit);
      emit Form->checkVCMode->clicked(c.Cockpit);
    }
    ASSERT_NE(Form->SelectedModel(), nullptr);
    EXPECT_EQ(TextureItems(), c.Textures);
    ASSERT_NE(Form->EditorHost().Preview(), nullptr);
    // The editor host's preview and the window's renderer must draw the same parts, so panel
    // highlights land on what is shown.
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
  // Truncating the model file to 10 bytes makes the next read of the same model fail. SelectModel
  // then clears the selection and both panel lists.
  fs::resize_file(*Environment->Files()->ToHost(Form->SelectedModel()->FullFileName()), 10);
  Form->SelectModel(Form->SelectedModel());
  ASSERT_EQ(Form->SelectedModel(), nullptr);
  EXPECT_EQ(Panel->listDiffuseTextures->count(), 0);
  EXPECT_EQ(Panel->listDiffuseSummary->topLevelItemCount(), 0);
  // The timer may still be armed from the failed read. Its load must cope with a model that has no
  // materials.
  Settle();  // a pending selection load finds nothing to load
  EXPECT_TRUE(Form->Model().Materials.empty());
}

TEST_F(FormMainEditorTest, ChosenTexturesAndRowsAreHighlightedInThePreview) {
  Choose(kWhite);
  // The empty selection loaded after Choose leaves every part unhighlighted.
  Settle();
  for (const auto& [texture, mode] : Highlights()) EXPECT_EQ(mode, hlNone) << texture;

  struct Case {
    Strings Textures;
    bool SelectRows;
    std::map<std::string, int> Expected;
  };
  // Choosing only textures marks their parts hlHighlighted. Also selecting summary rows makes them
  // hlSelected. An empty choice returns every part to hlNone. The fifth exterior texture in
  // kExteriorList (kNoDiffuseTexture) has no drawn part here.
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
    // Each step must draw at least one new frame. A changed highlight that waited for some other
    // redraw fails this.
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
  // Text() must stay empty through all the steps above.
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, OnlyRenderSelectedChosenBeforeThePreviewExistsIsKept) {
  ASSERT_EQ(Form->ModelRenderer(), nullptr);
  // The click happens while no renderer exists. The state must be held and given to the preview
  // when the first model read creates it.
  Panel->checkOnlyRenderSelected->click();
  Choose(kWhite);
  EXPECT_TRUE(Renderer().OnlyRenderSelected());
}

TEST_F(FormMainEditorTest, EditsRedrawAtOnceSetRedrawsInTheEncodedModes) {
  struct Case {
    TModelRenderMode Mode;
    const char* Factor;
    bool SetDraws;
  };
  // Every edit redraws once in every mode. Set (buttonSaveMaterial) adds a frame only in
  // renderOutputGlossiness and renderPreview, and none in renderPlain or renderTextured.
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
    // The wings material is found through what the renderer draws, not through Model().Materials,
    // so the next assertion proves that the panel edits the very object the preview draws.
    for (content::TModelPart* part : Renderer().RenderObjects())
      if (part->Material->DiffuseTexture() == "vexa_wings_t.dds") wings = part->Material;
    ASSERT_NE(wings, nullptr);
    ASSERT_EQ(Panel->SelectedMaterials(), std::vector<content::TMaterialInfo*>{wings})
        << "the panel edits the material the preview draws";

    const float before = wings->EnvironmentAmount();
    std::int64_t frames = Renderer().Frames();
    Panel->editReflectionIntensity->setText(QString::fromUtf8(c.Factor));
    // The edit is written into the material as the text changes, before any Set.
    EXPECT_NE(wings->EnvironmentAmount(), before) << "a live write";
    EXPECT_EQ(Renderer().Frames(), frames + 1) << "an edit redraws";

    frames = Renderer().Frames();
    emit Panel->buttonSaveMaterial->clicked();
    EXPECT_EQ(Renderer().Frames(), frames + (c.SetDraws ? 1 : 0));
    // A bold Save font is how the window shows a model whose edits are not yet saved to disk.
    EXPECT_TRUE(Form->buttonSave->font().bold()) << "Save is pending";
  }
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, ReloadTexturesRereadsOnlyChangedFiles) {
  Choose(kWhite);
  // Textured mode makes the renderer load the textures into Model().RuntimeTextures, so
  // CacheDates() has entries to compare.
  ChooseRenderMode(renderTextured);
  const auto before = CacheDates();
  ASSERT_EQ(before.count("VEXA_WINGS_T.DDS"), 1u);
  // Every copy of the wings texture gets a new date.
  int touched = 0;
  // Every file with the wings texture's name is touched, in every folder of the prefix, so the
  // copy the model reads is among them whichever it is. The date moves 10 s ahead.
  for (const auto& entry : fs::recursive_directory_iterator(Root / "wineprefix"))
    if (entry.path().filename() == "vexa_wings_t.dds") {
      fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) + std::chrono::seconds(10));
      ++touched;
    }
  ASSERT_GT(touched, 0);

  const std::int64_t frames = Renderer().Frames();
  emit Panel->buttonReloadTextures->clicked();
  const auto after = CacheDates();
  // Reload rereads; it neither drops nor adds cache entries. Only the touched texture gets a new
  // date, and every other key keeps the date it had.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [key, date] : after) {
    if (key == "VEXA_WINGS_T.DDS")
      EXPECT_NE(date, before.at(key)) << "the touched file is read again";
    else
      EXPECT_EQ(date, before.at(key)) << key;
  }
  EXPECT_GT(Renderer().Frames(), frames);
  // Loading() is already false when clicked() returns, so the reload finished within the click.
  EXPECT_FALSE(Renderer().Loading());
  EXPECT_EQ(Renderer().Text(), "");
}

TEST_F(FormMainEditorTest, RestoreRereadsTheModelIntoThePreviewAndThePanel) {
  // The Courier is the modified model of the demo, so Restore is enabled and the window opens on
  // the material editor tab.
  Choose(kCourier);
  Settle();
  ASSERT_TRUE(Form->buttonRestore->isEnabled());
  ASSERT_EQ(Form->pagesMain->currentWidget(), Form->tabMaterialEditor);
  const content::TModelInformation* model = Form->SelectedModel();
  ChooseTextures({"vexa_wings_t.dds"});

  // Answers the question Restore asks. Without a queued true, the restore would not happen.
  Dialogs.Answers.push_back(true);
  emit Form->buttonRestore->clicked();
  ASSERT_FALSE(Dialogs.Calls.empty());
  EXPECT_TRUE(Dialogs.Calls.front().Question);
  // The same TModelInformation stays selected, but its file name now ends in Courier.mdl, Restore
  // is disabled and the window switches to Quick Start as for any unmodified model.
  EXPECT_EQ(Form->SelectedModel(), model);
  EXPECT_TRUE(Form->editFileName->text().endsWith(QStringLiteral("Courier.mdl"))) << Form->editFileName->text().toStdString();
  EXPECT_FALSE(Form->buttonRestore->isEnabled());
  EXPECT_EQ(Form->pagesMain->currentWidget(), Form->tabQuickStart) << "an unmodified model opens on Quick Start";
  EXPECT_EQ(TextureItems(), kExteriorList);
  EXPECT_TRUE(Panel->listDiffuseTextures->selectedItems().isEmpty());
  // The preview draws the parts of the model read now.
  std::set<const content::TModelPart*> parts;
  for (const auto& part : Form->Model().ModelParts) parts.insert(part.get());
  ASSERT_FALSE(Renderer().RenderObjects().empty());
  // Every drawn part must belong to the model read now, so the preview holds no parts of the read
  // before the restore.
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
    // Writes the profile from the untouched materials into the program's profiles folder, where
    // the Quick Start menu looks for it.
    ASSERT_TRUE(ExportProfile(profile, *Form->SelectedModel(), Form->Model().Materials, log));
  }

  emit Form->buttonQuickOpenProfile->clicked();
  QMenu* menu = Form->Actions->popupOpenProfileButton;
  EXPECT_TRUE(menu->isVisible());
  Strings items;
  for (const QAction* a : menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  // The menu lists the model's profiles, then a separator, then Browse.... Here that is exactly
  // one profile.
  EXPECT_EQ(items, (Strings{"white.profile", "-", "Browse..."}));
  // The popup is closed first; triggering the action does the import without the menu's own event
  // loop.
  menu->close();

  menu->actions().front()->trigger();
  // Importing the profile shows only the kProfileImportedCaption dialog and leaves Save pending.
  // The texture list is then refilled the same way.
  ASSERT_EQ(Dialogs.Captions(), Strings{kProfileImportedCaption});
  EXPECT_TRUE(Form->buttonSave->font().bold()) << "Save is pending after the import";
  EXPECT_EQ(TextureItems(), kExteriorList);
}

// Every way the list lets the chosen model go asks first while its materials
// differ from its file: Cancel keeps aircraft, model and edits; No lets the
// edits go; Yes saves them first.
TEST_F(FormMainEditorTest, UnsavedEditsAreAskedForBeforeTheModelGoes) {
  using platform::TYesNoCancel;
  struct Case {
    const char* Way;
    std::function<void()> Leave;
    TYesNoCancel Answer;
    // With Set the edit was committed by buttonSaveMaterial; without it, it was only written live.
    // Both must count as unsaved until Save.
    bool Set;  // the edit committed with Set, else only written live
  };
  const auto chooseType = [this](const char* Type) {
    // findText returns -1 for an unknown text, so the types passed must be present in the filter
    // combo.
    const int index = Form->comboTypeFilter->findText(QString::fromUtf8(Type));
    Form->comboTypeFilter->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the user's choice is emitted by hand. The same
    // holds for checkVCMode's clicked below.
    emit Form->comboTypeFilter->activated(index);
  };
  const auto vcEditor = [this](bool On) {
    Form->checkVCMode->setChecked(On);
    emit Form->checkVCMode->clicked(On);
  };
  const std::function<void()> another = [this] { Choose(kSeaplane); };
  const std::function<void()> search = [this] { Form->editAircraftSearch->setText(QStringLiteral("sea")); };
  const std::function<void()> empty = [this] { ClickBelowTheRows(*Form); };
  const std::function<void()> type = [&] { chooseType("Vexa Seaplane"); };
  const std::function<void()> cockpit = [&] { vcEditor(true); };
  // Each way of leaving is tried with Cancel and with at least one of No or Yes. The cases follow
  // one another on the same window, so the stored value carries across them.
  const Case cases[] = {
      {"another aircraft", another, TYesNoCancel::Cancel, false},
      {"another aircraft", another, TYesNoCancel::No, true},
      {"another aircraft", another, TYesNoCancel::Yes, false},
      {"search", search, TYesNoCancel::Cancel, true},
      {"search", search, TYesNoCancel::Yes, true},
      {"empty part of the list", empty, TYesNoCancel::Cancel, false},
      {"empty part of the list", empty, TYesNoCancel::No, false},
      {"type filter", type, TYesNoCancel::Cancel, true},
      {"type filter", type, TYesNoCancel::No, false},
      {"VC Editor", cockpit, TYesNoCancel::Cancel, false},
      {"VC Editor", cockpit, TYesNoCancel::Yes, true},
  };
  Choose(kWhite);
  const content::TModelInformation* trainer = Form->SelectedModel();
  const content::TAircraftInformation* white = Form->SelectedAircraft();
  ASSERT_NE(trainer, nullptr);
  // The wings factor as last saved. It changes only in the Yes rounds.
  float stored = MaterialOf("vexa_wings_t.dds")->EnvironmentAmount();
  int round = 0;
  for (const Case& c : cases) {
    // The answer is printed as its integer value, because TYesNoCancel is an enum class.
    SCOPED_TRACE(::testing::Message() << c.Way << ", answer " << static_cast<int>(c.Answer) << (c.Set ? ", Set" : ""));
    // The white trainer, unfiltered, with the wings edited.
    Form->editAircraftSearch->setText(QString());
    chooseType("All");
    vcEditor(false);
    Choose(kWhite);
    ASSERT_EQ(Form->SelectedModel(), trainer);
    ASSERT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), stored);
    // Each round uses a new factor (0.125, 0.25, 0.375 and so on), so the edit differs from both
    // the stored value and every earlier edit.
    const float edited = EditWings(0.125 * ++round);
    ASSERT_NE(edited, stored);
    if (c.Set) emit Panel->buttonSaveMaterial->clicked();
    Dialogs.Calls.clear();
    Dialogs.ThreeWayAnswers = {c.Answer};
    const std::string cfg = Bytes(HostFile(trainer->CfgFile));
    // model.cfg changes only with the first save of an unmodified model, that is, when
    // OriginalModelName() is still empty. After a Yes has saved once, later Yes rounds leave
    // model.cfg alone.
    const bool firstSave = c.Answer == TYesNoCancel::Yes && trainer->OriginalModelName().empty();

    c.Leave();
    // Exactly one question: the way of leaving must not ask twice, and a second question would
    // find no queued answer.
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_TRUE(Dialogs.Calls[0].Question);
    EXPECT_EQ(Dialogs.Calls[0].Caption, kUnsavedChangesCaption);
    EXPECT_EQ(Dialogs.Calls[0].Text, kUnsavedChangesText);
    EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Warning);
    // Cancel must undo the leaving completely: the aircraft, row, subtitle, search text, type
    // filter, VC mode and the edit all stay as they were before.
    if (c.Answer == TYesNoCancel::Cancel) {
      EXPECT_EQ(Form->SelectedModel(), trainer);
      EXPECT_EQ(Form->SelectedAircraft(), white);
      EXPECT_EQ(Form->labelSubTitle->text(), QStringLiteral("Vexa Trainer White"));
      EXPECT_TRUE(Form->panelAircraftInfo->isVisible());
      EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), edited) << "the edit is kept";
      const QModelIndexList rows = Form->listAircrafts->selectionModel()->selectedRows();
      ASSERT_EQ(rows.size(), 1);
      EXPECT_EQ(rows.front().row(), kWhite);
      EXPECT_EQ(Form->editAircraftSearch->text(), QString());
      EXPECT_EQ(Form->comboTypeFilter->currentIndex(), 0);
      EXPECT_FALSE(Form->checkVCMode->isChecked());
      // The materials stay as edited: asked again, No lets them go.
      Dialogs.ThreeWayAnswers = {TYesNoCancel::No};
      Choose(kSeaplane);
      EXPECT_EQ(Dialogs.Calls.size(), 2u);
    } else {
      EXPECT_NE(Form->SelectedModel(), trainer);
      // After Yes the saved factor becomes the new stored value that the next round and the final
      // check expect.
      if (c.Answer == TYesNoCancel::Yes) stored = edited;
      EXPECT_EQ(Bytes(HostFile(trainer->CfgFile)) != cfg, firstSave) << "model.cfg changes with the first save only";
    }
  }
  // The file holds what was saved last.
  Form->editAircraftSearch->setText(QString());
  chooseType("All");
  vcEditor(false);
  Choose(kWhite);
  // The model is read again from disk, so this checks the file, not the material left in memory.
  EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), stored);
}

TEST_F(FormMainEditorTest, NoQuestionWhenNothingWouldBeLost) {
  Choose(kWhite);
  Choose(kSeaplane);
  Choose(kWhite);
  // Choosing white, the seaplane and white again with nothing edited has already passed without
  // any question, because Dialogs.Calls is never cleared in this test.
  const float stored = MaterialOf("vexa_wings_t.dds")->EnvironmentAmount();
  // Another livery of the same model keeps the model and its edits.
  const float edited = EditWings(1.625);
  Choose(kRed);
  // The red livery uses the same model as the white one, so its edits stay in memory with no
  // question.
  EXPECT_EQ(Form->SelectedModel(), Form->SelectedAircraft()->ModelItem);
  EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), edited);
  // An edit typed back to the stored value loses nothing.
  Panel->editReflectionIntensity->setText(FormatNumber(DecodeReflectivity(stored).Factor, 3));
  ASSERT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), stored);
  Choose(kWhite);
  Choose(kSeaplane);
  // Saved edits neither.
  Choose(kWhite);
  EditWings(1.625);
  // Set commits the edit and Save writes it, so the next move finds nothing unsaved.
  emit Panel->buttonSaveMaterial->clicked();
  emit Form->buttonSave->clicked();
  Choose(kSeaplane);
  // This covers every Choose above, because no call in this test cleared the recorded dialogs.
  EXPECT_TRUE(Dialogs.Calls.empty());
  Choose(kWhite);
  EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), edited);
}

// Closing the window asks the same question: Yes saves (a failed save keeps
// the window), No closes, Cancel keeps window and edits.
TEST_F(FormMainEditorTest, UnsavedEditsAreAskedForBeforeTheWindowCloses) {
  using platform::TYesNoCancel;
  struct Case {
    const char* Name;
    bool Edit;
    TYesNoCancel Answer;
    // Set only for the case where the first save, which writes model.cfg, must fail.
    bool ReadOnlyCfg;  // the (first) save must fail
    bool Closes;
    bool Saved;
  };
  // With nothing unsaved the window closes without asking. Cancel and a failed save keep it open,
  // while No and a successful Yes close it.
  const Case cases[] = {
      {"nothing unsaved", false, TYesNoCancel::Cancel, false, true, false},
      {"cancel", true, TYesNoCancel::Cancel, false, false, false},
      {"no", true, TYesNoCancel::No, false, true, false},
      {"save fails", true, TYesNoCancel::Yes, true, false, false},
      {"yes", true, TYesNoCancel::Yes, false, true, true},
  };
  Choose(kWhite);
  content::TModelInformation* trainer = Form->EditorHost().SelectedModel();
  ASSERT_NE(trainer, nullptr);
  ASSERT_TRUE(trainer->OriginalModelName().empty());
  const fs::path cfgFile = HostFile(trainer->CfgFile);
  const float stored = MaterialOf("vexa_wings_t.dds")->EnvironmentAmount();
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case that closed the window leaves it hidden, so it is shown again before the next round.
    Form->show();
    QApplication::processEvents();
    ASSERT_EQ(Form->SelectedModel(), trainer);
    // Only cases with Edit advance round, so the Yes case, the last one with an edit, saves factor
    // 1 + 0.125 × 4 = 1.5.
    const float edited = c.Edit ? EditWings(1 + 0.125 * ++round) : stored;
    if (c.Edit) {
      ASSERT_NE(edited, stored);
    }
    if (c.ReadOnlyCfg)
      fs::permissions(cfgFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                      fs::perm_options::replace);
    const std::string cfg = Bytes(cfgFile);
    Dialogs.Calls.clear();
    Dialogs.ThreeWayAnswers = {c.Answer};

    // close() returns whether the close was accepted, which the window decides after its question.
    EXPECT_EQ(Form->close(), c.Closes);
    EXPECT_EQ(Form->isVisible(), !c.Closes);
    if (!c.Edit) {
      EXPECT_TRUE(Dialogs.Calls.empty());
      continue;
    }
    ASSERT_GE(Dialogs.Calls.size(), 1u);
    EXPECT_TRUE(Dialogs.Calls[0].Question);
    EXPECT_EQ(Dialogs.Calls[0].Caption, kUnsavedChangesCaption);
    EXPECT_EQ(Dialogs.Calls[0].Text, kUnsavedChangesText);
    EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Warning);
    if (c.ReadOnlyCfg) {
      // A failed save adds a second, error dialog naming model.cfg. Write permission is then given
      // back for the following rounds.
      ASSERT_EQ(Dialogs.Calls.size(), 2u);
      EXPECT_EQ(Dialogs.Calls[1].Text, ReadOnlyFileText(trainer->CfgFile));
      fs::permissions(cfgFile, fs::perms::owner_write, fs::perm_options::add);
    } else {
      EXPECT_EQ(Dialogs.Calls.size(), 1u);
    }
    EXPECT_EQ(Bytes(cfgFile) != cfg, c.Saved) << "model.cfg changes with the first save";
    // A successful first save both rewrites model.cfg and sets OriginalModelName(), so these two
    // checks move together.
    EXPECT_EQ(!trainer->OriginalModelName().empty(), c.Saved);
    if (!c.Closes) {
      EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), edited) << "the edit is kept";
      // Let the edit go for the next round.
      Panel->editReflectionIntensity->setText(FormatNumber(DecodeReflectivity(stored).Factor, 3));
      ASSERT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), stored);
    }
  }
  // The saved copy holds the last edit: another window reads it.
  Form.reset();
  Dialogs.Calls.clear();
  Form = std::make_unique<TFormMain>(TFormMainServices{*Environment, Dialogs, Root / "program"});
  Panel = Form->panelLeftGroup;
  Choose(kWhite);
  // The value saved in the Yes round, the last one with an edit, is read back: round is 4, so the
  // factor is 1.5.
  EXPECT_EQ(DecodeReflectivity(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount()).Factor, 1 + 0.125f * round);
}

// A desktop without an opener: the texture menu says which file it could not
// open and why, where before only a line went to stderr.
TEST_F(FormMainEditorTest, TheTextureMenuSaysWhyNothingOpened) {
  // PATH leads to no program while the test runs.
  const TPathOnly aside(Root / "no-programs");
  // TPathOnly made an empty folder the only PATH entry, so the texture menu cannot find xdg-open.
  Choose(kWhite);
  ChooseTextures({"vexa_wings_t.dds"});
  SelectAllSummaryRows();
  Dialogs.Calls.clear();
  // folder true asks to show the texture's folder and false asks to open the texture. Each must
  // give one error dialog naming the file and the reason.
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "viewer");
    Dialogs.Calls.clear();
    Form->Actions->OpenMaterialTexture(TTextureKind::Diffuse, folder);
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    const std::string& text = Dialogs.Calls[0].Text;
    EXPECT_NE(text.find("vexa_wings_t.dds"), std::string::npos) << text;
    EXPECT_NE(text.find(folder ? "could not be shown: " : "could not be opened: "), std::string::npos) << text;
    EXPECT_NE(text.find("xdg-open was not found"), std::string::npos) << text;
    EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
  }
}

// Windows will not replace a read-only file: Save and Restore refuse, name
// the file and change nothing; the unsaved edits stay.
TEST_F(FormMainEditorTest, ReadOnlyFilesAreNeverReplaced) {
  // Replaces all permissions with read-only for owner, group and others, so the save cannot write
  // that file.
  const auto readOnly = [this](const std::string& WindowsPath) {
    fs::permissions(HostFile(WindowsPath), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
  };
  // Save would replace model.cfg (the first save) or the modified copy.
  for (const int row : {kWhite, kCourier}) {
    SCOPED_TRACE(row);
    Choose(row);
    content::TModelInformation* model = Form->EditorHost().SelectedModel();
    const bool first = model->OriginalModelName().empty();
    const std::string file = first ? model->CfgFile : model->FullFileName();
    const fs::path copy = HostFile(ModifiedFileName(model->OriginalFullFileName()));
    // An unsaved model has no modified copy yet, so there is nothing to read before.
    const std::string before = first ? std::string() : Bytes(copy);
    const std::string cfg = Bytes(HostFile(model->CfgFile));
    readOnly(file);
    const float edited = EditWings(1.625);
    emit Panel->buttonSaveMaterial->clicked();
    Dialogs.Calls.clear();

    emit Form->buttonSave->clicked();
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_FALSE(Dialogs.Calls[0].Question);
    EXPECT_EQ(Dialogs.Calls[0].Text, ReadOnlyFileText(file));
    EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
    EXPECT_TRUE(Form->buttonSave->font().bold()) << "still to be saved";
    // Saving on the way out fails the same way: the model stays.
    Dialogs.ThreeWayAnswers = {platform::TYesNoCancel::Yes};
    Choose(kSeaplane);
    // After the Save error (Calls[0]), leaving with Yes adds the question (Calls[1]) and the same
    // read-only error (Calls[2]). The model and its edit stay.
    ASSERT_EQ(Dialogs.Calls.size(), 3u);
    EXPECT_EQ(Dialogs.Calls[2].Text, ReadOnlyFileText(file));
    EXPECT_EQ(Form->SelectedModel(), model);
    EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), edited);
    EXPECT_EQ(Bytes(HostFile(model->CfgFile)), cfg);
    EXPECT_EQ(fs::exists(copy), !first);
    if (!first) {
      EXPECT_EQ(Bytes(copy), before);
    }
    // No lets the edit go, so the next row and the Restore part start without pending edits.
    Dialogs.ThreeWayAnswers = {platform::TYesNoCancel::No};
    Choose(kSeaplane);
  }

  // Restore would replace model.cfg: refused before its question. Save, which
  // only replaces the copy now, still saves.
  Choose(kCourier);
  content::TModelInformation* courier = Form->EditorHost().SelectedModel();
  // The loop's Courier round left the modified copy read-only. Making it writable again lets the
  // later Save succeed.
  fs::permissions(HostFile(courier->FullFileName()), fs::perms::owner_write, fs::perm_options::add);
  const std::string cfg = Bytes(HostFile(courier->CfgFile));
  readOnly(courier->CfgFile);
  Dialogs.Calls.clear();
  emit Form->buttonRestore->clicked();
  // Restore refuses before asking its question, so the only dialog is the read-only error.
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_FALSE(Dialogs.Calls[0].Question);
  EXPECT_EQ(Dialogs.Calls[0].Text, ReadOnlyFileText(courier->CfgFile));
  EXPECT_TRUE(Form->buttonRestore->isEnabled());
  EXPECT_EQ(Bytes(HostFile(courier->CfgFile)), cfg);
  EditWings(2.25);
  emit Panel->buttonSaveMaterial->clicked();
  emit Form->buttonSave->clicked();
  // The Save after Restore adds no dialog, and the bold font clears, so the copy was written.
  EXPECT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_FALSE(Form->buttonSave->font().bold());
}

// A file-size limit (ulimit -f 4) fails a Save like a full disk: the message
// names the copy and the reason, nothing half-written stays beside the model,
// the edit and model.cfg stay; without the limit the same Save goes through.
TEST_F(FormMainEditorTest, AFileSizeLimitFailsTheSaveLikeAFullDisk) {
  // As the program does at its start.
  platform::IgnoreFileSizeLimitSignal();
  // The program ignores the file-size signal at its start, as done just above. The over-limit
  // write therefore fails with an error instead of ending the process.
  Choose(kWhite);
  content::TModelInformation* trainer = Form->EditorHost().SelectedModel();
  ASSERT_TRUE(trainer->OriginalModelName().empty());
  const fs::path model = HostFile(trainer->FullFileName());
  // The copy is about the model's size, so a 4096-byte limit makes its write fail part way.
  ASSERT_GT(fs::file_size(model), 4096u) << "the model must exceed the limit";
  const fs::path copy = HostFile(ModifiedFileName(trainer->OriginalFullFileName()));
  const std::string cfg = Bytes(HostFile(trainer->CfgFile));
  // Lists the names in the model's folder, so any file the failed save left there shows as a
  // difference.
  const auto folderEntries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(model.parent_path())) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> before = folderEntries();
  const float edited = EditWings(1.375);
  emit Panel->buttonSaveMaterial->clicked();
  Dialogs.Calls.clear();
  {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, and only around the Save click. It is restored before any
    // assertion runs.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    emit Form->buttonSave->clicked();
    ::setrlimit(RLIMIT_FSIZE, &saved);
  }
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_FALSE(Dialogs.Calls[0].Question);
  EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
  const std::string& text = Dialogs.Calls[0].Text;
  EXPECT_NE(text.find(ModifiedFileName(trainer->OriginalFullFileName())), std::string::npos) << text;
  // The reason text is the system's message for the failed write, appended after the copy's name.
  EXPECT_NE(text.find(": File too large"), std::string::npos) << text;
  EXPECT_EQ(folderEntries(), before) << "nothing is left beside the model";
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(Bytes(HostFile(trainer->CfgFile)), cfg);
  EXPECT_TRUE(trainer->OriginalModelName().empty());
  EXPECT_EQ(Form->SelectedModel(), trainer);
  EXPECT_EQ(MaterialOf("vexa_wings_t.dds")->EnvironmentAmount(), edited) << "the edit is kept";
  EXPECT_TRUE(Form->buttonSave->font().bold()) << "still to be saved";

  // The same Save without the limit adds no dialog, writes the copy and marks the model as
  // modified.
  emit Form->buttonSave->clicked();
  EXPECT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_TRUE(fs::exists(copy));
  EXPECT_FALSE(trainer->OriginalModelName().empty());
}

// "Open ... Folder" hands the texture's folder to xdg-open when the file
// manager does not answer over D-Bus, and says when xdg-open failed and why,
// once it has ended (it may run as long as what it opened).
TEST_F(FormMainEditorTest, OpenFolderSaysWhenTheDesktopCouldNotShowIt) {
  // PATH leads only to a fake xdg-open (no dbus-send) while the test runs.
  const fs::path tools = Root / "tools";
  // The tools folder is created by TPathOnly, so it must exist before the fake xdg-open is written
  // into it below.
  const TPathOnly aside(tools);
  const fs::path opened = Root / "opened";
  Choose(kWhite);
  ChooseTextures({"vexa_wings_t.dds"});
  SelectAllSummaryRows();
  struct Case {
    const char* Body;
    const char* Reason;
  } const cases[] = {
      {"exit 3", "no program to open this kind of file was found (xdg-open exit code 3)"},
      {"exit 4", "the program that opens it failed (xdg-open exit code 4)"},
      {"kill -9 $$", "the desktop's opener (xdg-open) ended abnormally"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    const fs::path tool = tools / "xdg-open";
    // The fake opener writes its argument to a .part file and then renames it. The test therefore
    // never reads a half-written name. It then runs the case's Body to end with that exit code or
    // signal.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened.string() << ".part\"\n"
                        << "/bin/mv \"" << opened.string() << ".part\" \"" << opened.string() << "\"\n"
                        << c.Body << "\n";
    ::chmod(tool.c_str(), 0755);
    fs::remove(opened);
    Dialogs.Calls.clear();
    Form->Actions->OpenMaterialTexture(TTextureKind::Diffuse, true);
    // The call returns before the opener ends: its end comes through the event loop.
    const QDeadlineTimer guard(60000);
    while (!fs::exists(opened) && !guard.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(fs::exists(opened)) << "xdg-open never ran";
    // The opener was given a folder, and that folder must hold the texture file.
    const fs::path texture = fs::path(Bytes(opened)) / "vexa_wings_t.dds";
    EXPECT_TRUE(fs::is_regular_file(texture)) << "xdg-open was given " << Bytes(opened);
    while (Dialogs.Calls.empty() && !guard.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Text, NotOpenedText(texture, true, c.Reason));
    EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
  }
}

// With unsaved edits, a move through the list with the arrow keys to another
// model (the trainer's red livery up to the seaplane) asks once.
TEST_F(FormMainEditorTest, AKeyboardMoveThroughTheListAsksOnce) {
  using platform::TYesNoCancel;
  QTreeView* list = Form->listAircrafts;
  list->setFocus();
  // The red row becomes both current and selected, so the Up key moves from it to the seaplane row
  // (kRed 2 to kSeaplane 1).
  list->selectionModel()->setCurrentIndex(list->model()->index(kRed, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  QApplication::processEvents();
  const content::TModelInformation* trainer = Form->SelectedModel();
  ASSERT_NE(trainer, nullptr);
  for (const TYesNoCancel answer : {TYesNoCancel::Cancel, TYesNoCancel::No}) {
    SCOPED_TRACE(static_cast<int>(answer));
    EditWings(answer == TYesNoCancel::Cancel ? 1.375 : 1.5);
    Dialogs.Calls.clear();
    // Two answers are queued so that a second question would be answered too and would show as a
    // second call, which the check below rejects.
    Dialogs.ThreeWayAnswers = {answer, answer};
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
      QKeyEvent key(type, Qt::Key_Up, Qt::NoModifier);
      QApplication::sendEvent(list, &key);
    }
    QApplication::processEvents();
    EXPECT_EQ(Dialogs.Calls.size(), 1u);
    // Cancel keeps the trainer and the red row. No moves to the seaplane. The second round starts
    // from red again because Cancel kept it.
    EXPECT_EQ(Form->SelectedModel() == trainer, answer == TYesNoCancel::Cancel);
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().row(), answer == TYesNoCancel::Cancel ? kRed : kSeaplane);
  }
}

}  // namespace
}  // namespace lumvex::ui
