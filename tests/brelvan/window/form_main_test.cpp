// The main window on a demo installation: start state, title, presets, the
// close question, a failed start, and whole applies and restores.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Logic.AircraftScanner.h"
#include "ui/Frames.h"
#include "ui/UIManager.h"
#include "window_fixture.h"

namespace brelvan::test {
namespace {

using ui::TYesNoCancel;

std::vector<std::string> RegularFiles(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) out.push_back(entry.path().filename().string());
  return out;
}

// On the demo installation the window opens with General selected and the nine tweak groups after
// it in a fixed order. General's five pages show without checkboxes, and the About page is visible
// with its warning hidden. The window is ready, Apply is enabled on F9, and Save stays disabled
// until a preset file becomes current.
TEST_F(WindowTest, StartsOnTheAboutPageOfGeneral) {
  Start();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Brelvan"));
  // General leads the list as a literal string. The other captions come from GroupCaption, so a
  // caption change follows through while the order stays pinned.
  std::vector<std::string> groups = {"General"};
  for (auto group : {TGroupNameType::gnClouds, TGroupNameType::gnLighting, TGroupNameType::gnAtmosphere,
                     TGroupNameType::gnWater, TGroupNameType::gnHDRPostProcess, TGroupNameType::gnCustomPostProcess,
                     TGroupNameType::gnMarvotAdjust, TGroupNameType::gnMarvotOptimize, TGroupNameType::gnReflections})
    groups.emplace_back(GroupCaption(group));
  EXPECT_EQ(Form->Groups().Items(), groups);
  EXPECT_EQ(Form->Groups().SelectedIndex(), 0);

  // General holds pages rather than tweaks, which is why there are exactly five rows and no
  // checkboxes.
  QListWidget* entries = Form->Categories().ListBox();
  ASSERT_EQ(entries->count(), 5);
  const char* captions[] = {"About", "Preset Comment", "Status", "Check for new Version", "Change Log"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entries->item(i)->text().toStdString(), captions[i]);
  EXPECT_FALSE(Form->Categories().HasCheckboxes());
  EXPECT_EQ(Form->Categories().SelectedIndex(), 0);
  // The page's list text is only "About", so the subtitle comes from the part of the item's text
  // after its first bar, as the widget tests show.
  EXPECT_EQ(Form->GroupContent().Title(), QStringLiteral("ABOUT"));
  EXPECT_EQ(Form->GroupContent().SubTitle(), QStringLiteral("General Information"));
  ASSERT_EQ(Form->VisibleFrame(), &Form->FrameAbout());
  EXPECT_TRUE(Form->FrameAbout().isVisible());
  EXPECT_TRUE(Form->FrameAbout().WarningLabel()->isHidden());

  // The log text is streamed on failure, so a start that did not become ready shows its reason.
  EXPECT_TRUE(Form->IsReady()) << LogText();
  EXPECT_TRUE(Form->ActionPresetApply->isEnabled());
  EXPECT_EQ(Form->ActionPresetApply->shortcut(), QKeySequence(Qt::Key_F9));
  EXPECT_FALSE(Form->ActionPresetSave->isEnabled()) << "no current preset file yet";
  // The folder-found log line confirms the copied demo prefix was recognised during start.
  EXPECT_NE(LogText().find("P3D folder found"), std::string::npos);
}

// Page index 2 of General is Status. Its frame comes back as a pointer, so it is checked for null
// before use. Switching to a tweak group hides every page frame, turns checkboxes on, selects the
// first tweak and titles the area with its upper-cased name.
TEST_F(WindowTest, PagesAndTweakEntriesFillTheContentArea) {
  Start();
  Form->Categories().SetSelectedIndex(2);
  EXPECT_EQ(Form->GroupContent().Title(), QStringLiteral("STATUS"));
  ASSERT_NE(Form->FrameStatus(), nullptr);
  EXPECT_EQ(Form->VisibleFrame(), Form->FrameStatus());
  EXPECT_FALSE(Form->FrameAbout().isVisible());

  SelectGroup(std::string(GroupCaption(TGroupNameType::gnClouds)));
  EXPECT_TRUE(Form->Categories().HasCheckboxes());
  EXPECT_EQ(Form->VisibleFrame(), nullptr);
  ASSERT_EQ(Form->Categories().SelectedIndex(), 0);
  // Category items carry an untyped Object pointer; in a tweak group it is the TModification, cast
  // back here.
  auto* tweak = static_cast<TModification*>(Form->Categories().Items()[0].Object);
  ASSERT_NE(tweak, nullptr);
  EXPECT_EQ(Form->GroupContent().Title(), QString::fromStdString(tweak->Name()).toUpper());
  // The two sides must agree: no displayed parameters means exactly one control (the notice), and
  // any parameters mean a count other than one.
  EXPECT_EQ(Form->Controller().DisplayParameters().empty(), Form->GroupContent().Controls().size() == 1);
}

// The title is the bare program name while untitled and nothing has changed. A change adds " *",
// and saving shows the path in brackets. A later change brings the star back, and Save clears it
// again.
TEST_F(WindowTest, TitleShowsThePresetFileAndAStarWhenChanged) {
  Start();
  SelectGroup(std::string(GroupCaption(TGroupNameType::gnClouds)));
  auto* tweak = static_cast<TModification*>(Form->Categories().Items()[0].Object);
  // The first cloud tweak must start inactive so the click below turns it on and counts as a
  // change.
  ASSERT_FALSE(tweak->Active());
  Form->Categories().ClickCheckbox(0);
  EXPECT_TRUE(tweak->Active());
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Brelvan *"));

  const fs::path file = Root() / "clouds.ini";
  Dialogs.SaveFile = file;
  // The scripted SaveFile answers the save dialog. SaveAs writes the file and makes it the current
  // preset, which also enables Save.
  Form->ActionPresetSaveAs->trigger();
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(Form->windowTitle().toStdString(), "Brelvan [" + file.string() + "]");
  EXPECT_TRUE(Form->ActionPresetSave->isEnabled());

  Form->Categories().ClickCheckbox(0);
  EXPECT_FALSE(tweak->Active());
  EXPECT_EQ(Form->windowTitle().toStdString(), "Brelvan [" + file.string() + "] *");
  Form->ActionPresetSave->trigger();
  EXPECT_EQ(Form->windowTitle().toStdString(), "Brelvan [" + file.string() + "]");
}

// SaveAs appends ".ini" unless the chosen name already ends in it, in any letter case. For
// example, "other.txt" becomes "other.txt.ini", while "upper.INI" and "mixed.Ini" are kept. The
// names without the suffix are never created.
TEST_F(WindowTest, SaveAsAppendsIniUnlessTheNameEndsInIt) {
  Start();
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {{"plain", "plain.ini"}, {"upper.INI", "upper.INI"}, {"other.txt", "other.txt.ini"},
               {"mixed.Ini", "mixed.Ini"}};
  for (const auto& c : cases) {
    Dialogs.SaveFile = Root() / c.chosen;
    Form->ActionPresetSaveAs->trigger();
    EXPECT_EQ(Form->Controller().CurrentPresetFile(), Root() / c.written) << c.chosen;
    EXPECT_TRUE(fs::exists(Root() / c.written)) << c.chosen;
  }
  EXPECT_FALSE(fs::exists(Root() / "plain"));
  EXPECT_FALSE(fs::exists(Root() / "other.txt"));
}

// The overwrite question is about the name after ".ini" is appended. Choosing "kept" asks about
// the existing "kept.ini"; No leaves its bytes untouched and Yes replaces them.
TEST_F(WindowTest, SaveAsAsksBeforeReplacingTheFileWithIniAppended) {
  Start();
  WriteBytes(Root() / "kept.ini", "[mine]\r\nx=1\r\n");
  Dialogs.SaveFile = Root() / "kept";
  Dialogs.YesNo = false;
  Form->ActionPresetSaveAs->trigger();
  // Count("ask") counts AskYesNo calls, so exactly one yes/no question was asked for the existing
  // file.
  EXPECT_EQ(Dialogs.Count("ask"), 1u);
  EXPECT_EQ(ReadBytes(Root() / "kept.ini"), "[mine]\r\nx=1\r\n");
  Dialogs.YesNo = true;
  Form->ActionPresetSaveAs->trigger();
  EXPECT_NE(ReadBytes(Root() / "kept.ini"), "[mine]\r\nx=1\r\n");
}

// Typing in the comment memo counts as a change. After saving, then changing both a tick and the
// memo, Open first asks the three-way question. Cancel stops before the file dialog. No discards
// the changes and loads the file, landing on General's Preset Comment page with the saved text and
// no star.
TEST_F(WindowTest, OpeningAPresetShowsItsCommentWithoutAStar) {
  Start();
  Form->FramePresetComments().Memo()->setPlainText(QStringLiteral("Evening light"));
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Brelvan *"));
  const fs::path file = Root() / "evening.ini";
  Dialogs.SaveFile = file;
  Form->ActionPresetSaveAs->trigger();

  // Change it, then open it again: the question comes first.
  SelectGroup(std::string(GroupCaption(TGroupNameType::gnClouds)));
  // The tick and the memo edit both make the preset dirty, so Open must ask before anything else.
  Form->Categories().ClickCheckbox(0);
  Form->FramePresetComments().Memo()->setPlainText(QStringLiteral("changed"));
  Dialogs.OpenFile = file;
  Dialogs.YesNoCancel = TYesNoCancel::Cancel;
  Form->ActionPresetOpen->trigger();
  EXPECT_EQ(Dialogs.Count("ask3"), 1u);
  EXPECT_EQ(Dialogs.Count("open"), 0u) << "Cancel stops before the file dialog";

  Dialogs.YesNoCancel = TYesNoCancel::No;
  Form->ActionPresetOpen->trigger();
  EXPECT_EQ(Dialogs.Count("open"), 1u);
  EXPECT_EQ(Form->windowTitle().toStdString(), "Brelvan [" + file.string() + "]");
  // Opening switches back to General (index 0) and to its Preset Comment page (index 1).
  EXPECT_EQ(Form->Groups().SelectedIndex(), 0);
  EXPECT_EQ(Form->Categories().SelectedIndex(), 1);
  EXPECT_EQ(Form->VisibleFrame(), &Form->FramePresetComments());
  EXPECT_EQ(Form->FramePresetComments().Memo()->toPlainText(), QStringLiteral("Evening light"));
  EXPECT_EQ(Form->GroupContent().Title(), QStringLiteral("PRESET COMMENT"));
}

// In the preset file, the Comment value joins lines with a separator marker. Loading turns that
// marker into a newline in the memo and CRLF in the model, and saving writes the marker back.
TEST_F(WindowTest, CommentLinesSurviveTheMemoAndASave) {
  Start();
  const fs::path file = Root() / "lines.ini";
  // A minimal preset with a version section and a comments section, using the CRLF line endings
  // the program writes.
  WriteBytes(file, "[KSV VERSION]\r\nPreset format=2\r\n[PRESET COMMENTS]\r\nComment=first~^#second\r\n");
  Dialogs.OpenFile = file;
  Form->ActionPresetOpen->trigger();
  EXPECT_EQ(Form->FramePresetComments().Memo()->toPlainText(), QStringLiteral("first\nsecond"));
  // The model keeps CRLF between comment lines, while the memo uses plain "\n".
  EXPECT_EQ(Form->Controller().ModificationList().Comment(), "first\r\nsecond");
  Form->ActionPresetSave->trigger();
  // The file's bytes go into the failure message, so a wrong separator is visible.
  EXPECT_NE(ReadBytes(file).find("Comment=first~^#second\r\n"), std::string::npos) << ReadBytes(file);

  // Lines typed into the memo are stored as lines too.
  Form->FramePresetComments().Memo()->setPlainText(QStringLiteral("one\ntwo"));
  Form->ActionPresetSave->trigger();
  EXPECT_NE(ReadBytes(file).find("Comment=one~^#two\r\n"), std::string::npos) << ReadBytes(file);
}

// Closing asks only when a preset file is current and changed. Untitled changes are dropped
// silently. With a saved file and a later change, Cancel keeps the window open, and Yes saves
// before closing.
TEST_F(WindowTest, ClosingAsksOnlyWhenAPresetFileWasChanged) {
  Start();
  SelectGroup(std::string(GroupCaption(TGroupNameType::gnClouds)));
  Form->Categories().ClickCheckbox(0);
  // close() returns true when the close is accepted.
  EXPECT_TRUE(Form->close()) << "no preset file: changes are dropped without a question";
  EXPECT_EQ(Dialogs.Count("ask3"), 0u);

  // The Form object outlives the accepted close, so it is shown again for the second half of the
  // test.
  Form->show();
  Dialogs.SaveFile = Root() / "close.ini";
  Form->ActionPresetSaveAs->trigger();
  Form->Categories().ClickCheckbox(0);
  Dialogs.YesNoCancel = TYesNoCancel::Cancel;
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->isVisible());
  ASSERT_EQ(Dialogs.Count("ask3"), 1u);
  // The last recorded call is the three-way question; its caption and text are fixed here.
  EXPECT_EQ(Dialogs.Calls.back().Caption, "Preset changed");
  EXPECT_EQ(Dialogs.Calls.back().Text,
            "The current preset has been changed. Do you want to save the changes first?");

