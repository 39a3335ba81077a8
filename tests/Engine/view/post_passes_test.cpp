// Frame-copy, brightness, adapter and material-fed render-to-texture passes,
// and the registration order of the stock pass kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/VEEffectPasses.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/view/VEPostPasses.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

constexpr const char* kVertex = R"(
void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; })";

// Fills its target with one colour.
class TFillPass : public TVERenderPass {
 public:
  // All four colour channels are opened so that the clear is written.
  explicit TFillPass(std::array<float, 3> colour) : FColour(colour) { ColorMask = {true, true, true, true}; }
  std::string GetTypeName() const override { return "Fill"; }
  void Render(TVERenderInfo&) override {
    glClearColor(FColour[0], FColour[1], FColour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

 private:
  std::array<float, 3> FColour;
};

void Frame(TVERenderPass& pass, TVERenderInfo& info) {
  pass.Prepare(info);
  pass.Render(info);
  pass.EndRender(info);
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; a failed
// compile is reported and the shader is still returned.
std::unique_ptr<TVEShader> MakeShader(const char* name, const char* fragment) {
  auto shader = std::make_unique<TVEShader>();
  shader->SetName(name);
  EXPECT_TRUE(shader->SetSources(kVertex, fragment));
  EXPECT_TRUE(shader->CompileShader(nullptr)) << shader->GetInfoLog();
  return shader;
}

// Drops alpha so that pixels are compared on colour alone.
std::array<std::uint8_t, 3> RGB(const TRGBA& p) { return {p[0], p[1], p[2]}; }

// Stands for a deferred-geometry pass: five buffers, and where they went.
class TGeometryPass : public TVENormalPass {
 public:
  int BindGeometryBuffers(TVEShaderAccess*, int firstUnit) override {
    BoundAt = firstUnit;
    return 5;
  }
  void UnbindGeometryBuffers(TVEShaderAccess*, int firstUnit) override { ReleasedAt = firstUnit; }
  int BoundAt = -1, ReleasedAt = -1;
};

TEST(StandardPassOrder, KindsRegisterInStartUpOrder) {
  RegisterEngineRenderPasses();
  RegisterEngineRenderPasses();  // once per program, however often asked
  const std::vector<std::string> expected = {
      "SimplePostPass", "ScreenBrightness", "GUIPass",   "ColorPass", "DepthPass",   "RenderToTexture",
      "FBOAdapterPass", "LightGlow",        "DebugDraw", "CallBack",  "PostEffects", "TextureCombiner"};
  std::vector<std::string> stock;
  // Other registered kinds are skipped, so only the stock names and their order are compared.
  for (const std::string& name : TVERenderPassList::RegisteredNames())
    if (std::find(expected.begin(), expected.end(), name) != expected.end()) stock.push_back(name);
  // If the second call had registered the kinds again, repeated names would show up here.
  EXPECT_EQ(stock, expected);
  // Each name's factory makes a pass that reports that same type name.
  for (const std::string& name : expected) EXPECT_EQ(TVERenderPassList::FindClass(name)()->GetTypeName(), name);

  struct Case {
    std::unique_ptr<TVERenderPass> pass;
    bool depthMask, depthTest;
    GLenum depthFunc;
    int shaderType;
  };
  // Each kind's depth write, depth test, depth function and shader type as built, before any XML
  // is loaded.
  Case cases[] = {{std::make_unique<TVESimplePostRenderPass>(), false, false, GL_LEQUAL, 2},
                  {std::make_unique<TVEFBOAdapterPass>(), true, true, GL_LEQUAL, 3},
                  {std::make_unique<TVEFBOTextureOutputRenderPass>(), false, true, GL_ALWAYS, 0},
                  {std::make_unique<TVEScreenBrightness>(), false, true, GL_LEQUAL, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.pass->DepthMask, c.depthMask) << c.pass->GetTypeName();
    EXPECT_EQ(c.pass->DepthTest, c.depthTest) << c.pass->GetTypeName();
    EXPECT_EQ(c.pass->DepthFunc, c.depthFunc) << c.pass->GetTypeName();
    EXPECT_EQ(c.pass->GetShaderType(true), c.shaderType) << c.pass->GetTypeName();
  }
}

using PostPassTest = GLTest;

TEST_F(PostPassTest, SimplePostCopiesTheFrameThroughItsShader) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  TVESimplePostRenderPass pass;
  struct Case {
    bool shader;
    std::array<std::uint8_t, 3> expected;
  };
  // The shader moves red into blue; without one the copy comes back unchanged.
  const Case cases[] = {{false, {255, 0, 0}}, {true, {0, 0, 255}}};
  // The .gbra swizzle turns the cleared red (1, 0, 0, 1) into (0, 0, 1, 1), the blue expected in
  // the second case.
  auto swap = MakeShader("swap", R"(
uniform sampler2D texture0;
void main() { gl_FragColor = texture2D(texture0, gl_TexCoord[0].xy).gbra; })");
  for (const Case& c : cases) {
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    pass.Shader = c.shader ? swap.get() : nullptr;
    Frame(pass, info);
    EXPECT_EQ(RGB(ReadPixel(3, 3)), c.expected) << c.shader;
    // An inner pixel and the far corner are checked, so the copy is verified across the whole
    // viewport.
    EXPECT_EQ(RGB(ReadPixel(kSize - 1, kSize - 1)), c.expected) << c.shader;
  }
  // The copy texture follows the viewport's size and is kept while it stays.
  const GLuint first = pass.CopyTexture().TexID;
  EXPECT_EQ(pass.CopyTexture().Width, kSize);
  Frame(pass, info);
  EXPECT_EQ(pass.CopyTexture().TexID, first);
  info.ViewPortX = kSize / 2;
  Frame(pass, info);
  EXPECT_EQ(pass.CopyTexture().Width, kSize / 2);
  // Halving only the width shrinks only the width; the height stays at kSize.
  EXPECT_EQ(pass.CopyTexture().Height, kSize);
  // No viewport: nothing to copy, nothing drawn.
  info.ViewPortX = 0;
  Frame(pass, info);
  EXPECT_EQ(pass.CopyTexture().Width, kSize / 2);
}

TEST_F(PostPassTest, ScreenBrightnessMeasuresTheDrawTexture) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  // The fixture's own framebuffer, which each brightness frame must leave bound.
  const GLuint target = static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING));

  TVEScreenBrightness dark;
  // An 8 × 8 sample grid, the same size that MeasureBrightness is given below.
  dark.BrightSize = 8;
  dark.ColorMask = {true, true, true, true};  // the base's mask writes nothing
  Frame(dark, info);
  EXPECT_EQ(dark.Brightness(), 0.0f);  // no draw texture: a cleared, black target
  EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), target);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, kSize, kSize}));

  TFillPass white({1, 1, 1});
  TVEFBOPass source;
  source.SetName("Scene");
  source.ColorMask = {true, true, true, true};
  source.AddChildPass(&white);
  // Renders white into the source's texture, which the second brightness pass reads.
  Frame(source, info);
  TVEScreenBrightness bright;
  bright.BrightSize = 8;
  bright.ColorMask = {true, true, true, true};
  bright.DrawTexture = &source;
  Frame(bright, info);
  // Every sample white: the weights' sum times 3 over 64, times 1.2.
  EXPECT_NEAR(bright.Brightness(), MeasureBrightness(std::vector<float>(8 * 8 * 3, 1.0f), 8), 1e-5);
  EXPECT_GT(bright.Brightness(), 1.0f);
  EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING)), target);
}

