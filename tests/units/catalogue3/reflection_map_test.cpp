// Stars, particle lights, cloud culling and the projection fixes of the
// reflection map, on small shader texts per version class.
#include <gtest/gtest.h>

#include "logic/tweaks_reflection_map.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::IndexOf;
using test::Logged;
using test::RunTweak;
using test::SetParameter;
using V = TP3DVersion;

// Builds the tweak through MakeModification and calls SetActive(true) on it, so each test runs it
// switched on.
template <class T>
std::unique_ptr<T> Make() {
  auto tweak = MakeModification<T>();
  tweak->SetActive(true);
  return tweak;
}

TEST(ReflectionMap, StarsScaleOnlyTheCubeMapFrom42On) {
  auto stars = Make<TAdjustStarsInReflectionMap>();
  TLineList lines = {"float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "    float4 cColor = In.diffuse;",
                     "    return cColor;", "}"};
  // On 4.3 the single return becomes a cube-map guard: the cube map returns cColor * 0.0 and other
  // views return it unchanged, so 5 lines grow to 9.
  ASSERT_TRUE(RunTweak(*stars, lines, V::p3d43_0));
  EXPECT_EQ(lines, (TLineList{"float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "    float4 cColor = In.diffuse;",
                              "    #if defined(SHD_VIEW_CUBEMAP)", "        return cColor * 0.0;", "    #else",
                              "        return cColor;", "    #endif", "}"}));

  // With Intensity 0.5 the generic shader's return is rewritten in place with no guard, and its
  // tab becomes four spaces.
  SetParameter(*stars, "Intensity", "0.5");
  TLineList generic = {"float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "\treturn In.diffuse;", "}"};
  ASSERT_TRUE(RunTweak(*stars, generic, V::p3dGeneric));
  EXPECT_EQ(generic[2], "    return In.diffuse * 0.5;");
}

// The only return sits above the PS head, so the search from the head finds none.
TEST(ReflectionMap, StarsWithoutTheirReturnFailUnchanged) {
  auto stars = Make<TAdjustStarsInReflectionMap>();
  // The return stands above the shader head: not the one the tweak edits.
  const TLineList original = {"return cColor;", "float4 PS(GS_OUTPUT In) : SV_TARGET", "{", "}"};
  for (const V v : {V::p3dGeneric, V::p3d42_0, V::p3d43_0}) {
    TLineList lines = original;
    // Each version must fail and keep the text equal to the original, with no partial edit.
    EXPECT_FALSE(RunTweak(*stars, lines, v));
    EXPECT_EQ(lines, original);
  }
}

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

  // On the generic shader the existing cube-map multiplier (120) is replaced by the Size value 96
  // with normalised indentation, and the size staying at 6 shows that nothing was inserted.
  SetParameter(*particles, "Size", "96");
  TLineList generic = {head, "{", "#if defined(SHD_VIEW_CUBEMAP)", "\t\tmodifiedScale *= 120;", "#endif", "}"};
  ASSERT_TRUE(RunTweak(*particles, generic, V::p3dGeneric));
  EXPECT_EQ(generic[3], "    modifiedScale *= 96;");
  EXPECT_EQ(generic.size(), 6u);
}

