// Terrain and scenery in the reflection map: the LOD check of the
// preparation, the detail texture switch and the general tweak's checks.
#include <gtest/gtest.h>

#include <functional>

#include "logic/tweaks_reflection_scenery.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "logic/tweaks_reflection_hlsl.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::IndexOf;
using test::Logged;
using V = TP3DVersion;

// The terrain tweak's Prepare accepts the LOD text only as an integer from 9 to 19, both ends
// included. Each refusal logs exactly one error, with the tweak as sender, and makes Prepare
// return false. Text that is no integer at all, such as "14.5" or the empty string, gets the
// integer message instead of the range message.
TEST(ReflectionScenery, MaxTextureLodProbes) {
  const struct {
    const char* value;
    bool passes;
    const char* message;
  } cases[] = {
      {"9", true, nullptr},
      {"19", true, nullptr},
      {"8", false, "The max terrain texture LOD value must be between 9 and 19"},
      {"20", false, "The max terrain texture LOD value must be between 9 and 19"},
      {"14.5", false, "The maximum terrain texture LOD must be a valid integer value"},
      {"", false, "The maximum terrain texture LOD must be a valid integer value"},
  };
  // One tweak serves every case. Each case sets the parameter again before Prepare, so no value
  // carries over from the case before.
  auto terrain = MakeModification<TReflectionFixedTerrainRendering>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    test::SetParameter(*terrain, "Maxium Texture LOD in reflections", c.value);
    std::vector<Logged> log;
    // A fresh log and context per case, so the entry count below belongs to this case alone. The
    // callback also checks that every message comes from this tweak.
    TExecutionContext context(V::p3d43_0, [&](const void* sender, TLogEventType t, const std::string& m) {
      EXPECT_EQ(sender, terrain.get());
      log.push_back({t, m});
    });
    EXPECT_EQ(terrain->Prepare(context), c.passes);
    if (c.passes) {
      EXPECT_TRUE(log.empty());
    } else {
      // ASSERT rather than EXPECT, so log[0] is never read from an empty log.
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].type, TLogEventType::eventError);
      EXPECT_EQ(log[0].msg, c.message);
    }
  }
}

// The ini holds only the general tweak's section. That tweak turns active and keeps its two
// captions in order. EmissionScale, which the ini leaves out, is saved with its default 1.5, and
// MaxRenderDistance is saved as typed, "f" suffix and all. The terrain tweak, absent from the ini,
// stays inactive with its defaults: the check box "1" and the LOD "14".
TEST(ReflectionScenery, PresetKeysAndDefaults) {
  TModificationList list;
  list.Load(platform::IniDocument::Parse("[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\n"
                                         "MaxRenderDistance=4000000.0f\n"));
  auto* general = list.FindByConfigKey("MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING");
  ASSERT_TRUE(general);
  EXPECT_TRUE(general->Active());
  EXPECT_EQ(test::Captions(*general), (std::vector<std::string>{"Emission Scale", "Max draw distance"}));
  platform::IniDocument out;
  general->Save(out);
  // ValueOr with "?" makes a missing key fail the comparison instead of matching an empty default.
  EXPECT_EQ(out.ValueOr(general->ConfigKey(), "EmissionScale", "?"), "1.5");
  EXPECT_EQ(out.ValueOr(general->ConfigKey(), "MaxRenderDistance", "?"), "4000000.0f");

  auto* terrain = list.FindByConfigKey("MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING");
  ASSERT_TRUE(terrain);
  EXPECT_FALSE(terrain->Active());
  TParameterList rows;
  terrain->CollectParameter(rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0]->IsCheckBox());
  EXPECT_EQ(rows[0]->Value(), "1");
  EXPECT_EQ(rows[1]->Value(), "14");
}


