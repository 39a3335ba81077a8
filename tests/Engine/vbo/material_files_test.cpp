// Material shader overrides, set binding and the file-backed material and
// material-shader-set libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

// Tests, on the GL context from GLTest, how materials choose and bind shaders. A material shader
// set maps render types to shaders, and a material's custom shader override replaces them kind by
// kind. The path-backed libraries load material and set documents from a temporary directory,
// cache them by name, reload them in place and refuse unreadable files with an Error line. Each
// test gets a fresh directory and three shaders, depth, ambient and light, built from the same
// trivial sources. Write puts documents under that root before a library is asked for them.
const char* const kVertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
const char* const kFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// One combined source whose fragment scales the sampler of unit 3 by `value`.
std::string Combined(const std::string& value) {
  // The texture3 sampler is what the override test later reads back after binding a texture; a
  // value of "0.5" becomes vec4(0.5) as the scale.
  return std::string("[Vertex]\n") + kVertex + "[Fragment]\n#version 120\nuniform sampler2D texture3;\n" +
         "void main() { gl_FragColor = texture2D(texture3, vec2(0.0)) * vec4(" + value + "); }\n";
}

class MaterialFilesTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // The directory carries the test's name, and remove_all before create_directories clears
    // leftovers from an earlier run of the same test.
    FDir = std::filesystem::temp_directory_path() /
           ("vesk_matfiles_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
    FRoot = TVEURLHelper::Parse(TVEURLHelper::ToString(TVEURLHelper::FromPath(FDir)) + "/*");
    // All three shaders share kVertex and kFragment, so they differ only by name, and tests tell
    // them apart by pointer through Shader().
    for (const char* name : {"depth", "ambient", "light"}) {
      auto shader = std::make_unique<TVEShader>();
      shader->SetName(name);
      shader->SetSources(kVertex, kFragment);
      FShaders.Add(std::move(shader));
    }
  }
  void TearDown() override {
    std::filesystem::remove_all(FDir);
    GLTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    // Creating the parent first lets names such as "sets/rock.xml" land in subdirectories; binary
    // mode writes the text byte for byte, which the line and column checks rely on.
    std::filesystem::create_directories((FDir / name).parent_path());
    std::ofstream(FDir / name, std::ios::binary) << text;
  }
  // Looks up by name through IndexOf; tests call it only with the three names added in SetUp.
  TVEShader* Shader(const char* name) { return FShaders.ItemByIndex(FShaders.IndexOf(name)); }

  std::filesystem::path FDir;
  TVEURL FRoot;
  TVEXMLShaderLib FShaders;
};

TEST_F(MaterialFilesTest, SetBindMakesItsShaderCurrentAndUnbindForgetsIt) {
  TVEMaterialShader set;
  set.SetShader(1, Shader("depth"));
  set.SetShader(130, Shader("ambient"));  // top bit ignored: slot 2
  struct Case {
    int type;
    const char* shader;  // nullptr: none
  };
  // Types 129 and 130 differ from 1 and 2 only by the bit 128, so 129 reaches depth; types 0, 3
  // and 7 have no shader, and Bind returns nullptr for them.
  const Case cases[] = {{1, "depth"}, {2, "ambient"}, {129, "depth"}, {3, nullptr}, {0, nullptr}, {7, nullptr}};
  for (const Case& c : cases) {
    TVEShader* expected = c.shader ? Shader(c.shader) : nullptr;
    // A bind must show in four places at once: its return value, the set's ActiveShader, the
    // library's Active and, when a shader exists, the GL current program.
    EXPECT_EQ(set.Bind(c.type), expected) << c.type;
    EXPECT_EQ(set.ActiveShader(), expected) << c.type;
    EXPECT_EQ(FShaders.Active(), expected) << c.type;
    if (expected) {
      EXPECT_TRUE(expected->Linked()) << c.type;  // compiled on first bind
      EXPECT_EQ(static_cast<GLhandleARB>(GetInteger(GL_CURRENT_PROGRAM)), expected->Program()) << c.type;
    }
    // Unbinding after each case makes the next one start with nothing active, and the checks show
    // the library forgets the shader too.
    set.Unbind();
    EXPECT_EQ(set.ActiveShader(), nullptr) << c.type;
    EXPECT_EQ(FShaders.Active(), nullptr) << c.type;
  }
}

