// Lumvex's main window on the demo installation (Qt's offscreen platform):
// start-up, the aircraft list with its search and type filter, and the log
// window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "content/content_environment.h"
#include "content/model_locations.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "platform/dialogs.h"
#include "scripted_dialogs.h"
#include "ui/AircraftListModel.h"
#include "ui/FormLog.h"
#include "ui/FormMain.h"
#include "ui/FrameMaterialEditor.h"
#include "ui/MaterialActions.h"
#include "ui/Program.h"

namespace lumvex::ui {
namespace {

namespace fs = std::filesystem;

using testing::TScriptedDialogs;

using Rows = std::vector<std::pair<std::string, std::string>>;

// Gives each test its own program folder, holding only the asset pack the window checks for, and a
// content environment on the demo prefix.
class FormMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after the suite and test, for example
    // FormMainTest.SearchWordsAndTypeFilter under the build's lumvex folder.
    FProgram = fs::path(VX_FIXTURE_BUILD_DIR) / "lumvex" / (std::string(info->test_suite_name()) + "." + info->name());
    // Removes what an earlier run left before the folder is recreated.
    fs::remove_all(FProgram);
    fs::create_directories(FProgram / "assets");
    // The window only asks whether the pack is there.
    std::ofstream(FProgram / "assets" / "assets.pack") << "pack";
    // A test may replace Environment before calling Start, which always uses the current one.
    Environment = std::make_unique<content::TContentEnvironment>(VX_DEMO_PREFIX, "demo");
  }
  // The window goes first, then the folder it was started in.
  void TearDown() override {
    Form.reset();
    fs::remove_all(FProgram);
  }

  void Start() {
    Form = std::make_unique<TFormMain>(TFormMainServices{*Environment, Dialogs, FProgram});
    Form->show();
    QApplication::processEvents();
  }

  // Reads the display text of the first two columns of every row the view's model holds, so the
  // rows reflect any filter in force.
  Rows ListRows() const {
    Rows rows;
    QAbstractItemModel* model = Form->listAircrafts->model();
    for (int row = 0; row < model->rowCount(); ++row)
      rows.emplace_back(model->index(row, 0).data().toString().toStdString(),
                        model->index(row, 1).data().toString().toStdString());
    return rows;
  }

  QVariant Cell(int Row, int Column, int Role) const {
    return Form->listAircrafts->model()->index(Row, Column).data(Role);
  }

  // What a user's choice in the drop-down list does.
  void ChooseType(const QString& Text) {
    const int index = Form->comboTypeFilter->findText(Text);
    ASSERT_GE(index, 0) << Text.toStdString();
    Form->comboTypeFilter->setCurrentIndex(index);
    emit Form->comboTypeFilter->activated(index);
  }

  fs::path FProgram;
  TScriptedDialogs Dialogs;
  std::unique_ptr<content::TContentEnvironment> Environment;
  std::unique_ptr<TFormMain> Form;
};

// The expected order; the first column holds the name and the second the model type.
const Rows kAllRows = {
    {"Vexa Courier", "Courier"}, {"Vexa Seaplane", "Seaplane"}, {"Red", "Trainer"}, {"White", "Trainer"}};

TEST_F(FormMainTest, ListsTheInstalledAircraftSortedAndShaded) {
  Start();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Lumvex"));
  EXPECT_EQ(QApplication::applicationName(), QStringLiteral("Lumvex"));
  EXPECT_TRUE(Dialogs.Calls.empty());
  EXPECT_EQ(ListRows(), kAllRows);
  EXPECT_EQ(Form->listAircrafts->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
  EXPECT_EQ(Form->listAircrafts->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Model Type"));

  // Groups of one UI type are shaded in turn; the courier's model is modified.
  const std::vector<bool> shaded = {false, true, false, false};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(Cell(row, 0, Qt::BackgroundRole).isValid(), shaded[static_cast<std::size_t>(row)]) << row;
    if (shaded[static_cast<std::size_t>(row)]) {
      EXPECT_EQ(Cell(row, 1, Qt::BackgroundRole).value<QColor>(), QColor(230, 230, 230));
    }
    // The second column of the modified courier gets its own colour; every other row is grey.
    EXPECT_EQ(Cell(row, 1, Qt::ForegroundRole).value<QColor>(),
              row == 0 ? QColor(154, 72, 0) : QColor(128, 128, 128))
        << row;
  }

  QStringList types;
  for (int i = 0; i < Form->comboTypeFilter->count(); ++i) types << Form->comboTypeFilter->itemText(i);
  // The filter offers All and then one entry for each type.
  EXPECT_EQ(types, (QStringList{"All", "Vexa Courier", "Vexa Seaplane", "Vexa Trainer"}));
  EXPECT_EQ(Form->comboTypeFilter->currentIndex(), 0);
  EXPECT_EQ(Form->listModels->count(), 3);
  EXPECT_FALSE(Form->listModels->isVisible());
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible()) << "no model chosen yet";
  EXPECT_EQ(Form->Aircraft().VCList().size(), 1u) << "the trainer's virtual cockpit";
}

