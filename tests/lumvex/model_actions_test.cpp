// Save, Restore, the reflection actions, profiles and the texture menu on a
// copy of the demo installation.
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "Logic.ModelActions.h"
#include "content/model/material_profile.h"
#include "editor_fixture.h"

namespace lumvex::ui::testing {
namespace {

using Strings = std::vector<std::string>;

const char* const kTrainerFolder =
    "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\SimObjects\\Airplanes\\Vexa Trainer\\model\\";
const char* const kCourierFolder =
    "C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\SimObjects\\Airplanes\\Vexa Courier\\model\\";

// Fixture for the model actions: each test loads an aircraft with Load, edits materials through
// Material(i), drives Actions, and then checks what Host recorded, such as dialog calls, log
// lines, save-pending changes, refreshes and opened files.
class ModelActionsTest : public EditorFixture {
 protected:
  // The model as a fresh scan finds it, read with the content code.
  void ReadBack(const std::string& Title, content::TCompleteModelData& Model) {
    // A new list is scanned instead of the fixture's Aircraft, so the result reflects model.cfg
    // and the model files as they are on disk now, not as they were at Load.
    TAircraftList fresh;
    fresh.Scan(*Environment);
    for (const auto& a : fresh.AircraftList())
      if (a->Name == Title) {
        // A failed ASSERT here returns only from ReadBack, so the caller goes on with whatever
        // Model already held.
        ASSERT_TRUE(a->ModelItem);
        ReadWithContentCode(*Environment->Files(), *a->ModelItem, Model);
        return;
      }
    // Reached only when no scanned aircraft carries the title; the title becomes the failure
    // message.
    FAIL() << Title;
  }
  // The selection is replaced, not extended; each name must be an exact item of the diffuse
  // texture list.
  void ChooseTextures(const Strings& Names) {
    Editor->listDiffuseTextures->clearSelection();
    for (const auto& name : Names)
      Editor->listDiffuseTextures->findItems(QString::fromStdString(name), Qt::MatchExactly).front()->setSelected(true);
    Settle();
  }
  // Row counts top-level items of the summary tree; any earlier selection is cleared first.
  void SelectRow(int Row) {
    Editor->listDiffuseSummary->clearSelection();
    Editor->listDiffuseSummary->topLevelItem(Row)->setSelected(true);
    Settle();
  }
  // Edits two of the trainer's materials as the panel would store them.
  void EditTrainer() {
    // Material 0 ends with the environment texture switched on and both values encoded by the
    // helpers; material 3 gets a plain negative amount that later tests look for as -80.5 after
    // saving or importing.
    Material(0).SetUsesP3DEnvironmentTexture(true);
    Material(0).SetEnvironmentAmount(EncodeReflectivity({4, 2.0f, true, 2}));
    Material(0).SetPrecipitationOffset(EncodeGlossiness({2, 0.8f, false, 1}));
    Material(3).SetEnvironmentAmount(-80.5f);
  }
  // Profiles are written under Host.Profiles; Name may include sub-folders.
  fs::path Profile(const std::string& Name) const { return Host.Profiles / Name; }
};

// The suffix goes before the extension of the last path element, and the extension keeps its case;
// a dot in a folder name such as "a.b" is not an extension, and a name with no extension gets the
// suffix at its end.
TEST(ModifiedFileNameTest, UnderscoreModifiedBeforeTheModelExtensionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\a\\Trainer.mdl", "C:\\a\\Trainer_modified.mdl"},
      {"C:\\a\\Trainer.MDL", "C:\\a\\Trainer_modified.MDL"},
      {"C:\\a.b\\model", "C:\\a.b\\model_modified"},
      {"C:\\a\\Trainer", "C:\\a\\Trainer_modified"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(ModifiedFileName(name), expected) << name;
}

TEST_F(ModelActionsTest, SaveWritesTheCopyAndRedirectsModelCfgOnce) {
  Load("Vexa Trainer White");
  // model.cfg and Trainer.mdl are read first, so the checks below can show that Save left the
  // original untouched and that Restore brings the cfg back exactly.
  const fs::path cfg = HostPath(std::string(kTrainerFolder) + "model.cfg");
  const std::string cfgBefore = Bytes(cfg);
  const std::string originalBefore = Bytes(HostPath(std::string(kTrainerFolder) + "Trainer.mdl"));
  EditTrainer();
  Actions->buttonSaveClick();
  // No dialog may appear; the first dialog's text is streamed only when the check fails, so
  // Calls[0] is not read on success.
  ASSERT_TRUE(Host.DialogScript.Calls.empty()) << Host.DialogScript.Calls[0].Text;
  EXPECT_EQ(Host.LogLines.front(), "Reading file: " + std::string(kTrainerFolder) + "Trainer.mdl");
  EXPECT_EQ(Host.LogLines[1], "Writing file: " + std::string(kTrainerFolder) + "Trainer_modified.mdl");
  // Only the first two and the last three log lines are fixed, since the lines in between depend
  // on the sections the model holds.
  const Strings tail(Host.LogLines.end() - 3, Host.LogLines.end());
  EXPECT_EQ(tail, (Strings{"Writing model complete", "Modifying model.cfg entry", "Save completed"}));
  // SavePending logs each change of the Save emphasis; one false means the save cleared it exactly
  // once.
  EXPECT_EQ(Host.SavePending, (std::vector<bool>{false}));
  EXPECT_EQ(Host.Refreshes, 1);

  EXPECT_TRUE(fs::is_regular_file(HostPath(std::string(kTrainerFolder) + "Trainer_modified.mdl")));
  // normal now names the copy, interior stays as it was and the former value is kept under
  // normal_backup; the CRLF line ends are preserved.
  EXPECT_EQ(Bytes(cfg), "[models]\r\nnormal=Trainer_modified\r\ninterior=Trainer_VC\r\nnormal_backup=Trainer\r\n");
  EXPECT_EQ(Bytes(HostPath(std::string(kTrainerFolder) + "Trainer.mdl")), originalBefore);
  // The aircraft still reports the name model.cfg held before it was redirected.
  EXPECT_EQ(Host.Selected->OriginalModelName(), "Trainer");

  content::TCompleteModelData copy;
  ReadBack("Vexa Trainer White", copy);
  ASSERT_EQ(copy.Materials.size(), 5u);
  // The whole Buffer and Flags1 are compared, so every encoded word survives the write and the
  // fresh read, not only the values edited.
  EXPECT_EQ(copy.Materials[0]->Buffer, Material(0).Buffer);
  EXPECT_EQ(copy.Materials[0]->Flags1, Material(0).Flags1);
  EXPECT_EQ(copy.Materials[3]->EnvironmentAmount(), -80.5f);
  // The part count is unchanged: only material records differ between the original and the copy.
  EXPECT_EQ(copy.ModelParts.size(), Host.ModelData.ModelParts.size());

  // Saving again starts from the untouched file and overwrites the copy.
  Host.LogLines.clear();
  // This change is made after the first save, so finding -20.25 in the re-read file proves the
  // existing copy was overwritten.
  Material(3).SetEnvironmentAmount(-20.25f);
  Actions->buttonSaveClick();
  EXPECT_NE(std::find(Host.LogLines.begin(), Host.LogLines.end(), "Model.cfg already modified - skipping"),
            Host.LogLines.end());
  EXPECT_EQ(std::find(Host.LogLines.begin(), Host.LogLines.end(), "Modifying model.cfg entry"), Host.LogLines.end());
  ReadBack("Vexa Trainer White", copy);
  EXPECT_EQ(copy.Materials[3]->EnvironmentAmount(), -20.25f);

  // A dismissed question restores nothing; Yes puts model.cfg back byte for byte.
  const std::string redirected = Bytes(cfg);
  // DialogScript.Answers is still empty here, so the warning question gets no Yes.
  Actions->buttonRestoreClick();
  EXPECT_EQ(Bytes(cfg), redirected);
  EXPECT_TRUE(Host.Reselected.empty());
  ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
  EXPECT_EQ(Host.DialogScript.Calls[0].Caption, kRestoreCaption);
  EXPECT_EQ(Host.DialogScript.Calls[0].Text, kRestoreText);
  EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Warning);
  // One Yes, used up by the next question.
  Host.DialogScript.Answers = {true};
  Actions->buttonRestoreClick();
  EXPECT_EQ(Bytes(cfg), cfgBefore);
  ASSERT_EQ(Host.Reselected.size(), 1u);
  // After the restore the materials are read again from Trainer.mdl; 0.9 is material 3's stored
  // value, not the -20.25 saved in the copy.
  EXPECT_EQ(Material(3).EnvironmentAmount(), 0.9f) << "the untouched model is read again";
  // The restore only reverts model.cfg; the copy stays on disk.
  EXPECT_TRUE(fs::is_regular_file(HostPath(std::string(kTrainerFolder) + "Trainer_modified.mdl")));
}

// model.cfg names its model through a folder link that leads out of the
// aircraft: the copy would be written there, so Save refuses.
TEST_F(ModelActionsTest, SaveWritesOnlyInsideTheModelsFolder) {
  const fs::path models = HostPath(std::string(kTrainerFolder));
  const fs::path outside = Root / "outside";
  fs::create_directories(outside);
  fs::copy_file(models / "Trainer.mdl", outside / "Trainer.mdl");
  // A folder link inside the model folder leads to a copy of the model outside it, and model.cfg
  // below names the model through that link.
  fs::create_directory_symlink(outside, models / "linked");
  {
    std::ofstream cfg(models / "model.cfg", std::ios::binary | std::ios::trunc);
    cfg << "[models]\r\nnormal=linked\\Trainer\r\n";
  }
  const std::string cfgBefore = Bytes(models / "model.cfg");
  // A rescan picks up the rewritten model.cfg before Load reads the model.
  Aircraft.Scan(*Environment);
  Load("Vexa Trainer White");
  // Reading through the link works; only the write is refused.
  ASSERT_EQ(Host.ModelData.Materials.size(), 5u);
  Actions->buttonSaveClick();
  ASSERT_EQ(Host.DialogScript.Captions(), (Strings{kErrorCaption}));
  EXPECT_NE(Host.DialogScript.Calls[0].Text.find("outside the model's folder"), std::string::npos);
  EXPECT_FALSE(fs::exists(outside / "Trainer_modified.mdl"));
  EXPECT_EQ(Bytes(models / "model.cfg"), cfgBefore);
  // Nothing touched the Save emphasis, since the save stopped before writing.
  EXPECT_TRUE(Host.SavePending.empty());
}

// The fixture has loaded no aircraft here, so each action must return without a dialog, a log line
// or a file dialog.
TEST_F(ModelActionsTest, NothingHappensWithoutAModel) {
  Actions->buttonSaveClick();
  Actions->buttonRestoreClick();
  Actions->OnAllMaterials1Click();
  Actions->ImportProfile1Click();
  EXPECT_TRUE(Host.DialogScript.Calls.empty());
  EXPECT_TRUE(Host.LogLines.empty());
  EXPECT_EQ(Host.OpenDialogs, 0);
}

// A child process saves and is killed at a given log line; whatever the
// moment, model.cfg names a file that exists and reads as a model.
TEST_F(ModelActionsTest, ASaveKilledMidwayLeavesTheAircraftLoadable) {
  // KillAt is the log message at which the child exits with status 9; CfgNames is the model name
  // model.cfg must hold afterwards.
  struct Case {
    const char* Title;
    const char* KillAt;
    const char* CfgNames;
  };
  // For the trainer a copy is created and model.cfg still names the original; for the courier
  // model.cfg already names Courier_modified, so the copy it reads is being replaced.
  const Case cases[] = {
      {"Vexa Trainer White", "Writing model complete", "Trainer"},  // copy written, model.cfg not yet
      {"Vexa Trainer White", "Found section MATE - processing", "Trainer"},
      {"Vexa Courier", "Found section MATE - processing", "Courier_modified"},  // the copy being replaced
      {"Vexa Courier", "Writing model complete", "Courier_modified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Title) + " / " + c.KillAt);
    Load(c.Title);
    Material(0).SetEnvironmentAmount(-45.5f);
    // fork lets the save stop abruptly without ending the test process, while the child's writes
    // go to the same files on disk that the parent then scans.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      class TKillingLog final : public content::TLogContext {
       public:
        explicit TKillingLog(const char* At) : FAt(At) {}
        void Log(const std::string& msg) override {
          // _exit skips destructors and stream flushes, so none of SaveModel's own cleanup runs
          // after the chosen step.
          if (msg == FAt) _exit(9);
        }

       private:
        std::string FAt;
      } log(c.KillAt);
      std::string error;
      SaveModel(*Host.Selected, Host.ModelData.Materials, *Environment->Files(), log, error);
      // Reached only when the message never came; status 0 then fails the check below.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9) << "killed where asked";

    // A fresh scan reads model.cfg exactly as the child left it.
    TAircraftList fresh;
    fresh.Scan(*Environment);
    const content::TModelInformation* model = nullptr;
    for (const auto& a : fresh.AircraftList())
      if (a->Name == c.Title) model = a->ModelItem;
    ASSERT_TRUE(model) << "the aircraft still has its model";
    EXPECT_EQ(model->RawModelName(), c.CfgNames);
    content::TCompleteModelData read;
    ReadWithContentCode(*Environment->Files(), *model, read);
    // Five materials means the file named is a complete, readable model, not one cut off halfway.
    EXPECT_EQ(read.Materials.size(), 5u);
  }
}

// model.cfg cannot be pointed at the copy (it has turned into a folder since
// the model was read): a copy this save made is taken back, one that was
// there before stays.
TEST_F(ModelActionsTest, AFailedModelCfgStepRemovesOnlyTheCopyItMade) {
  const std::string copy = std::string(kTrainerFolder) + "Trainer_modified.mdl";
  const fs::path cfg = HostPath(std::string(kTrainerFolder) + "model.cfg");
  // Run twice: first with no copy on disk, then with a placeholder copy already there.
  for (const bool copyWasThere : {false, true}) {
    SCOPED_TRACE(copyWasThere ? "an earlier copy" : "no copy before");
    Load("Vexa Trainer White");
    EditTrainer();
    // The placeholder is not a model; only its presence matters for the check below.
    if (copyWasThere) std::ofstream(HostPath(copy), std::ios::binary) << "an earlier copy";
    const std::string cfgBytes = Bytes(cfg);
    // A folder under model.cfg's name lets the copy be written and makes the following model.cfg
    // step fail.
    fs::remove(cfg);
    fs::create_directory(cfg);
    // The log keeps its lines so the test can show that the copy step finished before the failure.
    struct : content::TLogContext {
      Strings Lines;
      void Log(const std::string& msg) override { Lines.push_back(msg); }
    } log;
    std::string error;
    EXPECT_FALSE(SaveModel(*Host.Selected, Host.ModelData.Materials, *Environment->Files(), log, error));
    EXPECT_FALSE(error.empty());
    // The copy was written and the step after it failed.
    EXPECT_NE(std::find(log.Lines.begin(), log.Lines.end(), "Writing model complete"), log.Lines.end());
    // Without an earlier copy the new one is removed; with one, a file remains at that path.
    EXPECT_EQ(fs::exists(HostPath(copy)), copyWasThere);
    // The folder is replaced by the saved bytes, so the next pass and later tests start from the
    // original model.cfg.
    fs::remove(cfg);
    std::ofstream(cfg, std::ios::binary) << cfgBytes;
  }
}

TEST_F(ModelActionsTest, EnvironmentAndAllMaterialsActions) {
  Load("Vexa Panel");
  std::vector<content::TMaterialInfo> before;
  // Copies are taken before the action so untouched materials can be compared word by word.
  for (size_t i = 0; i < Host.ModelData.Materials.size(); ++i) before.push_back(Material(i));
  Actions->OnEnvironmentMaterials1Click();
  EXPECT_TRUE(Material(0).UsesP3DEnvironmentTexture());
  EXPECT_EQ(Material(0).EnvironmentAmount(), -81.0f);
  EXPECT_EQ(Material(0).PrecipitationOffset(), 20.6f);
  // Materials 1, 2, 3, 5 and 6 keep every word; only material 0 is changed by the environment
  // action.
  for (size_t i : {1, 2, 3, 5, 6}) EXPECT_EQ(Material(i).Buffer, before[i].Buffer) << i;
  EXPECT_FALSE(Material(6).UsesP3DEnvironmentTexture()) << "prelit";
  EXPECT_TRUE(Host.SavePending.empty()) << "the Save button is not emphasised";
  EXPECT_TRUE(Editor->listDiffuseTextures->selectedItems().isEmpty()) << "the lists were refilled";

  // Reloading drops the environment action's changes, so the all-materials action starts from the
  // file's values.
  Load("Vexa Panel");
  Actions->OnAllMaterials1Click();
  struct Expect {
    size_t Index;
    bool Dynamic;
    float R;
  };
  // R is the environment amount each material holds after the action; Dynamic is whether the
  // environment texture is switched on.
  const Expect expected[] = {
      {0, true, 2.0f},       // environment texture: only switched on
      {1, true, -30032.0f},  // already dynamic
      {2, true, 0.0f},       // diffuse texture, no environment texture
      {3, false, 0.1f},      // no diffuse texture
      {4, false, 0.2f},      // unused
      {5, true, 0.0f},       // diffuse texture, refractions
      {6, false, 0.8f},      // prelit
      {7, false, 0.5f},      // unused
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(Material(e.Index).UsesP3DEnvironmentTexture(), e.Dynamic) << e.Index;
    EXPECT_EQ(Material(e.Index).EnvironmentAmount(), e.R) << e.Index;
  }
}

TEST_F(ModelActionsTest, AnExportedProfileImportsTheSameValues) {
  Load("Vexa Trainer White");
  EditTrainer();
  std::vector<content::TMaterialInfo> edited;
  for (size_t i = 0; i < 5; ++i) edited.push_back(Material(i));
  // SaveChoices answers the save dialog; the name is given without an extension.
  Host.SaveChoices = {Profile("trainer")};
  Actions->ExportProfile1Click();
  ASSERT_TRUE(fs::is_regular_file(Profile("trainer.profile"))) << "the extension is appended";
  EXPECT_EQ(Host.LogLines.back(), "Profile write completed and flushed to disk");

  // Another variation of the same model, read afresh.
  Load("Vexa Trainer Red");
  // The Red variation's value before the import, showing that the import really changes it.
  EXPECT_EQ(Material(0).EnvironmentAmount(), 0.5f);
  Host.OpenChoices = {Profile("trainer.profile")};
  Actions->ImportProfile1Click();
  EXPECT_TRUE(Host.DialogScript.Calls.empty());
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Material(i).Buffer, edited[i].Buffer) << i;
    EXPECT_EQ(Material(i).Flags1, edited[i].Flags1) << i;
  }
  // A successful import sets the Save emphasis exactly once.
  EXPECT_EQ(Host.SavePending, (std::vector<bool>{true}));

