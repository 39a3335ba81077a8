// The map as a host drives it: loading generated map folders over the default
// folder, its step log and progress, the light and level set-up that follows,
// the frame update and Close; and the render control's events.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEDeferredPasses.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/engine/scene/VEAnimation.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VERenderControl.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/component/VELevelScript.h"
#include "Engine/component/VEScript.h"
#include "QelImageBuilder.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;

// Root of the map test data; each map folder sits below kFixtures/maps, and SetUp makes this root
// the program folder as well.
const fs::path kFixtures = VX_MAP_FIXTURES;

// Builds a URL for the folder kFixtures/maps/<name> with "*" as its last path part; the script
// test builds the same form from a temporary folder.
std::string MapUrl(const std::string& name) {
  return TVEURLHelper::FromPath(kFixtures / "maps" / name / "*").ToString();
}

// Only the map's own lines.
std::vector<std::string> MapLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find("|TVEMap|") != std::string::npos) out.push_back(l);
  return out;
}

// Plain substring search over every line; an empty list gives false.
bool AnyLineHas(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Each test starts with the classes registered, the fixture root as program folder, a fake step
// timer and a comma locale. TearDown restores the config, format, timer factory and base folder.
class MapTest : public ::testing::Test {
 protected:
  // No GL context here: the buffers of loaded geometry wait for their first draw.
  static std::unique_ptr<TVEMap> MakeMap() { return std::make_unique<TVEMap>(nullptr); }
  void SetUp() override {
    // Registration comes before any map is made, so loading can find the pass, object, animation
    // and service classes by their names.
    RegisterEngineRenderPasses(DeferredRenderPassKinds());
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterAnimationClasses();
    RegisterWorldServices();
    // The default folder "resource:///data/.default/map/" lies below the program folder.
    TVEFileManager::SetBaseDir(kFixtures);
    // Every tick of a step timer is 1234.5 seconds; a locale with a decimal comma.
    TVEMap::TimerFactory = [] {
      // Each timer made gets its own counter starting at 0. Every reading adds 12345 counts, and
      // at 10 counts per second that is 1234.5 s.
      auto counter = std::make_shared<std::int64_t>(0);
      return std::make_unique<TVEWinPerfTimer>([counter] { return *counter += 12345; }, 10);
    };
    // With "," as decimal and "." as thousands separator, 1234.5 prints as "1.234,50", the form
    // the expected log lines use.
    TVEFormatSettings comma;
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    // The previous settings are kept and put back in TearDown.
    previousFormat = VESetFormatSettings(comma);
    // A copy of the engine config, so tests that change PostProcessing or ShadowMapQuality leave
    // no trace.
    config = VEEngineConfig();
    // Drains lines logged before this test, so each test reads only its own output.
    CapturedLog::Get().Take();
  }
  void TearDown() override {
    VEEngineConfig() = config;
    VESetFormatSettings(*previousFormat);
    // The factory is a static; clearing it keeps later tests off the fake counter.
    TVEMap::TimerFactory = nullptr;
    TVEFileManager::SetBaseDir({});
  }
  std::shared_ptr<const TVEFormatSettings> previousFormat;
  TVEEngineConfig config;
};

TEST_F(MapTest, AMapFolderLoadsWithItsStepsLoggedAndItsProgressReported) {
  auto made = MakeMap();
  TVEMap& map = *made;
  std::vector<std::int32_t> steps;
  map.OnProgress = [&](TVEMap& sender, std::int32_t step) {
    EXPECT_EQ(&sender, &map);
    steps.push_back(step);
  };
  // The load reports progress steps and fills the log before the particle effects below exist.
  ASSERT_TRUE(map.LoadFromURL(MapUrl("full")));
  // Emitters already made move through the level's detail tree.
  TVEParticleEffectLib& effects = map.EngineData().Particle();
  // Two effects of two emitters each are added between LoadFromURL and Initialize. The loop at the
  // end of the test shows that Initialize gives each emitter the level's detail tree.
  for (int e = 0; e < 2; ++e) {
    auto effect = std::make_unique<TVEParticleEffect>();
    effect->AddEmitter(std::make_unique<TVEParticleEmitter>());
    effect->AddEmitter(std::make_unique<TVEParticleEmitter>());
    effects.AddEffect(std::move(effect));
  }
  map.Initialize();
  // Steps come in the map's own order, not sorted: 9 comes before 7, and 1, 5 and 6 are never
  // reported.
  EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 2, 3, 4, 9, 7, 8}));
  ASSERT_NE(map.Level().DetailColl.get(), nullptr);
  for (int e = 0; e < effects.GetCount(); ++e)
    for (int i = 0; i < effects.GetItem(e)->GetCount(); ++i)
      EXPECT_EQ(effects.GetItem(e)->GetItem(i)->CollisionTree, map.Level().DetailColl.get()) << e << i;

  const auto all = CapturedLog::Get().Take();
  const std::string t = " in 1.234,50 sec";
  // Each step ends 12345 counts after it began, so every closing line reads 1.234,50 sec. The
  // total for Initialize is 5 × 1234.5 = 6172.5, printed as "6.172,50".
  const std::vector<std::string> expected = {
      "0|TVEMap|Loading shaders", "1|TVEMap|Shaders loaded" + t,
      "0|TVEMap|Loading material shaders", "1|TVEMap|Material shaders loaded" + t,
      "0|TVEMap|Loading materials", "1|TVEMap|Materials loaded" + t,
      "0|TVEMap|Loading renderer", "1|TVEMap|Renderer loaded" + t,
      "0|TVEMap|Loading sounds", "1|TVEMap|Sounds loaded" + t,
      "0|TVEMap|Loading map vertice", "1|TVEMap|Map vertice loaded" + t,
      "0|TVEMap|Loading detail collision tree", "1|TVEMap|Detail collision tree loaded" + t,
      "0|TVEMap|Loading simple collision tree", "1|TVEMap|Simple collision tree loaded" + t,
      "0|TVEMap|Initializing map", "1|TVEMap|Map initialized" + t,
      "0|TVEMap|Updating indirect lights", "1|TVEMap|Map loaded" + t,
      // Initialize: five ticks in all.
      "0|TVEMap|Loading textures", "1|TVEMap|Textures loaded" + t,
      "0|TVEMap|Compiling shaders", "1|TVEMap|Shaders compiled" + t,
      "1|TVEMap|Initialization done in 6.172,50 sec",
  };
  // Only the TVEMap lines are compared; lines from other classes may come in between.
  EXPECT_EQ(MapLines(all), expected);
  // The map folder lacks the renderer document: optional, so not reported.
  for (const std::string& l : all) EXPECT_EQ(l.find("Could not open"), std::string::npos) << l;

  TVEEngineData& engine = map.EngineData();
  // Defaults first, then the map's own.
  EXPECT_NE(engine.Material().GetItemN("mat:default"), nullptr);
  EXPECT_NE(engine.Material().GetItemN("mat:map"), nullptr);
  // The callback pass is looked up by name and must be of the callback kind.
  auto* debug = dynamic_cast<TVECallBackPass*>(engine.RenderPass().Items("RenderPass:Debug:Callback"));
  ASSERT_NE(debug, nullptr);
  // All three callbacks must be assigned by the load.
  EXPECT_TRUE(debug->OnRenderCall && debug->OnPrepare && debug->OnEndRender);
  // "entity" elements only.
  ASSERT_EQ(engine.IndirectLayer().GetCount(), 2);
  // Index 1 holds "second", so the layers keep their order in the document.
  EXPECT_EQ(engine.IndirectLayer().GetItemI(1)->Name(), "second");

  // The level: base vertices dropped, final ones kept.
  TVELObject& root = map.Level().Geometry();
  // The root holds the map's object and a "[lights]" group.
  ASSERT_EQ(root.Count(), 2);
  TVELObject& floor = *root.Items(0);
  EXPECT_EQ(floor.Name(), "floor");
  // Count is the base list and FinalCount the kept final list: 0 and 3 after loading.
  EXPECT_EQ(floor.Vertice.Count(), 0);
  EXPECT_EQ(floor.Vertice.FinalCount(), 3);
  EXPECT_EQ(root.Items(1)->Name(), "[lights]");
  EXPECT_FALSE(map.Level().SoundEnabled());
}

