/*
 * Rewrites simulator shader sources so that, in the reflection cube map, stars get a brightness
 * factor, particle lights get a size factor, far cloud puffs are skipped and the projection is
 * pinned. Each Execute finds anchor lines with FindLine, starting every search from the previous
 * hit so edits land inside the intended function, and fails as soon as an anchor is missing. The
 * edits run inside a Transaction lambda that receives the file's line list. The p3dGeneric
 * branches target a differently structured shader than the versioned ones. The four projection
 * fixes share Execute and Prepare and differ only in ApplyFix.
 */
#include "logic/tweaks_reflection_map.h"

#include <vector>

#include "logic/tweaks_reflection_edit.h"

namespace brelvan {
namespace {

using reflection_edit::Blanks;
using reflection_edit::Transaction;

// These two assignments overwrite two diagonal entries of the projection matrix; every fix below
// places them after the projection is chosen and before viewProj is formed from it.
constexpr std::string_view kProjection00 = "projection[0][0] = 0.99375;";
constexpr std::string_view kProjection11 = "projection[1][1] = 1.76667;";
constexpr std::string_view kCubemapViewProj =
    "matrix viewProj = mul(cb_mViewCubemap[InstanceID], projection);";
// This guard confines inserted lines to the cube-map render path, so other views keep their
// original code.
constexpr std::string_view kCubemap = "#if defined(SHD_VIEW_CUBEMAP)";
// A vector dotted with itself gives the squared distance, so the test below can compare it without
// a square root.
constexpr std::string_view kCloudFogDistance = "Out.fFogDistance = dot(cloudDistance, cloudDistance);";
// 20,000 m squared: farther puffs stay out of the reflection map.
constexpr std::string_view kCloudDistanceTest = "if (input[0].fFogDistance < 400000000) {";

// Only these two versions get the projection fix; every other version, generic included, is left
// unedited by TBasicFixReflectionProjection::Execute.
bool IsProjectionFixVersion(TP3DVersion p3d) {
  return p3d == TP3DVersion::p3d42_0 || p3d == TP3DVersion::p3d43_0;
}

// The simulator's cube-map view-projection for its three clip modes; the
// block is compared trimmed, so its indentation does not matter.
TLineList CubemapViewProjections() {
  return {Blanks(4, "#if defined(SHD_NO_NEAR_CLIP)"),
          Blanks(8, "matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mNoNearProj);"),
          Blanks(4, "#elif defined(SHD_NO_FAR_CLIP)"),
          Blanks(8, "matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mNoFarProj);"),
          Blanks(4, "#else"),
          Blanks(8, "matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mProjToDevice);"),
          Blanks(4, "#endif")};
}

// The same choice made on the projection alone, which is then pinned.
TLineList FixedCubemapProjection(std::string_view nearAssignment) {
  // nearAssignment fills the SHD_NO_NEAR_CLIP branch so each caller can match its file's text.
  // After #endif, the chosen projection is pinned and viewProj is built once, replacing the three
  // per-branch viewProj lines.
  return {Blanks(4, "#if defined(SHD_NO_NEAR_CLIP)"),
          Blanks(8, nearAssignment),
          Blanks(4, "#elif defined(SHD_NO_FAR_CLIP)"),
          Blanks(8, "matrix projection = cb_mNoFarProj;"),
          Blanks(4, "#else"),
          Blanks(8, "matrix projection = cb_mProjToDevice;"),
          Blanks(4, "#endif"),
          Blanks(4, kProjection00),
          Blanks(4, kProjection11),
          Blanks(4, kCubemapViewProj)};
}

}  // namespace

// ---------------------------------------------------------------------------

TAdjustStarsInReflectionMap::TAdjustStarsInReflectionMap()
    : TModification(TFileNameType::tfStars, TGroupNameType::gnReflections,
                    "MARVOT-REFLECTIONS_ADJUST STARS IN REFLECTION MAP", "Stars Reflection Intensity") {
  DeclareParameter("Intensity", FIntensity, "Intensity", "0.0",
                   "Specifies the stars intensity. Default value is 1");
}

std::string TAdjustStarsInReflectionMap::GetDescription() const {
  return "This tweak allows to adjust the stars brightness in the reflection map";
}

std::string TAdjustStarsInReflectionMap::GetSubTitle() const {
  return "Change the intensity of the stars in the reflection map";
}

bool TAdjustStarsInReflectionMap::Execute(TExecutionContext& context) {
  const std::string intensity = ConvertShaderText(FIntensity);
  const bool generic = context.P3D == TP3DVersion::p3dGeneric;
  return Transaction(context, [&](TLineList& l) {
    // The pixel shader's signature anchors the next search, so the return line found belongs to PS
    // and not to an earlier function.
    const int a = FindLine(l, "float4 PS(GS_OUTPUT In) : SV_TARGET", 0);
    if (a < 0) return false;
    if (generic) {
      const int b = FindLine(l, "return In.diffuse;", a);
      // In the generic shader the single return line is overwritten in place, so every render path
      // is scaled.
      return b >= 0 && PutLine(l, b, Blanks(4, "return In.diffuse * " + intensity + ";"));
    }
    // In versioned shaders the return line is deleted and a five-line cube-map #if is inserted at
    // the same index. Only reflection-map rendering is scaled; other views still return cColor
    // unchanged.
    const int b = FindLine(l, "return cColor;", a);
    return b >= 0 && DeleteLine(l, b) &&
           InsertLines(l, b,
                       {Blanks(4, kCubemap), Blanks(8, "return cColor * " + intensity + ";"),
                        Blanks(4, "#else"), Blanks(8, "return cColor;"), Blanks(4, "#endif")});
  });
}

// ---------------------------------------------------------------------------

TAdjustReflectionionEmissionParticles::TAdjustReflectionionEmissionParticles()
    : TModification(TFileNameType::tfParticleDraw, TGroupNameType::gnReflections,
                    "MARVOT-REFLECTIONS_ADJUST REFLECTION PARTICLE EMISSION", "Particle Reflection Size") {
  DeclareParameter("Size", FSize, "Size", "64", "Particle Size Factor (default is 120)");
}

std::string TAdjustReflectionionEmissionParticles::GetDescription() const {
  return "This tweak allows to adjust the size of emissive particles in the reflection map.";
}

std::string TAdjustReflectionionEmissionParticles::GetSubTitle() const {
  return "Change the size of particles in the reflection map";
}

bool TAdjustReflectionionEmissionParticles::Execute(TExecutionContext& context) {
  // This line is built before the transaction because both branches insert the same scale line.
  const std::string scale = Blanks(4, "modifiedScale *= " + ConvertShaderText(FSize) + ";");
  const bool generic = context.P3D == TP3DVersion::p3dGeneric;
  return Transaction(context, [&](TLineList& l) {
    const int a = FindLine(
        l, "void CalculatePointLight(in uint mInstanceIndex, in float2 textureCoords, in matrix viewProj,", 0);
    if (a < 0) return false;
    if (generic) {
      // The generic shader's cube-map branch already multiplies by 120. Only that literal line is
      // overwritten, and the search starts after the cube-map guard so that an earlier 120 is not
      // touched.
      const int b = FindLine(l, kCubemap, a);
      const int c = b < 0 ? -1 : FindLine(l, "modifiedScale *= 120;", b);
      return c >= 0 && PutLine(l, c, scale);
    }
    // The simulator's HDR test becomes the second branch of a cube-map test.
    const int b = FindLine(l, "#if !defined(SHD_HDR)", a);
    // The HDR #if is rewritten to #elif first. The guard and scale line are then inserted above it
    // at b, which gives #if cube-map / scale / #elif !HDR, with the old #else and #endif closing
    // the chain.
    return b >= 0 && PutLine(l, b, "#elif !defined(SHD_HDR)") &&
           InsertLines(l, b, {std::string(kCubemap), scale});
  });
}

// ---------------------------------------------------------------------------

TOptimizeCloudRenderingInReflections::TOptimizeCloudRenderingInReflections()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnReflections,
                    "MARVOT-REFLECTIONS_OPTIMIZE CLOUD REFLECTIONS", "Optimize cloud reflections") {}