  // Importing again onto edited values first puts the untouched ones back.
  Material(1).SetEnvironmentAmount(-55.0f);
  // ImportProfile takes a path directly and skips the file dialog; it returns true on success.
  ASSERT_TRUE(Actions->ImportProfile(Profile("trainer.profile")));
  // The profile held material 1 as read from the file, so importing again replaces the -55 with
  // the untouched 0.5.
  EXPECT_EQ(Material(1).EnvironmentAmount(), 0.5f);
}

// The current records are of the longer form, the untouched file's of the
// shorter: putting the untouched values back copies only the words both hold.
TEST_F(ModelActionsTest, ImportRestoresOnlyTheWordsBothRecordsHold) {
  Load("Vexa Trainer White");
  ASSERT_TRUE(ExportProfile(Profile("trainer.profile"), *Host.Selected, Host.ModelData.Materials,
                            *Host.CreateLog()));
  // A separate list is built from the loaded materials, so Host's own materials stay as read and
  // serve as the expected values.
  content::TMaterialList current;
  for (const auto& m : Host.ModelData.Materials) {
    // Precondition: the loaded records are the short form of kMateWords words.
    ASSERT_EQ(m->BufferSize, content::TMaterialInfo::kMateWords);
    auto longer = std::make_unique<content::TMaterialInfo>(true);
    longer->Flags1 = m->Flags1 | content::TMaterialInfo::kHasEmissive;
    longer->Buffer = m->Buffer;
    longer->SetEnvironmentAmount(-5.0f);
    // The word just past the short form gets a marker that must survive, because the untouched
    // record holds no such word.
    longer->Buffer[content::TMaterialInfo::kMateWords] = 0x1234567;
    current.push_back(std::move(longer));
  }
  // The free function works on the given list; Host.Selected tells it which model and file the
  // untouched values come from.
  ASSERT_TRUE(lumvex::ImportProfile(Profile("trainer.profile"), *Host.Selected, current, Host.Dialogs(),
                                    *Host.CreateLog()));
  for (size_t i = 0; i < current.size(); ++i) {
    // The profile was exported unedited, so the -5 is replaced by the loaded value, and Flags1
    // equals the loaded flags, dropping the added emissive bit unless the loaded record already
    // had it.
    EXPECT_EQ(current[i]->EnvironmentAmount(), Material(i).EnvironmentAmount()) << i;
    EXPECT_EQ(current[i]->Flags1, Material(i).Flags1) << i;
    EXPECT_EQ(current[i]->Buffer[content::TMaterialInfo::kMateWords], 0x1234567u) << i;
  }
}

