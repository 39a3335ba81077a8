// The HLSL the reflection tweaks write, compiled with glslang's HLSL front end
// inside small stubs that declare what the simulator's shaders provide. The
// extended reflection tweak runs on a compilable pixel shader, so its own
// edits (branches, moved lines, #if blocks) are compiled too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "logic/tweaks_lighting.h"
#include "logic/tweaks_reflection_extended.h"
#include "logic/tweaks_reflection_hlsl.h"
#include "logic/tweaks_reflection_map.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;
using V = TP3DVersion;

// One folder per test: ctest runs the tests of this program in parallel, and
// each rewrites the shared include in its SetUp.
fs::path WorkFolder() {
  // current_test_info() is null when no test is running, so WorkFolder may only be called from a
  // test body or its SetUp; name() is the test name without its suite.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return fs::path(VX_FIXTURE_BUILD_DIR) / "catalogue3" / "hlsl" / info->name();
}

// Simulator declarations every stub includes.
constexpr std::string_view kConstants = R"(struct DirectionalLight
{
    float3 mDirection;
    float  mPad0;
    float4 mDiffuse;
    float4 mAmbient;
};
struct PointLight
{
    float3 vPosition;
    float  fRange;
    float4 mDiffuse;
};
cbuffer cbMaterial : register(b2)
{
    float4 cb_cSpecular;
    float  cb_fSpecularPower;
    float  cb_fEnvironmentLevelScale;
    float  cb_fMaterialPrecipOffset;
    float  cb_fDetailBlendWeight;
};
cbuffer cbFrame : register(b3)
{
    DirectionalLight cb_mSun;
    DirectionalLight cb_mMoon;
    float  cb_mDayNightInterpolant;
    float  cb_fPrecipitationLevel;
    float  cb_Altitude;
    float  cb_SurfaceAlt;
    float  cb_mFogDensity;
    float3 cb_mFogColor;
    float3 cb_vEyePoint;
    uint   cb_mObjectType;
    float2 cb_DetailTextureOrigin;
};
Texture2D txBase : register(t0);
Texture2D txBump : register(t1);
Texture2D txSpecular : register(t2);
Texture2D txDetail : register(t3);
Texture2DArray txLandDetail : register(t4);
TextureCube txEnvironment : register(t5);
SamplerState samWrap : register(s0);
SamplerState samClamp : register(s1);
SamplerState samBump : register(s2);
StructuredBuffer<PointLight> pointLightBuffer : register(t20);
)";

// General.fx's pixel shader as far as the extended reflection tweak edits it;
// ACCUM marks the version's accumulator lines.
constexpr std::string_view kGeneralPS = R"(#include <ConstantBuffers.fxh>

float T_GGX(float3 N, float3 V, float3 L, float roughness0, float F0)
{
    float3 H = normalize(V + L);
    float a = max(roughness0 * roughness0, 0.001);
    float d = saturate(dot(N, H)) * saturate(dot(N, H)) * (a * a - 1.0) + 1.0;
    return saturate(dot(N, L)) * a * a / (3.14159 * d * d) * (F0 + (1.0 - F0) * pow(1.0 - saturate(dot(L, H)), 5.0));
}

void DynamicLighting(in StructuredBuffer<PointLight> lights, const float3 vPositionWS, const float3 vNormalWS,
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)
    in float3 specularBaseColor, in float3 specularNormal, in float specularReflectivity, in float specularRoughness,
#if defined(STUB_P43)
    inout float3 vAccumSpecLighting,
#endif
#else
    in float3 specularColor, in float specularPower, inout float3 vAccumSpecLighting,
#endif
#endif
    const float3 vEyeDirWS, out float3 vAccumDiffLighting)
{
    float3 L = normalize(lights[0].vPosition - vPositionWS);
    vAccumDiffLighting = lights[0].mDiffuse.xyz * saturate(dot(vNormalWS, L));
#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR) && defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX) && defined(STUB_P43)
    vAccumSpecLighting += specularBaseColor * T_GGX(specularNormal, vEyeDirWS, L, specularRoughness, specularReflectivity);
#elif defined(SHD_DYNAMIC_LIGHTING_SPECULAR) && !defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)
    vAccumSpecLighting += specularColor * pow(saturate(dot(reflect(-L, vNormalWS), vEyeDirWS)), specularPower);
#endif
}

float3 CalculateEnv(float3 vEyeDirWS, float3 vNormalWS)
{
    return txEnvironment.Sample(samClamp, reflect(-vEyeDirWS, vNormalWS)).xyz;
}

