/*
 * Tests the shader text steps: define lists and quality defines, #begindef blocks, hoisting
 * #version, splitting sections, and the include preprocessor. The include tests give the
 * preprocessor a MemoryShaders reader, which serves sources from a map and records every URL asked
 * for, so a test can see which files were opened. LogCapture gathers level-3 log lines to check
 * refusals, cycles and the depth limit. The last test reads a real asset pack; it sets the file
 * manager's base directory and clears it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/media/VEShaderText.h"
#include "Engine/foundation/util/VEDebug.h"
#include "tests/Engine/media/log_capture.h"

using namespace vesk;

namespace {

// Quality 3 with SSAO, illumination and gamma all on gives this text, with CRLF line ends.
// ShaderDefinesText(nullptr) also gives it once the saved configuration is back.
const char* const kSixDefines =
    "#define VE_QUALITY_1\r\n#define VE_QUALITY_2\r\n#define VE_QUALITY_3\r\n"
    "#define VE_SSAO\r\n#define VE_ILLUMINATION\r\n#define VE_GAMMA_CORRECTION 2.2\r\n";

// Sources held in memory, by URL text.
struct MemoryShaders {
  // Keyed by the URL text as TVEURLHelper::ToString writes it.
  std::map<std::string, std::string> files;
  // Every key asked for is recorded, whether the file exists or not.
  std::vector<std::string> reads;
  TVEShaderSourceReader Reader() {
    // The lambda captures this, so the MemoryShaders must outlive every preprocessor that uses its
    // reader.
    return [this](const TVEURL& url) -> std::optional<std::string> {
      const std::string key = TVEURLHelper::ToString(url);
      reads.push_back(key);
      auto it = files.find(key);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

TVEURL U(const std::string& text) { return TVEURLHelper::Parse(text); }

}  // namespace

TEST(ShaderDefines, ListOperationsAndCachedText) {
  TVEShaderDefines d;
  EXPECT_EQ(d.ToShaderSource(), "");
  d.Add("#define A");
  d.Add("#define B 2");
  EXPECT_EQ(d.ToShaderSource(), "#define A\r\n#define B 2\r\n");
  // With two items, index 2 is past the end and -1 before the start; both return false.
  EXPECT_FALSE(d.Delete(2));
  EXPECT_FALSE(d.Delete(-1));
  EXPECT_EQ(d.Items(5), "");
  EXPECT_TRUE(d.Delete(0));
  EXPECT_EQ(d.ToShaderSource(), "#define B 2\r\n");  // the cache follows the change
  d.Clear();
  EXPECT_EQ(d.Count(), 0);
  EXPECT_EQ(d.ToShaderSource(), "");
}

// Quality q gives VE_QUALITY_1 to VE_QUALITY_q. The cases show that 0 and 6 fall back to
// VE_QUALITY_1 alone, and that each feature flag adds its own define.
TEST(ShaderDefines, QualityDefinesFollowLevelAndConfiguration) {
  struct Case {
    int quality;
    bool ssao, illumination, gamma;
    const char* text;
  } cases[] = {
      {3, true, true, true, kSixDefines},
      {5, false, false, false,
       "#define VE_QUALITY_1\r\n#define VE_QUALITY_2\r\n#define VE_QUALITY_3\r\n#define VE_QUALITY_4\r\n"
       "#define VE_QUALITY_5\r\n"},
      {0, true, false, false, "#define VE_QUALITY_1\r\n#define VE_SSAO\r\n"},
      {6, false, true, true, "#define VE_QUALITY_1\r\n#define VE_ILLUMINATION\r\n#define VE_GAMMA_CORRECTION 2.2\r\n"},
  };
  // The engine configuration is global, so it is saved here and restored below to keep other tests
  // unaffected.
  TVEEngineConfig saved = VEEngineConfig();
  for (const Case& c : cases) {
    VEEngineConfig().SSAO = c.ssao;
    VEEngineConfig().Illumination = c.illumination;
    VEEngineConfig().GammaCorrection = c.gamma;
    TVEShaderDefines d;
    BuildQualityDefines(c.quality, d);
    EXPECT_EQ(d.ToShaderSource(), c.text) << c.quality;
  }
  VEEngineConfig() = saved;
  EXPECT_EQ(ShaderDefinesText(nullptr), kSixDefines);
}

TEST(ShaderText, BeginDefBlocksBecomeOneMacro) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"#begindef FOO(x)\r\nx*2 // twice\r\n#enddef", "#define FOO(x) \\\r\nx*2 \r\n\r\n"},
      // Indented keyword, LF line ends, two blocks and text around them.
      {"a\n  #begindef A\n1\n#enddef\nb\n#begindef B\n2 //c\n3\n#enddef\nc\n",
       "a\r\n  #define A \\\r\n1 \r\n\r\nb\r\n#define B \\\r\n2 \\\r\n3 \r\n\r\nc\r\n"},
      // A block that never ends runs to the end of the text.
      {"#begindef X\r\ny", "#define X \\\r\ny \\\r\n"},
      {"no blocks\n", "no blocks\n"},
  };
  // #begindef becomes #define, and every block line but the last gets a " \" continuation. //
  // comments are cut, so "x*2 // twice" becomes "x*2 ", and #enddef leaves an empty line. The
  // output always uses CRLF, even for LF input.
  for (const Case& c : cases) EXPECT_EQ(ExpandBeginDefBlocks(c.in), c.out) << c.in;
}

TEST(ShaderText, VersionIsHoistedAboveTheDefines) {
  const std::string text = std::string(kSixDefines) + "\r\n" + "#version 120\r\n#version 110\r\nvoid main(){}";
  // The chosen version line moves to the top, and each removed version line leaves an empty line
  // in place.
  EXPECT_EQ(HoistVersion(text), std::string("#version 120\r\n") + kSixDefines + "\r\n\r\n\r\nvoid main(){}\r\n");
  // Every line comes out trimmed; a text without a version line is left in order.
  EXPECT_EQ(HoistVersion("  a  \n\tb"), "a\r\nb\r\n");
  // The case-insensitive order picks the last one.
  EXPECT_EQ(HoistVersion("#version 110 compatibility\n#version 110 CORE\n#VERSION 130\n"),
            "#version 110 CORE\r\n\r\n\r\n#VERSION 130\r\n");
}

TEST(ShaderText, SplitSections) {
  // Lines before the first header are ignored; headers are trimmed and matched in any case.
  TVEShaderSource source = {"ignored", " [VERTEX] ", "v1", "v2", "[Fragment]", "f1"};
  std::string v = "old", f = "old";
  EXPECT_TRUE(SplitShaderSections(&source, v, f));
  EXPECT_EQ(v, "v1\r\nv2\r\n");
  EXPECT_EQ(f, "f1\r\n");
  TVEShaderSource vertexOnly = {"[Vertex]", "v", "[Fragment]", "  "};
  // A fragment section of whitespace alone fails, yet the vertex text is still written.
  EXPECT_FALSE(SplitShaderSections(&vertexOnly, v, f));
  EXPECT_EQ(v, "v\r\n");
  TVEShaderSource empty;
  EXPECT_FALSE(SplitShaderSections(&empty, v, f));
  EXPECT_FALSE(SplitShaderSections(nullptr, v, f));
}

TEST(ShaderIncludes, QuotedPlainCommentedAndEmptyNames) {
  MemoryShaders m;
  m.files["vfs://p.pack:/shaders/common.glsl"] = "float c;";
  m.files["vfs://p.pack:/shaders/a.vert"] =
      "#include \"common.glsl\"\r\n#include common.glsl\n// #include common.glsl\r\n#include\r\nx #include";
  test::LogCapture log;
  TVEShaderPreprocessor pre(m.Reader());
  // Quoted and bare names both expand, and so does the include inside the // line. A bare #include
  // with no name becomes empty, and "x #include" keeps only "x ".
  EXPECT_EQ(pre.ReadSource(U("vfs://p.pack:/shaders/a.vert")), "float c;\r\nfloat c;\n// float c;\r\n\r\nx ");
  EXPECT_EQ(log.At(3).size(), 0u);
}

TEST(ShaderIncludes, BeginDefRunsInEveryIncludedText) {
  MemoryShaders m;
  m.files["file:///s/m.glsl"] = "#begindef M\r\n1\r\n#enddef\r\n";
  m.files["file:///s/a.frag"] = "#include m.glsl\r\nvoid main(){}";
  TVEShaderPreprocessor pre(m.Reader());
  // Included text gets #begindef expansion before it is put in place.
  EXPECT_EQ(pre.ReadSource(U("file:///s/a.frag")), "#define M \\\r\n1 \r\n\r\n\r\nvoid main(){}");
}

TEST(ShaderIncludes, RefusedNamesAreDroppedWithAnError) {
  MemoryShaders m;
  m.files["vfs://p.pack:/outside.glsl"] = "float outside;";
  m.files["vfs://p.pack:/shaders/lib/x.glsl"] = "float x;";
  const char* refused[] = {
      "../outside.glsl", "lib/../../outside.glsl", "file:///etc/passwd", "/etc/passwd",
      "C:/Windows/win.ini", "vfs://other.pack:/a.glsl", "..\\outside.glsl",
  };
  for (const char* name : refused) {
    m.files["vfs://p.pack:/shaders/a.vert"] = std::string("#include ") + name + "\r\nrest";
    test::LogCapture log;
    TVEShaderPreprocessor pre(m.Reader());
    // Cleared after the preprocessor is built, so that only this ReadSource's requests are
    // counted.
    m.reads.clear();
    EXPECT_EQ(pre.ReadSource(U("vfs://p.pack:/shaders/a.vert")), "\r\nrest") << name;
    // One read means the name is refused before any file is opened; the include line becomes empty
    // and the rest is kept.
    EXPECT_EQ(m.reads.size(), 1u) << name;  // nothing but the source itself was opened
    EXPECT_TRUE(log.Contains(3, "refused")) << name;
  }
  // Down and back up again stays inside.
  m.files["vfs://p.pack:/shaders/a.vert"] = "#include lib/../lib/./x.glsl";
  TVEShaderPreprocessor pre(m.Reader());
  EXPECT_EQ(pre.ReadSource(U("vfs://p.pack:/shaders/a.vert")), "float x;");
}

TEST(ShaderIncludes, TextWithoutURLResolvesInsideTheRoot) {
  MemoryShaders m;
  m.files["resource:///data/shaders/common.glsl"] = "float c;";
  m.files["resource:///secret.glsl"] = "leak";
  test::LogCapture log;
  TVEShaderPreprocessor pre(m.Reader());
  const TVEURL root = U("resource:///data/*");
  // Text without a URL resolves against the root's directory, data/; ../secret.glsl would leave it
  // and is refused.
  EXPECT_EQ(pre.PreprocessText("#include shaders/common.glsl\nmain", root), "float c;\nmain");
  EXPECT_EQ(pre.PreprocessText("#include ../secret.glsl\nmain", root), "\nmain");
  EXPECT_TRUE(log.Contains(3, "refused"));
}

TEST(ShaderIncludes, CyclesAndDeepChainsStopWithTheChainLogged) {
  MemoryShaders m;
  m.files["file:///s/self.glsl"] = "#include self.glsl\r\nself";
  m.files["file:///s/a.glsl"] = "#include b.glsl\r\na";
  m.files["file:///s/b.glsl"] = "#include a.glsl\r\nb";
  for (int i = 0; i < 30; ++i)
    m.files["file:///s/d" + std::to_string(i) + ".glsl"] = "#include d" + std::to_string(i + 1) + ".glsl\r\n" +
                                                            std::to_string(i);
  TVEShaderPreprocessor pre(m.Reader());
  {
    test::LogCapture log;
    // The self-include is dropped, its own text stays, and the log shows the chain.
    EXPECT_EQ(pre.ReadSource(U("file:///s/self.glsl")), "\r\nself");
    EXPECT_TRUE(log.Contains(3, "Include cycle stopped: \"file:///s/self.glsl\" -> \"file:///s/self.glsl\""));
  }
  {
    test::LogCapture log;
    // b's include of a is dropped, so b's text comes first and then a's.
    EXPECT_EQ(pre.ReadSource(U("file:///s/a.glsl")), "\r\nb\r\na");
    EXPECT_TRUE(log.Contains(3, "\"file:///s/a.glsl\" -> \"file:///s/b.glsl\" -> \"file:///s/a.glsl\""));
  }
  {
    test::LogCapture log;
    const std::string text = pre.ReadSource(U("file:///s/d0.glsl"));
    // d0 and sixteen nested includes, d1..d16; d17 is refused.
    EXPECT_EQ(text.substr(0, 4), "\r\n16");
    EXPECT_NE(text.find("\r\n0"), std::string::npos);
    // d17 is never read, so "17" appears nowhere in the output.
    EXPECT_EQ(text.find("17"), std::string::npos);
    EXPECT_TRUE(log.Contains(3, "Include depth limit of 16 reached: \"file:///s/d0.glsl\" -> "));
    EXPECT_TRUE(log.Contains(3, "-> \"file:///s/d17.glsl\""));
  }
}

TEST(ShaderIncludes, KeywordFormedAcrossAnIncludeIsExpandedToo) {
  MemoryShaders m;
  m.files["file:///s/tail.glsl"] = "clude x.glsl";
  m.files["file:///s/x.glsl"] = "X";
  // "#in" followed by the included "clude x.glsl" makes a new include, which is then expanded to
  // X.
  m.files["file:///s/a.glsl"] = "#in#include tail.glsl\r\n";
  TVEShaderPreprocessor pre(m.Reader());
  EXPECT_EQ(pre.ReadSource(U("file:///s/a.glsl")), "X\r\n");
}

TEST(ShaderIncludes, NestedIncludesThroughAnAssetPack) {
  // Set back to empty at the end so other tests do not read from this directory.
  TVEFileManager::SetBaseDir(std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "glsl");
  test::LogCapture log;
  TVEShaderPreprocessor pre;
  const std::string expanded = "float inner_v;\r\n\r\nfloat common_v;\r\n\r\nvoid main() { gl_Position = ftransform(); }\r\n";
  EXPECT_EQ(pre.ReadSource(U("vfs://include.pack:/shaders/main.vert")), expanded);
  EXPECT_EQ(pre.ReadSource(U("vfs://include.pack:/shaders/plain.vert")), expanded);
  EXPECT_EQ(pre.ReadSource(U("vfs://include.pack:/shaders/back.vert")), "float inner_v;\r\n\r\n\r\n");
  EXPECT_EQ(log.At(3).size(), 0u);
  // up.vert's include of ../outside.glsl is refused and logged; the text after it is kept.
  EXPECT_EQ(pre.ReadSource(U("vfs://include.pack:/shaders/up.vert")), "\r\nfloat after;\r\n");
  EXPECT_TRUE(log.Contains(3, "Include of \"../outside.glsl\" refused"));
  // Even when the depth limit is hit, text from d16 is included.
  EXPECT_NE(pre.ReadSource(U("vfs://include.pack:/shaders/chain/d0.glsl")).find("float d16;"), std::string::npos);
  EXPECT_TRUE(log.Contains(3, "Include depth limit of 16 reached"));
  TVEFileManager::SetBaseDir({});
}