TEST_F(ModelActionsTest, AProfileOfAnotherFileVersionAsksAndMatchesBySearch) {
  Load("Vexa Trainer White");
  EditTrainer();
  // The encoded fuselage value is kept to compare after the import, where the fuselage sits at
  // another index.
  const float fuselageR = Material(0).EnvironmentAmount();
  ASSERT_TRUE(ExportProfile(Profile("trainer.profile"), *Host.Selected, Host.ModelData.Materials,
                            *Host.CreateLog()));

  // "Vexa Trainer II": model name "Trainer", materials in reverse order.
  for (const bool yes : {false, true}) {
    Load("Vexa Trainer II");
    Host.DialogScript.Calls.clear();
    // First pass answers No, second Yes.
    Host.DialogScript.Answers = {yes};
    // The return value follows the answer: a No imports nothing.
    EXPECT_EQ(Actions->ImportProfile(Profile("trainer.profile")), yes);
    ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
    EXPECT_EQ(Host.DialogScript.Calls[0].Caption, kOtherVersionCaption);
    EXPECT_EQ(Host.DialogScript.Calls[0].Text, kOtherVersionText);
    EXPECT_TRUE(Host.DialogScript.Calls[0].Question);
    // The fuselage is the last material here: found by search, not by index.
    EXPECT_EQ(Material(4).EnvironmentAmount(), yes ? fuselageR : 0.5f);
    // Index 0 here is the propeller; the trainer's material 0 is not copied onto it by position.
    EXPECT_EQ(Material(0).EnvironmentAmount(), 0.1f) << "the propeller keeps its value";
    // -80.5 is the value EditTrainer gave the trainer's material 3, the glass, which sits at index
    // 1 here.
    EXPECT_EQ(Material(1).EnvironmentAmount(), yes ? -80.5f : 0.9f) << "the glass, found by search";
  }
}