struct VS_OUTPUT
{
    float4 vPosition   : SV_POSITION;
    float4 cDiffuse    : COLOR0;
    float3 vPositionWS : TEXCOORD0;
    float3 vNormalWS   : TEXCOORD1;
    float2 TexBase     : TEXCOORD2;
    float2 TexBump     : TEXCOORD3;
    float2 TexDetail   : TEXCOORD4;
};

float4 PS(VS_OUTPUT In) : SV_TARGET
{
    float4 cBase = float4(1, 1, 1, 1);
#if defined(SHD_BASE)
    cBase = txBase.Sample(samWrap, In.TexBase);
#endif
    float4 cDetail = txDetail.Sample(samWrap, In.TexDetail);
    const float detailBlendWeight = max(min(1, cb_fDetailBlendWeight * cDetail.a), 0);
    float4 cSpecularMap = txSpecular.Sample(samWrap, In.TexBase);
    float3 vNormalWS = normalize(In.vNormalWS);
    float3 vEyeDirWS = normalize(cb_vEyePoint - In.vPositionWS);
    float4 cDiffuse;
    cDiffuse = In.cDiffuse;
    float3 cLighting = float3(0, 0, 0);
#if defined(SHD_DYNAMIC_LIGHTING)
    {
        float3 vDynamicDiffuse = float3(0, 0, 0);
ACCUM_OUTSIDE
            #if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
ACCUM_INSIDE
            float3 specularColor = cb_cSpecular.rgb;
            float specularPower = cb_fSpecularPower;
            #if defined(SHD_SPECULARMAP)
            specularColor *= cSpecularMap.rgb;
            #endif
            #endif
            DynamicLighting(pointLightBuffer,
                In.vPositionWS,
                vNormalWS,
            #if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
                specularColor,
                specularPower,
                accumSpecLighting,
            #endif
                vEyeDirWS,
                vDynamicDiffuse);
        cLighting += vDynamicDiffuse;
        #if defined(SHD_DYNAMIC_LIGHTING_SPECULAR)
        cLighting += accumSpecLighting;
        #endif
    }
#endif
    float shadowContrib = 1.0;
    float3 directionalDiffuse = float3(0, 0, 0);
        if (cb_mObjectType == 19)
            directionalDiffuse = saturate(cb_mSun.mAmbient.xyz + shadowContrib * cb_mSun.mDiffuse.xyz * saturate(dot(vNormalWS, cb_mSun.mDirection)));
        else
            directionalDiffuse = cb_mSun.mAmbient.xyz;
    float4 cColor = float4(cBase.rgb * (cLighting + directionalDiffuse), cBase.a);
        #if defined(SHD_SPECULAR)
            float3 cSpecularSun = cb_cSpecular.rgb * pow(saturate(dot(reflect(-cb_mSun.mDirection, vNormalWS), vEyeDirWS)), cb_fSpecularPower) * cb_mSun.mDiffuse.xyz;
            float3 cSpecularMoon = cb_cSpecular.rgb * pow(saturate(dot(reflect(-cb_mMoon.mDirection, vNormalWS), vEyeDirWS)), cb_fSpecularPower) * cb_mMoon.mDiffuse.xyz;
            #if defined(SHD_FRESNEL_SPECULAR)
            cSpecularSun *= 0.5;
            #endif
            float3 cSpecular = (cSpecularSun + cSpecularMoon) * shadowContrib;
                cColor.rgb += cSpecular;
        #endif //SHD_SPECULAR
        #if defined(SHD_ENV)
            float reflectionDiffuse = 1.0;
            float3 cReflection = CalculateEnv(vEyeDirWS, vNormalWS);
            cColor.rgb += cReflection * cb_fEnvironmentLevelScale * reflectionDiffuse;
        #endif //SHD_ENV
    cColor.rgb = lerp(cColor.rgb, cColor.rgb * cDetail.rgb, detailBlendWeight);
    return cColor;
}
)";