  // The bytes are taken before answering Yes, so the comparison proves that Yes wrote the file.
  const std::string saved = ReadBytes(Root() / "close.ini");
  Dialogs.YesNoCancel = TYesNoCancel::Yes;
  EXPECT_TRUE(Form->close());
  EXPECT_NE(ReadBytes(Root() / "close.ini"), saved) << "Yes saves first";
}

// Start(false) builds on an empty prefix, so initialisation fails. Commands that need the
// simulator are disabled, while preset and log commands stay enabled. The About and Status pages
// show the same warning, and SaveAs still appends ".ini".
TEST_F(WindowTest, FailedStartDisablesTheSimulatorCommands) {
  Start(false);
  EXPECT_FALSE(Form->IsReady());
  EXPECT_NE(LogText().find("P3D folder could not be found"), std::string::npos);
  // Any start error opens the log panel without being asked.
  EXPECT_TRUE(Form->LogPanel()->isVisible()) << "an error opens the log";
  for (QAction* action : {Form->ActionPresetApply, Form->ActionClearShaderCache, Form->ActionRestoreOriginalShader})
    EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
  for (QAction* action : {Form->ActionPresetOpen, Form->ActionPresetSaveAs, Form->ActionClearLog})
    EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();

  const QString warning = QStringLiteral("Something went wrong during the initialization.");
  EXPECT_FALSE(Form->FrameAbout().WarningLabel()->isHidden());
  EXPECT_EQ(Form->FrameAbout().WarningLabel()->text(), warning);
  ASSERT_NE(Form->FrameStatus(), nullptr);
  EXPECT_FALSE(Form->FrameStatus()->WarningLabel()->isHidden());
  EXPECT_EQ(Form->FrameStatus()->WarningLabel()->text(), warning);

  // Presets still work.
  Dialogs.SaveFile = Root() / "offline";
  Form->ActionPresetSaveAs->trigger();
  EXPECT_TRUE(fs::exists(Root() / "offline.ini"));
  // ClearLog empties the log view completely.
  Form->ActionClearLog->trigger();
  EXPECT_TRUE(LogText().empty());
}