TEST_F(MapTest, TheLevelFileDecidesTheSectorMode) {
  {
    // Only "level.dat": read without sector mode, so objects get the
    // level's name-changed handler.
    auto made = MakeMap();
    TVEMap& map = *made;
    int renamed = 0;
    // The handler is set before loading, so the loader has it to hand out to objects.
    map.Level().OnObjectNameChanged = [&](TVELObject&) { ++renamed; };
    ASSERT_TRUE(map.LoadFromURL(MapUrl("datonly")));
    TVELObject& floor = *map.Level().Geometry().Items(0);
    // Without sector mode the floor got the level's handler.
    EXPECT_TRUE(floor.OnNameChanged);
    EXPECT_TRUE(map.Level().Sectors.empty());
    // No "sounds.xml" in the folder: reported. No "lightvolume.xml": it is
    // optional, so nothing is said.
    const auto lines = CapturedLog::Get().Take();
    // The missing sound document is reported with its path inside the map folder.
    EXPECT_TRUE(AnyLineHas(lines, "maps/datonly/sounds.xml"));
    // No line at all from the indirect light layer library.
    EXPECT_FALSE(AnyLineHas(lines, "|TVEIndirectLightLayerLib|"));
  }
  // "level.map" wins over "level.dat" and is read in sector mode: the
  // sectors manage their objects, know their portals and built their buffers.
  auto made = MakeMap();
  TVEMap& map = *made;
  // A handler is present here too, so the false check below shows that sector mode does not pass
  // it on.
  map.Level().OnObjectNameChanged = [](TVELObject&) {};
  ASSERT_TRUE(map.LoadFromURL(MapUrl("sectors")));
  TVELevel& level = map.Level();
  ASSERT_EQ(level.Sectors.size(), 2u);
  // One portal, listed by both sectors, as the next checks show.
  ASSERT_EQ(level.Portals.size(), 1u);
  TVELObject& floor = *level.Geometry().Items(0);
  EXPECT_FALSE(floor.OnNameChanged);
  // The object refers to the level's own sector list.
  EXPECT_EQ(floor.Sectors, &level.Sectors);
  TVEMapSector* s1 = level.Sectors[0];
  EXPECT_EQ(s1->Name(), "s1");
  EXPECT_EQ(s1->Portals, TVEMapPortalList{level.Portals[0]});
  EXPECT_EQ(level.Sectors[1]->Portals, TVEMapPortalList{level.Portals[0]});
  EXPECT_FALSE(s1->Octree.VBOs().empty());

  // Read with no context current: the buffers wait for their first draw,
  // which makes them once a context is current.
  ASSERT_FALSE(TVEEGLContext::AnyCurrent());
  std::vector<TVEVBO*> vbos;
  // Gathers the buffers of every sector's octree into one list.
  for (TVEMapSector* s : level.Sectors) vbos.insert(vbos.end(), s->Octree.VBOs().begin(), s->Octree.VBOs().end());
  for (TVEVBO* vbo : vbos) {
    EXPECT_EQ(vbo->ID(), 0u);
    vbo->UploadPending();
    // UploadPending without a context leaves the ID at 0, so the upload stays pending.
    EXPECT_EQ(vbo->ID(), 0u) << "made with no context current";
  }
  // The offscreen context is current from here on, so the same call now makes real GL buffers.
  std::unique_ptr<TVEEGLContext> context = TVEEGLContext::CreateOffscreen();
  for (TVEVBO* vbo : vbos) {
    vbo->UploadPending();
    EXPECT_NE(vbo->ID(), 0u);
    EXPECT_TRUE(glIsBuffer(vbo->ID()));
  }
  // The map is destroyed first because the context, declared later, would otherwise be destroyed
  // before it; the buffers go while their context still exists.
  made.reset();
}

