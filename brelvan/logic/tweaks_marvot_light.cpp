/*
 * Builds the light, bloom, terrain, particle, texture-lookup and shadow modifications of the
 * gnMarvotAdjust group, each of which edits one kind of shader source held as a line list. Each
 * constructor declares the user-editable parameters, and the getters supply the texts shown for
 * the tweak. Each Execute finds anchor lines with FindLine, usually in a chain where each search
 * starts at the previous hit and a miss (-1) carries through. It then overwrites, erases or
 * inserts generated lines, with parameter values spliced in through ConvertShaderText. Every
 * Execute returns false when a needed anchor is absent, and AddMarvotLightTweaks registers a
 * factory for each class under a catalogue place.
 */
#include "logic/tweaks_marvot_light.h"

#include "logic/tweak_lines.h"
#include "platform/ini_document.h"

namespace brelvan {

using tweak_lines::Blanks;
using tweak_lines::Tabs;

namespace {

// Anchor for the vertex shader entry point; the autogen size tweak searches for its target line
// only after this line.
constexpr std::string_view kGeneralVS = "VS_OUTPUT VS( VS_INPUT In )";
// Anchor for the pixel shader entry point; the pixel-shader edits below start their search chains
// here.
constexpr std::string_view kGeneralPS = "float4 PS(VS_OUTPUT In) : SV_TARGET";
// Guard line opening the emissive-map code in the pixel shader, matched as exact text after the
// entry point.
constexpr std::string_view kEmissiveMaps =
    "#if defined(SHD_ADDITIVE_EMISSIVEMAP) || defined(SHD_BLENDED_EMISSIVEMAP) || "
    "defined(SHD_MULTIPLY_EMISSIVEMAP)";

// Every parameter value that is spliced into generated shader text goes through this wrapper, and
// so does each generated line of the shadow function.
std::string Converted(std::string_view text) { return TModification::ConvertShaderText(text); }

}  // namespace

// ---------------------------------------------------------------------------

TAutogenLightDistanceSize::TAutogenLightDistanceSize()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_AUTOGEN DISTANCE SIZE", "Autogen light distance size") {
  // Arguments are the editor label, the bound field, the config key (the same keys appear in
  // WriteConfig below), the default text and the help text.
  DeclareParameter("Scale Factor", FScaleFactor, "Factor", "0.0025",
                   "The factor specifying the amount of size increase depended on the world "
                   "element distance. This is heavily depended on the used glow texture. Too high "
                   "values can result in really bad performance. Smaller values decreases the size");
  // Used only as the x component of float2(FScaleXFactor, 1.0), so it stretches the added offset
  // horizontally and leaves y at the plain factor.
  DeclareParameter("X-Value-Correction", FScaleXFactor, "FactorX", "1.7777",
                   "This factor helps to fix stretched renderings. This value is depended on the "
                   "used texture and the screen aspect ratio");
}

std::string TAutogenLightDistanceSize::GetDescription() const {
  return "This tweak changes the size rendering of auto gen lights depending on the distance to "
         "the camera. This tweak is still work in progress and has some rendering glitches";
}

std::string TAutogenLightDistanceSize::GetSubTitle() const {
  return "Increases the lights in the distance to reduce flickering";
}

// Patches the vertex shader so that autogen-light quads grow with their distance from the camera.
bool TAutogenLightDistanceSize::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kGeneralVS, 0);
  // The depth line is searched only after the VS entry; if the entry is missing, b stays -1 and
  // nothing is edited.
  const int b = a < 0 ? -1 : FindLine(l, "Out.vPosition.z = LinearizeDepthZ(Out.vPosition);", a);
  if (b < 0) return false;
  // The block goes in at the index of the LinearizeDepthZ line and only affects object types 10
  // and 28. With the defaults, the xy offset is TexBaseSizeAdjust times the distance length times
  // 0.0025 in y and 0.0025 x 1.7777 ≈ 0.00444 in x.
  return InsertLines(
      l, b,
      {Blanks(8, "#if !defined(SHD_MULTIUV) && !defined(SHD_EMIS_UV_CHANNEL)"),
       Blanks(12, "#if !defined(SHD_ENV) && !defined(SHD_FRESNEL_DIFFUSE) && "
                  "!defined(SHD_FRESNEL_ENV) && !defined(SHD_FRESNEL_SPECULAR)"),
       Blanks(12, "#if defined(SHD_ADDITIVE_EMISSIVEMAP)"),
       Blanks(16, "if ((cb_mObjectType == 10) || (cb_mObjectType == 28)) {"),
       Blanks(20, "float linearZ = (log(Out.vPosition.w/cb_NearClip)/log(cb_FarClip/cb_NearClip)) "
                  "* Out.vPosition.w;"),
       Blanks(20, "#if defined(INPUT_TEXTURE_COORDS_2)"),
       Blanks(20, "float2 TexBaseSizeAdjust = In.Tex2;"),
       Blanks(20, "#else"),
       Blanks(20, "float2 TexBaseSizeAdjust = In.Tex;"),
       Blanks(20, "#endif"),
       Blanks(20, "Out.vPosition.xy += TexBaseSizeAdjust * length(float3(Out.vPosition.xy, "
                  "linearZ)) * (" + Converted(FScaleFactor) + " * float2(" +
                      Converted(FScaleXFactor) + ", 1.0));"),
       Blanks(16, "}"), Blanks(12, "#endif"), Blanks(12, "#endif"), Blanks(8, "#endif")});
}