// ApplyTest is ready on the demo installation with every cloud tweak ticked, and it records what
// each finished scan reports.
class ApplyTest : public WindowTest {
 protected:
  void StartWithCloudsTweak() {
    Start();
    ASSERT_TRUE(Form->IsReady()) << LogText();
    // The callback is set after Start, so the counters reflect only scans that finish from this
    // point on.
    Form->OnScanFinished = [this](const TAircraftScanner& scanner) {
      ++scans;
      scanEnabled = scanner.IsEnabled();
      question = scanner.Question();
    };
    SelectGroup(std::string(GroupCaption(TGroupNameType::gnClouds)));
    // Every tweak of the group, so the apply surely edits its file.
    for (int i = 0; i < static_cast<int>(Form->Categories().Items().size()); ++i) Form->Categories().ClickCheckbox(i);
  }

  // Files of the shader folder that differ from the installed originals.
  std::vector<std::string> ChangedShaderFiles() const {
    // Each corpus file is compared with the file at the same relative path in the shader folder.
    // ReadBytes returns an empty string for a missing file, so a missing shader counts as changed
    // unless its original is empty.
    std::vector<std::string> changed;
    for (const auto& entry : fs::recursive_directory_iterator(CorpusFolder())) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), CorpusFolder());
      if (ReadBytes(entry.path()) != ReadBytes(ShaderFolder() / relative)) changed.push_back(relative.string());
    }
    return changed;
  }

  // The fields start opposite to what the apply test expects (enabled, no adjusted model). A
  // callback that never runs therefore fails the checks instead of passing them.
  int scans = 0;
  bool scanEnabled = true;
  TScanQuestion question = TScanQuestion::NoAdjustedModel;
};