std::string TOptimizeCloudRenderingInReflections::GetDescription() const {
  return "This tweak basically reduces the GPU usage when clouds are rendered in the reflection map. "
         "The cloud draw distance gets reduced in the shader";
}

std::string TOptimizeCloudRenderingInReflections::GetSubTitle() const {
  return "Reduces the GPU usage of cloud rendering in the reflection texture by removing far distance "
         "clouds";
}

bool TOptimizeCloudRenderingInReflections::Execute(TExecutionContext& context) {
  const TP3DVersion p3d = context.P3D;
  return Transaction(context, [&](TLineList& l) {
    if (p3d == TP3DVersion::p3dGeneric) {
      // An #elif for the cube map is added before this block's #endif, so the vertex shader also
      // writes fFogDistance in the reflection pass.
      const int a = FindLine(l, "#if !defined(SHD_CLOUD_SHADOWS) && !defined(SHD_VIEW_CUBEMAP)", 0);
      const int b = a < 0 ? -1 : FindLine(l, "#endif", a);
      if (b < 0 || !InsertLines(l, b, {Blanks(4, "#elif defined(SHD_VIEW_CUBEMAP)"), Blanks(8, kCloudFogDistance)}))
        return false;
      const int c = FindLine(l, "return Out;", b);
      // Searching from return Out; skips the vertex-shader #elif that was just inserted and finds
      // the geometry shader's cube-map branch.
      const int d = c < 0 ? -1 : FindLine(l, "#elif defined(SHD_VIEW_CUBEMAP)", c);
      const int e = d < 0 ? -1 : FindLine(l, "output.RTIndex = InstanceID;", d);
      // The distance test opens after RTIndex is set, and its brace closes after RestartStrip, so
      // the whole sprite emission is skipped for far puffs.
      if (e < 0 || !InsertLines(l, e + 1, {Blanks(8, kCloudDistanceTest)})) return false;
      const int f = FindLine(l, "SpriteStream.RestartStrip();", e);
      return f >= 0 && InsertLines(l, f + 1, {Blanks(8, "}")});
    }

    const int a = FindLine(l, "#if !defined(SHD_VIEW_SHADOW)", 0);
    const int b = a < 0 ? -1 : FindLine(l, "float3 vSpriteCenter = spriteCenter.xyz - clusterOffset.xyz;", a);
    // The lines go in before vSpriteCenter, so b now points at the new #if; the original line
    // moves to b + 3 and falls under the #else.
    if (b < 0 || !InsertLines(l, b, {Blanks(4, kCubemap), Blanks(8, kCloudFogDistance), Blanks(4, "#else")}))
      return false;
    if (p3d == TP3DVersion::p3d42_0) {
      // For p3d42_0, index b + 4 is just past vSpriteCenter, so the #else covers that one line.
      if (!InsertLines(l, b + 4, {Blanks(4, "#endif")})) return false;
    } else {
      // 4.3: the #else branch runs on to the file's next #endif.
      const int end = FindLine(l, "#endif", b);
      // Searching from b cannot hit an inserted line, because none of the three is an #endif.
      if (end < 0 || !InsertLines(l, end, {Blanks(4, "#endif")})) return false;
    }
    const int c = FindLine(l, "return Out;", b);
    const int d = c < 0 ? -1 : FindLine(l, "#elif defined(SHD_GS_INSTANCING)", c);
    const int e = d < 0 ? -1 : FindLine(l, "output.fFogDistance = input[0].fFogDistance;", d);
    // The test and its closing brace each carry their own cube-map guard, so other render paths
    // compile with balanced braces and no test.
    if (e < 0 ||
        !InsertLines(l, e + 1, {Blanks(8, kCubemap), Blanks(8, kCloudDistanceTest), Blanks(8, "#endif")}))
      return false;
    const int restart = FindLine(l, "SpriteStream.RestartStrip();", e);
    return restart >= 0 &&
           InsertLines(l, restart + 1, {Blanks(8, kCubemap), Blanks(8, "}"), Blanks(8, "#endif")});
  });
}