TEST_F(ModelActionsTest, ProfilesOfAnotherModelOrUnreadableAreRefused) {
  Load("Vexa Trainer White");
  EditTrainer();
  ASSERT_TRUE(ExportProfile(Profile("trainer.profile"), *Host.Selected, Host.ModelData.Materials,
                            *Host.CreateLog()));
  // Plain text that cannot be read as a profile.
  std::ofstream(Profile("broken.profile")) << "not a profile";
  struct Case {
    const char* Aircraft;
    const char* File;
    const char* Caption;
  };
  // A profile of another model gets the wrong-profile caption; an unreadable or absent file gets
  // the incompatible one.
  const Case cases[] = {{"Vexa Panel", "trainer.profile", kWrongProfileCaption},
                        {"Vexa Trainer White", "broken.profile", kIncompatibleProfileCaption},
                        {"Vexa Trainer White", "missing.profile", kIncompatibleProfileCaption}};
  for (const Case& c : cases) {
    Load(c.Aircraft);
    // Taken before each import, so a refusal can be shown to leave the material unchanged.
    const auto before = Material(0).Buffer;
    Host.DialogScript.Calls.clear();
    EXPECT_FALSE(Actions->ImportProfile(Profile(c.File))) << c.File;
    ASSERT_EQ(Host.DialogScript.Captions(), (Strings{c.Caption})) << c.File;
    EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Error);
    EXPECT_EQ(Material(0).Buffer, before);
  }
  // A file chosen that does not exist is not even tried.
  Host.OpenChoices = {Profile("missing.profile")};
  // Through the menu, a missing file never reaches the import, so no incompatible-profile error
  // appears.
  Host.DialogScript.Calls.clear();
  Actions->ImportProfile1Click();
  EXPECT_TRUE(Host.DialogScript.Calls.empty());
}

