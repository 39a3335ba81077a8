// Every value the level editor offers on each level object kind, typed once,
// saved with the object's record and read back: the value the editor shows
// afterwards is the one it showed after the typing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "Engine/engine/VEDynamicLight.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/view/VEStandardPasses.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {

using T = TVEEditorValueType;

// Values of no place in the record, as "kind: path" (left as they are): a
// glow's current intensity, the CSG settings, the lens flare's gradients and
// a joint's stiffness.
const std::set<std::string> kNotStored = {
    "TVELSpotLight: Light Colors/Glow Settings/Intensity",
    "TVELPointLight: Light Colors/Glow Settings/Intensity",
    "TVELevelCSGBoolean: CSG/Operation",
    "TVELevelCSGBoolean: CSG/Invert result",
    "TVELevelCSGBoolean: CSG/Bounding Volume/Include",
    "TVELevelCSGBoolean: CSG/Bounding Volume/Invert Bounding",
    "TVELPostEffectLensflare: Lensflare/Colors/Glow/From",
    "TVELPostEffectLensflare: Lensflare/Colors/Glow/To",
    "TVELPostEffectLensflare: Lensflare/Colors/Ring/From",
    "TVELPostEffectLensflare: Lensflare/Colors/Ring/To",
    "TVELPostEffectLensflare: Lensflare/Colors/Streaks/From",
    "TVELPostEffectLensflare: Lensflare/Colors/Streaks/To",
    "TVELPostEffectLensflare: Lensflare/Colors/Rays/From",
    "TVELPostEffectLensflare: Lensflare/Colors/Rays/To",
    "TVELPostEffectLensflare: Lensflare/Colors/Secondaries/From",
    "TVELPostEffectLensflare: Lensflare/Colors/Secondaries/To",
    "TVELPhysicBallJoint: Physics/Stiffness",
    "TVELPhysicHingeJoint: Physics/Stiffness",
    "TVELPhysicUniversalJoint: Physics/Stiffness",
};

// The kinds of value typed and compared here; the others are pickers of
// library items or lists edited in place, which have tests of their own.
bool Typed(const std::string& line) {
  // Matches on the kind word at the end of an entry line, with its leading space, so a line counts
  // only when its last word is exactly one of these kinds.
  for (const char* kind : {" Boolean", " Int32", " Int64", " Float", " Double", " String", " TVECollisionTypes",
                           " TVEVectorOrder", " TVELensflareElements", " TVECSGType", " TVELPrimitivePostEffectType",
                           " TVETextureSize", " Vec2", " Vec3", " Vec4", " TVEMaterial", " TVERenderPass"})
    if (line.ends_with(kind)) return true;
  return false;
}

// Gives the number of floats for vector and float kinds and 0 otherwise. Type and Shown test this
// first, so a nonzero count always takes the float path before any other suffix is checked.
int FloatsOf(const std::string& line) {
  if (line.ends_with(" Vec2")) return 2;
  if (line.ends_with(" Vec3")) return 3;
  if (line.ends_with(" Vec4")) return 4;
  return line.ends_with(" Float") ? 1 : 0;
}

