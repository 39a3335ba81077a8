// The map renderer drawing frames on the headless context: forward passes
// with and without lights (checked by pixels), the light table's bound, the
// animated models of a pass, reflection cameras; and the deferred passes'
// g-buffer.
#include <gtest/gtest.h>

#include <tuple>

#include "Engine/engine/VEDeferredPasses.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VELObject.h"
#include "VEGLTestFixture.h"
#include "VETestModel.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

// Lights without a volume of their own: this one covers the screen in its
// deferred pass.
class TQuadLight : public TVELight {
 public:
  TQuadLight() { LightPasses = 1; }
  void BindLightPass(TVERenderInfo& info) override {
    TVELight::BindLightPass(info);
    GetFullScreenQuad().RenderIdentity();
  }
};

constexpr const char* kVertex = "void main() { gl_Position = ftransform(); }\n";
// Without a light: the ambient factor; with one: plus the light's colour.
constexpr const char* kNoLight =
    "uniform vec3 ambientLightFactor;\n"
    "void main() { gl_FragColor = vec4(ambientLightFactor, 1.0); }\n";
// The first texture coordinate as the colour.
constexpr const char* kTexCoordVertex =
    "void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
constexpr const char* kTexCoordColor = "void main() { gl_FragColor = vec4(gl_TexCoord[0].st, 0.0, 1.0); }\n";
constexpr const char* kOneLight =
    "uniform vec3 ambientLightFactor;\nuniform float normalFactor0;\n"
    "void main() { gl_FragColor = vec4(ambientLightFactor + gl_LightSource[0].diffuse.rgb * normalFactor0, 1.0); }\n";

// The captured log exists before any time monitor, so the monitors' report
// at exit still finds it.
const bool kLogFirst = (testing::CapturedLog::Get(), true);

int Byte(float v) { return static_cast<int>(v * 255.0f + 0.5f); }

class MapRenderTest : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    engine->RenderInfo().ViewPortX = kSize;
    engine->RenderInfo().ViewPortY = kSize;
    map.EngineData = engine.get();
    map.AmbientColor = {0.2f, 0.1f, 0.05f};
    set = engine->MaterialShader().Add("set");
    set->SetShader(2, AddShader("nolight", kNoLight));
    set->SetShader(3, AddShader("onelight", kOneLight));
    material = engine->Material().Add("m");
    material->SetForwardMatShader(set);
    // A triangle over the lower left half of the view, 5 units ahead.
    TVEVBO* vbo = engine->VBO().GetVBO(material);
    vbo->AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    for (const TGLVectorf3& p : {TGLVectorf3{-10, -10, -5}, TGLVectorf3{10, -10, -5}, TGLVectorf3{-10, 10, -5}})
      vbo->WriteVec3f(TVEVBOElementFormat::Vertex3f, p);
    auto pass = std::make_unique<TVENormalPass>();
    pass->SetName("color");
    colorPass = pass.get();
    map.AddRenderPass(std::move(pass));
  }
  void TearDown() override {
    engine.reset();
    GLTest::TearDown();
  }
  TVEShader* AddShader(const char* name, const char* fragment, const char* vertex = kVertex) {
    auto shader = std::make_unique<TVEShader>();
    shader->SetName(name);
    EXPECT_TRUE(shader->SetSources(vertex, fragment));
    EXPECT_TRUE(shader->CompileShader(nullptr)) << shader->GetInfoLog();
    TVEShader* raw = shader.get();
    engine->Shader().Add(std::move(shader));
    return raw;
  }
  TVELight* AddLight(const TGLVectorf3& color, const TGLVectorf3& ambient) {
    auto light = std::make_unique<TVELight>();
    light->OrthoShadow = true;
    light->LightPasses = 1;  // as a spot light takes
    light->LightProp().Diffuse = Vec3ToVec4(color, 1);
    light->LightProp().Ambient = Vec3ToVec4(ambient, 1);
    TVELight* raw = light.get();
    engine->Light().Add(std::move(light));
    return raw;
  }
  void Frame() {
    engine->Prepare(&map);
    map.Render();
    glFinish();
  }
  void ExpectLit(const TGLVectorf3& c) {
    const test::TRGBA inside = ReadPixel(3, 3);
    EXPECT_NEAR(inside[0], Byte(c.x), 2);
    EXPECT_NEAR(inside[1], Byte(c.y), 2);
    EXPECT_NEAR(inside[2], Byte(c.z), 2);
    EXPECT_EQ(ReadPixel(kSize - 2, kSize - 2)[1], 0);  // outside the triangle: cleared
  }

  std::unique_ptr<TVEEngineData> engine;
  TVEMapRender map;
  TVEMaterialShader* set = nullptr;
  TVEMaterial* material = nullptr;
  TVERenderPass* colorPass = nullptr;
};

TEST_F(MapRenderTest, LitPassWithoutLightsDrawsOnceWithTheAmbientSum) {
  Frame();
  EXPECT_EQ(map.DrawCalls, 1);
  EXPECT_EQ(map.RenderCount, 0);
  EXPECT_EQ(map.VerticeRendered, 3);
  ExpectLit({0.2f, 0.1f, 0.05f});
}