// Only the first occurrence is replaced: Replace("a X b X", "X", "y") gives "a y b X". If `from`
// is absent, find returns npos and std::string::replace throws std::out_of_range, so a stub whose
// marker is missing stops the test instead of compiling unchanged text.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Fills the two ACCUM markers of kGeneralPS per version. p3d43_0 gets a diffuse accumulator
// outside the specular #if and the specular one inside it. Every other version, p3dGeneric and
// p3d42_0 alike, gets the specular accumulator outside and an empty line inside.
TLineList GeneralStub(V v) {
  const std::string accum = "            float3 accumSpecLighting = float3(0, 0, 0);";
  std::string text(kGeneralPS);
  if (v == V::p3d43_0) {
    text = Replace(text, "ACCUM_OUTSIDE", "            float3 accumDiffuseLighting = float3(0, 0, 0);");
    text = Replace(text, "ACCUM_INSIDE", accum);
    // STUB_P43 selects the DynamicLighting signature and GGX sum that take inout
    // vAccumSpecLighting. Because it is prepended, every p3d43_0 line sits one below its place in
    // the other versions.
    text = "#define STUB_P43\n" + text;
  } else {
    text = Replace(text, "ACCUM_OUTSIDE", accum);
    text = Replace(text, "ACCUM_INSIDE", "");
  }
  return SplitLines(text);
}

// Creates the parent folders first. Binary mode writes the text byte for byte, and the default
// open mode truncates a file left by an earlier run.
void Write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Compiles entry PS of the file under each macro set; failures name the set
// and carry the compiler's output.
void ExpectCompiles(const fs::path& file, const std::vector<std::string>& macroSets) {
  // VX_GLSLANG is a build-time path; CMake leaves a "-NOTFOUND" value when find_program fails, and
  // the test then fails with the message below rather than being skipped.
  const std::string tool = VX_GLSLANG;
  ASSERT_FALSE(tool.empty() || tool.find("NOTFOUND") != std::string::npos)
      << "glslangValidator (glslang-tools) is needed to check the shader snippets";
  // n numbers the macro sets so each gets its own log and SPIR-V file: with three sets,
  // file.hlsl.0.log, .1.log and .2.log. n is incremented only after both names use it.
  int n = 0;
  for (const auto& macros : macroSets) {
    const fs::path log = file.string() + "." + std::to_string(n) + ".log";
    const fs::path spv = file.string() + "." + std::to_string(n++) + ".spv";
    // -D reads the input as HLSL, -S frag and -e PS compile PS as a fragment entry, -V emits
    // SPIR-V, and -I points at the file's folder, where SetUp wrote ConstantBuffers.fxh. Paths are
    // single-quoted for the shell.
    std::string command = "'" + tool + "' -D -S frag -e PS -V -I'" + file.parent_path().string() + "'";
    std::istringstream names(macros);
    // Each space-separated name becomes one -DNAME, so the empty set compiles the shader with no
    // feature macro defined.
    for (std::string name; names >> name;) command += " -D" + name;
    // stdout and stderr both go to the log, so a failure can show the compiler's diagnostics.
    command += " -o '" + spv.string() + "' '" + file.string() + "' > '" + log.string() + "' 2>&1";
    std::ifstream in;
    // The log is opened only after std::system returns, so it holds this run's output. EXPECT
    // rather than ASSERT lets every remaining macro set compile after one fails.
    const int rc = std::system(command.c_str());
    in.open(log);
    std::stringstream output;
    output << in.rdbuf();
    EXPECT_EQ(rc, 0) << file.filename() << " with [" << macros << "]\n" << output.str();
  }
}

// Macro sets passed to ExpectCompiles; the empty set is the bare shader. Names the stub itself
// never tests, such as SHD_BUMP or SHD_PRECIP_BLEND, matter only where a tweak's inserted lines
// test them.
const std::vector<std::string> kVariants = {
    "",
    "SHD_ENV",
    "SHD_ENV SHD_BASE SHD_BUMP SHD_SPECULAR SHD_FRESNEL_SPECULAR SHD_DYNAMIC_LIGHTING SHD_SPECULARMAP "
    "SHD_PRECIP_BLEND SHD_DETAIL SHD_DETAIL_ALPHA_AS_BLEND_MASK",
    "SHD_ENV SHD_BASE SHD_PRECIP_BLEND SHD_DYNAMIC_LIGHTING SHD_DYNAMIC_LIGHTING_SPECULAR "
    "SHD_BLENDENVBYINVBASEALPHA SHD_RENDERABLE_TRANSFORM SHD_PRECIP_OFFSET",
    "SHD_ENV SHD_BLENDENVBYSPECULARMAPALPHA SHD_AUTOGEN_TREE SHD_IR_ACTIVE SHD_SPECULAR",
    "SHD_DYNAMIC_LIGHTING SHD_DYNAMIC_LIGHTING_SPECULAR SHD_SPECULAR SHD_BASE SHD_PRECIP_BLEND",
};