TEST_F(MaterialFilesTest, CustomShadersOverrideTheSetsAndRebuildOnChange) {
  TVEXMLMaterialShaderLib sets(&FShaders);
  // The "solid" set maps types 1, 2 and 3 to depth, ambient and light, so each override result
  // below can be told apart from the set's shader.
  TVEMaterialShader* forward = sets.Add("solid");
  forward->SetShader(1, Shader("depth"));
  forward->SetShader(2, Shader("ambient"));
  forward->SetShader(3, Shader("light"));

  // Depth, Lighting, Deferred, Volumetric and Proxy have sources; Ambient is
  // absent, and Proxy lacks its fragment section.
  std::string doc = "<Material Name=\"hull\" Shader=\"solid\"><CustomShaders>";
  for (const char* kind : {"Depth", "Lighting", "Deferred", "Volumetric"})
    doc += std::string("<") + kind + "><![CDATA[" + Combined("0.5") + "]]></" + kind + ">";
  doc += std::string("<Proxy><![CDATA[[Vertex]\n") + kVertex + "]]></Proxy><Ambient></Ambient>";
  doc += "</CustomShaders></Material>";
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(doc.c_str()));
  TVEXMLTextureLib textures;
  TVEMaterial material;
  // LoadFromNode resolves Shader="solid" through sets and stores the CustomShaders block in
  // ShaderOverride.
  ASSERT_TRUE(material.LoadFromNode(xml.document_element(), &textures, &sets));
  TVEShaderOverride& custom = *material.ShaderOverride;
  // Loading only stores the sources and marks the override dirty.
  EXPECT_TRUE(custom.NeedsUpdate);
  EXPECT_EQ(custom.Source(TVEShaderOverrideKind::Ambient).size(), 0u);
  // Nothing is built before the material compiles what it needs.
  EXPECT_EQ(material.RenderShader(false, 1), Shader("depth"));

  TVEShaderDefines defines;
  // Compiling builds the override shaders from the stored sources and clears NeedsUpdate.
  material.CompileAllNeededShaders(&defines);
  EXPECT_FALSE(custom.NeedsUpdate);
  struct Case {
    int type;
    const char* name;  // override shader's name; nullptr: the set's shader (or none)
    TVEShader* fallback;
  };
  // Type 2 falls back to the set's ambient because Ambient has no source. Types 4 and 5 exist only
  // as overrides, since the set has no shader there. Types 6 and 7 get nothing from either.
  const Case cases[] = {{1, "hull/Depth", nullptr},
                        {2, nullptr, Shader("ambient")},
                        {3, "hull/Lighting", nullptr},
                        {4, "hull/Deferred", nullptr},
                        {5, "hull/Volumetric", nullptr},
                        {6, nullptr, nullptr},
                        {7, nullptr, nullptr}};
  for (const Case& c : cases) {
    TVEShader* shader = material.RenderShader(false, c.type);
    EXPECT_EQ(material.RenderShader(true, c.type), shader) << c.type;  // deferred uses the same override
    if (!c.name) {
      EXPECT_EQ(shader, c.fallback) << c.type;
      continue;
    }
    ASSERT_NE(shader, nullptr) << c.type;
    // Override shaders are named by the material name, a slash and the kind, as in "hull/Depth".
    EXPECT_EQ(shader->Name(), c.name);
    EXPECT_TRUE(shader->Linked()) << c.type << ": " << shader->GetInfoLog();
    // An override is its own shader object, never the set's shader for the same type.
    EXPECT_NE(shader, forward->GetShader(c.type));
  }

  // Binding an override shader lets the library follow it, so material
  // textures find the sampler uniforms of the override.
  TVEShader* lighting = material.BindRenderShader(false, 3, &FShaders);
  ASSERT_NE(lighting, nullptr);
  EXPECT_EQ(FShaders.Active(), lighting);
  EXPECT_EQ(static_cast<GLhandleARB>(GetInteger(GL_CURRENT_PROGRAM)), lighting->Program());
  TVETextureData data;
  ASSERT_TRUE(data.CreateTexture(2, 2, 6, nullptr));
  TVETexture texture;
  texture.TexData = &data;
  material.Add(&texture);
  // texture3 exists only in the override's fragment, since kFragment has no uniform, so this
  // passes only if Bind looked up samplers in the bound override.
  material.Bind(&FShaders, false, 3, true);
  EXPECT_EQ(lighting->GetUniform1i("texture3"), 3);
  material.Unbind(&FShaders, false, 3, true);
  // The shader itself is unbound before checking that the library no longer points at it.
  lighting->Unbind();
  EXPECT_EQ(FShaders.Active(), nullptr);

  // A changed source rebuilds at once; with NoAutoUpdate only when compiled.
  custom.SetSource(TVEShaderOverrideKind::Ambient, Combined("0.25"));
  // Without NoAutoUpdate, SetSource rebuilds at once, so type 2 now answers "hull/Ambient" instead
  // of the set's ambient.
  ASSERT_NE(material.RenderShader(false, 2), nullptr);
  EXPECT_EQ(material.RenderShader(false, 2)->Name(), "hull/Ambient");
  custom.NoAutoUpdate = true;
  // With NoAutoUpdate, a source without sections only marks NeedsUpdate, and hull/Ambient stays.
  // The next compile drops that override, so type 2 falls back to the set's ambient.
  custom.SetSource(TVEShaderOverrideKind::Ambient, "no sections at all");
  EXPECT_TRUE(custom.NeedsUpdate);
  EXPECT_EQ(material.RenderShader(false, 2)->Name(), "hull/Ambient");
  material.CompileAllNeededShaders(&defines);
  EXPECT_FALSE(custom.NeedsUpdate);
  EXPECT_EQ(material.RenderShader(false, 2), Shader("ambient"));
  material.Clear();
}