TEST_F(FormMainTest, SearchWordsAndTypeFilter) {
  Start();
  struct Case {
    const char* search;
    const char* type;
    Rows rows;
  };
  // Extra spaces and letter case are ignored, and every word must match within one entry's fields.
  const Case cases[] = {
      {"  vexa   COURIER ", "All", {kAllRows[0]}},
      {"trainer", "All", {kAllRows[2], kAllRows[3]}},
      {"red trainer", "All", {kAllRows[2]}},
      {"seaplane courier", "All", {}},  // never matched across entries or fields
      {"", "Vexa Trainer", {kAllRows[2], kAllRows[3]}},
      {"white", "Vexa Trainer", {kAllRows[3]}},
      {"white", "Vexa Seaplane", {}},
      {"", "All", kAllRows},
  };
  // Each case sets both the type and the search text, so the last case restores the full list.
  for (const Case& c : cases) {
    ChooseType(QString::fromUtf8(c.type));
    Form->editAircraftSearch->setText(QString::fromUtf8(c.search));
    EXPECT_EQ(ListRows(), c.rows) << '"' << c.search << "\" / " << c.type;
  }
}

TEST_F(FormMainTest, OnlyTheUsersTypeChoiceFilters) {
  Start();
  // A choice made by code raises no change, as the list box it stands for.
  Form->comboTypeFilter->setCurrentIndex(Form->comboTypeFilter->findText(QStringLiteral("Vexa Seaplane")));
  EXPECT_EQ(ListRows(), kAllRows);
  ChooseType(QStringLiteral("Vexa Seaplane"));
  EXPECT_EQ(ListRows(), Rows{kAllRows[1]});
}

TEST_F(FormMainTest, ChangingSearchOrFilterHidesTheAircraftPanel) {
  Start();
  // As after choosing a model: the panel is up.
  Form->panelAircraftInfo->show();
  Form->editAircraftSearch->setText(QStringLiteral("vexa"));
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible()) << "hidden even though the aircraft are still listed";
  Form->panelAircraftInfo->show();
  ChooseType(QStringLiteral("All"));
  EXPECT_FALSE(Form->panelAircraftInfo->isVisible());
  EXPECT_EQ(Form->SelectedModel(), nullptr);
}