// An ambient pass draws once more, additively, for each indirect light layer
// that gives light; none while every layer is empty or scaled to zero.
TEST_F(MapRenderTest, AmbientPassAddsOneDrawPerLayerThatGivesLight) {
  set->SetShader(5, AddShader("ambient", kNoLight));
  colorPass->IsAmbient = true;
  TVEIndirectLightLayerLib& layers = engine->IndirectLayer();
  TVEIndirectLightLayer* a = layers.Add("a");
  TVEIndirectLightLayer* b = layers.Add("b");
  struct Case {
    bool aEmpty;
    float aScale;
    bool bEmpty;
    float bScale;
    int layerDraws;
  };
  for (const Case& c : {Case{true, 1, true, 1, 0}, Case{false, 0, true, 1, 0}, Case{false, 1, true, 0, 1},
                        Case{false, 1, false, 2, 2}}) {
    a->IsEmpty = c.aEmpty;
    a->ColorScale = c.aScale;
    b->IsEmpty = c.bEmpty;
    b->ColorScale = c.bScale;
    Frame();
    EXPECT_EQ(layers.IsIlluminated(), c.layerDraws > 0) << c.layerDraws;
    EXPECT_EQ(map.DrawCalls, 1 + c.layerDraws) << c.aEmpty << c.aScale << c.bEmpty << c.bScale;
  }
}

TEST_F(MapRenderTest, EachFurtherLightAddsItsColourWithoutAmbient) {
  // Lights' ambient colours join the ambient sum of the main view.
  AddLight({0.25f, 0, 0}, {0.1f, 0, 0});
  AddLight({0, 0.5f, 0}, {0, 0.1f, 0});
  Frame();
  EXPECT_EQ(map.VisibleLightCount, 2);
  EXPECT_EQ(map.RenderCount, 2);
  EXPECT_EQ(map.DrawCalls, 2);
  // (0.3, 0.2, 0.05) ambient sum, once, plus both lights.
  ExpectLit({0.55f, 0.7f, 0.05f});
}

// Two rooms along -z joined by a portal in the wall z = -5: the camera in
// room A sees a quad of its own on the left and one in room B on the right.
// Each room draws its quad through its sector octree's buffer.
struct TTwoRooms {
  // textured: the rooms' quads carry one texture set, (1, 0) at every corner.
  TTwoRooms(TVEEngineData& engine, TVEMaterial* material, bool textured = false) {
    const auto quad = [textured](TVELObject& o, float x0, float x1, float z, TGLVectorf3 n) {
      for (const TGLVectorf3& p : {TGLVectorf3{x0, -4.9f, z}, TGLVectorf3{x1, -4.9f, z}, TGLVectorf3{x1, 4.9f, z},
                                   TGLVectorf3{x0, -4.9f, z}, TGLVectorf3{x1, 4.9f, z}, TGLVectorf3{x0, 4.9f, z}})
        textured ? o.Vertice.Add(p, n, TGLVectorf2{1, 0}) : o.Vertice.Add(p, n);
    };
    const auto room = [](float zNear, float zFar) {
      auto* r = new TVEMapSector(nullptr);
      const auto face = [r](TGLVectorf3 a, TGLVectorf3 b, TGLVectorf3 c, TGLVectorf3 d, TGLVectorf3 n) {
        for (const TGLVectorf3& p : {a, b, c, a, c, d}) r->Vertice.Add(p, n);
      };
      // The inward hull of x, y in -5..5, z in zFar..zNear.
      face({-5, -5, zFar}, {-5, 5, zFar}, {-5, 5, zNear}, {-5, -5, zNear}, {1, 0, 0});
      face({5, -5, zFar}, {5, 5, zFar}, {5, 5, zNear}, {5, -5, zNear}, {-1, 0, 0});
      face({-5, -5, zFar}, {5, -5, zFar}, {5, -5, zNear}, {-5, -5, zNear}, {0, 1, 0});
      face({-5, 5, zFar}, {5, 5, zFar}, {5, 5, zNear}, {-5, 5, zNear}, {0, -1, 0});
      face({-5, -5, zFar}, {5, -5, zFar}, {5, 5, zFar}, {-5, 5, zFar}, {0, 0, 1});
      face({-5, -5, zNear}, {5, -5, zNear}, {5, 5, zNear}, {-5, 5, zNear}, {0, 0, -1});
      return r;
    };
    auto* geometry = new TVELObject(nullptr);
    geometry->SetParent(&root);
    for (const auto& [x0, x1, z] : {std::tuple{-4.9f, -0.1f, -3.0f}, std::tuple{0.1f, 4.9f, -10.0f}}) {
      auto* o = new TVELObject(nullptr);
      quad(*o, x0, x1, z, {0, 0, 1});
      o->Vertice.SetMaterial(material);
      o->SetParent(geometry);
    }
    rooms = {room(1, -5), room(-5, -15)};
    portal = new TVEMapPortal(nullptr);
    quad(*portal, -5, 5, -5, {0, 0, 1});  // room A lies in front
    portal->FrontSector = rooms[0];
    portal->BackSector = rooms[1];
    for (TVEMapSector* r : rooms) {
      r->SetParent(&root);
      r->Portals.push_back(portal);
    }
    portal->SetParent(&root);
    root.Apply(false, true);
    for (TVEMapSector* r : rooms) {
      r->Octree.SetVBOLib(&engine.VBO());
      r->BuildOctree(geometry);
      r->Octree.BuildVBOs();
    }
  }
  TVELObject root{nullptr};
  TVEMapSectorList rooms;
  TVEMapPortal* portal = nullptr;
};

