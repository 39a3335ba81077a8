/*
 * Gives each test its own copy of the demo prefix under a folder named after the test, a content
 * environment and aircraft scan over it, and a real material editor with its actions wired to a
 * recording host. TTestHost answers the editor from public fields and records what it is asked:
 * save-pending flags, refreshes, reselected models, opened files and dialog counts. A test calls
 * Load to pick an aircraft. Load reads its model with the content reader, hands the parts to the
 * fake preview, fills the editor's lists and settles the pending timer. TearDown drops the actions
 * before the editor, then clears the model data and deletes the copy.
 */
#pragma once
// A copy of the demo installation (with the panel's extra aircraft) per test,
// a host that records what the panel and the actions ask of the window, and
// the panel on Qt's offscreen platform. Models are read with the content
// code's reader directly.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Logic.AircraftList.h"
#include "content/content_environment.h"
#include "content/model/model_data.h"
#include "content/model/model_file_handler.h"
#include "content/model/model_stream.h"
#include "content/model_finder.h"
#include "platform/dialogs.h"
#include "scripted_dialogs.h"
#include "ui/EditorHost.h"
#include "ui/FrameMaterialEditor.h"
#include "ui/MaterialActions.h"

namespace lumvex::ui::testing {

namespace fs = std::filesystem;

// Appends each line to a vector owned by someone else, here the host's LogLines, which must
// outlive the log.
class TRecordingLog final : public content::TLogContext {
 public:
  explicit TRecordingLog(std::vector<std::string>& Lines) : FLines(Lines) {}
  void Log(const std::string& msg) override { FLines.push_back(msg); }

 private:
  std::vector<std::string>& FLines;
};

// Returns whatever Parts holds as the render objects, counts each Invalidate in Frames, and
// reports Mode as the render mode.
class TFakePreview final : public TMaterialPreview {
 public:
  std::vector<content::TModelPart*> RenderObjects() override { return Parts; }
  void Invalidate() override { ++Frames; }
  int RenderMode() const override { return Mode; }
  std::vector<content::TModelPart*> Parts;
  int Frames = 0;
  int Mode = 0;
};

// Reads the model file model.cfg names, with the content code's reader.
inline void ReadWithContentCode(const content::TContentFileSystem& Files, const content::TModelInformation& Info,
                                content::TCompleteModelData& Model) {
  // Clearing first keeps materials of a previously read model from surviving; a failed ASSERT
  // leaves this function early, with Model left cleared.
  Model.Clear();
  const auto host = Files.ToHost(Info.FullFileName());
  ASSERT_TRUE(host) << Info.FullFileName();
  auto stream = content::TMemoryModelStream::FromFile(*host);
  ASSERT_TRUE(stream) << host->string();
  content::TModelFileHandler reader(std::make_unique<content::TNullLogContext>(), std::move(stream));
  ASSERT_TRUE(reader.ReadMaterials(Model.Textures, Model.Materials, &Model)) << host->string();
}

class TTestHost final : public TEditorHost {
 public:
  content::TCompleteModelData& Model() override { return ModelData; }
  content::TModelInformation* SelectedModel() override { return Selected; }
  const content::TAircraftInformation* SelectedAircraft() override { return Aircraft; }
  TMaterialPreview* Preview() override { return HasPreview ? &FakePreview : nullptr; }
  const content::TContentFileSystem& Files() override { return *FilesPtr; }
  platform::TDialogService& Dialogs() override { return DialogScript; }
  std::unique_ptr<content::TLogContext> CreateLog() override { return std::make_unique<TRecordingLog>(LogLines); }
  fs::path ProfilesFolder() override { return Profiles; }
  void SetSavePending(bool Pending) override { SavePending.push_back(Pending); }
  void RefreshModelInfo() override { ++Refreshes; }
  // Acts like choosing another model in the window: Selected changes, the model is read into
  // ModelData, and the editor's lists are refilled once an editor is attached.
  void SelectModel(content::TModelInformation* Model) override {
    Reselected.push_back(Model);
    Selected = Model;
    ReadWithContentCode(*FilesPtr, *Model, ModelData);
    if (Editor) Editor->FillMaterialLists();
  }
  void ReloadTextures() override {}
  // Each dialog answer is taken from the front of its queue; an empty queue gives no path.
  std::optional<fs::path> ChooseProfileToSave() override { return Next(SaveChoices); }
  std::optional<fs::path> ChooseProfileToOpen() override {
    ++OpenDialogs;
    return Next(OpenChoices);
  }
  // Records every request; a non-empty OpenFailure makes the call fail and becomes the reason
  // given back.
  bool OpenFile(const fs::path& File, bool ShowInFolder, std::string& Why) override {
    Opened.emplace_back(File, ShowInFolder);
    Why = OpenFailure;
    return OpenFailure.empty();
  }