TEST_F(MaterialFilesTest, ActiveOverrideShaderIsReleasedByTheLibraryWhenRebuilt) {
  TVEMaterial material;
  material.SetName("m");
  // This material has no shader set, so the Depth override alone answers type 1.
  material.ShaderOverride->SetSource(TVEShaderOverrideKind::Depth, Combined("1.0"));
  ASSERT_NE(material.BindRenderShader(false, 1, &FShaders), nullptr);
  ASSERT_NE(FShaders.Active(), nullptr);
  // Rebuilding the bound override must reset the library's Active pointer.
  material.ShaderOverride->SetSource(TVEShaderOverrideKind::Depth, Combined("0.0"));
  EXPECT_EQ(FShaders.Active(), nullptr);  // not the freed shader
}

TEST_F(MaterialFilesTest, MaterialReadsAttributesAndComponentNames) {
  const char* doc = R"(<Material Name="m"><Attributes><attr name="kind" value="metal"/></Attributes>
      <Actors><Instance>door</Instance><Prefab>light</Prefab><Prefab></Prefab></Actors></Material>)";
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_string(doc));
  TVEMaterial material;
  // The pre-existing attribute shows that loading replaces the attributes rather than merging: the
  // count is 1 afterwards.
  material.Attributes->SetAsString("old", "1");
  material.LoadFromNode(xml.document_element(), nullptr, nullptr);
  EXPECT_EQ(material.Attributes->GetCount(), 1);
  EXPECT_EQ(material.Attributes->AsString("kind", ""), "metal");
  // The empty <Prefab> element adds no name, so only "light" is kept.
  EXPECT_EQ(material.ComponentInstanceNames, std::vector<std::string>{"door"});
  EXPECT_EQ(material.ComponentPrefabNames, std::vector<std::string>{"light"});
  // "Components" wins over "Actors"; a document without either clears both.
  xml.document_element().prepend_child("Components").append_child("Prefab").text().set("crate");
  material.LoadFromNode(xml.document_element(), nullptr, nullptr);
  EXPECT_TRUE(material.ComponentInstanceNames.empty());
  EXPECT_EQ(material.ComponentPrefabNames, std::vector<std::string>{"crate"});
  pugi::xml_document bare;
  ASSERT_TRUE(bare.load_string("<Material Name=\"m\"/>"));
  material.LoadFromNode(bare.document_element(), nullptr, nullptr);
  EXPECT_TRUE(material.ComponentPrefabNames.empty());
  EXPECT_EQ(material.Attributes->GetCount(), 0);
}

