/*
 * Tests material shader sets, which read six named shader slots from an XML element and resolve
 * each name against a shader library. A set answers a shader type with the shader in its slot,
 * reports its shaders as linked resources, and can be saved and read back. A name that resolves to
 * nothing is logged with the set's name and the slot's label, and only that slot stays empty. The
 * set library refuses taken names when adding, but when loading it keeps duplicates and logs them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

class MaterialShaderTest : public ::testing::Test {
 protected:
  // Every test resolves the XML shader names against these six, so they must match the attribute
  // values used below.
  void SetUp() override {
    for (const char* name : {"depth", "ambient", "light", "gbuffer", "volume", "proxy"}) {
      auto shader = std::make_unique<TVEShader>();
      shader->SetName(name);
      FShaders.Add(std::move(shader));
    }
  }
  // IndexOf then ItemByIndex gives the pointer a loaded set is expected to hold for that name.
  TVEShader* Shader(const char* name) { return FShaders.ItemByIndex(FShaders.IndexOf(name)); }
  TVEXMLShaderLib FShaders;
};

// The returned node points into doc, so doc must outlive it; a failed parse fails the test but
// still returns the element.
pugi::xml_node Parse(pugi::xml_document& doc, const char* text) {
  EXPECT_TRUE(doc.load_string(text));
  return doc.document_element();
}

TEST_F(MaterialShaderTest, SlotsByShaderTypeIgnoringTheTopBit) {
  pugi::xml_document doc;
  TVEMaterialShader set;
  set.LoadFromNode(Parse(doc, R"(<Set Name="rock" Depth="depth" ColorNoLight="ambient" ColorOneLight="light"
                                   Deferred="gbuffer" VolumetricLight="volume" ProxyGeometry="proxy"/>)"),
                   &FShaders);
  struct Case {
    int type;
    const char* shader;  // nullptr: none
  };
  // Types 1 to 6 follow the attribute order Depth to ProxyGeometry; 129 is 128+1 and 133 is 128+5,
  // so they pick the same slots as 1 and 5, while 0, 7, 128 and -1 pick none.
  const Case cases[] = {{1, "depth"}, {129, "depth"}, {2, "ambient"}, {3, "light"}, {4, "gbuffer"},
                        {133, "volume"}, {6, "proxy"}, {0, nullptr}, {7, nullptr}, {128, nullptr}, {-1, nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(set.GetShader(c.type), c.shader ? Shader(c.shader) : nullptr) << c.type;
  // Linked resources come in slot order, so entry 3 is the Deferred shader.
  TVEResourceList linked;
  set.GetLinkedResources(linked);
  EXPECT_EQ(linked.size(), 6u);
  EXPECT_EQ(linked[3], Shader("gbuffer"));

  pugi::xml_document out;
  pugi::xml_node saved = out.append_child("Set");
  set.SaveToNode(saved);
  TVEMaterialShader reread;
  reread.LoadFromNode(saved, &FShaders);
  EXPECT_EQ(reread.Name(), "rock");
  for (int type = 1; type <= 6; ++type) EXPECT_EQ(reread.GetShader(type), set.GetShader(type)) << type;
}

TEST_F(MaterialShaderTest, UnknownShaderIsLoggedWithItsSlotLabel) {
  pugi::xml_document doc;
  TVEMaterialShader set;
  LogCapture log;
  set.LoadFromNode(Parse(doc, R"(<Set Name="rock" Depth="depth" ColorNoLight="ambient" ColorOneLight="light"
                                   Deferred="gbuffer" VolumetricLight="missing" ProxyGeometry="proxy"/>)"),
                   &FShaders);
  int labelled = 0;
  // Level 3 holds the not-found warning; its label has a space, unlike the XML attribute
  // VolumetricLight.
  for (const std::string& line : log.At(3))
    if (line.find("shader not found") != std::string::npos) {
      ++labelled;
      EXPECT_EQ(line, "rock Volumetric Light shader not found: \"missing\"");
    }
  EXPECT_EQ(labelled, 1);
  // Only the failed slot is empty; the five others still resolve.
  EXPECT_EQ(set.VolumetricLight(), nullptr);
  EXPECT_EQ(set.DepthShader(), Shader("depth"));
  EXPECT_EQ(set.ColorNoLight(), Shader("ambient"));
  EXPECT_EQ(set.ColorOneLight(), Shader("light"));
  EXPECT_EQ(set.Deferred(), Shader("gbuffer"));
  EXPECT_EQ(set.ProxyGeometry(), Shader("proxy"));
}

TEST_F(MaterialShaderTest, LibraryAddsFindsAndWarnsOnDuplicates) {
  TVEXMLMaterialShaderLib lib(&FShaders);
  TVEMaterialShader* metal = lib.Add("metal");
  ASSERT_NE(metal, nullptr);
  // A second Add with a taken name returns nullptr instead of a new set.
  EXPECT_EQ(lib.Add("metal"), nullptr);
  auto owned = std::make_unique<TVEMaterialShader>();
  TVEMaterialShader* glass = owned.get();
  // Adding a set object returns its index; adding the same pointer again answers the same index
  // and leaves the count at 2.
  EXPECT_EQ(lib.Add(std::move(owned)), 1);
  EXPECT_EQ(lib.Add(std::unique_ptr<TVEMaterialShader>(glass)), 1);
  EXPECT_EQ(lib.Count(), 2);

  pugi::xml_document doc;
  LogCapture log;
  // Loading adds to the items already there: the duplicate "metal" is still added and logged at
  // level 2, so the count goes from 2 to 4.
  lib.LoadFromNode(Parse(doc, R"(<Lib><Items><Set Name="metal" Depth="depth"/><Set Name="wood"/></Items></Lib>)"));
  EXPECT_EQ(lib.Count(), 4);
  EXPECT_EQ(log.At(2), std::vector<std::string>{"Material shader name is already in the list: metal"});
  // The last of two equal names is found.
  EXPECT_EQ(lib.GetItemByName("metal")->DepthShader(), Shader("depth"));
  // A missing name gives nullptr and logs a level 2 message.
  EXPECT_EQ(lib.GetItemByName("nothing"), nullptr);
  EXPECT_TRUE(log.Contains(2, "Item not found: \"nothing\""));
  // Deleting index 0 removes the first "metal", which moves glass from index 1 to 0; an index past
  // the end returns false.
  EXPECT_TRUE(lib.Delete(0));
  EXPECT_FALSE(lib.Delete(9));
  EXPECT_EQ(lib.IndexOf(glass), 0);
}

}  // namespace
}  // namespace vesk::test
