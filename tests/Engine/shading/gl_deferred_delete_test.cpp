// GL objects freed while no context of theirs is current (a level or material
// freed after its context was released, or while another one draws) call no
// GL then: their names wait for the next MakeCurrent of their share group.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <functional>
#include <memory>
#include <vector>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/shading/VEFBO.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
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

// Framebuffers are their context's own: freed with none current they go at its
// next MakeCurrent, a bound one unbound through the cache first.
TEST_F(DeferredDeleteTest, FramebuffersFreedWithNoContextGoAtTheirContextsNextMakeCurrent) {
  GLuint framebuffer = 0, depth = 0, destroyed = 0;
  {
    TVEFBO a, b;
    b.CreateWithDepth(4, 4, 0);
    a.CreateWithDepth(4, 4, 0);  // left bound
    framebuffer = a.Framebuffer();
    depth = a.DepthRenderbuffer();
    destroyed = b.Framebuffer();
    ASSERT_TRUE(glIsFramebufferEXT(framebuffer) && glIsRenderbufferEXT(depth) && glIsFramebufferEXT(destroyed));
    Context().DoneCurrent();
    a.Free();
    EXPECT_EQ(a.Framebuffer(), 0u);
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsRenderbufferEXT(depth));
  EXPECT_FALSE(glIsFramebufferEXT(framebuffer));
  EXPECT_FALSE(glIsFramebufferEXT(destroyed));
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  TVEGLCallLog log;
  VERenderState().BindFramebuffer(0);
  EXPECT_TRUE(log.Calls().empty()) << "the cache still holds the deleted framebuffer";
}

// An object of one kind, made in the current context, kept alive by Holder.
struct TMadeObject {
  GLuint Name = 0;
  std::shared_ptr<void> Holder;
};

// One row per kind of object the engine frees through its share group.
struct TKindRow {
  const char* Kind;
  std::function<TMadeObject()> Make;
  // A bare object of that kind in the current context, the next name it hands out.
  std::function<GLuint()> MakeBare;
  std::function<bool(GLuint)> Exists;
};

// A fresh name, bound once so that the object exists.
GLuint BareObject(PFNGLGENBUFFERSPROC gen, PFNGLBINDBUFFERPROC bind, GLenum target) {
  GLuint name = 0;
  gen(1, &name);
  bind(target, name);
  bind(target, 0);
  return name;
}

std::vector<TKindRow> KindRows() {
  // A framebuffer with its depth renderbuffer, by one of the two names.
  const auto fbo = [](GLuint (TVEFBO::*name)() const) {
    return [name] {
      auto o = std::make_shared<TVEFBO>();
      o->CreateWithDepth(4, 4, 0);
      o->Unbind();
      return TMadeObject{(*o.*name)(), o};
    };
  };
  return {
      {"buffer",
       [] {
         auto o = std::make_shared<TVEVBO>();
         o->AddElementType(TVEVBOElementKind::Vertex, TVEVBOElementFormat::Vertex2f, TVEVBODataType::Float, 2);
         o->WriteVec2f(TVEVBOElementFormat::Vertex2f, {0, 0});
         o->MakeVBO(0, TVEVBOUsage::Dynamic, false, false);
         return TMadeObject{o->ID(), o};
       },
       [] { return BareObject(glGenBuffers, glBindBuffer, GL_ARRAY_BUFFER); },
       [](GLuint name) { return glIsBuffer(name) == GL_TRUE; }},
      {"texture",
       [] {
         auto o = std::make_shared<TVETextureData>();
         EXPECT_TRUE(o->CreateTexture(4, 4, ContentFormatFromName("RGBA", -1), nullptr));
         return TMadeObject{o->TexID, o};
       },
       [] { return BareObject(glGenTextures, glBindTexture, GL_TEXTURE_2D); },
       [](GLuint name) { return glIsTexture(name) == GL_TRUE; }},
      {"program",
       [] {
         auto o = std::make_shared<TVEShaderObject>();
         EXPECT_TRUE(o->SetSources("void main() { gl_Position = ftransform(); }\n",
                                   "void main() { gl_FragColor = vec4(1.0); }\n"));
         EXPECT_TRUE(o->CompileShader(nullptr));
         return TMadeObject{static_cast<GLuint>(o->Program()), o};
       },
       [] { return static_cast<GLuint>(glCreateProgramObjectARB()); },
       [](GLuint name) { return glIsProgram(name) == GL_TRUE; }},
      {"framebuffer", fbo(&TVEFBO::Framebuffer),
       // The other context's cache was reset when it was made current.
       [] { return BareObject(glGenFramebuffersEXT, glBindFramebufferEXT, GL_FRAMEBUFFER_EXT); },
       [](GLuint name) { return glIsFramebufferEXT(name) == GL_TRUE; }},
      {"renderbuffer", fbo(&TVEFBO::DepthRenderbuffer),
       [] { return BareObject(glGenRenderbuffersEXT, glBindRenderbufferEXT, GL_RENDERBUFFER_EXT); },
       [](GLuint name) { return glIsRenderbufferEXT(name) == GL_TRUE; }},
  };
}