// GPUTerrain.fx as far as the terrain tweak reads it, valid for every version
// class: the cube-map #elif below the geometry stage serves 4.0 and 4.1, the
// pixel shader head 4.2 and later.
const TLineList kTerrain = {
    "#if defined(SHD_VIEW_CUBEMAP)",
    "        if (item.LOD > 11)",
    "            return;",
    "        else if (item.LOD == 11)",
    "            item.Flags |= 1;",
    "#endif",
    "DS_OUTPUT DS( HS_CONSTANT_DATA_OUTPUT input, float2 BarycentricCoordinates : SV_DomainLocation,",
    "              const OutputPatch<HS_OUTPUT, 4> Patch)",
    "{",
    "#if defined(SHD_VIEW_SHADOW)",
    "#elif defined(SHD_VIEW_CUBEMAP)",
    "        output.TexBase.w = Patch[0].TexBase.w;",
    "#endif",
    "}",
    "struct GS_OUTPUT",
    "{",
    "#if defined(SHD_VIEW_SHADOW)",
    "#elif defined(SHD_VIEW_CUBEMAP)",
    "        float4 TexBase      : TEXCOORD0;",
    "#endif",
    "};",
    "void GS( triangle DS_OUTPUT input[3], inout TriangleStream<GS_OUTPUT> MeshStream )",
    "{",
    "        [unroll] for (int v = 0; v < 3; v++)",
    "        {",
    "            output.vPosition = mul(input[v].vPosition, viewProj);",
    "            MeshStream.Append(output);",
    "        }",
    "}",
    "#if defined(SHD_VIEW_SHADOW)",
    "#elif defined(SHD_VIEW_CUBEMAP)",
    "#endif",
    "float4 PS(GS_OUTPUT Input) : SV_TARGET",
    "{",
    "        EmissiveColor = (EmissiveColor*EmissiveColor);",
    "        BaseColor.xyz += (EmissiveColor * cb_mDayNightInterpolant);",
    "        return BaseColor;",
    "}",
};

// Net depth of the preprocessor conditionals: +1 for each line whose normalized text starts with
// "#if", which takes "#ifdef" and "#ifndef" too, and -1 for each "#endif"; "#elif" and "#else"
// leave it alone. Zero after a run means every block the tweak opened is closed. The kTerrain
// fixture itself has four of each, giving 0.
int Balance(const TLineList& lines) {
  int depth = 0;
  for (const auto& line : lines) {
    const std::string t = TModification::NormalizeWhitespace(line);
    if (t.rfind("#if", 0) == 0) ++depth;
    if (t.rfind("#endif", 0) == 0) --depth;
  }
  return depth;
}

// First line of the fog function. The tests find the inserted function by this line, wherever the
// version class puts it.
const std::string kFogHead = SplitLines(reflection_hlsl::kFogFunction).front();

