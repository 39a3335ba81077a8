// The faster dynamic lights and the GGX preparation that runs after them,
// on the FuncLibrary.fxh of every version class of the shader corpus: the
// functions the performance tweak writes still carry every line the GGX
// preparation looks for.
#include <gtest/gtest.h>

#include <algorithm>

#include "logic/always.h"
#include "logic/text_file.h"
#include "logic/tweaks_marvot_light.h"
#include "logic/worker.h"
#include "test_support.h"

namespace brelvan {
namespace {

namespace fs = std::filesystem;

const std::pair<const char*, TP3DVersion> kVersions[] = {{"p3dGeneric", TP3DVersion::p3dGeneric},
                                                         {"p3d42_0", TP3DVersion::p3d42_0},
                                                         {"p3d43_0", TP3DVersion::p3d43_0}};

// The corpus file: its point and spot lights are the ones the simulator ships.
TLineList FuncLibrary(const char* version) {
  const fs::path file = ShaderFilePath(fs::path(VX_FIXTURE_SOURCE_DIR) / "shaders" / "corpus" / version,
                                       TFileNameType::tfFuncLibrary);
  return SplitLines(DecodeTextFile(test::ReadBytes(file)));
}

int Count(const TLineList& lines, std::string_view text) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

TEST(DynamicLightChain, FasterLightsKeepEveryGGXAnchor) {
  for (const auto& [version, p3d] : kVersions) {
    for (const bool spotPower : {false, true}) {
      SCOPED_TRACE(std::string(version) + (spotPower ? " with spot power" : ""));
      TLineList lines = FuncLibrary(version);
      ASSERT_FALSE(lines.empty());
      TExecutionContext context(p3d, nullptr);
      context.Lines = &lines;

      auto spot = MakeModification<TDynamicSpotLightsLighting>();
      TParameterList params;
      spot->CollectParameter(params);
      params[0]->SetValue(spotPower ? "0.5" : "1.0");
      spot->SetActive(true);
      auto fast = MakeModification<TImproveDynamicLightingPerformance>(spot.get());
      auto ggx = MakeModification<TAddGGXSpecularLighting>();
      ASSERT_TRUE(spot->Execute(context));
      ASSERT_TRUE(fast->Execute(context));
      ASSERT_TRUE(ggx->Execute(context));

      EXPECT_EQ(Count(lines, "float GetAttenuation2("), 1);
      EXPECT_EQ(Count(lines, "#if defined(SHD_DYNAMIC_LIGHTING_SPECULAR_GGX)"), 7);
      // The GGX computation lands inside the new functions, at their depth.
      EXPECT_EQ(Count(lines, std::string(16, ' ') + "vSpecular = lerp(pointLight.mDiffuse.xyz"), 1);
      EXPECT_EQ(Count(lines, std::string(20, ' ') + "vSpecular = lerp(spotLight.mDiffuse.xyz"), 1);
      EXPECT_EQ(Count(lines, std::string(20, ' ') + "fDot = pow(fDot, 0.5);"), spotPower ? 1 : 0);
      // Every "#if" still has its "#endif".
      int depth = 0;
      for (const auto& line : lines) {
        const std::string t = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        if (t.rfind("#if", 0) == 0) ++depth;
        if (t.rfind("#endif", 0) == 0) --depth;
        ASSERT_GE(depth, 0);
      }
      EXPECT_EQ(depth, 0);
    }
  }
}

}  // namespace
}  // namespace brelvan
