/*
 * Tests the shader libraries: one configured from XML, and one that loads shader description files
 * on demand from a directory URL. Each test gets its own temporary directory, created in SetUp and
 * removed in TearDown. The directory holds two valid GLSL stages and one broken fragment. The
 * tests check the quality defines and which shader is active after bind and delete. They also
 * check how misses are logged, that both library forms yield the same shader, and that unparsable
 * shader or texture files change nothing already loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

// The smallest GLSL 1.20 stages that compile and link; the fragment writes plain white.
const char* const kVertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
const char* const kFragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// Builds on the GL test context so shaders really compile; files go into dir_, and dirURL_ is the
// URL the libraries resolve names against.
class ShaderLibTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    // The directory carries the test's name, so tests never share or clobber each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("vesk_shaderlib_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    Write("sky.vert", kVertex);
    Write("sky.frag", kFragment);
    // Not valid GLSL; it is used to make one compile in a library fail.
    Write("bad.frag", "void main() { nope }");
    // The trailing slash lets a file name be appended directly, as in dirURL_ + "missing".
    dirURL_ = TVEURLHelper::ToString(TVEURLHelper::FromPath(dir_)) + "/";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    GLTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  // Makes a named shader from the given sources without compiling it; the library takes ownership
  // through Add.
  std::unique_ptr<TVEShader> Shader(const std::string& name, const char* fragment = kFragment) {
    auto s = std::make_unique<TVEShader>();
    s->SetName(name);
    s->SetSources(kVertex, fragment);
    return s;
  }
  std::filesystem::path dir_;
  std::string dirURL_;
};

TEST_F(ShaderLibTest, BuildDefinesFollowsQualityAndAppends) {
  TVEXMLShaderLib lib;
  // Quality 0 and 6 both give only VE_QUALITY_1. Clear runs first so each pass compares just its
  // own output.
  for (int quality : {0, 6}) {
    lib.ShaderDefines().Clear();
    lib.Quality = quality;
    lib.BuildDefines();
    EXPECT_EQ(lib.ShaderDefines().ToShaderSource(),
              "#define VE_QUALITY_1\r\n#define VE_SSAO\r\n#define VE_ILLUMINATION\r\n#define VE_GAMMA_CORRECTION 2.2\r\n");
  }
  // Without Clear a second build appends, so 4 lines become 8 and index 4 is the first line of the
  // new batch.
  lib.BuildDefines();
  EXPECT_EQ(lib.ShaderDefines().Count(), 8);
  EXPECT_EQ(lib.ShaderDefines().Items(4), "#define VE_QUALITY_1");
}

TEST_F(ShaderLibTest, ActiveFollowsBindAndDeletion) {
  TVEXMLShaderLib lib;
  lib.Add(Shader("a"));
  lib.Add(Shader("b"));
  // Active reports the shader bound last and turns null on Unbind.
  lib.Items("b")->Bind();
  EXPECT_EQ(lib.Active(), lib.Items("b"));
  lib.Items("b")->Unbind();
  EXPECT_EQ(lib.Active(), nullptr);
  lib.Items("a")->Bind();
  // Deleting the bound shader also clears Active, and b moves down to index 0, so index 1 is
  // empty.
  EXPECT_TRUE(lib.Delete("a"));
  EXPECT_EQ(lib.Active(), nullptr);
  EXPECT_EQ(lib.Count(), 1);
  // An index past the end returns false.
  EXPECT_FALSE(lib.Delete(5));
  EXPECT_EQ(lib.ItemByIndex(1), nullptr);
}

TEST_F(ShaderLibTest, MissesAndEmptyNames) {
  LogCapture log;
  TVEXMLShaderLib xml;
  // An empty name is a quiet miss; only an unknown name logs.
  EXPECT_EQ(xml.Items(""), nullptr);
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(xml.Items("nope"), nullptr);
  EXPECT_EQ(log.At(3), std::vector<std::string>{"Shader not found: \"nope\""});

  TVEPathShaderLib path(TVEURLHelper::Parse(dirURL_ + "*"));
  for (int attempt = 0; attempt < 2; ++attempt) {  // the loader is asked again each time
    LogCapture again;
    // A miss is not remembered, so the second round logs the file lookup again.
    EXPECT_EQ(path.Items("missing"), nullptr);
    // After the file manager's own line: ours, the file first.
    std::vector<std::string> errors = again.At(3);
    ASSERT_GE(errors.size(), 2u);
    // Only the library's last two lines are compared; whatever the file manager wrote before them
    // is dropped.
    errors.erase(errors.begin(), errors.end() - 2);
    // rfind from position 0 is a prefix test, so the message may carry more text after the file
    // URL.
    EXPECT_EQ(errors[0].rfind("Could not append \"missing\"; file \"" + dirURL_ + "missing\" not found", 0), 0u)
        << errors[0];
    EXPECT_EQ(errors[1], "Shader not found: \"missing\"");
  }
}

TEST_F(ShaderLibTest, XMLAndPathFormsFindTheSameShader) {
  // The outer Name attribute of a shader file is not used.
  Write("sky", "<Shader Name=\"ignored\"><Shader Vertex=\"sky.vert\" Fragment=\"sky.frag\"/></Shader>");
  TVEPathShaderLib path(TVEURLHelper::Parse(dirURL_ + "*"));
  // Routing maps the requested name "Sky" to the file "sky".
  path.Routing().Add("Sky", "sky");
  TVEShader* fromPath = path.Items("Sky");
  ASSERT_NE(fromPath, nullptr);
  EXPECT_EQ(fromPath->Name(), "sky");  // named by the routed name, not the file's
  EXPECT_EQ(path.Items("sky"), fromPath);  // loaded once
  EXPECT_EQ(path.Count(), 1);

  pugi::xml_document doc;
  // Three items: a valid sky, a nameless item, and a second sky whose fragment is bad.frag.
  doc.load_string(("<ShaderLib><Shaders UrlRoot=\"" + dirURL_ +
                   "\"><Item Name=\"sky\"><Shader Vertex=\"sky.vert\" Fragment=\"sky.frag\"/></Item>"
                   "<Item/><Item Name=\"sky\"><Shader Vertex=\"sky.vert\" Fragment=\"bad.frag\"/></Item>"
                   "</Shaders></ShaderLib>")
                      .c_str());
  LogCapture log;
  TVEXMLShaderLib xml;
  xml.LoadFromXML(doc.first_child());
  EXPECT_EQ(xml.Count(), 2);  // the nameless child is skipped, the duplicate kept
  EXPECT_TRUE(log.Contains(2, "Shader name is already in the list: sky"));
  EXPECT_EQ(xml.Items("sky"), xml.ItemByIndex(1));  // the later one wins
  // Both forms resolve the same relative stage names against the same directory, down to the
  // vertex URL.
  EXPECT_EQ(xml.ItemByIndex(0)->VertexSource(), fromPath->VertexSource());
  EXPECT_EQ(xml.ItemByIndex(0)->FragmentSource(), fromPath->FragmentSource());
  EXPECT_EQ(xml.ItemByIndex(0)->VertexURL(), fromPath->VertexURL());

  // One broken shader fails the whole compile, the others still compile.
  EXPECT_FALSE(xml.CompileShaders());
  EXPECT_TRUE(xml.ItemByIndex(0)->Linked());
  // The error text opens with the vertex section of the info log, even though the broken stage is
  // the fragment.
  EXPECT_TRUE(log.Contains(4, "Error compiling \"sky\": [Vertex]: "));
  // The path library holds only the valid sky, so all of its shaders compile.
  EXPECT_TRUE(path.CompileShaders());

  // A reload reads the changed file and compiles it with the library's defines.
  Write("sky.frag", "#version 120\nvoid main() {\n#ifdef VE_SSAO\n gl_FragColor = vec4(0.5);\n#endif\n}\n");
  // BuildDefines adds VE_SSAO, which the rewritten fragment needs in order to write 0.5.
  path.BuildDefines();
  // ReloadItem updates the same object, so fromPath stays valid. A count of 2 is the compile from
  // CompileShaders plus the one from the reload.
  path.ReloadItem("sky");
  EXPECT_NE(fromPath->FragmentSource().find("0.5"), std::string::npos);
  EXPECT_TRUE(fromPath->Linked());
  EXPECT_EQ(fromPath->CompileCount(), 2);
}

// A shader or texture file that does not parse is refused with one Error
// (category "Loading") naming the file, where it breaks and why. Nothing of it
// is taken: a new name loads nothing, a reload keeps the item as it was.
TEST_F(ShaderLibTest, FilesThatDoNotParseAreRefusedWithAnError) {
  // Both libraries resolve names in the test directory; wall's texture data comes from the fixture
  // images directory through TextureDataLib.
  TVEPathShaderLib shaders(TVEURLHelper::Parse(dirURL_ + "*"));
  TVEPathTextureDataLib data(TVEURLHelper::Parse(
      TVEURLHelper::ToString(TVEURLHelper::FromPath(std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "images")) +
      "/*"));
  TVEPathTextureLib textures(TVEURLHelper::Parse(dirURL_ + "*"));
  textures.TextureDataLib = &data;
  Write("sky", "<Shader>\n<Shader Vertex=\"sky.vert\" Fragment=\"sky.frag\"/>\n</Shader>\n");
  Write("wall.tex", "<Texture TexData=\"png_rgb.png\"\nWrapS=\"Clamp\"/>");
  TVEShader* sky = shaders.Items("sky");
  TVETexture* wall = textures.GetItemN("wall.tex");
  ASSERT_NE(sky, nullptr);
  ASSERT_NE(wall, nullptr);
  const TVEURL skyVertex = sky->VertexURL();
  // The baseline before the bad files: wall clamps on S and holds its data, and sky's vertex URL
  // is recorded.
  ASSERT_EQ(wall->WrapModeS, static_cast<GLenum>(GL_CLAMP));
  TVETextureData* const wallData = wall->TexData;
  ASSERT_NE(wallData, nullptr);

  // badEnd closes with the wrong tag, and taking it would move sky's vertex to other.vert.
  // cutShort stops inside an attribute and names png_grey.png, so taking it would replace wall's
  // data.
  const std::string badEnd = "<Shader>\n<Shader Vertex=\"other.vert\" Fragment=\"sky.frag\"/>\n</Wrong>\n";
  const std::string cutShort = "<Texture TexData=\"png_grey.png\"\nWrapS=\"Cla";
  // Each row holds a file name, its text, the expected parse position and reason, the loading
  // call, and a check that nothing was taken. Text can be a reference because badEnd and cutShort
  // outlive the table.
  const struct {
    const char* Name;
    const std::string& Text;
    const char* Position;
    const char* Reason;
    std::function<void()> Load;
    std::function<void()> ExpectNothingTaken;
  } cases[] = {
      {"moon", badEnd, "line 3, column 3", "Start-end tags mismatch",
       [&] { EXPECT_EQ(shaders.Items("moon"), nullptr); },
       [&] { EXPECT_EQ(shaders.Count(), 1); }},
      {"sky", badEnd, "line 3, column 3", "Start-end tags mismatch", [&] { shaders.ReloadItem("sky"); },
       [&] { EXPECT_EQ(sky->VertexURL(), skyVertex); }},
      {"cut.tex", cutShort, "line 2, column 8", "Error parsing element attribute",
       [&] { EXPECT_EQ(textures.GetItemN("cut.tex"), nullptr); },
       [&] { EXPECT_EQ(textures.GetCount(), 1); }},
      {"wall.tex", cutShort, "line 2, column 8", "Error parsing element attribute",
       [&] { textures.ReloadItem("wall.tex"); },
       [&] {
         EXPECT_EQ(wall->WrapModeS, static_cast<GLenum>(GL_CLAMP));
         EXPECT_EQ(wall->TexData, wallData);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Write(c.Name, c.Text);
    // Drains the capture so only lines from this row's Load are counted.
    testing::CapturedLog::Get().Take();
    c.Load();
    std::vector<std::string> loading;
    // Only lines in the "Loading" category count, and exactly one is required.
    for (const std::string& line : testing::CapturedLog::Get().Take())
      if (line.find("|Loading|") != std::string::npos) loading.push_back(line);
    ASSERT_EQ(loading.size(), 1u) << ::testing::PrintToString(loading);
    EXPECT_EQ(loading[0], "3|Loading|Could not read " + dirURL_ + c.Name + " at " + c.Position + ": " + c.Reason);
    c.ExpectNothingTaken();
  }
}

}  // namespace
}  // namespace vesk::test