class ExtendedReflectionHlsl : public ::testing::Test {
 protected:
  // Runs before each test, so the include exists in that test's own folder before any .hlsl there
  // is compiled.
  void SetUp() override { Write(WorkFolder() / "ConstantBuffers.fxh", kConstants); }
};

// Each of the 3 versions is combined with each of the 4 settings: the tweak runs on GeneralStub,
// and the result is written to its own file and compiled under every entry of kVariants, 12 files
// in all.
TEST_F(ExtendedReflectionHlsl, EditedPixelShaderCompilesInEveryVariant) {
  struct Setting {
    const char* name;
    const char* ggx;
    const char* highlights;
    const char* refractions;
  };
  // The three texts are passed unchanged to the parameters named on the SetParameter lines below,
  // in ggx, highlights, refractions order.
  const Setting settings[] = {{"defaults", "1", "1", "1"},
                              {"no-ggx", "0", "0", "1"},
                              {"no-refraction", "1", "0", "0"},
                              {"refraction-code-only", "1", "1", "2"}};
  // One instance fills all six dependencies of the extended tweak. Unlike the aircraft test, this
  // one never calls SetActive on it.
  auto alwaysOn = std::make_unique<TOptimizeCloudRenderingInReflections>();
  for (const V v : {V::p3dGeneric, V::p3d42_0, V::p3d43_0}) {
    for (const auto& s : settings) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(static_cast<int>(v)));
      // A fresh tweak per setting keeps one setting's parameter values out of the next run.
      auto tweak = MakeModification<TMarvotAircraftPBR>(*alwaysOn, *alwaysOn, *alwaysOn, *alwaysOn, *alwaysOn,
                                                        *alwaysOn);
      test::SetParameter(*tweak, "Enable GGX specular", s.ggx);
      test::SetParameter(*tweak, "Add indirect specular highlights", s.highlights);
      test::SetParameter(*tweak, "Add support for refractions", s.refractions);
      TLineList lines = GeneralStub(v);
      // ASSERT ends the test at the first version or setting the tweak refuses, since compiling
      // unedited lines would prove nothing.
      ASSERT_TRUE(test::RunTweak(*tweak, lines, v));
      std::string text;
      for (const auto& line : lines) text += line + "\n";
      // glslang resolves quoted includes only.
      text = Replace(text, "#include <ConstantBuffers.fxh>", "#include \"ConstantBuffers.fxh\"");
      // For example, setting no-ggx gives general-no-ggx-<n>.hlsl, where n is the version's
      // integer value, so no two runs share a file.
      const fs::path file = WorkFolder() / ("general-" + std::string(s.name) + "-" + std::to_string(static_cast<int>(v)) + ".hlsl");
      Write(file, text);
      ExpectCompiles(file, kVariants);
    }
  }
}

// The aircraft lighting tweak writes the aircraft branch that the extended
// tweak rewrites: both run on the simulator's direct-light call, with and
// without "Adjust VC only" and the object lighting before them.
TLineList SimulatorLightingStub(V v) {
  // The raw pattern must match GeneralStub's if/else exactly, or Replace throws. It swaps that
  // inline branch for a DirectionalLighting call, four stub floats and a shadowContrib block under
  // SHD_RECEIVE_SHADOWS.
  std::string text;
  for (const auto& line : GeneralStub(v)) text += line + "\n";
  text = Replace(text, R"(        if (cb_mObjectType == 19)
            directionalDiffuse = saturate(cb_mSun.mAmbient.xyz + shadowContrib * cb_mSun.mDiffuse.xyz * saturate(dot(vNormalWS, cb_mSun.mDirection)));
        else
            directionalDiffuse = cb_mSun.mAmbient.xyz;
)",
                 "\t\tDirectionalLighting(vNormalWS, shadowContrib, directionalDiffuse);\n"
                 "    float fStubA = 0.0;\n    float fStubB = 0.0;\n    float fStubC = 0.0;\n    float fStubD = 0.0;\n"
                 "#if !defined(SHD_BASE) && defined(SHD_RECEIVE_SHADOWS)\n    shadowContrib = 1.0;\n#endif\n");
  // The stub body reads only s; the parameter list just has to accept the call made above.
  text = Replace(text, "float4 PS(VS_OUTPUT In) : SV_TARGET",
                 "void DirectionalLighting(float3 n, float s, out float3 d) { d = s * cb_mSun.mDiffuse.xyz; }\n\n"
                 "float4 PS(VS_OUTPUT In) : SV_TARGET");
  // kGeneralPS has exactly one "return cColor;" followed by "}", at the end of PS, so the emissive
  // #if block and the comment line land just before it.
  text = Replace(text, "    return cColor;\n}",
                 "#if defined(SHD_ADDITIVE_EMISSIVEMAP) || defined(SHD_BLENDED_EMISSIVEMAP) || "
                 "defined(SHD_MULTIPLY_EMISSIVEMAP)\n    cColor.rgb += 0.1;\n#endif\n"
                 "    // Apply IR if active\n    return cColor;\n}");
  return SplitLines(text);
}

