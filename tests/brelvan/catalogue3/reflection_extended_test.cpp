// The extended reflection tweak: its six preparation checks, the presets
// that keep only changed keys, and its place in the catalogue.
#include <gtest/gtest.h>

#include "logic/tweaks_reflection_extended.h"
#include "logic/tweaks_reflection_map.h"
#include "logic/worker.h"
#include "platform/ini_document.h"
#include "tweak_runner.h"

namespace brelvan {
namespace {

using test::Logged;
using V = TP3DVersion;

// Stand-ins for the six tweaks the extended reflection tweak looks at.
struct Fixture {
  // Index order matches the constructor arguments below, as the test messages show: 0 aircraft
  // lighting, 1 image based lighting, 2 alternate specular lighting, 3 general rendering, 4
  // terrain rendering, 5 cloud optimisation. Each is held by unique_ptr, so the objects keep their
  // addresses while the vector grows and the references the tweak keeps stay valid.
  std::vector<std::unique_ptr<TModification>> refs;
  // Declared after refs, so it is destroyed first and never outlives the six tweaks it refers to.
  std::unique_ptr<TMarvotAircraftPBR> tweak;
  Fixture() {
    for (int i = 0; i < 6; ++i) refs.push_back(MakeModification<TOptimizeCloudRenderingInReflections>());
    // Built only after all six entries exist, because it binds a reference to each one.
    tweak = MakeModification<TMarvotAircraftPBR>(*refs[0], *refs[1], *refs[2], *refs[3], *refs[4], *refs[5]);
    // This gives the baseline that passes every check with no message: everything on except index
    // 1, since the extended tweak requires image based lighting to be off.
    for (int i = 0; i < 6; ++i) refs[static_cast<std::size_t>(i)]->SetActive(i != 1);  // all but image based lighting
  }
  bool Prepare(std::vector<Logged>& log) {
    // No Lines are set on this context, so only the preparation checks run. Every logged event is
    // recorded with its type and text for the tests to compare.
    TExecutionContext context(V::p3d43_0, [&](const void*, TLogEventType t, const std::string& m) {
      log.push_back({t, m});
    });
    // An error makes this false. A warning alone leaves it true, as the cloud optimisation case
    // shows.
    return tweak->Prepare(context);
  }
};

// Each case breaks exactly one condition of the passing baseline, so exactly one message is
// expected per case.
TEST(ExtendedReflection, EachPreconditionHasItsOwnMessage) {
  const struct {
    const char* name;
    std::function<void(Fixture&)> breakIt;
    // The expected Prepare result. Only the cloud optimisation case expects true, because its
    // message is a warning rather than an error.
    bool passes;
    TLogEventType type;
    const char* message;
  } cases[] = {
      {"aircraft lighting off", [](Fixture& f) { f.refs[0]->SetActive(false); }, false, TLogEventType::eventError,
       "You must have \"Aircraft Lighting\" active to use the PBR rendering"},
      {"image based lighting on", [](Fixture& f) { f.refs[1]->SetActive(true); }, false, TLogEventType::eventError,
       "You must have \"Airaft Image Based Lighting\" disabled to use the PBR rendering. This tweak already has it "
       "included."},
      {"alternate specular off", [](Fixture& f) { f.refs[2]->SetActive(false); }, false, TLogEventType::eventError,
       "You must have \"Alternate Specular Lighting\" active to use the GGX specular methods"},
      {"highlights without GGX",
       [](Fixture& f) { test::SetParameter(*f.tweak, "Enable GGX specular", "0"); }, false,
       TLogEventType::eventError, "You must have \"Enable GGX Specular\" turned on to use the indirect specular lights"},
      {"general rendering off", [](Fixture& f) { f.refs[3]->SetActive(false); }, false, TLogEventType::eventError,
       "You must have \"Adjust General Rendering\" enabled to use the PBR shaders"},
      {"terrain rendering off", [](Fixture& f) { f.refs[4]->SetActive(false); }, false, TLogEventType::eventError,
       "You must have \"Adjust Terrain Rendering\" enabled to use the PBR shaders"},
      {"cloud optimisation off", [](Fixture& f) { f.refs[5]->SetActive(false); }, true, TLogEventType::eventWarning,
       "You don't have \"Optimize cloud reflections\" enabled, which is strongly advised when using dynamic "
       "reflections."},
  };
  {
    // The untouched baseline is checked first, which proves that any message inside the loop comes
    // from that case's single change.
    Fixture f;
    std::vector<Logged> log;
    EXPECT_TRUE(f.Prepare(log));
    EXPECT_TRUE(log.empty());
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, so the changes of earlier cases don't pile up.
    Fixture f;
    c.breakIt(f);
    std::vector<Logged> log;
    EXPECT_EQ(f.Prepare(log), c.passes);
    // ASSERT returns from the whole test, so a wrong count skips the remaining cases. It also
    // guards the log[0] reads below.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].type, c.type);
    EXPECT_EQ(log[0].msg, c.message);
  }
}

// Alternate specular lighting is off here, which alone gives an error. It passes because both GGX
// specular and the indirect highlights are off; turning off GGX alone would still fail on the
// highlights check.
TEST(ExtendedReflection, GGXOffWithoutHighlightsSkipsTheSpecularCheck) {
  Fixture f;
  f.refs[2]->SetActive(false);
  test::SetParameter(*f.tweak, "Enable GGX specular", "0");
  test::SetParameter(*f.tweak, "Add indirect specular highlights", "0");
  std::vector<Logged> log;
  EXPECT_TRUE(f.Prepare(log));
  EXPECT_TRUE(log.empty());
}

// Two errors (image based lighting on, general rendering off) and one warning (cloud optimisation
// off). Prepare logs all three instead of stopping at the first, and returns false because errors
// are present.
TEST(ExtendedReflection, EveryFailedCheckIsReported) {
  Fixture f;
  f.refs[1]->SetActive(true);
  f.refs[3]->SetActive(false);
  f.refs[5]->SetActive(false);
  std::vector<Logged> log;
  EXPECT_FALSE(f.Prepare(log));
  EXPECT_EQ(log.size(), 3u);
}

// The ini section name that the catalogue uses as this tweak's config key.
TEST(ExtendedReflection, PresetKeepsOnlyChangedKeys) {
  const std::string section = "MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING";
  TModificationList list;
  // Loading a section with only IsActive leaves every parameter at its default.
  list.Load(platform::IniDocument::Parse("[" + section + "]\nIsActive=1\n"));
  auto* tweak = list.FindByConfigKey(section);
  ASSERT_TRUE(tweak);
  EXPECT_TRUE(tweak->IsExtendedReflectionSwitch());

  platform::IniDocument saved;
  // With all parameters at their defaults, only IsActive is written.
  tweak->Save(saved);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(saved.SectionValues(section), (Pairs{{"IsActive", "1"}}));

  // The editor caption is set here, but it is saved under the key
  // WaterDropletsUpperOpacityThreshold.
  test::SetParameter(*tweak, "Water droplets upper opacity threshold", "0.2");
  platform::IniDocument changed;
  tweak->Save(changed);
  EXPECT_EQ(changed.SectionValues(section), (Pairs{{"IsActive", "1"}, {"WaterDropletsUpperOpacityThreshold", "0.2"}}));

  // A key back at its default leaves the section again.
  test::SetParameter(*tweak, "Water droplets upper opacity threshold", "0.3");
  // Saving again into the same document drops the key, so Save rewrites the section rather than
  // merging into it. The default here is 0.3.
  tweak->Save(changed);
  EXPECT_EQ(changed.SectionValues(section), (Pairs{{"IsActive", "1"}}));
}

// Separators show as "---" captions among the parameter rows.
TEST(ExtendedReflection, EditorRowsWithSeparators) {
  Fixture f;
  EXPECT_EQ(test::Captions(*f.tweak),
            (std::vector<std::string>{"---", "Sun Diffuse Factor", "Moon Diffuse Factor", "---", "Diffuse Mipmap Level",
                                      "Diffuse Ambient Occlusion", "Diffuse Normal Strength",
                                      "Daylight Constant Factor", "---", "Precipitation scale", "---",
                                      "Enable GGX specular", "---", "Add indirect specular highlights",
                                      "Add support for refractions", "---",
                                      "Water droplets upper opacity threshold"}));
}

TEST(ExtendedReflection, CatalogueLinksTheSixTweaks) {
  TModificationList list;
  std::vector<std::string> names;
  // A default-built list already holds the whole catalogue, in the order the window shows it.
  for (const auto* t : list.ItemPointers())
    if (t->GroupName() == TGroupNameType::gnReflections) names.push_back(t->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Stars Reflection Intensity", "Particle Reflection Size",
                                             "Adjust Terrain Rendering", "Adjust General Rendering",
                                             "Optimize cloud reflections", "Extended Reflection Rendering",
                                             "Fix General Projection", "Fix Clouds Projection",
                                             "Fix Terrain Projection", "Fix Particle Projection"}));