TEST_F(MaterialFilesTest, PathMaterialLibraryAnswersOnlyReadableDocuments) {
  TVEXMLMaterialShaderLib sets(&FShaders);
  sets.Add("solid")->SetShader(1, Shader("depth"));
  TVEXMLTextureLib textures;
  TVEPathMaterialLib lib(&textures, &sets, FRoot);
  Write("good.xml", "<Material Name=\"inner\" Shader=\"solid\" PolyOffset=\"Enable\"/>");
  Write("other.xml", "<Item Name=\"x\"/>");
  Write("broken.xml", "<Material Name=\"half\" Shader=\"solid\"><Face>");
  Write("sub/deep.xml", "<Material/>");
  struct Case {
    const char* name;
    bool answered;
    const char* expectedName;
    const char* error;  // part of the one Error line, nullptr: none
  };
  const std::string root = TVEURLHelper::ToString(TVEURLHelper::FromPath(FDir)) + "/";
  const std::string otherError = "Invalid material data file for " + root + "other.xml";
  // The text is 43 characters long, so the fault lands on its last character, the '>' closing
  // <Face>, where the document ends with elements still open.
  const std::string brokenError = "Could not read " + root + "broken.xml at line 1, column 43: ";
  const std::string missingError = "Could not append missing.xml; file \"" + root + "missing.xml\" not found";
  // A loaded material is named by the normalized request, not by its Name attribute: good.xml
  // holds Name="inner" but answers as "good.xml", and "sub\\deep.xml" answers as "sub/deep.xml".
  const Case cases[] = {
      {"good.xml", true, "good.xml", nullptr},
      {"other.xml", false, nullptr, otherError.c_str()},
      {"broken.xml", false, nullptr, brokenError.c_str()},
      {"missing.xml", false, nullptr, missingError.c_str()},
      {"sub\\deep.xml", true, "sub/deep.xml", nullptr},
      {"../good.xml", false, nullptr, "leaves the library root"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::unique_ptr<TVEMaterial> material = lib.LoadItem(c.name);
    EXPECT_EQ(material != nullptr, c.answered) << c.name;
    if (material) {
      EXPECT_EQ(material->Name(), c.expectedName) << c.name;
    }
    // Level 3 marks Error lines, as the "3|Loading|" prefix in the last test shows.
    std::vector<std::string> errors = log.At(3);
    if (!c.error) {
      EXPECT_TRUE(errors.empty()) << c.name << ": " << errors.front();
      continue;
    }
    ASSERT_FALSE(errors.empty()) << c.name;
    // Only the last Error line is searched. brokenError ends at ": " because the reason that
    // follows is not pinned here.
    EXPECT_NE(errors.back().find(c.error), std::string::npos) << c.name << ": " << errors.back();
  }

  // Asked twice (through a route), the file is read once: the second answer
  // comes from the library even after the file is gone.
  lib.Routing().Add("Hull", "good.xml");
  TVEMaterial* hull = lib.GetItemN("Hull");
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->Name(), "Hull");
  EXPECT_EQ(hull->PolyOffset, TVEPolyOffset::Enable);
  EXPECT_EQ(hull->RenderShader(false, 1), Shader("depth"));
  // With the file deleted, the same pointer can only come from the library's cache.
  std::filesystem::remove(FDir / "good.xml");
  EXPECT_EQ(lib.GetItemN("Hull"), hull);
  EXPECT_EQ(lib.Count(), 1);
  // A failed load adds no entry, so Count stays 1.
  EXPECT_EQ(lib.GetItemN("broken.xml"), nullptr);
  EXPECT_EQ(lib.Count(), 1);
}