// Each case is a version class and a detail text. Only "0" turns the detail off; "abc" counts as
// on. fogUseLines is how many lines the fog use takes between the night-light line and the return.
// It is four, opening with "#if !defined(SHD_NO_FOG)", on 4.0/4.1 and 4.2, and a single
// ReflectionMapFog call on 4.3.
TEST(ReflectionScenery, TerrainEditsPerVersionAndDetailSwitch) {
  const struct {
    V version;
    const char* detail;
    bool withDetail;
    std::size_t fogUseLines;
  } cases[] = {
      {V::p3dGeneric, "1", true, 4}, {V::p3d42_0, "0", false, 4}, {V::p3d43_0, "abc", true, 1},
      {V::p3d43_0, "0", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.version)) + " detail " + c.detail);
    // A fresh tweak per case, so one case's parameters never reach the next.
    auto terrain = MakeModification<TReflectionFixedTerrainRendering>();
    test::SetParameter(*terrain, "Add Detail Texture to Reflection Map", c.detail);
    test::SetParameter(*terrain, "Maxium Texture LOD in reflections", "16");
    // A copy, since RunTweak edits the list it is given in place and kTerrain must stay whole for
    // the other cases.
    TLineList l = kTerrain;
    ASSERT_TRUE(test::RunTweak(*terrain, l, c.version));
    // Both comparisons of the cube-map LOD test now use the typed 16 where the fixture had 11.
    EXPECT_EQ(l[1], "        if (item.LOD > 16)");
    EXPECT_EQ(l[3], "        else if (item.LOD == 16)");
    // The inserted blocks open and close their own conditionals.
    EXPECT_EQ(Balance(l), 0);

    // IndexOf gives the line's index, or -1 when it is absent, as the no-detail case below relies
    // on. The offsets pin the domain-shader insertion: "float3x3 level;" right below, the world
    // position six lines down and the block's #endif at seven.
    const int texW = IndexOf(l, "        output.TexBase.w = Patch[0].TexBase.w;");
    EXPECT_EQ(l[texW + 1], "        float3x3 level;");
    EXPECT_EQ(l[texW + 6], "        output.vPosWS = vWorldPos;");
    EXPECT_EQ(l[texW + 7], "#endif");
    const int tex0 = IndexOf(l, "        float4 TexBase      : TEXCOORD0;");
    // The seven lines after the cube-map TexBase field: the added geometry-output fields with
    // their bathymetry guard, then the fixture's own #endif.
    EXPECT_EQ(TLineList(l.begin() + tex0 + 1, l.begin() + tex0 + 8),
              (TLineList{"        float3 vNormal      : NORMAL;", "        float3 vPosWS       : TEXCOORD1;",
                         "        #if !defined(SHD_BATHYMETRY)", "        float3 vLightAccum  : TEXCOORD2;",
                         "        float  fEyeDistance : TEXCOORD3;", "        #endif", "#endif"}));
    // The per-triangle setup sits above the loop, with the sun diffuse line eight lines up and a
    // blank line directly above the loop.
    const int loop = IndexOf(l, "        [unroll] for (int v = 0; v < 3; v++)");
    EXPECT_EQ(l[loop - 8], "        const float3 sunDiffuse = cb_mSun.mDiffuse.xyz;");
    EXPECT_EQ(l[loop - 1], "");
    // Inside the loop, the world position is passed two lines below the projection. The eye
    // distance stands two lines above Append, and the running-normal code starts eleven lines
    // above it.
    const int pos = IndexOf(l, "            output.vPosition = mul(input[v].vPosition, viewProj);");
    EXPECT_EQ(l[pos + 2], "            output.vPosWS = input[v].vPosWS;");
    const int append = IndexOf(l, "            MeshStream.Append(output);");
    EXPECT_EQ(l[append - 2], "            output.fEyeDistance = length(input[v].vPosWS);");
    EXPECT_EQ(l[append - 11].rfind("            float3 runningNormal", 0), 0u);

    // The fog function: below the cube-map #elif on 4.0/4.1, above the pixel shader later.
    const int fog = IndexOf(l, kFogHead);
    // ASSERT, so none of the offsets below starts from -1.
    ASSERT_GE(fog, 0);
    // On the generic class the function opens directly under the cube-map #elif. On later classes
    // the PS head stands 15 lines below the function's first line.
    if (c.version == V::p3dGeneric)
      EXPECT_EQ(l[fog - 1], "#elif defined(SHD_VIEW_CUBEMAP)");
    else
      EXPECT_EQ(l[fog + 15], "float4 PS(GS_OUTPUT Input) : SV_TARGET");
    // Exactly one line holds the function's signature, so the function is inserted once.
    EXPECT_EQ(test::CountContaining(l, "ReflectionMapFog(float"), 1);

    // With detail, the detail block opens right under the emissive line and the light product
    // follows 13 lines later. Without detail, the light product sits directly under the emissive
    // line.
    const int emissive = IndexOf(l, "        EmissiveColor = (EmissiveColor*EmissiveColor);");
    const int light = IndexOf(l, "        BaseColor.xyz *= Input.vLightAccum;");
    const int detail = IndexOf(l, "        #if defined(SHD_LAND_DETAIL) && defined(SHD_HAS_LAND)");
    if (c.withDetail) {
      EXPECT_EQ(detail, emissive + 1);
      EXPECT_EQ(light, emissive + 13);  // below the detail's own #endif, above its empty line
      EXPECT_EQ(l[light + 1], "");
    } else {
      EXPECT_EQ(detail, -1);
      EXPECT_EQ(light, emissive + 1);
    }
    // The night-light line comes after the light product, one line further with detail because of
    // the blank line. With emissive at e, that gives light e+13 and night e+15 with detail, and
    // light e+1 and night e+2 without.
    const int night = IndexOf(l, "        BaseColor.xyz += (EmissiveColor * cb_mDayNightInterpolant);");
    EXPECT_EQ(night, light + 1 + (c.withDetail ? 1 : 0));
    // The fog use fills exactly fogUseLines lines between the night line and the return. Its first
    // line tells the four-line #if form from the one-line call.
    EXPECT_EQ(l[night + 1 + c.fogUseLines], "        return BaseColor;");
    EXPECT_NE(l[night + 1].find(c.fogUseLines == 1 ? "ReflectionMapFog(" : "#if !defined(SHD_NO_FOG)"),
              std::string::npos);
  }
}