TEST_F(ModelActionsTest, TheProfileMenuListsTheFolderAndItsSubFolders) {
  Load("Vexa Trainer White");
  EditTrainer();
  // Creates the parent folder if needed and exports the current model's materials.
  const auto save = [&](const fs::path& File) {
    fs::create_directories(File.parent_path());
    ASSERT_TRUE(ExportProfile(File, *Host.Selected, Host.ModelData.Materials, *Host.CreateLog()));
  };
  save(Profile("b.profile"));
  // An upper-case extension is still listed, shown with its path relative to the profiles folder.
  save(Profile("sub/a.PROFILE"));
  save(Root / "elsewhere" / "c.profile");
  // The profile behind this folder link is not in the expected list below.
  fs::create_directory_symlink(Root / "elsewhere", Profile("linked"));
  // A file with the extension but unreadable contents is not offered.
  std::ofstream(Profile("broken.profile")) << "x";
  // A profile of another model is not offered.
  Load("Vexa Panel");
  // Exported while the panel is loaded, so it belongs to another model.
  save(Profile("panel.profile"));
  Load("Vexa Trainer White");

  Actions->buttonQuickOpenProfileClick(false);
  Strings items;
  // Separators are recorded as "-" so the whole menu compares as one list.
  for (QAction* a : Actions->popupOpenProfileButton->actions())
    items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  EXPECT_EQ(items, (Strings{"b.profile", "sub/a.PROFILE", "-", "Browse..."}));
  // PossibleProfiles holds only the listed files, not the separator or Browse.
  EXPECT_EQ(Actions->PossibleProfiles().size(), 2u);

  Host.DialogScript.Calls.clear();
  // Both listed profiles were exported from the same edits, so either gives material 3 its -80.5.
  Actions->QuickProfileItemClick(1);
  ASSERT_EQ(Host.DialogScript.Captions(), (Strings{kProfileImportedCaption}));
  EXPECT_EQ(Host.DialogScript.Calls[0].Text, kProfileImportedText);
  EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Information);
  EXPECT_EQ(Material(3).EnvironmentAmount(), -80.5f);

  // "Browse..." and a quick start without any profile both ask for a file.
  Actions->popupOpenProfileButton->actions().back()->trigger();
  EXPECT_EQ(Host.OpenDialogs, 1);
  Load("Vexa Courier");
  // The courier has no matching profile, so the quick open goes straight to the file dialog.
  Actions->buttonQuickOpenProfileClick(false);
  EXPECT_EQ(Host.OpenDialogs, 2);
  EXPECT_TRUE(Actions->PossibleProfiles().empty());
}

