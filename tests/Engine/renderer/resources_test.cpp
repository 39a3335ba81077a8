/*
 * Tests the resource layer: component objects register with a global library for their lifetime,
 * and GetLinkedResources only appends. A routing table maps entity names to paths, and a check
 * rejects paths that leave the root. Path-based and XML-listed libraries load, cache, refuse and
 * log lookups. Table builders read XML listings into routing tables and may export files under an
 * output root. Log lines are compared in the form "level|source|message".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/renderer/VEResource.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/renderer/VETableBuilders.h"
#include "Engine/component/VEComponent.h"
#include "log_capture.h"
#include "io_test_util.h"

namespace vesk {
namespace {


// The log lines since the last call, Debug lines left out.
std::vector<std::string> TakeLog() {
  std::vector<std::string> lines;
  // rfind at position 0 tests only whether a line begins with "0|", the Debug level.
  for (auto& l : testing::CapturedLog::Get().Take())
    if (l.rfind("0|", 0) != 0) lines.push_back(std::move(l));
  return lines;
}

class TTextItem : public TVEResource {
 public:
  // Holds whatever text was read from the item's file.
  explicit TTextItem(std::string text = {}) : Text(std::move(text)) {}
  std::string Text;
};

// Uses the items it was given, like a material its textures.
class TUsingItem : public TVEResource {
 public:
  // Appends the used resources without clearing or de-duplicating the list.
  void GetLinkedResources(TVEResourceList& list) const override {
    list.insert(list.end(), Uses.begin(), Uses.end());
  }
  std::vector<TVEResource*> Uses;
};

// Path-based library that reads each file's whole content into an item and counts every read.
class TTextLib : public TVEPathResourceLibT<TTextItem> {
 public:
  using TVEPathResourceLibT::TVEPathResourceLibT;
  int Reads = 0;

 protected:
  std::unique_ptr<TTextItem> ReadItem(const std::string&, TStream& stream, std::uint32_t) override {
    ++Reads;
    return std::make_unique<TTextItem>(test::ReadAll(stream));
  }
};

// XML-listed library with the default miss logging, compared below with a variant that sets
// FLogEmptyNameMiss to false.
class TListedLib : public TVEXMLResourceLibT<TTextItem> {};

class TQuietListedLib : public TVEXMLResourceLibT<TTextItem> {
 public:
  TQuietListedLib() { FLogEmptyNameMiss = false; }
};

// --- component objects and resources ---

TEST(ComponentTest, NamesHashAndRegisterForTheirLifetime) {
  // The component library is global, so the test compares counts with the value taken before it
  // starts.
  auto& library = TVEComponentLibrary::GetInstance();
  const std::size_t before = library.Count();
  std::vector<std::unique_ptr<TVEComponentObject>> list;
  // Four objects; "a" appears twice, and "A" differs only in case.
  for (const char* name : {"a", "b", "a", "A"}) list.push_back(std::make_unique<TVEComponentObject>(name));
  EXPECT_EQ(library.Count(), before + 4);
  EXPECT_TRUE(library.Contains(list[1].get()));
  EXPECT_EQ(list[0]->NameHash(), StringHash("a", false));

  EXPECT_EQ(IndexOfComponentByName("a", list), 2);  // the last of two
  EXPECT_EQ(IndexOfComponentByName("A", list), 3);  // case-sensitive
  EXPECT_EQ(IndexOfComponentByName("c", list), -1);
  // Renaming changes lookups at once: "c" is now found, and "A" no longer is.
  list[3]->SetName("c");
  EXPECT_EQ(IndexOfComponentByName("c", list), 3);
  EXPECT_EQ(IndexOfComponentByName("A", list), -1);

  int destroyed = 0;
  // Only list[0] has the callback. It runs while the object is destroyed and still sees its name.
  list[0]->OnDestroy = [&](TVEComponentObject& o) {
    EXPECT_EQ(o.Name(), "a");
    ++destroyed;
  };
  const TVEComponentObject* gone = list[0].get();
  // Clearing the list destroys all four objects, which unregisters them.
  list.clear();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(library.Contains(gone));
  EXPECT_EQ(library.Count(), before);
}

TEST(ResourceTest, LinkedResourcesOnlyAppend) {
  TTextItem texture, shader;
  // The list already holds shader. The base class adds nothing and keeps what is there.
  TVEResourceList list{&shader};
  texture.GetLinkedResources(list);
  shader.GetLinkedResources(list);
  EXPECT_EQ(list, (TVEResourceList{&shader}));  // the base uses nothing

  TUsingItem material;
  material.Uses = {&texture, &shader};
  // Calling twice appends texture and shader twice, after the entry that was already there.
  material.GetLinkedResources(list);
  material.GetLinkedResources(list);
  EXPECT_EQ(list, (TVEResourceList{&shader, &texture, &shader, &texture, &shader}));
}

// --- routing table ---

TEST(RoutingTableTest, LastEntityWinsAndUnknownNamesResolveToThemselves) {
  TVERoutingTable table;
  // A second "wall" is appended rather than replaced, and lookups find the later entry at index 2.
  // Lookups are case-sensitive, and names not in the table resolve to themselves, also after
  // Clear.
  table.Add("wall", "textures/wall.tex");
  table.Add("floor", "textures/floor.tex");
  table.Add("wall", "textures/wall2.tex");
  EXPECT_EQ(table.IndexOf("wall"), 2);
  EXPECT_EQ(table.IndexOf("Wall"), -1);
  EXPECT_EQ(table.IndexOfPath("textures/floor.tex"), 1);
  EXPECT_EQ(table.Resolve("wall"), "textures/wall2.tex");
  EXPECT_EQ(table.Resolve("other.png"), "other.png");
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Resolve("wall"), "wall");
}

TEST(RoutingTableTest, ContainedPaths) {
  // Accepted: relative paths, ".." inside a segment name, hidden files and backslash separators.
  // Refused: empty paths, any ".." segment with either separator, absolute and UNC paths, drive
  // letters with or without a slash, URL schemes and leading "~".
  for (const char* ok : {"a.png", "textures/a.png", "a..b/c", "x/.hidden", "textures\\a.png"})
    EXPECT_TRUE(IsContainedResourcePath(ok)) << ok;
  for (const char* bad : {"", "../a", "a/../../b", "a/..", "..\\a", "/etc/passwd", "\\\\server\\x",
                          "C:/x", "c:x", "file:///a", "vfs://p.pack:/a", "~/a", "~data/a"})
    EXPECT_FALSE(IsContainedResourcePath(bad)) << bad;
}

// --- libraries ---

class ResourceLibTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    TVEFileManager::SetBaseDir(dir_);
    VEResourceRoots().Clear();
    VEResourceRoots().Add(TVEURLHelper::Parse("file:///*"));
  }
  void TearDown() override {
    // Restores the empty base directory so that later tests do not read from the deleted temporary
    // one.
    TVEFileManager::SetBaseDir({});
    TempDirTest::TearDown();
  }
};

TEST_F(ResourceLibTest, PathLibraryLoadsEachFileOnce) {
  // The files sit under data/, the library's root.
  test::WriteFileBytes(dir_ / "data" / "textures" / "a.png", "pixels of a");
  test::WriteFileBytes(dir_ / "data" / "textures" / "wall.tex", "wall");
  TTextLib lib;  // root resource:///data/*
  lib.Routing().Add("brick wall", "textures/wall.tex");

  // The first lookup reads the file. The second returns the same pointer without reading again.
  TTextItem* a = lib.GetItemN("textures/a.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Text, "pixels of a");
  EXPECT_EQ(lib.GetItemN("textures/a.png"), a);
  EXPECT_EQ(lib.Reads, 1);

  // The routed name loads textures/wall.tex. The item is named by that path, so the name and the
  // path both find index 1, and Reads reaches only 2.
  TTextItem* wall = lib.GetItemN("brick wall");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->Text, "wall");
  EXPECT_EQ(wall->Name(), "textures/wall.tex");  // named by the routed path
  EXPECT_EQ(lib.IndexOf("brick wall"), 1);
  EXPECT_EQ(lib.IndexOf("textures/wall.tex"), 1);
  EXPECT_EQ(lib.GetItemN("textures/wall.tex"), wall);
  EXPECT_EQ(lib.Reads, 2);

  EXPECT_EQ(lib.IndexOf(wall), 1);
  // With two items, index 2 and index -1 are both out of range and give null.
  EXPECT_EQ(lib.GetItemI(2), nullptr);
  EXPECT_EQ(lib.GetItemI(-1), nullptr);
  // Deleting by routed name works once. The second call finds nothing and returns false.
  EXPECT_TRUE(lib.Delete("brick wall"));
  EXPECT_FALSE(lib.Delete("brick wall"));
  EXPECT_EQ(lib.GetCount(), 1);
  // Clear also empties the routing table.
  lib.Clear();
  EXPECT_EQ(lib.GetCount(), 0);
  EXPECT_EQ(lib.Routing().Count(), 0);
}

TEST_F(ResourceLibTest, TraversalNamesAreRefusedAndNothingOutsideTheRootIsOpened) {
  test::WriteFileBytes(dir_ / "secret.txt", "secret");
  test::WriteFileBytes(dir_ / "data" / "ok.txt", "ok");
  TTextLib lib;
  // The routed name "innocent" leads outside the root, so it must be refused like the literal
  // traversal names.
  lib.Routing().Add("innocent", "../secret.txt");
  // Drains earlier log lines so that the counts below start from zero.
  testing::CapturedLog::Get().Take();
  for (const char* name : {"../secret.txt", "sub/../../secret.txt", "innocent", "file:///secret.txt",
                           "~/secret.txt", "/secret.txt", "C:/secret.txt"})
    EXPECT_EQ(lib.GetItemN(name), nullptr) << name;
  EXPECT_EQ(lib.Reads, 0);
  EXPECT_EQ(lib.GetCount(), 0);
  const auto log = TakeLog();
  // 7 names times 2 lines is 14. log[4] refuses the path that "innocent" routes to, while log[5]
  // reports the miss under the name asked for.
  ASSERT_EQ(log.size(), 14u);  // one refusal and one miss each
  EXPECT_EQ(log[0], "3|TTextLib|Item name leaves the library root, refused: \"../secret.txt\"");
  EXPECT_EQ(log[1], "2|TTextLib|Item not found: \"../secret.txt\"");
  EXPECT_EQ(log[4], "3|TTextLib|Item name leaves the library root, refused: \"../secret.txt\"");
  EXPECT_EQ(log[5], "2|TTextLib|Item not found: \"innocent\"");
  // A dotted name that stays inside is fine.
  ASSERT_NE(lib.GetItemN("./ok.txt"), nullptr);
}

TEST_F(ResourceLibTest, MissesAreLoggedAsTheLibraryKindSays) {
  TListedLib listed;
  TQuietListedLib quiet;
  // Add takes ownership and returns the stored item. A name set afterwards is found by GetItemN.
  auto* item = listed.Add(std::make_unique<TTextItem>("listed"));
  item->SetName("there");
  testing::CapturedLog::Get().Take();
  EXPECT_EQ(listed.GetItemN("there"), item);
  EXPECT_EQ(listed.GetItemN("missing"), nullptr);
  // The listed library logs even an empty-name miss. The quiet one skips only the empty name and
  // still logs "gone".
  EXPECT_EQ(listed.GetItemN(""), nullptr);
  EXPECT_EQ(quiet.GetItemN(""), nullptr);
  EXPECT_EQ(quiet.GetItemN("gone"), nullptr);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "2|TListedLib|Item not found: \"missing\"",
                           "2|TListedLib|Item not found: \"\"",
                           "2|TQuietListedLib|Item not found: \"gone\"",
                       }));
}

// --- table builders ---

struct Listing {
  pugi::xml_document doc;
  // Parses the XML string into a document the Listing owns, and expects the parse to succeed.
  explicit Listing(const char* xml) { EXPECT_TRUE(doc.load_string(xml)); }
  TVEXMLElement Root() { return doc.document_element(); }
};

TEST(TableBuilderTest, TextureDataSoundsAndTextures) {
  Listing data(R"(<TexturesData UrlRoot="../">
      <T Name="a" URL="data/textures/a.png"/>
      <T Name="b" URL="other/b.jpg"/>
    </TexturesData>)");
  TVERoutingTable dataTable;
  TVETextureDataTableBuilder(data.Root(), dataTable).Build();
  ASSERT_EQ(dataTable.Count(), 2);
  // Paths come out relative to the data directory: ../data/textures/a.png becomes textures/a.png,
  // while ../other/b.jpg keeps its ../ prefix.
  EXPECT_EQ(dataTable.Resolve("a"), "textures/a.png");  // ../data/textures/a.png
  EXPECT_EQ(dataTable.Resolve("b"), "../other/b.jpg");

  Listing sounds(R"(<Engine><Sounds UrlRoot="resource:///data/"><S Name="bang" url="sfx/bang.wav"/></Sounds></Engine>)");
  TVERoutingTable soundTable;
  TVESoundTableBuilder(sounds.Root(), soundTable).Build();
  EXPECT_EQ(soundTable.Resolve("bang"), "sfx/bang.wav");

  Listing textures(R"(<Textures><T Name="wall" TexData="a"/><T Name="raw" TexData="x/raw.dds"/></Textures>)");
  TVERoutingTable textureTable;
  // TexData names an entry of dataTable ("a") or gives a path directly. Either way the extension
  // becomes .tex.
  TVETextureTableBuilder(textures.Root(), textureTable, dataTable).Build();
  EXPECT_EQ(textureTable.Resolve("wall"), "textures/a.tex");
  EXPECT_EQ(textureTable.Resolve("raw"), "x/raw.tex");
}

TEST(TableBuilderTest, MaterialsShadersAndMaterialShaderSets) {
  Listing materials(R"(<Materials>
      <M Name="mat:body:red"><Textures><T>wood.png</T></Textures></M>
      <M Name="mat:body:blue"><Textures><T>wood.png</T><T>x.png</T></Textures></M>
      <M Name="mesh:crate:lid"/>
      <M Name="plain"><Textures/></M>
    </Materials>)");
  TVERoutingTable textureTable, matShaderTable, materialTable;
  TVEMaterialTableBuilder builder(materials.Root(), materialTable, textureTable, matShaderTable);
  builder.NamePrefix = "textures/simple/";
  builder.Build();
  ASSERT_EQ(materialTable.Count(), 4);
  // The expected paths are: wood.mat from the first texture; wood.blue.mat for the second
  // material, whose first texture is also wood.png; NamePrefix plus crate_lid.mat for
  // mesh:crate:lid, which has no textures; and NamePrefix plus plain.mat for the empty texture
  // list.
  EXPECT_EQ(materialTable.Item(0).Path, "wood.mat");
  EXPECT_EQ(materialTable.Item(1).Path, "wood.blue.mat");
  EXPECT_EQ(materialTable.Item(2).Path, "textures/simple/crate_lid.mat");
  EXPECT_EQ(materialTable.Item(3).Path, "textures/simple/plain.mat");

  Listing shaders(R"(<Shaders UrlRoot="../data/">
      <S Name="phong"><Shader Vertex="shaders/phong.vert" Fragment="shaders/phong.frag"/></S>
      <S Name="nothing"/>
    </Shaders>)");
  TVERoutingTable shaderTable;
  TVEShaderTableBuilder(shaders.Root(), shaderTable).Build();
  // The entry without a Shader child is left out, so only phong is routed, to a .shader file under
  // shaders/.
  ASSERT_EQ(shaderTable.Count(), 1);
  EXPECT_EQ(shaderTable.Resolve("phong"), "shaders/phong.shader");

  Listing sets(R"(<Shaders><S Name="mat:std:lit"/><S Name="shader:sky"/><S Name="plain"/></Shaders>)");
  // Names are reduced to the parts after the first: mat:std:lit becomes std_lit and shader:sky
  // becomes sky. A name without a colon is used as is.
  TVEMaterialShaderTableBuilder(sets.Root(), matShaderTable, shaderTable).Build();
  EXPECT_EQ(matShaderTable.Resolve("mat:std:lit"), "std_lit.matshader");
  EXPECT_EQ(matShaderTable.Resolve("shader:sky"), "sky.matshader");
  EXPECT_EQ(matShaderTable.Resolve("plain"), "plain.matshader");
}

class TableExportTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    TVEFileManager::SetBaseDir(dir_);
  }
  void TearDown() override {
    TVEFileManager::SetBaseDir({});
    TempDirTest::TearDown();
  }
  // Widens ASCII to UTF-16LE by following each byte with a zero byte, to match the bytes of the
  // exported files.
  static std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out.push_back(c);
      out.push_back('\0');
    }
    return out;
  }
};

TEST_F(TableExportTest, ExportsWriteOnlyBelowTheOutputRoot) {
  // With an empty UrlRoot, the second entry's URL climbs two levels above the output directory.
  Listing data(R"(<TexturesData UrlRoot="">
      <T Name="a" URL="data/textures/a.png"/>
      <T Name="evil" URL="../../escaped.png"/>
    </TexturesData>)");
  TVERoutingTable dataTable;
  TVETextureDataTableBuilder dataBuilder(data.Root(), dataTable);
  dataBuilder.Export = true;
  dataBuilder.OutputRoot = "file:///out";
  testing::CapturedLog::Get().Take();
  dataBuilder.Build();
  EXPECT_EQ(dataTable.Count(), 2);  // routed as listed, but not exported
  const std::string a = test::FileBytes(dir_ / "out" / "textures" / "a.png");
  // The 40-character declaration ends in CRLF and takes 80 bytes in UTF-16.
  EXPECT_EQ(a.substr(0, 80), Utf16("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  EXPECT_NE(a.find(Utf16("URL=\"data/textures/a.png\"")), std::string::npos);
  // The exported file keeps the URL but leaves out the Name attribute.
  EXPECT_EQ(a.find(Utf16("Name=")), std::string::npos);
  // The escaping entry is written nowhere. It yields a single level-3 warning that quotes the
  // listed URL.
  EXPECT_FALSE(std::filesystem::exists(dir_.parent_path() / "escaped.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped.png"));
  EXPECT_EQ(TakeLog(), std::vector<std::string>{
                           "3|TVETextureDataTableBuilder|Export path leaves the output root, "
                           "skipped: \"../../escaped.png\""});

  Listing textures(R"(<Textures><T Name="wall" TexData="a" Filter="linear"/></Textures>)");
  TVERoutingTable textureTable;
  TVETextureTableBuilder textureBuilder(textures.Root(), textureTable, dataTable);
  textureBuilder.Export = true;
  // A trailing slash on OutputRoot is accepted too. The texture is exported as textures/a.tex,
  // with TexData rewritten to the resolved data path and Filter carried over.
  textureBuilder.OutputRoot = "file:///out/";
  textureBuilder.Build();
  const std::string wall = test::FileBytes(dir_ / "out" / "textures" / "a.tex");
  EXPECT_NE(wall.find(Utf16("TexData=\"textures/a.png\"")), std::string::npos);
  EXPECT_NE(wall.find(Utf16("Filter=\"linear\"")), std::string::npos);
}

}  // namespace
}  // namespace vesk