TEST_F(MapTest, WithoutPostProcessingThePostPassHandsOverToItsChildren) {
  // Both settings run on fresh maps; TearDown restores the config afterwards.
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post);
    VEEngineConfig().PostProcessing = post;
    auto made = MakeMap();
    ASSERT_TRUE(made->LoadFromURL(MapUrl("post")));
    TVERenderPassLib& passes = made->EngineData().RenderPass();
    // The map's renderer document adds to the default one.
    ASSERT_NE(passes.Items("RenderPass:Debug:Callback"), nullptr);
    ASSERT_NE(passes.Items("RenderPass:Normal:Post"), nullptr);
    // The Post pass follows the setting, and its child takes the opposite state.
    EXPECT_EQ(passes.Items("RenderPass:Normal:Post")->Enabled, post);
    EXPECT_EQ(passes.Items("child")->Enabled, !post);
  }
}

// Every listing document is optional in the map folder and in the default
// folder: a missing one logs nothing. Only a map left without any render
// pass says so, once.
TEST_F(MapTest, MissingOptionalDocumentsAreNotLogged) {
  // A program folder with no default documents in it.
  const fs::path noDefaults = fs::temp_directory_path() / "vesk_map_no_defaults";
  fs::create_directories(noDefaults);
  // warnings is the number of "No render passes" lines each case must log.
  const struct {
    const char* name;
    fs::path programFolder;
    int warnings;
  } cases[] = {
      {"with the default folder", kFixtures, 0},
      {"with an empty default folder", noDefaults, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The base folder changes for each case; TearDown clears it at the end.
    TVEFileManager::SetBaseDir(c.programFolder);
    CapturedLog::Get().Take();
    auto made = MakeMap();
    ASSERT_TRUE(made->LoadFromURL(MapUrl("datonly")));  // a level file and nothing else
    int warnings = 0;
    for (const std::string& l : CapturedLog::Get().Take()) {
      // No line at level 3 or 4 is allowed in either case.
      EXPECT_FALSE(l.starts_with("3|") || l.starts_with("4|")) << l;
      // Counts the single warning from the "Loading" class.
      warnings += l.find("|Loading|No render passes") != std::string::npos;
    }
    EXPECT_EQ(warnings, c.warnings);
  }
  // The temporary folder is removed after both cases.
  fs::remove_all(noDefaults);
}

TEST_F(MapTest, WithoutALevelFileTheMapRaisesAfterTheDefaultsLoaded) {
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"folder without level", MapUrl("empty")},
      // No "://": no map folder at all.
      {"text without scheme", "maps/empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = MakeMap();
    TVEMap& map = *made;
    // LoadFromURL must throw; if it returns, the test fails.
    try {
      map.LoadFromURL(c.url);
      ADD_FAILURE() << "no exception";
    } catch (const EVEMapLoadingException& e) {
      // The message ends with the URL exactly as it was passed in.
      EXPECT_EQ(std::string(e.what()), "Unable to load map data: file not found [" + c.url + "]");
    }
    // The defaults were read before the throw, but the map's own material was not.
    EXPECT_NE(map.EngineData().Material().GetItemN("mat:default"), nullptr);
    EXPECT_EQ(map.EngineData().Material().GetItemN("mat:map"), nullptr);
  }
}

