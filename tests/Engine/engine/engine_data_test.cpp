// The engine data as the preview uses it: created with or without a render
// context, filled from the engine's documents, drawing frames through its
// passes, and torn down cleanly; and the engine version's log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Engine/engine/VEDeferredPasses.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEEngineVersion.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/component/VEComponent.h"
#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VETimers.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::CapturedLog;

// Drives TVEEngineData through gtest cases, most of them without a render context. EngineDataTest
// gives each test a scratch folder and writes small XML documents into it. EngineDataFrameTest
// points the global resource roots at a built pack and puts the file root back afterwards.
// CapturedLog, the file manager's base folder and the render pass registry are process-wide, so
// each check drains the log with Take() just before the call it inspects, and any test that sets a
// base folder clears it again. The frame tests create a context before any shader compile or VBO
// upload, and they free the engine data and the target before FreeContext.
const fs::path kPack = fs::path(VX_FIXTURE_BUILD_DIR) / "engine" / "engine.pack";

// Plain substring search over captured log lines; true as soon as any one line contains the text.
bool AnyLineHas(const std::vector<std::string>& lines, std::string_view text) {
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// A folder of the test's own for documents written on the spot.
class EngineDataTest : public ::testing::Test {
 protected:
  // Registers the pass kinds once for the suite, so that LoadRenderPasses can build passes from
  // their Type attribute in every test here.
  static void SetUpTestSuite() { RegisterEngineRenderPasses(DeferredRenderPassKinds()); }
  void SetUp() override {
    // The folder is named after the running test and wiped first, so files left by an earlier run
    // cannot feed into this one.
    dir = fs::temp_directory_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  TVEURL Write(const std::string& name, const std::string& text) {
    // Binary mode writes the text byte for byte; the temporary stream closes and flushes before
    // the URL is built, so the file is complete when it is loaded.
    std::ofstream(dir / name, std::ios::binary) << text;
    return TVEURLHelper::FromPath(dir / name);
  }
  fs::path dir;
};

// A real camera's projection fields are copied into RenderInfo. Switching to nullptr falls back to
// ViewPos and its defaults: a field of view of 60, a near plane of 0.1 and a far plane of 256.
TEST_F(EngineDataTest, SwitchToNilCameraCopiesTheDefaultCamerasProjection) {
  TVEEngineData engine(nullptr, true);
  TVECamera other;
  other.FieldOfView = 30;
  other.DepthNear = 1;
  other.DepthFar = 50;
  other.Position = {1, 2, 3};
  engine.SwitchToCamera(&other);
  EXPECT_EQ(engine.CurrentCamera(), &other);
  EXPECT_EQ(engine.RenderInfo().FieldOfView, 30);
  EXPECT_FLOAT_EQ(engine.RenderInfo().CameraPosition.y, 2);
  EXPECT_EQ(engine.RenderInfo().CameraFrustum, &other.Frustum());

  engine.SwitchToCamera(nullptr);
  EXPECT_EQ(engine.CurrentCamera(), &engine.ViewPos());
  EXPECT_DOUBLE_EQ(engine.RenderInfo().FieldOfView, 60);
  EXPECT_NEAR(engine.RenderInfo().MinZValue, 0.1, 1e-7);
  EXPECT_DOUBLE_EQ(engine.RenderInfo().MaxZValue, 256);
  EXPECT_EQ(engine.RenderInfo().CameraFrustum, &engine.ViewPos().Frustum());
}

TEST_F(EngineDataTest, MaterialsWithoutMaterialSectionFillTheRestAndAnswerFalse) {
  const std::string partial =
      "<Doc><TextureData><TexturesData UrlRoot=\"../data/\">"
      "<Item Name=\"wood\" URL=\"textures/wood.png\"/></TexturesData></TextureData>"
      "<Texture><Textures><Item Name=\"woodtex\" TexData=\"wood\"/></Textures></Texture></Doc>";
  // Dropping the last six characters removes the closing </Doc> tag, so the Material section is
  // spliced in before the root is closed again.
  const std::string full = partial.substr(0, partial.size() - 6) +
                           "<Material><Materials><Item Name=\"mat:plain\"/></Materials></Material></Doc>";
  struct Case {
    bool xml;
    const std::string* doc;
    bool result;
  };
  // Each document is loaded both in XML mode and in per-file mode. Only the document that has a
  // Material section answers true; the other sections are still taken even when the answer is
  // false.
  const Case cases[] = {{true, &partial, false}, {false, &partial, false}, {true, &full, true}, {false, &full, true}};
  for (const Case& c : cases) {
    TVEEngineData engine(nullptr, c.xml);
    EXPECT_EQ(engine.LoadMaterials(Write("materials.xml", *c.doc), true), c.result) << c.xml;
    if (c.xml) {
      EXPECT_EQ(engine.TextureData().GetCount(), 1) << c.xml;
      EXPECT_EQ(engine.Texture().GetCount(), 1) << c.xml;
      EXPECT_EQ(engine.Material().Count(), c.result ? 1 : 0);
    } else {
      // The file-per-item libraries only learn where each item lives.
      EXPECT_EQ(engine.TextureData().Routing().Resolve("wood"), "textures/wood.png");
      // The texture routes to a .tex file beside the data's png, although only the png path
      // appears in the document.
      EXPECT_EQ(engine.Texture().Routing().Resolve("woodtex"), "textures/wood.tex");
      EXPECT_EQ(engine.TextureData().GetCount(), 0);
    }
  }
}

TEST_F(EngineDataTest, DocumentsThatCannotBeReadAnswerFalse) {
  TVEEngineData engine(nullptr, true);
  CapturedLog::Get().Take();
  const TVEURL missing = TVEURLHelper::FromPath(dir / "none.xml");
  EXPECT_FALSE(engine.LoadMaterials(missing, true));
  EXPECT_FALSE(engine.LoadShaders(missing, false));
  // With the open-failure logging flag, only LoadMaterials reports the missing file. LoadShaders
  // is passed false, and the empty URL is refused before any open, so exactly one line is
  // expected.
  EXPECT_FALSE(engine.LoadRenderPasses(TVEURL{}, nullptr, true));  // no scheme: not even tried
  const auto lines = CapturedLog::Get().Take();
  int opens = 0;
  // The comparison adds 1 only for lines that begin with the error prefix, not for lines that
  // merely contain it.
  for (const auto& l : lines) opens += l.find("3|Loading|Could not open file: ") == 0;
  EXPECT_EQ(opens, 1);  // only the call that asked for it
  // A document without the section it is read for.
  EXPECT_FALSE(engine.LoadShaders(Write("x.xml", "<Doc/>"), true));
  EXPECT_FALSE(engine.LoadMaterialShaders(Write("y.xml", "<Doc/>"), true));
  // Sounds are optional, so a document without their section still loads as a success, unlike
  // shaders and material shaders.
  EXPECT_TRUE(engine.LoadSounds(Write("z.xml", "<Doc/>"), true));
}

// A document that is there but does not parse is refused with an Error that
// names the file, where it breaks and why, whether or not open failures are
// to be logged; what parsed before the fault is not taken.
TEST_F(EngineDataTest, MalformedDocumentsAreRefusedWithAnError) {
  // Each is whole but for a mismatched end tag on its third line, or a second
  // root element there.
  const std::string material = "<Material><Materials><Item Name=\"mat:plain\"/></Materials></Material>";
  // Position defaults to the third line because every case breaks there. A null Reason means the
  // parser's own wording is taken from a probe parse. A null Count skips the check that nothing
  // partial was kept.
  const struct {
    const char* Name;
    std::string Text;
    std::function<bool(TVEEngineData&, const TVEURL&, bool)> Load;
    std::function<int(TVEEngineData&)> Count;
    const char* Position = "line 3, column ";  // the parser's reason after it
    const char* Reason = nullptr;
  } cases[] = {
      {"Materials.xml", "<Doc>\n" + material + "\n</Wrong>\n",
       [](TVEEngineData& e, const TVEURL& u, bool log) { return e.LoadMaterials(u, log); },
       [](TVEEngineData& e) { return e.Material().Count(); }},
      {"MaterialShader.xml", "<Doc>\n<MaterialShader/>\n</Wrong>\n",
       [](TVEEngineData& e, const TVEURL& u, bool log) { return e.LoadMaterialShaders(u, log); }, nullptr},
      {"shaders.xml", "<Doc>\n<ShaderLib/>\n</Wrong>\n",
       [](TVEEngineData& e, const TVEURL& u, bool log) { return e.LoadShaders(u, log); },
       [](TVEEngineData& e) { return e.Shader().Count(); }},
      {"renderer.xml", "<Doc>\n<RenderPasses/>\n</Wrong>\n",
       [](TVEEngineData& e, const TVEURL& u, bool log) { return e.LoadRenderPasses(u, nullptr, true, log); },
       nullptr},
      {"sounds.xml", "<Doc>\n<static name=\"a\" url=\"a.wav\"/>\n</Wrong>\n",
       [](TVEEngineData& e, const TVEURL& u, bool log) { return e.LoadSounds(u, log); },
       [](TVEEngineData& e) { return e.SoundResource().Count(); }},
      {"sounds.xml", "<Doc>\n<static name=\"a\" url=\"a.wav\"/>\n</Doc> <Doc/>\n",
       [](TVEEngineData& e, const TVEURL& u, bool log) { return e.LoadSounds(u, log); },
       [](TVEEngineData& e) { return e.SoundResource().Count(); }, "line 3, column 8: ",
       "More than one root element"},
  };
  for (const auto& c : cases) {
    for (const bool logErrors : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (logErrors ? ", open failures logged" : ", quiet"));
      TVEEngineData engine(nullptr, true);
      const TVEURL url = Write(c.Name, c.Text);
      std::string reason = c.Reason ? c.Reason : "";
      if (!c.Reason) {
        // Parsing the same text with pugixml yields its exact description, so the test follows the
        // library's wording. The ASSERT makes sure each case really fails to parse.
        pugi::xml_document probe;
        const pugi::xml_parse_result parsed = probe.load_string(c.Text.c_str());
        ASSERT_FALSE(parsed);
        reason = parsed.description();
      }
      CapturedLog::Get().Take();
      EXPECT_FALSE(c.Load(engine, url, logErrors));
      std::vector<std::string> lines;
      for (const std::string& l : CapturedLog::Get().Take())
        if (l.rfind("3|", 0) == 0) lines.push_back(l);
      // Exactly one error line is expected even in quiet mode, because the logging flag governs
      // only open failures, not parse faults.
      ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      EXPECT_EQ(lines[0].rfind("3|Loading|", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(url.ToString()), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.Position), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(reason), std::string::npos) << lines[0];
      if (c.Count) {
        EXPECT_EQ(c.Count(engine), 0);
      }
    }
  }
  // A missing optional document stays quiet.
  TVEEngineData engine(nullptr, true);
  CapturedLog::Get().Take();
  // With logging off, an absent file gives false and writes no error line at all.
  EXPECT_FALSE(engine.LoadSounds(TVEURLHelper::FromPath(dir / "absent.xml"), false));
  for (const std::string& l : CapturedLog::Get().Take()) EXPECT_NE(l.rfind("3|", 0), 0u) << l;
}

TEST_F(EngineDataTest, RenderPassesAddUnlessClearedFirst) {
  TVEEngineData engine(nullptr, true);
  const TVEURL doc = Write("passes.xml",
                           "<Doc><RenderPasses><Items><P Type=\"CallBack\" Name=\"a\"/><P Type=\"ColorPass\" "
                           "Name=\"b\"/></Items></RenderPasses><MapRenderer><GlobalAmbient x=\"0.5\" y=\"0.25\" "
                           "z=\"1\"/></MapRenderer></Doc>");
  TVEMapRender map;
  map.EngineData = &engine;
  // Loading with clear set gives two passes, and the MapRenderer section sets the map's ambient
  // colour. Loading again without clearing appends both passes again, giving four. Loading once
  // more with clear brings the count back to two.
  ASSERT_TRUE(engine.LoadRenderPasses(doc, &map, true));
  EXPECT_EQ(engine.RenderPass().Count(), 2);
  EXPECT_FLOAT_EQ(map.AmbientColor.y, 0.25f);
  ASSERT_TRUE(engine.LoadRenderPasses(doc, nullptr, false));
  EXPECT_EQ(engine.RenderPass().Count(), 4);
  ASSERT_TRUE(engine.LoadRenderPasses(doc, nullptr, true));
  EXPECT_EQ(engine.RenderPass().Count(), 2);
  // Every loaded pass asks the engine data's particles whether it must draw.
  EXPECT_EQ(engine.RenderPass().ItemByIndex(0)->ParticleEffects, &engine.Particle());
  // A document with no RenderPasses section fails before clearing, so the two passes from the last
  // load remain.
  EXPECT_FALSE(engine.LoadRenderPasses(Write("none.xml", "<Doc/>"), nullptr, true));
  EXPECT_EQ(engine.RenderPass().Count(), 2);  // no section: nothing cleared
}

TEST(EngineRenderPasses, DeferredKindsSitAtTheirPlacesInStartUpOrder) {
  RegisterEngineRenderPasses(DeferredRenderPassKinds());
  // Registration is idempotent: every name is checked below to occur exactly once.
  RegisterEngineRenderPasses();  // a later call changes nothing
  const std::vector<std::string> names = TVERenderPassList::RegisteredNames();
  // Returns the name's index. If the name is missing, both EXPECTs fail and the returned index is
  // the list size.
  auto at = [&](const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    return it - names.begin();
  };
  // Each kind directly after the one before it.
  const char* order[] = {"SimplePostPass",  "DeferredGeometry", "DeferredLighting", "DeferredPostGeometry",
                         "DeferredReplaceGeometry", "ScreenBrightness", "GUIPass", "ColorPass", "DepthPass",
                         "RenderToTexture", "FBOAdapterPass", "LightGlow", "DebugDraw", "CallBack",
                         "PostEffects", "TextureCombiner"};
  // Comparing each pair of neighbours proves that the whole sequence is contiguous and in this
  // order, not merely present.
  for (std::size_t i = 1; i < std::size(order); ++i)
    EXPECT_EQ(at(order[i]), at(order[i - 1]) + 1) << order[i - 1] << " then " << order[i];
  for (const char* name : order) {
    // Each factory must build an object whose GetTypeName matches the name it is registered under.
    auto factory = TVERenderPassList::FindClass(name);
    ASSERT_TRUE(factory) << name;
    EXPECT_EQ(factory()->GetTypeName(), name);
  }
}

TEST_F(EngineDataTest, LoadedPassesReachTheEngineDataLibraries) {
  TVEEngineData engine(nullptr, true);
  // The material is added before the load so that the pass's <Material>glass</Material> element
  // resolves by name to this same pointer.
  TVEMaterial* glass = engine.Material().Add("glass");
  const TVEURL doc = Write("passes.xml",
                           "<Doc><RenderPasses><Items><P Type=\"LightGlow\" Name=\"glow\"/>"
                           "<P Type=\"PostEffects\" Name=\"post\"/>"
                           "<P Type=\"RenderToTexture\" Name=\"rtt\"><Material>glass</Material></P>"
                           "</Items></RenderPasses></Doc>");
  ASSERT_TRUE(engine.LoadRenderPasses(doc, nullptr, true));
  auto* glow = dynamic_cast<TVELightGlowPass*>(engine.RenderPass().Items("glow"));
  auto* post = dynamic_cast<TVEPostEffectPass*>(engine.RenderPass().Items("post"));
  auto* rtt = dynamic_cast<TVEFBOPass*>(engine.RenderPass().Items("rtt"));
  ASSERT_TRUE(glow && post && rtt);
  EXPECT_EQ(engine.RenderPass().MaterialLib, &engine.Material());
  EXPECT_EQ(rtt->Material, glass);
  EXPECT_EQ(glow->Lights, &engine.Light());
  EXPECT_EQ(glow->Timer, &engine.PerfTimer());
  EXPECT_EQ(post->Effects, &engine.PostEffects());
  EXPECT_EQ(post->Timer, &engine.PerfTimer());
  EXPECT_EQ(post->Camera, &engine.ViewPos());
  EXPECT_EQ(post->Level, nullptr);

  // The post effects follow the current camera and, once reconnected, the level.
  TVECamera other;
  // Switching cameras re-points the post pass at once. The level link, by contrast, is refreshed
  // only when passes are reconnected, which is done through Prepare or ConnectPasses.
  engine.SwitchToCamera(&other);
  EXPECT_EQ(post->Camera, &other);
  TVELevel level;
  engine.Level = &level;
  engine.Prepare(nullptr);
  EXPECT_EQ(post->Level, &level);
  engine.Level = nullptr;
  engine.ConnectPasses();
  EXPECT_EQ(post->Level, nullptr);
  engine.SwitchToDefaultCamera();
  EXPECT_EQ(post->Camera, &engine.ViewPos());
}

TEST_F(EngineDataTest, PhysicsIsMadeOnceOnFirstRead) {
  TVEEngineData engine(nullptr, false);
  // The physics world is created lazily on the first read; later reads through Physics or
  // GetPhysics return that same pointer.
  TVENewtonWorld* first = engine.Physics();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(engine.Physics(), first);
  EXPECT_EQ(engine.GetPhysics(), first);
}

TEST_F(EngineDataTest, LevelScriptFailsWhenItsFilesAreMissingOrDoNotLoad) {
  TVEEngineData engine(nullptr, true);
  // At first the level folder does not exist at all. After the files are written, the run file
  // holds unparseable content, so the failure moves from missing files to a failed program load.
  EXPECT_FALSE(engine.LoadLevelScript(TVEURLHelper::FromPath(dir / "level")));
  fs::create_directories(dir / "level" / "script");
  std::ofstream(dir / "level" / "script" / "map.sproject") << "<Project/>";
  std::ofstream(dir / "level" / "script" / "map.run") << "garbage";
  CapturedLog::Get().Take();
  EXPECT_FALSE(engine.LoadLevelScript(TVEURLHelper::FromPath(dir / "level")));
  const auto lines = CapturedLog::Get().Take();
  EXPECT_FALSE(AnyLineHas(lines, "not found"));  // both files were found this time
  EXPECT_TRUE(AnyLineHas(lines, "Could not load script program"));
}

TEST_F(EngineDataTest, PublishingGivesNamedMaterialPropertiesTheirMaterials) {
  TVEEngineData engine(nullptr, true);
  TVEMaterial* m = engine.Material().Add("m");
  TVEMaterial held;  // of the same name, outside the library
  held.SetName("m");
  // A record keeps only the material's name.
  TMemoryStream record;
  // The saved record keeps only the name, so after loading, the property knows "m" but holds no
  // material pointer until the engine publishes.
  TVEProperty::FromMaterial("byName", m)->SaveToStream(record);
  record.SetPosition(0);
  TVEComponentObject owner("publish.owner");
  auto component = std::make_unique<TVEScriptComponent>();
  TVEPropertyList& props = component->Properties();
  props.Value("byName").LoadFromStream(record);
  props.Add(TVEProperty::FromMaterial("held", &held));
  props.Add(TVEProperty::FromMaterial("none", nullptr));
  props.Value("text").SetString("m");
  owner.Components()->AddNoCheck(std::move(component));
  ASSERT_EQ(props.Value("byName").AsMaterial(), nullptr);
  ASSERT_EQ(props.Value("byName").GetAsMaterialName(), "m");

  CapturedLog::Get().Take();
  // Publishing resolves a name-only property against the engine's material library. It leaves a
  // property that already points at a material untouched, even when that material has the same
  // name, and it leaves a null property null. The string property keeps its type. No material is
  // created, so the library count stays at 1.
  engine.PublishObjectsToComponents();
  EXPECT_EQ(props.Value("byName").AsMaterial(), m);
  EXPECT_EQ(props.Value("held").AsMaterial(), &held);
  EXPECT_EQ(props.Value("none").AsMaterial(), nullptr);
  EXPECT_EQ(props.Value("text").ValueType(), ptString);
  EXPECT_EQ(engine.Material().Count(), 1);
  EXPECT_FALSE(AnyLineHas(CapturedLog::Get().Take(), "not available"));
}

TEST_F(EngineDataTest, ClearEmptiesLibrariesAndKeepsTheDefaultCameraAtTheOrigin) {
  TVEEngineData engine(nullptr, true);
  engine.ViewPos().Position = {4, 5, 6};
  engine.ViewPos().Rotation = {10, 20, 30};
  engine.Material().Add("m");
  engine.Light().Add(std::make_unique<TVELight>());
  // After Add, the library holds the camera, and Clear frees it. The current camera therefore has
  // to fall back to ViewPos, whose position and rotation are reset to zero.
  auto* camera = new TVECamera("cam");
  engine.Camera().Add(camera);
  engine.SwitchToCamera(camera);
  engine.Clear();
  EXPECT_EQ(engine.Material().Count(), 0);
  EXPECT_EQ(engine.Light().GetCount(), 0);
  EXPECT_EQ(engine.CurrentCamera(), &engine.ViewPos());  // the freed camera is not left current
  EXPECT_FLOAT_EQ(engine.ViewPos().Position.x, 0);
  EXPECT_FLOAT_EQ(engine.ViewPos().Rotation.z, 0);
}

TEST_F(EngineDataTest, PathMaterialsLoadFromTheirRoutedFiles) {
  // "resource:///data/*" is read below the program folder; the test's folder stands in.
  TVEFileManager::SetBaseDir(dir);
  fs::create_directories(dir / "data" / "textures" / "simple");
  std::ofstream(dir / "data" / "textures" / "simple" / "plain.mat")
      << "<Material Name=\"ignored\" PolyOffset=\"Enable\"/>";
  std::ofstream(dir / "data" / "textures" / "simple" / "odd.mat") << "<NotAMaterial/>";
  TVEEngineData engine(nullptr, false);
  ASSERT_TRUE(engine.LoadMaterials(
      Write("m.xml", "<Doc><TextureData><TexturesData/></TextureData><Texture><Textures/></Texture>"
                     "<Material><Materials><Item Name=\"mat:plain\"/><Item Name=\"mat:odd\"/>"
                     "<Item Name=\"mat:gone\"/></Materials></Material></Doc>"),
      true));
  CapturedLog::Get().Take();
  // A mat: name is read from its routed .mat file on first lookup. The loaded material takes the
  // library key as its name rather than the file's Name attribute. Later lookups return the cached
  // pointer.
  TVEMaterial* plain = engine.Material().GetItemN("mat:plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Name(), "mat:plain");
  EXPECT_EQ(plain->PolyOffset, TVEPolyOffset::Enable);
  EXPECT_EQ(engine.Material().GetItemN("mat:plain"), plain);  // read once
  // odd.mat has the wrong root element and gone.mat does not exist; each lookup gives nullptr and
  // logs its reason. A name that climbs out of the library root is refused before any file access.
  EXPECT_EQ(engine.Material().GetItemN("mat:odd"), nullptr);
  EXPECT_EQ(engine.Material().GetItemN("mat:gone"), nullptr);
  EXPECT_EQ(engine.Material().GetItemN("../../secret"), nullptr);
  const auto lines = CapturedLog::Get().Take();
  EXPECT_TRUE(AnyLineHas(lines, "Invalid material data file for "));
  EXPECT_TRUE(AnyLineHas(lines, "textures/simple/odd.mat"));
  EXPECT_TRUE(AnyLineHas(lines, "Could not append textures/simple/gone.mat; file"));
  EXPECT_TRUE(AnyLineHas(lines, "the name leaves the library root"));
  TVEFileManager::SetBaseDir({});
}

TEST(EngineVersion, LinesAndTheirGate) {
  EXPECT_EQ(TVEEngineVersion::Version(), "0.8.6.1420");
  EXPECT_EQ(TVEEngineVersion::FormatDate(TVEEngineVersion::BuildDate()), "22.11.2014");
  EXPECT_EQ(TVEEngineVersion::FormatDate(2.0), "01.01.1900");

  struct Sink : TVELogger {
    explicit Sink(std::vector<std::string>& out) : out(out) { Format = &TVEPlainLoggerFormat::Instance(); }
    void Write(int, const std::string& line) override { out.push_back(line); }
    std::vector<std::string>& out;
  };
  const fs::path dir = fs::temp_directory_path() / "EngineVersionGate";
  fs::create_directories(dir);
  struct Case {
    const char* pool;
    std::size_t lines;
  };
  // With an empty pool the four version lines are written. When the pool disables Info messages,
  // none are written, so LogVersion logs at Info level. The config file is rewritten for each
  // case.
  const Case cases[] = {{"", 4}, {"<pool><MessageLevel Info=\"false\"/></pool>", 0}};
  for (const Case& c : cases) {
    std::ofstream(dir / "v.logging") << "<?xml version=\"1.0\"?><config><logging>" << c.pool
                                     << "<loggers/></logging></config>";
    TVELoggerPoolMngr pool;
    pool.LoadConfiguration(dir / "v.logging", dir);
    std::vector<std::string> lines;
    pool.AddLogger(std::make_unique<Sink>(lines));
    TVEEngineVersion::LogVersion(pool);
    ASSERT_EQ(lines.size(), c.lines) << c.pool;
    if (c.lines == 0) continue;
    EXPECT_NE(lines[0].find("Main engine version: 0.8.6.1420"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Engine built date: 22.11.2014"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Script engine version: 0.8.5.0"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("Script built date: 21.06.2014"), std::string::npos) << lines[3];
  }
  fs::remove_all(dir);
}

// The preview's use, end to end on a headless render context: per-file
// libraries over a small pack, three callback passes from a document, a VBO
// and a lit shader; the triangle's pixels carry ambient plus diffuse light.
class EngineDataFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineRenderPasses(DeferredRenderPassKinds()); }
  void SetUp() override {
    // Without DISPLAY or WAYLAND_DISPLAY, the EGL context has no window system to reach, which
    // keeps these tests headless.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    VEResourceRoots().Clear();
    VEResourceRoots().Add(TVEURLHelper::Parse("vfs:///" + kPack.string() + ":/*"));
  }
  void TearDown() override {
    VEResourceRoots().Clear();
    VEResourceRoots().Add(TVEURLHelper::Parse("file:///*"));
  }
};

TEST_F(EngineDataFrameTest, DrawsALitTriangleThroughThreeCallbackPasses) {
  auto timer = CreateEngineTimer();
  TVEEGLRenderContext context(0, timer.get());
  auto engine = std::make_unique<TVEEngineData>(&context, false);
  // Constructing the engine data registers its RenderInfo with the context, so the Resize below
  // sets the engine's viewport size.
  EXPECT_EQ(context.RenderInfo, &engine->RenderInfo());
  context.CreateContext();
  ASSERT_TRUE(context.HasContext());
  constexpr int kSize = 16;
  context.Resize(kSize, kSize);
  EXPECT_EQ(engine->RenderInfo().ViewPortX, kSize);
  auto target = std::make_unique<test::TGLTestTarget>(kSize);

  TVEMapRender map;
  map.EngineData = engine.get();
  ASSERT_TRUE(engine->LoadShaders(TVEURLHelper::Parse("resource:///data/shaders.xml"), true));
  ASSERT_TRUE(engine->LoadRenderPasses(TVEURLHelper::Parse("resource:///data/passes.xml"), &map, true));
  ASSERT_EQ(engine->RenderPass().Count(), 3);
  TVEShader* lit = engine->Shader().Items("lit");
  ASSERT_NE(lit, nullptr);
  ASSERT_TRUE(engine->Shader().CompileShaders());

  TVEMaterial* material = engine->Material().Add("triangle");
  TVEVBO* vbo = engine->VBO().GetVBO(material);
  using K = TVEVBOElementKind;
  using F = TVEVBOElementFormat;
  // Two three-float elements per vertex; the writes that follow interleave them, with each
  // position followed by its normal.
  vbo->AddElementType(K::Vertex, F::Vertex3f, TVEVBODataType::Float, 3);
  vbo->AddElementType(K::Normal, F::Vertex3f, TVEVBODataType::Float, 3);
  for (const TGLVectorf3& p : {TGLVectorf3{-1, -1, 0}, TGLVectorf3{1, -1, 0}, TGLVectorf3{-1, 1, 0}}) {
    vbo->WriteVec3f(F::Vertex3f, p);
    vbo->WriteVec3f(F::Vertex3f, {0, 0, 1});
  }
  // Prepare uploads the written data, and only then does the VBO have a GL buffer ID.
  engine->Prepare(&map);
  ASSERT_NE(vbo->ID(), 0u);
  // Half the light's colour through its normal factor; its position gives
  // the direction the shader lights from.
  auto made = std::make_unique<TVELight>();
  made->Position = {0, 3, 4};
  made->LightProp().Diffuse = {1, 0.5f, 1, 1};
  made->LightProp().NormalFactor = 0.5f;
  TVELight* light = made.get();
  engine->Light().Add(std::move(made));

  std::vector<std::string> calls;
  auto* background = dynamic_cast<TVECallBackPass*>(engine->RenderPass().Items("background"));
  auto* model = dynamic_cast<TVECallBackPass*>(engine->RenderPass().Items("model"));
  auto* overlay = dynamic_cast<TVECallBackPass*>(engine->RenderPass().Items("overlay"));
  ASSERT_TRUE(background && model && overlay);
  background->OnRenderCall = [&](TVERenderPass&, TVERenderInfo&) {
    calls.push_back("background");
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  };
  model->OnRenderCall = [&](TVERenderPass&, TVERenderInfo&) {
    calls.push_back("model");
    lit->Bind();
    engine->SetMatrixUniforms(lit);
    lit->SetUniform3f("ambientLightFactor", map.AmbientColor);
    TVERenderInfo& info = engine->RenderInfo();
    info.ActiveShader = lit;
    light->BindLight(info);
    vbo->Bind();
    vbo->ActivateElement(&engine->Shader(), K::Vertex, 0);
    vbo->ActivateElement(&engine->Shader(), K::Normal, 0);
    vbo->Draw(GL_TRIANGLES);
    vbo->DeactivateElement(&engine->Shader(), K::Normal, 0);
    vbo->DeactivateElement(&engine->Shader(), K::Vertex, 0);
    vbo->Unbind();
    light->UnbindLight(info);
    lit->Unbind();
  };
  overlay->OnRenderCall = [&](TVERenderPass&, TVERenderInfo&) { calls.push_back("overlay"); };
  // The frame runs the pass list in document order, so the recorded call order shows that the
  // passes ran in sequence.
  context.OnRender = [&](TVERenderContext&, TVEPerfTimer*) { engine->RenderPass().RenderFrame(engine->RenderInfo()); };
  context.Render();
  // glFinish waits for the draw to finish before the pixels are read back.
  glFinish();

  EXPECT_EQ(calls, (std::vector<std::string>{"background", "model", "overlay"}));
  // ambient (0.25, 0.5, 0.125) + light (0.5, 0.25, 0.5) x cos 0.8.
  const test::TRGBA inside = target->ReadPixel(3, 3);
  // The light direction (0,3,4) normalised is (0,0.6,0.8), so its dot product with the normal
  // (0,0,1) is 0.8. Diffuse (1,0.5,1) times NormalFactor 0.5 times 0.8 gives (0.4,0.2,0.4). Adding
  // the ambient gives (0.65,0.7,0.525), which times 255 rounds to 166, 179 and 134.
  const int expected[3] = {166, 179, 134};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(inside[i], expected[i], 2) << i;
  // With identity matrices, the triangle fills the clip-space half where x+y<0. The pixel at
  // (14,14) has its centre near (0.81,0.81), so it keeps the cleared black.
  EXPECT_EQ(target->ReadPixel(kSize - 2, kSize - 2), (test::TRGBA{0, 0, 0, 255}));

  // The owner frees the engine data while the context still exists.
  engine.reset();
  // Destroying the engine data unregisters its RenderInfo from the context, which leaves no
  // dangling pointer before FreeContext.
  EXPECT_EQ(context.RenderInfo, nullptr);
  target.reset();
  context.FreeContext();
}


// A host's frame cycle on a headless context: a generated map folder loads,
// initialises, and runs its frames; Close frees the collision entries.
TEST_F(EngineDataFrameTest, AMapRunsItsFramesAndCloses) {
  // Level object classes must be registered before the map folder loads, so that its objects can
  // be built.
  RegisterLevelObjectClasses();
  // The default folder lies below the program folder, not in the pack.
  VEResourceRoots().Clear();
  VEResourceRoots().Add(TVEURLHelper::Parse("file:///*"));
  TVEFileManager::SetBaseDir(VX_MAP_FIXTURES);
  auto timer = CreateEngineTimer();
  TVEEGLRenderContext context(0, timer.get());
  context.CreateContext();
  ASSERT_TRUE(context.HasContext());
  context.Resize(8, 8);
  auto target = std::make_unique<test::TGLTestTarget>(8);
  auto map = std::make_unique<TVEMap>(&context);
  const TVEURL folder = TVEURLHelper::FromPath(fs::path(VX_MAP_FIXTURES) / "maps" / "full" / "*");
  ASSERT_TRUE(map->LoadFromURL(folder.ToString()));
  map->Initialize();
  TVEEngineData& engine = map->EngineData();
  auto* scene = dynamic_cast<TVECallBackPass*>(engine.RenderPass().Items("scene"));
  ASSERT_NE(scene, nullptr);
  int drawn = 0;
  scene->OnRenderCall = [&](TVERenderPass&, TVERenderInfo&) { ++drawn; };
  // A light that moved draws its shadow map once; a still one only while
  // collision entries move.
  TVELight* moved = engine.Light().GetItemI(engine.Light().Add(std::make_unique<TVELight>("moved")));
  TVELight* still = engine.Light().GetItemI(engine.Light().Add(std::make_unique<TVELight>("still")));
  for (TVELight* l : {moved, still}) {
    l->IsVisible = true;
    l->NeedUpdate = false;
  }
  moved->MatrixDirty = true;
  map->Update();
  map->Render();
  EXPECT_EQ(drawn, 1);
  EXPECT_TRUE(moved->DepthMapDone());
  EXPECT_FALSE(still->DepthMapDone());
  EXPECT_EQ(TVEDebugState::GetInstance().ActiveLightCount(), 1);
  // The shadow maps the map draws before the frame count with the frame.
  EXPECT_EQ(map->LightUpdates(), 1);
  EXPECT_EQ(map->MapRender().SectorList, &map->Level().Sectors);
  // Adding a collision entry counts as movement, so the still light draws its shadow map on the
  // next frame, and both counters rise to 2.
  map->Level().CollisionMngr->Entries().Add(new TVECollisionSphere());
  map->Update();
  map->Render();
  EXPECT_TRUE(still->DepthMapDone());
  EXPECT_EQ(TVEDebugState::GetInstance().ActiveLightCount(), 2);
  EXPECT_EQ(map->LightUpdates(), 2);
  // Close empties the level's collision entries while the map object is still alive. The map is
  // then freed before the target and the context.
  map->Close();
  EXPECT_EQ(map->Level().CollisionMngr->Entries().Count(), 0);
  map.reset();
  target.reset();
  context.FreeContext();
  TVEFileManager::SetBaseDir({});
}

}  // namespace
}  // namespace vesk