// ---------------------------------------------------------------------------

TAutogenLightPowerSmoothing::TAutogenLightPowerSmoothing()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_AUTOGEN POWER SMOOTHING", "Autogen light adjustments") {
  // Multiplies the distance-dimmed emission inside the generated code; 0.7 keeps 70% of the
  // emission before any distance falloff.
  DeclareParameter("Power", FBasePowerFactor, "BasePowerFactor", "0.7",
                   "Specifies the base power of autogen lights. Lower values means less power.");
  DeclareParameter("Dimm start distance", FFullPowerDistance, "FullPowerDistance", "3000",
                   "This is the start distance, the auto gen lights starts to dimm down slowly.");
  DeclareParameter("Dimm end distance", FMaxLightDistance, "MaxLightDistance", "90000",
                   "This is the dimm end distance. Autogen lights will get dimmed between the start "
                   "and end dimm distance.");
  // Used as the exponent of pow() on the remaining-power fraction; at 1 the falloff is a straight
  // line.
  DeclareParameter("Dimm curve factor", FDistanceCurvePower, "DistanceCurvePower", "4.0",
                   "This value modifies the dimm curve. This value must be greater than zero. "
                   "Values lower 1 mean slow dimm start and quicker dimming in the far distance. "
                   "Values above 1 mean faster dimm start and slower dimming in the far distance. "
                   "1 means linear dimming.");
  DeclareParameter("Saturation", FSaturation, "Saturation", "1.0",
                   "Specifies the color saturation of the autogen lights");
  // Parsed by LocaleNumber in Execute to pick between the clamped and the plain blend line.
  DeclareParameter("Power Limit", FPowerLimit, "PowerLimit", "0.0",
                   "Sets the power limit for the emission. A value of 1 represents zero emission "
                   "power (=no lighting), a value of 0 represents full emission power");
}

// The preset keeps the keys in this order, not in the editor's.
void TAutogenLightPowerSmoothing::DoSaveConfig(platform::IniDocument& ini) const {
  WriteConfig(ini, "BasePowerFactor", FBasePowerFactor);
  // MaxLightDistance is written before FullPowerDistance, which is the reverse of the order in
  // which they were declared.
  WriteConfig(ini, "MaxLightDistance", FMaxLightDistance);
  WriteConfig(ini, "FullPowerDistance", FFullPowerDistance);
  WriteConfig(ini, "DistanceCurvePower", FDistanceCurvePower);
  WriteConfig(ini, "Saturation", FSaturation);
  WriteConfig(ini, "PowerLimit", FPowerLimit);
}

std::string TAutogenLightPowerSmoothing::GetDescription() const {
  return "This tweak adjusts the auto gen light power depending on distance and time of day.";
}

std::string TAutogenLightPowerSmoothing::GetSubTitle() const {
  return "Reduces the autogen light brightness in the far distance";
}

