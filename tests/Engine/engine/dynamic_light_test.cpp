// Shadow-mapped spot and point lights, their volumes and light shafts: the
// settings, matrices and XML without GL; shadow maps, binding, volumes and
// shafts on the headless context; a lit floor with a shadow drawn by the map
// renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/engine/VELightVolume.h"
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
#include "Engine/services/VESectorVisibility.h"
#include "Engine/foundation/util/VEDebug.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/log_capture.h"

namespace vesk {
namespace {

// Calls CapturedLog::Get() during static initialisation, through the comma operator, so the
// capture is set up before the first test writes any log line.
const bool kLogReady = (testing::CapturedLog::Get(), true);

// Matches whole lines only, so a message must equal the "level|class|text" line exactly, unlike
// CountContaining.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Counts lines that contain the text anywhere; used where a message carries a prefix the test
// knows and a tail it does not check.
int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Perspective divide of a homogeneous point; a w of zero would give infinities, which no row here
// produces.
TGLVectorf3 Divided(const TGLVectorf4& v) { return {v.x / v.w, v.y / v.w, v.z / v.w}; }

// Saves without indentation (format_raw) so two lights can be compared as plain strings, byte for
// byte, which catches fields the test does not check one by one.
std::string Saved(const TVELight& light) {
  pugi::xml_document doc;
  light.SaveToNode(doc.append_child("Light"));
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  return out.str();
}

// ---- without GL

TEST(DynamicLight, DepthTexSizeKeepsWithinTheLimitsAboveZero) {
  // Each row is a max limit, a min limit, a requested size and the stored result. As the rows
  // show, a limit of 0 applies no bound: with both at 0, even -5 is kept. Otherwise 2048 drops to
  // the max of 1024, 128 rises to the min of 256, and 512 between 256 and 1024 stays.
  const struct {
    std::int32_t max, min, value, expected;
  } rows[] = {{1024, 0, 2048, 1024}, {0, 256, 128, 256}, {0, 0, 100000, 100000},
              {0, 0, -5, -5},        {1024, 256, 512, 512}};
  for (const auto& r : rows) {
    TVEDynamicSpotLight light;
    light.MaxDepthSize = r.max;
    light.MinDepthSize = r.min;
    // Only SetDepthTexSize applies the limits; assigning DepthTexSize directly, as the XML test
    // does, stores the value as given.
    light.SetDepthTexSize(r.value);
    EXPECT_EQ(light.DepthTexSize, r.expected) << r.max << " " << r.min << " " << r.value;
  }
}

TEST(DynamicLight, LightMatrixMapsTheAxisToTheMiddleOfTheShadowMap) {
  // Position, direction, up vector, and how far along the direction the tested point lies.
  const struct {
    TGLVectorf3 position, direction, up;
    float along;
  } rows[] = {{{0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 3},
              {{2, 5, -1}, {0, -1, 0}, {0, 0, -1}, 4.5f},
              {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, 0.5f}};
  for (const auto& r : rows) {
    TVEDynamicSpotLight light;
    light.Position = r.position;
    light.LightProp().Direction = r.direction;
    light.UpVector = r.up;
    // CalcViewMatrix must run after Position, Direction and UpVector are set, because lightMatrix
    // is read from what it computes.
    light.CalcViewMatrix();
    // A point on the light's axis, e.g. row two: (2, 5, -1) + 4.5 × (0, -1, 0) = (2, 0.5, -1).
    const TGLVectorf3 p = Vec3Add(r.position, Vec3Scale(r.direction, r.along));
    // The point is a row vector multiplied by lightMatrix, then divided by w, which gives
    // shadow-map coordinates; any point on the axis must land at the map's centre (0.5, 0.5) with
    // a depth in 0..1.
    const TGLVectorf3 t = Divided(TMatrix4::Mul(Vec3ToVec4(p, 1), light.lightMatrix));
    EXPECT_NEAR(t.x, 0.5f, 1e-4f);
    EXPECT_NEAR(t.y, 0.5f, 1e-4f);
    EXPECT_GE(t.z, 0.0f);
    EXPECT_LE(t.z, 1.0f);
    // Farther along the axis lies deeper in the map.
    const TGLVectorf3 q = Divided(TMatrix4::Mul(Vec3ToVec4(Vec3Add(p, r.direction), 1), light.lightMatrix));
    EXPECT_GT(q.z, t.z);
  }
}

// UpdateFaces builds the six face lights from the point light's Position; each face is then read
// back through SpotLights(i).
TEST(DynamicLight, PointLightFacesLookAlongTheSixAxes) {
  TVEDynamicPointLight light;
  light.Position = {1, 2, 3};
  light.UpdateFaces();
  // Face order: -X, +X, -Z, +Z, -Y, +Y.
  const TGLVectorf3 expected[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    TVEDynamicSpotLight& face = light.SpotLights(i);
    const TGLVectorf3 d = face.GetDirection();
    EXPECT_NEAR(d.x, expected[i].x, 1e-6f);
    EXPECT_NEAR(d.y, expected[i].y, 1e-6f);
    EXPECT_NEAR(d.z, expected[i].z, 1e-6f);
    // A point ahead of the face lies straight ahead in its view.
    const TGLVectorf3 eye = TMatrix4::Mul(face.ViewMatrix, Vec3Add(light.Position, expected[i]));
    EXPECT_NEAR(eye.x, 0, 1e-5f);
    EXPECT_NEAR(eye.y, 0, 1e-5f);
    EXPECT_NEAR(eye.z, -1, 1e-5f);
  }
}

// A sector node with no behaviour: it is never a parent of another node, so visibility can only
// depend on which node pointers the two sets share.
class FakeNode : public IVESectorNode {
 public:
  void SetVBOsEnabled(bool) override {}
  bool IsParentOfNode(const IVESectorNode*) const override { return false; }
};

TEST(DynamicLight, SpotVisibilityNeedsTheFrustumAndOverlappingSectorNodes) {
  TVERenderInfo info;
  TVEFrustum frustum;
  // A camera at the origin looking down -Z.
  frustum.CalcFrustumFromMatrices(PerspectiveMatrix(60, 1, 0.1, 100), TMatrix4::Identity());
  info.CameraFrustum = &frustum;
  int sectorTag = 0;
  // The address of a local int serves as a distinct sector pointer without building a sector; the
  // test only uses it as the key passed to AddSector.
  auto* sector = reinterpret_cast<TVEMapSector*>(&sectorTag);
  FakeNode shared, other;
  TVEMapSectorVisibility camera;
  camera.AddSector(sector).push_back(&shared);
  // With the light's set empty, the camera frustum alone decides, so z = 50 (behind a camera
  // looking down -Z) is hidden. With a set, the light is visible only if it shares a node with the
  // camera's set.
  const struct {
    const char* name;
    TGLVectorf3 position;
    IVESectorNode* node;  // nil: the light's set stays empty
    bool visible;
  } rows[] = {{"empty set, in view", {0, 0, -10}, nullptr, true},
              {"empty set, behind", {0, 0, 50}, nullptr, false},
              {"shared node", {0, 0, -10}, &shared, true},
              {"other node", {0, 0, -10}, &other, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TVEDynamicSpotLight light;
    light.Position = r.position;
    if (r.node) light.SectorVisibility().AddSector(sector).push_back(r.node);
    // UpdateVisibility takes the camera's sector set and sets IsVisible, which the row then
    // checks.
    light.UpdateVisibility(info, &camera);
    EXPECT_EQ(light.IsVisible, r.visible);
  }
}

TEST(DynamicLight, SpotAndPointLightsRoundTripThroughXML) {
  TVEDynamicSpotLight spot("lamp");
  spot.DepthTexSize = 4096;  // stored without the limits
  spot.MaxDepthSize = 1024;
  spot.DepthFOV = 30;
  spot.TextureFOV = 60;
  spot.LightScale = 0.25;
  spot.VolumeScale = {2, 0.5f};
  spot.LightShaft().Enabled = true;
  spot.LightShaft().Intensity = 0.75f;
  spot.LightShaft().NumRenderingParts = 12;
  spot.LightShaft().Scale = {3, 1};
  pugi::xml_document doc;
  spot.SaveToNode(doc.append_child("Light"));
  TVEDynamicSpotLight back;
  back.LoadFromXML(doc.child("Light"), {});
  EXPECT_EQ(back.DepthTexSize, 4096);
  EXPECT_EQ(back.MaxDepthSize, 1024);
  EXPECT_DOUBLE_EQ(back.DepthFOV, 30);
  EXPECT_DOUBLE_EQ(back.TextureFOV, 60);
  EXPECT_DOUBLE_EQ(back.LightScale, 0.25);
  EXPECT_FLOAT_EQ(back.VolumeScale.x, 2);
  EXPECT_TRUE(back.LightShaft().Enabled);
  EXPECT_FLOAT_EQ(back.LightShaft().Intensity, 0.75f);
  EXPECT_EQ(back.LightShaft().NumRenderingParts, 12);
  EXPECT_FLOAT_EQ(back.LightShaft().Scale.x, 3);
  // Comparing the saved strings covers every field the XML holds, including those not checked
  // above.
  EXPECT_EQ(Saved(back), Saved(spot));

  TVEDynamicPointLight point("bulb");
  // Each face's settings are written to its own child, Light0 to Light5 under "Lights", which the
  // loop below checks.
  point.SpotLights(2).ColorIntensity = 3;
  point.SpotLights(5).LightProp().LinearAttenuation = 9;
  pugi::xml_document pdoc;
  point.SaveToNode(pdoc.append_child("Light"));
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(pdoc.child("Light").child("Lights").child(("Light" + std::to_string(i)).c_str())) << i;
  TVEDynamicPointLight pback;
  // Set to 10 before loading; afterwards every face reads 90, so loading sets each face's DepthFOV
  // instead of keeping the old value.
  pback.SpotLights(0).DepthFOV = 10;
  pback.LoadFromXML(pdoc.child("Light"), {});
  EXPECT_FLOAT_EQ(pback.SpotLights(2).ColorIntensity, 3);
  EXPECT_FLOAT_EQ(pback.SpotLights(5).LightProp().LinearAttenuation, 9);
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(pback.SpotLights(i).DepthFOV, 90) << i;
  EXPECT_EQ(Saved(pback), Saved(point));
}

TEST(DynamicLight, PointLightReadsFacesByPositionAndKeepsTheMissingOnes) {
  pugi::xml_document doc;
  // The children are named A, B and C and a comment sits between them: faces are filled by element
  // position, not by name, and the comment does not count as a face.
  doc.load_string(
      "<Light><Lights><A Intensity='2'/><!-- note --><B Intensity='3'><Texture TexScale='0.2'/></B>"
      "<C Intensity='4'/></Lights></Light>");
  TVEDynamicPointLight light;
  light.LoadFromXML(doc.child("Light"), {});
  // Only three faces are given, so faces 3 to 5 keep the default intensity of 1.
  const float intensities[6] = {2, 3, 4, 1, 1, 1};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const TVEDynamicSpotLight& face = light.SpotLights(i);
    EXPECT_FLOAT_EQ(face.ColorIntensity, intensities[i]);
    EXPECT_DOUBLE_EQ(face.DepthFOV, 90);
    // Only a face with a "Texture" child reads its defaults.
    EXPECT_DOUBLE_EQ(face.TextureFOV, i == 1 ? 45 : 90);
    // The TexScale attribute of the Texture child sets LightScale (0.2); faces without that child
    // keep 0.01.
    EXPECT_DOUBLE_EQ(face.LightScale, i == 1 ? 0.2 : 0.01);
  }
  // More than six children: the extra ones are ignored.
  pugi::xml_document many;
  std::string text = "<Light><Lights>";
  // Eight children with intensities 10 to 17; face 5 gets 15, so the children are taken in order
  // and the seventh and eighth are dropped.
  for (int i = 0; i < 8; ++i) text += "<L Intensity='" + std::to_string(i + 10) + "'/>";
  many.load_string((text + "</Lights></Light>").c_str());
  TVEDynamicPointLight eight;
  eight.LoadFromXML(many.child("Light"), {});
  EXPECT_FLOAT_EQ(eight.SpotLights(5).ColorIntensity, 15);
}

TEST(DynamicLight, ShaftReadsDefaultsAndBoundsItsQuality) {
  TVEDynamicSpotLight light;
  EXPECT_FLOAT_EQ(light.LightShaft().Intensity, 1);
  EXPECT_EQ(light.LightShaft().NumRenderingParts, 50);
  // Each row is the XML, and the intensity, slice count and LoD scale it yields, and whether the
  // quality warning was logged. An empty element gives an intensity of 0.5, not the constructor's
  // 1. A Quality of 100000 is cut to 1024 with one warning. An "lod" child without Scale keeps
  // 0.5.
  const struct {
    const char* xml;
    float intensity;
    std::int32_t parts;
    float lod;
    bool warned;
  } rows[] = {{"<LightShaft/>", 0.5f, 50, 0.5f, false},
              {"<LightShaft Quality='100000'><lod Scale='2'/></LightShaft>", 0.5f, 1024, 2, true},
              {"<LightShaft Intensity='3' Quality='7'><lod/></LightShaft>", 3, 7, 0.5f, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.xml);
    pugi::xml_document doc;
    doc.load_string(r.xml);
    // Drains earlier log lines so the count below sees only what this load logs.
    testing::CapturedLog::Get().Take();
    TVELightShaft shaft(&light);
    shaft.LoadFromXML(doc.first_child(), {});
    EXPECT_FLOAT_EQ(shaft.Intensity, r.intensity);
    EXPECT_EQ(shaft.NumRenderingParts, r.parts);
    EXPECT_FLOAT_EQ(shaft.LoDScale, r.lod);
    // Log lines read "level|class|message"; level 2 is the level used for the warnings in these
    // tests.
    EXPECT_EQ(CountContaining(testing::CapturedLog::Get().Take(), "2|TVELightShaft|Light shaft Quality"),
              r.warned ? 1 : 0);
  }
}

// The rows bound the result: never above NumRenderingParts (zero, negative and very small
// distances all give 50), never below 1 (at 1e9), and a LoDScale of 0 switches the reduction off.
TEST(DynamicLight, ShaftSlicesFollowTheCameraDistance) {
  TVEDynamicSpotLight light;
  TVELightShaft& shaft = light.LightShaft();
  EXPECT_EQ(shaft.PartsAt(0), 50);
  EXPECT_EQ(shaft.PartsAt(-3), 50);
  EXPECT_EQ(shaft.PartsAt(100), 7);  // round(50 / sqrt(50))
  EXPECT_EQ(shaft.PartsAt(1e9f), 1);
  EXPECT_EQ(shaft.PartsAt(0.01f), 50);
  shaft.LoDScale = 0;
  EXPECT_EQ(shaft.PartsAt(100), 50);
}

// A spot light at the origin looking down -Z, 90 degrees wide and 10 long:
// the volume is the pyramid to the square (-10..10)² at z = -10.
struct VolumeLight {
  // A LinearAttenuation of 10 is the volume's length, and a DepthFOV of 90 makes the base half as
  // wide as it is long, hence the corners at ±10. The view matrix is computed before UpdateVolume
  // reads it.
  VolumeLight() {
    light.LightProp().Direction = {0, 0, -1};
    light.LightProp().LinearAttenuation = 10;
    light.DepthFOV = 90;
    light.CalcViewMatrix();
    light.UpdateVolume();
  }
  TVEDynamicSpotLight light;
};

TEST(DynamicLight, SpotVolumeHasTheCornersAndTextureCoordinatesOfItsPyramid) {
  VolumeLight v;
  const TVESpotLightVolume& volume = v.light.Volume();
  // The base corners in the order they go round the square at z = -10.
  const TGLVectorf3 corners[4] = {{-10, 10, -10}, {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(volume.Corners[i].x, corners[i].x, 1e-4f) << i;
    EXPECT_NEAR(volume.Corners[i].y, corners[i].y, 1e-4f) << i;
    EXPECT_NEAR(volume.Corners[i].z, corners[i].z, 1e-4f) << i;
  }
  // Corner index (4: apex) and texture coordinate of each of the 18 vertices.
  const struct {
    int corner;
    float u, v;
  } rows[18] = {{0, 0, 0},    {1, 0, 1},    {4, 1, 0.5f}, {0, 0, 0},      {4, 1, 0.5f},   {3, 0, 1},
                {4, 1, 0.5f}, {2, 0, 1},    {3, 0, 0},    {4, 1, 0.5f},   {1, 0, 1},      {2, 0, 0},
                {0, .5f, .5f}, {3, .5f, .5f}, {2, .5f, .5f}, {2, .5f, .5f}, {1, .5f, .5f}, {0, .5f, .5f}};
  // Rows() returns the 18 drawn vertices: four side triangles, each with the apex at (1, 0.5) and
  // base corners at u = 0, then two base triangles all at (0.5, 0.5). Only x and z of the
  // positions are compared.
  const auto drawn = volume.Rows();
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    // Corner index 4 stands for the apex.
    const TGLVectorf3 p = rows[i].corner == 4 ? volume.Apex : volume.Corners[rows[i].corner];
    EXPECT_EQ(drawn[i].Position.x, p.x);
    EXPECT_EQ(drawn[i].Position.z, p.z);
    EXPECT_FLOAT_EQ(drawn[i].TexCoord.x, rows[i].u);
    EXPECT_FLOAT_EQ(drawn[i].TexCoord.y, rows[i].v);
  }
}

TEST(DynamicLight, CameraCountsAsInsideUpToTheNearMargin) {
  VolumeLight v;
  TVESpotLightVolume& volume = v.light.Volume();
  TVERenderInfo info;
  info.MinZValue = 0.5;  // margin 0.5 × near factor 2 = 1
  // Each row is a camera position, whether it counts as inside, and the FarthestOutside it leaves.
  // At z = -10.9 the camera is 0.9 past the base, within the margin of 1. At -11.5 it is 1.5 past,
  // outside. Behind the light at z = 3, the nearest side plane runs at 45 degrees through the
  // apex, so the point lies 3 × sin 45° = 3/√2 ≈ 2.12 beyond it.
  const struct {
    const char* name;
    TGLVectorf3 camera;
    bool inside;
    float farthest;
  } rows[] = {{"on the axis", {0, 0, -5}, true, 0},
              {"on the base plane", {0, 0, -10}, true, 0},
              {"just beyond the base", {0, 0, -10.9f}, true, 0.9f},
              {"beyond the margin", {0, 0, -11.5f}, false, 1.5f},
              {"behind the light", {0, 0, 3}, false, 3 / std::sqrt(2.0f)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    info.CameraPosition = r.camera;
    // IsCameraInside also sets FarthestOutside, so the next line reads the value this call left.
    EXPECT_EQ(volume.IsCameraInside(info), r.inside);
    EXPECT_NEAR(volume.FarthestOutside, r.farthest, 1e-4f);
  }
}

// ---- on the headless context

class DynamicLightGLTest : public test::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    // The viewport matches the fixture's kSize × kSize target, which the tests compare against
    // after the lights render.
    info().ViewPortX = kSize;
    info().ViewPortY = kSize;
    // The cache's matrix mode and colour start known, so they can be compared.
    state().SetMatrixMode(GL_MODELVIEW);
    state().SetColor4f(1, 1, 1, 1);
    // Drains the lines logged while setting up, so each test counts only its own messages.
    testing::CapturedLog::Get().Take();
  }
  // The direct-mode switch is static, so it is reset here; otherwise a test that forces it would
  // affect the tests after it.
  void TearDown() override {
    TVEDynamicSpotLight::ForceDirectModeForTests() = false;
    engine.reset();
    GLTest::TearDown();
  }
  TVERenderInfo& info() { return engine->RenderInfo(); }
  static TVERenderState& state() { return VERenderState(); }
  // Failed compiles are recorded as non-fatal expectations and the pointer is still returned. The
  // engine owns the shader, so the raw pointer is valid only while the engine exists.
  TVEShader* Shader(const char* name, const char* vertex, const char* fragment) {
    auto shader = std::make_unique<TVEShader>();
    shader->SetName(name);
    EXPECT_TRUE(shader->SetSources(vertex, fragment));
    EXPECT_TRUE(shader->CompileShader(nullptr)) << shader->GetInfoLog();
    TVEShader* raw = shader.get();
    engine->Shader().Add(std::move(shader));
    return raw;
  }
  std::unique_ptr<TVEEngineData> engine;
};

// A depth pass that draws a square at z = -3 over the middle of a 45-degree
// light's view, turned away from the light (the depth map takes back faces),
// or raises.
class SquarePass : public TVEDepthPass {
 public:
  // Counts the call before it may raise, so a failing pass still shows it was invoked.
  void Render(TVERenderInfo&) override {
    ++Renders;
    if (Raise) throw std::runtime_error("depth pass failed");
    glBegin(GL_QUADS);
    glVertex3f(-0.5f, -0.5f, -3);
    glVertex3f(-0.5f, 0.5f, -3);
    glVertex3f(0.5f, 0.5f, -3);
    glVertex3f(0.5f, -0.5f, -3);
    glEnd();
  }
  int Renders = 0;
  bool Raise = false;
};

// Reads mip level 0 as floats, row by row, Width × Height texels, then unbinds the 2D texture from
// the active unit.
std::vector<float> DepthTexels(const TVETexture& texture) {
  const TVETextureData& data = *texture.TexData;
  std::vector<float> texels(static_cast<std::size_t>(data.Width * data.Height));
  glBindTexture(GL_TEXTURE_2D, data.TexID);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texels;
}

TEST_F(DynamicLightGLTest, ShadowMapsReceiveTheSceneDepthWithOrWithoutFramebuffer) {
  // The same checks run on the framebuffer path and on the forced direct path.
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct mode" : "framebuffer");
    TVEDynamicSpotLight::ForceDirectModeForTests() = direct;
    SquarePass pass;
    TVEDynamicSpotLight light("lamp");
    light.LightProp().Direction = {0, 0, -1};
    light.CalcViewMatrix();
    light.DepthTexSize = kSize;  // direct mode copies from the 16 × 16 target
    light.SetDepthPass(&pass);
    testing::CapturedLog::Get().Take();
    // InitShadowMap logs which path it took: "FBO created" on the framebuffer path, a level-2
    // fallback message in forced direct mode.
    light.InitShadowMap();
    const auto lines = testing::CapturedLog::Get().Take();
    EXPECT_TRUE(HasLine(lines, "0|TVEDynamicSpotLight|Creating shadow map"));
    EXPECT_EQ(HasLine(lines, "0|TVEDynamicSpotLight|FBO created"), !direct);
    EXPECT_EQ(HasLine(lines, "2|TVEDynamicSpotLight|FBO is not ok, resuming direct mode"), direct);
    ASSERT_NE(light.DepthTexture(), nullptr);
    EXPECT_EQ(light.DepthTexture()->TexData->Name(), "lamp:light:shadow");
    EXPECT_EQ(light.FrameBuffer() != nullptr, !direct);
    // Clamp-to-border wrapping: lookups outside the map read the border value instead of repeating
    // edge texels.
    EXPECT_EQ(light.DepthTexture()->WrapModeS, static_cast<GLenum>(GL_CLAMP_TO_BORDER));
    // One render calls the pass once and clears NeedUpdate, so the second call below draws
    // nothing.
    light.RenderDepthMap(info());
    EXPECT_EQ(pass.Renders, 1);
    EXPECT_FALSE(light.NeedUpdate);
    const std::vector<float> texels = DepthTexels(*light.DepthTexture());
    // Index 8 × kSize + 8 is texel (8, 8), the middle of the 16 × 16 map, where the square lies.
    EXPECT_LT(texels[8 * kSize + 8], 0.99f);  // the square
    EXPECT_GT(texels[0], 0.999f);             // cleared around it
    // The test's own target is bound again, with its viewport.
    EXPECT_EQ(test::GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(FTarget->Framebuffer()));
    EXPECT_EQ(test::GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kSize, kSize}));
    light.RenderDepthMap(info());  // nothing asked
    EXPECT_EQ(pass.Renders, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A size of 0 or below yields a texture 1 texel wide, while DepthTexSize keeps the requested value
// and one warning naming the light is logged.
TEST_F(DynamicLightGLTest, ShadowMapSizeIsClampedToWhatGLCanMake) {
  const struct {
    std::int32_t size, made;
  } rows[] = {{0, 1}, {-7, 1}};  // (the upper clamp would cost llvmpipe gigabytes)
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    TVEDynamicSpotLight light("huge");
    light.DepthTexSize = r.size;
    light.InitShadowMap();
    ASSERT_NE(light.DepthTexture(), nullptr);
    EXPECT_EQ(light.DepthTexture()->TexData->Width, r.made);
    EXPECT_EQ(light.DepthTexSize, r.size);
    EXPECT_EQ(CountContaining(testing::CapturedLog::Get().Take(), "2|TVEDynamicSpotLight|Light \"huge\": DepthTexSize"),
              1);
  }
}

// Each pass field is given a value of the test's own, so the checks after the throw show that the
// light put every one back even though rendering raised.
TEST_F(DynamicLightGLTest, ARaisingDepthPassLeavesMatricesViewportAndPassAsTheyWere) {
  SquarePass pass;
  pass.Raise = true;
  pass.PolygonOffset = false;
  pass.OffsetValues = {1, 1};
  int own = 0;
  pass.VisibilityState = &own;
  TVEDynamicSpotLight light;
  light.DepthUsePoly = true;
  light.SetDepthPass(&pass);
  light.InitShadowMap();
  // The projection stack depth before rendering; a push left behind by the throw would show as a
  // larger depth.
  const GLint depth = test::GetInteger(GL_PROJECTION_STACK_DEPTH);
  const TVEFrustum* frustum = info().CameraFrustum;
  EXPECT_THROW(light.RenderDepthMap(info()), std::runtime_error);
  EXPECT_EQ(test::GetInteger(GL_PROJECTION_STACK_DEPTH), depth);
  EXPECT_EQ(test::GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kSize, kSize}));
  EXPECT_EQ(test::GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), static_cast<GLint>(FTarget->Framebuffer()));
  EXPECT_EQ(pass.VisibilityState, &own);
  EXPECT_FALSE(pass.PolygonOffset);
  EXPECT_FLOAT_EQ(pass.OffsetValues[0], 1);
  EXPECT_EQ(info().CameraFrustum, frustum);
  EXPECT_TRUE(light.NeedUpdate);  // the map was not made
  // StateCacheMismatches lists where the render-state cache and GL disagree; an empty list means
  // the cache was kept in step through the throw.
  EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{});
}

