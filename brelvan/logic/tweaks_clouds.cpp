/*
 * Ten catalogue tweaks that rewrite cloud and cirrus shader lines: brightness at dusk, shadow size
 * and depth, puff size, lighting, saturation, light scattering and distance fading. Each Execute
 * finds anchor lines in context.Lines with FindLine, returns false when one is missing, and
 * inserts or overwrites lines carrying parameter text passed through ConvertShaderText. Several
 * anchors depend on context.P3D, since p3dGeneric and later versions differ in signatures and
 * calls. TNoPopcornModificator asks the context whether group lighting applies, because that tweak
 * rewrites the calls it must find. AddCloudTweaks wires that dependency through the catalogue
 * builder.
 */
#include "logic/tweaks_clouds.h"

#include <vector>

#include "logic/tweak_lines.h"

namespace brelvan {
namespace {

using namespace tweak_lines;

constexpr std::string_view kApplyIR = "// Apply IR if active";
constexpr std::string_view kCloudLight =
    "diffuse = saturate(float4(.85f * colorIntensity.rgb + (0.33f * saturate(colorIntensity.rgb - 1)), "
    "colorIntensity.a));";
constexpr std::string_view kCloudColor = "float4 cColor = In.diffuse * txBase.Sample(samWrap, In.uv);";
constexpr std::string_view kLumaWeights = "float3(0.299f, 0.587f, 0.114f)";

std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

// Every version other than p3dGeneric counts as later and takes the later forms of signatures and
// calls.
bool Later(TP3DVersion p3d) { return p3d != TP3DVersion::p3dGeneric; }

// The two calls of the puff lighting function, with centre as their centre
// argument and extra after it; 4.2 and later also pass the facing direction.
std::string FirstCall(TP3DVersion p3d, std::string_view centre, std::string_view extra = {}) {
  return "GetPointDiffuse(Out.diffuse[i], position, " + std::string(centre) + std::string(extra) +
         (Later(p3d) ? ", rotationMatrix[2]);" : ");");
}

// Differs from FirstCall only in its spacing, "( " and " );", so each text matches one of the two
// call sites.
std::string SecondCall(TP3DVersion p3d, std::string_view centre, std::string_view extra = {}) {
  return "GetPointDiffuse( Out.diffuse[i], position, " + std::string(centre) + std::string(extra) +
         (Later(p3d) ? ", rotationMatrix[2]);" : " );");
}

std::string TrimLeft(const std::string& text) {
  // Skips every byte up to 32, which covers blanks, tabs and control characters, so indentation
  // does not defeat the prefix tests below.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
  return text.substr(i);
}

}  // namespace

// ---------------------------------------------------------------------------

TReduceCloudBrightnessAtDarkness::TReduceCloudBrightnessAtDarkness()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD_BRIGHTNESS_TWILIGHT",
                    "Adjust cloud brightness") {}

std::string TReduceCloudBrightnessAtDarkness::GetSubTitle() const {
  return "Reduce the cloud brightness at dawn/dusk and night";
}

bool TReduceCloudBrightnessAtDarkness::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(
      l, "float4 colorIntensity = float4(fColor.r, fColor.g, fColor.b, saturate(alpha)) * color;", 0);
  if (a < 0) return false;
  // Inserted before colorIntensity is formed. kk is 1 while fColor.g is at most twice the fog's
  // green, and falls to 0.5 from three times; a ratio of 2.5 gives 1/1.5, about 0.67. The 0.00001
  // keeps a black fog from dividing by zero.
  return InsertLines(
      l, a,
      {Tabs(1, "float kk = 1.0f / (1.0f + saturate(fColor.g/(cb_mFogColor.g + 0.00001) - 2.0f));"),
       Tabs(1, "fColor *= kk;")});
}

TReduceCirrusBrightnessAtDarkness::TReduceCirrusBrightnessAtDarkness()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnClouds,
                    "CLOUDS_CIRRUS_BRIGHTNESS_TWILIGHT", "Adjust cirrus brightness") {}

std::string TReduceCirrusBrightnessAtDarkness::GetSubTitle() const {
  return "Reduces cirrus clouds brightness at dawn/dusk and night";
}