// Rewrites the additive-emissive part of the pixel shader to scale autogen emission by saturation,
// distance and day/night.
bool TAutogenLightPowerSmoothing::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, kGeneralPS, 0);
  const int b = a < 0 ? -1 : FindLine(l, kEmissiveMaps, a);
  const int c = b < 0 ? -1 : FindLine(l, "#if defined(SHD_ADDITIVE_EMISSIVEMAP)", b);
  // Line c + 1 is overwritten below, so it must exist inside the list.
  if (c < 0 || c + 1 >= static_cast<int>(l.size())) return false;

  // A limit that is no number counts as one: the clamped form.
  const auto limit = tweak_lines::LocaleNumber(FPowerLimit);
  // With a limit of 0.3 the blend factor is clamped to [0.3, 1], so lerp(cColor + e, cColor, t)
  // adds at most 70% of the emission. With an exact 0 the unclamped lerp is used, which can add
  // the full emission.
  const std::string blend =
      (!limit || *limit != 0)
          ? Blanks(20, "cColor = lerp(cColor + emissiveColorValue, cColor, clamp(emissiveDelta, " +
                           Converted(FPowerLimit) + ", 1.0));")
          : Blanks(20, "cColor = lerp(cColor + emissiveColorValue, cColor, emissiveDelta);");

  // Overwrites the line right after the additive-emissive guard with the declaration that the
  // inserted code then modifies.
  PutLine(l, c + 1, Blanks(16, "float4 emissiveColorValue = float4(fEmissiveScale * cEmissive.rgb, 0);"));
  // The saturation line lerps between Rec.601 luma and the colour. For the distance factor with
  // defaults and pixelDistance 48000: (48000 − 3000) / 90000 = 0.5, 1 − 0.5 = 0.5, pow(0.5, 4) =
  // 0.0625, times 0.7 gives 0.04375. The divisor is MaxLightDistance itself, so power reaches zero
  // at 3000 + 90000 = 93000.
  return InsertLines(
      l, c + 2,
      {Blanks(16, "emissiveColorValue.rgb = lerp(dot(emissiveColorValue.rgb, float3(0.299f, 0.587f, "
                  "0.114f)), emissiveColorValue.rgb, " + Converted(FSaturation) + ");"),
       Blanks(16, "#if defined(SHD_RENDERABLE_TRANSFORM) || defined(SHD_AUTOGEN_TREE) || "
                  "!defined(INPUT_SCREENSPACE_POSITION)"),
       Blanks(20, "#if !defined(SHD_ENV) && !defined(SHD_FRESNEL_DIFFUSE) && "
                  "!defined(SHD_FRESNEL_ENV) && !defined(SHD_FRESNEL_SPECULAR)"),
       Blanks(20, "#if !defined(SHD_BILLBOARD) && defined(SHD_ADDITIVE_EMISSIVEMAP) && "
                  "defined(VS_INPUT_CONTAINS_TEXTURECOORD)"),
       Blanks(24, "#if !defined(SHD_BASE_UV_CHANNEL) || (SHD_BASE_UV_CHANNEL != "
                  "SHD_FLAGS_MULTIUV_BASE_TEXTURE_UV2)"),
       Blanks(24, "if ((cb_mObjectType == 10) || (cb_mObjectType == 28)) {"),
       Blanks(28, "emissiveColorValue *= " + Converted(FBasePowerFactor) +
                      " * pow(saturate(1.0 - saturate((pixelDistance - " +
                      Converted(FFullPowerDistance) + ") / " + Converted(FMaxLightDistance) +
                      ")), " + Converted(FDistanceCurvePower) + ");"),
       Blanks(24, "}"), Blanks(24, "#endif"), Blanks(20, "#endif"), Blanks(20, "#endif"),
       Blanks(16, "#endif"),
       Blanks(16, "if ((cb_mObjectType == 10) || (cb_mObjectType == 28)) {"),
       Blanks(20, "float emissiveDelta = 1 - cb_mDayNightInterpolant;"),
       Blanks(20, "if (shadowContrib < 0.5)"), Blanks(24, "emissiveDelta *= emissiveDelta;"), blend,
       Blanks(16, "}"), Blanks(16, "else"), Blanks(20, "cColor += emissiveColorValue;")});
}

// ---------------------------------------------------------------------------

TAdaptiveBloom::TAdaptiveBloom()
    : TModification(TFileNameType::tfHDR, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_ADAPTIVE BLOOM", "Adaptive bloom") {
  // Spliced in as a multiplier next to BloomMagnitude in the HDR shader.
  DeclareParameter("Bloom Power", FPower, "Power", "3.0",
                   "This value specifies the maximum bloom power used. This value is also "
                   "dependend on the P3D HDR Bloom value.");
}