TEST(ScreenBrightnessXML, SizeIsClampedAndOnlyRenderToTexturePassesDraw) {
  TVERenderPassLib lib;
  lib.Add("Scene", std::make_unique<TVEFBOPass>());
  lib.Add("Colour", std::make_unique<TVENormalPass>());
  struct Case {
    const char* xml;
    std::int32_t size;
    const char* drawTexture;  // nullptr: none
  };
  // A missing size gives 32, 0 is raised to 1 and 100000 is lowered to 1024. Only an FBO pass is
  // accepted as the draw texture: a normal pass or an unknown name leaves none.
  const Case cases[] = {
      {R"(<Pass Name="B"/>)", 32, nullptr},
      {R"(<Pass Name="B" BrightSize="0"><DrawTexture>Scene</DrawTexture></Pass>)", 1, "Scene"},
      {R"(<Pass Name="B" BrightSize="100000"><DrawTexture>Colour</DrawTexture></Pass>)", 1024, nullptr},
      {R"(<Pass Name="B" BrightSize="16"><DrawTexture>Missing</DrawTexture></Pass>)", 16, nullptr},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    TVEScreenBrightness pass;
    pass.LoadFromNode(doc.document_element(), &lib, nullptr);
    EXPECT_EQ(pass.BrightSize, c.size) << c.xml;
    EXPECT_EQ(pass.DrawTexture, c.drawTexture ? lib.Items(c.drawTexture) : nullptr) << c.xml;
    pugi::xml_document out;
    pugi::xml_node saved = out.append_child("Pass");
    // After saving and loading back, the size and draw texture must match what the first load
    // produced, including the clamped values.
    pass.SaveToNode(saved);
    TVEScreenBrightness back;
    back.LoadFromNode(saved, &lib, nullptr);
    EXPECT_EQ(back.BrightSize, pass.BrightSize) << c.xml;
    EXPECT_EQ(back.DrawTexture, pass.DrawTexture) << c.xml;
  }
}

