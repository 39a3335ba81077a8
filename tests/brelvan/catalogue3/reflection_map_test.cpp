// Stars, particle lights, cloud culling and the projection fixes of the
// reflection map, on small shader texts per version class.
#include <gtest/gtest.h>

#include "logic/tweaks_reflection_map.h"
#include "logic/worker.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::IndexOf;
using test::Logged;
using test::RunTweak;
using test::SetParameter;
using V = TP3DVersion;

// Each tweak is made active, since the tests execute it directly.
template <class T>
std::unique_ptr<T> Make() {
  auto tweak = MakeModification<T>();
  tweak->SetActive(true);
  return tweak;
}

// On 4.3 the return is wrapped in a cube-map #if and scaled by the default intensity of 0.0, while
// the original return stays in the #else branch for all other views.
TEST(ReflectionMap, StarsScaleOnlyTheCubeMapFrom42On) {
  auto stars = Make<TAdjustStarsInReflectionMap>();
  TLineList lines = {"float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "    float4 cColor = In.diffuse;",
                     "    return cColor;", "}"};
  ASSERT_TRUE(RunTweak(*stars, lines, V::p3d43_0));
  // The kept return is re-indented one level inside the new conditional block.
  EXPECT_EQ(lines, (TLineList{"float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "    float4 cColor = In.diffuse;",
                              "    #if defined(SHD_VIEW_CUBEMAP)", "        return cColor * 0.0;", "    #else",
                              "        return cColor;", "    #endif", "}"}));

  // The generic class rewrites the return line in place with no #if, and the tab indent becomes
  // four spaces.
  SetParameter(*stars, "Intensity", "0.5");
  TLineList generic = {"float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "\treturn In.diffuse;", "}"};
  ASSERT_TRUE(RunTweak(*stars, generic, V::p3dGeneric));
  EXPECT_EQ(generic[2], "    return In.diffuse * 0.5;");
}

// The search starts after the shader head, so a return above it is not matched. Every version
// class then fails and leaves the list as it was.
TEST(ReflectionMap, StarsWithoutTheirReturnFailUnchanged) {
  auto stars = Make<TAdjustStarsInReflectionMap>();
  // The return stands above the shader head: not the one the tweak edits.
  const TLineList original = {"return cColor;", "float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "}"};
  for (const V v : {V::p3dGeneric, V::p3d42_0, V::p3d43_0}) {
    TLineList lines = original;
    EXPECT_FALSE(RunTweak(*stars, lines, v));
    EXPECT_EQ(lines, original);
  }
}

// On 4.2 the existing #if !defined(SHD_HDR) becomes an #elif behind a new cube-map branch that
// uses the default size of 64.
TEST(ReflectionMap, ParticleSizeVariants) {
  auto particles = Make<TAdjustReflectionionEmissionParticles>();
  const std::string head =
      "void CalculatePointLight(in uint mInstanceIndex, in float2 textureCoords, in matrix viewProj,";
  TLineList lines = {head, "    in float scale)", "{", "#if !defined(SHD_HDR)", "    modifiedScale *= 4;",
                     "#endif", "}"};
  ASSERT_TRUE(RunTweak(*particles, lines, V::p3d42_0));
  EXPECT_EQ(TLineList(lines.begin() + 3, lines.begin() + 8),
            (TLineList{"#if defined(SHD_VIEW_CUBEMAP)", "    modifiedScale *= 64;", "#elif !defined(SHD_HDR)",
                       "    modifiedScale *= 4;", "#endif"}));

  // The generic text already has a cube-map branch with factor 120. Its line is rewritten in
  // place, so the list keeps its six lines and the tabs become four spaces.
  SetParameter(*particles, "Size", "96");
  TLineList generic = {head, "{", "#if defined(SHD_VIEW_CUBEMAP)", "\t\tmodifiedScale *= 120;", "#endif", "}"};
  ASSERT_TRUE(RunTweak(*particles, generic, V::p3dGeneric));
  EXPECT_EQ(generic[3], "    modifiedScale *= 96;");
  EXPECT_EQ(generic.size(), 6u);
}