bool TReduceCirrusBrightnessAtDarkness::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kApplyIR, 0);
  if (a < 0) return false;
  // The same darkening as for clouds, applied to cColor only for object type 3 and placed before
  // the IR step.
  return InsertLines(
      l, a,
      {Tabs(1, "if (cb_mObjectType == (uint)3)"), Tabs(1, "{"),
       Tabs(2, "float kk = 1.0f / (1.0f + saturate(cColor.g/(cb_mFogColor.g + 0.00001) - 2.0f));"),
       Tabs(2, "cColor.rgb *= kk;"), Tabs(1, "}")});
}

TCloudShadowExtendSize::TCloudShadowExtendSize()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD_SHADOWS_SIZE",
                    "Clouds shadows extended size") {}

bool TCloudShadowExtendSize::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "position = -clusterOffset.xyz + position;", 0);
  if (a < 0) return false;
  // Overwrites whatever line follows the clusterOffset line, writing the position with w 0.8.
  return PutLine(l, a + 1, Tabs(2, "Out.position[i] = mul(float4(position, 0.8), matWorld);"));
}

TCloudShadowDepth::TCloudShadowDepth()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD-SHADOW-DEPTH",
                    "Cloud shadow depth") {
  DeclareParameter("Factor", FValue, "Value", "1.0",
                   "The shadow intensity factor. 1.0 is the default value. Values between 0.0 and 1.0 "
                   "will decrease the cloud shadow darkness, values above 1.0 will darken the cloud "
                   "shadows.");
}

bool TCloudShadowDepth::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "return float2(1.0f-cColor.a,In.z);", 0);
  if (a < 0) return false;
  // Precedence makes this 1 - (alpha * factor): alpha 0.8 with factor 0.5 gives 0.6 instead of
  // 0.2.
  return PutLine(l, a, Blanks(8, "return float2(1.0f-cColor.a * " + Convert(FValue) + ",In.z);"));
}

TAlternateLightingForCloudGroups::TAlternateLightingForCloudGroups()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD_ALTERNATE_LIGHTING",
                    "Alternate lighting for clouds group") {}

bool TAlternateLightingForCloudGroups::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const TP3DVersion p3d = context.P3D;
  const int a = FindLine(l, FirstCall(p3d, "spriteCenter.xyz"), 0);
  const int b = a < 0 ? -1 : FindLine(l, SecondCall(p3d, "spriteCenter.xyz"), a);
  // Both calls must be found in order before either is rewritten, so a missing second call leaves
  // both unchanged.
  if (b < 0) return false;
  PutLine(l, a, Tabs(2, FirstCall(p3d, "groupCenter.xyz")));
  PutLine(l, b, Tabs(2, SecondCall(p3d, "groupCenter.xyz")));
  return true;
}

TScaleCloudPuffs::TScaleCloudPuffs()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD_SIZE", "Scale clouds") {
  DeclareParameter("Horizontal", FCloudSizeHCoeff, "CloudSizeHCoeff", "0.5");
  DeclareParameter("Vertical", FCloudSizeVCoeff, "CloudSizeVCoeff", "0.5");
}

std::string TScaleCloudPuffs::GetSubTitle() const {
  return "Scale the width and height of clouds on the screen. This will increase the GPU usage";
}

bool TScaleCloudPuffs::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "GetScreenQuadPositions(quad, width*0.5, height*0.5);", 0);
  if (a < 0) return false;
  // The default 0.5 in both parameters writes the same factors as the searched line.
  return PutLine(l, a,
                 Tabs(1, "GetScreenQuadPositions(quad, width*" + Convert(FCloudSizeHCoeff) + ", height*" +
                             Convert(FCloudSizeVCoeff) + ");"));
}

TCloudsSaturation::TCloudsSaturation()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD_SATURATION",
                    "Clouds saturation") {
  DeclareParameter("Saturation", FFactor, "ShadeFactor", "1.0");
}

bool TCloudsSaturation::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kCloudLight, 0);
  if (a < 0) return false;
  // Inserted after the lighting line. Factor 1.0 leaves diffuse unchanged, and lower values move
  // it toward its luma.
  return InsertLines(l, a + 1,
                     {Tabs(1, "diffuse.rgb = saturate(lerp(dot(diffuse.rgb, " + std::string(kLumaWeights) +
                                  "), diffuse.rgb, " + Convert(FFactor) + "));")});
}

