/*
 * Rewrites the pixel shader for object type 19 into the physically based path built from the
 * reflection_hlsl snippets, and registers the catalogue entries of the reflection group.
 * TMarvotAircraftPBR keeps eleven parameter strings that are tied by position to the kDefaults
 * table, which also supplies their keys for the editor rows and for saving; one more field is set
 * only in LoadDefaults. Prepare checks whether six other tweaks are applied. Execute fills the
 * snippet placeholders, then runs a chain of anchored edits inside a Transaction, so a missed
 * anchor leaves the file unchanged. Most edits search from the line the previous one found, so
 * their order matters.
 */
#include "logic/tweaks_reflection_extended.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "logic/tweaks_lighting.h"
#include "logic/tweaks_marvot_scattering.h"
#include "logic/tweaks_marvot_shadow.h"
#include "logic/tweaks_reflection_edit.h"
#include "logic/tweaks_reflection_hlsl.h"
#include "logic/tweaks_reflection_map.h"
#include "logic/tweaks_reflection_scenery.h"
#include "platform/ini_document.h"

namespace brelvan {
namespace {

using reflection_edit::Blanks;
using reflection_edit::Transaction;
using Lines = std::vector<std::string>;

// Keys in reading and writing order, with their defaults.
struct KeyDefault {
  // This key is used for the preset, for the saved configuration and for DeclareParameter; value
  // holds the default text.
  std::string_view key;
  std::string_view value;
};
// Rows are read by position: KeyIndex names them and DoSaveConfig pairs its field array with them,
// so a row inserted or moved here must be matched in both places.
constexpr KeyDefault kDefaults[] = {
    {"DiffuseMipmapLevel", "8.7"},
    {"DiffuseAmbientOcclusion",
     "(1.0 + (-0.1 + 0.1 * clamp((cb_Altitude - cb_SurfaceAlt) / 80, 0.0, 1.0)) * "
     "pow(saturate(-dot(vNormalWS, float3(0.0, 1.0, 0.0)) * 0.5 + 0.5), 1.5) * (saturate(colorDiffuseSun.g) * "
     "0.5 + 0.5))"},
    {"DiffuseNormalStrength", "0.3"},
    {"DiffuseDaylightConstantFactor", "0.3"},
    {"DiffuseSunFactor", "(1.15 + (1.0 - saturate(colorDiffuseSun.g)) * 1.0)"},
    {"DiffuseMoonFactor", "1.1"},
    {"IndirectSpecularPrecipScale", "1.0"},
    {"SpecularExtendedLighting", "1"},
    {"AddIndirectSpecularLights", "1"},
    {"AddSupportForRefractions", "1"},
    {"WaterDropletsUpperOpacityThreshold", "0.3"},
};
// Each enumerator is a row number in kDefaults; for example kSun is 4, which is the row of
// DiffuseSunFactor.
enum KeyIndex {
  kMipmap, kAmbientOcclusion, kNormalStrength, kDaylight, kSun, kMoon, kPrecipScale, kGGX,
  kIndirectSpecular, kRefractions, kDropletThreshold
};

std::string Default(KeyIndex index) { return std::string(kDefaults[index].value); }

std::string Convert(const std::string& value) { return TModification::ConvertShaderText(value); }

// Execute searches for this anchor twice: first for the dynamic light set-up test, later for the
// specular arguments of the DynamicLighting call.
constexpr std::string_view kSpecularTest = "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)";

std::string Normalized(const std::string& line) { return TModification::NormalizeWhitespace(line); }

// Returns the leading spaces and tabs of a line; "    #else" gives four spaces. A line of only
// blanks is returned whole, because find_first_not_of gives npos and substr then keeps everything.
std::string Indent(const std::string& line) { return line.substr(0, line.find_first_not_of(" \t")); }

// #if minus #endif over the lines [from, to).
int PreprocessorDepth(const TLineList& l, int from, int to) {
  int depth = 0;
  for (int i = from; i < to; ++i) {
    const std::string t = Normalized(l[static_cast<std::size_t>(i)]);
    // This is a prefix test: rfind at position 0 matches only at the start, so #ifdef and #ifndef
    // also count up, while #elif and #else change nothing.
    if (t.rfind("#if", 0) == 0) ++depth;
    if (t.rfind("#endif", 0) == 0) --depth;
  }
  // Zero means the range is balanced. For example, #if, #else, #endif gives 1 - 1 = 0, while a
  // lone #endif gives -1.
  return depth;
}

// With "Adjust VC only" the aircraft lighting writes its condition twice, in
// both branches of a PS_NEEDS_TANSPACE test:
//   #if !defined(PS_NEEDS_TANSPACE)
//   if (cb_mObjectType == 19) directionalDiffuse = <sun>
//   <moon>
//   #else
//   if (cb_mObjectType == 19)          <- S
//   <neutral>
//   #endif
//   else                               <- n
// Moving S+1..n-1 would move that #endif alone. The same choice with one
// condition and the test inside it moves as a balanced block:
//   if (cb_mObjectType == 19)
//   #if !defined(PS_NEEDS_TANSPACE) / directionalDiffuse = <sun> / <moon> / #else / <neutral> / #endif
//   else
// Returns false (nothing changed) for any other shape.
bool FoldVCOnlyBranch(TLineList& l, int& S, int n) {
  // The trailing space is part of the match. The sun line must therefore carry the condition
  // followed by a space, and cutting kCondition.size() characters leaves just the assignment.
  constexpr std::string_view kCondition = "if (cb_mObjectType == 19) ";
  // The shape needs four lines above S and exactly two between S and n (the neutral line and the
  // #endif), so n must equal S + 3.
  if (S < 4 || n != S + 3) return false;
  const auto at = [&](int i) -> std::string& { return l[static_cast<std::size_t>(i)]; };
  const std::string sun = at(S - 3).substr(Indent(at(S - 3)).size());
  if (Normalized(at(S - 4)) != "#if !defined(PS_NEEDS_TANSPACE)" || Normalized(at(S - 1)) != "#else" ||
      Normalized(at(S + 2)) != "#endif" || sun.rfind(kCondition, 0) != 0)
    return false;
  const std::string outer = Indent(at(S - 4));
  const std::string inner = Indent(at(S));
  // Seven new lines overwrite the seven old lines S-4 to S+2, so the line count is unchanged and n
  // still indexes the else. The #if, #else and #endif take the indent of S; the new condition
  // takes the indent of the old #if.
  const TLineList folded = {outer + "if (cb_mObjectType == 19)",
                            inner + "#if !defined(PS_NEEDS_TANSPACE)",
                            inner + sun.substr(kCondition.size()),
                            at(S - 2),
                            inner + "#else",
                            at(S + 1),
                            inner + "#endif"};
  std::copy(folded.begin(), folded.end(), l.begin() + (S - 4));
  // S now indexes the single condition line. The caller's range S+1 to n-1 then holds #if, sun,
  // moon, #else, neutral and #endif, which balance.
  S -= 4;
  return true;
}

}  // namespace

// Only the addresses of the six tweaks are kept, so they must outlive this one. The row helper
// takes both key and default from kDefaults, so editor rows, preset keys and saved keys all come
// from one table.
TMarvotAircraftPBR::TMarvotAircraftPBR(const TModification& AircraftLighting,
                                       const TModification& ImageBasedLighting,
                                       const TModification& AlternateSpecular,
                                       const TModification& FixGeneralRendering,
                                       const TModification& FixTerrainRendering,
                                       const TModification& FixCloudsRendering)
    : TModification(TFileNameType::tfGeneral, TGroupNameType::gnReflections,
                    "MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING", "Extended Reflection Rendering"),
      FAircraftLighting(&AircraftLighting),
      FImageBasedLighting(&ImageBasedLighting),
      FAlternateSpecular(&AlternateSpecular),
      FFixGeneralRendering(&FixGeneralRendering),
      FFixTerrainRendering(&FixTerrainRendering),
      FFixCloudsRendering(&FixCloudsRendering) {
  // Declared in the editor's order; the preset keys are the same set.
  auto row = [this](std::string label, std::string& field, KeyIndex key, std::string help, bool box = false) {
    DeclareParameter(std::move(label), field, std::string(kDefaults[key].key), Default(key), std::move(help), box);
  };
  DeclareHorizontalLine("Direct Diffuse Lighting");
  row("Sun Diffuse Factor", FDiffuseSunFactor, kSun, "Defines the angle power of the sun direct diffuse lighting");
  row("Moon Diffuse Factor", FDiffuseMoonFactor, kMoon, "Defines the angle power of the moon direct diffuse lighting");
  DeclareHorizontalLine("Indirect Diffuse Lighting");
  row("Diffuse Mipmap Level", FDiffuseMipmapLevel, kMipmap,
      "Defines the mipmap level used for the indirect diffuse lighting. Lower values will increase the "
      "sharpness of the indirect diffuse. You normally don't have to change this value.");
  row("Diffuse Ambient Occlusion", FDiffuseAmbientOcclusion, kAmbientOcclusion,
      "This method defines the ambient occlusion function used for the indirect diffuse lighting. A value of "
      "\"1.0\" deactivates this method. ");
  row("Diffuse Normal Strength", FDiffuseNormalStrength, kNormalStrength,
      "Defines the strength of diffuse lighting coming directly based on the surface normal in percent.");
  row("Daylight Constant Factor", FDiffuseDaylightConstantFactor, kDaylight,
      "Defines the strength of the default daylight ambient color used of the indirect diffuse in percent.");
  DeclareHorizontalLine("Indirect Specular Lighting");
  row("Precipitation scale", FIndirectSpecularPrecipScale, kPrecipScale,
      "This value specifies how much percipitation modifies the surface reflectivity and roughness. 0 "
      "disables the precipitation modification, 1 is default");
  DeclareHorizontalLine("Specular Lighting");
  // Passing true as the last argument declares a check-box row; Prepare and Execute read these
  // fields with CheckBoxTicked.
  row("Enable GGX specular", FSpecularExtendedLighting, kGGX,
      "If this option is checked, an alternate specular lighting algorithm gets used. Additionally, specular "
      "lighting will get activated for dynamic lights for specific parts of the scene",
      true);
  DeclareHorizontalLine("Enhancements");
  row("Add indirect specular highlights", FAddIndirectSpecularLights, kIndirectSpecular,
      "Adds highlights from indirect specular light sources. This will make the fuselage a bit more shiny but "
      "adds more light variation to it. You need to have GGX specular on",
      true);
  row("Add support for refractions", FAddSupportForRefractions, kRefractions,
      "Adds shader instructions to add support for refractions. The refractions must get activated for the "
      "specific parts in the lumvex",
      true);
  DeclareHorizontalLine("Refraction parameter");
  row("Water droplets upper opacity threshold", FWaterDropletsUpperOpacityThreshold, kDropletThreshold,
      "Defines the upper threshold when the water droplet opacity should reach its maxium value. Lower values "
      "will make droplets be more opaque, higher values more transparent. Don' go above 1.0 or below 0.02 with "
      "this value");
}

std::string TMarvotAircraftPBR::GetDescription() const {
  return "This is the main reflection tweak. It basically replaces the aircraft lighting with a PBR pipeline. "
         "The result will have some glitches because of limitations within the engine itself.";
}

std::string TMarvotAircraftPBR::GetSubTitle() const { return "Approximation of a PBR pipeline."; }

// The base defaults run first. The extra field is then set on every call, since nothing else here
// gives it a value.
void TMarvotAircraftPBR::LoadDefaults() {
  TModification::LoadDefaults();
  FEnhanceRoughnessWithBumpMap = "1";  // no preset key, no editor row
}

void TMarvotAircraftPBR::DoSaveConfig(platform::IniDocument& ini) const {
  // Entry i is written under kDefaults[i].key with kDefaults[i].value as its default, so this
  // array follows the table's order. FEnhanceRoughnessWithBumpMap is not listed and is never
  // saved.
  const std::string* fields[] = {&FDiffuseMipmapLevel,          &FDiffuseAmbientOcclusion,
                                 &FDiffuseNormalStrength,       &FDiffuseDaylightConstantFactor,
                                 &FDiffuseSunFactor,            &FDiffuseMoonFactor,
                                 &FIndirectSpecularPrecipScale, &FSpecularExtendedLighting,
                                 &FAddIndirectSpecularLights,   &FAddSupportForRefractions,
                                 &FWaterDropletsUpperOpacityThreshold};
  for (std::size_t i = 0; i < std::size(kDefaults); ++i)
    WriteConfigUnlessDefault(ini, kDefaults[i].key, *fields[i], kDefaults[i].value);
}

// Every check runs, so one call logs all unmet dependencies at once. Errors clear ok; the cloud
// check only logs a warning and leaves ok unchanged.
bool TMarvotAircraftPBR::Prepare(TExecutionContext& context) {
  bool ok = true;
  auto error = [&](const char* msg) {
    context.Log(this, TLogEventType::eventError, msg);
    ok = false;
  };
  if (!context.Applies(FAircraftLighting))
    error("You must have \"Aircraft Lighting\" active to use the PBR rendering");
  if (context.Applies(FImageBasedLighting))
    error("You must have \"Airaft Image Based Lighting\" disabled to use the PBR rendering. This tweak already "
          "has it included.");
  // With GGX ticked, only the alternate specular tweak is needed and the highlights box is not
  // checked. With GGX unticked, a ticked highlights box is an error.
  if (CheckBoxTicked(FSpecularExtendedLighting)) {
    if (!context.Applies(FAlternateSpecular))
      error("You must have \"Alternate Specular Lighting\" active to use the GGX specular methods");
  } else if (CheckBoxTicked(FAddIndirectSpecularLights)) {
    error("You must have \"Enable GGX Specular\" turned on to use the indirect specular lights");
  }
  if (!context.Applies(FFixGeneralRendering))
    error("You must have \"Adjust General Rendering\" enabled to use the PBR shaders");
  if (!context.Applies(FFixTerrainRendering))
    error("You must have \"Adjust Terrain Rendering\" enabled to use the PBR shaders");
  if (!context.Applies(FFixCloudsRendering))
    context.Log(this, TLogEventType::eventWarning,
                "You don't have \"Optimize cloud reflections\" enabled, which is strongly advised when using "
                "dynamic reflections.");
  return ok;
}

// Snippets are completed before the Transaction, so the lambda only searches and inserts on the
// work copy. Most searches start at the line the previous step found, so the steps must keep this
// order; any false return discards the whole copy.
bool TMarvotAircraftPBR::Execute(TExecutionContext& context) {
  // The p3d43_0 case changes the anchor of step 4 and adds its own accumSpecLighting declaration
  // and argument.
  const bool p43 = context.P3D == TP3DVersion::p3d43_0;
  const bool ggx = CheckBoxTicked(FSpecularExtendedLighting);

  std::string material(reflection_hlsl::kMaterial);
  // An unticked option empties its placeholder. In kMaterial each placeholder stands on its own
  // line, which then remains as a blank line.
  ReplaceAll(material, "{{MARVOT-MIXIN-BUMP-SPECULAR}}",
             CheckBoxTicked(FEnhanceRoughnessWithBumpMap) ? reflection_hlsl::kBumpMixin : "");
  ReplaceAll(material, "{{MARVOT-ADDIN-REFRACTION-NORMAL}}",
             CheckBoxTicked(FAddSupportForRefractions) ? reflection_hlsl::kRefractionNormal : "");
  ReplaceAll(material, "{{IndirectSpecularPrecipScale}}", Convert(FIndirectSpecularPrecipScale));

  std::string diffuse(reflection_hlsl::kIndirectDiffuse);
  ReplaceAll(diffuse, "{{DiffuseMipmapLevel}}", Convert(FDiffuseMipmapLevel));
  ReplaceAll(diffuse, "{{DiffuseAmbientOcclusion}}", Convert(FDiffuseAmbientOcclusion));
  ReplaceAll(diffuse, "{{DiffuseNormalStrength}}", Convert(FDiffuseNormalStrength));
  ReplaceAll(diffuse, "{{DiffuseDaylightConstantFactor}}", Convert(FDiffuseDaylightConstantFactor));
  ReplaceAll(diffuse, "{{DiffuseSunFactor}}", Convert(FDiffuseSunFactor));
  ReplaceAll(diffuse, "{{DiffuseMoonFactor}}", Convert(FDiffuseMoonFactor));

  // With refractions on, a blank line and the refraction lines are appended here, so step 11
  // inserts both in one block.
  Lines reflection = SplitLines(reflection_hlsl::kReflection);
  if (CheckBoxTicked(FAddSupportForRefractions)) {
    std::string refraction(reflection_hlsl::kRefraction);
    ReplaceAll(refraction, "{{WaterDropsUpperOpacityThreshold}}", Convert(FWaterDropletsUpperOpacityThreshold));
    reflection.emplace_back();
    for (auto& line : SplitLines(refraction)) reflection.push_back(std::move(line));
  }
  const bool highlights = CheckBoxTicked(FAddIndirectSpecularLights);

  return Transaction(context, [&](TLineList& l) {
    // 1. The refraction code may change the detail weight.
    const int weight = FindLine(l, "const float detailBlendWeight = max(min(1, cb_fDetailBlendWeight * cDetail.a), 0);", 0);
    if (weight >= 0)
      PutLine(l, weight, Blanks(8, "float detailBlendWeight = max(min(1, cb_fDetailBlendWeight * cDetail.a), 0);"));

    // 2. Environment-mapped variants always get the GGX dynamic specular.
    const int b = FindLine(l, "#include <ConstantBuffers.fxh>", 0);
    // From here on, every required anchor that is missing returns false.
    if (b < 0) return false;
    // The defines come before the include line, so the rest of the file sees them. Their #if skips
    // variants that already define the specular macro.
    if (ggx && !InsertLines(l, b,
                            {"#if !defined(SHD_DYNAMIC_LIGHTING_SPECULAR) && defined(SHD_ENV)",
                             Blanks(4, "#define SHD_DYNAMIC_LIGHTING_SPECULAR"),
                             Blanks(4, "#define SHD_DYNAMIC_LIGHTING_SPECULAR_GGX"), "#endif", ""}))
      return false;

    // 3. Material set-up.
    const int c = FindLine(l, "float4 PS(VS_OUTPUT In) : SV_TARGET", 0);
    // The material lines go right after the diffuse assignment found from the pixel shader's
    // signature, so the pbr values are declared before any later insertion reads them.
    const int d = c < 0 ? -1 : FindLine(l, "cDiffuse = In.cDiffuse;", c);
    if (d < 0 || !InsertLines(l, d + 1, SplitLines(material))) return false;

    // 4. and 5. Dynamic light normal and set-up.
    const int f = FindLine(l, p43 ? "float3 accumDiffuseLighting = float3(0, 0, 0);"
                                  : "float3 accumSpecLighting = float3(0, 0, 0);",
                           d);
    // This normal starts equal to vNormalWS. The set-up block may redirect it, and step 6 passes
    // it to the light call.
    if (f < 0 || !InsertLines(l, f + 1, {Blanks(12, "float3 vDynamicLightingNormal = vNormalWS;")})) return false;
    const int g = FindLine(l, kSpecularTest, f);
    if (g < 0) return false;
    // The original test now excludes GGX variants, which get the extended call arguments of step 6
    // instead.
    PutLine(l, g, Blanks(12, "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR) && !defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)"));
    const int h = FindLine(l, "#endif", g);
    if (h < 0) return false;
    // Only object types 14 to 17 in SHD_ENV variants take the pbr normal and a specular power
    // derived from roughness. On p3d43_0 an #elif adds the accumulator for the GGX variants.
    Lines setup = {Blanks(16, "#if defined(SHD_ENV)"),
                   Blanks(16, "if ((cb_mObjectType >= (uint)14) && (cb_mObjectType <= (uint)17))"), Blanks(16, "{")};
    for (auto& line : SplitLines(reflection_hlsl::kDynamicLightLines)) setup.push_back(std::move(line));
    setup.push_back(Blanks(16, "}"));
    setup.push_back(Blanks(16, "#endif"));
    if (p43) {
      setup.push_back(Blanks(12, "#elif defined(SHD_DYNAMIC_LIGHTING_SPECULAR) && defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)"));
      setup.push_back(Blanks(16, "float3 accumSpecLighting = float3(0, 0, 0);"));
    }
    if (!InsertLines(l, h + 1, setup)) return false;

    // 6. The dynamic light call.
    const int D = FindLine(l, "DynamicLighting(pointLightBuffer,", h);
    const int E = D < 0 ? -1 : FindLine(l, "vNormalWS,", D);
    if (E < 0) return false;
    PutLine(l, E, Blanks(16, "vDynamicLightingNormal,"));
    const int G = FindLine(l, kSpecularTest, E);
    if (G < 0) return false;
    // GGX variants pass the base colour and the pbr values, plus accumSpecLighting on p3d43_0. The
    // original arguments stay between the new #else and the #endif inserted just before the next
    // existing #endif.
    Lines arguments = {Blanks(16, "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)"), Blanks(16, "cBase.xyz,")};
    for (auto& line : SplitLines(reflection_hlsl::kGGXArguments)) arguments.push_back(std::move(line));
    if (p43) arguments.push_back(Blanks(16, "accumSpecLighting,"));
    arguments.push_back(Blanks(16, "#else"));
    if (!InsertLines(l, G + 1, arguments)) return false;
    const int O = FindLine(l, "#endif", G);
    if (O < 0 || !InsertLines(l, O, {Blanks(16, "#endif")})) return false;

    // 7. The aircraft branch of the aircraft lighting tweak.
    int S = FindLine(l, "if (cb_mObjectType == 19)", O);
    const int n = S < 0 ? -1 : FindLine(l, "else", S);
    if (n < 0) return false;
    // The body between S and n is moved as a block, so it must balance. An unbalanced body is
    // accepted only when FoldVCOnlyBranch rewrites it, which also moves S.
    if (PreprocessorDepth(l, S + 1, n) != 0 && !FoldVCOnlyBranch(l, S, n)) return false;
    const Lines moved(l.begin() + S + 1, l.begin() + n);
    l.erase(l.begin() + S + 1, l.begin() + n);
    // After the erase, l[S] is the condition and l[S+1] the else. The steps below give, from S:
    // condition {, #if SHD_ENV, diffuse lines, #else, moved body, #endif, }, else. The "}" goes in
    // first and the three directives push it down; the moved lines enter at S+3 before #endif and
    // the diffuse lines at S+2 before #else. SHD_ENV variants thus run the new diffuse, while the
    // others keep the old body.
    l[static_cast<std::size_t>(S)] += " {";
    InsertLines(l, S + 1, {Blanks(8, "}")});
    InsertLines(l, S + 1, {Blanks(10, "#if defined(SHD_ENV)"), Blanks(10, "#else"), Blanks(10, "#endif")});
    InsertLines(l, S + 3, moved);
    InsertLines(l, S + 2, SplitLines(diffuse));
    InsertLines(l, S, {Blanks(8, "#if defined(SHD_ENV)"), Blanks(8, "[branch]"), Blanks(8, "#endif")});
    // The three lines above moved the condition down, so S again indexes it as the start of later
    // searches.
    S += 3;

    // 8. GGX sun and moon specular.
    if (ggx) {
      // This step runs only with GGX. The specular block also opens for SHD_ENV variants, and the
      // GGX sun and moon terms go after the #endif that follows the fresnel test.
      const int p = FindLine(l, "#if defined(SHD_SPECULAR)", S);
      if (p < 0) return false;
      PutLine(l, p, Blanks(8, "#if defined(SHD_SPECULAR) || defined(SHD_ENV)"));
      const int fresnel = FindLine(l, "#if defined(SHD_FRESNEL_SPECULAR)", p);
      const int k = fresnel < 0 ? -1 : FindLine(l, "#endif", fresnel);
      if (k < 0) return false;
      Lines specular = {Blanks(12, "#if defined(SHD_ENV)")};
      for (auto& line : SplitLines(reflection_hlsl::kGGXSpecular)) specular.push_back(std::move(line));
      specular.push_back(Blanks(12, "#endif"));
      if (!InsertLines(l, k + 1, specular)) return false;
    }

    // 9. and 10. Direct specular, added after the reflection; indirect highlights.
    const int a2 = FindLine(l, "cColor.rgb += cSpecular;", S);
    if (a2 < 0) return false;
    // The direct specular is no longer added here but stored, so the highlights can add to it and
    // step 13 adds it after the reflection.
    PutLine(l, a2, Blanks(16, "float3 finalDirectSpecular = cSpecular;"));
    if (highlights && !InsertLines(l, a2 + 1, SplitLines(reflection_hlsl::kIndirectSpecular))) return false;

    // 11. The aircraft's reflection; the simulator's lines serve every other object.
    const int a3 = FindLine(l, "#endif //SHD_SPECULAR", a2);
    const int r = a3 < 0 ? -1 : FindLine(l, "float3 cReflection = CalculateEnv(vEyeDirWS, vNormalWS);", a3);
    if (r < 0) return false;
    // Four lines open the pbr branch and its else. The simulator's reflection lines from r onward
    // land in the else, which the } after e2 closes. The new reflection fills the gap between {
    // and } else {, at r+3.
    InsertLines(l, r,
                {Blanks(12, "[branch]"), std::string(reflection_hlsl::kReflectionCondition), Blanks(12, "{"),
                 Blanks(12, "} else {")});
    const int e2 = FindLine(l, "cColor.rgb += cReflection * cb_fEnvironmentLevelScale * reflectionDiffuse;", r);
    if (e2 < 0 || !InsertLines(l, e2 + 1, {Blanks(12, "}")})) return false;
    InsertLines(l, r + 3, reflection);

    // 13. The direct specular joins after the reflection.
    const int u = FindLine(l, "#endif //SHD_ENV", r);
    // The #if matches step 8. finalDirectSpecular is declared inside the specular block, which
    // includes SHD_ENV variants only with GGX, so its use is guarded the same way.
    return u >= 0 &&
           InsertLines(l, u + 1,
                       {"", Blanks(8, ggx ? "#if defined(SHD_SPECULAR) || defined(SHD_ENV)" : "#if defined(SHD_SPECULAR)"),
                        Blanks(12, "cColor.rgb += finalDirectSpecular;"), Blanks(8, "#endif"), ""});
  });
}

// ---------------------------------------------------------------------------

void AddReflectionTweaks(TCatalogueEntries& entries) {
  // Each entry pairs a catalogue place with a factory; only the extended reflection factory uses
  // the builder.
  entries.push_back({56, [](TCatalogueBuilder&) { return MakeModification<TAdjustStarsInReflectionMap>(); }});
  entries.push_back(
      {57, [](TCatalogueBuilder&) { return MakeModification<TAdjustReflectionionEmissionParticles>(); }});
  entries.push_back({kPlaceReflectionTerrainRendering,
                     [](TCatalogueBuilder&) { return MakeModification<TReflectionFixedTerrainRendering>(); }});
  entries.push_back({kPlaceReflectionGeneralRendering,
                     [](TCatalogueBuilder&) { return MakeModification<TReflectionFixGeneralRendering>(); }});
  entries.push_back({kPlaceOptimizeCloudReflections,
                     [](TCatalogueBuilder&) { return MakeModification<TOptimizeCloudRenderingInReflections>(); }});
  // The builder resolves the six dependencies by place, so those places must be available when
  // this factory runs. All six are passed in the constructor's order.
  entries.push_back({kPlaceExtendedReflectionRendering, [](TCatalogueBuilder& builder) {
                       return MakeModification<TMarvotAircraftPBR>(
                           builder.At(kPlaceAircraftLighting), builder.At(kPlaceImageBasedAircraftLighting),
                           builder.At(kPlaceAlternateSpecularLighting), builder.At(kPlaceReflectionGeneralRendering),
                           builder.At(kPlaceReflectionTerrainRendering), builder.At(kPlaceOptimizeCloudReflections));
                     }});
  entries.push_back({62, [](TCatalogueBuilder&) { return MakeModification<TFixReflectionProjectionGeneral>(); }});
  entries.push_back({63, [](TCatalogueBuilder&) { return MakeModification<TFixReflectionProjectionCloud>(); }});
  entries.push_back({64, [](TCatalogueBuilder&) { return MakeModification<TFixReflectionProjectionTerrain>(); }});
  entries.push_back({65, [](TCatalogueBuilder&) { return MakeModification<TFixReflectionProjectionParticle>(); }});
}

}  // namespace brelvan