class LevelEditorValuesTest : public ::testing::Test {
 protected:
  // Registration runs before the engine and each object are made, so every kind the class list
  // offers can be built by its factory.
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterLevelLightClasses();
    RegisterCurveObjectClasses();
    RegisterCSGObjectClasses();
    RegisterAnimationClasses();
    RegisterWorldServices();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    // This material and the pass below are what Type writes into material and pass entries. Shown
    // then reports them by Name(), so a value that survives the round trip shows as the same name.
    material = engine->Material().Add("typed");
    pass = engine->RenderPass().AddByClass("RenderPass:Typed", [] { return std::make_unique<TVECallBackPass>(); });
  }

  // A value unlike the one shown, of the entry's kind.
  void Type(const test::TRecordedEntry& e) {
    const std::string& line = e.Line;
    void* v = e.Value;
    if (const int n = FloatsOf(line)) {
      auto* f = static_cast<float*>(v);
      const float typed[4] = {0.25f, 0.5f, 0.75f, 0.125f};
      // Each component takes the fixed value for its slot unless it already holds it, so the
      // result always differs from what was shown. For example, a Vec3 of (0, 0.5, 1) becomes
      // (0.25, 2.5, 0.75).
      for (int i = 0; i < n; ++i) f[i] = f[i] == typed[i] ? typed[i] + 2 : typed[i];
    } else if (line.ends_with(" Boolean")) {
      *static_cast<bool*>(v) = !*static_cast<bool*>(v);
    } else if (line.ends_with(" Int32")) {
      auto& i = *static_cast<std::int32_t*>(v);
      // Toggles between 7 and 9, and any other starting value becomes 7, so the typed value never
      // equals the shown one.
      i = i == 7 ? 9 : 7;
    } else if (line.ends_with(" TVETextureSize")) {
      auto& i = *static_cast<std::int32_t*>(v);
      // Stays on the 32/64 pair, so the typed value is a texture size and never the one already
      // shown.
      i = i == 32 ? 64 : 32;
    } else if (line.ends_with(" Int64")) {
      *static_cast<std::int64_t*>(v) += 7;
    } else if (line.ends_with(" Double")) {
      auto& d = *static_cast<double*>(v);
      // Same toggle as the integers: 2.375 and 3.625 are exact in binary, so the %.6g text in
      // Shown compares without rounding noise.
      d = d == 2.375 ? 3.625 : 2.375;
    } else if (line.ends_with(" String")) {
      *static_cast<std::string*>(v) += "typed";
    } else if (line.ends_with(" TVECollisionTypes")) {
      *static_cast<std::uint32_t*>(v) ^= 0x6;
    } else if (line.ends_with(" TVEMaterial")) {
      *static_cast<TVEMaterial**>(v) = material;
    } else if (line.ends_with(" TVERenderPass")) {
      *static_cast<TVERenderPass**>(v) = pass;
    } else {  // the one-byte kinds
      auto& b = *static_cast<std::uint8_t*>(v);
      // The one-byte kinds are enums such as TVECSGType. Toggling between 1 and 2 keeps the value
      // small and always changes it.
      b = b == 1 ? 2 : 1;
    }
  }

  // The value as text, floats to six significant digits.
  static std::string Shown(const test::TRecordedEntry& e) {
    const std::string& line = e.Line;
    const void* v = e.Value;
    char text[64];
    std::string out;
    if (const int n = FloatsOf(line)) {
      for (int i = 0; i < n; ++i) {
        const float f = static_cast<const float*>(v)[i];
        // Prints -0 and 0 both as 0, so a sign lost or gained on zero in the round trip is not
        // reported as a lost value.
        std::snprintf(text, sizeof text, "%.6g ", f == 0 ? 0.0 : static_cast<double>(f));
        out += text;
      }
      return out;
    }
    if (line.ends_with(" Boolean")) return *static_cast<const bool*>(v) ? "true" : "false";
    if (line.ends_with(" Int32") || line.ends_with(" TVETextureSize"))
      return std::to_string(*static_cast<const std::int32_t*>(v));
    if (line.ends_with(" Int64")) return std::to_string(*static_cast<const std::int64_t*>(v));
    if (line.ends_with(" Double")) {
      // Some are kept as a float factor of the transform.
      std::snprintf(text, sizeof text, "%.6g", *static_cast<const double*>(v));
      return text;
    }
    if (line.ends_with(" String")) return *static_cast<const std::string*>(v);
    if (line.ends_with(" TVECollisionTypes")) return std::to_string(*static_cast<const std::uint32_t*>(v));
    if (line.ends_with(" TVEMaterial")) {
      const TVEMaterial* m = *static_cast<TVEMaterial* const*>(v);
      return m ? m->Name() : "nil";
    }
    if (line.ends_with(" TVERenderPass")) {
      const TVERenderPass* p = *static_cast<TVERenderPass* const*>(v);
      return p ? p->Name() : "nil";
    }
    // The fallback matches Type's last branch: every typed kind not tested above is read as one
    // unsigned byte.
    return std::to_string(*static_cast<const std::uint8_t*>(v));
  }

  // A new object of the kind; a light's glow has a material (without one it
  // is off whatever was typed).
  std::unique_ptr<TVELObject> Make(const TVELObjectClassEntity& kind) {
    std::unique_ptr<TVELObject> o = kind.Factory(engine.get());
    // Only lights whose Light() is non-null get the glow material. Other kinds come back from
    // their factory untouched.
    if (auto* light = dynamic_cast<TVELLight*>(o.get()); light && light->Light())
      light->Light()->Glow().Material = material;
    return o;
  }

  // Saved and read back, then applied as a level load applies its objects.
  std::unique_ptr<TVELObject> RoundTrip(const TVELObject& o) {
    TMemoryStream stream;
    o.SaveToStream(stream, false);
    // The stream is rewound after writing, so FromStream reads the record from its start.
    stream.SetPosition(0);
    std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, engine.get(), nullptr);
    // FromStream may return null. Apply runs only on a real object, and the test then asserts that
    // one came back.
    if (back) back->Apply(false, true);
    return back;
  }

  // The engine is rebuilt in each SetUp. material and pass are the handles its Add calls returned.
  std::unique_ptr<TVEEngineData> engine;
  TVEMaterial* material = nullptr;
  TVERenderPass* pass = nullptr;
};