std::string TAdaptiveBloom::GetDescription() const {
  return "This tweak modifies the bloom intensity depending on the time of the day. During "
         "daytime, the bloom amount is zero. The bloom increases at dawn/dusk and reaches maximum "
         "at night time.";
}

std::string TAdaptiveBloom::GetSubTitle() const {
  return "Bloom amount will be time of day - dependend";
}

// Replaces the single bloom scaling line. With power 3 and a sun diffuse green of 0.2, bloom is
// scaled by BloomMagnitude × 3 × 0.8 = 2.4 × BloomMagnitude, and a green of 1 gives no bloom.
bool TAdaptiveBloom::Execute(TExecutionContext& context) {
  const int a = FindLine(*context.Lines, "bloom *= BloomMagnitude;", 0);
  return a >= 0 &&
         PutLine(*context.Lines, a,
                 Blanks(4, "bloom *= BloomMagnitude * " + Converted(FPower) +
                               " * (1 - cb_mSun.mDiffuse.g);"));
}

// ---------------------------------------------------------------------------

TAlternateTerrainLighting::TAlternateTerrainLighting()
    : TModification(TFileNameType::tfGPUTerrain, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_ALTERNATE TERRAIN LIGHTING", "Alternate terrain lighting") {
  // Scales the y component of the copied normal before it is renormalised.
  DeclareParameter("Light Power", FLightPower, "LightPower", "0.2",
                   "This factor specifies the direct light power for the terrain lighting. "
                   "Reducing this value results in more terrain contours but might introduce some "
                   "inconsistent rendering. Value should be greater than zero and smaller than one.");
}

std::string TAlternateTerrainLighting::GetDescription() const {
  return "This tweak increases the amount of shadowed terrain in mountain areas. This increases "
         "the amount of contour and creates the effect of more detailed mesh data. Side effect "
         "is, that small hills might look like bigger mountains from the distance";
}

std::string TAlternateTerrainLighting::GetSubTitle() const {
  return "Adds more shadow variation to the ground";
}

// Replaces the terrain sun-contribution line with a blend of two contributions, one from a
// flattened normal and one from the unchanged normal.
bool TAlternateTerrainLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(
      l, "const float sunContrib = saturate(dot(runningNormal, normalize(sunDirection)));", 0);
  if (a < 0) return false;
  // The original sunContrib line becomes the copy of the normal, and the later inserted line
  // redeclares sunContrib under the same name.
  PutLine(l, a, Tabs(2, "float3 sunNormal = runningNormal;"));
  // Example with normal (0.6, 0.8, 0) and power 0.2: (0.6, 0.16, 0) normalises to about (0.966,
  // 0.258, 0). The blend weight y² ≈ 0.066 means the result is almost all sunContrib1.
  return InsertLines(
      l, a + 1,
      {Tabs(2, "sunNormal = normalize(float3(sunNormal.x, sunNormal.y * " + Converted(FLightPower) +
                   ", sunNormal.z));"),
       Tabs(2, "const float sunContrib1 = saturate(dot(sunNormal, normalize(sunDirection)));"),
       Tabs(2, "const float sunContrib2 = saturate(dot(runningNormal, normalize(sunDirection)));"),
       Tabs(2, "const float sunContrib = lerp(sunContrib1, sunContrib2, sunNormal.y * sunNormal.y);")});
}

// ---------------------------------------------------------------------------

TIncreaseParticleSizeWithDistance::TIncreaseParticleSizeWithDistance()
    : TModification(TFileNameType::tfParticleDraw, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_INCREASE PARTICLE SIZE WITH DIST",
                    "Increase particle size with distance") {
  // Multiplies modifiedScale in the particle shader; 1.1 makes the scale 10% larger than the
  // unmodified line.
  DeclareParameter("Size factor", FFactor, "Factor", "1.1",
                   "This factor specifies changes the particle size rendering depending on the "
                   "distance. The value 1 means default rendering, values greater than 1 increases "
                   "the particles, values smaller than one decreases the particles.");
}

std::string TIncreaseParticleSizeWithDistance::GetDescription() const {
  return "This tweak increases the particle size depending on the distance to the screen. This "
         "also affects a lot of runway lights which increases the distance visibility and the "
         "distance brightness";
}

std::string TIncreaseParticleSizeWithDistance::GetSubTitle() const {
  return "Increases particles in the distance. This can help to reduce flickering";
}