// Cloud.fx, as far as the cloud culling looks at it.
TLineList CloudText(V v) {
  // The generic text carries a vertex part and an instancing part, while 4.2 and 4.3 share one
  // layout with the sprite-centre lines.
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

TEST(ReflectionMap, CloudCullingPerVersion) {
  auto clouds = Make<TOptimizeCloudRenderingInReflections>();
  TLineList l42 = CloudText(V::p3d42_0);
  // On 4.2 the sprite-centre line is wrapped in a cube-map #if whose branch sets fFogDistance.
  // Append and RestartStrip are enclosed in a cube-map-only distance check, so 9 lines become 19.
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
  ASSERT_TRUE(RunTweak(*clouds, l43, V::p3d43_0));
  // Unlike 4.2, the inner #endif lands after the vOffset line: vOffset at 5, inner #endif at 6,
  // outer #endif at 7.
  EXPECT_EQ(IndexOf(l43, "    float3 vOffset = vSpriteCenter;"), 5);
  EXPECT_EQ(l43[6], "    #endif");
  EXPECT_EQ(l43[7], "#endif");

  TLineList generic = CloudText(V::p3dGeneric);
  // On the generic shader the existing exclusion gains an #elif SHD_VIEW_CUBEMAP branch at 4 and 5
  // before the #endif at 6. The distance check opens at 12 and closes at 15 around the append.
  ASSERT_TRUE(RunTweak(*clouds, generic, V::p3dGeneric));
  EXPECT_EQ(generic[4], "    #elif defined(SHD_VIEW_CUBEMAP)");
  EXPECT_EQ(generic[5], "        Out.fFogDistance = dot(cloudDistance, cloudDistance);");
  EXPECT_EQ(generic[6], "#endif");
  EXPECT_EQ(generic[12], "        if (input[0].fFogDistance < 400000000) {");
  EXPECT_EQ(generic[15], "        }");
}

TEST(ReflectionMap, CloudCullingMissingLateAnchorLeavesTheFileAlone) {
  auto clouds = Make<TOptimizeCloudRenderingInReflections>();
  for (const V v : {V::p3dGeneric, V::p3d42_0, V::p3d43_0}) {
    TLineList lines = CloudText(v);
    // RestartStrip is the last anchor the tweak needs; without it every version must fail.
    lines.erase(lines.begin() + IndexOf(lines, "        SpriteStream.RestartStrip();"));
    const TLineList original = lines;
    EXPECT_FALSE(RunTweak(*clouds, lines, v));
    // The earlier anchors are still present, so an unchanged text shows that the tweak edits only
    // after finding all its anchors.
    EXPECT_EQ(lines, original) << "half-edited";
  }
}

TEST(ReflectionMap, ProjectionFixesOnlyFrom42) {
  auto general = Make<TFixReflectionProjectionGeneral>();
  const TLineList gs = {"void GS( triangle VS_OUTPUT input[3], inout TriangleStream<GS_OUTPUT> MeshStream,",
                        "         uint InstanceID : SV_GSInstanceID)", "{", "#if defined(SHD_NO_NEAR_CLIP)",
                        "    matrix projection = cb_mNoNearProj;", "#else",
                        "    matrix projection = cb_mProjToDevice;", "#endif",
                        "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);", "}"};

  std::vector<Logged> log;
  // The context carries the version and a log callback; here the callback records every entry.
  TExecutionContext generic(V::p3dGeneric, [&](const void*, TLogEventType t, const std::string& m) {
    log.push_back({t, m});
  });
  TLineList lines = gs;
  generic.Lines = &lines;
  // On the generic version Prepare still succeeds but logs exactly one warning. Execute then
  // returns true and leaves the lines unchanged.
  EXPECT_TRUE(general->Prepare(generic));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, TLogEventType::eventWarning);
  EXPECT_EQ(log[0].msg,
            "[Fix General Projection] This tweak is not required for your P3D version and won't get applied");
  EXPECT_TRUE(general->Execute(generic));
  EXPECT_EQ(lines, gs);

  log.clear();
  // On 4.2 nothing is logged, and two projection scale lines go in before viewProj, which moves
  // from index 8 to 10.
  ASSERT_TRUE(RunTweak(*general, lines, V::p3d42_0, &log));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(lines[8], "    projection[0][0] = 0.99375;");
  EXPECT_EQ(lines[9], "    projection[1][1] = 1.76667;");
  EXPECT_EQ(lines[10], gs[8]);
}

TEST(ReflectionMap, TerrainProjectionNeedsTheSecondCubeMapLine) {
  auto terrain = Make<TFixReflectionProjectionTerrain>();
  const std::string line = "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mProjToDevice);";
  TLineList once = {"{", line, "}"};
  const TLineList original = once;
  // The tweak edits the second occurrence of the cube-map line; with only one occurrence it fails
  // and changes nothing.
  EXPECT_FALSE(RunTweak(*terrain, once, V::p3d43_0));
  EXPECT_EQ(once, original);

  TLineList twice = {line, "{", line, "}"};
  // The second occurrence is replaced by four lines that build a scaled projection and use it,
  // while the first occurrence stays as it is.
  ASSERT_TRUE(RunTweak(*terrain, twice, V::p3d43_0));
  EXPECT_EQ(twice, (TLineList{line, "{", "        matrix projection = cb_mProjToDevice;",
                              "        projection[0][0] = 0.99375;", "        projection[1][1] = 1.76667;",
                              "        matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);", "}"}));
}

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
  // The tab-indented #if/#elif/#else block is still recognised, and its replacement grows 9 lines
  // to 12.
  ASSERT_TRUE(RunTweak(*particle, lines, V::p3d43_0));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[2], "        matrix projection =  cb_mNoNearProj;");
  EXPECT_EQ(lines[10], "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);");

  auto cloud = Make<TFixReflectionProjectionCloud>();
  // After the particle edit, the cloud block is absent, so the cloud tweak fails and the line
  // count stays at 12.
  EXPECT_FALSE(RunTweak(*cloud, lines, V::p3d43_0));  // its block is not there
  EXPECT_EQ(lines.size(), 12u);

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
  ASSERT_EQ(clouds.size(), 14u);
  EXPECT_EQ(clouds[2], "        matrix projection = cb_mNoNearProj;");
  EXPECT_EQ(clouds[10], "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);");
  EXPECT_EQ(clouds[11], "#else");
}

}  // namespace
}  // namespace brelvan