// Apply writes Cloud.fx and deletes the cache's files while keeping its subfolders. It logs the
// clear, opens the log with its button selected, runs one scan and asks one yes/no question.
// Restore then puts the originals back and scans a second time.
TEST_F(ApplyTest, ApplyWritesTheShadersClearsTheCacheAndScans) {
  StartWithCloudsTweak();
  // These preconditions, a cache with files and shaders equal to the originals, make the later
  // checks prove that Apply did the work.
  ASSERT_FALSE(RegularFiles(CacheFolder()).empty());
  ASSERT_TRUE(ChangedShaderFiles().empty());

  Form->ActionPresetApply->trigger();

  const auto changed = ChangedShaderFiles();
  EXPECT_NE(std::find(changed.begin(), changed.end(), "Cloud.fx"), changed.end()) << LogText();
  EXPECT_TRUE(RegularFiles(CacheFolder()).empty());
  EXPECT_TRUE(fs::exists(CacheFolder() / "HLSL" / "keep.txt")) << "folders in the cache stay";
  EXPECT_NE(LogText().find("Shader cache cleared"), std::string::npos);
  EXPECT_TRUE(Form->LogPanel()->isVisible());
  EXPECT_EQ(Form->LogButton().SelectedIndex(), 0) << "opening the log selects its button";
  EXPECT_EQ(scans, 1);
  EXPECT_FALSE(scanEnabled);
  EXPECT_EQ(question, TScanQuestion::AdjustedModelsFound) << "the demo's courier is modified, the reflections are off";
  // Dialogs.YesNo defaults to false, so this question is answered No.
  EXPECT_EQ(Dialogs.Count("ask"), 1u);
  // Because the answer was No, the opener records no call.
  EXPECT_TRUE(Opener.calls.empty()) << "answered No: Lumvex is not started";

  // Restore brings the originals back and scans again.
  Form->ActionRestoreOriginalShader->trigger();
  EXPECT_TRUE(ChangedShaderFiles().empty());
  EXPECT_EQ(scans, 2);
}

