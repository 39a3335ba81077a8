/*
 * Two tweaks rewrite the shader text used for the reflection cube map: one edits the terrain
 * shader, the other the general object shader. Each Execute runs its edits inside Transaction. It
 * finds anchor lines with FindLine, starting each search from an earlier anchor, and then replaces
 * lines with PutLine or inserts blocks with InsertLines or the editor's ExecuteInsert. If an
 * anchor is missing or an insert fails, the lambda returns false at once. The HLSL blocks and the
 * Indented helper supply the inserted text, and the terrain tweak checks its LOD text in Prepare
 * before Execute writes it into the shader as it stands.
 */
#include "logic/tweaks_reflection_scenery.h"

#include <cstdint>
#include <vector>

#include "logic/tweaks_reflection_edit.h"
#include "logic/tweaks_reflection_hlsl.h"

namespace brelvan {
namespace {

using reflection_edit::Blanks;
using reflection_edit::Transaction;
using Lines = std::vector<std::string>;

// Both tweaks return this same description and subtitle from GetDescription and GetSubTitle.
constexpr std::string_view kEssentialDescription =
    "This tweak is essential if you want to use the advanced dynamic reflections. It adds features to "
    "the shaders which are required to get proper reflection textures";
constexpr std::string_view kEssentialSubTitle = "Essential tweak when PBR should be used";

// Passes each non-empty text through Blanks with the same count, while an empty text stays an
// empty string, so blank separator lines carry no indentation.
Lines Indented(int blanks, std::initializer_list<std::string_view> texts) {
  Lines out;
  for (const auto text : texts) out.push_back(text.empty() ? std::string() : Blanks(blanks, text));
  return out;
}

// Land detail texture within 250 m of the camera (13 lines).
const char* const kLandDetail[] = {
    "        #if defined(SHD_LAND_DETAIL) && defined(SHD_HAS_LAND)",
    "            const float fAlpha = saturate(BaseColor.a);",
    "            float2 LandDetail = (Input.vPosWS.xz + cb_DetailTextureOrigin) * 64.0f * 1 * 0.000390625 + "
    "(float2(1, 1) * 0.003f);",
    "            float4 landDetailPartialDerivative = float4(ddx(LandDetail),ddy(LandDetail));",
    "            if(Input.fEyeDistance < 250) ",
    "            {",
    "                float detailBlend =  1 - saturate((Input.fEyeDistance - 50)*0.005);",
    "                float LandDetailScalar = txLandDetail.SampleGrad(samWrap, float3(LandDetail,0),"
    "landDetailPartialDerivative.xy,landDetailPartialDerivative.zw).x;",
    "                LandDetailScalar = lerp(1,2.0f * LandDetailScalar,.5f*fAlpha*detailBlend);",
    "                BaseColor *= LandDetailScalar;",
    "            }",
    "        #endif",
    ""};

// Distance culling of triangles in the cube map (22 lines); the block it
// opens is closed after the geometry shader's strip.
const char* const kCulling[] = {
    "    float minDistance;",
    "    // the sky should always be visible",
    "    if (cb_mObjectType < (uint)3) {",
    "        minDistance = 0.0;",
    "    } else {",
    "        float3 distances = float3(",
    "            dot(input[0].vPositionWS, input[0].vPositionWS),",
    "            dot(input[1].vPositionWS, input[1].vPositionWS),",
    "            dot(input[2].vPositionWS, input[2].vPositionWS)",
    "        );",
    "        minDistance = abs(min(min(distances.x, distances.y), distances.z));",
    "",
    "        #if !defined(SHD_ADDITIVE_EMISSIVEMAP) && !defined(SHD_BLENDED_EMISSIVEMAP)",
    "            if (cb_mDayNightInterpolant > 0.93) {",
    "                minDistance *= 2.0f;",
    "            }",
    "        #endif",
    "    }",
    "",
    "    if (minDistance < {{MaxRenderDistance}})",
    "    {",
    ""};

// Per-vertex sun and moon light of lit objects in the cube map (25 lines).
const char* const kGeneralVertexLight[] = {
    "#if defined(SHD_VIEW_CUBEMAP)",
    "    #if defined(SHD_PRELIT)",
    "        Out.vLightAccum = 0.0;",
    "    #else",
    "    {",
    "        float3 sunDirection = normalize(cb_mSun.mDirection);",
    "        float3 moonDirection = normalize(cb_mMoon.mDirection);",
    "",
    "        #if defined(SHD_VERTICAL_NORMAL)",
    "        float fDotSun = max(sunDirection.y, 0);",
    "        float fDotMoon = max(moonDirection.y, 0);",
    "        #else",
    "        float fDotSun = saturate(dot(Out.vNormalWS, sunDirection));",
    "        float fDotMoon = saturate(dot(Out.vNormalWS, moonDirection));",
    "        #endif",
    "",
    "        float3 directionalDiffuse = saturate(",
    "            (cb_mSun.mAmbient.xyz * (0.88 - 0.2 * saturate(-dot(Out.vNormalWS, sunDirection))) + (2.15 * "
    "(cb_mSun.mDiffuse.xyz * fDotSun))) +",
    "            (cb_mMoon.mAmbient.xyz + ((cb_mMoon.mDiffuse.xyz * fDotMoon)))",
    "        );",
    "        Out.vLightAccum = directionalDiffuse;",
    "    }",
    "    #endif",
    "#endif",
    ""};

// Copies a fixed array of C strings into a line vector; N includes the trailing empty string, so
// each block ends with one blank line.
template <std::size_t N>
Lines ToLines(const char* const (&texts)[N]) {
  return Lines(std::begin(texts), std::end(texts));
}

}  // namespace

// ---------------------------------------------------------------------------

TReflectionFixedTerrainRendering::TReflectionFixedTerrainRendering()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnReflections,
                    "MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING", "Adjust Terrain Rendering") {
  // Execute reads this value through CheckBoxTicked to decide whether kLandDetail and its #endif
  // lookup are used.
  DeclareParameter("Add Detail Texture to Reflection Map", FAddDetailTexture, "AddDetailTexture", "1",
                   "Renders the terrain detail texture in the reflection map", true);
  // Kept as text: Prepare checks that it is an integer from 9 to 19, and Execute writes the same
  // text into the shader, so the default "14" produces "if (item.LOD > 14)".
  DeclareParameter("Maxium Texture LOD in reflections", FMaxTextureLOD, "MaxTextureLOD", "14",
                   "Specifies the maxium texture LOD which should be displayed in the reflection map. The "
                   "higher the value, the more GPU power is needed to render the reflection map. This value "
                   "must be between 9 and 19. P3D's default value is 11.");
}