TEST_F(MapRenderTest, SectorsDrawOnlyTheVisibleRooms) {
  engine->VBO().GetVBO(material)->Hidden = true;  // the fixture's own triangle
  TTwoRooms level(*engine, material);
  map.SectorList = &level.rooms;
  constexpr int kRow = kSize / 2, kLeft = kSize / 4, kRight = kSize * 5 / 8;
  const struct {
    bool portalOpen;
    int vertices;
    bool secondRoomDrawn;
  } cases[] = {{true, 12, true}, {false, 6, false}, {true, 12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.portalOpen);
    level.portal->Enabled = c.portalOpen;
    Frame();
    EXPECT_EQ(map.VerticeRendered, c.vertices);
    EXPECT_EQ(ReadPixel(kLeft, kRow)[0], Byte(0.2f));  // room A's quad, in the ambient colour
    EXPECT_EQ(ReadPixel(kRight, kRow)[0], c.secondRoomDrawn ? Byte(0.2f) : 0);
    EXPECT_EQ(ReadPixel(kSize - 1, kRow)[0], 0);  // beside room B's quad: cleared
  }
  map.SectorList = nullptr;
}

// The renderer keeps the nodes of the sectors it drew last, to hide them at
// the next frame: the level freed and another loaded, or its sector octrees
// rebuilt, in between must leave it no freed node to read, and the next
// frame draws only the new buffers.
TEST_F(MapRenderTest, TheFrameAfterTheDrawnSectorsWentReadsNoFreedNode) {
  engine->VBO().GetVBO(material)->Hidden = true;  // the fixture's own triangle
  for (const bool levelFreed : {true, false}) {
    SCOPED_TRACE(levelFreed ? "level freed, another loaded" : "octrees rebuilt");
    auto level = std::make_unique<TTwoRooms>(*engine, material);
    map.SectorList = &level->rooms;
    Frame();
    ASSERT_EQ(map.VerticeRendered, 12);
    if (levelFreed) {
      map.SectorList = nullptr;
      level.reset();
      level = std::make_unique<TTwoRooms>(*engine, material);
      map.SectorList = &level->rooms;
    } else {
      for (TVEMapSector* r : level->rooms) {
        r->BuildOctree(level->root.Items(0));  // the geometry
        r->Octree.BuildVBOs();
      }
    }
    Frame();
    EXPECT_EQ(map.VerticeRendered, 12);
    EXPECT_EQ(ReadPixel(kSize / 4, kSize / 2)[0], Byte(0.2f));
    EXPECT_EQ(ReadPixel(kSize * 5 / 8, kSize / 2)[0], Byte(0.2f));
    map.SectorList = nullptr;
  }
}

// Sector buffers built while no context is current (a level read by a tool or
// a script outside a frame) call no GL then and are made at their first draw.
TEST_F(MapRenderTest, SectorBuffersBuiltWithNoContextAreMadeAtTheirFirstDraw) {
  engine->VBO().GetVBO(material)->Hidden = true;  // the fixture's own triangle
  Frame();  // passes set up, the engine's buffers made
  Context().DoneCurrent();
  TTwoRooms level(*engine, material);
  Context().MakeCurrent();
  std::vector<TVEVBO*> vbos;
  for (TVEMapSector* r : level.rooms) vbos.insert(vbos.end(), r->Octree.VBOs().begin(), r->Octree.VBOs().end());
  ASSERT_EQ(vbos.size(), 2u);
  for (TVEVBO* vbo : vbos) EXPECT_EQ(vbo->ID(), 0u);
  map.SectorList = &level.rooms;
  map.Render();  // the draw alone, without the engine's preparation
  glFinish();
  for (TVEVBO* vbo : vbos) EXPECT_NE(vbo->ID(), 0u);
  EXPECT_EQ(map.VerticeRendered, 12);
  EXPECT_EQ(ReadPixel(kSize / 4, kSize / 2)[0], Byte(0.2f));
  EXPECT_EQ(ReadPixel(kSize * 5 / 8, kSize / 2)[0], Byte(0.2f));
  map.SectorList = nullptr;
}

// The engine's preparation makes sector buffers left for a context with the
// texture sets of their geometry, as a buffer made at once has them: made
// with none, a textured room draws without its coordinates.
TEST_F(MapRenderTest, PreparationMakesPendingSectorBuffersWithTheirTextureSets) {
  set->SetShader(2, AddShader("texcoord", kTexCoordColor, kTexCoordVertex));
  engine->VBO().GetVBO(material)->Hidden = true;  // the fixture's own triangle
  // Both levels live through both frames: the renderer's visibility keeps the
  // nodes of the sectors it drew last.
  Context().DoneCurrent();
  TTwoRooms pending(*engine, material, true);
  Context().MakeCurrent();
  TTwoRooms made(*engine, material, true);
  const auto buffers = [](const TTwoRooms& level) {
    std::vector<TVEVBO*> vbos;
    for (TVEMapSector* r : level.rooms) vbos.insert(vbos.end(), r->Octree.VBOs().begin(), r->Octree.VBOs().end());
    return vbos;
  };
  for (TVEVBO* vbo : buffers(pending)) ASSERT_TRUE(vbo->IsUploadPending());
  for (TTwoRooms* level : {&made, &pending}) {
    SCOPED_TRACE(level == &made ? "built with a context current" : "built with none, made by the preparation");
    const std::vector<TVEVBO*> vbos = buffers(*level);
    ASSERT_EQ(vbos.size(), 2u);
    map.SectorList = &level->rooms;
    Frame();
    for (TVEVBO* vbo : vbos) {
      EXPECT_NE(vbo->ID(), 0u);
      EXPECT_EQ(vbo->TextureSets(), 1);
    }
    EXPECT_EQ(map.VerticeRendered, 12);
    EXPECT_EQ(ReadPixel(kSize / 4, kSize / 2)[0], 255);
    EXPECT_EQ(ReadPixel(kSize * 5 / 8, kSize / 2)[0], 255);
  }
  map.SectorList = nullptr;
}