// Cloud.fx, as far as the cloud culling looks at it.
TLineList CloudText(V v) {
  // 4.2 and 4.3 get the same text. The generic class gets a different vertex shader and a geometry
  // shader branch already under SHD_VIEW_CUBEMAP.
  TLineList l;
  if (v == V::p3dGeneric) {
    l = {"VS_OUTPUT VS(VS_INPUT In)", "{", "#if !defined(SHD_CLOUD_SHADOWS) && !defined(SHD_VIEW_CUBEMAP)",
         "    Out.fFogDistance = length(vPos);", "#endif", "    return Out;", "}", "#if defined(SHD_GS_INSTANCING)",
         "#elif defined(SHD_VIEW_CUBEMAP)", "        output.RTIndex = InstanceID;", "        SpriteStream.Append(output);",
         "        SpriteStream.RestartStrip();", "#endif"};
  } else {
    l = {"#if !defined(SHD_VIEW_SHADOW)", "    float3 vSpriteCenter = spriteCenter.xyz - clusterOffset.xyz;",
         "    float3 vOffset = vSpriteCenter;", "#endif", "    return Out;", "#elif defined(SHD_GS_INSTANCING)",
         "        output.fFogDistance = input[0].fFogDistance;", "        SpriteStream.Append(output);",
         "        SpriteStream.RestartStrip();"};
  }
  return l;
}

// On 4.2 the sprite centre line moves into the #else of a new cube-map block that sets
// fFogDistance to a squared distance. In the geometry shader, Append and RestartStrip are wrapped
// in a distance test, with its opening and closing lines each guarded by their own cube-map #if.
TEST(ReflectionMap, CloudCullingPerVersion) {
  auto clouds = Make<TOptimizeCloudRenderingInReflections>();
  TLineList l42 = CloudText(V::p3d42_0);
  ASSERT_TRUE(RunTweak(*clouds, l42, V::p3d42_0));
  EXPECT_EQ(l42, (TLineList{"#if !defined(SHD_VIEW_SHADOW)", "    #if defined(SHD_VIEW_CUBEMAP)",
                            "        Out.fFogDistance = dot(cloudDistance, cloudDistance);", "    #else",
                            "    float3 vSpriteCenter = spriteCenter.xyz - clusterOffset.xyz;", "    #endif",
                            "    float3 vOffset = vSpriteCenter;", "#endif", "    return Out;",
                            "#elif defined(SHD_GS_INSTANCING)", "        output.fFogDistance = input[0].fFogDistance;",
                            "        #if defined(SHD_VIEW_CUBEMAP)",
                            "        if (input[0].fFogDistance < 400000000) {", "        #endif",
                            "        SpriteStream.Append(output);", "        SpriteStream.RestartStrip();",
                            "        #if defined(SHD_VIEW_CUBEMAP)", "        }", "        #endif"}));

  // 4.3: the #else branch runs to the next #endif, so the offset line joins it.
  TLineList l43 = CloudText(V::p3d43_0);
  // 4.3 uses the same text, but its #else extends down to the shader's existing #endif, so the
  // vOffset line moves to index 5 inside it.
  ASSERT_TRUE(RunTweak(*clouds, l43, V::p3d43_0));
  EXPECT_EQ(IndexOf(l43, "    float3 vOffset = vSpriteCenter;"), 5);
  EXPECT_EQ(l43[6], "    #endif");
  EXPECT_EQ(l43[7], "#endif");

  // Generic: the vertex shader's !defined(SHD_VIEW_CUBEMAP) block gains an #elif branch with the
  // fog distance at 4 and 5. The two inserted lines shift the geometry shader down by two.
  TLineList generic = CloudText(V::p3dGeneric);
  ASSERT_TRUE(RunTweak(*clouds, generic, V::p3dGeneric));
  EXPECT_EQ(generic[4], "    #elif defined(SHD_VIEW_CUBEMAP)");
  EXPECT_EQ(generic[5], "        Out.fFogDistance = dot(cloudDistance, cloudDistance);");
  EXPECT_EQ(generic[6], "#endif");
  // The distance test sits directly before Append at 12, and its brace follows RestartStrip at 15.
  // No extra #if guards are added, since this code already lies in the SHD_VIEW_CUBEMAP branch.
  EXPECT_EQ(generic[12], "        if (input[0].fFogDistance < 400000000) {");
  EXPECT_EQ(generic[15], "        }");
}