// Removing any single anchor line makes the run return false and leaves the text exactly as it
// was, so no case produces a partial edit. Each case's version is one for which that line is an
// anchor. For example, index 30 is the #elif after the geometry stage, tested on the generic
// class, and 32 is the PS head, tested on 4.2.
TEST(ReflectionScenery, TerrainWithoutAnyOfItsAnchorsFailsUnchanged) {
  auto terrain = MakeModification<TReflectionFixedTerrainRendering>();
  // Each anchor line of the fixture, by index; the pixel shader head only
  // counts from 4.2 on, the #elif after the geometry stage only on 4.0.
  const struct {
    int line;
    V version;
  } cases[] = {{0, V::p3d43_0},  {1, V::p3d43_0},  {3, V::p3d43_0},  {6, V::p3d43_0},
               {10, V::p3d43_0}, {11, V::p3d43_0}, {17, V::p3d43_0}, {18, V::p3d43_0},
               {23, V::p3d43_0}, {25, V::p3d43_0}, {26, V::p3d43_0}, {30, V::p3dGeneric},
               {32, V::p3d42_0}, {34, V::p3d42_0}, {35, V::p3dGeneric}};
  for (const auto& c : cases) {
    // The trace names the removed line itself rather than its index.
    SCOPED_TRACE(kTerrain[static_cast<std::size_t>(c.line)]);
    TLineList l = kTerrain;
    l.erase(l.begin() + c.line);
    // Snapshot of the damaged input. The failed run must leave the list equal to it, line for
    // line.
    const TLineList damaged = l;
    EXPECT_FALSE(test::RunTweak(*terrain, l, c.version));
    EXPECT_EQ(l, damaged);
  }
}

// General.fx as far as the general tweak reads it: vertex output, vertex
// shader, cube-map geometry shader and pixel shader.
TLineList GeneralFixture() {
  // The trailing numbers are the indices that the damage cases of
  // GeneralStructuralChecksFailUnchanged aim at.
  return {
      "struct VS_OUTPUT",                                                         // 0
      "{",                                                                        //
      "    float4 vPosition : SV_POSITION;",                                      //
      "#if defined(SHD_BUMP)",                                                    // 3
      "    float3 vTangentWS : TEXCOORD3;",                                       //
      "#endif",                                                                   // 5
      "};",                                                                       //
      "VS_OUTPUT VS( VS_INPUT In )",                                              //
      "{",                                                                        //
      "        #if defined(SHD_BUMP) || defined(SHD_RECEIVE_SHADOWS)",            // 9
      "        Out.vNormalWS = normalize(mul(In.vNormal, (float3x3)cb_mWorld));",  //
      "        #endif",                                                           //
      "    // Process Binormals & Tangents",                                      // 12
      "    #if defined(PS_NEEDS_TANSPACE)",                                       // 13
      "    Out.vTangentWS = In.vTangent;",                                        //
      "    #endif",                                                               //
      "    #if defined(SHD_VERTICAL_NORMAL)",                                     // 16
      "    Out.vNormalWS = float3(0, 1, 0);",                                     //
      "    #endif //SHD_VERTICAL_NORMAL",                                         // 18
      "    #if defined(SHD_BUMP)",                                                // 19
      "    Out.TexBump = In.Tex;",                                                //
      "    #endif",                                                               //
      "    return Out;",                                                          // 22
      "}",                                                                        //
      "#if defined(SHD_VIEW_CUBEMAP)",                                            // 24
      "struct GS_OUTPUT",                                                         //
      "{",                                                                        //
      "    float3 vPositionWS : TEXCOORD2;",                                      // 27
      "};",                                                                       //
      "void GS( triangle VS_OUTPUT input[3], inout TriangleStream<GS_OUTPUT> MeshStream,",
      "    uint InstanceID : SV_GSInstanceID)",                                   // 30
      "{",                                                                        //
      "    output.RTIndex = InstanceID;",                                         // 32
      "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);",      // 33
      "    [unroll] for (int v = 0; v < 3; v++)",                                 //
      "    {",                                                                    //
      "        output.TexUV2 = input[v].TexUV2;",                                 // 36
      "        #if defined(SHD_BUMP)",                                            //
      "        output.TexBump = input[v].TexBump;",                               //
      "        #endif",                                                           // 39
      "        MeshStream.Append(output);",                                       //
      "    }",                                                                    //
      "    MeshStream.RestartStrip();",                                           // 42
      "}",                                                                        // 43
      "float4 PS(GS_OUTPUT In) : SV_TARGET",                                      // 44
      "{",                                                                        //
      "#if defined(SHD_PRELIT)",                                                  // 46
      "    cDiffuse = In.cDiffuse;",                                              //
      "#else",                                                                    //
      "    #if defined(SHD_BLENDENVBYINVBASEALPHA)",                              // 49
      "    cDiffuse = In.cDiffuse;",                                              //
      "    #else",                                                                // 51
      "    cDiffuse = cBase * In.cDiffuse;",                                      // 52
      "    #endif",                                                               // 53
      "#endif //SHD_PRELIT",                                                      // 54
      "        float fEmissiveScale = 1.0f;",                                     // 55
      "#if defined(SHD_ALPHA_TEST)",                                              //
      "#endif //SHD_ALPHA_TEST",                                                  // 57
      "    return cColor;",                                                       //
      "}",                                                                        //
      "#endif",                                                                   //
  };
}