TEST_F(MaterialFilesTest, PathMaterialReloadReadsTheChangedFileIntoTheSameMaterial) {
  TVEXMLMaterialShaderLib sets(&FShaders);
  TVEXMLTextureLib textures;
  auto first = std::make_unique<TVETexture>();
  first->SetName("a.tex");
  // Textures are resolved by name from the texture library, so each <T> entry picks a or b,
  // checked by pointer.
  TVETexture* a = textures.Add(std::move(first));
  auto second = std::make_unique<TVETexture>();
  second->SetName("b.tex");
  TVETexture* b = textures.Add(std::move(second));
  TVEPathMaterialLib lib(&textures, &sets, FRoot);
  Write("m.xml", "<Material Name=\"m\"><Textures><T>a.tex</T></Textures></Material>");
  TVEMaterial* m = lib.GetItemN("m.xml");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->Count(), 1);
  EXPECT_EQ(m->Texture(0), a);

  Write("m.xml", std::string("<Material Name=\"m\"><Textures><T>b.tex</T></Textures><CustomShaders><Depth><![CDATA[") +
                     Combined("1.0") + "]]></Depth></CustomShaders></Material>");
  // ReloadItem reads the file into the existing object, so the pointer m stays valid and now
  // carries b and a Depth override.
  lib.ReloadItem("m.xml");
  EXPECT_EQ(lib.GetItemN("m.xml"), m);
  ASSERT_EQ(m->Count(), 1);  // the old texture list is replaced, not extended
  EXPECT_EQ(m->Texture(0), b);
  ASSERT_NE(m->RenderShader(false, 1), nullptr);  // loading its data built the override
  EXPECT_TRUE(m->RenderShader(false, 1)->Linked());

  // A broken file leaves the material as it was.
  Write("m.xml", "<Material Name=\"m\"><Textures>");
  LogCapture log;
  lib.ReloadItem("m.xml");
  EXPECT_EQ(m->Texture(0), b);
  EXPECT_TRUE(log.Contains(3, "Could not read "));
}