// Eight runs: versions p3dGeneric and p3d43_0, "Adjust VC only" off and on, and object lighting
// off and on. The three added macro sets define PS_NEEDS_TANSPACE, SHD_VERTICAL_NORMAL and
// SHD_RECEIVE_SHADOWS, which the stub and the checks below involve.
TEST_F(ExtendedReflectionHlsl, AircraftLightingBranchRewrittenCompiles) {
  auto alwaysOn = std::make_unique<TOptimizeCloudRenderingInReflections>();
  alwaysOn->SetActive(true);
  std::vector<std::string> variants = kVariants;
  variants.push_back("PS_NEEDS_TANSPACE SHD_SPECULAR");
  variants.push_back("SHD_ENV PS_NEEDS_TANSPACE SHD_BASE SHD_BUMP SHD_SPECULAR SHD_DYNAMIC_LIGHTING SHD_VERTICAL_NORMAL");
  variants.push_back("SHD_ENV SHD_RECEIVE_SHADOWS SHD_VERTICAL_NORMAL");
  for (const V v : {V::p3dGeneric, V::p3d43_0}) {
    for (const char* vcOnly : {"0", "1"}) {
      for (const bool objects : {false, true}) {
        const std::string name = std::string("aircraft-vc") + vcOnly + (objects ? "-objects-" : "-") +
                                 std::to_string(static_cast<int>(v));
        SCOPED_TRACE(name);
        // The aircraft tweak receives this pointer even when object lighting is off; only its
        // Active state changes between runs.
        auto objectLighting = MakeModification<TObjectLighting>();
        objectLighting->SetActive(objects);
        auto aircraft = MakeModification<TAircraftLighting>(objectLighting.get());
        aircraft->SetActive(true);
        test::SetParameter(*aircraft, "Adjust VC only", vcOnly);
        auto tweak = MakeModification<TMarvotAircraftPBR>(*aircraft, *alwaysOn, *alwaysOn, *alwaysOn, *alwaysOn,
                                                          *alwaysOn);
        // Tweaks run in order: object lighting (only when on), then aircraft lighting, then the
        // extended tweak on the result. Each ASSERT stops the run before compiling half-edited
        // lines.
        TLineList lines = SimulatorLightingStub(v);
        if (objects) {
          ASSERT_TRUE(test::RunTweak(*objectLighting, lines, v));
        }
        ASSERT_TRUE(test::RunTweak(*aircraft, lines, v));
        ASSERT_TRUE(test::RunTweak(*tweak, lines, v));
        // One aircraft condition, opened as a block, with the former lines under #else.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "\t\tif (cb_mObjectType == 19) {"), 1);
        EXPECT_EQ(test::CountContaining(lines, "if (cb_mObjectType == 19) directionalDiffuse"), 0);
        const int s = test::IndexOf(lines, "\t\tif (cb_mObjectType == 19) {");
        ASSERT_GE(s, 0);
        // The [branch] attribute is expected two lines above the condition, with one line between
        // them.
        EXPECT_EQ(lines[static_cast<std::size_t>(s - 2)], "        [branch]");
        if (std::string(vcOnly) == "1") {
          EXPECT_EQ(test::CountContaining(lines, "#if !defined(PS_NEEDS_TANSPACE)"), 2);  // the branch and the saturation
        }
        std::string text;
        for (const auto& line : lines) text += line + "\n";
        text = Replace(text, "#include <ConstantBuffers.fxh>", "#include \"ConstantBuffers.fxh\"");
        const fs::path file = WorkFolder() / (name + ".hlsl");
        Write(file, text);
        ExpectCompiles(file, variants);
      }
    }
  }
}

