/*
 * Tests TVETexture, which binds a TVETextureData with wrap modes, texture-coordinate generation
 * and frame animation, along with the .tex path and XML libraries and the TVEFBO framebuffer
 * wrapper. The wrap tests count setups to show that modes reach GL only when the data's picture or
 * a wanted mode changes. The FBO tests query attachments and bindings straight from GL instead of
 * trusting the wrapper.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Engine/shading/VEFBO.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VETexture.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

// As a side effect, this leaves the texture bound to GL_TEXTURE_2D.
GLint WrapS(GLuint texture) {
  GLint v = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
  return v;
}

using TextureTest = GLTest;

TEST_F(TextureTest, WrapModesAreSetOncePerChange) {
  TVETextureData data;
  ASSERT_TRUE(data.CreateTexture(4, 4, 6, nullptr));
  TVETexture texture;
  texture.TexData = &data;
  texture.WrapModeS = GL_CLAMP_TO_EDGE;
  texture.Bind(GL_TEXTURE_2D);
  // A second bind with nothing changed must not repeat the setup, so the count stays at 1.
  texture.Bind(GL_TEXTURE_2D);
  EXPECT_EQ(texture.SetupCount(), 1);
  EXPECT_EQ(WrapS(data.TexID), GL_CLAMP_TO_EDGE);
  // A new picture in the texture data: the next bind sets the modes on it.
  ASSERT_TRUE(data.CreateTexture(8, 8, 6, nullptr));
  EXPECT_EQ(WrapS(data.TexID), GL_REPEAT);
  texture.Bind(GL_TEXTURE_2D);
  // The data now holds a new picture, so this bind applies the modes again.
  EXPECT_EQ(texture.SetupCount(), 2);
  EXPECT_EQ(WrapS(data.TexID), GL_CLAMP_TO_EDGE);
  // A changed wanted mode, and ApplySetup, set them again too.
  texture.WrapModeS = GL_MIRRORED_REPEAT;
  texture.Bind(GL_TEXTURE_2D);
  // The bind after the mode change and the explicit ApplySetup each count once, giving 4.
  texture.ApplySetup();
  EXPECT_EQ(texture.SetupCount(), 4);
  EXPECT_EQ(WrapS(data.TexID), GL_MIRRORED_REPEAT);
}

TEST_F(TextureTest, WrapModeNamesFallBackWithoutDriverSupport) {
  // Names ignore case, and an unknown name falls back to GL_REPEAT.
  EXPECT_EQ(WrapModeFromName("mirroredrepeat"), static_cast<GLenum>(GL_MIRRORED_REPEAT));
  EXPECT_EQ(WrapModeFromName("CLAMPTOEDGE"), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
  EXPECT_EQ(WrapModeFromName("whatever"), static_cast<GLenum>(GL_REPEAT));
  // The global support flags are saved and restored right after loading, so the Bind below runs
  // with the real driver flags.
  const TVEWrapSupport saved = TVEWrapSupport::Current();
  // With every flag off, mirrored repeat falls back to GL_REPEAT, and the edge and border clamps
  // fall back to GL_CLAMP.
  TVEWrapSupport::Current() = {false, false, false};
  pugi::xml_document doc;
  doc.load_string("<Texture Name=\"t\" WrapS=\"mirroredrepeat\" WrapT=\"ClampToEdge\" WrapR=\"clamptoborder\"/>");
  TVETexture texture;
  LogCapture log;
  texture.LoadFromXML(doc.first_child(), nullptr);
  TVEWrapSupport::Current() = saved;
  EXPECT_EQ(texture.WrapModeS, static_cast<GLenum>(GL_REPEAT));
  EXPECT_EQ(texture.WrapModeT, static_cast<GLenum>(GL_CLAMP));
  EXPECT_EQ(texture.WrapModeR, static_cast<GLenum>(GL_CLAMP));
  TVETextureData data;
  ASSERT_TRUE(data.CreateTexture(4, 4, 6, nullptr));
  texture.TexData = &data;
  texture.Bind(GL_TEXTURE_2D);
  // The fallback mode, not the name in the XML, reaches GL.
  EXPECT_EQ(WrapS(data.TexID), GL_REPEAT);
}

TEST_F(TextureTest, TexGenChildWithoutTargetDrivesS) {
  pugi::xml_document doc;
  // The ModeT child has no Target attribute yet drives S (index 0). ModeR names its Target, so it
  // sets index 2.
  doc.load_string(
      "<TexGen Enabled=\"true\"><ModeT Enabled=\"true\" Mode=\"eyelinear\" VecType=\"EyePlane\" x=\"1\" y=\"2\"/>"
      "<ModeR Target=\"R\" Enabled=\"true\" Mode=\"SphereMap\"/></TexGen>");
  TVETexGenModes modes;
  modes.LoadFromXML(doc.first_child());
  EXPECT_TRUE(modes.Enabled);
  EXPECT_TRUE(modes.Coords[0].Enabled);
  // Eyelinear reads as mode 1 and SphereMap as mode 3, with the plane taken from the x and y
  // attributes.
  EXPECT_EQ(modes.Coords[0].Mode, 1);
  EXPECT_EQ(modes.Coords[0].Plane.y, 2.0f);
  EXPECT_FALSE(modes.Coords[1].Enabled);
  EXPECT_EQ(modes.Coords[2].Mode, 3);
  EXPECT_FALSE(modes.IsDefault());
  // Index 3 had no child, so it keeps its defaults.
  EXPECT_TRUE(modes.Coords[3].IsDefault());
  // Bind enables generation for S and R in GL, and Unbind turns it off again.
  modes.Bind();
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_EYE_LINEAR);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
  modes.Unbind();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
}

TEST_F(TextureTest, FrameAnimation) {
  TVETextureData frames[3];
  TVETexture texture;
  for (TVETextureData& f : frames) texture.Frames.push_back(&f);
  texture.TexData = &frames[0];
  texture.ChangeTime = 0.1f;
  // At 0.1 s per frame, 0.25 s is two whole steps, to frame 2, with 0.05 s left over.
  texture.Process(0.25);
  EXPECT_EQ(texture.FrameIndex, 2);
  EXPECT_EQ(texture.TexData, &frames[2]);
  EXPECT_NEAR(texture.FrameTime, 0.05f, 1e-6);
  // 0.05 + 0.06 = 0.11 is one more step, and index 3 wraps to 0 because there are three frames.
  texture.Process(0.06);
  EXPECT_EQ(texture.FrameIndex, 0);  // wraps round
  TVETexture still;
  still.Frames = texture.Frames;
  // A ChangeTime of 0 stops animation, so index and time stay at zero however long Process runs.
  still.ChangeTime = 0;
  still.Process(5.0);
  EXPECT_EQ(still.FrameIndex, 0);
  EXPECT_EQ(still.FrameTime, 0.0f);
}

TEST_F(TextureTest, TexFilesThroughTheLibraries) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vesk_tex_files";
  std::filesystem::create_directories(dir);
  const std::string images = TVEURLHelper::ToString(
      TVEURLHelper::FromPath(std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "images"));
  // The Name attribute says other, yet the item is named after its file. One frame points at a
  // file that does not exist.
  std::ofstream(dir / "wall.tex") << "<Texture Name=\"other\" TexData=\"png_rgb.png\" WrapS=\"Clamp\">"
                                     "<Textures ChangeTime=\"0.5\"><Texture TexData=\"png_grey.png\"/>"
                                     "<Texture TexData=\"gone.png\"/></Textures></Texture>";
  std::ofstream(dir / "broken.tex") << "<Texture TexData=\"missing.png\"/>";
  TVEPathTextureDataLib data(TVEURLHelper::Parse(images + "/*"));
  TVEPathTextureLib lib(TVEURLHelper::Parse(TVEURLHelper::ToString(TVEURLHelper::FromPath(dir)) + "/*"));
  lib.TextureDataLib = &data;
  LogCapture log;
  TVETexture* wall = lib.GetItemN("wall.tex");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->Name(), "wall.tex");
  ASSERT_NE(wall->TexData, nullptr);
  EXPECT_NE(wall->TexData->TexID, 0u);
  // Two frames are expected, while the missing one is only logged.
  EXPECT_EQ(wall->Frames.size(), 2u);
  EXPECT_EQ(wall->ChangeTime, 0.5f);
  // The message uses the Name attribute other, not the file name.
  EXPECT_TRUE(log.Contains(3, "[other] Could not find texture data: \"gone.png\""));

  TVETexture* broken = lib.GetItemN("broken.tex");
  ASSERT_NE(broken, nullptr);
  // An unreadable TexData leaves the texture loaded but with null data.
  EXPECT_EQ(broken->TexData, nullptr);
  EXPECT_TRUE(log.Contains(3, "Could not find texture data: \"missing.png\""));
  broken->Bind(GL_TEXTURE_2D);  // nothing to bind, and no fault

  // An empty name returns null without logging, while an unknown file logs at level 2.
  const std::size_t before = log.Count();
  EXPECT_EQ(lib.GetItemN(""), nullptr);
  EXPECT_EQ(log.Count(), before);
  EXPECT_EQ(lib.GetItemN("none.tex"), nullptr);
  EXPECT_TRUE(log.Contains(2, "Item not found: \"none.tex\""));
  // Rereads the file into the same object, so the old pointer sees WrapS="Clamp" as GL_CLAMP.
  lib.ReloadItem("wall.tex");
  EXPECT_EQ(wall->WrapModeS, static_cast<GLenum>(GL_CLAMP));

  pugi::xml_document doc;
  // The second a is a duplicate to be skipped. b asks for an anisotropy of 40.
  doc.load_string("<Lib><Textures><Texture Name=\"a\" TexData=\"png_rgb.png\"/><Texture Name=\"a\"/>"
                  "<Texture Name=\"b\" TexData=\"png_rgba.png\" Anisotropic=\"40\"/></Textures></Lib>");
  TVEXMLTextureLib xml;
  xml.TextureDataLib = &data;
  xml.LoadFromXML(doc.first_child(), true);
  EXPECT_EQ(xml.GetCount(), 2);
  EXPECT_TRUE(log.Contains(2, "Texture name is already in the list: a"));
  // 40 is stored as 16.
  EXPECT_EQ(xml.GetItemN("b")->Anisotropy, 16);
  std::filesystem::remove_all(dir);
}

using FBOTest = GLTest;

// Starts at -1 so that a query which writes nothing stays distinguishable from name 0.
GLint AttachedName(GLenum attachment) {
  GLint name = -1;
  glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT,
                                           &name);
  return name;
}

TEST_F(FBOTest, ColourAttachmentsStackAndRenderIntoTheirTexture) {
  TVETextureData a, b;
  ASSERT_TRUE(a.CreateTexture(8, 8, 6, nullptr));
  ASSERT_TRUE(b.CreateTexture(8, 8, 6, nullptr));
  TVEFBO fbo;
  // Creation gives the framebuffer a depth renderbuffer.
  fbo.CreateWithDepth(8, 8, 0);
  EXPECT_NE(fbo.DepthRenderbuffer(), 0u);
  // Each attached texture takes the next colour attachment point.
  fbo.AttachTexture(a.TexID);
  fbo.AttachTexture(b.TexID);
  EXPECT_EQ(fbo.ColorAttachments(), 2);
  EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT0_EXT), static_cast<GLint>(a.TexID));
  EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT1_EXT), static_cast<GLint>(b.TexID));
  // DetachTexture removes the most recent attachment, leaving a at attachment 0.
  fbo.DetachTexture();
  EXPECT_EQ(fbo.ColorAttachments(), 1);
  EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT1_EXT), 0);
  EXPECT_EQ(AttachedName(GL_COLOR_ATTACHMENT0_EXT), static_cast<GLint>(a.TexID));

  fbo.Bind(0);
  ASSERT_TRUE(fbo.IsComplete());
  VERenderState().SetViewport(0, 0, 8, 8);
  // Clears the framebuffer, and therefore texture a, to opaque green.
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  fbo.Unbind();
  std::vector<std::uint8_t> texels(8 * 8 * 4);
  glBindTexture(GL_TEXTURE_2D, a.TexID);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // The first texel's red and green, then the green of the last texel, which sits at size - 3.
  EXPECT_EQ(texels[0], 0);
  EXPECT_EQ(texels[1], 255);
  EXPECT_EQ(texels[texels.size() - 3], 255);

  TVEFBO none;
  none.CreateWithDepth(4, 4, 0);
  // Detaching when nothing is attached keeps the count at zero.
  none.DetachTexture();
  EXPECT_EQ(none.ColorAttachments(), 0);
}

TEST_F(FBOTest, DepthOnlyBindsWithoutColourBuffers) {
  TVETextureData depth;
  ASSERT_TRUE(depth.CreateTexture(8, 8, ContentFormatFromName("DepthComponent24", 0), nullptr));
  TVEFBO fbo;
  // A depth-only framebuffer gets the depth texture and no colour attachment.
  fbo.CreateDepthOnly(8, 8, depth.TexID);
  fbo.Unbind();
  // Rebinding after Unbind checks the state a fresh Bind leaves, not just what creation left.
  fbo.Bind(0);
  // With the draw and read buffers at GL_NONE, the framebuffer can be complete without any colour
  // buffer.
  EXPECT_EQ(GetInteger(GL_DRAW_BUFFER), GL_NONE);
  EXPECT_EQ(GetInteger(GL_READ_BUFFER), GL_NONE);
  EXPECT_TRUE(fbo.IsComplete());
  EXPECT_EQ(AttachedName(GL_DEPTH_ATTACHMENT_EXT), static_cast<GLint>(depth.TexID));
}

TEST_F(FBOTest, BindingTheBoundFramebufferMakesNoCallAndFreeingUnbindsThroughTheCache) {
  TVEFBO fbo;
  fbo.CreateWithDepth(4, 4, 0);
  {
    // The call log records GL calls made within this scope.
    TVEGLCallLog calls;
    // Creation left the framebuffer bound, so neither Bind may issue glBindFramebufferEXT.
    fbo.Bind(-1);
    fbo.Bind(-1);
    const auto binds = std::count_if(calls.Calls().begin(), calls.Calls().end(),
                                     [](const std::string& c) { return c.rfind("glBindFramebufferEXT", 0) == 0; });
    EXPECT_EQ(binds, 0);  // bound already by its creation
  }
  const GLuint old = fbo.Framebuffer();
  // Freeing a bound framebuffer also sets the GL binding back to 0.
  fbo.Free();
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING_EXT), 0);
  // A new framebuffer may get the freed name; the cache must not take it for bound.
  TVEFBO next;
  next.CreateWithDepth(4, 4, 0);
  // The new framebuffer is bound even if GL hands it the freed name.
  EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING_EXT), static_cast<GLint>(next.Framebuffer()));
  (void)old;
}

}  // namespace
}  // namespace vesk::test