// A level built while no context is current (a level baker, a worker thread)
// calls no GL for its material: the shader keeps the engine's defines and
// compiles at its first bind, the texture loads at its first bind.
TEST_F(MapRenderTest, MaterialsAppliedWithNoContextCompileAndLoadAtTheirFirstDraw) {
  // Green only when compiled with the quality defines the object asked for.
  constexpr const char* kDefined =
      "void main() {\n#ifdef VE_QUALITY_2\n gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
      "#else\n gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n#endif\n}\n";
  engine->VBO().GetVBO(material)->Hidden = true;  // the fixture's own triangle
  Frame();  // passes set up

  Context().DoneCurrent();
  ASSERT_FALSE(TVEEGLContext::AnyCurrent());
  auto owned = std::make_unique<TVEShader>();
  TVEShader* shader = owned.get();
  shader->SetName("late");
  ASSERT_TRUE(shader->SetSources(kVertex, kDefined));
  engine->Shader().Add(std::move(owned));
  TVEMaterialShader* lateSet = engine->MaterialShader().Add("late set");
  lateSet->SetShader(2, shader);
  TVEMaterial* late = engine->Material().Add("late");
  late->SetForwardMatShader(lateSet);
  TVETextureData* picture = engine->TextureData().Add("picture");
  picture->URL = TVEURLHelper::Parse("memory:///?width=4&height=4&content=RGBA");
  TVETexture* texture = engine->Texture().Add(std::make_unique<TVETexture>());
  texture->SetName("picture");
  texture->TexData = picture;
  late->Add(texture);
  TVELObject o(engine.get());
  for (const TGLVectorf3& p : {TGLVectorf3{-10, -10, -5}, TGLVectorf3{10, -10, -5}, TGLVectorf3{-10, 10, -5}})
    o.Vertice.Add(p, {0, 0, 1});
  o.Vertice.SetMaterial(late);
  o.Apply(false, true);
  EXPECT_TRUE(shader->CompilePending());
  EXPECT_EQ(shader->Program(), 0u);
  EXPECT_TRUE(texture->LoadPending());
  Context().MakeCurrent();

  EXPECT_EQ(picture->TexID, 0u);
  map.Render();  // the draw alone, without the engine's preparation
  glFinish();
  EXPECT_FALSE(shader->CompilePending());
  EXPECT_TRUE(shader->Linked()) << shader->GetInfoLog();
  EXPECT_EQ(shader->CompileCount(), 1);
  EXPECT_FALSE(texture->LoadPending());
  EXPECT_NE(picture->TexID, 0u);
  EXPECT_EQ(map.VerticeRendered, 3);
  EXPECT_EQ(ReadPixel(3, 3), (test::TRGBA{0, 255, 0, 255}));
}

// Ten objects share one buffer: the draw calls counted are those made, one
// per range (a moved part is a range of its own) or one multi-draw.
TEST_F(MapRenderTest, DrawCallsCountTheRangesDrawnNotTheParts) {
  engine->VBO().GetVBO(material)->Hidden = true;  // the fixture's own triangle
  std::vector<std::unique_ptr<TVELObject>> objects;
  for (int i = 0; i < 10; ++i) {
    auto o = std::make_unique<TVELObject>(engine.get());
    const float x = -10 + 2.0f * static_cast<float>(i);
    for (const TGLVectorf3& p : {TGLVectorf3{x, -10, -5}, TGLVectorf3{x + 1, -10, -5}, TGLVectorf3{x, -9, -5}})
      o->Vertice.Add(p, {0, 0, 1});
    o->Vertice.SetMaterial(material);
    o->Apply(false, true);
    objects.push_back(std::move(o));
  }
  TVEVBOAdapterRendering& rendering = objects[0]->Vertice.VBOPart()->Adapter()->Rendering();
  const struct {
    const char* name;
    int moved, hidden;  // -1 for none
    int ranges;         // drawn as separate ranges
    bool alone;         // a range of one moved part among them
  } cases[] = {
      {"all in one range", -1, -1, 1, false},
      {"the middle one moved", 4, -1, 3, true},
      {"the first one moved", 0, -1, 2, true},
      {"the middle one hidden", -1, 4, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.moved >= 0) objects[static_cast<std::size_t>(c.moved)]->MatTranslate(0, 0.5f, 0);
    if (c.hidden >= 0) objects[static_cast<std::size_t>(c.hidden)]->SetVisible(false);
    Frame();
    const bool multiDraw = !c.alone && rendering.CanMultiDraw();
    EXPECT_EQ(map.DrawCalls, multiDraw ? 1 : c.ranges);
    EXPECT_EQ(map.PartsDrawn, c.hidden >= 0 ? 9 : 10);
    EXPECT_EQ(map.VerticeRendered, c.hidden >= 0 ? 27 : 30);
    if (c.moved >= 0) objects[static_cast<std::size_t>(c.moved)]->MatReset();
    if (c.hidden >= 0) objects[static_cast<std::size_t>(c.hidden)]->SetVisible(true);
  }
}