TEST_F(MapTest, ShadowQualitySizesTheDynamicLightsDepthTextures) {
  const struct {
    std::int32_t quality;
    std::int32_t size;
  } cases[] = {{0, 256}, {1, 512}, {2, 1024}, {3, 2048}, {7, 300}};  // other values leave it
  // Each quality runs on a fresh map with a fresh light library.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    VEEngineConfig().ShadowMapQuality = c.quality;
    auto made = MakeMap();
    TVEMap& map = *made;
    TVELightLib& lights = map.EngineData().Light();
    auto light = std::make_unique<TVEDynamicLight>();
    // 300 is a size that no quality maps to, so quality 7 shows that the size is left as it was.
    light->SetDepthTexSize(300);
    TVEDynamicLight* dynamic = light.get();
    lights.Add(std::move(light));
    // Add returns the index of the new light, and GetItemI uses it to fetch the light back.
    TVELight* plain = lights.GetItemI(lights.Add(std::make_unique<TVELight>()));
    // Cleared before loading, so the true check afterwards comes from the load.
    plain->MatrixDirty = false;
    ASSERT_TRUE(map.LoadFromURL(MapUrl("full")));
    EXPECT_EQ(dynamic->DepthTexSize, c.size);
    // Every light is marked changed and joined the first light volume.
    EXPECT_TRUE(plain->MatrixDirty);
    // The light is joined to layer 0 of the library filled by the load.
    EXPECT_EQ(plain->LightProp().IndirectLayer(), map.EngineData().IndirectLayer().GetItemI(0));
  }
}

