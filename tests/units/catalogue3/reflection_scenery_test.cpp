// Terrain and scenery in the reflection map: the LOD check of the
// preparation, the detail texture switch and the general tweak's checks.
#include <gtest/gtest.h>

#include "logic/tweaks_reflection_scenery.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::Logged;
using V = TP3DVersion;

TEST(ReflectionScenery, MaxTextureLodProbes) {
  // Each row gives a LOD value, whether Prepare accepts it and the single error it must log. The
  // bounds 9 and 19 pass, 8 and 20 fail the range check, and "14.5" and "" fail the integer check.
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
  auto terrain = MakeModification<TReflectionFixedTerrainRendering>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    test::SetParameter(*terrain, "Maxium Texture LOD in reflections", c.value);
    std::vector<Logged> log;
    // The callback also checks that every entry names the terrain tweak as its sender.
    TExecutionContext context(V::p3d43_0, [&](const void* sender, TLogEventType t, const std::string& m) {
      EXPECT_EQ(sender, terrain.get());
      log.push_back({t, m});
    });
    EXPECT_EQ(terrain->Prepare(context), c.passes);
    if (c.passes) {
      EXPECT_TRUE(log.empty());
    } else {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0].type, TLogEventType::eventError);
      EXPECT_EQ(log[0].msg, c.message);
    }
  }
}

TEST(ReflectionScenery, PresetKeysAndDefaults) {
  TModificationList list;
  // The preset sets only IsActive and MaxRenderDistance for the general tweak, so every other
  // value keeps its default.
  list.Load(platform::IniDocument::Parse("[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\n"
                                         "MaxRenderDistance=4000000.0f\n"));
  auto* general = list.FindByConfigKey("MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING");
  ASSERT_TRUE(general);
  EXPECT_TRUE(general->Active());
  EXPECT_EQ(test::Captions(*general), (std::vector<std::string>{"Emission Scale", "Max draw distance"}));
  platform::IniDocument out;
  general->Save(out);
  // EmissionScale is absent from the preset and saves as its default 1.5, while MaxRenderDistance
  // is written back verbatim, "f" suffix included.
  EXPECT_EQ(out.ValueOr(general->ConfigKey(), "EmissionScale", "?"), "1.5");
  EXPECT_EQ(out.ValueOr(general->ConfigKey(), "MaxRenderDistance", "?"), "4000000.0f");

  // The terrain section is missing from the preset, so the tweak stays inactive with its defaults:
  // the checkbox at "1" and the LOD at "14".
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

}  // namespace
}  // namespace brelvan