TEST_F(ModelActionsTest, CopyToSelectedTextures) {
  Load("Vexa Panel");
  // No texture is chosen yet, so the action refuses with a message and opens no file dialog.
  Actions->Copytoselectedtextures1Click();
  ASSERT_EQ(Host.DialogScript.Captions(), (Strings{kCopyNotAvailableCaption}));
  EXPECT_EQ(Host.DialogScript.Calls[0].Text, kCopyNotAvailableText);
  EXPECT_EQ(Host.OpenDialogs, 0);

  // A profile of edits to texture A's and texture B's materials, copied onto
  // texture A's only.
  Material(0).SetEnvironmentAmount(-33.5f);
  Material(2).SetPrecipitationOffset(-61.25f);
  Material(5).SetEnvironmentAmount(-44.5f);
  ASSERT_TRUE(ExportProfile(Profile("panel.profile"), *Host.Selected, Host.ModelData.Materials,
                            *Host.CreateLog()));
  // Reloading undoes the edits, so only the copy can bring them back.
  Load("Vexa Panel");
  ChooseTextures({"panel_a_t.dds"});
  Host.DialogScript.Calls.clear();
  Host.OpenChoices = {Profile("panel.profile")};
  Actions->Copytoselectedtextures1Click();
  // No dialog at all, not even one confirming the import.
  EXPECT_TRUE(Host.DialogScript.Calls.empty());
  EXPECT_EQ(Material(0).EnvironmentAmount(), -33.5f);
  EXPECT_EQ(Material(2).PrecipitationOffset(), -61.25f);
  // 0.5 is material 5's value as read; it belongs to texture B, which is not chosen.
  EXPECT_EQ(Material(5).EnvironmentAmount(), 0.5f) << "texture B's materials are not touched";
  EXPECT_EQ(Host.SavePending, (std::vector<bool>{true}));
  // The refilled lists have lost the texture choice made before the copy.
  EXPECT_TRUE(Editor->listDiffuseTextures->selectedItems().isEmpty()) << "the lists were refilled";
}