// With RestartStrip, the last anchor, removed, each version class must return false. The
// comparison with the copy shows that no earlier edit was written.
TEST(ReflectionMap, CloudCullingMissingLateAnchorLeavesTheFileAlone) {
  auto clouds = Make<TOptimizeCloudRenderingInReflections>();
  for (const V v : {V::p3dGeneric, V::p3d42_0, V::p3d43_0}) {
    TLineList lines = CloudText(v);
    lines.erase(lines.begin() + IndexOf(lines, "        SpriteStream.RestartStrip();"));
    const TLineList original = lines;
    EXPECT_FALSE(RunTweak(*clouds, lines, v));
    EXPECT_EQ(lines, original) << "half-edited";
  }
}

// The general projection fix edits nothing on the generic class and inserts two projection
// assignments on 4.2.
TEST(ReflectionMap, ProjectionFixesOnlyFrom42) {
  auto general = Make<TFixReflectionProjectionGeneral>();
  const TLineList gs = {"void GS( triangle VS_OUTPUT input[3], inout TriangleStream<GS_OUTPUT> MeshStream,",
                        "         uint InstanceID : SV_GSInstanceID)", "{", "#if defined(SHD_NO_NEAR_CLIP)",
                        "    matrix projection = cb_mNoNearProj;", "#else",
                        "    matrix projection = cb_mProjToDevice;", "#endif",
                        "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);", "}"};

  std::vector<Logged> log;
  // Prepare and Execute are called directly on a context with its own Lines, so the warning from
  // Prepare can be seen.
  TExecutionContext generic(V::p3dGeneric, [&](const void*, TLogEventType t, const std::string& m) {
    log.push_back({t, m});
  });
  TLineList lines = gs;
  generic.Lines = &lines;
  // On the generic class, Prepare warns that the tweak is not needed but still returns true, and
  // Execute then succeeds without changing a line.
  EXPECT_TRUE(general->Prepare(generic));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, TLogEventType::eventWarning);
  EXPECT_EQ(log[0].msg,
            "[Fix General Projection] This tweak is not required for your P3D version and won't get applied");
  EXPECT_TRUE(general->Execute(generic));
  EXPECT_EQ(lines, gs);

  log.clear();
  // With the 4.2 class no message is logged.
  ASSERT_TRUE(RunTweak(*general, lines, V::p3d42_0, &log));
  EXPECT_TRUE(log.empty());
  // The two assignments go in at index 8, so the viewProj line from gs[8] moves to index 10.
  EXPECT_EQ(lines[8], "    projection[0][0] = 0.99375;");
  EXPECT_EQ(lines[9], "    projection[1][1] = 1.76667;");
  EXPECT_EQ(lines[10], gs[8]);
}

// Only the second matching line is edited. With a single occurrence the tweak returns false and
// leaves the list as it was.
TEST(ReflectionMap, TerrainProjectionNeedsTheSecondCubeMapLine) {
  auto terrain = Make<TFixReflectionProjectionTerrain>();
  const std::string line = "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mProjToDevice);";
  TLineList once = {"{", line, "}"};
  const TLineList original = once;
  EXPECT_FALSE(RunTweak(*terrain, once, V::p3d43_0));
  EXPECT_EQ(once, original);

  TLineList twice = {line, "{", line, "}"};
  ASSERT_TRUE(RunTweak(*terrain, twice, V::p3d43_0));
  // The first occurrence is kept. The second becomes four lines, so the list grows from 4 to 7
  // lines.
  EXPECT_EQ(twice, (TLineList{line, "{", "        matrix projection = cb_mProjToDevice;",
                              "        projection[0][0] = 0.99375;", "        projection[1][1] = 1.76667;",
                              "        matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);", "}"}));
}

