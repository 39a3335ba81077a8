// Marvot-Mode tweaks on small shader fixtures: parameter forms, the anchors
// that must stand together, and the failures that leave the text unchanged.
#include <gtest/gtest.h>

#include <algorithm>

#include "logic/always.h"
#include "logic/tweaks_lighting.h"
#include "logic/tweaks_marvot.h"
#include "platform/ini_document.h"

namespace brelvan {
namespace {

// Same helper as in the effect tests, but the version can be chosen, so version-dependent edits
// can be checked.
bool Apply(TModification& tweak, TLineList& lines, TP3DVersion p3d = TP3DVersion::p3d43_0) {
  TExecutionContext context(p3d, nullptr);
  context.Lines = &lines;
  return tweak.Execute(context);
}

// Counts lines that contain text as a substring, so indentation and trailing text do not matter.
int Count(const TLineList& lines, std::string_view text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

// Sets the first parameter whose name matches exactly; FAIL marks the test failed and returns only
// from this helper, so the caller carries on.
void SetParameter(TModification& tweak, std::string_view name, std::string value) {
  TParameterList params;
  tweak.CollectParameter(params);
  for (auto& p : params)
    if (p->Name() == name) return p->SetValue(std::move(value));
  FAIL() << "no parameter " << name;
}

TLineList EmissiveShader() {
  return {"float4 PS(VS_OUTPUT In) : SV_TARGET", "{",
          "#if defined(SHD_ADDITIVE_EMISSIVEMAP) || defined(SHD_BLENDED_EMISSIVEMAP) || "
          "defined(SHD_MULTIPLY_EMISSIVEMAP)",
          "    #if defined(SHD_ADDITIVE_EMISSIVEMAP)", "        cColor += fEmissiveScale * cEmissive;",
          "    #endif", "#endif", "}"};
}

TEST(MarvotLight, PowerLimitChoosesTheBlendLine) {
  // A Power Limit of "0.0" or "0" gives the bare emissiveDelta; any other text, even non-numeric,
  // is pasted verbatim as the lower bound of clamp.
  const struct {
    const char* limit;
    const char* blend;
  } cases[] = {
      {"0.0", "cColor = lerp(cColor + emissiveColorValue, cColor, emissiveDelta);"},
      {"0", "cColor = lerp(cColor + emissiveColorValue, cColor, emissiveDelta);"},
      {"0.2", "cColor = lerp(cColor + emissiveColorValue, cColor, clamp(emissiveDelta, 0.2, 1.0));"},
      {"abc", "cColor = lerp(cColor + emissiveColorValue, cColor, clamp(emissiveDelta, abc, 1.0));"},
  };
  for (const auto& c : cases) {
    auto tweak = MakeModification<TAutogenLightPowerSmoothing>();
    SetParameter(*tweak, "Power Limit", c.limit);
    TLineList lines = EmissiveShader();
    ASSERT_TRUE(Apply(*tweak, lines));
    // Index 4 is where the replacement block starts, with a 16-space indent.
    EXPECT_EQ(lines[4], std::string(16, ' ') +
                            "float4 emissiveColorValue = float4(fEmissiveScale * cEmissive.rgb, 0);");
    EXPECT_EQ(lines[4 + 17], std::string(20, ' ') + c.blend) << c.limit;
    EXPECT_EQ(lines[4 + 21], "    #endif") << "the lines after c+1 follow the block";
    // The single line at index 4 becomes 21 lines, 4 through 24, so "    #endif" moves to 25 and
    // the list grows by exactly 20.
    EXPECT_EQ(lines.size(), EmissiveShader().size() + 20);
  }
}

TEST(MarvotLight, SpotPowerLineAndTheFasterLightFunctions) {
  // Covers every combination of version, Angle Power and whether the spot tweak is active, so the
  // faster-lighting tweak's handling of the pow line is checked in each state.
  for (const auto p3d : {TP3DVersion::p3dGeneric, TP3DVersion::p3d42_0, TP3DVersion::p3d43_0}) {
    for (const char* power : {"1.0", "1", "0.5", "2"}) {
      for (const bool spotActive : {true, false}) {
        SCOPED_TRACE(std::string(power) + (spotActive ? " active " : " inactive ") +
                     std::to_string(static_cast<int>(p3d)));
        // The spot tweak is released to a plain reference so it can be handed to the
        // faster-lighting tweak by address; owner frees it when the iteration ends.
        TDynamicSpotLightsLighting& spot = *MakeModification<TDynamicSpotLightsLighting>().release();
        std::unique_ptr<TDynamicSpotLightsLighting> owner(&spot);
        SetParameter(spot, "Angle Power", power);
        spot.SetActive(spotActive);
        auto fast = MakeModification<TImproveDynamicLightingPerformance>(&spot);

        // The fixture is the shipped light functions for the version, followed by a LightTileIndex
        // body holding the tile-resolution division the faster tweak rewrites.
        TLineList lines = {"// Dynamic lights"};
        for (auto& l : TImproveDynamicLightingPerformance::ShippedLightFunctions(p3d, std::nullopt))
          lines.push_back(l);
        lines.push_back("uint LightTileIndex(float2 vPosition)");
        lines.push_back("{");
        lines.push_back("    float tileResolution = (float)TILE_RESOLUTION;");
        lines.push_back("    uint tileIndex = floor(vPosition.x / tileResolution) + floor(vPosition.y / tileResolution) * xTiles;");
        lines.push_back("}");
        // "1.0" and "1" are neutral powers, and neither writes a pow line; only 0.5 and 2 do.
        const bool writes = std::string(power) == "0.5" || std::string(power) == "2";
        if (spotActive) {
          ASSERT_TRUE(Apply(spot, lines, p3d));
        }
        EXPECT_EQ(Count(lines, "fDot = pow(fDot, "), spotActive && writes ? 1 : 0);

        ASSERT_TRUE(Apply(*fast, lines, p3d));
        // After the faster functions replace the light code, the pow line reappears at a 20-space
        // indent with the same power text, and only when the spot tweak wrote one.
        const int pow = Count(lines, std::string(20, ' ') + "fDot = pow(fDot, " + power + ");");
        EXPECT_EQ(pow, spotActive && writes ? 1 : 0);
        EXPECT_EQ(Count(lines, "fDot = pow(fDot, "), pow) << "the old line is gone";
        EXPECT_EQ(Count(lines, "float GetAttenuation2("), 1);
        EXPECT_EQ(Count(lines, "float tileResolution = 1.0 / (float)TILE_RESOLUTION;"), 1);
        // The 4.3 functions lack the signature with out vDiffuse and out vSpecular; the generic
        // and 4.2 outputs contain it twice.
        EXPECT_EQ(Count(lines, "out float3 vDiffuse, out float3 vSpecular)"),
                  p3d == TP3DVersion::p3d43_0 ? 0 : 2);
      }
    }
  }
}

TEST(MarvotLight, FasterLightsNeedTheirVersionsText) {
  auto fast = MakeModification<TImproveDynamicLightingPerformance>(nullptr);
  TLineList lines =
      TImproveDynamicLightingPerformance::ShippedLightFunctions(TP3DVersion::p3d42_0, std::nullopt);
  const TLineList before = lines;
  // The 4.2 functions are run as 4.3, so the expected text is missing; the tweak fails and leaves
  // the lines as they were.
  EXPECT_FALSE(Apply(*fast, lines, TP3DVersion::p3d43_0));
  EXPECT_EQ(lines, before);
}

TEST(MarvotLight, TextureLookupsNeedThePixelShader) {
  TLineList full = {"float4 PS(VS_OUTPUT In) : SV_TARGET", "{",
                    "        #if defined(SHD_WRAP)",
                    "            cBase = txBase.Sample(samWrap, TexBase);", "        #else",
                    "            cBase = txBase.Sample(samClamp, TexBase);", "        #endif",
                    "            float4 cDetail = txDetail.Sample(samWrap, In.TexDetail);",
                    "#if defined(SHD_ADDITIVE_EMISSIVEMAP) || defined(SHD_BLENDED_EMISSIVEMAP) || "
                    "defined(SHD_MULTIPLY_EMISSIVEMAP)",
                    "            #if defined(SHD_WRAP)",
                    "                const float4 cEmissive = txEmissive.Sample(samWrap, TexEmis);",
                    "            #else",
                    "                const float4 cEmissive = txEmissive.Sample(samClamp, TexEmis);",
                    "            #endif", "#endif", "}"};
  auto tweak = MakeModification<TAddMultipleTextureLookups>();
  TLineList lines = full;
  ASSERT_TRUE(Apply(*tweak, lines));
  // The four extra base lookups and the emissive line each end in "* 0.78125f;", five in all.
  EXPECT_EQ(Count(lines, "* 0.78125f;"), 5);
  EXPECT_EQ(Count(lines, "+ txBase.Sample(samWrap, TexBase, int2( 1,-1)) * 0.07) * 0.78125f;"), 1);
  EXPECT_EQ(Count(lines, "txEmissive.Sample(samClamp, TexEmis);"), 0) << "overwritten";
  EXPECT_EQ(Count(lines, "#else"), 2);
  // The edit keeps the fixture's two #else and three #endif lines, so the conditional structure is
  // unchanged.
  EXPECT_EQ(Count(lines, "#endif"), 3);

  TLineList noPS = full;
  // Renaming the pixel-shader header removes the anchor the lookups need, so the tweak must fail
  // without editing.
  noPS[0] = "float4 PSMain(VS_OUTPUT In) : SV_TARGET";
  const TLineList before = noPS;
  EXPECT_FALSE(Apply(*tweak, noPS));
  EXPECT_EQ(noPS, before);
}

TEST(MarvotShadow, AnchorsThatMustStandTogether) {
  struct Case {
    const char* what;
    std::unique_ptr<TModification> tweak;
    TLineList lines;
  };
  std::vector<Case> cases;
  // Each fixture has only some of the anchors a tweak needs, or has them in the wrong order or
  // count, as the description of each case says.
  cases.push_back({"shadow call not below the #if", MakeModification<TOptimizeGeneralShadowReceive>(),
                   {"#if defined(SHD_RECEIVE_SHADOWS) && !defined(INPUT_SCREENSPACE_POSITION)", "",
                    "shadowContrib = ShadowContribution(In.vPosition.w, In.vPositionWS);"}});
  cases.push_back({"terrain call not below the #if", MakeModification<TOptimizeTerrainShadowReceive>(),
                   {"shadowContrib = ShadowContribution(Input.vPosition.w,ShadowPositionWS);",
                    "#if defined(SHD_RECEIVE_SHADOWS) && !defined(SHD_GPU_DEM_SKIP_WATER)"}});
  cases.push_back({"one float3(0, 1, 0) row", MakeModification<TOptimizeCloudMatrixCalculation>(),
                   {"rotationMatrix[0] = normalize(cross(rotationMatrix[2], float3(0, 1.0f, 0)));",
                    "rotationMatrix[1] = normalize(-cross(rotationMatrix[2], rotationMatrix[0]));",
                    "rotationMatrix[2] = normalize(cameraFacingVector);",
                    "rotationMatrix[0] = normalize(cross(rotationMatrix[2], float3(0, 1, 0)));",
                    "rotationMatrix[1] = normalize(-cross(rotationMatrix[2], rotationMatrix[0]));",
                    "rotationMatrix[1] = normalize(-cross(rotationMatrix[2], rotationMatrix[0]));"}});
  const std::string pancake = "output.position.z *= saturate(output.position.z); // pancake just in case";
  // Three pancake lines are too few; the next test shows four being replaced.
  cases.push_back({"three pancake lines", MakeModification<TChangeCloudShadowCalcCalculation>(),
                   {pancake, "x", pancake, pancake}});
  cases.push_back({"call without its end", MakeModification<TAddConditionalDynamicLighting>(),
                   {"DynamicLighting(pointLightBuffer,", "    vNormalWS, vDiffuse);"}});
  const std::string append = "SpriteStream.Append(output);";
  // Three appends are too few; the next test shows four vertices being edited.
  cases.push_back({"three sprite vertices", MakeModification<TCloudPerPixelFogDensity>(),
                   {"output.mAlt = input[0].mAlt.y;", append, append, append}});
  cases.push_back({"specular end missing", MakeModification<TAlternateSpecularLighting>(),
                   {"cColor.rgb += cSpecular;", "// Specular:  S = N.H ^ Power"}});
  cases.push_back({"no IR block after the terrain colour",
                   MakeModification<TAdvancedAtmosphereScattering>(nullptr),
                   {"x", "//\tHull Shader Dynamic Stage", "#if defined(SHD_IR_ACTIVE)",
                    "FinalColor = float4(FinalLighting, fAlpha);"}});
  // The hull comment needs a line above it, which the first line lacks.
  cases.push_back({"hull comment on the first line", MakeModification<TAdvancedAtmosphereScattering>(nullptr),
                   {"//\tHull Shader Dynamic Stage", "FinalColor = float4(FinalLighting, fAlpha);",
                    "#if defined(SHD_IR_ACTIVE)"}});
  cases.push_back({"fog colour line missing", MakeModification<TAdvancedFogScattering>(),
                   {"float4 VolumetricFogPS2(const float fPositionY,",
                    "[unroll]for(int i = 0; i < NUM_FOG_LAYERS; i++)", "{", "}"}});
  // Every case must fail and leave its lines untouched.
  for (auto& c : cases) {
    const TLineList before = c.lines;
    EXPECT_FALSE(Apply(*c.tweak, c.lines)) << c.what;
    EXPECT_EQ(c.lines, before) << c.what;
  }
}

TEST(MarvotShadow, EditsThatTakeTheFirstOccurrences) {
  const std::string pancake = "output.position.z *= saturate(output.position.z); // pancake just in case";
  auto build = MakeModification<TChangeCloudShadowCalcCalculation>();
  TLineList clouds(5, pancake);
  ASSERT_TRUE(Apply(*build, clouds));
  // Of five identical pancake lines, only the first four become the max form; the fifth stays as
  // it was.
  EXPECT_EQ(Count(clouds, "output.position.z = max(0, output.position.z);"), 4);
  EXPECT_EQ(clouds[4], pancake);

  auto receive = MakeModification<TChangeCloudShadowReceiveCalculation>();
  TLineList shadow = {"float x;", "    #if defined(SHD_RECEIVE_TRANSLUCENT_SHADOWS)",
                      "    #if defined(SHD_NESTED)", "    percentLit = 0;", "    #endif",
                      "    percentLit *= 0.5;", "    #endif", "return percentLit;"};
  ASSERT_TRUE(Apply(*receive, shadow));
  // The translucent-shadow #if is re-indented to eight spaces.
  EXPECT_EQ(shadow[1], "        #if defined(SHD_RECEIVE_TRANSLUCENT_SHADOWS)");
  EXPECT_EQ(Count(shadow, "CalculateTranslucentIntensity("), 1);
  // The edit stops at the first #endif, the nested one, so the later multiply stays third from the
  // end.
  EXPECT_EQ(shadow[shadow.size() - 3], "    percentLit *= 0.5;") << "only up to the first #endif";

  auto fog = MakeModification<TCloudPerPixelFogDensity>();
  TLineList sprite = {"output.mAlt = input[0].mAlt.y;"};
  for (int i = 0; i < 5; ++i) sprite.push_back("SpriteStream.Append(output);");
  ASSERT_TRUE(Apply(*fog, sprite));
  // An altitude assignment goes above each of the first four appends: index 1 holds the halfway
  // interpolation and index 7 the fourth, mAlt[3], and 6 + 4 gives ten lines.
  EXPECT_EQ(sprite[1], "        output.mAlt = (input[0].mAlt[0] + (input[0].mAlt[1] - input[0].mAlt[0]) * 0.5);");
  EXPECT_EQ(sprite[7], "        output.mAlt = input[0].mAlt[3];");
  EXPECT_EQ(sprite[8], "SpriteStream.Append(output);");
  EXPECT_EQ(sprite.size(), 10u);
}

TEST(MarvotShadow, ValuesAndVersionVariants) {
  auto precip = MakeModification<TPrecipitationOpacity>();
  SetParameter(*precip, "Rain Opacity", "0.5");
  TLineList particles = {"    finalColor.a = texAlpha.a * input.mIntensity * nearClipFade;", "}"};
  ASSERT_TRUE(Apply(*precip, particles));
  // The rain-only opacity factor is inserted after the alpha line, using the 0.5 that was set.
  EXPECT_EQ(particles[1], "    finalColor.a *= ((cb_uPrecipType == 0) ? (0.5) : (1.0));");

  for (const auto p3d : {TP3DVersion::p3d42_0, TP3DVersion::p3d43_0}) {
    auto specular = MakeModification<TAlternateSpecularLighting>();
    TLineList lines = {"// Specular:  S = N.H ^ Power", "float3 cSpecular = x;",
                       "cColor.rgb += cSpecular;", "return cColor;"};
    ASSERT_TRUE(Apply(*specular, lines, p3d));
    // Only 4.3 wraps the new specular code in the dynamic-lighting #if.
    EXPECT_EQ(Count(lines, "#if defined(SHD_DYNAMIC_LIGHTING) && defined(SHD_DYNAMIC_LIGHTING_SPECULAR)"),
              p3d == TP3DVersion::p3d43_0 ? 1 : 0);
    EXPECT_EQ(Count(lines, "cColor.rgb += cSpecular;"), 1);
    EXPECT_EQ(Count(lines, "float3 cSpecular = x;"), 0);
    // The old cSpecular definition is removed, and the planet-shadow function is called twice on
    // the pixel's world position.
    EXPECT_EQ(Count(lines, std::string(kPlanetShadowFunction) + "(In.vPositionWS.xyz, "), 2);
    EXPECT_EQ(lines.back(), "return cColor;");
  }

  auto general = MakeModification<TOptimizeGeneralShadowReceive>();
  TLineList receive = {"#if defined(SHD_RECEIVE_SHADOWS) && !defined(INPUT_SCREENSPACE_POSITION)",
                       "shadowContrib = ShadowContribution(In.vPosition.w, In.vPositionWS);", "#endif"};
  ASSERT_TRUE(Apply(*general, receive));
  // Sixteen lines are added to the three, and the emptied call line sits just above "#endif".
  EXPECT_EQ(receive.size(), 3u + 16u);
  EXPECT_EQ(receive[receive.size() - 2], "") << "the emptied call line follows the block";
}

TEST(MarvotScattering, SoftShadowsAndShadowVariant) {
  const TLineList terrain = {"float4 x;", "//\tHull Shader Dynamic Stage",
                             "    FinalColor = float4(FinalLighting, fAlpha);",
                             "#if defined(SHD_IR_ACTIVE)", "#endif"};
  const std::string four = "CalculateGroundPCF(shadowMapTextureCoord, groundShadowTexCoordDDX, "
                           "groundShadowTexCoordDDY, pixelCascadeIndex);";
  const std::string five = "CalculateGroundPCF(shadowMapTextureCoord, groundShadowTexCoordDDX, "
                           "groundShadowTexCoordDDY, pixelCascadeIndex, 100);";
  // The soft-shadow tweak is checked in both states: when active, the ground PCF call takes the
  // fifth argument, 100.
  for (const bool softActive : {false, true}) {
    // One check box reading: a number ticks unless it is zero, "yes" ticks.
    for (const auto& [check, ticked] : {std::pair<const char*, int>{"1", 1}, {"1.0", 1}, {"yes", 1}, {"2", 1},
                                        {"0", 0}, {"-0", 0}, {"00", 0}}) {
      auto soft = MakeModification<TSoftenSolidShadowRendering>();
      soft->SetActive(softActive);
      auto atmo = MakeModification<TAdvancedAtmosphereScattering>(soft.get());
      SetParameter(*atmo, "Check shadows for scattering", check);
      TLineList lines = terrain;
      ASSERT_TRUE(Apply(*atmo, lines));
      EXPECT_EQ(Count(lines, five), softActive ? 1 : 0);
      EXPECT_EQ(Count(lines, four), softActive ? 0 : 1);
      EXPECT_EQ(Count(lines, "scatterShadowContrib(Input.vPosition.w"), ticked) << check;
      EXPECT_EQ(Count(lines, "{{"), 0);
      // Above the line that precedes the hull-shader comment.
      EXPECT_EQ(lines[0], "#pragma warning( disable : 3571 )");
      const auto hull = std::find(lines.begin(), lines.end(), "//\tHull Shader Dynamic Stage");
      ASSERT_NE(hull, lines.begin());
      EXPECT_EQ(*(hull - 1), "float4 x;");
      // The contrast line ends up third from the end, ahead of the IR #if and #endif.
      EXPECT_EQ(lines[lines.size() - 3],
                "        FinalColor.rgb = max(0.0f, ((FinalColor.rgb - 0.5f) * max(1.07875, 0)) + 0.5f);");
    }
  }
}

TEST(MarvotScattering, FogScatteringGoesTwoLinesBelowTheFogColour) {
  auto fog = MakeModification<TAdvancedFogScattering>();
  TLineList lines = {"float4 VolumetricFogPS2(const float fPositionY,",
                     "    [unroll]for(int i = 0; i < NUM_FOG_LAYERS; i++)", "    {",
                     "        float3 fogColor = fog.cb_mFogColor.xyz;", "        anything;",
                     "        FinalColor.rgb = lerp(fogColor, FinalColor.rgb, f);", "    }"};
  ASSERT_TRUE(Apply(*fog, lines));
  // Insertion starts two lines below the fog colour (index 3 + 2 = 5), so "anything" stays at
  // index 4.
  EXPECT_EQ(lines[4], "        anything;");
  EXPECT_EQ(lines[5], std::string(15, ' ') +
                          "if ((cb_mObjectType != 1) && (cb_mObjectType != 21) && (cb_mObjectType != 19))");
  // The marker value 301000 appears three times in the inserted code.
  EXPECT_EQ(Count(lines, "301000"), 3);
  EXPECT_EQ(lines[lines.size() - 2], "        FinalColor.rgb = lerp(fogColor, FinalColor.rgb, f);");
}

TEST(MarvotScattering, ImageBasedLightingNeedsAircraftLighting) {
  // The aircraft tweak is held by reference so the image-based lighting tweak can point to it;
  // owner frees it.
  TAircraftLighting& aircraft = *MakeModification<TAircraftLighting>(nullptr).release();
  std::unique_ptr<TAircraftLighting> owner(&aircraft);
  auto ibl = MakeModification<TImagesBasedAircraftLighting>(&aircraft);
  std::vector<std::string> log;
  // The logger keeps only error messages, so the log shows exactly what Prepare reports.
  TExecutionContext context(TP3DVersion::p3d43_0, [&](const void*, TLogEventType type, const std::string& msg) {
    if (type == TLogEventType::eventError) log.push_back(msg);
  });
  TLineList lines;
  context.Lines = &lines;
  ibl->SetActive(true);
  // With aircraft lighting inactive, Prepare fails and logs the one dependency error; once it is
  // active, Prepare succeeds.
  EXPECT_FALSE(ibl->Prepare(context));
  EXPECT_EQ(log, std::vector<std::string>{std::string(kMsgIBLNeedsAircraftLighting)});
  aircraft.SetActive(true);
  EXPECT_TRUE(ibl->Prepare(context));

  const TLineList shader = {"// header", "VS_OUTPUT VS( VS_INPUT In )", "{", "}",
                            "float4 PS(VS_OUTPUT In) : SV_TARGET", "{",
                            "    DynamicLighting(pointLightBuffer,", "        vNormalWS);",
                            "\t\tif (cb_mObjectType == 19)",
                            "\t\t\tdirectionalDiffuse = cb_mSun.mAmbient.xyz + cb_mMoon.mDiffuse.xyz;",
                            "\t\telse", "\t\t\tdirectionalDiffuse = cb_mSun.mAmbient.xyz;", "}"};
  for (const auto p3d : {TP3DVersion::p3dGeneric, TP3DVersion::p3d42_0}) {
    TLineList edited = shader;
    ASSERT_TRUE(Apply(*ibl, edited, p3d));
    // Above the line before the start anchor: the vertex shader from 4.2 on.
    const int sampling = static_cast<int>(std::find(edited.begin(), edited.end(), "#if defined(SHD_ENV)") - edited.begin());
    // The generic version inserts above the "}" before the pixel shader (index 3 becomes an empty
    // line, #if at 4); 4.2 inserts above the header that precedes the vertex shader (empty line at
    // 0, #if at 1).
    EXPECT_EQ(sampling, p3d == TP3DVersion::p3dGeneric ? 4 : 1);
    // The block is framed by an empty line on each side.
    EXPECT_EQ(edited[sampling - 1], "");
    const auto endif = std::find(edited.begin() + sampling, edited.end(), "#endif");
    ASSERT_LT(endif + 2, edited.end());
    EXPECT_EQ(*(endif + 1), "");
    EXPECT_EQ(*(endif + 2), p3d == TP3DVersion::p3dGeneric ? "}" : "// header");
    // The object-type branch is rewritten with braces and the new colour names, and the else
    // assignment is kept once.
    EXPECT_EQ(Count(edited, "if (cb_mObjectType == 19) {"), 1);
    EXPECT_EQ(Count(edited, "directionalDiffuse = colorAmbientSun.xyz + colorDiffuseMoon.xyz;"), 1);
    EXPECT_EQ(Count(edited, "directionalDiffuse = cb_mSun.mAmbient.xyz;"), 1) << "else branch kept";
    EXPECT_EQ(Count(edited, "colorAmbientSun *= 0.2 * colorAmbientTexture + (1.0 - 0.2);"), 1);
  }
}

}  // namespace
}  // namespace brelvan