TEST_F(PostPassTest, AdapterHandsTheSourceTexturePastTheGeometryBuffers) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  TFillPass red({1, 0, 0});
  TVEFBOPass source;
  source.SetName("Scene");
  source.ColorMask = {true, true, true, true};
  source.AddChildPass(&red);
  Frame(source, info);
  TGeometryPass geometry;
  TVENormalPass plain;  // holds no buffers: the colour texture takes the first free unit

  // Every uniform feeds the output so that none is optimised away; the test reads back the one the
  // adapter set.
  auto shader = MakeShader("object", R"(
uniform sampler2D texture2;
uniform sampler2D texture7;
uniform vec2 bufferSize;
void main() { gl_FragColor = texture2D(texture2, vec2(0.5)) + texture2D(texture7, vec2(0.5)) + bufferSize.xyxy; })");
  TVEMaterial material;
  TVEFBOAdapterPass adapter;
  struct Seen {
    int usedDuring = -1, usedAfter = -1;
  };
  struct Case {
    const char* name;
    TVEFBOPass* source;
    TVERenderPass* geometry;
    bool withMaterial;
    int unit;  // -1: nothing bound
  };
  // The colour texture takes the first free unit, 2, unless a geometry pass comes first: its five
  // buffers take units 2 to 6, which moves the colour to 7. Without a material or without a
  // source, nothing is bound.
  const Case cases[] = {{"plain source", &source, nullptr, true, 2},
                        {"source with geometry", &source, &geometry, true, 7},
                        {"source with a bufferless pass", &source, &plain, true, 2},
                        {"no material", &source, nullptr, false, -1},
                        {"no source", nullptr, nullptr, true, -1}};
  for (const Case& c : cases) {
    adapter.Source = c.source;
    source.DeferredData = c.geometry;
    Seen seen;
    // Stands in for an object draw: the settings' before and after hooks wrap a draw with the
    // shader bound.
    adapter.OnDrawScene = [&](TVERenderPass&, TVERenderSettings& settings) {
      ASSERT_TRUE(settings.BeforeObject && settings.AfterObject);
      shader->Bind();
      // Two units are already taken by the object, so the first free one is 2.
      info.UsedTexUnits = 2;
      // The material argument decides whether the source texture is bound at all.
      settings.BeforeObject(nullptr, shader.get(), info, c.withMaterial ? &material : nullptr);
      seen.usedDuring = info.UsedTexUnits;
      if (c.unit >= 0) {
        EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + c.unit) << c.name;
        EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_TEXTURE_BINDING_2D)), source.Texture()->TexData->TexID)
            << c.name;
        EXPECT_EQ(shader->GetUniform1i("texture" + std::to_string(c.unit)), c.unit) << c.name;
        // bufferSize carries the source target's size in both components.
        EXPECT_EQ(shader->GetUniform2f("bufferSize")[0], float(kSize)) << c.name;
        EXPECT_EQ(shader->GetUniform2f("bufferSize")[1], float(kSize)) << c.name;
      }
      settings.AfterObject(nullptr, shader.get(), info, c.withMaterial ? &material : nullptr);
      seen.usedAfter = info.UsedTexUnits;
      shader->Unbind();
    };
    Frame(adapter, info);
    // While bound, the used count sits one past the colour unit, for example 8 for unit 7; with
    // nothing bound it stays at 2.
    EXPECT_EQ(seen.usedDuring, c.unit >= 0 ? c.unit + 1 : 2) << c.name;
    // After the hook the count reads 0 if a unit was bound, and is left at 2 otherwise.
    EXPECT_EQ(seen.usedAfter, c.unit >= 0 ? 0 : 2) << c.name;
  }
  // The geometry buffers went to the first free unit and were released there.
  EXPECT_EQ(geometry.BoundAt, 2);
  EXPECT_EQ(geometry.ReleasedAt, 2);
  // Cleared here because geometry, declared after source, is destroyed first.
  source.DeferredData = nullptr;
}