// Swaps the matched line for one that also multiplies by the factor and keeps the original
// trailing comment text.
bool TIncreaseParticleSizeWithDistance::Execute(TExecutionContext& context) {
  const int a = FindLine(
      *context.Lines,
      "modifiedScale *= fDistance; // multiply by distance to cancel out the perspective divide by w.",
      0);
  return a >= 0 && PutLine(*context.Lines, a,
                           Blanks(4, "modifiedScale *= fDistance * " + Converted(FFactor) +
                                         "; // multiply by distance to cancel out the perspective "
                                         "divide by w."));
}

// ---------------------------------------------------------------------------

TDynamicSpotLightsLighting::TDynamicSpotLightsLighting()
    : TModification(TFileNameType::tfFuncLibrary, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_DYNAMIC SPOT LIGHTS LIGHTING", "Dynamic Spot Lights") {
  // Used as the exponent applied to fDot in SpotLighting; at exactly one, no line is added.
  DeclareParameter("Angle Power", FAnglePower, "AnglePower", "1.0",
                   "This factor defines how quickly the intensity of spot lights get reduced "
                   "depending on the angle to the target surface, the light is pointing to. "
                   "Default value is 1.0. Values between 0.01 and 0.999 increases the light "
                   "intensity with 0.01 being the most powerfull one, values above 1.0 decreases "
                   "the power.");
}

std::string TDynamicSpotLightsLighting::GetDescription() const {
  return "This tweak allows to fine tune the spot lighting of the dynamic lights introduced in "
         "P3Dv4";
}

std::string TDynamicSpotLightsLighting::GetSubTitle() const {
  return "Changes the intensity curve of dynamic spot lights";
}

// Yields the converted exponent only when the context applies this modification and the value is
// not one; otherwise it yields nullopt.
std::optional<std::string> TDynamicSpotLightsLighting::PowerValue(const TExecutionContext& context) const {
  if (!context.Applies(this) || tweak_lines::IsNumberOne(FAnglePower)) return std::nullopt;
  return Converted(FAnglePower);
}

// The exponent line goes right after the #endif that closes the SHD_VERTICAL_NORMAL block inside
// SpotLighting. With fDot 0.5, a power of 0.5 gives 0.707 (brighter) and a power of 2 gives 0.25.
bool TDynamicSpotLightsLighting::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  const int a = FindLine(l, "void SpotLighting(const float3 vPositionWS,", 0);
  const int b = a < 0 ? -1 : FindLine(l, "#if defined(SHD_VERTICAL_NORMAL)", a);
  const int c = b < 0 ? -1 : FindLine(l, "#endif", b);
  if (c < 0) return false;
  // Anchors are still required, but a power of one succeeds without editing, because pow(x, 1)
  // would change nothing.
  if (tweak_lines::IsNumberOne(FAnglePower)) return true;
  return InsertLines(l, c + 1, {Blanks(8, "fDot = pow(fDot, " + Converted(FAnglePower) + ");")});
}

// ---------------------------------------------------------------------------

TAddMultipleTextureLookups::TAddMultipleTextureLookups()
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_ADD MULTIPLE TEXTURE LOOKUPS", "Add additional texture lookups") {}

std::string TAddMultipleTextureLookups::GetDescription() const {
  return "Without SSAA, texture aliasing can cause flickering. To reduce this effect, additional "
         "texture lookups are added to objects and the airpline (include the VC). The additional "
         "texture information is used to soften the textures a very small amount. As a result, "
         "textures will get blurred a tiny little bit - which reduces the flickering a tiny "
         "little bit. Note: the result will NOT have the same quality as SSAA, but it might be "
         "useful for some of you. It is a personal taste and should be tested. The performance "
         "hit depends on the age of your GPU.";
}

std::string TAddMultipleTextureLookups::GetSubTitle() const {
  return "Adds a tiny amount of blur to reduce flickering a little bit. This increases GPU usage.";
}