// One run on 4.2. The typed values reach the shader unchanged: "4000000" ends up in the distance
// test and "2.0" in the emissive scale. Every offset is taken from a fixture line that survives
// the edit.
TEST(ReflectionScenery, GeneralEditsInOrder) {
  auto general = MakeModification<TReflectionFixGeneralRendering>();
  test::SetParameter(*general, "Max draw distance", "4000000");
  test::SetParameter(*general, "Emission Scale", "2.0");
  TLineList l = GeneralFixture();
  ASSERT_TRUE(test::RunTweak(*general, l, V::p3d42_0));
  EXPECT_EQ(Balance(l), 0);
  // The vertex output's bump field is now excluded from the cube-map view. Below its #endif follow
  // a blank line and a cube-map-only light accumulation field.
  EXPECT_EQ(l[3], "#if !defined(SHD_VIEW_CUBEMAP) && defined(SHD_BUMP)");
  EXPECT_EQ(TLineList(l.begin() + 5, l.begin() + 10),
            (TLineList{"#endif", "", "#if defined(SHD_VIEW_CUBEMAP)",
                       "    PS_INPUT_MODIFIERS float3 vLightAccum : TEXCOORD5;", "#endif"}));
  // The tangent-space test keeps its place directly below its comment; the damage cases show that
  // the tweak requires this.
  EXPECT_EQ(test::IndexOf(l, "    #if !defined(SHD_VIEW_CUBEMAP) && defined(PS_NEEDS_TANSPACE)"),
            test::IndexOf(l, "    // Process Binormals & Tangents") + 1);
  // The vertical-normal and bump tests of the vertex shader each get the cube-map exclusion
  // exactly once.
  EXPECT_EQ(test::CountContaining(l, "#if !defined(SHD_VIEW_CUBEMAP) && defined(SHD_VERTICAL_NORMAL)"), 1);
  EXPECT_EQ(test::CountContaining(l, "    #if !defined(SHD_VIEW_CUBEMAP) && defined(SHD_BUMP)"), 1);
  // The vertex light stands above the vertex shader's return.
  const int ret = test::IndexOf(l, "    return Out;");
  EXPECT_EQ(l[ret - 1], "");
  EXPECT_EQ(l[ret - 2], "#endif");
  EXPECT_EQ(l[ret - 25], "#if defined(SHD_VIEW_CUBEMAP)");
  // Geometry output and culling, with the value as typed.
  const int ws = test::IndexOf(l, "    float3 vPositionWS : TEXCOORD2;");
  // The eighth line below the world-position field is the added cAdditionalParameter field.
  EXPECT_EQ(l[ws + 8], "    float  cAdditionalParameter : TEXCOORD4;");
  // The distance test, with the value as typed, stands 20 lines below the cube-map view-projection
  // line.
  EXPECT_EQ(test::IndexOf(l, "    if (minDistance < 4000000)"),
            test::IndexOf(l, "    matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);") + 20);
  const int pass = test::IndexOf(l, "        output.TexUV2 = input[v].TexUV2;");
  // Ten lines below the TexUV2 pass-through, the additional parameter takes the vertex's distance.
  EXPECT_EQ(l[pass + 10], "        output.cAdditionalParameter = abs(length(input[v].vPositionWS));");
  const int strip = test::IndexOf(l, "    MeshStream.RestartStrip();");
  // After RestartStrip come an added "    }", then the shader's own closing brace, then the fog
  // function at once.
  EXPECT_EQ(TLineList(l.begin() + strip + 1, l.begin() + strip + 4), (TLineList{"    }", "}", kFogHead}));
  // Pixel colour.
  const int diffuse = test::IndexOf(l, "    cDiffuse = cBase * In.cDiffuse;");
  // The accumulated light multiplies the diffuse three lines below the non-prelit diffuse line.
  EXPECT_EQ(l[diffuse + 3], "                cDiffuse.rgb *= In.cAccumulatedLighting;");
  const int prelit = test::IndexOf(l, "#endif //SHD_PRELIT");
  // Right after the prelit block comes the object-type test. The emission scale, with the typed
  // 2.0, stands six lines below.
  EXPECT_EQ(l[prelit + 1], "    if ((cb_mObjectType != (uint)0) && (cb_mObjectType != (uint)19)) {");
  EXPECT_EQ(l[prelit + 6], "        float fEmissiveScale = 2.0;");
  const int alpha = test::IndexOf(l, "#endif //SHD_ALPHA_TEST");
  // The final colour text starts right after the alpha-test end, and the return sits 22 lines
  // below that.
  EXPECT_EQ(l[alpha + 1], SplitLines(reflection_hlsl::kGeneralFinalColour).front());
  EXPECT_EQ(l[alpha + 22], "    return cColor;");
}