// ---------------------------------------------------------------------------

TBasicFixReflectionProjection::TBasicFixReflectionProjection(TFileNameType fileName,
                                                             std::string configKey, std::string name)
    : TModification(fileName, TGroupNameType::gnReflections, std::move(configKey), std::move(name)) {}

std::string TBasicFixReflectionProjection::GetDescription() const {
  return "Starting with P3D v4.2, there is a (already reported) bug inside P3D which results in a wrong "
         "projection matrix while generating the reflection cube map. The cube map projection is linked "
         "to the camera zoom, which is wrong. This tweak corrects this error inside the shader";
}

std::string TBasicFixReflectionProjection::GetSubTitle() const {
  return "Fixes a wrong projection matrix for generating the reflection cube map";
}

bool TBasicFixReflectionProjection::Execute(TExecutionContext& context) {
  // Returning true without editing makes unaffected versions count as success.
  if (!IsProjectionFixVersion(context.P3D)) return true;
  // The lambda ignores its line list; ApplyFix reads context.Lines directly.
  return Transaction(context, [&](TLineList&) { return ApplyFix(context); });
}

bool TBasicFixReflectionProjection::Prepare(TExecutionContext& context) {
  // Only p3dGeneric gets a warning. Other versions outside the pair are skipped silently by
  // Execute, and Prepare never fails.
  if (context.P3D == TP3DVersion::p3dGeneric)
    context.Log(this, TLogEventType::eventWarning,
                "[" + Name() + "] This tweak is not required for your P3D version and won't get applied");
  return true;
}