TCloudsLightingTunting::TCloudsLightingTunting()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUDS_LIGHTING_TUNING",
                    "Clouds lighting tuning") {
  DeclareParameter("Light Factor", FCloudLightFactor, "CloudLightFactor", "0.85");
  DeclareParameter("Saturation", FCloudSaturateFactor, "CloudSaturateFactor", "0.33");
  DeclareParameter("Gamma Correction", FDiffuseGamma, "DiffuseGamma", "1.0",
                   "Modifies the diffuse color gamma value. Default value is 1.0");
}

bool TCloudsLightingTunting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kCloudLight, 0);
  if (a < 0) return false;
  // The defaults 0.85 and 0.33 give the same factors as kCloudLight.
  PutLine(l, a,
          Tabs(1, "diffuse = saturate(float4(" + Convert(FCloudLightFactor) + " * colorIntensity.rgb + (" +
                      Convert(FCloudSaturateFactor) +
                      " * saturate(colorIntensity.rgb - 1)), colorIntensity.a));"));
  // The gamma step is skipped when the text reads as 1 in the locale's format. With ',' as
  // separator, "1,0" skips it, but "1.0" reads as 0, so the gamma lines are inserted with that
  // text.
  if (IsNumberOne(FDiffuseGamma)) return true;

  const std::string gamma = Blanks(4, "float gammaCorrection = " + Convert(FDiffuseGamma) + ";");
  int c;
  if (Later(context.P3D)) {
    // In later versions, the gamma lines follow the first cColor line after the pixel shader head
    // and apply to all four channels.
    const int b = FindLine(l, ") : SV_TARGET", 0);
    c = b < 0 ? -1 : FindLine(l, kCloudColor, b);
    if (c < 0) return false;
    InsertLines(l, c + 1, {gamma, Blanks(4, "cColor = pow(abs(cColor), gammaCorrection);")});
  } else {
    // In p3dGeneric, the cColor line used is the one in the "#else" branch after SHD_VIEW_CUBEMAP
    // in the float2 PS shader.
    const int b = FindLine(l, "float2 PS(PS_INPUT In): SV_TARGET", 0);
    const int cube = b < 0 ? -1 : FindLine(l, "#elif defined(SHD_VIEW_CUBEMAP)", b);
    const int other = cube < 0 ? -1 : FindLine(l, "#else", cube);
    c = other < 0 ? -1 : FindLine(l, kCloudColor, other);
    if (c < 0) return false;
    // Only the colour channels: the alpha stays linear.
    InsertLines(l, c + 1, {gamma, Blanks(4, "cColor.rgb = pow(abs(cColor.rgb), gammaCorrection);")});
  }

  // Only a volumetric fog "#if" after the cColor line counts. Its two calls are expected one and
  // three lines below it.
  const int d = FindLine(l, "#if defined(SHD_VOLUMETRIC_FOG)", c);
  if (d < 0) return false;
  // Both fog calls are optional; the cloud fog tweak may have rewritten
  // their distance, but keeps their beginnings and ends.
  const auto size = static_cast<int>(l.size());
  if (d + 1 < size) {
    std::string& line = l[static_cast<std::size_t>(d + 1)];
    // Prefix test after indentation; the call is switched to VolumetricFogPS2 and given
    // gammaCorrection as an extra last argument.
    if (TrimLeft(line).rfind("cColor = VolumetricFogPS", 0) == 0) {
      ReplaceFirst(line, "VolumetricFogPS", "VolumetricFogPS2");
      ReplaceFirst(line, "cb_mFogColor.xyz);", "cb_mFogColor.xyz, gammaCorrection);");
    }
  }
  if (d + 3 < size) {
    std::string& line = l[static_cast<std::size_t>(d + 3)];
    // The same at three lines down for FogPS, which becomes FogPS2 with gammaCorrection before its
    // closing parenthesis.
    if (TrimLeft(line).rfind("cColor = float4( FogPS(", 0) == 0) {
      ReplaceFirst(line, "FogPS(", "FogPS2(");
      ReplaceFirst(line, ", cb_mFogColor.xyz ), ", ", cb_mFogColor.xyz, gammaCorrection ), ");
    }
  }
  // Returns true even when neither fog call matched, since both are optional.
  return true;
}