TEST_F(MapRenderTest, ParticlePassesDrawTheEffectsAndSkipWhatTheyHaveNot) {
  auto effect = std::make_unique<TVEParticleEffect>();
  TVEParticle* p = effect->AddEmitter(std::make_unique<TVEParticleEmitter>())->NewParticle();
  p->Position = {0, 0, -5};
  p->Size = {2, 2};
  p->SizeVariance = 1;
  p->Rotation = 0;
  p->Color = {1, 0, 1, 1};
  engine->Particle().AddEffect(std::move(effect));
  colorPass->RenderElements = static_cast<TVERenderElements>(1u << reParticles);
  Frame();
  EXPECT_EQ(ReadPixel(kSize / 2, kSize / 2), (test::TRGBA{255, 0, 255, 255}));
  // A pass for lit particles has none to draw: it is skipped.
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  colorPass->RenderElements = static_cast<TVERenderElements>((1u << reParticles) | (1u << reLightParticles));
  EXPECT_FALSE(engine->Particle().HasLitParticles());
  Frame();
  EXPECT_EQ(ReadPixel(kSize / 2, kSize / 2)[0], 0);
}

TEST_F(MapRenderTest, LightsOffOrPassesWithoutLightingDrawUnlit) {
  TVELight* off = AddLight({0.5f, 0.5f, 0.5f}, {0.5f, 0, 0});
  off->SetEnabled(false);
  Frame();
  EXPECT_EQ(map.RenderCount, 0);
  ExpectLit({0.2f, 0.1f, 0.05f});  // an off light adds no ambient either

  off->SetEnabled(true);
  colorPass->RenderElements &= static_cast<TVERenderElements>(~(1u << reLighting));
  Frame();
  EXPECT_EQ(map.RenderCount, 0);
  ExpectLit({0.7f, 0.1f, 0.05f});
}