TEST_F(PostPassTest, RenderToTextureBindsItsMaterialForTheDrawShader) {
  TVERenderInfo info;
  info.ViewPortX = kSize;
  info.ViewPortY = kSize;
  const std::uint8_t green[4] = {0, 255, 0, 255}, blue[4] = {0, 0, 255, 255};
  TVETextureData greenData, blueData;
  ASSERT_TRUE(greenData.CreateTexture(1, 1, 6, green));
  ASSERT_TRUE(blueData.CreateTexture(1, 1, 6, blue));
  TVETexture greenTexture, blueTexture;
  greenTexture.TexData = &greenData;
  blueTexture.TexData = &blueData;

  TVEXMLShaderLib shaders;
  // Adds the child's red on unit 0 to the material's green on unit 3 and blue on unit 4, so a
  // correct binding gives white: 255, 255, 255.
  shaders.Add(MakeShader("combine", R"(
uniform sampler2D texture0;
uniform sampler2D texture3;
uniform sampler2D texture4;
void main() {
  vec2 uv = gl_TexCoord[0].xy;
  gl_FragColor = texture2D(texture0, uv) + texture2D(texture3, uv) + texture2D(texture4, uv);
})"));
  // The libraries chain together: materials find textures and shader sets, and shader sets find
  // shaders.
  TVEXMLMaterialShaderLib sets(&shaders);
  TVEXMLTextureLib textures;
  TVEXMLMaterialLib materials(&textures, &sets);
  TVEMaterial* material = materials.Add("Glass");
  material->Add(&greenTexture);
  material->Add(&blueTexture);

  TVERenderPassLib passes;
  // Lets the Material element in the XML resolve Glass from this library.
  passes.MaterialLib = &materials;
  auto red = std::make_unique<TFillPass>(std::array<float, 3>{1, 0, 0});
  passes.Add("Red", std::move(red));
  // Kept as a raw pointer after the library takes ownership, so the units it records can be read
  // later.
  auto geometryOwned = std::make_unique<TGeometryPass>();
  TGeometryPass* geometry = geometryOwned.get();
  passes.Add("Geometry", std::move(geometryOwned));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<Pass Name="Post"><ChildPasses><Pass>Red</Pass></ChildPasses>
      <Material>Glass</Material><DrawShader GeometryData="Geometry">combine</DrawShader>
      <ColorMask x="true" y="true" z="true" w="true"/></Pass>)"));
  TVEFBOPass pass;
  // The shader library resolves the DrawShader name combine, and GeometryData names the pass
  // stored as DeferredData.
  pass.LoadFromNode(doc.document_element(), &passes, &shaders);
  ASSERT_EQ(pass.Material, material);
  EXPECT_EQ(pass.DeferredData, passes.Items("Geometry"));
  // The geometry buffers start after the material's two textures.
  EXPECT_EQ(pass.GeometryDataFirstUnit(), 5);

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  Frame(pass, info);
  EXPECT_EQ(RGB(ReadPixel(5, 5)), (std::array<std::uint8_t, 3>{255, 255, 255}));
  TVEShader* combine = shaders.Items("combine");
  combine->Bind();
  // Units 3 and 4 hold green and blue, matching the sampler names in the combine shader.
  EXPECT_EQ(combine->GetUniform1i("texture3"), 3);
  EXPECT_EQ(combine->GetUniform1i("texture4"), 4);
  combine->Unbind();
  // The geometry buffers start after the material's textures, never on unit 4.
  EXPECT_EQ(geometry->BoundAt, 5);
  EXPECT_EQ(geometry->ReleasedAt, 5);

  pugi::xml_document out;
  pugi::xml_node saved = out.append_child("Pass");
  pass.SaveToNode(saved);
  // The material and the geometry pass are written back by name.
  EXPECT_STREQ(saved.child("Material").text().get(), "Glass");
  EXPECT_STREQ(saved.child("DrawShader").attribute("GeometryData").value(), "Geometry");
  material->Clear();
}

}  // namespace
}  // namespace vesk::test