TCirrusLighting::TCirrusLighting()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnClouds, "CLOUDS_CIRRUS_LIGHTING",
                    "Cirrus lighting") {
  // Declared in preset-key order; the editor shows the light factor first.
  DeclareParameter("Saturation", FSaturateRatio, "SaturateRatio", "1.00");
  DeclareParameter("Light Factor", FLightingRatio, "LightingRatio", "1.00");
}

void TCirrusLighting::DoCollectParameter(TParameterList& target) {
  TParameterList rows;
  TModification::DoCollectParameter(rows);
  AppendRowsInOrder(rows, {1, 0}, target);
}

bool TCirrusLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kApplyIR, 0);
  if (a < 0) return false;
  // Inserted before the IR step for object type 3. LightingRatio scales the colour after saturate,
  // so ratios above 1 can push channels above 1.
  return InsertLines(l, a,
                     {Tabs(1, "if (cb_mObjectType == (uint)3)"), Tabs(1, "{"),
                      Tabs(2, "cColor.rgb = " + Convert(FLightingRatio) + " * saturate(lerp(dot(cColor.rgb, " +
                                  std::string(kLumaWeights) + "), cColor.rgb, " + Convert(FSaturateRatio) +
                                  "));"),
                      Tabs(1, "}")});
}

TCloudsLightScattering::TCloudsLightScattering()
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_CLOUD_VOLUME",
                    "Clouds light scattering") {
  DeclareParameter("Scattering Factor", FScatteringFactor, "ScatteringFactor", "2.5");
  DeclareParameter("Light Factor", FLightingFactor, "LightingFactor", "1.3");
  DeclareParameter("Don't use light patterns", FNoPattern, "NoPattern", "0", {}, true);
}

bool TCloudsLightScattering::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "if (fIntensity < -cb_mMedianLine)", 0);
  const int b = a < 0 ? -1 : FindLine(l, "else", a);
  const int c = b < 0 ? -1 : FindLine(l, "}", b);
  const int d = c < 0 ? -1 : FindLine(l, "float height = corner.y;", c);
  const int e = d < 0 ? -1 : FindLine(l, "float4 color = lerp(baseColor, topColor, s);", d);
  // All five anchors must be found in order before any edit.
  if (e < 0) return false;

  // fIntensity becomes saturate(scatter * fIntensity + light). With defaults 2.5 and 1.3, -0.4
  // gives 0.3, and any value from -0.12 up gives 1.
  InsertLines(l, a,
              {Tabs(1, "fIntensity =  saturate(" + Convert(FScatteringFactor) + " * fIntensity + " +
                           Convert(FLightingFactor) + ");")});
  // Indexes below count the lines as they were before that insert.
  PutLine(l, a + 1, "/*   if (fIntensity < -cb_mMedianLine)");
  PutLine(l, c + 1, Tabs(1, "} */"));
  // Without the checkbox, the light patterns stay and true is returned here.
  if (!CheckBoxTicked(FNoPattern)) return true;
  PutLine(l, d + 1, Tabs(1, "/* float height = corner.y;"));
  PutLine(l, e + 1, Tabs(1, "float4 color = lerp(baseColor, topColor, s); */"));
  // e + 2 lies just after the commented-out colour line, so a constant white colour takes the
  // place of the lerp from baseColor to topColor.
  return InsertLines(l, e + 2, {Tabs(1, "float4 color = float4(1.0f, 1.0f, 1.0f, 1.0f);")});
}

TNoPopcornModificator::TNoPopcornModificator(const TModification* alternateGroupLighting)
    : TModification(TFileNameType::tfCloud, TGroupNameType::gnClouds, "CLOUDS_POPCORN_MODIFICATOR",
                    "\"No popcorn\" modificator"),
      FAlternateGroupLighting(alternateGroupLighting) {
  DeclareParameter("Distance Factor", FCloudDistanceFactor, "CloudDistanceFactor", "0.00000000060");
  DeclareParameter("Opacity", FCloudOpacity, "CloudOpacity", "0.3");
}