// A prefix the simulator is not found in: the list is empty or holds only
// the add-on packages' aircraft, and a message says what is missing and where.
TEST_F(FormMainTest, APrefixWithoutTheSimulatorSaysWhatIsMissing) {
  // Lies inside the program folder, so TearDown removes it too.
  const fs::path prefix = FProgram / "wineprefix";
  const content::TContentEnvironment demo(VX_DEMO_PREFIX, "demo");
  const std::string setupPath = content::locations::ReadSetupPath(demo.Registry(), content::kSimulatorKey);
  ASSERT_FALSE(setupPath.empty());
  // Drops the last character of SetupPath, which the messages show as the folder without its final
  // separator.
  const std::string simulator = setupPath.substr(0, setupPath.size() - 1);
  // Where a Windows path of the demo installation lies in this test's copy.
  const auto hostOf = [&](const std::string& WindowsPath) {
    // Maps a Windows path to a host path through the demo's file system, then rebases it from the
    // demo prefix onto this test's copy. The result of ToHost is used without a check.
    return prefix / demo.Files()->ToHost(WindowsPath)->lexically_relative(VX_DEMO_PREFIX);
  };
  // The simulator's key as system.reg writes its section: "[SOFTWARE\\...]".
  std::string section = "[";
  for (const char c : std::string_view(content::kSimulatorKey).substr(1, content::kSimulatorKey.size() - 2))
    section += c == '\\' ? std::string("\\\\") : std::string(1, c);
  section += "]";
  const auto dropKey = [&] {
    std::ifstream in(prefix / "system.reg");
    std::ostringstream kept;
    bool dropping = false, dropped = false;
    for (std::string line; std::getline(in, line);) {
      // A line starting with '[' opens a section. Dropping begins for any section starting with
      // the simulator's, compared case-insensitively, so subkeys go too. It ends at the next
      // section that does not match.
      if (!line.empty() && line[0] == '[')
        dropping = QString::fromStdString(line).startsWith(QString::fromStdString(section), Qt::CaseInsensitive);
      dropped = dropped || dropping;
      if (!dropping) kept << line << "\n";
    }
    // The input is closed before the same file is written anew.
    in.close();
    // Fails only the lambda, which returns early, when no matching section was found.
    ASSERT_TRUE(dropped) << section;
    std::ofstream(prefix / "system.reg") << kept.str();
  };
  const std::string shortList = ": only the aircraft of add-on packages are listed.";
  const Rows addOns = {{"Vexa Seaplane", "Seaplane"}};
  struct Case {
    const char* Name;
    std::function<void()> Break;
    std::string Text;
    Rows Listed;
  } const cases[] = {
      {"no prefix folder", [] {},
       "The Wine prefix " + prefix.string() +
           " does not exist, so no aircraft can be listed. Set WINEPREFIX to the prefix the simulator is installed in.",
       {}},
      {"no key", dropKey,
       "The registry of the Wine prefix " + prefix.string() + " has no key HKEY_LOCAL_MACHINE" +
           std::string(content::kSimulatorKey.substr(0, content::kSimulatorKey.size() - 1)) +
           " naming the simulator's folder (SetupPath)" + shortList,
       addOns},
      {"no simulator folder", [&] { fs::rename(hostOf(simulator), hostOf(simulator + " moved")); },
       "The simulator's folder " + simulator + " (" + hostOf(simulator).string() + ") does not exist" + shortList,
       addOns},
      {"no SimObjects folder", [&] { fs::remove_all(hostOf(setupPath + "SimObjects")); },
       "The simulator's folder " + setupPath + "SimObjects (" + hostOf(setupPath + "SimObjects").string() +
           ") does not exist" + shortList,
       addOns},
  };
  // Each case starts over: no window, no recorded dialogs and no prefix. Only cases that expect
  // listed aircraft copy the demo, so in the first case the prefix stays absent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Form.reset();
    Dialogs.Calls.clear();
    fs::remove_all(prefix);
    if (c.Listed != Rows{}) {
      fs::copy(VX_DEMO_PREFIX, prefix, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    c.Break();
    // The environment is rebuilt on the broken prefix before the window starts.
    Environment = std::make_unique<content::TContentEnvironment>(prefix, "demo");
    Start();
    ASSERT_EQ(Dialogs.Calls.size(), 1u);
    EXPECT_EQ(Dialogs.Calls[0].Caption, kAppTitle);
    EXPECT_EQ(Dialogs.Calls[0].Text, c.Text);
    EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Warning);
    EXPECT_FALSE(Dialogs.Calls[0].Question);
    // Without the simulator the add-on seaplane is still listed.
    EXPECT_EQ(ListRows(), c.Listed);
  }
}

TEST_F(FormMainTest, MissingAssetPackEndsTheStartBeforeAnyWindow) {
  fs::remove_all(FProgram / "assets");
  // RunProgram returns the exit code instead of showing a window; without the pack it must be the
  // startup failure code.
  const int result = RunProgram(*qApp, TProgramServices{*Environment, Dialogs, FProgram});
  EXPECT_NE(result, 0);
  EXPECT_EQ(result, kStartupFailedExitCode);
  ASSERT_EQ(Dialogs.Calls.size(), 1u);
  EXPECT_EQ(Dialogs.Calls[0].Caption, "Startup failed");
  EXPECT_EQ(Dialogs.Calls[0].Text,
            "The required file \"assets.pack\" in the sub folder \"assets\" does not exist.");
  EXPECT_EQ(Dialogs.Calls[0].Icon, platform::TDialogIcon::Error);
  // No top-level window may be left visible after the failed start.
  for (QWidget* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->isVisible()) << widget->objectName().toStdString();
  EXPECT_EQ(FormLog(), nullptr) << "the log window comes after the main window";
}

// ------------------------------------------------------------------ the log

// Reads the trainer's model with the log window's context.
std::unique_ptr<content::TCompleteModelData> ReadDemoModel(std::unique_ptr<content::TLogContext> Log) {
  const fs::path file = fs::path(VX_DEMO_PREFIX) / "drive_c" / "Program Files" / "Lockheed Martin" / "Prepar3D v4" /
                        "SimObjects" / "Airplanes" / "Vexa Trainer" / "model" / "Trainer.mdl";
  auto model = std::make_unique<content::TCompleteModelData>();
  content::TModelFileHandler handler(std::move(Log), content::TMemoryModelStream::FromFile(file));
  EXPECT_TRUE(handler.ReadMaterials(model->Textures, model->Materials, model.get()));
  return model;
}

