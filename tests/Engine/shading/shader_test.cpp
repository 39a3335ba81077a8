/*
 * Tests TVEShader on a live GL context by compiling and linking two stages, binding, drawing a
 * full-screen triangle and reading a pixel back. It covers the source preprocessor: version lines,
 * #begindef macros, and includes resolved beside the file. It also covers the lazy compile on
 * first bind with default defines, compile and link error logs, a uniform cache that skips
 * repeated values, and XML load and save. Per-test files go into a temporary directory named after
 * the test, which is removed afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShader.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

const char* const kVertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
// The fragment outputs only the tint uniform, so a read pixel shows which value reached the
// program.
const char* const kTintFragment = "#version 120\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

// One triangle that covers the whole target.
void DrawCover() {
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1);
  glVertex2f(3, -1);
  glVertex2f(-1, 3);
  glEnd();
}

class ShaderTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("vesk_shader_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    GLTest::TearDown();
  }
  // Returns the file's URL so it can be passed straight to LoadFromURLs.
  TVEURL Write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return TVEURLHelper::FromPath(dir_ / name);
  }
  std::filesystem::path dir_;
};

TEST_F(ShaderTest, CompilesLinksAndDraws) {
  TVEShader shader;
  shader.SetName("tint");
  ASSERT_TRUE(shader.SetSources(kVertex, kTintFragment));
  ASSERT_TRUE(shader.CompileShader(nullptr)) << shader.GetInfoLog();
  EXPECT_TRUE(shader.Linked());
  EXPECT_EQ(shader.VertexObject(), 0u);  // attached and released
  shader.Bind();
  EXPECT_TRUE(shader.Active());
  EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(shader.Program()));
  shader.SetUniform4f("tint", {1, 0, 0, 1});
  DrawCover();
  EXPECT_EQ(ReadPixel(8, 8), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(shader.UnitformCount(), 1);
  shader.Unbind();
  EXPECT_FALSE(shader.Active());
}

TEST_F(ShaderTest, PreprocessedSourcesCompile) {
  // Two version lines in each stage: the highest one goes in front of the defines.
  TVEShader versions;
  // The vertex file uses \n and the fragment \r\n, so both line endings must be handled.
  ASSERT_TRUE(versions.LoadFromURLs(Write("v.vert", "#version 120\n#version 110\nvoid main(){ gl_Position = gl_Vertex; }"),
                                    Write("v.frag", "#version 120\r\n#version 110\r\nvoid main(){}")));
  EXPECT_TRUE(versions.CompileShader(nullptr)) << versions.GetInfoLog();
  // A #begindef block is one macro, and includes resolve beside the source.
  Write("half.glsl", "#begindef HALF(x)\n(x) * 0.5 // scaled\n#enddef\n");
  TVEShader macro;
  ASSERT_TRUE(macro.LoadFromURLs(Write("m.vert", kVertex),
                                 Write("m.frag", "#version 120\n#include \"half.glsl\"\n"
                                                 "void main() { gl_FragColor = vec4(HALF(1.0), 0.0, HALF(2.0), 1.0); }\n")));
  ASSERT_TRUE(macro.CompileShader(nullptr)) << macro.GetInfoLog();
  macro.Bind();
  DrawCover();
  const TRGBA p = ReadPixel(3, 3);
  EXPECT_NEAR(p[0], 128, 1);
  EXPECT_EQ(p[2], 255);
}

TEST_F(ShaderTest, FirstBindCompilesWithTheDefaultDefines) {
  TVEShader shader;
  // The output is green only when the defaults include quality 1 and 3 but not 4, plus SSAO and
  // illumination. Alpha is VE_GAMMA_CORRECTION / 2.2, which is 1 only if gamma is 2.2.
  ASSERT_TRUE(shader.SetSources(kVertex,
                                "#version 120\nvoid main() {\n"
                                "#if defined(VE_QUALITY_1) && defined(VE_QUALITY_3) && !defined(VE_QUALITY_4) && "
                                "defined(VE_SSAO) && defined(VE_ILLUMINATION)\n"
                                "  gl_FragColor = vec4(0.0, 1.0, 0.0, VE_GAMMA_CORRECTION / 2.2);\n"
                                "#else\n  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n#endif\n}\n"));
  // No program exists before the first bind.
  EXPECT_EQ(shader.Program(), 0u);
  shader.Bind();
  EXPECT_EQ(shader.CompileCount(), 1);
  EXPECT_TRUE(shader.Linked());
  DrawCover();
  EXPECT_EQ(ReadPixel(8, 8), (TRGBA{0, 255, 0, 255}));
  // A failed compile is not retried by the next bind.
  TVEShader broken;
  broken.SetSources(kVertex, "void main() { syntax error }");
  LogCapture log;
  broken.Bind();
  broken.Bind();
  EXPECT_EQ(broken.CompileCount(), 1);
}

TEST_F(ShaderTest, CompileAndLinkFailuresReportTheDriversLog) {
  LogCapture log;
  TVEShader syntax;
  syntax.SetName("syntax");
  // The missing semicolon breaks only the fragment, so the vertex section of the log is empty.
  syntax.SetSources(kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
  EXPECT_FALSE(syntax.CompileShader(nullptr));
  EXPECT_FALSE(syntax.Linked());
  EXPECT_TRUE(log.Contains(3, "Shader \"syntax\": Failed to compile shader object"));
  const std::string info = syntax.GetInfoLog();
  EXPECT_EQ(info.find("[Vertex]: \r\n"), 0u);
  EXPECT_NE(info.find("[Fragment]: \r\n0:"), std::string::npos) << info;  // the driver's message

  TVEShader link;
  link.SetName("link");
  // missing() is declared but never defined, so both stages compile and only linking fails.
  link.SetSources(kVertex, "#version 120\nvec4 missing();\nvoid main() { gl_FragColor = missing(); }\n");
  EXPECT_FALSE(link.CompileShader(nullptr));
  EXPECT_FALSE(link.Linked());
  EXPECT_TRUE(log.Contains(3, "Shader \"link\": Failed to link program: "));
  EXPECT_NE(link.GetProgramInfoLog(), "");
  EXPECT_NE(link.GetInfoLog().find("[Program]: \r\n"), std::string::npos);
  EXPECT_NE(link.GetInfoLog().find("missing"), std::string::npos) << link.GetInfoLog();

  TVEShader none;
  EXPECT_EQ(none.GetInfoLog(), "No Info Log");
  // An empty vertex source is refused and logged.
  EXPECT_FALSE(none.SetSources("", "x"));
  EXPECT_TRUE(log.Contains(3, "Failed to load shader"));
}

TEST_F(ShaderTest, EqualUniformValuesCostNoDriverCall) {
  TVEShader shader;
  ASSERT_TRUE(shader.SetSources(kVertex,
                                "#version 120\nuniform float f; uniform int i; uniform vec2 a; uniform vec3 b;\n"
                                "uniform vec4 tint;\nvoid main() { gl_FragColor = tint + vec4(a, f, float(i)) + vec4(b, 0.0); }\n"));
  ASSERT_TRUE(shader.CompileShader(nullptr));
  // Calls are counted from this point, so only the sets below matter.
  const std::uint64_t start = shader.UniformCalls();
  shader.SetUniform1f("f", 0.5f);
  shader.SetUniform1f("f", 0.5f);
  EXPECT_EQ(shader.UniformCalls(), start + 1);
  shader.SetUniform1f("f", 0.25f);
  EXPECT_EQ(shader.UniformCalls(), start + 2);
  shader.SetUniform1i("i", 0);  // a first value always passes, even the driver's default
  shader.SetUniform1i("i", 0);
  shader.SetUniform2f("a", {1, 2});
  shader.SetUniform2f("a", {1, 2});
  shader.SetUniform3f("b", {1, 2, 3});
  shader.SetUniform3f("b", {1, 2, 3});
  // f made two calls, and i, a and b one each for their first value, giving start + 5.
  EXPECT_EQ(shader.UniformCalls(), start + 5);
  EXPECT_FLOAT_EQ(shader.GetUniform1f("f"), 0.25f);
  EXPECT_FLOAT_EQ(shader.GetUniform3f("b").z, 3.0f);
  // Unknown names are skipped without a driver call.
  LogCapture log;
  shader.SetUniform1f("nothing", 1.0f);
  shader.SetUniform1f("nothing", 2.0f);
  EXPECT_EQ(shader.UniformCalls(), start + 5);
  EXPECT_EQ(log.At(0).size(), 1u);  // logged once thanks to the location cache
  // A new compile empties the caches.
  ASSERT_TRUE(shader.CompileShader(nullptr));
  shader.SetUniform1f("f", 0.25f);
  // After a recompile, the same 0.25 costs a call again.
  EXPECT_EQ(shader.UniformCalls(), start + 6);
}

TEST_F(ShaderTest, UniformsGoToTheirOwnProgram) {
  TVEShader a, b;
  for (TVEShader* s : {&a, &b}) {
    ASSERT_TRUE(s->SetSources(kVertex, kTintFragment));
    ASSERT_TRUE(s->CompileShader(nullptr));
  }
  a.Bind();
  a.SetUniform4f("tint", {1, 0, 0, 1});
  // Setting b's uniform leaves a current and leaves a's tint as it was.
  b.SetUniform4f("tint", {0, 0, 1, 1});  // while a is current
  EXPECT_EQ(GetInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(a.Program()));
  DrawCover();
  EXPECT_EQ(ReadPixel(8, 8), (TRGBA{255, 0, 0, 255}));
  b.Bind();
  DrawCover();
  EXPECT_EQ(ReadPixel(8, 8), (TRGBA{0, 0, 255, 255}));
  EXPECT_EQ(a.GetUniform4f("tint").x, 1.0f);
}

TEST_F(ShaderTest, XMLFormReadsBothURLs) {
  Write("x.vert", kVertex);
  Write("x.frag", kTintFragment);
  pugi::xml_document doc;
  doc.load_string("<Item Name=\"sky\"><Shader Vertex=\"x.vert\" Fragment=\"x.frag\"/></Item>");
  TVEShader shader;
  // Stage names are resolved against this base URL, which ends in a slash.
  shader.LoadFromXML(doc.first_child(), TVEURLHelper::ToString(TVEURLHelper::FromPath(dir_)) + "/");
  EXPECT_EQ(shader.Name(), "sky");
  EXPECT_EQ(shader.FragmentSource(), kTintFragment);
  EXPECT_TRUE(shader.CompileShader(nullptr));
  pugi::xml_document out;
  TVEXMLElement e = out.append_child("Item");
  // Saving writes the full vertex URL, not the relative name it was read from.
  shader.SaveToNode(e);
  EXPECT_EQ(XMLAttrText(e.child("Shader"), "Vertex"), TVEURLHelper::ToString(shader.VertexURL()));
}

}  // namespace
}  // namespace vesk::test