bool TNoPopcornModificator::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const TP3DVersion p3d = context.P3D;
  // With group lighting on, the calls are the ones that tweak wrote.
  const std::string_view centre =
      context.Applies(FAlternateGroupLighting) ? "groupCenter.xyz" : "spriteCenter.xyz";
  // The signature searched differs by version: later ones also take facingDir.
  const int a = FindLine(l,
                         Later(p3d) ? "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 "
                                      "groupCenter, in float3 facingDir  )"
                                    : "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 "
                                      "groupCenter )",
                         0);
  const int b = a < 0 ? -1
                      : FindLine(l,
                                 "float  fIntensity = -1.0f * max(dot(lightDirection, cloudGroupNormal), "
                                 "dot(lightDirection, facingDirection));",
                                 a);
  const int c = b < 0 ? -1 : FindLine(l, "//diffuse = colorIntensity;", b);
  const int e = c < 0 ? -1 : FindLine(l, FirstCall(p3d, centre), c);
  const int g = e < 0 ? -1 : FindLine(l, SecondCall(p3d, centre), e);
  // Every anchor from the signature to the second call must be found in order before the edits.
  if (g < 0) return false;

  const std::string opacity = Convert(FCloudOpacity);
  // cloudDistance is added to the signature, before facingDir in later versions, and both calls
  // below pass it.
  PutLine(l, a,
          Later(p3d) ? "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 groupCenter, in "
                       "float cloudDistance, in float3 facingDir )"
                     : "void GetPointDiffuse( out float4 diffuse, in float3 corner, in float3 groupCenter, in "
                       "float cloudDistance )");
  // fExp is 1 near and tends to 0 far away, so fIntensity is pulled from its value toward 0.35
  // with distance.
  InsertLines(l, b + 1,
              {Tabs(1, "const float fExp = saturate(exp(-cloudDistance * cloudDistance * " +
                           Convert(FCloudDistanceFactor) + "));"),
               Tabs(1, "fIntensity = lerp(0.35f, fIntensity, fExp);")});
  // c + 2 counts the two lines just inserted above c, placing the test right after the "//diffuse
  // = colorIntensity;" line. Alpha above the opacity fades toward it: with opacity 0.3 and fExp 0,
  // alpha 0.9 becomes 0.3.
  InsertLines(l, c + 2,
              {Tabs(1, "if (diffuse.a > " + opacity + ") { diffuse.a = lerp(" + opacity +
                           ", diffuse.a, fExp); }")});
  // Three lines have been inserted before both calls, hence e + 3 and g + 3. Each call gains
  // cloudDistance after its centre argument.
  PutLine(l, e + 3, Tabs(2, FirstCall(p3d, centre, ", cloudDistance")));
  PutLine(l, g + 3, Tabs(2, SecondCall(p3d, centre, ", cloudDistance")));
  return true;
}

// Place 31 receives builder.At(25), and place 25 is the group lighting tweak whose rewritten calls
// it must match.
void AddCloudTweaks(TCatalogueEntries& entries) {
  entries.push_back({21, [](TCatalogueBuilder&) { return MakeModification<TReduceCloudBrightnessAtDarkness>(); }});
  entries.push_back({22, [](TCatalogueBuilder&) { return MakeModification<TReduceCirrusBrightnessAtDarkness>(); }});
  entries.push_back({23, [](TCatalogueBuilder&) { return MakeModification<TCloudShadowExtendSize>(); }});
  entries.push_back({24, [](TCatalogueBuilder&) { return MakeModification<TCloudShadowDepth>(); }});
  entries.push_back({25, [](TCatalogueBuilder&) { return MakeModification<TAlternateLightingForCloudGroups>(); }});
  entries.push_back({26, [](TCatalogueBuilder&) { return MakeModification<TScaleCloudPuffs>(); }});
  entries.push_back({27, [](TCatalogueBuilder&) { return MakeModification<TCloudsSaturation>(); }});
  entries.push_back({28, [](TCatalogueBuilder&) { return MakeModification<TCloudsLightingTunting>(); }});
  entries.push_back({29, [](TCatalogueBuilder&) { return MakeModification<TCirrusLighting>(); }});
  entries.push_back({30, [](TCatalogueBuilder&) { return MakeModification<TCloudsLightScattering>(); }});
  entries.push_back({31, [](TCatalogueBuilder& builder) {
                       return MakeModification<TNoPopcornModificator>(&builder.At(25));
                     }});
}

}  // namespace brelvan
