/*
 * Checks a table that picks a shader for a render pass, a light count and a material, loaded from
 * XML and saved back. The fixture fills a pass library with two named passes, a map with two
 * materials and a shader library with three named shaders. It hands them to the table through
 * FLibs, whose Material callback resolves names against the map. Each test loads kTable and
 * queries GetShader, then probes saving, reloading, deleting and clearing.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/view/VERenderPassShader.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"

namespace vesk::test {
namespace {

// A pass with a fixed type name and an empty Render, enough for the pass library to resolve the
// names Main and Glow.
class TNamedPass : public TVERenderPass {
 public:
  std::string GetTypeName() const override { return "NamedPass"; }
  void Render(TVERenderInfo&) override {}
};

// Shaders are only looked up here, never loaded.
class TFixedShaderLib : public TVEShaderLib {
 public:
  std::unique_ptr<TVEShader> LoadItem(const std::string&) override { return nullptr; }
};

class RenderShaderTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only Main and Glow are added, so the table's RenderPass="Missing" entry finds no pass.
    for (const char* name : {"Main", "Glow"}) FPasses.Add(name, std::make_unique<TNamedPass>());
    for (const char* name : {"Metal", "Glass"}) {
      auto m = std::make_unique<TVEMaterial>();
      m->SetName(name);
      FMaterials[name] = std::move(m);
    }
    for (const char* name : {"Lit", "Unlit", "Shiny"}) {
      auto s = std::make_unique<TVEShader>();
      s->SetName(name);
      FShaders.Add(std::move(s));
    }
    FLibs.RenderPasses = &FPasses;
    FLibs.Shaders = &FShaders;
    // Returns null for names not in the map, such as Nowhere in kTable, which is how that entry
    // ends up with no material.
    FLibs.Material = [this](const std::string& name) -> TVEMaterial* {
      auto it = FMaterials.find(name);
      return it == FMaterials.end() ? nullptr : it->second.get();
    };
  }

  TVERenderPassLib FPasses;
  std::map<std::string, std::unique_ptr<TVEMaterial>> FMaterials;
  TFixedShaderLib FShaders;
  TVERenderShaderLibraries FLibs;
};

// The Main entry has two light groups: the first, with Lights="1", lists Metal twice and an
// unknown material; the second has no Lights attribute. The Missing entry has no groups.
constexpr const char* kTable = R"(<Engine><RenderShaders>
  <Item RenderPass="Main"><LightPasses>
    <Item Lights="1"><Materials>
      <Item Material="Metal" Shader="Lit"/>
      <Item Material="Nowhere" Shader="Shiny"/>
      <Item Material="Metal" Shader="Shiny"/>
    </Materials></Item>
    <Item><Materials><Item Material="Glass" Shader="Unlit"/></Materials></Item>
  </LightPasses></Item>
  <Item RenderPass="Missing"><LightPasses/></Item>
</RenderShaders></Engine>)";

TEST_F(RenderShaderTable, LooksUpByPassLightsAndMaterial) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kTable));
  TVERenderShaderLib table;
  table.LoadFromNode(doc.first_child(), FLibs);
  ASSERT_EQ(table.Count(), 2);

  TVERenderPass* main = FPasses.Items("Main");
  TVERenderPass* glow = FPasses.Items("Glow");
  TVEMaterial* metal = FMaterials["Metal"].get();
  TVEMaterial* glass = FMaterials["Glass"].get();
  // Worked case: Main with 1 light and Glass finds nothing, since the Lights="1" group has no
  // Glass and the Glass entry sits in the group read as -1.
  const struct {
    TVERenderPass* Pass;
    int Lights;
    TVEMaterial* Material;
    const char* Shader;  // null: no match
  } cases[] = {
      {main, 1, metal, "Shiny"},  // the last entry wins
      {main, 1, glass, nullptr},
      {main, -1, glass, "Unlit"},  // "Lights" missing reads as -1
      {main, 0, glass, nullptr},
      {main, 2, metal, nullptr},
      {glow, 1, metal, nullptr},
      {main, 1, nullptr, nullptr},  // an unknown material name never matches
  };
  for (const auto& c : cases) {
    TVEShader* s = table.GetShader(c.Pass, c.Lights, c.Material);
    if (c.Shader)
      ASSERT_NE(s, nullptr) << c.Lights;
    else
      EXPECT_EQ(s, nullptr) << c.Lights;
    if (c.Shader && s) {
      EXPECT_EQ(s->Name(), c.Shader);
    }
  }
  // The entry of the unknown material kept no material.
  EXPECT_EQ(table.ItemByIndex(0)->ItemByIndex(0)->ItemByIndex(1)->Material, nullptr);
  // The second entry named a pass the library lacks, so it keeps a null pass.
  EXPECT_EQ(table.ItemByIndex(1)->RenderPass, nullptr);

  // A disabled table matches nothing, not even the Main, 1, Metal case that found Shiny above.
  table.Enabled = false;
  EXPECT_EQ(table.GetShader(main, 1, metal), nullptr);
}

TEST_F(RenderShaderTable, SavesAndReloadsTheSameTable) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kTable));
  TVERenderShaderLib table;
  table.LoadFromNode(doc.first_child(), FLibs);

  pugi::xml_document out;
  auto root = out.append_child("Engine");
  table.SaveToNode(root);
  TVERenderShaderLib again;
  again.LoadFromNode(root, FLibs);
  ASSERT_EQ(again.Count(), 2);
  // Finding Unlit under -1 shows that a group without Lights survives the round trip.
  TVEShader* s = again.GetShader(FPasses.Items("Main"), -1, FMaterials["Glass"].get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Name(), "Unlit");
  // Unset names are left out rather than written empty.
  EXPECT_FALSE(root.child("RenderShaders").last_child().attribute("RenderPass"));

  // Only indices 0 and 1 exist; deleting index 0 removes the Main entry, so the lookup that just
  // worked fails.
  EXPECT_FALSE(again.Delete(2));
  EXPECT_TRUE(again.Delete(0));
  EXPECT_EQ(again.GetShader(FPasses.Items("Main"), -1, FMaterials["Glass"].get()), nullptr);
  again.Clear();
  EXPECT_EQ(again.ItemByIndex(0), nullptr);

  // No list child: nothing is read.
  pugi::xml_document empty;
  empty.load_string("<Engine/>");
  TVERenderShaderLib none;
  none.LoadFromNode(empty.first_child(), FLibs);
  EXPECT_EQ(none.Count(), 0);
}

}  // namespace
}  // namespace vesk::test