std::string TReflectionFixedTerrainRendering::GetDescription() const {
  return std::string(kEssentialDescription);
}

std::string TReflectionFixedTerrainRendering::GetSubTitle() const { return std::string(kEssentialSubTitle); }

// Only validates, without touching the shader. A value that does not parse, such as "abc", or that
// lies outside 9..19, such as "8" or "20", logs an error and returns false; "9" and "19" both
// pass.
bool TReflectionFixedTerrainRendering::Prepare(TExecutionContext& context) {
  int32_t lod = 0;
  if (!TryParseInt32(FMaxTextureLOD, lod)) {
    context.Log(this, TLogEventType::eventError, "The maximum terrain texture LOD must be a valid integer value");
    return false;
  }
  if (lod < 9 || lod > 19) {
    context.Log(this, TLogEventType::eventError, "The max terrain texture LOD value must be between 9 and 19");
    return false;
  }
  return true;
}

bool TReflectionFixedTerrainRendering::Execute(TExecutionContext& context) {
  const TP3DVersion p3d = context.P3D;
  const bool detail = CheckBoxTicked(FAddDetailTexture);
  // All edits work on the context's line list inside Transaction, and the lambda's result becomes
  // the result of Execute.
  return Transaction(context, [&](TLineList& l) {
    TCustomAdjustmentExecute editor;
    // Level of detail of the cube-map terrain.
    const int a = FindLine(l, "#if defined(SHD_VIEW_CUBEMAP)", 0);
    // Each anchor is searched from the previous one and a miss passes -1 along, so the single
    // check on c covers all three lookups.
    const int b = a < 0 ? -1 : FindLine(l, "if (item.LOD > 11)", a);
    const int c = b < 0 ? -1 : FindLine(l, "else if (item.LOD == 11)", b);
    if (c < 0) return false;
    // Both LOD conditions are rewritten only after all three anchors are found; with "14" the 11
    // in both lines becomes 14.
    PutLine(l, b, Blanks(8, "if (item.LOD > " + FMaxTextureLOD + ")"));
    PutLine(l, c, Blanks(8, "else if (item.LOD == " + FMaxTextureLOD + ")"));

    // Domain stage: world-space normal and position.
    const int d = FindLine(
        l, "DS_OUTPUT DS( HS_CONSTANT_DATA_OUTPUT input, float2 BarycentricCoordinates : SV_DomainLocation,", 0);
    const int e = d < 0 ? -1 : FindLine(l, "#elif defined(SHD_VIEW_CUBEMAP)", d);
    // Inserting after f leaves every earlier index valid, and later searches start at f or beyond,
    // so the shifted lines do not disturb them.
    const int f = e < 0 ? -1 : FindLine(l, "output.TexBase.w = Patch[0].TexBase.w;", e);
    // Builds a basis from the patch's north vector and fixedNormal, rotates the loaded normal into
    // world space with it, and stores that normal and the world position for the new output
    // members.
    if (f < 0 || !InsertLines(l, f + 1,
                              Indented(8, {"float3x3 level;", "level[0] = cross(Patch[0].NorthVecWS,fixedNormal);",
                                           "level[1] = fixedNormal;", "level[2] = cross(level[1],level[0]);",
                                           "output.vNormal = mul(demLoadData.Normal,level);",
                                           "output.vPosWS = vWorldPos;"})))
      return false;

    const int g = FindLine(l, "#elif defined(SHD_VIEW_CUBEMAP)", f);
    const int h = g < 0 ? -1 : FindLine(l, "float4 TexBase      : TEXCOORD0;", g);
    // Adds the normal, world position, light and eye-distance members to the cube-map output
    // struct; the light and distance members are left out when SHD_BATHYMETRY is defined.
    if (h < 0 || !InsertLines(l, h + 1,
                              Indented(8, {"float3 vNormal      : NORMAL;", "float3 vPosWS       : TEXCOORD1;",
                                           "#if !defined(SHD_BATHYMETRY)", "float3 vLightAccum  : TEXCOORD2;",
                                           "float  fEyeDistance : TEXCOORD3;", "#endif"})))
      return false;

    // Inserted above the per-vertex loop, so the sun and moon constants are read once per
    // primitive; both light directions are normalized here before the dot products below.
    const int r = FindLine(l, "[unroll] for (int v = 0; v < 3; v++)", h);
    if (r < 0 ||
        !InsertLines(l, r,
                     Indented(8, {"const float3 sunDiffuse = cb_mSun.mDiffuse.xyz;",
                                  "const float3 sunAmbient = cb_mSun.mAmbient.xyz;",
                                  "const float3 sunDirection = cb_mSun.mDirection;",
                                  "const float3 moonDiffuse = cb_mMoon.mDiffuse.xyz;",
                                  "const float3 moonAmbient = cb_mMoon.mAmbient.xyz;",
                                  "const float3 moonDirection = normalize(cb_mMoon.mDirection);",
                                  "const float3 sunDirectionNormal = normalize(sunDirection);", ""})))
      return false;

    // Right after each vertex's projected position is written, its normal and world position are
    // copied from the input.
    const int G = FindLine(l, "output.vPosition = mul(input[v].vPosition, viewProj);", h);
    if (G < 0 || !InsertLines(l, G + 1,
                              Indented(12, {"output.vNormal = input[v].vNormal;", "output.vPosWS = input[v].vPosWS;"})))
      return false;

    // The lighting block goes just before Append, so each emitted vertex already has vLightAccum
    // and fEyeDistance set; the red component of the normal is negated before the dot products.
    const int J = FindLine(l, "MeshStream.Append(output);", G);
    if (J < 0 ||
        !InsertLines(
            l, J,
            Indented(12,
                     {"float3 runningNormal = float3( -input[v].vNormal.r, input[v].vNormal.g, input[v].vNormal.b );",
                      "const float sunContrib =  saturate(dot(runningNormal, sunDirectionNormal));",
                      "const float moonContrib = saturate(dot(runningNormal, moonDirection));", "",
                      "const float3 finalSunColor = (sunAmbient + (saturate(sunDiffuse * (1.15 + (1.0 - "
                      "saturate(cb_mSun.mDiffuse.g)) * 0.7) * (sunContrib))));",
                      "const float3 finalMoonColor = (moonAmbient * 0.5 + (saturate(moonDiffuse * 1.1 * "
                      "(moonContrib))));",
                      "const float3 finalAmbientDiffuse = saturate(finalSunColor + finalMoonColor);", "",
                      "output.vLightAccum = finalAmbientDiffuse;", "output.fEyeDistance = length(input[v].vPosWS);",
                      ""})))
      return false;

    // Fog function: above the pixel shader from 4.2 on, in the cube-map branch before.
    int W;
    // For p3dGeneric the fog function goes inside the cube-map branch found after J; for every
    // other version it goes directly above the pixel shader's signature line.
    if (p3d == TP3DVersion::p3dGeneric) {
      W = FindLine(l, "#elif defined(SHD_VIEW_CUBEMAP)", J);
      if (W < 0 || !editor.ExecuteInsert(context, W + 1, reflection_hlsl::kFogFunction)) return false;
    } else {
      W = FindLine(l, "float4 PS(GS_OUTPUT Input) : SV_TARGET", J);
      if (W < 0 || !editor.ExecuteInsert(context, W, reflection_hlsl::kFogFunction)) return false;
    }

    // X is searched from W, so in both cases it lies after the fog function.
    const int X = FindLine(l, "EmissiveColor = (EmissiveColor*EmissiveColor);", W);
    if (X < 0) return false;
    // P marks the line after which the light multiply is placed. It is X itself without the detail
    // texture, or the #endif found after X when kLandDetail was inserted.
    int P = X;
    if (detail) {
      // Worked fade of kLandDetail: detailBlend = 1 - saturate((d - 50) * 0.005) is 1 at 50 m and
      // 0.5 at 150 m, and from 250 m on the block is skipped.
      if (!editor.ExecuteInsert(context, X + 1, ToLines(kLandDetail))) return false;
      P = FindLine(l, "#endif", X);
      if (P < 0) return false;
    }
    // Multiplies the base colour by the per-vertex sun and moon light computed in the geometry
    // stage.
    if (!InsertLines(l, P + 1, {Blanks(8, "BaseColor.xyz *= Input.vLightAccum;")})) return false;

    // The fog use goes after the emissive add: p3d43_0 gets kTerrainFogUse43, and every other
    // version gets kTerrainFogUse.
    const int Z = FindLine(l, "BaseColor.xyz += (EmissiveColor * cb_mDayNightInterpolant);", P);
    return Z >= 0 && editor.ExecuteInsert(context, Z + 1,
                                          p3d == TP3DVersion::p3d43_0 ? reflection_hlsl::kTerrainFogUse43
                                                                      : reflection_hlsl::kTerrainFogUse);
  });
}