constexpr const char* kPlainVertex = "void main() { gl_Position = ftransform(); }\n";
// Every uniform feeds the output, so the compiler keeps all three active and their locations can
// be read.
constexpr const char* kSetupFragment =
    "uniform vec4 lightSetup0;\nuniform sampler2DShadow shadowTex0;\nuniform float normalFactor0;\n"
    "void main() { gl_FragColor = lightSetup0 * normalFactor0 + shadow2D(shadowTex0, vec3(0.5)); }\n";

// Reads the uniform's current value from the shader's program.
std::array<float, 4> Uniform4(TVEShader& shader, const char* name) {
  std::array<float, 4> v{};
  glGetUniformfv(static_cast<GLuint>(shader.Program()), shader.GetUniformLocation(name), v.data());
  return v;
}

TEST_F(DynamicLightGLTest, BindingSetsTheLightsUniformsAndUnbindingGivesTheUnitsBack) {
  TVEShader* shader = Shader("setup", kPlainVertex, kSetupFragment);
  shader->Bind();
  info().ActiveShader = shader;
  // Before binding: two units and one light slot in use. The bind takes one unit for the shadow
  // map and one light slot, and the unbind gives both back.
  info().UsedTexUnits = 2;
  info().ActiveLights = 1;
  TVEDynamicSpotLight spot;
  spot.InitShadowMap();
  spot.BindLight(info());
  // The cutoff is half the cone: 22.5 for the default 45-degree view.
  EXPECT_FLOAT_EQ(spot.LightProp().SpotCutoff, 22.5f);
  EXPECT_EQ(info().UsedTexUnits, 3);
  EXPECT_EQ(info().ActiveLights, 2);
  spot.UnbindLight(info());
  EXPECT_EQ(info().UsedTexUnits, 2);
  EXPECT_EQ(info().ActiveLights, 1);

  info().UsedTexUnits = 0;
  info().ActiveLights = 0;
  spot.BindLight(info());
  // With units and light slots reset to 0, the uniforms read back belong to light slot 0.
  const auto setup = Uniform4(*shader, "lightSetup0");
  EXPECT_FLOAT_EQ(setup[0], 1);
  EXPECT_FLOAT_EQ(setup[1], 2);
  EXPECT_FLOAT_EQ(setup[2], 3);
  EXPECT_FLOAT_EQ(setup[3], 1.0f / 512);
  GLint unit = -1;
  glGetUniformiv(static_cast<GLuint>(shader->Program()), shader->GetUniformLocation("shadowTex0"), &unit);
  // The shadow sampler points at unit 0, the first free unit after UsedTexUnits was reset.
  EXPECT_EQ(unit, 0);
  spot.UnbindLight(info());

  TVEDynamicPointLight point;
  point.InitShadowMap();
  // LightPass picks face 3: only that face binds, so one light slot is taken and its cutoff is 90,
  // half of the face's 90-degree view.
  info().LightPass = 3;
  point.BindLight(info());
  EXPECT_FLOAT_EQ(point.SpotLights(3).LightProp().SpotCutoff, 90);
  EXPECT_EQ(info().ActiveLights, 1);
  point.UnbindLight(info());
  EXPECT_EQ(info().UsedTexUnits, 0);
  EXPECT_EQ(info().ActiveLights, 0);
  // A texture matrix stack depth of 1 means the bind and unbind left no pushed texture matrix
  // behind.
  EXPECT_EQ(test::GetInteger(GL_TEXTURE_STACK_DEPTH), 1);
  shader->Unbind();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DynamicLightGLTest, TexturesPastTheTexGenUnitsBindWithoutItAndLogOnce) {
  auto texture = std::make_unique<TVETexture>();
  auto data = std::make_unique<TVETextureData>();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  ASSERT_TRUE(data->CreateTexture(1, 1, 14, white));  // RGBA
  texture->TexData = data.get();
  TVEMaterial* material = engine->Material().Add("spot");
  material->Add(texture.get());
  TVEDynamicSpotLight light("far");
  light.SpotTexture = material;
  light.InitShadowMap();
  // Drains GL errors raised so far so the check at the end sees only errors from binding.
  while (glGetError() != GL_NO_ERROR) {
  }
  const GLint coords = test::GetInteger(GL_MAX_TEXTURE_COORDS);
  for (int round = 0; round < 2; ++round) {
    info().UsedTexUnits = coords - 1;  // depth at the last unit with tex-gen, the spot texture beyond
    light.BindLight(info());
    // The bind takes two units, the depth map and the spot texture, so coords - 1 becomes coords +
    // 1, and the unbind returns to coords - 1.
    EXPECT_EQ(info().UsedTexUnits, coords + 1);
    light.UnbindLight(info());
    EXPECT_EQ(info().UsedTexUnits, coords - 1);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Two rounds of binding, yet the message naming the unit past the tex-gen units appears once.
  EXPECT_EQ(CountContaining(testing::CapturedLog::Get().Take(), "Light \"far\": texture unit " + std::to_string(coords)),
            1);
  // Removes the texture from the material before the locals are destroyed, so the material holds
  // no pointer to it afterwards.
  material->Delete(texture.get());
}

TEST_F(DynamicLightGLTest, VolumeDrawsTheSameFromItsBufferAndImmediately) {
  // Texture coordinates as colour, depth as blue: the same picture both ways.
  TVEShader* shader = Shader("coords", "varying vec2 tc;\n"
                                       "void main() { tc = gl_MultiTexCoord0.xy; gl_Position = ftransform(); }\n",
                             "varying vec2 tc;\nvoid main() { gl_FragColor = vec4(tc, gl_FragCoord.z, 1.0); }\n");
  VolumeLight v;
  TVESpotLightVolume& volume = v.light.Volume();
  // A freshly built volume starts out drawing from a buffer.
  ASSERT_TRUE(volume.UseVBO());
  state().SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The box ±16 holds the 20-wide, 10-long pyramid; the two rotations that follow tilt it so its
  // sides are seen.
  glOrtho(-16, 16, -16, 16, -30, 30);
  state().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(35, 0, 1, 0);
  glRotatef(20, 1, 0, 0);
  // Culling is off so every face is drawn, and the depth test picks the nearest surface the same
  // way in both pictures.
  state().SetEnabled(GL_CULL_FACE, false);
  state().SetEnabled(GL_DEPTH_TEST, true);
  state().SetDepthFunc(GL_LESS);
  state().SetDepthMask(true);
  shader->Bind();
  const auto picture = [&](bool buffer) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    volume.TexCoordFlag = buffer;
    volume.Draw(info(), !buffer);
    std::vector<std::uint8_t> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  const auto fromBuffer = picture(true);
  EXPECT_NE(volume.VertexBuffer(), 0u);
  // Switching the buffer off frees it at once: the id reads 0 while the context is current.
  volume.SetUseVBO(false);
  EXPECT_EQ(volume.VertexBuffer(), 0u);
  const auto immediate = picture(false);
  shader->Unbind();
  EXPECT_EQ(fromBuffer, immediate);
  int covered = 0, tip = 0;
  for (std::size_t i = 0; i < immediate.size(); i += 4) {
    // The clear leaves alpha at 0, so an alpha of 255 marks a pixel the volume covered.
    covered += immediate[i + 3] == 255;
    tip += immediate[i] > 200;  // u near 1: close to the apex
  }
  EXPECT_GT(covered, 20);
  EXPECT_GT(tip, 0);
  // The buffer's rows are the drawn table, texture coordinates first.
  volume.SetUseVBO(true);
  picture(true);
  std::array<TVESpotLightVolume::TRow, 18> rows{};
  glBindBuffer(GL_ARRAY_BUFFER, volume.VertexBuffer());
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(rows), rows.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  const auto expected = volume.Rows();
  // The buffer must hold the Rows() table byte for byte.
  EXPECT_EQ(std::memcmp(rows.data(), expected.data(), sizeof(rows)), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Primitives drawn by a call, counted by GL.
template <typename F>
GLuint PrimitivesOf(F&& draw) {
  // A primitives-generated query around the call; reading GL_QUERY_RESULT waits until GL has the
  // count.
  GLuint query = 0, count = 0;
  glGenQueries(1, &query);
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  draw();
  glEndQuery(GL_PRIMITIVES_GENERATED);
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
  glDeleteQueries(1, &query);
  return count;
}

// The volume's buffer, dropped or destroyed with no context current (a light
// freed after its frame), waits for the context instead of calling GL.
TEST_F(DynamicLightGLTest, VolumeBufferFreedWithNoContextGoesAtTheNextMakeCurrent) {
  GLuint dropped = 0, destroyed = 0;
  {
    VolumeLight a, b;
    // Light a's buffer will be dropped by switching it off, and light b's destroyed with b at the
    // end of the scope, both with no context current.
    for (auto [light, name] : {std::pair{&a, &dropped}, std::pair{&b, &destroyed}}) {
      TVESpotLightVolume& volume = light->light.Volume();
      volume.SetUseVBO(true);
      volume.Draw(info(), false);
      *name = volume.VertexBuffer();
      ASSERT_TRUE(glIsBuffer(*name));
    }
    // From here no context is current, so the volume must not call GL directly.
    Context().DoneCurrent();
    a.light.Volume().SetUseVBO(false);
    // The id is cleared at once even though the deletion itself waits for a context.
    EXPECT_EQ(a.light.Volume().VertexBuffer(), 0u);
  }
  // Making the context current again runs the waiting deletions, so neither id names a buffer any
  // more.
  Context().MakeCurrent();
  EXPECT_FALSE(glIsBuffer(dropped));
  EXPECT_FALSE(glIsBuffer(destroyed));
}

TEST_F(DynamicLightGLTest, VolumeSwitchesCullAndDepthInsideAndTheLightRestoresThem) {
  VolumeLight v;
  TVESpotLightVolume& volume = v.light.Volume();
  info().MinZValue = 0.1;
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    // The camera position comes from the engine's ViewPos: z = -5 lies inside the pyramid, z = 30
    // far outside it.
    engine->ViewPos().Position = inside ? TGLVectorf3{0, 0, -5} : TGLVectorf3{0, 0, 30};
    GLenum cull = GL_BACK, depth = GL_LEQUAL;
    state().SetCullFace(GL_BACK);
    state().SetDepthFunc(GL_LEQUAL);
    // Render receives the cull face and depth function by reference and writes back what it chose.
    // Inside, it draws front-culled with GL_GREATER, so the volume's far side shows; outside, both
    // stay as passed.
    volume.Render(info(), cull, false, depth);
    EXPECT_EQ(cull, static_cast<GLenum>(inside ? GL_FRONT : GL_BACK));
    EXPECT_EQ(depth, static_cast<GLenum>(inside ? GL_GREATER : GL_LEQUAL));
    EXPECT_EQ(test::GetInteger(GL_DEPTH_FUNC), static_cast<GLint>(depth));
    EXPECT_EQ(volume.CameraOutside, !inside);
    // Rendering through the light puts cull face and depth function back to GL_BACK and GL_LEQUAL.
    v.light.RenderVolume(info());
    EXPECT_EQ(test::GetInteger(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(test::GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
  }
  EXPECT_EQ(test::StateCacheMismatches(), std::vector<std::string>{});
}

TEST_F(DynamicLightGLTest, ShaftDrawsItsSlicesOnlyWhenSwitchedOn) {
  TVEShader* shader = Shader("shaft", kPlainVertex, "void main() { gl_FragColor = vec4(1.0); }\n");
  VolumeLight v;
  TVEDynamicSpotLight& light = v.light;
  light.InitShadowMap();
  TVELightShaft& shaft = light.LightShaft();
  shaft.Enabled = true;
  shaft.SetShader(shader);
  shaft.NumRenderingParts = 5;
  TVECamera& camera = *engine->CurrentCamera();
  camera.Position = {0, 0, 20};
  camera.CalcViewMatrix();
  camera.Frustum().CalcFrustumFromMatrices(PerspectiveMatrix(60, 1, 0.1, 100), camera.ViewMatrix);
  state().SetEnabled(GL_CULL_FACE, false);
  shader->Bind();
  info().ActiveShader = shader;
  // The global light-shaft switch is saved so it can be restored after being turned off below.
  const bool wasOn = VEEngineConfig().LightShafts;
  // Six triangles a slice; the camera is inside the light's volume (last render: none).
  EXPECT_EQ(PrimitivesOf([&] { light.RenderLightShaft(info()); }), 6u * 5);
  EXPECT_EQ(light.GetLightShaftShader(), shader);
  VEEngineConfig().LightShafts = false;
  EXPECT_EQ(PrimitivesOf([&] { light.RenderLightShaft(info()); }), 0u);
  VEEngineConfig().LightShafts = wasOn;
  shaft.NumRenderingParts = 0;
  EXPECT_EQ(PrimitivesOf([&] { light.RenderLightShaft(info()); }), 0u);
  shaft.NumRenderingParts = 50;
  // Shaft.Render with a camera distance of 100 draws and returns the same 7 slices PartsAt gives
  // for 50 slices.
  EXPECT_EQ(PrimitivesOf([&] { EXPECT_EQ(shaft.Render(info(), 100), 7); }), 6u * 7);
  shader->Unbind();
  shaft.SetShader(nullptr);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- drawn by the map renderer

// The lit floor reads the bound shadow map through the depth texture's eye
// planes and texture matrix on unit 0.
constexpr const char* kShadowVertex =
    "varying vec4 shadowCoord;\n"
    "void main() {\n"
    "  vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"
    "  shadowCoord = gl_TextureMatrix[0] * vec4(dot(eye, gl_EyePlaneS[0]), dot(eye, gl_EyePlaneT[0]),\n"
    "                                           dot(eye, gl_EyePlaneR[0]), dot(eye, gl_EyePlaneQ[0]));\n"
    "  gl_Position = ftransform();\n"
    "}\n";
// Shade is 0.2 plus 0.8 times the shadow test: 255 when lit, about 51 (0.2 × 255) in shadow.
constexpr const char* kShadowFragment =
    "uniform sampler2DShadow shadowTex0;\nvarying vec4 shadowCoord;\n"
    "void main() { gl_FragColor = vec4(vec3(0.2 + 0.8 * shadow2DProj(shadowTex0, shadowCoord).r), 1.0); }\n";

// Counts Prepare calls, one for each depth map a light renders with this pass.
class CountingDepthPass : public TVEDepthPass {
 public:
  void Prepare(TVERenderInfo& info) override {
    ++Prepared;
    TVEDepthPass::Prepare(info);
  }
  int Prepared = 0;
};

class ShadowSceneTest : public DynamicLightGLTest {
 protected:
  void SetUp() override {
    DynamicLightGLTest::SetUp();
    map.EngineData = engine.get();
    // The floor has only a lit shader, the box only a depth shader: the
    // camera sees the floor, the light's depth pass only the box.
    TVEMaterialShader* floorSet = engine->MaterialShader().Add("floor");
    floorSet->SetShader(3, Shader("shadowed", kShadowVertex, kShadowFragment));
    TVEMaterialShader* boxSet = engine->MaterialShader().Add("box");
    boxSet->SetShader(1, Shader("depth", kPlainVertex, "void main() { gl_FragColor = vec4(1.0); }\n"));
    TVEMaterial* floor = engine->Material().Add("floor");
    floor->SetForwardMatShader(floorSet);
    TVEMaterial* box = engine->Material().Add("box");
    box->SetForwardMatShader(boxSet);
    // Floor at z = -10 facing the camera; the box's face at z = -5 over the
    // left half, turned away from the light (depth maps take back faces).
    AddQuad(floor, {-20, -20, -10}, {20, -20, -10}, {20, 20, -10}, {-20, 20, -10});
    AddQuad(box, {-10, -10, -5}, {-10, 10, -5}, {0, 10, -5}, {0, -10, -5});
    auto depth = std::make_unique<CountingDepthPass>();
    depth->SetName("depth");
    depth->Enabled = false;  // drawn by the lights only
    depthPass = depth.get();
    map.AddRenderPass(std::move(depth));
    auto color = std::make_unique<TVENormalPass>();
    color->SetName("color");
    map.AddRenderPass(std::move(color));
  }
  void TearDown() override {
    engine.reset();
    DynamicLightGLTest::TearDown();
  }
  // Two triangles, (a, b, c) and (a, c, d), with positions only, in the material's buffer.
  void AddQuad(TVEMaterial* material, TGLVectorf3 a, TGLVectorf3 b, TGLVectorf3 c, TGLVectorf3 d) {
    TVEVBO* vbo = engine->VBO().GetVBO(material);
    vbo->AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex3f, TVEVBODataType::Float, 3);
    for (const TGLVectorf3& p : {a, b, c, a, c, d}) vbo->WriteVec3f(TVEVBOElementFormat::Vertex3f, p);
  }
  template <typename TLight>
  TLight* AddLight() {
    auto light = std::make_unique<TLight>();
    light->LightProp().Direction = {0, 0, -1};
    light->LightProp().LinearAttenuation = 20;
    light->SetEnabled(true);
    light->CalcViewMatrix();
    light->SetDepthPass(depthPass);
    light->InitShadowMap();
    TLight* raw = light.get();
    engine->Light().Add(std::move(light));
    return raw;
  }
  // Prepare comes before Render in every frame; glFinish waits until the drawing is complete
  // before pixels are read.
  void Frame() {
    engine->Prepare(&map);
    map.Render();
    glFinish();
  }
  TVEMapRender map;
  CountingDepthPass* depthPass = nullptr;
};

TEST_F(ShadowSceneTest, FloorIsDarkerInTheBoxsShadow) {
  TVEDynamicSpotLight* light = AddLight<TVEDynamicSpotLight>();
  // The view matrix is computed again because the wider view changes the matrix AddLight already
  // built.
  light->DepthFOV = 90;
  light->CalcViewMatrix();
  Frame();
  // One depth render in the frame, after which the map no longer needs an update.
  EXPECT_EQ(depthPass->Prepared, 1);
  EXPECT_FALSE(light->NeedUpdate);
  // Pixel (4, 8) is under the box's left-half face; pixel (12, 8) is on the open right half.
  const int shadowed = ReadPixel(4, 8)[0], lit = ReadPixel(12, 8)[0];
  EXPECT_NEAR(lit, 255, 2);
  EXPECT_NEAR(shadowed, 51, 2);  // the ambient 0.2 only
  EXPECT_EQ(info().UsedTexUnits, 0);
  EXPECT_EQ(info().ActiveLights, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShadowSceneTest, PointLightRendersItsSixFacesOnlyWhenAsked) {
  TVEDynamicPointLight* light = AddLight<TVEDynamicPointLight>();
  Frame();
  // One frame renders the depth map of every face: six Prepare calls.
  EXPECT_EQ(depthPass->Prepared, 6);
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(light->SpotLights(i).NeedUpdate) << i;
  Frame();
  EXPECT_EQ(depthPass->Prepared, 6);
  // Setting NeedUpdate on the point light makes the next frame render all six faces again, 6 more
  // calls.
  light->NeedUpdate = true;
  Frame();
  EXPECT_EQ(depthPass->Prepared, 12);
}

}  // namespace
}  // namespace vesk