// Makes bare objects of the row's kind in the current context until one of
// that name exists (names are handed out in ascending order).
bool EnsureNamed(const TKindRow& row, GLuint name) {
  for (int i = 0; i < 64 && !row.Exists(name); ++i)
    if (row.MakeBare() > name) return false;
  return row.Exists(name);
}

// A name means another object in another share group: freeing an object while
// an unrelated context is current must leave that context's object alone, and
// the freed one goes when its own group is current again. An object whose
// group ended took its name with it, whatever context is current.
TEST_F(DeferredDeleteTest, ObjectsFreedWhileAnotherGroupIsCurrentLeaveThatGroupsObjects) {
  const std::vector<TKindRow> rows = KindRows();
  std::vector<TMadeObject> orphans;
  {
    std::unique_ptr<TVEEGLContext> other = TVEEGLContext::CreateOffscreen();
    for (const TKindRow& row : rows) orphans.push_back(row.Make());
  }
  Context().MakeCurrent();
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_TRUE(EnsureNamed(rows[i], orphans[i].Name)) << rows[i].Kind << " " << orphans[i].Name;
  for (TMadeObject& o : orphans) o.Holder.reset();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(rows[i].Exists(orphans[i].Name)) << rows[i].Kind << ": an ended group's name deleted here";

  std::vector<TMadeObject> mine;
  for (const TKindRow& row : rows) mine.push_back(row.Make());
  std::unique_ptr<TVEEGLContext> other = TVEEGLContext::CreateOffscreen();
  for (std::size_t i = 0; i < rows.size(); ++i)
    ASSERT_TRUE(EnsureNamed(rows[i], mine[i].Name)) << rows[i].Kind << " " << mine[i].Name;
  for (TMadeObject& m : mine) m.Holder.reset();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(rows[i].Exists(mine[i].Name)) << rows[i].Kind << ": the other group's object went";
  Context().MakeCurrent();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_FALSE(rows[i].Exists(mine[i].Name)) << rows[i].Kind << ": still there in its own group";
  other->MakeCurrent();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_TRUE(rows[i].Exists(mine[i].Name)) << rows[i].Kind << ": the other group's object went later";
  Context().MakeCurrent();
}

// In one share group a framebuffer still belongs to one context: freed while
// another context of the group is current it waits for its own. (Mesa keeps
// one framebuffer namespace per group, so the name shows when it went.)
TEST_F(DeferredDeleteTest, AFramebufferFreedWhileASharedContextIsCurrentWaitsForItsOwn) {
  TVEFBO fbo;
  fbo.CreateWithDepth(4, 4, 0);
  fbo.Unbind();
  const GLuint name = fbo.Framebuffer(), depth = fbo.DepthRenderbuffer();
  std::unique_ptr<TVEEGLContext> shared = TVEEGLContext::Create({}, 0, &Context());
  shared->MakeCurrent();
  fbo.Free();
  EXPECT_TRUE(glIsFramebufferEXT(name)) << "deleted in the shared context";
  EXPECT_TRUE(glIsRenderbufferEXT(depth)) << "the attached depth buffer went before its framebuffer";
  shared->DoneCurrent();
  shared->MakeCurrent();
  EXPECT_TRUE(glIsFramebufferEXT(name)) << "deleted at the shared context's next MakeCurrent";
  Context().MakeCurrent();
  EXPECT_FALSE(glIsFramebufferEXT(name));
  EXPECT_FALSE(glIsRenderbufferEXT(depth));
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