// The search ignores indentation, so the tab-indented block is found. The output uses the tweak's
// own indent, and 9 lines grow to 12.
TEST(ReflectionMap, BlockFixesMatchIndentationFreely) {
  auto particle = Make<TFixReflectionProjectionParticle>();
  TLineList lines = {"{",
                     "#if defined(SHD_NO_NEAR_CLIP)",
                     "\tmatrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mNoNearProj);",
                     "#elif defined(SHD_NO_FAR_CLIP)",
                     "\tmatrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mNoFarProj);",
                     "#else",
                     "\tmatrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mProjToDevice);",
                     "#endif",
                     "}"};
  ASSERT_TRUE(RunTweak(*particle, lines, V::p3d43_0));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], "        matrix projection =  cb_mNoNearProj;");
  EXPECT_EQ(lines[10], "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);");

  auto cloud = Make<TFixReflectionProjectionCloud>();
  // The cloud fix finds no block of its own in the edited particle text, so it returns false and
  // the size stays 12.
  EXPECT_FALSE(RunTweak(*cloud, lines, V::p3d43_0));  // its block is not there
  EXPECT_EQ(lines.size(), 12u);

  // The cloud block is nested inside an outer SHD_VIEW_CUBEMAP #if, whose #else branch must
  // survive the edit.
  TLineList clouds = {"#if defined(SHD_VIEW_CUBEMAP)",
                      "#if defined(SHD_NO_NEAR_CLIP)",
                      "        matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mNoNearProj);",
                      "#elif defined(SHD_NO_FAR_CLIP)",
                      "        matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mNoFarProj);",
                      "#else",
                      "        matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mProjToDevice);",
                      "#endif",
                      "#else",
                      "    matrix viewProj = cb_mViewToDevice;",
                      "#endif"};
  ASSERT_TRUE(RunTweak(*cloud, clouds, V::p3d42_0));
  // 11 lines grow to 14. The outer #else follows directly at index 11, after the new viewProj line
  // at 10.
  ASSERT_EQ(clouds.size(), 14u);
  EXPECT_EQ(clouds[2], "        matrix projection = cb_mNoNearProj;");
  EXPECT_EQ(clouds[10], "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);");
  EXPECT_EQ(clouds[11], "#else");
}