// A damaged backup together with a Cloud.fx changed from outside fails the integrity check. The
// apply then stops: the cache keeps its files, no scan runs, the shader is left as it was and the
// log names the file.
TEST_F(ApplyTest, FailedBackupCheckStopsTheApplyBeforeTheCache) {
  StartWithCloudsTweak();
  // The backup path comes from the controller. Asserting that the backup exists keeps the test
  // from passing by creating a new file.
  const fs::path backup = Form->Controller().ShaderBackupPath() / "Cloud.fx";
  ASSERT_TRUE(fs::exists(backup)) << backup;
  WriteBytes(backup, "damaged");
  WriteBytes(ShaderFolder() / "Cloud.fx", "changed by another tool");

  Form->ActionPresetApply->trigger();

  EXPECT_FALSE(RegularFiles(CacheFolder()).empty());
  EXPECT_EQ(scans, 0);
  EXPECT_EQ(ReadBytes(ShaderFolder() / "Cloud.fx"), "changed by another tool");
  EXPECT_NE(LogText().find("Shader integrity invalid for Cloud.fx"), std::string::npos) << LogText();
}

// CloseLogPanel hides the panel and deselects the log button (-1). Selecting the button shows the
// panel again, and the panel's X button hides it and deselects the button once more.
TEST_F(WindowTest, LogPanelOpensFromItsButtonAndClosesWithX) {
  Start();
  Form->CloseLogPanel();
  EXPECT_FALSE(Form->LogPanel()->isVisible());
  EXPECT_EQ(Form->LogButton().SelectedIndex(), -1);
  Form->LogButton().SetSelectedIndex(0);
  EXPECT_TRUE(Form->LogPanel()->isVisible());
  // The close button is found by its object name, so renaming it breaks this lookup.
  auto* close = Form->LogPanel()->findChild<QPushButton*>(QStringLiteral("buttonCloseLog"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), QStringLiteral("X"));
  close->click();
  EXPECT_FALSE(Form->LogPanel()->isVisible());
  EXPECT_EQ(Form->LogButton().SelectedIndex(), -1);
}

}  // namespace
}  // namespace brelvan::test