namespace {

// The four diagonal neighbours of a lookup ("txBase.Sample(samWrap,
// TexBase" without its closing parenthesis), weighted 0.07; the last line
// closes the sum and normalises it (1 + 4 x 0.07 = 1.28).
TLineList NeighbourLookups(int blanks, std::string_view sample) {
  // Offsets to the four diagonal texels, in the order used to build the lines; the same set
  // reappears in the shadow sampler.
  static constexpr std::string_view kOffsets[] = {"int2(-1, 1)", "int2( 1, 1)", "int2(-1,-1)",
                                                  "int2( 1,-1)"};
  TLineList lines;
  // Each line adds one offset sample times 0.07. The fourth line also closes the parenthesis that
  // the caller's first line opened and multiplies by 0.78125, which is 1 / 1.28.
  for (std::size_t i = 0; i < 4; ++i)
    lines.push_back(Blanks(blanks, "+ " + std::string(sample) + ", " + std::string(kOffsets[i]) +
                                       ") * 0.07" + (i == 3 ? ") * 0.78125f;" : "")));
  return lines;
}

}  // namespace

// Turns the base, detail and emissive texture lookups in the pixel shader into five-tap sums.
bool TAddMultipleTextureLookups::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kBase = "cBase = txBase.Sample(samWrap, TexBase);";
  constexpr std::string_view kDetail = "float4 cDetail = txDetail.Sample(samWrap, In.TexDetail);";
  constexpr std::string_view kEmissive =
      "const float4 cEmissive = txEmissive.Sample(samWrap, TexEmis);";
  // Size from before any edit, used only for the bounds checks.
  const int size = static_cast<int>(l.size());
  const int a = FindLine(l, kGeneralPS, 0);
  const int b = a < 0 ? -1 : FindLine(l, kBase, a);
  const int c = b < 0 ? -1 : FindLine(l, kEmissiveMaps, b);
  const int f = c < 0 ? -1 : FindLine(l, kEmissive, c);
  // The detail lookup is searched from the base lookup on its own, separate from the emissive
  // chain.
  const int u = b < 0 ? -1 : FindLine(l, kDetail, b);
  // The two lines after the base and emissive lookups are overwritten.
  if (f < 0 || u < 0 || b + 2 >= size || f + 2 >= size) return false;

  // Base texture; the sky keeps its single lookup.
  TLineList base = {Blanks(12, kBase), Blanks(12, "if (cb_mObjectType != (uint)1) {"),
                    Blanks(16, "cBase = (cBase")};
  // Objects other than type 1 get the wrap-sampler neighbour sum after the single lookup; type 1
  // keeps that single lookup.
  for (auto& line : NeighbourLookups(24, "txBase.Sample(samWrap, TexBase")) base.push_back(line);
  base.push_back(Blanks(12, "}"));
  base.push_back(Blanks(8, "#else"));
  base.push_back(Blanks(12, "cBase = (txBase.Sample(samClamp, TexBase)"));
  for (auto& line : NeighbourLookups(24, "txBase.Sample(samClamp, TexBase")) base.push_back(line);
  // The base lookup and the two lines after it are removed, and the new block, with its own #else
  // and clamp-sampler sum, takes their place.
  l.erase(l.begin() + b, l.begin() + b + 3);
  InsertLines(l, b, base);

  // Searched again because the base insert shifted every later index.
  const int detail = FindLine(l, kDetail, b);
  PutLine(l, detail, Blanks(12, "float4 cDetail = (txDetail.Sample(samWrap, In.TexDetail)"));
  // The overwritten detail line opens the sum, and these four lines close it.
  InsertLines(l, detail + 1, NeighbourLookups(24, "txDetail.Sample(samWrap, In.TexDetail"));

  // Guard and emissive lookup are found again after the earlier inserts; only this last insertion
  // decides the return value.
  const int e = FindLine(l, kEmissiveMaps, b);
  const int emissive = FindLine(l, kEmissive, e);
  TLineList lookups = {Blanks(16, "const float4 cEmissive = (txEmissive.Sample(samWrap, TexEmis)")};
  for (auto& line : NeighbourLookups(44, "txEmissive.Sample(samWrap, TexEmis")) lookups.push_back(line);
  lookups.push_back(Blanks(12, "#else"));
  lookups.push_back(Blanks(16, "const float4 cEmissive = (txEmissive.Sample(samClamp, TexEmis)"));
  for (auto& line : NeighbourLookups(44, "txEmissive.Sample(samClamp, TexEmis"))
    lookups.push_back(line);
  // As with the base lookup, three lines starting at the emissive lookup are replaced by the
  // wrap-sampler and clamp-sampler sums.
  l.erase(l.begin() + emissive, l.begin() + emissive + 3);
  return InsertLines(l, emissive, lookups);
}

// ---------------------------------------------------------------------------