TFixReflectionProjectionGeneral::TFixReflectionProjectionGeneral()
    : TBasicFixReflectionProjection(TFileNameType::tfGeneral, "MARVOT-REFLECTIONS_FIX GENERAL PROJECTION",
                                    "Fix General Projection") {}

bool TFixReflectionProjectionGeneral::ApplyFix(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a =
      FindLine(l, "void GS( triangle VS_OUTPUT input[3], inout TriangleStream<GS_OUTPUT> MeshStream,", 0);
  const int b = a < 0 ? -1 : FindLine(l, "matrix projection = cb_mProjToDevice;", a);
  // The #endif after the default projection assignment closes the clip-mode choice, so the pins go
  // right after it, before the projection is used.
  const int c = b < 0 ? -1 : FindLine(l, "#endif", b);
  return c >= 0 && InsertLines(l, c + 1, {Blanks(4, kProjection00), Blanks(4, kProjection11)});
}

TFixReflectionProjectionTerrain::TFixReflectionProjectionTerrain()
    : TBasicFixReflectionProjection(TFileNameType::tfGPUTerrain, "MARVOT-REFLECTIONS_FIX TERRAIN PROJECTION",
                                    "Fix Terrain Projection") {}

bool TFixReflectionProjectionTerrain::ApplyFix(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kViewProj = "matrix viewProj = mul(cb_mViewCubemap[InstanceID], cb_mProjToDevice);";
  const int a = FindLine(l, kViewProj, 0);
  // The second occurrence is the one edited: searching again from a + 1 skips the first, and the
  // fix fails if there is only one.
  const int b = a < 0 ? -1 : FindLine(l, kViewProj, a + 1);
  // The line becomes a projection assignment, which is then pinned and used for viewProj; this is
  // the same three-line ending that FixedCubemapProjection produces.
  return b >= 0 && PutLine(l, b, Blanks(8, "matrix projection = cb_mProjToDevice;")) &&
         InsertLines(l, b + 1, {Blanks(8, kProjection00), Blanks(8, kProjection11), Blanks(8, kCubemapViewProj)});
}

TFixReflectionProjectionCloud::TFixReflectionProjectionCloud()
    : TBasicFixReflectionProjection(TFileNameType::tfCloud, "MARVOT-REFLECTIONS_FIX CLOUD PROJECTION",
                                    "Fix Clouds Projection") {}

bool TFixReflectionProjectionCloud::ApplyFix(TExecutionContext& context) {
  TLineList oldBlock = CubemapViewProjections();
  // Wrapping both blocks in the cube-map #if and a trailing #else anchors the match to the
  // cube-map branch of the cloud shader.
  oldBlock.insert(oldBlock.begin(), "#if defined(SHD_VIEW_CUBEMAP)");
  oldBlock.push_back("#else");
  TLineList newBlock = FixedCubemapProjection("matrix projection = cb_mNoNearProj;");
  newBlock.insert(newBlock.begin(), "#if defined(SHD_VIEW_CUBEMAP)");
  newBlock.push_back("#else");
  // TCustomAdjustmentExecute receives the old and new blocks, and its result is the fix's result.
  TCustomAdjustmentExecute editor;
  return editor.Execute(context, oldBlock, newBlock);
}

TFixReflectionProjectionParticle::TFixReflectionProjectionParticle()
    : TBasicFixReflectionProjection(TFileNameType::tfParticleDraw,
                                    "MARVOT-REFLECTIONS_FIX PARTICLE PROJECTION", "Fix Particle Projection") {}

bool TFixReflectionProjectionParticle::ApplyFix(TExecutionContext& context) {
  TCustomAdjustmentExecute editor;
  // The particle shader's block is matched without the cube-map wrapper.
  return editor.Execute(context, CubemapViewProjections(),
                        FixedCubemapProjection("matrix projection =  cb_mNoNearProj;"));
}

}  // namespace brelvan