TEST_F(MapTest, TheScriptFolderGivesTheProjectAndTheRunningProgram) {
  const fs::path dir = fs::temp_directory_path() / "vesk_map_script";
  // Clears what an earlier run may have left behind.
  fs::remove_all(dir);
  // A copy of the "datonly" map holds a level file and nothing else.
  fs::copy(kFixtures / "maps" / "datonly", dir);
  fs::create_directories(dir / "script");
  std::ofstream(dir / "script" / "map.sproject") << "<Project><Name>demo</Name></Project>";
  // A program whose initialization and finalization return at once.
  test::TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  // Entry addresses are taken with Here() after the two leading nops, so neither entry is at 0.
  const std::int32_t init = b.Here();
  b.Emit(ocJumpA, 1);
  const std::int32_t fin = b.Here();
  b.Emit(ocJumpA, 1);
  b.SetEntries(init, 0, fin);
  // Written in binary mode so the image bytes reach the file unchanged.
  std::ofstream(dir / "script" / "map.run", std::ios::binary) << b.Build();

  auto made = MakeMap();
  ASSERT_TRUE(made->LoadFromURL(TVEURLHelper::FromPath(dir / "*").ToString()));
  TVEEngineData& engine = made->EngineData();
  // The project's base path is the script folder, not the map folder.
  EXPECT_EQ(engine.LevelScript().ProjectFile().BaseURL().Path, (dir / "script").string());
  EXPECT_NE(engine.Script().RunTime().GetProgramImage(), nullptr);
  EXPECT_TRUE(engine.Script().RunTime().Initialized());
  // The map is released before its folder is deleted.
  made.reset();
  fs::remove_all(dir);
}

TEST_F(MapTest, StepTextsAndTheirPlaceholders) {
  // The step log is used alone, with no map, but it still draws its timer from the fixture's
  // factory.
  TVEMapStepLog log;
  log.Step("first");
  log.Done("plain 100%");                  // ticks 1, 2
  // Each "%delta%" is replaced, here 12345 counts = 1234.5 s. "%total%" reads 37035 counts =
  // 3703.5 s, three ticks in all.
  log.Done("%delta% of %total%, %delta%");  // tick 3
  const auto lines = MapLines(CapturedLog::Get().Take());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "0|TVEMap|first",
                       "1|TVEMap|plain 100%",
                       "1|TVEMap|1.234,50 sec of 3.703,50 sec, 1.234,50 sec",
                   }));
}

TEST_F(MapTest, UpdateRunsTheFrameAndCloseFreesTheCollisionEntries) {
  auto made = MakeMap();
  TVEMap& map = *made;
  ASSERT_TRUE(map.LoadFromURL(MapUrl("full")));
  // Entries added here are owned by the manager from now on.
  TVECollisionEntries& entries = map.Level().CollisionMngr->Entries();
  entries.Add(new TVECollisionSphere());
  entries.Add(new TVECollisionPoint());
  // This object is not in the level's tree, yet once flagged it counts in the level's changed
  // count.
  TVELObject changed(&map.EngineData());
  changed.SetHasChanged(true);
  ASSERT_EQ(map.Level().ChangedCount(), 1);
  // A decal of a nanosecond ends in the first frames; one without a time stays.
  for (TVEDynamicDecalLib* decals : {&map.DecalManager(), map.Level().DynamicDecals.get()}) {
    // A lifetime of 1e-9 s runs out on the first frames; a lifetime of 0 never runs out.
    decals->Add(new TVELObject(&map.EngineData()), 1e-9);
    decals->Add(new TVELObject(&map.EngineData()), 0);
  }
  // Each frame ticks the frame clock before Update, as a host does.
  for (int frame = 0; frame < 2; ++frame) {
    map.EngineData().PerfTimer().Tick();  // the host's frame clock
    map.Update();
  }
  EXPECT_EQ(map.DecalManager().Count(), 1);
  EXPECT_EQ(map.Level().DynamicDecals->Count(), 1);
  EXPECT_EQ(map.Level().ChangedCount(), 0);  // the level processed its frame
  // Close empties the entries, geometry, materials and decals checked below.
  map.Close();
  EXPECT_EQ(entries.Count(), 0);  // freed (LeakSanitizer checks)
  EXPECT_EQ(map.Level().Geometry().Count(), 0);
  EXPECT_EQ(map.EngineData().Material().Count(), 0);
  EXPECT_EQ(map.DecalManager().Count(), 0);
}

