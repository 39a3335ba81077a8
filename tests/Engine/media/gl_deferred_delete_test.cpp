// GL objects freed while no context is current (a level or material freed
// after its context was released) call no GL then: their names wait for the
// next MakeCurrent of their share group.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <memory>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEFBO.h"
#include "Engine/renderer/VEShader.h"
#include "Engine/renderer/VETextureData.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

using DeferredDeleteTest = GLTest;

TEST_F(DeferredDeleteTest, TexturesFreedAndDestroyedWithNoContextGoAtTheNextMakeCurrent) {
  const int rgba = ContentFormatFromName("RGBA", -1);
  ASSERT_GE(rgba, 0);
  GLuint freed = 0, destroyed = 0;
  {
    TVETextureData a, b;
    ASSERT_TRUE(a.CreateTexture(4, 4, rgba, nullptr));
    ASSERT_TRUE(b.CreateTexture(4, 4, rgba, nullptr));
    freed = a.TexID;
    destroyed = b.TexID;
    ASSERT_TRUE(glIsTexture(freed) && glIsTexture(destroyed));
    Context().DoneCurrent();
    a.FreeTexture();
    EXPECT_EQ(a.TexID, 0u);
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsTexture(freed));
  EXPECT_FALSE(glIsTexture(destroyed));

  // A texture it does not own stays, with or without a context.
  GLuint foreign = 0;
  glGenTextures(1, &foreign);
  glBindTexture(GL_TEXTURE_2D, foreign);
  glBindTexture(GL_TEXTURE_2D, 0);
  {
    TVETextureData borrowed;
    borrowed.TexID = foreign;
    borrowed.OwnsTexID = false;
    Context().DoneCurrent();
  }
  Context().MakeCurrent();
  EXPECT_TRUE(glIsTexture(foreign));
  glDeleteTextures(1, &foreign);
}

TEST_F(DeferredDeleteTest, ShaderProgramsFreedWithNoContextGoAtTheNextMakeCurrent) {
  const auto compiled = [](TVEShaderObject& shader) {
    EXPECT_TRUE(shader.SetSources("void main() { gl_Position = ftransform(); }\n",
                                  "void main() { gl_FragColor = vec4(1.0); }\n"));
    EXPECT_TRUE(shader.CompileShader(nullptr));
    return static_cast<GLuint>(shader.Program());
  };
  GLuint cleared = 0, destroyed = 0;
  {
    TVEShaderObject a, b;
    cleared = compiled(a);
    destroyed = compiled(b);
    ASSERT_TRUE(glIsProgram(cleared) && glIsProgram(destroyed));
    Context().DoneCurrent();
    a.ClearShader();
    EXPECT_EQ(a.Program(), 0u);
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsProgram(cleared));
  EXPECT_FALSE(glIsProgram(destroyed));
}

TEST_F(DeferredDeleteTest, FramebuffersFreedWithNoContextCallNoGLAndTheirDepthGoesAtTheNextMakeCurrent) {
  GLuint framebuffer = 0, depth = 0, destroyed = 0;
  {
    TVEFBO a, b;
    a.CreateWithDepth(4, 4, 0);
    b.CreateWithDepth(4, 4, 0);
    framebuffer = a.Framebuffer();
    depth = a.DepthRenderbuffer();
    destroyed = b.Framebuffer();
    b.Unbind();
    ASSERT_TRUE(glIsFramebufferEXT(framebuffer) && glIsRenderbufferEXT(depth) && glIsFramebufferEXT(destroyed));
    Context().DoneCurrent();
    a.Free();
    EXPECT_EQ(a.Framebuffer(), 0u);
  }
  Context().MakeCurrent();
  // The depth buffer is shared and goes; framebuffers are the context's own
  // and stay until it ends, since the group's next context may not be theirs.
  EXPECT_FALSE(glIsRenderbufferEXT(depth));
  EXPECT_TRUE(glIsFramebufferEXT(framebuffer));
  EXPECT_TRUE(glIsFramebufferEXT(destroyed));
}

// A context that shares the group takes the names as well.
TEST_F(DeferredDeleteTest, ASharedContextTakesTheGroupsPendingNames) {
  GLuint name = 0;
  {
    TVETextureData data;
    ASSERT_TRUE(data.CreateTexture(4, 4, ContentFormatFromName("RGBA", -1), nullptr));
    name = data.TexID;
    std::unique_ptr<TVEEGLContext> shared = TVEEGLContext::Create({}, 0, &Context());
    Context().DoneCurrent();
    data.FreeTexture();
    shared->MakeCurrent();
    EXPECT_FALSE(glIsTexture(name));
    shared->DoneCurrent();
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsTexture(name));
}

}  // namespace
}  // namespace vesk::test