TSoftenSolidShadowRendering::TSoftenSolidShadowRendering()
    : TModification(TFileNameType::tfShadowHeader, TGroupNameType::gnMarvotAdjust,
                    "MARVOT-MODE_SOFTEN SOLID SHADOWS", "Soften solid shadows") {}

std::string TSoftenSolidShadowRendering::GetDescription() const {
  return "This will modify the shadow texture lookup for solid shadows. It will increase the "
         "number of shadow texture texel fetches to soften them. This will reduce the performance "
         "- so only use it if you have quite a good GPU.";
}

std::string TSoftenSolidShadowRendering::GetSubTitle() const {
  return "Soften nearby shadows a little bit. Increases GPU usage";
}

namespace {

// The four weighted lookups of the ground PCF, by weight and offset suffix.
std::string GroundSum(std::string_view w, std::string_view function, std::string_view extra) {
  // w holds two digits, the u index and the v index. Example: "10" gives "sum += uw1 * vw0 *
  // SampleGroundShadowMap(base_uv, u1, v0, shadowMapSizeInv, cascadeIndex, depth);" with extra
  // appended after depth.
  const std::string u(1, w[0]), v(1, w[1]);
  return "sum += uw" + u + " * vw" + v + " * " + std::string(function) + "(base_uv, u" + u + ", v" +
         v + ", shadowMapSizeInv, cascadeIndex, depth" + std::string(extra) + ");";
}

// Order in which the four sum lines must appear, and the order in which they are regenerated.
constexpr std::string_view kSumWeights[] = {"00", "10", "01", "11"};

}  // namespace

// Adds a softened ground-shadow sampler, gives CalculateGroundPCF a pixelDepth parameter, splits
// its four sums by depth and passes pixelDepth at the call.
bool TSoftenSolidShadowRendering::Execute(TExecutionContext& context) {
  TLineList& l = *context.Lines;
  constexpr std::string_view kPCFCall =
      "percentLit *= CalculateGroundPCF(shadowMapTextureCoord, groundShadowTexCoordDDX, "
      "groundShadowTexCoordDDY, pixelCascadeIndex);";
  constexpr std::string_view kPCFParameters = "in float3 shadowTexCoordDDY, in int cascadeIndex)";
  const int a = FindLine(l,
                         "float SampleGroundShadowMap(float2 base_uv, float u, float v, float2 "
                         "shadowMapSizeInv, uint cascadeIdx, float depth)",
                         0);
  if (a < 0) return false;
  const int pcf = FindLine(
      l, "float CalculateGroundPCF( in float3 shadowTexCoord, in float3 shadowTexCoordDDX,", a);
  const int b = FindLine(
      l, "return txShadowDepth.SampleCmpLevelZero(samShadowCmp, float3(uv, cascadeIdx), z).r;", a);
  // The four sums are replaced as one block, so they must stand together.
  int sum = b < 0 ? -1 : FindLine(l, GroundSum(kSumWeights[0], "SampleGroundShadowMap", ""), b);
  for (int k = 1; k < 4 && sum >= 0; ++k) {
    const int next = FindLine(l, GroundSum(kSumWeights[k], "SampleGroundShadowMap", ""), sum);
    sum = next == sum + 1 ? next : -1;
  }
  // Everything is looked up before the first edit, the parameter line too.
  if (pcf < 0 || sum < 0 || FindLine(l, kPCFCall, a) < 0 || FindLine(l, kPCFParameters, b) < 0)
    return false;

  // The new sampler averages a centre tap and four diagonal taps. The diagonal taps compare
  // against depth minus samplingError, and the total is multiplied by 0.2, which is 1 / 5.
  TLineList function = {
      "float SampleGroundShadowMap2(float2 base_uv, float u, float v, float2 shadowMapSizeInv, "
      "uint cascadeIdx, float depth, float samplingError)",
      "{",
      "",
      Blanks(4, "const float z = depth;"),
      Blanks(4, "const float2 uv = base_uv + float2(u, v) * shadowMapSizeInv;"),
      "",
      Blanks(4, "return (txShadowDepth.SampleCmpLevelZero(samShadowCmp, float3(uv, cascadeIdx), z).r")};
  static constexpr std::string_view kOffsets[] = {"int2(-1, 1)", "int2( 1, 1)", "int2(-1,-1)",
                                                  "int2( 1,-1)"};
  for (std::size_t i = 0; i < 4; ++i)
    function.push_back(Blanks(10, "+ txShadowDepth.SampleCmpLevelZero(samShadowCmp, float3(uv, "
                                  "cascadeIdx), z - samplingError, " +
                                      std::string(kOffsets[i]) + ").r" +
                                      (i == 3 ? ") * 0.2;" : "")));
  function.push_back("}");
  function.push_back("");
  TLineList converted;
  for (const auto& line : function) converted.push_back(Converted(line));
  // Inserted at the old sampler's index, so the new function comes before it and every later
  // anchor moves down.
  InsertLines(l, a, converted);
  // There are thirteen inserted lines (seven fixed lines, four taps and the two closing lines), so
  // a return line at index 50 is now at 63.
  const int moved = b + static_cast<int>(converted.size());

  // Found from the shifted position; the check before the edits ensured that this line exists.
  PutLine(l, FindLine(l, kPCFParameters, moved),
          Blanks(4, "in float3 shadowTexCoordDDY, in int cascadeIndex, in float pixelDepth)"));

  // The four original sums are taken out as one block and rebuilt under a depth test.
  const int v = FindLine(l, GroundSum(kSumWeights[0], "SampleGroundShadowMap", ""), moved);
  // Pixels with depth below 60 use the new sampler with the sampling error capped at 0.01 by
  // min(); all others keep the four original sums.
  TLineList sums = {Blanks(4, "if (pixelDepth < 60) {"),
                    Blanks(8, "float finalFractionalSamplingError = min(fractionalSamplingError, 0.01f);")};
  for (const auto w : kSumWeights)
    sums.push_back(Blanks(8, GroundSum(w, "SampleGroundShadowMap2", ", finalFractionalSamplingError")));
  sums.push_back(Blanks(4, "} else {"));
  for (const auto w : kSumWeights) sums.push_back(Blanks(8, GroundSum(w, "SampleGroundShadowMap", "")));
  sums.push_back(Blanks(4, "}"));
  l.erase(l.begin() + v, l.begin() + v + 4);
  InsertLines(l, v, sums);

  // The call site is searched from a, which is not affected by the shift, and gains pixelDepth as
  // a fifth argument; this edit's result is what Execute returns.
  return PutLine(l, FindLine(l, kPCFCall, a),
                 Tabs(5, "percentLit *= CalculateGroundPCF(shadowMapTextureCoord, "
                         "groundShadowTexCoordDDX, groundShadowTexCoordDDY, pixelCascadeIndex, "
                         "pixelDepth);"));
}