// A write that fails says why in its message, not only in the log.
TEST_F(ModelActionsTest, FailedWritesSayWhy) {
  Load("Vexa Trainer White");
  EditTrainer();
  const std::string copy = std::string(kTrainerFolder) + "Trainer_modified.mdl";
  const fs::path cfg = HostPath(std::string(kTrainerFolder) + "model.cfg");
  const std::string cfgBefore = Bytes(cfg);
  // A folder where the copy goes: nothing can replace it.
  fs::create_directory(HostPath(copy));
  // buttonSaveClick returns false when the save fails.
  EXPECT_FALSE(Actions->buttonSaveClick());
  ASSERT_EQ(Host.DialogScript.Calls.size(), 1u);
  const std::string& saveText = Host.DialogScript.Calls[0].Text;
  // rfind with position 0 checks that the text starts with this prefix.
  EXPECT_EQ(saveText.rfind("The modified model " + copy + " could not be written: ", 0), 0u) << saveText;
  // The reason comes from the system error text for EISDIR.
  EXPECT_NE(saveText.find(std::strerror(EISDIR)), std::string::npos) << saveText;
  EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Error);
  // model.cfg is untouched, since the copy step failed before it.
  EXPECT_EQ(Bytes(cfg), cfgBefore);
  EXPECT_TRUE(Host.SavePending.empty());

  struct Case {
    const char* Name;
    fs::path File;
    std::string Reason;
  };
  const fs::path readOnly = Profile("read-only.profile");
  std::ofstream(readOnly) << "old";
  // Only read bits are left, replacing the earlier permissions, so writing over the file must
  // fail.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace);
  fs::create_directory(Profile("folder.profile"));
  const Case cases[] = {
      {"over a read-only profile", readOnly, "the file is read-only"},
      {"into a folder that is not there", Profile("gone") / "a.profile", std::strerror(ENOENT)},
      {"over a folder", Profile("folder.profile"), std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    Host.DialogScript.Calls.clear();
    Host.SaveChoices = {c.File};
    Actions->ExportProfile1Click();
    ASSERT_EQ(Host.DialogScript.Calls.size(), 1u) << c.Name;
    const std::string& text = Host.DialogScript.Calls[0].Text;
    EXPECT_EQ(text.rfind("The profile " + c.File.string() + " could not be written: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.Reason), std::string::npos) << c.Name << ": " << text;
  }
  // The failed export left the read-only profile's contents as they were.
  EXPECT_EQ(Bytes(readOnly), "old");
}

TEST_F(ModelActionsTest, TheTextureMenuOpensOnlyImagesInTheTextureFolders) {
  Load("Vexa Panel");
  ChooseTextures({"panel_a_t.dds"});
  SelectRow(0);  // diffuse and specular texture, no bump map
  // The popup enables each entry by the textures the selected row has; the third group stays
  // disabled in both its entries because this row has no bump map.
  Actions->popupMaterialPopup();
  EXPECT_TRUE(Actions->popupOpenTexture[0][0]->isEnabled());
  EXPECT_TRUE(Actions->popupOpenTexture[1][1]->isEnabled());
  EXPECT_FALSE(Actions->popupOpenTexture[2][0]->isEnabled());
  EXPECT_FALSE(Actions->popupOpenTexture[2][1]->isEnabled());

  const fs::path textures =
      HostPath("C:\\Program Files\\Lockheed Martin\\Prepar3D v4\\SimObjects\\Airplanes\\Vexa Panel\\texture");
  struct Case {
    const char* Name;  // what the material's diffuse texture entry says
    bool Folder;
    std::vector<std::pair<fs::path, bool>> Opened;
  };
  // Opened lists the paths handed to Host with whether the folder was shown; a name leading out of
  // the texture folders, an absolute path or a missing file opens nothing.
  const Case cases[] = {
      {"panel_a_t.dds", false, {{textures / "panel_a_t.dds", false}}},
      {"panel_a_t.dds", true, {{textures / "panel_a_t.dds", true}}},
      {"panel_a_t", false, {{textures / "panel_a_t.dds", false}}},  // the .dds form is tried
      {"panel_run.sh", false, {{textures / "panel_run.sh", true}}},  // not an image: only shown
      {"..\\model\\Panel.mdl", false, {}},
      {"../model/Panel.mdl", true, {}},
      {"C:\\Windows\\notepad.exe", false, {}},
      {"missing.dds", false, {}},
  };
  // The material's first texture entry is rewritten for each case, so one loaded model serves
  // every case.
  content::TTextureInfo& entry = *Host.ModelData.Textures[0];
  for (const Case& c : cases) {
    Host.Opened.clear();
    Host.DialogScript.Calls.clear();
    entry.Name = c.Name;
    Actions->OpenMaterialTexture(TTextureKind::Diffuse, c.Folder);
    ASSERT_EQ(Host.Opened.size(), c.Opened.size()) << c.Name;
    for (size_t i = 0; i < c.Opened.size(); ++i) {
      // weakly_canonical makes paths with ".." or other separators compare equal to the expected
      // file.
      EXPECT_EQ(fs::weakly_canonical(Host.Opened[i].first), fs::weakly_canonical(c.Opened[i].first)) << c.Name;
      EXPECT_EQ(Host.Opened[i].second, c.Opened[i].second) << c.Name;
    }
    // Nothing opened is never silent: the texture is named.
    if (c.Opened.empty()) {
      ASSERT_EQ(Host.DialogScript.Calls.size(), 1u) << c.Name;
      EXPECT_EQ(Host.DialogScript.Calls[0].Text,
                "The texture " + std::string(c.Name) + " is not in the aircraft's texture folders.");
      EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Error);
    } else {
      EXPECT_TRUE(Host.DialogScript.Calls.empty()) << c.Name;
    }
  }

  // A desktop that opens nothing: the message names the file and why.
  entry.Name = "panel_a_t.dds";
  // OpenFailure makes Host's opener fail with this reason while still recording the attempt in
  // Opened.
  Host.OpenFailure = "no opener here";
  for (const bool folder : {false, true}) {
    Host.Opened.clear();
    Host.DialogScript.Calls.clear();
    Actions->OpenMaterialTexture(TTextureKind::Diffuse, folder);
    ASSERT_EQ(Host.Opened.size(), 1u);
    const std::string opened = Host.Opened[0].first.string();
    ASSERT_EQ(Host.DialogScript.Calls.size(), 1u) << folder;
    EXPECT_EQ(Host.DialogScript.Calls[0].Text, folder ? "The folder of " + opened + " could not be shown: no opener here"
                                                      : opened + " could not be opened: no opener here");
    EXPECT_EQ(Host.DialogScript.Calls[0].Icon, platform::TDialogIcon::Error);
  }
  // Cleared so the following checks in this test open files normally again.
  Host.OpenFailure.clear();

  // Without a chosen aircraft the menu is disabled and opens nothing.
  entry.Name = "panel_a_t.dds";
  // No aircraft chosen: the popup disables its entries and the action opens nothing.
  Host.Aircraft = nullptr;
  Host.Opened.clear();
  Actions->popupMaterialPopup();
  EXPECT_FALSE(Actions->popupOpenTexture[0][0]->isEnabled());
  Actions->OpenMaterialTexture(TTextureKind::Diffuse, false);
  EXPECT_TRUE(Host.Opened.empty());
}

}  // namespace
}  // namespace lumvex::ui::testing