// The texts the window and the presets show for the whole group, read from
// the shipped catalogue: section, description, subtitle and every editor row
// (caption, value after loading defaults, help text, check box).
TEST(ReflectionTexts, SectionsDescriptionsAndRows) {
  // One editor row: caption, value after loading defaults, help text and whether it shows as a
  // check box.
  struct Row {
    std::string caption, value, help;
    bool checkBox;
  };
  struct Case {
    std::string name, section, description, subTitle;
    std::vector<Row> rows;
  };
  // Shared descriptions: essential for both rendering tweaks, projection and projectionSub for all
  // four projection fixes.
  const std::string essential =
      "This tweak is essential if you want to use the advanced dynamic reflections. It adds features to the "
      "shaders which are required to get proper reflection textures";
  const std::string projection =
      "Starting with P3D v4.2, there is a (already reported) bug inside P3D which results in a wrong projection "
      "matrix while generating the reflection cube map. The cube map projection is linked to the camera zoom, "
      "which is wrong. This tweak corrects this error inside the shader";
  const std::string projectionSub = "Fixes a wrong projection matrix for generating the reflection cube map";
  const Case cases[] = {
      {"Stars Reflection Intensity", "MARVOT-REFLECTIONS_ADJUST STARS IN REFLECTION MAP",
       "This tweak allows to adjust the stars brightness in the reflection map",
       "Change the intensity of the stars in the reflection map",
       {{"Intensity", "0.0", "Specifies the stars intensity. Default value is 1", false}}},
      {"Particle Reflection Size", "MARVOT-REFLECTIONS_ADJUST REFLECTION PARTICLE EMISSION",
       "This tweak allows to adjust the size of emissive particles in the reflection map.",
       "Change the size of particles in the reflection map",
       {{"Size", "64", "Particle Size Factor (default is 120)", false}}},
      {"Adjust Terrain Rendering", "MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING", essential,
       "Essential tweak when PBR should be used",
       {{"Add Detail Texture to Reflection Map", "1", "Renders the terrain detail texture in the reflection map",
         true},
        {"Maxium Texture LOD in reflections", "14",
         "Specifies the maxium texture LOD which should be displayed in the reflection map. The higher the "
         "value, the more GPU power is needed to render the reflection map. This value must be between 9 and "
         "19. P3D's default value is 11.",
         false}}},
      {"Adjust General Rendering", "MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING", essential,
       "Essential tweak when PBR should be used",
       {{"Emission Scale", "1.5", "Scales emission colors by the given factor", false},
        {"Max draw distance", "9000000.0f",
         "Specifies the maxium draw distance objects get rendered in the reflection map in meters-squared. "
         "Default is 9000000 which means (3000m)\xC2\xB2.",
         false}}},
      {"Optimize cloud reflections", "MARVOT-REFLECTIONS_OPTIMIZE CLOUD REFLECTIONS",
       "This tweak basically reduces the GPU usage when clouds are rendered in the reflection map. The cloud "
       "draw distance gets reduced in the shader",
       "Reduces the GPU usage of cloud rendering in the reflection texture by removing far distance clouds",
       {}},
      {"Fix General Projection", "MARVOT-REFLECTIONS_FIX GENERAL PROJECTION", projection, projectionSub, {}},
      {"Fix Clouds Projection", "MARVOT-REFLECTIONS_FIX CLOUD PROJECTION", projection, projectionSub, {}},
      {"Fix Terrain Projection", "MARVOT-REFLECTIONS_FIX TERRAIN PROJECTION", projection, projectionSub, {}},
      {"Fix Particle Projection", "MARVOT-REFLECTIONS_FIX PARTICLE PROJECTION", projection, projectionSub, {}},
  };
  // A default-built list, in which each case is found by its ini section name.
  TModificationList list;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* tweak = list.FindByConfigKey(c.section);
    ASSERT_TRUE(tweak);
    EXPECT_EQ(tweak->Name(), c.name);
    EXPECT_EQ(tweak->GroupName(), TGroupNameType::gnReflections);
    EXPECT_EQ(tweak->Description(), c.description);
    EXPECT_EQ(tweak->SubTitle(), c.subTitle);
    TParameterList rows;
    tweak->CollectParameter(rows);
    // ASSERT stops this case on a row count mismatch before the rows are indexed.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]->Name(), c.rows[i].caption);
      EXPECT_EQ(rows[i]->Value(), c.rows[i].value) << c.rows[i].caption;
      EXPECT_EQ(rows[i]->Description(), c.rows[i].help) << c.rows[i].caption;
      EXPECT_EQ(rows[i]->IsCheckBox(), c.rows[i].checkBox) << c.rows[i].caption;
    }
  }
  // The main reflection tweak: values after loading defaults and check boxes
  // (separators show as "---").
  auto* extended = list.FindByConfigKey("MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING");
  ASSERT_TRUE(extended);
  EXPECT_EQ(extended->Description(),
            "This is the main reflection tweak. It basically replaces the aircraft lighting with a PBR pipeline. "
            "The result will have some glitches because of limitations within the engine itself.");
  EXPECT_EQ(extended->SubTitle(), "Approximation of a PBR pipeline.");
  TParameterList rows;
  extended->CollectParameter(rows);
  std::vector<std::string> values;
  // A row without a value is a separator. Check boxes get an "[x]" prefix whatever their value, so
  // "[x]1" means a check box holding 1. Some values are whole shader expressions, kept as text.
  for (const auto& row : rows)
    values.push_back(!row->HasValue() ? "---" : (row->IsCheckBox() ? "[x]" : "") + row->Value());
  EXPECT_EQ(values, (std::vector<std::string>{
                        "---", "(1.15 + (1.0 - saturate(colorDiffuseSun.g)) * 1.0)", "1.1", "---", "8.7",
                        "(1.0 + (-0.1 + 0.1 * clamp((cb_Altitude - cb_SurfaceAlt) / 80, 0.0, 1.0)) * "
                        "pow(saturate(-dot(vNormalWS, float3(0.0, 1.0, 0.0)) * 0.5 + 0.5), 1.5) * "
                        "(saturate(colorDiffuseSun.g) * 0.5 + 0.5))",
                        "0.3", "0.3", "---", "1.0", "---", "[x]1", "---", "[x]1", "[x]1", "---", "0.3"}));
  // Row 5 is Diffuse Ambient Occlusion, counting the two separators. The help text is compared
  // exactly, including its trailing space.
  EXPECT_EQ(rows[5]->Description(),
            "This method defines the ambient occlusion function used for the indirect diffuse lighting. A value "
            "of \"1.0\" deactivates this method. ");
}

}  // namespace
}  // namespace brelvan