// ---------------------------------------------------------------------------

void AddMarvotLightTweaks(TCatalogueEntries& entries) {
  // Each entry pairs a catalogue place with a factory that is given the catalogue builder.
  entries.push_back({34, [](TCatalogueBuilder&) { return MakeModification<TAutogenLightDistanceSize>(); }});
  entries.push_back({35, [](TCatalogueBuilder&) { return MakeModification<TAutogenLightPowerSmoothing>(); }});
  entries.push_back({36, [](TCatalogueBuilder&) { return MakeModification<TAdaptiveBloom>(); }});
  entries.push_back({37, [](TCatalogueBuilder&) { return MakeModification<TAlternateTerrainLighting>(); }});
  entries.push_back({38, [](TCatalogueBuilder&) {
                       return MakeModification<TIncreaseParticleSizeWithDistance>();
                     }});
  // Registered under a named place so that entry 40 can look this instance up.
  entries.push_back({kPlaceDynamicSpotLights,
                     [](TCatalogueBuilder&) { return MakeModification<TDynamicSpotLightsLighting>(); }});
  // The performance tweak receives a pointer to the spot-lights instance, which the builder
  // resolves from kPlaceDynamicSpotLights.
  entries.push_back({40, [](TCatalogueBuilder& builder) {
                       return MakeModification<TImproveDynamicLightingPerformance>(
                           &builder.At<TDynamicSpotLightsLighting>(kPlaceDynamicSpotLights));
                     }});
  entries.push_back({41, [](TCatalogueBuilder&) { return MakeModification<TAddMultipleTextureLookups>(); }});
  // The shadow-softening tweak is also registered under a named place constant rather than a
  // literal number.
  entries.push_back({kPlaceSoftenSolidShadows,
                     [](TCatalogueBuilder&) { return MakeModification<TSoftenSolidShadowRendering>(); }});
}

}  // namespace brelvan
