/*
 * Tests render passes. It covers text conversion of render-element and VBO-bind sets and of depth
 * function names. Passes load from XML through a global type registry, where document defaults
 * override what a pass's constructor set, unknown or missing types are skipped and duplicate names
 * are kept with a warning. The name index must follow renames and list changes. Under GL, each
 * pass that runs in a frame applies its depth and polygon offset state, and particle passes run
 * only when the effect library has particles of the kind they draw.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

// Counts its renders; its constructor turns depth writes off so loading
// shows the document's default winning.
class TCountingPass : public TVERenderPass {
 public:
  // Loading must reset DepthMask to true, which shows the document default overriding this.
  TCountingPass() { DepthMask = false; }
  std::string GetTypeName() const override { return "CountingPass"; }
  void Render(TVERenderInfo&) override { ++Renders; }
  int Renders = 0;
};

// Each call of the factory makes a new counting pass.
TVERenderPassFactory CountingFactory() { return [] { return std::make_unique<TCountingPass>(); }; }

class RenderPassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static guard makes the global registration happen once, however often the suite is set
    // up.
    static const bool registered = [] {
      TVERenderPassList::RegisterRenderPass("CountingPass", CountingFactory());
      return true;
    }();
    (void)registered;
  }
  // Parses into the fixture's document and returns the last pass in the library, or whatever
  // ItemByIndex gives for -1 if none loaded.
  TVERenderPass* Load(const char* text) {
    EXPECT_TRUE(FDoc.load_string(text));
    FLib.LoadFromNode(FDoc.document_element(), nullptr);
    return FLib.ItemByIndex(FLib.Count() - 1);
  }
  pugi::xml_document FDoc;
  TVERenderPassLib FLib;
};

TEST_F(RenderPassTest, SetTextsAndDepthFunctionNames) {
  // Matching ignores case and the spaces around commas: "particles" is bit 8, "decals" bit 10,
  // "Sparkles" bit 2, and empty text is no bits.
  EXPECT_EQ(RenderElementsFromText("particles , decals"), (1u << 8) | (1u << 10));
  EXPECT_EQ(RenderElementsFromText("Sparkles"), 1u << 2);
  EXPECT_EQ(RenderElementsFromText(""), 0u);
  // Newlines also separate names; the three names give bits 0, 3 and 8.
  EXPECT_EQ(VBOBindsFromText("normal,\n TEXCOORD, nothing"), (1u << 0) | (1u << 3) | (1u << 8));
  // Output uses capitalised names joined with ", ".
  EXPECT_EQ(RenderElementsToText((1u << 8) | (1u << 10)), "Particles, Decals");
  EXPECT_EQ(VBOBindsToText(0), "");
  struct Case {
    const char* name;
    GLenum function;
  };
  // Matching ignores case. The numbers are GL depth functions, GL_LESS 513 to GL_ALWAYS 519.
  // "Never" and empty text fall back to 515, GL_LEQUAL.
  const Case cases[] = {{"Less", 513},    {"lessequal", 515}, {"EQUAL", 514}, {"GreaterEqual", 518},
                        {"Greater", 516}, {"NotEqual", 517},  {"Always", 519}, {"Never", 515}, {"", 515}};
  for (const Case& c : cases) EXPECT_EQ(DepthFuncFromName(c.name), c.function) << c.name;
  // GL_NEVER is also written as "LessEqual", so it never survives a save and reload.
  EXPECT_EQ(DepthFuncName(GL_NEVER), "LessEqual");
  EXPECT_EQ(DepthFuncName(GL_GEQUAL), "GreaterEqual");
}

TEST_F(RenderPassTest, DocumentDefaultsAndRoundTrip) {
  // "Sometimes" is no depth function and falls back to GL_LEQUAL, "oops" reads as units 0, and
  // ColorMask sets only x, leaving the other three true.
  TVERenderPass* pass = Load(R"(<RenderPasses><Items>
      <Pass Type="CountingPass" Name="Main"><DepthFunc DepthTest="false">Sometimes</DepthFunc>
        <PolygonOffset Enabled="true" Factor="1.5" Units="oops"/>
        <RenderElements>Material, RenderStatic</RenderElements><ColorMask x="0"/></Pass>
    </Items></RenderPasses>)");
  ASSERT_NE(pass, nullptr);
  EXPECT_TRUE(pass->DepthMask);
  EXPECT_EQ(pass->DepthFunc, static_cast<GLenum>(GL_LEQUAL));
  EXPECT_FALSE(pass->DepthTest);
  EXPECT_TRUE(pass->PolygonOffset);
  EXPECT_EQ(pass->OffsetValues[0], 1.5f);
  EXPECT_EQ(pass->OffsetValues[1], 0.0f);
  // StereoPerspective is absent from the XML, so this is the loaded default.
  EXPECT_TRUE(pass->StereoPerspective);
  EXPECT_EQ(pass->ColorMask, (std::array<bool, 4>{false, true, true, true}));

  pugi::xml_document out;
  pugi::xml_node items = out.append_child("RenderPasses").append_child("Items");
  pugi::xml_node saved = items.append_child("Pass");
  // The pass is saved into an Items/Pass element so the reload below sees the same layout as a
  // document.
  pass->SaveToNode(saved);
  TVERenderPassLib again;
  again.LoadFromNode(out.document_element(), nullptr);
  TVERenderPass* reread = again.Items("Main");
  ASSERT_NE(reread, nullptr);
  EXPECT_FALSE(reread->DepthTest);
  EXPECT_EQ(reread->RenderElements, pass->RenderElements);
  EXPECT_EQ(reread->ColorMask, pass->ColorMask);
  EXPECT_EQ(reread->OffsetValues[0], 1.5f);
  EXPECT_TRUE(reread->PolygonOffset);
}

TEST_F(RenderPassTest, DuplicatesAndUnknownTypes) {
  LogCapture log;
  // The unknown and the missing type are skipped. The second "Main" is still added with a warning,
  // so the count is 2 and the name lookup finds the later, disabled one.
  Load(R"(<RenderPasses><Items>
      <Pass Type="CountingPass" Name="Main"/><Pass Type="NoSuchPass" Name="Other"/><Pass Name="Untyped"/>
      <Pass Type="CountingPass" Name="Main" Enabled="false"/>
    </Items></RenderPasses>)");
  ASSERT_EQ(FLib.Count(), 2);
  EXPECT_EQ(FLib.Items("Main"), FLib.ItemByIndex(1));
  EXPECT_FALSE(FLib.Items("Main")->Enabled);
  EXPECT_EQ(log.At(2), std::vector<std::string>{"Render pass name is already in the list: Main"});

  // AddByClass refuses a taken name with nullptr.
  EXPECT_EQ(FLib.AddByClass("Main", CountingFactory()), nullptr);
  EXPECT_NE(FLib.AddByClass("Extra", CountingFactory()), nullptr);
  auto pass = std::make_unique<TCountingPass>();
  TCountingPass* raw = pass.get();
  // A taken name makes Add hand the pass back unadded, so the count stays 3.
  std::unique_ptr<TVERenderPass> back = FLib.Add("Extra", std::move(pass));
  EXPECT_EQ(back.get(), raw);
  EXPECT_EQ(FLib.Count(), 3);
  // Index 3 is past the end of three passes, so Delete returns false.
  EXPECT_FALSE(FLib.Delete(3));
  EXPECT_EQ(FLib.Items("none"), nullptr);
}

// Lookups go through the list's name index: it must follow every change of
// the list and of a listed pass's name, answering as a scan from the end would.
TEST_F(RenderPassTest, NameLookupsFollowRenamesAndRemovals) {
  std::vector<TVERenderPass*> passes;
  // Passes are added with their own names, so the list starts as A, B, A, C with indices 0 to 3.
  for (const char* name : {"A", "B", "A", "C"}) {
    auto pass = std::make_unique<TCountingPass>();
    pass->SetName(name);
    passes.push_back(pass.get());
    FLib.Add(std::move(pass));
  }
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::pair<const char*, int>> found;
  } steps[] = {
      {"as added", [] {}, {{"A", 2}, {"B", 1}, {"C", 3}, {"a", -1}, {"", -1}}},
      {"the later A renamed", [&] { passes[2]->SetName("D"); }, {{"A", 0}, {"D", 2}}},
      {"the first A renamed to a listed name", [&] { passes[0]->SetName("C"); }, {{"A", -1}, {"C", 3}}},
      {"the last C renamed away", [&] { passes[3]->SetName("E"); }, {{"C", 0}, {"E", 3}}},
      {"a pass removed", [&] { FLib.Delete(1); }, {{"B", -1}, {"C", 0}, {"D", 1}, {"E", 2}}},
      {"a name added again", [&] { FLib.AddByClass("B", CountingFactory()); }, {{"B", 3}, {"E", 2}}},
      {"a taken name refused", [&] { EXPECT_EQ(FLib.AddByClass("E", CountingFactory()), nullptr); }, {{"E", 2}}},
      {"cleared", [&] { FLib.Clear(); }, {{"B", -1}, {"C", -1}}},
      {"filled after clearing", [&] { FLib.AddByClass("C", CountingFactory()); }, {{"C", 0}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // The change runs before its lookups are checked, and SCOPED_TRACE names the step in any
    // failure.
    step.change();
    for (const auto& [name, index] : step.found) EXPECT_EQ(FLib.IndexOf(name), index) << name;
  }
}

using RenderPassGLTest = GLTest;

// Lit asks for light particles and particles, unlit only for particles, and plain for neither, so
// with no particles only plain renders.
TEST_F(RenderPassGLTest, FrameProtocolSetsStateAndSkipsParticlePasses) {
  TVERenderPassLib lib;
  TVEParticleEffectLib particles;
  lib.SetParticleEffects(&particles);
  auto* plain = static_cast<TCountingPass*>(lib.AddByClass("Plain", CountingFactory()));
  auto* lit = static_cast<TCountingPass*>(lib.AddByClass("Lit", CountingFactory()));
  auto* unlit = static_cast<TCountingPass*>(lib.AddByClass("Unlit", CountingFactory()));
  lit->RenderElements = (1u << reLightParticles) | (1u << reParticles);
  unlit->RenderElements = 1u << reParticles;
  // Plain is given non-default depth and offset values so the GL state after the frame shows it
  // applied them.
  plain->DepthTest = false;
  plain->DepthFunc = GL_GREATER;
  plain->PolygonOffset = true;
  plain->OffsetValues = {2, 3};
  TVERenderInfo info;
  lib.RenderFrame(info);
  EXPECT_EQ(plain->Renders, 1);
  EXPECT_EQ(lit->Renders, 0);
  EXPECT_EQ(unlit->Renders, 0);
  // The state of the last pass that ran.
  EXPECT_FALSE(GetBoolean(GL_DEPTH_TEST));
  EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_GREATER);
  EXPECT_TRUE(GetBoolean(GL_POLYGON_OFFSET_FILL));
  EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), 2.0f);

  // An unlit emitter with particles wakes the particle pass, a lit one the other.
  auto unlitEffect = std::make_unique<TVEParticleEffect>();
  // The emitter has no material and one particle, which is enough to wake the unlit particle pass.
  unlitEffect->AddEmitter(std::make_unique<TVEParticleEmitter>())->NewParticle();
  particles.AddEffect(std::move(unlitEffect));
  lib.RenderFrame(info);
  EXPECT_EQ(unlit->Renders, 1);
  EXPECT_EQ(lit->Renders, 0);
  TVEMaterial litMaterial;
  auto litEffect = std::make_unique<TVEParticleEffect>();
  TVEParticleEmitter* shown = litEffect->AddEmitter(std::make_unique<TVEParticleEmitter>());
  shown->Material = &litMaterial;
  shown->NewParticle();
  particles.AddEffect(std::move(litEffect));
  lib.RenderFrame(info);
  EXPECT_EQ(lit->Renders, 1);
  // The lit pass ran last with its default offset off, so it turned off the fill offset plain had
  // turned on.
  EXPECT_FALSE(GetBoolean(GL_POLYGON_OFFSET_FILL));
}

}  // namespace
}  // namespace vesk::test