  // Only the aircraft lighting, the scenery tweaks and the cloud optimisation on: no message.
  list.Load(platform::IniDocument::Parse(
      "[LIGHTING_AIRCRAFT_LIGHTING]\nIsActive=1\n"
      "[MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING]\nIsActive=1\nSpecularExtendedLighting=0\n"
      "AddIndirectSpecularLights=0\n"
      "[MARVOT-REFLECTIONS_ADJUST REFLECTION GENERAL RENDERING]\nIsActive=1\n"
      "[MARVOT-REFLECTIONS_ADJUST REFLECTION TERRAIN RENDERING]\nIsActive=1\n"
      "[MARVOT-REFLECTIONS_OPTIMIZE CLOUD REFLECTIONS]\nIsActive=1\n"));
  // The extended tweak in the list is wired to the list's own tweaks, so Prepare sees the IsActive
  // states just loaded.
  auto* tweak = list.FindByConfigKey("MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING");
  ASSERT_TRUE(tweak);
  std::vector<Logged> log;
  TExecutionContext context(V::p3d43_0, [&](const void*, TLogEventType t, const std::string& m) {
    log.push_back({t, m});
  });
  // GGX and the indirect highlights are off in the loaded section, so alternate specular lighting
  // may stay off, and image based lighting is off by default.
  EXPECT_TRUE(tweak->Prepare(context));
  EXPECT_TRUE(log.empty());
  // Loading only this section puts every other tweak, and this tweak's own keys, back to their
  // defaults. Aircraft lighting, general and terrain rendering go off, and GGX comes back on,
  // which needs alternate specular lighting.
  list.Load(platform::IniDocument::Parse("[MARVOT-REFLECTIONS_MARVOT EXTENDED REFLECTION RENDERING]\nIsActive=1\n"));
  EXPECT_FALSE(tweak->Prepare(context));
  // The log was still empty after the first Prepare, so all five entries come from this call.
  EXPECT_EQ(log.size(), 5u);  // four errors and the cloud warning
}

}  // namespace
}  // namespace brelvan