TEST_F(LevelEditorValuesTest, EachTypedValueSurvivesSaveAndLoad) {
  const TVELObjectClassList& list = TVELObjectClassList::Instance();
  std::vector<std::string> lost;
  int checked = 0;
  for (int k = 0; k < list.Count(); ++k) {
    const TVELObjectClassEntity& kind = *list.Items(k);
    // The entries the editor shows for a fresh object of the kind.
    std::vector<std::string> lines;
    {
      // The probe only lists which entries to test. Each entry below is typed on a fresh object,
      // so no earlier typing can leak into the next record.
      std::unique_ptr<TVELObject> probe = Make(kind);
      test::TVERecordingPropertyEditor editor;
      probe->PublishProperties(nullptr, editor);
      // Keeps lines that begin with "property " and end in a typed kind. The prefix test is rfind
      // at position 0.
      for (const std::string& line : editor.ShownLines())
        if (line.rfind("property ", 0) == 0 && Typed(line)) lines.push_back(line);
    }
    for (const std::string& line : lines) {
      SCOPED_TRACE(kind.Name + ": " + line);
      std::unique_ptr<TVELObject> object = Make(kind);
      test::TVERecordingPropertyEditor editor;
      object->PublishProperties(nullptr, editor);
      // Entries are matched by their whole line. The same line is looked up again after the round
      // trip, so its path and kind must both be unchanged.
      const auto entry = std::find_if(editor.Entries.begin(), editor.Entries.end(),
                                      [&](const test::TRecordedEntry& e) { return e.Line == line; });
      ASSERT_NE(entry, editor.Entries.end());
      Type(*entry);
      // The setter, when an entry has one, runs after the raw value is written, so the object
      // takes in the typed value before it is shown and saved.
      if (entry->Setter) entry->Setter();
      // The text is taken after the setter, so the comparison is against what the editor shows
      // after typing, not the raw write.
      const std::string typed = Shown(*entry);
      std::unique_ptr<TVELObject> back = RoundTrip(*object);
      ASSERT_NE(back, nullptr);
      test::TVERecordingPropertyEditor after;
      back->PublishProperties(nullptr, after);
      const auto again = std::find_if(after.Entries.begin(), after.Entries.end(),
                                      [&](const test::TRecordedEntry& e) { return e.Line == line; });
      ASSERT_NE(again, after.Entries.end());
      ++checked;
      // Drops the leading "property " (9 characters) and the last two space-separated words. For
      // example, "property CSG/Operation x TVECSGType" gives "TVELevelCSGBoolean: CSG/Operation".
      const std::string path = kind.Name + ": " + line.substr(9, line.rfind(' ', line.rfind(' ') - 1) - 9);
      const bool kept = Shown(*again) == typed;
      // A changed value is reported only when its path is not listed in kNotStored.
      if (!kept && !kNotStored.contains(path)) lost.push_back(path + " typed " + typed + ", read " + Shown(*again));
      // The check runs both ways: a listed path whose value now survives is also reported, so
      // kNotStored lists no value that is in fact stored.
      if (kept && kNotStored.contains(path)) lost.push_back(path + " is kept: take it off the list");
    }
  }
  // Guards against a filter or registration change that quietly leaves almost nothing to compare,
  // which would let an empty lost list pass.
  EXPECT_GT(checked, 100);
  // All failures are gathered first and printed together, so one run shows every lost value across
  // all kinds.
  EXPECT_TRUE(lost.empty()) << ::testing::PrintToString(lost);
}

}  // namespace
}  // namespace vesk