class TRecordingLog final : public content::TLogContext {
 public:
  // Keeps each logged message as one line, for comparison with the log window.
  void Log(const std::string& msg) override { Lines << QString::fromStdString(msg); }
  QStringList Lines;
};

std::vector<std::string> MenuItems(const QMenu* Menu) {
  std::vector<std::string> items;
  // Separators are written as "-", so a menu's layout compares as one list.
  for (const QAction* a : Menu->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return items;
}

TEST_F(FormMainTest, TheMaterialEditorPageHoldsThePanelAndTheActionsMenus) {
  Start();
  // The editing panel is found by its object name on the material editor page.
  auto* panel = Form->tabMaterialEditor->findChild<TFrameMaterialEditor*>(QStringLiteral("panelLeftGroup"));
  ASSERT_NE(panel, nullptr);
  for (const char* name : {"listDiffuseTextures", "listDiffuseSummary", "checkUseP3DReflections",
                           "comboReflectionScale", "editReflectionIntensity", "checkMetalWorkflow", "comboPbrSmoothing",
                           "comboRoughnessMode", "editPercipitationOffset", "comboGlossinessGamma",
                           "checkPercipDependend", "editMaterialScript", "buttonSaveMaterial", "buttonCancelEdit"})
    EXPECT_NE(panel->findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
  EXPECT_NE(Form->tabMaterialEditor->findChild<QWidget*>(QStringLiteral("panelRenderer")), nullptr);

  const QMenu* actions = Form->buttonActions->menu();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(MenuItems(actions), (std::vector<std::string>{"Enable Reflections", "-", "Export Profile...",
                                                          "Import Profile...", "-", "Copy to selected textures..."}));
  // The first action, Enable Reflections, carries its own submenu.
  EXPECT_EQ(MenuItems(actions->actions().front()->menu()),
            (std::vector<std::string>{"On Environment Materials", "On All Materials"}));
  EXPECT_EQ(MenuItems(panel->popupMaterial),
            (std::vector<std::string>{"Open Diffuse Texture", "Open Diffuse Folder", "-", "Open Specular Texture",
                                      "Open Specular Folder", "-", "Open Bump Map Texture", "Open Bump Map Folder"}));

  // With no model chosen the actions do nothing.
  Form->Actions->buttonSaveClick();
  Form->Actions->OnAllMaterials1Click();
  EXPECT_TRUE(Dialogs.Calls.empty());

  // A pending save turns the Save button's font bold and underlined together, and clearing it
  // turns both off.
  Form->SetSavePending(true);
  EXPECT_TRUE(Form->buttonSave->font().bold());
  EXPECT_TRUE(Form->buttonSave->font().underline());
  Form->SetSavePending(false);
  EXPECT_FALSE(Form->buttonSave->font().bold());
  EXPECT_FALSE(Form->buttonSave->font().underline());
}

TEST(FormLogTest, KeepsLinesOnlyWhileVisible) {
  TFormLog log;
  // Constructing the log window makes it the one FormLog() returns.
  ASSERT_EQ(FormLog(), &log);
  EXPECT_EQ(log.windowTitle(), QStringLiteral("Log"));
  EXPECT_FALSE(log.isVisible()) << "made hidden";

  // While the log window is hidden, a read through its context leaves the memo empty.
  auto model = ReadDemoModel(std::make_unique<TWindowLogContext>());
  EXPECT_EQ(model->Materials.size(), 5u);
  EXPECT_TRUE(log.memoLog->toPlainText().isEmpty());

  // Reading the same file through a recording log yields the lines the window should show.
  TRecordingLog expected;
  ReadDemoModel(expected.Proxy());
  // More than three lines make the comparison meaningful.
  ASSERT_GT(expected.Lines.size(), 3);
  log.show();
  ReadDemoModel(std::make_unique<TWindowLogContext>());
  AppendToLogWindow("Reading done");
  // The window shows the read's lines and the appended line, joined by newlines.
  EXPECT_EQ(log.memoLog->toPlainText(), (expected.Lines + QStringList{"Reading done"}).join(QLatin1Char('\n')));

  log.hide();
  // Once hidden again, the window drops new lines.
  AppendToLogWindow("dropped");
  EXPECT_FALSE(log.memoLog->toPlainText().contains(QStringLiteral("dropped")));
}

}  // namespace
}  // namespace lumvex::ui
