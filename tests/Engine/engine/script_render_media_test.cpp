// "Vesk.System.Render" on the headless context: texture data and buffers
// made and bound from a script, and a script thread without a context of its
// own stopped before GL.
#include <gtest/gtest.h>

#include <thread>

#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/qel/QelHostReceiver.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "RenderMediaMachine.h"
#include "VEGLTestFixture.h"

namespace {

using namespace render_media_test;

class ScriptRenderMediaGL : public vesk::test::GLTest {};

TEST_F(ScriptRenderMediaGL, TextureDataBindsAsItsOwnKind) {
  Image image(kModule);
  image.External(u"TVETextureData.Create[0]", {}, qvObject)
      .External(u"TVETextureData.CreateTexture[1]", {O, I, I, P{qvPointer}, I}, qvByte)
      .External(u"TVETextureData.CreateTexture[2]", {O, I, I, I, P{qvPointer}, I, I, I}, qvByte)
      .External(u"TVETextureData.Bind[0]", {O})
      .External(u"TVETextureData.Unbind[0]", {O})
      .External(u"TVETextureData.LoadFromFile[0]", {O, Url}, qvByte)
      .External(u"TVEURL.URL[1]", {T, Url}, 0, S(veskScriptApiTypes::kModule))
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const std::int64_t flat = m.Call(u"TVETextureData.Create[0]").Int, deep = m.Call(u"TVETextureData.Create[0]").Int;
  // A 2x2 RGBA picture from the script's heap, and a 2x2x2 RGBA volume without pixels.
  const std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  TQelAddr data = m.Heap().AllocZeroed(sizeof pixels);
  std::memcpy(m.Heap().Ptr(data, sizeof pixels), pixels, sizeof pixels);
  EXPECT_TRUE(m.Call(u"TVETextureData.CreateTexture[1]",
                     {Obj(flat), A::Int32(2), A::Int32(2), A::Tagged(A::Pointer, data), A::Int32(6)})
                  .Int);
  EXPECT_TRUE(m.Call(u"TVETextureData.CreateTexture[2]", {Obj(deep), A::Int32(2), A::Int32(2), A::Int32(2),
                                                         A::Tagged(A::Pointer, 0), A::Int32(5), A::Int32(6),
                                                         A::Int32(0)})
                  .Int);
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  const auto& f = *Host<vesk::TVETextureData>(m, flat, vesk::VeskRenderClasses::TextureData);
  const auto& d = *Host<vesk::TVETextureData>(m, deep, vesk::VeskRenderClasses::TextureData);
  ASSERT_NE(d.TexID, 0u);
  EXPECT_EQ(d.Depth, 2);

  // Bind passes GL_TEXTURE_2D; texture data with a depth binds as 3D all the same.
  m.Call(u"TVETextureData.Bind[0]", {Obj(flat)});
  m.Call(u"TVETextureData.Bind[0]", {Obj(deep)});
  EXPECT_EQ(vesk::test::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(f.TexID));
  EXPECT_EQ(vesk::test::GetInteger(GL_TEXTURE_BINDING_3D), static_cast<GLint>(d.TexID));
  m.Call(u"TVETextureData.Unbind[0]", {Obj(deep)});
  EXPECT_EQ(vesk::test::GetInteger(GL_TEXTURE_BINDING_3D), 0);

  // Pixel data shorter than the picture is refused before GL reads it.
  TQelAddr small = m.Heap().Alloc(4);
  const std::int64_t big = m.Call(u"TVETextureData.Create[0]").Int;
  m.Call(u"TVETextureData.CreateTexture[1]",
         {Obj(big), A::Int32(1 << 14), A::Int32(1 << 14), A::Tagged(A::Pointer, small), A::Int32(6)});
  EXPECT_FALSE(m.errors.empty());
  m.errors.clear();

  // A file outside the script file roots loads nothing.
  const std::vector<vesk::TQelFileRoot> saved = vesk::QelScriptFileRoots();
  vesk::QelSetScriptFileRoots({});
  TQelAddr url = m.Heap().AllocZeroed(24);
  m.Call(u"TVEURL.URL[1]", {A::Text(u"file:///etc/hostname"), A::Ref(&url)});
  EXPECT_FALSE(m.Call(u"TVETextureData.LoadFromFile[0]", {Obj(big), A::Ref(&url)}).Int);
  EXPECT_EQ(Host<vesk::TVETextureData>(m, big, vesk::VeskRenderClasses::TextureData)->TexID, 0u);
  vesk::QelSetScriptFileRoots(saved);
  for (const std::int64_t h : {flat, deep, big}) m.Call(u"TExternalObject.Free[0]", {Obj(h)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST_F(ScriptRenderMediaGL, MakeVBOWithOneArgumentRecreatesAStaticBuffer) {
  Image image(kModule);
  image.External(u"TVEVBO.Create[0]", {T}, qvObject)
      .External(u"TVEVBO.AddElementType[0]", {O, I, I, I, B})
      .External(u"TVEVBO.WriteVec3f[0]", {O, I, V3})
      .External(u"TVEVBO.MakeVBO[0]", {O, I, I, B})
      .External(u"TVEVBO.MakeVBO[2]", {O, I})
      .External(u"TVEVBO.Draw[0]", {O, I})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  const std::int64_t vbo = m.Call(u"TVEVBO.Create[0]", {A::Text(u"points")}).Int;
  auto& b = *Host<vesk::TVEVBO>(m, vbo, vesk::VeskRenderClasses::VBO);
  b.ReleaseDataAfterUpload = false;  // so that a second upload has the rows
  m.Call(u"TVEVBO.AddElementType[0]", {Obj(vbo), A::Int32(8), A::Int32(1), A::Int32(6), A::Int32(0)});
  TQelAddr v = m.Record(Vec3(0, 0, 0));
  m.Call(u"TVEVBO.WriteVec3f[0]", {Obj(vbo), A::Int32(1), A::Ref(&v)});
  m.Call(u"TVEVBO.MakeVBO[2]", {Obj(vbo), A::Int32(0)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  const GLuint first = b.ID();
  ASSERT_NE(first, 0u);
  // Overload 0 without recreating keeps the buffer; the short form makes
  // one again (the old one freed) and uploads the rows anew.
  m.Call(u"TVEVBO.MakeVBO[0]", {Obj(vbo), A::Int32(0), A::Int32(0), A::Int32(0)});
  EXPECT_EQ(b.ID(), first);
  GLuint probe = 0;
  glGenBuffers(1, &probe);  // holds the old name if it were still free
  m.Call(u"TVEVBO.MakeVBO[2]", {Obj(vbo), A::Int32(0)});
  EXPECT_NE(b.ID(), 0u);
  EXPECT_NE(b.ID(), probe);
  glBindBuffer(GL_ARRAY_BUFFER, b.ID());
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 12);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(1, &probe);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // A script thread without a context: stopped before GL, the cache as it was.
  const GLint bound = vesk::test::GetInteger(GL_ARRAY_BUFFER_BINDING);
  std::thread other([&] { m.Call(u"TVEVBO.Draw[0]", {Obj(vbo), A::Int32(GL_POINTS)}); });
  other.join();
  EXPECT_EQ(m.LastError(), "EVENoRenderContext: No render context on this thread");
  EXPECT_EQ(vesk::test::GetInteger(GL_ARRAY_BUFFER_BINDING), bound);
  m.errors.clear();
  // On the context's own thread it draws.
  m.Call(u"TVEVBO.Draw[0]", {Obj(vbo), A::Int32(GL_POINTS)});
  m.Call(u"TExternalObject.Free[0]", {Obj(vbo)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

}  // namespace