// Counts Start calls, so the test can tell whether the control reached its host.
class TRecordingHost : public IVERenderControlHost {
 public:
  void Start() override { ++Starts; }
  int Starts = 0;
};

// With no handlers assigned, the control's calls must not fail and must record nothing.
TEST(RenderControl, EventsAreRaisedOnlyWhenAssigned) {
  TVERenderControl control;
  // Nothing assigned: nothing happens.
  control.ShowCursor(1);
  control.UpdateLoading(1, 2);
  std::vector<std::string> calls;
  // Makes a handler that records the event name and its argument, and checks the sender.
  const auto record = [&](const char* name) {
    // name is captured by value; calls and control by reference, as both outlive the handlers.
    return [&calls, &control, name](TVEBaseRenderControl& sender, std::int32_t argument) {
      EXPECT_EQ(&sender, &control);
      calls.push_back(std::string(name) + " " + std::to_string(argument));
    };
  };
  control.OnShowCursor = record("show");
  control.OnHideCursor = record("hide");
  control.OnBeginLoading = record("begin");
  control.OnEndLoading = record("end");
  control.OnProcessMessages = record("messages");
  // The loading update carries two arguments, so it gets its own handler.
  control.OnUpdateLoading = [&](TVEBaseRenderControl&, std::int32_t a, std::int32_t b) {
    calls.push_back("update " + std::to_string(a) + " " + std::to_string(b));
  };
  control.ShowCursor(1);
  control.HideCursor(2);
  control.BeginLoading(3);
  control.UpdateLoading(4, 5);
  control.EndLoading(6);
  control.ProcessMessages(7);
  // Each call raised exactly its own event, in the order made.
  EXPECT_EQ(calls, (std::vector<std::string>{"show 1", "hide 2", "begin 3", "update 4 5", "end 6", "messages 7"}));
  TVEPoint delta{3, 4};
  // The delta given in, 3 and 4, comes back as 0 and 0.
  control.CursorDelta(delta);
  EXPECT_EQ(delta.x, 0);
  EXPECT_EQ(delta.y, 0);
  control.ScreenWidth = 800;
  control.ScreenHeight = 600;
  // ScreenSize is read from ScreenWidth and ScreenHeight.
  EXPECT_EQ(control.ScreenSize().x, 800);
  EXPECT_EQ(control.ScreenSize().y, 600);
  control.ClearScreen();  // no render context: nothing
  control.Invalidate();
}

TEST(RenderControl, CreateDataAndStart) {
  CapturedLog::Get().Take();
  // The host is declared outside the block, so it outlives the control that points to it.
  TRecordingHost host;
  {
    TVERenderControl control;
    // CreateData makes the control current and gives it engine data with no render context.
    control.CreateData();
    EXPECT_EQ(TVERenderControl::Current(), &control);
    ASSERT_NE(control.EngineData(), nullptr);
    EXPECT_EQ(control.EngineData()->RenderContext(), nullptr);
    // With no host set, Start calls nothing: the count below is 1, from the second call only.
    control.Start();  // no host yet
    control.Host = &host;
    control.Start();
    EXPECT_EQ(host.Starts, 1);
    const auto lines = CapturedLog::Get().Take();
    // An empty class field, between the two bars.
    EXPECT_TRUE(AnyLineHas(lines, "0||Creating base data"));
    EXPECT_TRUE(AnyLineHas(lines, "0|TVERenderControl|Starting game"));

    // Another engine data activated hands its camera settings over.
    TVEEngineData other(nullptr, true);
    other.RenderInfo().FieldOfView = 33;
    // Activating other engine data copies its field of view, 33, into the control's data.
    other.Activate();
    EXPECT_FLOAT_EQ(control.EngineData()->RenderInfo().FieldOfView, 33);
    control.EngineData()->RenderInfo().FieldOfView = 50;
    // Activating the control's own data copies nothing, so 50 stays.
    control.EngineData()->Activate();  // its own: nothing copied
    EXPECT_FLOAT_EQ(control.EngineData()->RenderInfo().FieldOfView, 50);
  }
  // Once the control is gone, Current is empty and the activation hook is cleared.
  EXPECT_EQ(TVERenderControl::Current(), nullptr);
  EXPECT_FALSE(TVEEngineData::ActivationHook);
}

}  // namespace
}  // namespace vesk