// Each damage breaks something the general tweak checks before it edits, and each run must fail
// and leave the lines as they were. For example, "" inserted at 13 moves the tangent test off the
// line under its comment, and "return;" at 43 puts a line between RestartStrip and the closing
// brace.
TEST(ReflectionScenery, GeneralStructuralChecksFailUnchanged) {
  const struct {
    const char* name;
    std::function<void(TLineList&)> damage;
  } cases[] = {
      {"tangent test not right below the comment", [](TLineList& l) { l.insert(l.begin() + 13, ""); }},
      {"tangent test missing", [](TLineList& l) { l.erase(l.begin() + 13); }},
      {"#endif eleven lines below the pass-through",
       [](TLineList& l) { l.insert(l.begin() + 37, 8, "        output.TexBump = input[v].TexBump;"); }},
      {"geometry shader goes on after the strip", [](TLineList& l) { l.insert(l.begin() + 43, "    return;"); }},
      {"no closing brace at all",
       [](TLineList& l) { l.erase(l.begin() + 43, l.end()); }},
      {"no vertex output struct", [](TLineList& l) { l[0] = "struct VS_OUT"; }},
      {"no pixel colour #endif", [](TLineList& l) { l.erase(l.begin() + 53); }},
      {"no alpha test end", [](TLineList& l) { l.erase(l.begin() + 57); }},
  };
  // One tweak serves every damaged copy; only the lines differ between runs.
  auto general = MakeModification<TReflectionFixGeneralRendering>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLineList l = GeneralFixture();
    c.damage(l);
    const TLineList damaged = l;
    EXPECT_FALSE(test::RunTweak(*general, l, V::p3d43_0));
    EXPECT_EQ(l, damaged);
  }
  // Exactly ten lines between the pass-through and its #endif still pass.
  TLineList l = GeneralFixture();
  // In the fixture the bump #endif is three lines below the TexUV2 pass-through (36 to 39). Seven
  // inserted copies move it to 46, ten below, and the run passes. The eight of the case above move
  // it to eleven below, and the run fails.
  l.insert(l.begin() + 37, 7, "        output.TexBump = input[v].TexBump;");
  EXPECT_TRUE(test::RunTweak(*general, l, V::p3d43_0));
}

}  // namespace
}  // namespace brelvan