// The #if goes in at s, pushing the condition to s+1, its assignment to s+2 and "else" to s+3. The
// #endif inserted at s+3 therefore sits between the condition's body and its else.
TEST_F(ExtendedReflectionHlsl, AircraftBranchOfUnknownShapeIsRefusedUnchanged) {
  // A lone #endif between the condition and its "else" that is not the VC-only
  // construct: moving it would unbalance the file.
  auto alwaysOn = std::make_unique<TOptimizeCloudRenderingInReflections>();
  auto tweak = MakeModification<TMarvotAircraftPBR>(*alwaysOn, *alwaysOn, *alwaysOn, *alwaysOn, *alwaysOn, *alwaysOn);
  TLineList lines = GeneralStub(V::p3d43_0);
  const int s = test::IndexOf(lines, "        if (cb_mObjectType == 19)");
  ASSERT_GE(s, 0);
  lines.insert(lines.begin() + s, "#if defined(SHD_STUB)");
  lines.insert(lines.begin() + s + 3, "#endif");
  // The copy lets the check after the refused run prove that not one line was changed.
  const TLineList before = lines;
  EXPECT_FALSE(test::RunTweak(*tweak, lines, V::p3d43_0));
  EXPECT_EQ(lines, before);
}

TEST_F(ExtendedReflectionHlsl, SceneryFogAndFinalColourCompile) {
  // Terrain: the fog function above the cube-map pixel shader, its use below the emission.
  for (const auto fogUse : {reflection_hlsl::kTerrainFogUse, reflection_hlsl::kTerrainFogUse43}) {
    // The text is built with the quoted include already in place, so it needs no Replace before
    // compiling.
    std::string terrain = "#include \"ConstantBuffers.fxh\"\n" + std::string(reflection_hlsl::kFogFunction) + R"(
struct GS_OUTPUT
{
    float4 vPosition    : SV_POSITION;
    float4 TexBase      : TEXCOORD0;
    float3 vPosWS       : TEXCOORD1;
    float3 vLightAccum  : TEXCOORD2;
    float  fEyeDistance : TEXCOORD3;
};
float4 PS(GS_OUTPUT Input) : SV_TARGET
{
    float4 BaseColor = txBase.Sample(samWrap, Input.TexBase.xy);
    float3 EmissiveColor = txDetail.Sample(samWrap, Input.TexBase.zw).xyz;
    EmissiveColor = (EmissiveColor*EmissiveColor);
    BaseColor.xyz *= Input.vLightAccum;
    BaseColor.xyz += (EmissiveColor * cb_mDayNightInterpolant);
)" + std::string(fogUse) + "\n    return BaseColor;\n}\n";
    // A snippet under 200 characters is written as terrain43.hlsl and any longer one as
    // terrain.hlsl. The two names differ only while exactly one snippet is that short.
    const fs::path file = WorkFolder() / (fogUse.size() < 200 ? "terrain43.hlsl" : "terrain.hlsl");
    Write(file, terrain);
    // Each fog snippet compiles with no macro, with SHD_ADDITIVE, and with SHD_MULTIPLICATIVE
    // together with SHD_NO_FOG.
    ExpectCompiles(file, {"", "SHD_ADDITIVE", "SHD_MULTIPLICATIVE SHD_NO_FOG"});
  }

  // The cube-map pixel shader places kGeneralFinalColour after the alpha clip and before the
  // return. It compiles under four sets: none, SHD_PRELIT with SHD_ADDITIVE, SHD_MULTIPLICATIVE,
  // and SHD_NO_FOG.
  const std::string general = "#include \"ConstantBuffers.fxh\"\n" + std::string(reflection_hlsl::kFogFunction) + R"(
struct GS_OUTPUT
{
    float4 vPosition : SV_POSITION;
    float4 cDiffuse : COLOR0;
    float3 vPositionWS : TEXCOORD2;
    float  cAdditionalParameter : TEXCOORD4;
};
float4 PS(GS_OUTPUT In) : SV_TARGET
{
    float4 cColor = In.cDiffuse;
#if defined(SHD_ALPHA_TEST)
    clip(cColor.a - 0.5);
#endif //SHD_ALPHA_TEST
)" + std::string(reflection_hlsl::kGeneralFinalColour) + "\n    return cColor;\n}\n";
  const fs::path file = WorkFolder() / "general-cubemap.hlsl";
  Write(file, general);
  ExpectCompiles(file, {"", "SHD_PRELIT SHD_ADDITIVE", "SHD_MULTIPLICATIVE", "SHD_NO_FOG"});
}

}  // namespace
}  // namespace brelvan