  static std::optional<fs::path> Next(std::deque<fs::path>& Queue) {
    if (Queue.empty()) return std::nullopt;
    fs::path next = Queue.front();
    Queue.pop_front();
    return next;
  }

  content::TCompleteModelData ModelData;
  content::TModelInformation* Selected = nullptr;
  const content::TAircraftInformation* Aircraft = nullptr;
  bool HasPreview = true;
  TFakePreview FakePreview;
  const content::TContentFileSystem* FilesPtr = nullptr;
  TScriptedDialogs DialogScript;
  std::vector<std::string> LogLines;
  fs::path Profiles;
  std::vector<bool> SavePending;
  int Refreshes = 0;
  std::vector<content::TModelInformation*> Reselected;
  std::deque<fs::path> SaveChoices, OpenChoices;
  int OpenDialogs = 0;
  std::vector<std::pair<fs::path, bool>> Opened;
  std::string OpenFailure;  // empty: the desktop opens what it is given
  // Set in SetUp right after the editor is made; SelectModel skips the refill while it is null.
  TFrameMaterialEditor* Editor = nullptr;
};

class EditorFixture : public ::testing::Test {
 protected:
  // A fixed English locale keeps number text independent of the machine; Root is wiped first so
  // files from an earlier run cannot leak in, and copy_symlinks copies links as links.
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Root = fs::path(VX_FIXTURE_BUILD_DIR) / "lumvex" / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(Root);
    fs::create_directories(Root);
    fs::copy(VX_PANEL_DEMO_PREFIX, Root / "wineprefix", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    Environment = std::make_unique<content::TContentEnvironment>(Root / "wineprefix", "demo");
    Aircraft.Scan(*Environment);
    Host.FilesPtr = Environment->Files().get();
    Host.Profiles = Root / "program" / "profiles";
    fs::create_directories(Host.Profiles);
    Editor = std::make_unique<TFrameMaterialEditor>(Host);
    // Host.Editor is set before the actions exist, so a model switch the actions ask for also
    // refills the editor.
    Host.Editor = Editor.get();
    Actions = std::make_unique<TMaterialActions>(Host, *Editor, TActionButtons{}, Editor.get());
    Editor->show();
  }
  void TearDown() override {
    // Actions go first because they were built around the editor and must not outlive it.
    Actions.reset();
    Editor.reset();
    Host.ModelData.Clear();
    fs::remove_all(Root);
  }

  // After recording a failure it still returns the first aircraft so the caller has a reference;
  // this needs a non-empty scan.
  const content::TAircraftInformation& AircraftNamed(const std::string& Title) {
    for (const auto& a : Aircraft.AircraftList())
      if (a->Name == Title) return *a;
    ADD_FAILURE() << "no aircraft " << Title;
    return *Aircraft.AircraftList().front();
  }

  // Selects the aircraft's exterior model and reads it, as choosing it in the list does.
  void Load(const std::string& Title) {
    const content::TAircraftInformation& aircraft = AircraftNamed(Title);
    Host.Aircraft = &aircraft;
    // The host keeps a non-const model pointer, so the const is cast away here.
    Host.Selected = const_cast<content::TModelInformation*>(aircraft.ModelItem);
    ASSERT_TRUE(Host.Selected);
    ReadWithContentCode(*Host.FilesPtr, *Host.Selected, Host.ModelData);
    Host.FakePreview.Parts.clear();
    for (auto& part : Host.ModelData.ModelParts) Host.FakePreview.Parts.push_back(part.get());
    Editor->FillMaterialLists();
    Settle();
  }

  // What the one-shot timer does when it fires.
  void Settle() {
    // Instead of waiting for the one-shot timer, its slot is called directly, and only while the
    // timer is armed.
    if (Editor->SelectedMaterialChanged->isActive()) Editor->SelectedMaterialChangedTimer();
  }

  // Maps a Windows-style path to its place inside this test's copied prefix.
  fs::path HostPath(const std::string& WindowsPath) const { return *Environment->Files()->ToHost(WindowsPath); }

  static std::string Bytes(const fs::path& File) {
    std::ifstream in(File, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // at() throws when the index is past the materials read.
  content::TMaterialInfo& Material(size_t Index) { return *Host.ModelData.Materials.at(Index); }

  fs::path Root;
  std::unique_ptr<content::TContentEnvironment> Environment;
  TAircraftList Aircraft;
  TTestHost Host;
  std::unique_ptr<TFrameMaterialEditor> Editor;
  std::unique_ptr<TMaterialActions> Actions;
};

}  // namespace lumvex::ui::testing