// ---------------------------------------------------------------------------

TReflectionFixGeneralRendering::TReflectionFixGeneralRendering()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnReflections,
                    "MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING", "Adjust General Rendering") {
  // Execute converts this value with ConvertShaderText and writes it into the fEmissiveScale line
  // near the end.
  DeclareParameter("Emission Scale", FEmissionScale, "EmissionScale", "1.5",
                   "Scales emission colors by the given factor");
  // Execute converts this value with ConvertShaderText and puts it in place of
  // {{MaxRenderDistance}} in kCulling, where it is compared against a squared distance.
  DeclareParameter("Max draw distance", FMaxRenderDistance, "MaxRenderDistance", "9000000.0f",
                   "Specifies the maxium draw distance objects get rendered in the reflection map in "
                   "meters-squared. Default is 9000000 which means (3000m)².");
}

std::string TReflectionFixGeneralRendering::GetDescription() const { return std::string(kEssentialDescription); }

std::string TReflectionFixGeneralRendering::GetSubTitle() const { return std::string(kEssentialSubTitle); }

bool TReflectionFixGeneralRendering::Execute(TExecutionContext& context) {
  return Transaction(context, [&](TLineList& l) {
    TCustomAdjustmentExecute editor;
    // Vertex output: the bump members leave the cube-map variants.
    const int a = FindLine(l, "struct VS_OUTPUT", 0);
    const int b = a < 0 ? -1 : FindLine(l, "#if defined(SHD_BUMP)", a);
    if (b < 0) return false;
    // The bump members of VS_OUTPUT are kept only for variants other than the cube map, and the
    // vLightAccum member inserted after their #endif is kept only for the cube map.
    PutLine(l, b, "#if !defined(SHD_VIEW_CUBEMAP) && defined(SHD_BUMP)");
    const int c = FindLine(l, "#endif", b);
    if (c < 0 || !InsertLines(l, c + 1,
                              {"", "#if defined(SHD_VIEW_CUBEMAP)",
                               Blanks(4, "PS_INPUT_MODIFIERS float3 vLightAccum : TEXCOORD5;"), "#endif"}))
      return false;

    const int d = FindLine(l, "#if defined(SHD_BUMP) || defined(SHD_RECEIVE_SHADOWS)", c);
    if (d < 0) return false;
    // Extends the existing condition so that its block is also compiled for cube-map variants.
    PutLine(l, d, Blanks(8, "#if defined(SHD_BUMP) || defined(SHD_RECEIVE_SHADOWS) || defined(SHD_VIEW_CUBEMAP)"));

    const int f = FindLine(l, "// Process Binormals & Tangents", d);
    // The tangent-space #if must be the line directly after the comment; any other layout stops
    // the edit.
    if (f < 0 || FindLine(l, "#if defined(PS_NEEDS_TANSPACE)", f) != f + 1) return false;
    PutLine(l, f + 1, Blanks(4, "#if !defined(SHD_VIEW_CUBEMAP) && defined(PS_NEEDS_TANSPACE)"));

    const int h = FindLine(l, "#if defined(SHD_VERTICAL_NORMAL)", f + 1);
    if (h < 0) return false;
    // The vertical-normal and bump sections of the vertex shader are switched off for the cube
    // map, which gets its per-vertex light from kGeneralVertexLight instead.
    PutLine(l, h, Blanks(4, "#if !defined(SHD_VIEW_CUBEMAP) && defined(SHD_VERTICAL_NORMAL)"));
    const int m = FindLine(l, "#endif //SHD_VERTICAL_NORMAL", h);
    const int k = m < 0 ? -1 : FindLine(l, "#if defined(SHD_BUMP)", m);
    if (k < 0) return false;
    PutLine(l, k, Blanks(4, "#if !defined(SHD_VIEW_CUBEMAP) && defined(SHD_BUMP)"));

    const int r = FindLine(l, "return Out;", k);
    // kGeneralVertexLight goes just before the vertex shader's return; prelit variants get zero
    // light, and the rest sum the sun and moon terms.
    if (r < 0 || !InsertLines(l, r, ToLines(kGeneralVertexLight))) return false;

    // Geometry stage of the cube map.
    const int X = FindLine(l, "#if defined(SHD_VIEW_CUBEMAP)", 0);
    // Searching again from index 0 moves into the geometry stage, where the normal, lighting and
    // extra-parameter members are added after vPositionWS.
    const int Y = X < 0 ? -1 : FindLine(l, "float3 vPositionWS : TEXCOORD2;", X);
    if (Y < 0 || !InsertLines(l, Y + 1,
                              Indented(4, {"#if defined(SHD_VERTICAL_NORMAL) || defined(PS_NEEDS_VERTEX_NORMAL) || "
                                           "defined(PS_NEEDS_TANSPACE)",
                                           "float3 vNormalWS : NORMAL;", "#endif", "", "#if !defined(SHD_PRELIT)",
                                           "float3 cAccumulatedLighting : TEXCOORD3;", "#endif",
                                           "float  cAdditionalParameter : TEXCOORD4;"})))
      return false;
    // Zero defaults are set right after RTIndex, so the new members hold a value before the
    // culling block can skip the copies.
    const int e2 = FindLine(l, "output.RTIndex = InstanceID;", X);
    if (e2 < 0 || !InsertLines(l, e2 + 1,
                               Indented(4, {"output.cAdditionalParameter = 0.0;", "#if !defined(SHD_PRELIT)",
                                            "output.cAccumulatedLighting = 0.0;", "#endif"})))
      return false;

    const int v = FindLine(l, "matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);", e2);
    if (v < 0) return false;
    // Worked example with 9000000: minDistance is the squared length of the nearest vertex, so a
    // triangle at 2000 m (4000000) is kept. When cb_mDayNightInterpolant is above 0.93, 2000 m
    // doubles to 8000000 and is still kept, while 2200 m doubles to 9680000 and is culled. Object
    // types below 3 always get 0 and are always kept.
    Lines culling = ToLines(kCulling);
    // ReplaceAll runs on every line, but only the comparison line holds the placeholder.
    for (auto& line : culling) ReplaceAll(line, "{{MaxRenderDistance}}", ConvertShaderText(FMaxRenderDistance));
    if (!editor.ExecuteInsert(context, v + 1, culling)) return false;

    const int t = FindLine(l, "output.TexUV2 = input[v].TexUV2;", v);
    const int u = t < 0 ? -1 : FindLine(l, "#endif", t);
    // The #endif must lie at most ten lines after the TexUV2 copy, so an #endif further down,
    // belonging to another block, is not taken.
    if (u < 0 || u - t > 10) return false;
    // After the copies' #endif, this adds the normal, the accumulated vertex light and the
    // distance of the vertex (length of vPositionWS) to the output.
    if (!InsertLines(l, u + 1,
                     {Blanks(8, "#if defined(SHD_VERTICAL_NORMAL) || defined(PS_NEEDS_VERTEX_NORMAL) || "
                                "defined(PS_NEEDS_TANSPACE)"),
                      Blanks(10, "output.vNormalWS = input[v].vNormalWS;"), Blanks(8, "#endif"),
                      Blanks(8, "#if !defined(SHD_PRELIT)"),
                      Blanks(12, "output.cAccumulatedLighting = input[v].vLightAccum;"), Blanks(8, "#endif"),
                      Blanks(8, "output.cAdditionalParameter = abs(length(input[v].vPositionWS));")}))
      return false;

    // Close the culling block; the geometry shader must end right after it.
    const int w = FindLine(l, "MeshStream.RestartStrip();", t);
    // This brace closes the "if (minDistance < ...) {" opened by kCulling, so the steps between
    // the culling block and RestartStrip run only for triangles that are kept.
    if (w < 0 || !InsertLines(l, w + 1, {Blanks(4, "}")})) return false;
    const int x = FindLine(l, "}", w + 1);
    // From w + 1 the first brace line is found, and the line after it must be a lone brace after
    // NormalizeWhitespace; only then is x + 2 taken as the place after the geometry shader.
    if (x < 0 || x + 1 >= static_cast<int>(l.size()) || NormalizeWhitespace(l[static_cast<std::size_t>(x + 1)]) != "}")
      return false;
    // The fog function goes right after the geometry shader, two lines past x.
    if (!editor.ExecuteInsert(context, x + 2, reflection_hlsl::kFogFunction)) return false;

    // Cube-map pixel colour.
    int y = x;
    // Each anchor is searched from the line of the previous one, so y ends on the #endif that
    // follows the cDiffuse line inside the prelit section.
    for (const std::string_view anchor :
         {"float4 PS(GS_OUTPUT In) : SV_TARGET", "#if defined(SHD_PRELIT)", "#if defined(SHD_BLENDENVBYINVBASEALPHA)",
          "#else", "cDiffuse = cBase * In.cDiffuse;", "#endif"}) {
      y = FindLine(l, anchor, y);
      if (y < 0) return false;
    }
    // Only variants that carry a vertex normal multiply the diffuse colour by the light
    // accumulated in the geometry stage.
    if (!InsertLines(l, y + 1,
                     {Blanks(12, "#if defined(SHD_VERTICAL_NORMAL) || defined(PS_NEEDS_VERTEX_NORMAL) || "
                                 "defined(PS_NEEDS_TANSPACE)"),
                      Blanks(16, "cDiffuse.rgb *= In.cAccumulatedLighting;"), Blanks(12, "#endif")}))
      return false;

    const int z = FindLine(l, "#endif //SHD_PRELIT", y);
    // Worked example for object types other than 0 and 19: at a parameter of 22500 the exponent is
    // 1.15 - 0.5 * 0.15 = 1.075, and the colour keeps 90% of its saturation. Types 0 and 19 always
    // use exponent 1.15.
    if (z < 0 ||
        !InsertLines(
            l, z + 1,
            {Blanks(4, "if ((cb_mObjectType != (uint)0) && (cb_mObjectType != (uint)19)) {"),
             Blanks(8, "cColor.rgb = pow(abs(cColor.rgb), (1.15 - saturate(In.cAdditionalParameter / 45000.0) * 0.15));"),
             Blanks(8, "cColor.rgb = lerp(dot(cColor.rgb, float3(0.299f, 0.587f, 0.114f)), cColor.rgb, (1.0 - "
                       "saturate(abs(length(In.vPositionWS)) / 45000.0) * 0.2));"),
             Blanks(4, "}"),
             Blanks(4, "if ((cb_mObjectType == (uint)0) || (cb_mObjectType == (uint)19)) cColor.rgb = "
                       "pow(abs(cColor.rgb), 1.15);")}))
      return false;

    const int s = FindLine(l, "float fEmissiveScale = 1.0f;", z);
    if (s < 0) return false;
    // With the default "1.5" the line becomes "float fEmissiveScale = " followed by the converted
    // text and ";".
    PutLine(l, s, Blanks(8, "float fEmissiveScale = " + ConvertShaderText(FEmissionScale) + ";"));
    const int q = FindLine(l, "#endif //SHD_ALPHA_TEST", s);
    // The final colour block goes after the alpha-test #endif, and whether that insert succeeds
    // becomes the lambda's result.
    return q >= 0 && editor.ExecuteInsert(context, q + 1, reflection_hlsl::kGeneralFinalColour);
  });
}

}  // namespace brelvan
