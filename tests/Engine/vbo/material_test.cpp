/*
 * Tests materials loaded from an XML library: settings, decal offsets, blending, face colours,
 * textures and links to material shader sets, whose shaders count their uses. It also covers
 * warnings for duplicate and unknown names and the order CompareMaterials gives for sorting. Under
 * a GL context it checks how Bind and Unbind change and restore polygon offset state. It also
 * checks how Bind assigns sampler uniforms to texture units counted up from a given start and how
 * it applies blending.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

const char* const kVertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
// The sampler names match the units the sampler check expects when binding starts at unit 3.
const char* const kFragment =
    "#version 120\nuniform sampler2D texture3;\nuniform sampler2D texture4;\n"
    "void main() { gl_FragColor = texture2D(texture3, vec2(0.0)) + texture2D(texture4, vec2(0.0)); }\n";

TEST(MaterialDocumentTest, ReadsSettingsAndKeepsShaderSets) {
  TVEXMLShaderLib shaders;
  auto depth = std::make_unique<TVEShader>();
  depth->SetName("depth");
  TVEShader* depthShader = depth.get();
  shaders.Add(std::move(depth));
  TVEXMLMaterialShaderLib sets(&shaders);
  TVEMaterialShader* set = sets.Add("solid");
  // Slot 1 is the depth slot, so a type of 1, or 129 with its top bit set, reaches depthShader.
  set->SetShader(1, depthShader);
  TVEXMLTextureLib textures;

  pugi::xml_document doc;
  // Two elements are named "a"; the second names an unknown set "nothing", and the "Item" element
  // is not a "Material".
  ASSERT_TRUE(doc.load_string(R"(<Materials><Materials>
      <Material Name="a" Shader="solid" PolyOffset="disable">
        <Settings CastShadows="false" IsFixed="true"><DecalOffset Enabled="true" Layer="2" x="1" y="2"/></Settings>
        <Blending Enabled="true"/><Face UseLighting="true"><Diffuse x="0.5" y="0.25" z="1" w="1"/></Face>
        <Textures><T>missing.tex</T></Textures></Material>
      <Material Name="a" Shader="nothing"/>
      <Item Name="b"/></Materials></Materials>)"));
  TVEXMLMaterialLib lib(&textures, &sets);
  LogCapture log;
  lib.LoadFromNode(doc.document_element(), true);
  // Three elements yield two entries; the "a" that is found carries the first element's settings.
  ASSERT_EQ(lib.Count(), 2);
  TVEMaterial* a = lib.GetItemN("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->PolyOffset, TVEPolyOffset::Disable);
  EXPECT_FALSE(a->CastShadows);
  // ReceiveShadows is not in the XML, so this is its default.
  EXPECT_TRUE(a->ReceiveShadows);
  EXPECT_TRUE(a->IsFixed);
  EXPECT_TRUE(a->DecalUsePolyOffset);
  EXPECT_EQ(a->DecalLayer, 2);
  // Index 1 of DecalPolyOffset is the y attribute.
  EXPECT_EQ(a->DecalPolyOffset[1], 2.0f);
  // Forward set used for deferred drawing when no deferred set is named.
  EXPECT_EQ(a->MaterialShader(true), set);
  EXPECT_EQ(a->RenderShader(true, 129), depthShader);
  // The count drops to 0 only after both the forward and the deferred set are cleared, so each
  // role that reaches the set counts the shader once.
  EXPECT_EQ(depthShader->UsageCount(), 2);
  // "Blending" with only Enabled blends one to one.
  EXPECT_TRUE(a->BlendFunc->Enabled);
  // A value of 1 is GL_ONE for both factors.
  EXPECT_EQ(a->BlendFunc->BlendSrc, 1);
  EXPECT_EQ(a->BlendFunc->BlendDst, 1);
  const TGLVectorf4 illumination = a->FaceProperties->Illumination;
  EXPECT_EQ(illumination[0], 0.5f);
  EXPECT_EQ(illumination[2], 1.0f);
  // x and z come from the Diffuse element, but w is 0.4 rather than the diffuse w of 1.
  EXPECT_EQ(illumination[3], 0.4f);
  EXPECT_TRUE(log.Contains(3, "Could not find texture: \"missing.tex\""));
  EXPECT_TRUE(log.Contains(2, "Material name is already in the list: a"));
  EXPECT_TRUE(log.Contains(2, "Forward Material Shader for [a] not found: \"nothing\""));
  // The element that is no "Material" still reads, but says so.
  TVEMaterial b;
  // LoadFromNode returns false for an element not named "Material" but still reads its name.
  EXPECT_FALSE(b.LoadFromNode(doc.document_element().child("Materials").child("Item"), &textures, &sets));
  EXPECT_EQ(b.Name(), "b");

  // Setting the same set again changes no usage; another set moves them.
  a->SetForwardMatShader(set);
  EXPECT_EQ(depthShader->UsageCount(), 2);
  a->SetForwardMatShader(nullptr);
  a->SetDeferredMatShader(nullptr);
  EXPECT_EQ(depthShader->UsageCount(), 0);

  TVEMaterial decal, blended, plain;
  decal.DecalLayer = 1;
  blended.BlendFunc->Enabled = true;
  // Unblended materials sort before blended ones, blended ones before decal-layer ones, and equal
  // materials compare as 0.
  EXPECT_LT(CompareMaterials(&plain, &blended), 0);
  EXPECT_GT(CompareMaterials(&blended, &plain), 0);
  EXPECT_LT(CompareMaterials(&blended, &decal), 0);
  EXPECT_EQ(CompareMaterials(&plain, &plain), 0);
  EXPECT_EQ(BlendFactorFromName("oneminussourcealpha"), 7);
  // An unknown factor name yields 1.
  EXPECT_EQ(BlendFactorFromName("bogus"), 1);
}

using MaterialTest = GLTest;

// Each case sets a prior fill-offset state, binds, and checks the state during the bind. Disable
// turns offset off and Enable turns it on. Inherit with a decal turns it on with units taken from
// DecalPolyOffset[1], here 4. Unbind restores the prior state in every case.
TEST_F(MaterialTest, BindSavesPolygonOffsetAndSetsSamplers) {
  struct Case {
    const char* name;
    TVEPolyOffset mode;
    bool decal;
    bool before;
    bool during;
  };
  const Case cases[] = {
      {"disable over on", TVEPolyOffset::Disable, false, true, false},
      {"enable over off", TVEPolyOffset::Enable, false, false, true},
      {"decal, inherit", TVEPolyOffset::Inherit, true, false, true},
  };
  for (const Case& c : cases) {
    TVEMaterial m;
    m.PolyOffset = c.mode;
    m.DecalUsePolyOffset = c.decal;
    m.DecalPolyOffset = {3, 4};
    VERenderState().SetEnabled(GL_POLYGON_OFFSET_FILL, c.before);
    m.Bind(nullptr, false, 0, false);
    EXPECT_EQ(GetBoolean(GL_POLYGON_OFFSET_FILL), c.during) << c.name;
    if (c.decal) {
      EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 4.0f) << c.name;
    }
    m.Unbind(nullptr, false, 0, false);
    EXPECT_EQ(GetBoolean(GL_POLYGON_OFFSET_FILL), c.before) << c.name;
  }

  TVEXMLShaderLib shaders;
  auto shader = std::make_unique<TVEShader>();
  shader->SetName("s");
  shader->SetSources(kVertex, kFragment);
  TVEShader* s = shader.get();
  shaders.Add(std::move(shader));
  // The shader must be compiled and bound so that the library's Active shader is the one whose
  // samplers Bind sets.
  ASSERT_TRUE(s->CompileShader(nullptr));
  s->Bind();
  ASSERT_EQ(shaders.Active(), s);
  TVETextureData d1, d2;
  ASSERT_TRUE(d1.CreateTexture(2, 2, 6, nullptr));
  ASSERT_TRUE(d2.CreateTexture(2, 2, 6, nullptr));
  TVETexture t1, t2;
  t1.TexData = &d1;
  t2.TexData = &d2;
  TVEMaterial m;
  m.Add(&t1);
  m.Add(&t2);
  // Adding t1 again returns its existing index 0, so the material still holds two textures.
  EXPECT_EQ(m.Add(&t1), 0);
  m.BlendFunc->Enabled = true;
  // Starting at unit 3, texture i goes to unit 3+i. The active unit ends on 3 with the first
  // texture bound.
  m.Bind(&shaders, false, 3, false);
  EXPECT_EQ(s->GetUniform1i("texture3"), 3);
  EXPECT_EQ(s->GetUniform1i("texture4"), 4);
  EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(d1.TexID));
  EXPECT_TRUE(GetBoolean(GL_BLEND));
  // With only Enabled set in code, the destination factor is zero, unlike the one-to-one factors
  // the XML "Blending" element gave.
  EXPECT_EQ(GetInteger(GL_BLEND_DST_RGB), GL_ZERO);
  // "No blend" leaves blending as it was; skip state touches nothing.
  VERenderState().SetEnabled(GL_BLEND, false);
  m.Bind(&shaders, false, 3, true);
  EXPECT_FALSE(GetBoolean(GL_BLEND));
  m.Unbind(&shaders, false, 3, false);
  s->Unbind();
}

}  // namespace
}  // namespace vesk::test