TEST_F(MapRenderTest, LightsBeyondTheTableAreSkippedAndLogged) {
  for (int i = 0; i < TVEMapRender::kMaxLights + 44; ++i) AddLight({0, 0, 0}, {0, 0, 0});
  testing::CapturedLog::Get().Take();
  Frame();
  EXPECT_EQ(map.VisibleLightCount, TVEMapRender::kMaxLights + 44);
  EXPECT_EQ(map.RenderCount, TVEMapRender::kMaxLights);
  EXPECT_EQ(map.SkippedLights(), 44);
  bool logged = false;
  for (const auto& line : testing::CapturedLog::Get().Take())
    logged |= line.rfind("2|", 0) == 0 && line.find("44 lights in view beyond the 256") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(MapRenderTest, AnimatedModelsOnlyInPassesWithModels) {
  // The model draws the upper right half of the view that the level's
  // triangle leaves clear, with the material's shader bound by the renderer.
  auto* model = new test::TVETestModel;
  model->Materials = {material};
  model->OnRender = [] {
    glBegin(GL_TRIANGLES);
    glVertex3f(10, -10, -5);
    glVertex3f(10, 10, -5);
    glVertex3f(-10, 10, -5);
    glEnd();
  };
  engine->AnimModel().Add(model);
  Frame();
  EXPECT_TRUE(model->Drawn.empty());
  EXPECT_EQ(map.ModelsRendered, 0);
  EXPECT_EQ(ReadPixel(kSize - 2, kSize - 2)[1], 0);
  colorPass->RenderElements |= static_cast<TVERenderElements>(1u << reModels);
  Frame();
  ASSERT_EQ(model->Drawn.size(), 1u);
  EXPECT_EQ(model->Drawn[0], material);
  EXPECT_EQ(map.ModelsRendered, 1);
  const test::TRGBA drawn = ReadPixel(kSize - 2, kSize - 2);
  EXPECT_NEAR(drawn[0], Byte(0.2f), 2);
  EXPECT_NEAR(drawn[1], Byte(0.1f), 2);
  EXPECT_NEAR(drawn[2], Byte(0.05f), 2);
}

TEST_F(MapRenderTest, CommonAndMaterialUniformsReachTheShader) {
  constexpr const char* kUniforms =
      "uniform float totalTime, deltaTime, fieldOfView, zNear, zFar, materialId, shinines, receiveShadows;\n"
      "uniform vec3 cameraPos, specularColor, emissionColor;\n"
      "void main() { gl_FragColor = vec4(totalTime + deltaTime + fieldOfView + zNear + zFar + materialId +\n"
      "  shinines + receiveShadows + cameraPos.x + specularColor.y + emissionColor.z); }\n";
  TVEShader* shader = AddShader("uniforms", kUniforms);
  engine->ViewPos().Position = {1, 2, 3};
  engine->ViewPos().CalcViewMatrix();
  engine->SwitchToDefaultCamera();
  material->FaceProperties->Specular = {0.1f, 0.2f, 0.3f, 1};
  material->FaceProperties->Emission = {0.4f, 0.5f, 0.6f, 0.7f};
  material->FaceProperties->Shininess = 20;
  material->ReceiveShadows = false;
  engine->BindUniforms(shader, material, nullptr);
  EXPECT_FLOAT_EQ(shader->GetUniform1f("fieldOfView"), 60);
  EXPECT_FLOAT_EQ(shader->GetUniform1f("zNear"), 0.1f);
  EXPECT_FLOAT_EQ(shader->GetUniform1f("zFar"), 256);
  EXPECT_FLOAT_EQ(shader->GetUniform3f("cameraPos").y, 2);  // the position itself
  EXPECT_FLOAT_EQ(shader->GetUniform3f("specularColor").z, 0.3f);
  EXPECT_FLOAT_EQ(shader->GetUniform3f("emissionColor").x, 0.4f);
  EXPECT_FLOAT_EQ(shader->GetUniform1f("materialId"), 0.7f);
  EXPECT_FLOAT_EQ(shader->GetUniform1f("shinines"), 20);
  EXPECT_FLOAT_EQ(shader->GetUniform1f("receiveShadows"), 0);
  // The matrix form gives the eye-space position instead.
  engine->SetMatrixUniforms(shader);
  const TGLVectorf3 eye = engine->ViewPos().EyeSpacePosition;
  ASSERT_FALSE(eye.x == 1 && eye.y == 2 && eye.z == 3);
  EXPECT_FLOAT_EQ(shader->GetUniform3f("cameraPos").x, eye.x);
  EXPECT_FLOAT_EQ(shader->GetUniform3f("cameraPos").z, eye.z);
  engine->SetCommonUniforms(nullptr, true);  // nothing to set
}

TEST_F(MapRenderTest, ActivateRunsTheHookWithTheEngineData) {
  TVEEngineData* seen = nullptr;
  TVEEngineData::ActivationHook = [&](TVEEngineData& e) { seen = &e; };
  engine->Activate();
  TVEEngineData::ActivationHook = nullptr;
  EXPECT_EQ(seen, engine.get());
  engine->Activate();  // without a hook only the fonts are activated
}

struct CountingTexturePass : TVERenderToTexturePass {
  void Prepare(TVERenderInfo&) override {}
  void Render(TVERenderInfo&) override { ++renders; }
  void EndRender(TVERenderInfo&) override {}
  int renders = 0;
};

TEST_F(MapRenderTest, EnabledValidReflectionCamerasRenderEveryFrame) {
  struct Case {
    bool enabled, withTarget;
    int renders;
  };
  const Case cases[] = {{true, true, 3}, {false, true, 0}, {true, false, 0}};
  for (const Case& c : cases) {
    CountingTexturePass pass;
    TVETexture target;
    auto* camera = new TVECamera("mirror");
    camera->IsReflection = true;
    camera->Enabled = c.enabled;
    camera->RenderPass = &pass;
    camera->RenderTarget = c.withTarget ? &target : nullptr;
    camera->DefaultCamera = &engine->ViewPos();
    engine->Camera().Add(camera);
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(pass.renders, c.renders) << c.enabled << c.withTarget;
    engine->Camera().Clear();
  }
  // The main view is drawn after the cameras, with its own viewport.
  EXPECT_EQ(engine->RenderInfo().ViewPortX, kSize);
  ExpectLit({0.2f, 0.1f, 0.05f});
}

class DeferredTest : public test::GLTest {
 protected:
  static void SetUpTestSuite() {
    RegisterEngineRenderPasses(DeferredRenderPassKinds());
  }
  void SetUp() override {
    GLTest::SetUp();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    engine->RenderInfo().ViewPortX = kSize;
    engine->RenderInfo().ViewPortY = kSize;
    map.EngineData = engine.get();
  }
  void TearDown() override {
    engine.reset();
    GLTest::TearDown();
  }
  // Passes read from a document through the engine data.
  void Load(const std::string& items) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(("<RenderPasses><Items>" + items + "</Items></RenderPasses>").c_str()));
    engine->RenderPass().LoadFromNode(doc.document_element(), &engine->Shader());
    engine->Prepare(&map);
  }
  std::unique_ptr<TVEEngineData> engine;
  TVEMapRender map;
};

TEST_F(DeferredTest, GBufferTakesADepthContentAndIsComplete) {
  struct Case {
    const char* gbuffer;
    int content;
  };
  const Case cases[] = {{"<GBuffer Content=\"RGBA\"/>", 18},
                        {"", 18},
                        {"<GBuffer Content=\"DepthComponent24\"/>", 17},
                        {"<GBuffer Content=\"DepthComponent\"/>", 15}};
  for (const Case& c : cases) {
    engine->RenderPass().Clear();
    Load(std::string("<P Type=\"DeferredGeometry\" Name=\"gbuf\">") + c.gbuffer + "</P>");
    auto* geometry = dynamic_cast<TVEDeferredGeometry*>(engine->RenderPass().Items("gbuf"));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->DepthContent, c.content) << c.gbuffer;
    EXPECT_EQ(geometry->EngineData, engine.get());
    testing::CapturedLog::Get().Take();
    geometry->Prepare(engine->RenderInfo());
    ASSERT_NE(geometry->Framebuffer(), nullptr);
    EXPECT_TRUE(geometry->Framebuffer()->IsComplete()) << c.gbuffer;
    EXPECT_EQ(engine->RenderInfo().ActiveFBO, geometry->Framebuffer()->Framebuffer());
    geometry->Render(engine->RenderInfo());
    geometry->EndRender(engine->RenderInfo());
    EXPECT_EQ(engine->RenderInfo().ActiveFBO, 0u);
    for (const auto& line : testing::CapturedLog::Get().Take())
      EXPECT_EQ(line.find("g-buffer format is not supported"), std::string::npos) << line;
  }
}