TEST_F(MaterialFilesTest, PathMaterialShaderLibraryReadsEachSetOnce) {
  TVEPathMaterialShaderLib lib(&FShaders, FRoot);
  // Set attributes such as Depth and ColorNoLight name shaders in FShaders; the Name attribute is
  // ignored in favour of the routed name "rock".
  Write("sets/rock.xml", "<Set Name=\"ignored\" Depth=\"depth\" ColorNoLight=\"ambient\"/>");
  Write("sets/broken.xml", "<Set Depth=\"depth\"");
  lib.Routing().Add("rock", "sets/rock.xml");
  TVEMaterialShader* rock = lib.GetItemByName("rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->Name(), "rock");
  EXPECT_EQ(rock->DepthShader(), Shader("depth"));
  EXPECT_EQ(rock->ColorNoLight(), Shader("ambient"));
  std::filesystem::remove(FDir / "sets/rock.xml");
  // The file is gone, so this answer comes from the library's cache.
  EXPECT_EQ(lib.GetItemByName("rock"), rock);
  EXPECT_EQ(lib.Count(), 1);

  const std::string root = TVEURLHelper::ToString(TVEURLHelper::FromPath(FDir)) + "/";
  struct Case {
    const char* name;
    std::string error;
  };
  // A missing file and a broken file each log an Error and then a level-2 "Item not found" line,
  // and neither adds an entry.
  const Case cases[] = {
      {"sets/missing.xml", "Could not append sets/missing.xml; file \"" + root + "sets/missing.xml\" not found"},
      {"sets/broken.xml", "Could not read " + root + "sets/broken.xml at line 1, column "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(lib.GetItemByName(c.name), nullptr) << c.name;
    EXPECT_TRUE(log.Contains(3, c.error)) << c.name;
    EXPECT_TRUE(log.Contains(2, std::string("Item not found: \"") + c.name + "\"")) << c.name;
  }
  EXPECT_EQ(lib.Count(), 1);

  // Reload reads the changed file into the same set and compiles what it names.
  Write("sets/rock.xml", "<Set Depth=\"light\"/>");
  lib.ReloadItem("rock");
  EXPECT_EQ(lib.GetItemByName("rock"), rock);
  EXPECT_EQ(rock->Name(), "rock");
  EXPECT_EQ(rock->DepthShader(), Shader("light"));
  EXPECT_EQ(rock->ColorNoLight(), nullptr);
  EXPECT_TRUE(Shader("light")->Linked());
}


// A material or set file that does not parse is refused as every engine
// document is: one Error (category "Loading") naming the file, where it breaks
// and why. Nothing of it is taken: a new name loads nothing, a reload keeps
// the item as it was.
TEST_F(MaterialFilesTest, FilesThatDoNotParseAreRefusedWithAnError) {
  TVEPathMaterialShaderLib sets(&FShaders, FRoot);
  TVEXMLTextureLib textures;
  TVEPathMaterialLib materials(&textures, &sets, FRoot);
  // Both items load cleanly first, so each bad file afterwards must either fail under a new name
  // or leave hull and rock untouched.
  Write("hull.mat", "<Material Name=\"hull\" PolyOffset=\"Enable\"/>");
  Write("rock.matshader", "<Set Depth=\"depth\" ColorNoLight=\"ambient\"/>");
  TVEMaterial* hull = materials.GetItemN("hull.mat");
  TVEMaterialShader* rock = sets.GetItemByName("rock.matshader");
  ASSERT_NE(hull, nullptr);
  ASSERT_NE(rock, nullptr);
  ASSERT_EQ(hull->PolyOffset, TVEPolyOffset::Enable);
  ASSERT_EQ(rock->DepthShader(), Shader("depth"));

  const std::string matTwoRoots = "<Material Name=\"hull\" PolyOffset=\"Disable\"/>\n<Material/>\n";
  const std::string matCut = "<Material Name=\"hull\"\nPolyOffset=\"Dis";
  const std::string matBadEnd = "<Material Name=\"hull\" PolyOffset=\"Disable\">\n</Wrong>\n";
  const std::string matCutInName = "<Material Nam";
  const std::string matCutInSecondName = "<Material Name=\"hull\"\nPoly";
  const std::string setTwoRoots = "<Set Depth=\"light\"/>\n<Set/>\n";
  const std::string setCut = "<Set Depth=\"light\"\nColorNoLight=\"amb";
  const std::string setBadEnd = "<Set Depth=\"light\">\n</Wrong>\n";
  // materialKept and setKept check the library sizes and the values read from the good files; each
  // case runs one of them.
  const auto materialKept = [&] {
    EXPECT_EQ(materials.Count(), 1);
    EXPECT_EQ(hull->PolyOffset, TVEPolyOffset::Enable);
  };
  const auto setKept = [&] {
    EXPECT_EQ(sets.Count(), 1);
    EXPECT_EQ(rock->DepthShader(), Shader("depth"));
    EXPECT_EQ(rock->ColorNoLight(), Shader("ambient"));
  };
  const struct {
    const char* Name;
    // Text refers to the strings above, which outlive the array.
    const std::string& Text;
    const char* Position;
    const char* Reason;
    std::function<void()> Load;
    std::function<void()> ExpectNothingTaken;
  } cases[] = {
      {"twin.mat", matTwoRoots, "line 2, column 1", "More than one root element",
       [&] { EXPECT_EQ(materials.GetItemN("twin.mat"), nullptr); }, materialKept},
      {"odd.mat", matBadEnd, "line 2, column 3", "Start-end tags mismatch",
       [&] { EXPECT_EQ(materials.GetItemN("odd.mat"), nullptr); }, materialKept},
      {"hull.mat", matTwoRoots, "line 2, column 1", "More than one root element",
       [&] { materials.ReloadItem("hull.mat"); }, materialKept},
      {"hull.mat", matCut, "line 2, column 13", "Error parsing element attribute",
       [&] { materials.ReloadItem("hull.mat"); }, materialKept},
      {"twin.matshader", setTwoRoots, "line 2, column 1", "More than one root element",
       [&] { EXPECT_EQ(sets.GetItemByName("twin.matshader"), nullptr); }, setKept},
      {"odd.matshader", setBadEnd, "line 2, column 3", "Start-end tags mismatch",
       [&] { EXPECT_EQ(sets.GetItemByName("odd.matshader"), nullptr); }, setKept},
      {"rock.matshader", setTwoRoots, "line 2, column 1", "More than one root element",
       [&] { sets.ReloadItem("rock.matshader"); }, setKept},
      {"rock.matshader", setCut, "line 2, column 15", "Error parsing element attribute",
       [&] { sets.ReloadItem("rock.matshader"); }, setKept},
      // Cut inside a name, the parser stops past the last byte: the fault is
      // named at the file's end.
      {"hull.mat", matCutInName, "line 1, column 14", "Error parsing element attribute",
       [&] { materials.ReloadItem("hull.mat"); }, materialKept},
      {"odd.mat", matCutInSecondName, "line 2, column 5", "Error parsing element attribute",
       [&] { EXPECT_EQ(materials.GetItemN("odd.mat"), nullptr); }, materialKept},
  };
  const std::string root = TVEURLHelper::ToString(TVEURLHelper::FromPath(FDir)) + "/";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + ": " + c.Text);
    Write(c.Name, c.Text);
    // Take empties the capture, so lines from earlier cases don't count toward this one.
    testing::CapturedLog::Get().Take();
    c.Load();
    std::vector<std::string> errors;
    for (const std::string& line : testing::CapturedLog::Get().Take())
      if (line.starts_with("3|")) errors.push_back(line);
    EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_EQ(errors.empty() ? "" : errors.front(),
              "3|Loading|Could not read " + root + c.Name + " at " + c.Position + ": " + c.Reason);
    c.ExpectNothingTaken();
  }

  // Every cut of a material is named by a line and column within the file.
  const std::string whole = "<Material Name=\"hull\"\nPolyOffset=\"Disable\">\n<!-- x -->\n</Material>\n";
  // cut stops at size minus 2, so even the longest prefix lacks the closing ">" and every text is
  // broken.
  for (std::size_t cut = 1; cut + 1 < whole.size(); ++cut) {
    const std::string text = whole.substr(0, cut);
    SCOPED_TRACE(text);
    Write("hull.mat", text);
    testing::CapturedLog::Get().Take();
    materials.ReloadItem("hull.mat");
    std::vector<std::string> errors;
    for (const std::string& line : testing::CapturedLog::Get().Take())
      if (line.starts_with("3|")) errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    const std::string head = "3|Loading|Could not read " + root + "hull.mat at line ";
    ASSERT_EQ(errors.front().rfind(head, 0), 0u) << errors.front();
    std::size_t line = 0, column = 0;
    ASSERT_EQ(std::sscanf(errors.front().c_str() + head.size(), "%zu, column %zu", &line, &column), 2)
        << errors.front();
    // Lines are the newline count plus one, so a prefix ending in '\n' allows a position on the
    // empty line after it.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    ASSERT_LE(line, lines) << errors.front();
    std::size_t lineStart = 0;
    // Skips line minus 1 newlines to reach the start of the reported line.
    for (std::size_t l = 1; l < line; ++l) lineStart = text.find('\n', lineStart) + 1;
    // When the line has no newline, find returns npos, and min clamps lineEnd to the end of the
    // text.
    const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
    // The column may sit one past the line's last character, as with matCutInName, where a
    // 13-character text reports column 14.
    EXPECT_LE(column, lineEnd - lineStart + 1) << errors.front();
    // A reload of any broken prefix must still leave hull with PolyOffset Enable.
    materialKept();
  }
}

}  // namespace
}  // namespace vesk::test