TEST_F(DeferredTest, TextureNamesFollowThePassName) {
  Load("<P Type=\"DeferredGeometry\" Name=\"gbuf\"/>");
  auto* geometry = dynamic_cast<TVEDeferredGeometry*>(engine->RenderPass().Items("gbuf"));
  geometry->CreateGBuffer(4, 4);
  const char* names[] = {"gbuf:deferred:depth", "gbuf:deferred:albedo", "gbuf:deferred:normal",
                         "gbuf:deferred:specualar", "gbuf:deferred:ambient"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(geometry->GBufferTexture(i), nullptr);
    EXPECT_EQ(geometry->GBufferTexture(i)->TexData->Name(), names[i]);
    EXPECT_EQ(geometry->GBufferTexture(i)->TexData->Width, 4);
  }
  EXPECT_EQ(geometry->GBufferTexture(0)->WrapModeS, static_cast<GLenum>(GL_CLAMP_TO_BORDER));
  EXPECT_EQ(geometry->GBufferTexture(3)->WrapModeT, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
}

TEST_F(DeferredTest, ResizeRecreatesTheGBufferAndTheReplacePassFollows) {
  Load("<P Type=\"DeferredGeometry\" Name=\"gbuf\"/>"
       "<P Type=\"DeferredReplaceGeometry\" Name=\"again\"><DeferredLighting GeometryPass=\"gbuf\"/></P>");
  auto* geometry = dynamic_cast<TVEDeferredGeometry*>(engine->RenderPass().Items("gbuf"));
  auto* replace = dynamic_cast<TVEDeferredReplaceGeometry*>(engine->RenderPass().Items("again"));
  ASSERT_TRUE(geometry && replace);
  ASSERT_EQ(replace->Source(), geometry);
  TVERenderInfo& info = engine->RenderInfo();
  geometry->Prepare(info);
  geometry->EndRender(info);
  geometry->Prepare(info);  // same size: kept
  geometry->EndRender(info);
  EXPECT_EQ(geometry->GBufferCreations(), 1);
  info.ViewPortX = 8;
  info.ViewPortY = 4;
  geometry->Prepare(info);
  geometry->EndRender(info);
  EXPECT_EQ(geometry->GBufferCreations(), 2);
  EXPECT_EQ(geometry->Framebuffer()->Width(), 8);
  replace->Prepare(info);
  EXPECT_EQ(replace->Framebuffer(), geometry->Framebuffer());
  EXPECT_EQ(replace->GBufferTexture(1), geometry->GBufferTexture(1));
  EXPECT_EQ(replace->GBufferCreations(), 0);  // never a g-buffer of its own
  replace->EndRender(info);
}

TEST_F(DeferredTest, ReplacePassClearsOnlyWhatItIsAskedTo) {
  // Pass colour masks are off unless a document turns them on.
  Load("<P Type=\"DeferredGeometry\" Name=\"gbuf\"><ColorMask/></P>"
       "<P Type=\"DeferredReplaceGeometry\" Name=\"keep\"><ColorMask/><DeferredLighting GeometryPass=\"gbuf\"/></P>"
       "<P Type=\"DeferredReplaceGeometry\" Name=\"wipe\"><ColorMask/><DeferredLighting GeometryPass=\"gbuf\"/>"
       "<ClearElements Color=\"true\"/></P>");
  auto* geometry = dynamic_cast<TVEDeferredGeometry*>(engine->RenderPass().Items("gbuf"));
  TVERenderInfo& info = engine->RenderInfo();
  geometry->Prepare(info);
  glClearColor(1, 0, 0, 1);
  geometry->Render(info);  // clears the g-buffer to red
  geometry->EndRender(info);
  glClearColor(0, 0, 0, 0);
  auto albedoRed = [&] {
    std::vector<std::uint8_t> pixels(kSize * kSize * 4);
    glBindTexture(GL_TEXTURE_2D, geometry->GBufferTexture(1)->TexData->TexID);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels[0];
  };
  EXPECT_EQ(albedoRed(), 255);
  for (const char* name : {"keep", "wipe"}) {
    TVERenderPass& pass = *engine->RenderPass().Items(name);
    pass.Prepare(info);
    pass.Render(info);
    pass.EndRender(info);
  }
  EXPECT_EQ(albedoRed(), 0);  // "wipe" cleared colour; "keep" alone would have left red
  TVERenderPass& keep = *engine->RenderPass().Items("keep");
  geometry->Prepare(info);
  glClearColor(1, 0, 0, 1);
  geometry->Render(info);
  geometry->EndRender(info);
  glClearColor(0, 0, 0, 0);
  keep.Prepare(info);
  keep.Render(info);
  keep.EndRender(info);
  EXPECT_EQ(albedoRed(), 255);
}

TEST_F(DeferredTest, LightingPassesAddLightVolumesAndTheAmbientTerm) {
  auto shader = [&](const char* name, const char* fragment) {
    auto s = std::make_unique<TVEShader>();
    s->SetName(name);
    EXPECT_TRUE(s->SetSources(kVertex, fragment));
    EXPECT_TRUE(s->CompileShader(nullptr)) << s->GetInfoLog();
    TVEShader* raw = s.get();
    engine->Shader().Add(std::move(s));
    return raw;
  };
  shader("ambient", "uniform vec3 globalAmbient;\nvoid main() { gl_FragColor = vec4(globalAmbient, 1.0); }\n");
  TVEShader* volume =
      shader("volume", "uniform vec3 lightDiffuse;\nvoid main() { gl_FragColor = vec4(lightDiffuse, 1.0); }\n");
  auto light = std::make_unique<TQuadLight>();
  light->LightProp().Diffuse = {0.25f, 0, 0.125f, 1};
  light->SetShader(volume);
  engine->Light().Add(std::move(light));
  map.AmbientColor = {0.2f, 0.4f, 0.6f};
  // The g-buffer pass leaves the window's framebuffer bound; the callback
  // pass puts the test's target back for the lighting passes.
  Load("<P Type=\"DeferredGeometry\" Name=\"gbuf\"><ColorMask/></P>"
       "<P Type=\"CallBack\" Name=\"target\"/>"
       "<P Type=\"DeferredLighting\" Name=\"lights\"><ColorMask/><RenderElements>Lighting</RenderElements>"
       "<DeferredLighting GeometryPass=\"gbuf\"/></P>"
       "<P Type=\"DeferredLighting\" Name=\"ambient\"><ColorMask/>"
       "<DeferredLighting AmbientShader=\"ambient\" GeometryPass=\"gbuf\"/></P>");
  auto* rebind = dynamic_cast<TVECallBackPass*>(engine->RenderPass().Items("target"));
  ASSERT_NE(rebind, nullptr);
  rebind->OnPrepare = [&](TVERenderPass&, TVERenderInfo&) { VERenderState().BindFramebuffer(FTarget->Framebuffer()); };
  VERenderState().BindFramebuffer(FTarget->Framebuffer());
  map.Render();
  glFinish();
  EXPECT_EQ(map.DrawCalls, 2);  // one light volume, one ambient quad
  const test::TRGBA pixel = ReadPixel(5, 9);
  EXPECT_NEAR(pixel[0], Byte(0.45f), 2);
  EXPECT_NEAR(pixel[1], Byte(0.4f), 2);
  EXPECT_NEAR(pixel[2], Byte(0.725f), 2);
  EXPECT_EQ(engine->RenderInfo().UsedTexUnits, 0);
  EXPECT_FALSE(test::GetBoolean(GL_BLEND));
}

// The ambient quad's matrices go through the state cache: a cached mode the
// context does not have would skip the next change of it.
TEST_F(DeferredTest, AmbientPassesLeaveTheStateCacheTrue) {
  auto ambient = std::make_unique<TVEShader>();
  ambient->SetName("ambient");
  ASSERT_TRUE(ambient->SetSources(kVertex, "void main() { gl_FragColor = vec4(0.0, 0.0, 0.5, 1.0); }\n"));
  ASSERT_TRUE(ambient->CompileShader(nullptr)) << ambient->GetInfoLog();
  engine->Shader().Add(std::move(ambient));
  for (const char* elements : {"", "RenderProxy"}) {
    SCOPED_TRACE(elements);
    engine->RenderPass().Clear();
    Load(std::string("<P Type=\"DeferredGeometry\" Name=\"gbuf\"><ColorMask/></P>"
                     "<P Type=\"CallBack\" Name=\"before\"/>"
                     "<P Type=\"DeferredLighting\" Name=\"ambient\"><ColorMask/><RenderElements>") +
         elements +
         "</RenderElements><DeferredLighting AmbientShader=\"ambient\" GeometryPass=\"gbuf\"/></P>");
    auto* before = dynamic_cast<TVECallBackPass*>(engine->RenderPass().Items("before"));
    ASSERT_NE(before, nullptr);
    before->OnPrepare = [&](TVERenderPass&, TVERenderInfo&) {
      VERenderState().BindFramebuffer(FTarget->Framebuffer());
      glClear(GL_COLOR_BUFFER_BIT);
      VERenderState().SetColor4f(1, 1, 1, 1);
    };
    VERenderState().BindFramebuffer(FTarget->Framebuffer());
    map.Render();
    EXPECT_EQ(map.DrawCalls, 1);
    EXPECT_NEAR(ReadPixel(5, 9)[2], Byte(0.5f), 2);
    // Once more on its own, compared right after its draw.
    TVERenderInfo& info = engine->RenderInfo();
    TVERenderPass& pass = *engine->RenderPass().Items("ambient");
    VERenderState().SetMatrixMode(GL_PROJECTION);
    pass.Prepare(info);
    pass.Render(info);
    EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{});
    pass.EndRender(info);
  }
}

TEST_F(DeferredTest, PassesWithoutTheirGeometryPassDoNothing) {
  Load("<P Type=\"DeferredLighting\" Name=\"light\"/><P Type=\"DeferredPostGeometry\" Name=\"post\"/>"
       "<P Type=\"DeferredReplaceGeometry\" Name=\"again\"/>");
  TVERenderInfo& info = engine->RenderInfo();
  for (const char* name : {"light", "post", "again"}) {
    TVERenderPass& pass = *engine->RenderPass().Items(name);
    pass.Prepare(info);
    pass.Render(info);
    pass.EndRender(info);
    EXPECT_EQ(info.ActiveFBO, 0u) << name;
    EXPECT_EQ(info.UsedTexUnits, 0) << name;
  }
}

}  // namespace
}  // namespace vesk
