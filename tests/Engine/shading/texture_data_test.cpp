/*
 * Loads fixture pictures through TVETextureData, reads each mip level and cube face back from GL,
 * and compares the result with the decoded expected texels within a tolerance set per picture.
 * Further tests feed truncated, oversized and missing inputs and expect a refusal with a logged
 * error. Others cover content-format names, memory URLs, how CreateTexture and UpdateTexture treat
 * GL errors, who owns the texture name, and the path and XML libraries that load on demand. The
 * helpers at the top turn an expected level into the byte layout glGetTexImage returns, so that
 * the two byte vectors can be compared index by index.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/shading/VETextureData.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/media/image_fixtures.h"
#include "tests/Engine/media/log_capture.h"

namespace vesk::test {
namespace {

// Builds a URL inside the images folder of the fixture build directory. With an empty name, as the
// library test passes, it gives the folder itself.
TVEURL FixtureURL(const std::string& name) {
  return TVEURLHelper::FromPath(std::filesystem::path(VX_FIXTURE_BUILD_DIR) / "images" / name);
}

// Expected texels as OpenGL reads them back: grey pictures as luminance,
// colour ones as RGBA.
std::vector<std::uint8_t> AsRead(const ExpectedLevel& l) {
  // One- and two-channel levels already match the GL_LUMINANCE and GL_LUMINANCE_ALPHA reads made
  // by ReadTexture, so they pass through unchanged.
  if (l.channels <= 2) return l.data;
  std::vector<std::uint8_t> out;
  // The pixel count is computed in size_t. Each pixel becomes four bytes, so a 2x1 level with
  // three channels grows from 6 bytes to 8.
  for (std::size_t i = 0; i < static_cast<std::size_t>(l.width) * l.height; ++i) {
    const std::uint8_t* p = &l.data[i * l.channels];
    switch (l.channels) {
      // Grey is copied into red, green and blue, with alpha made opaque.
      case 1: out.insert(out.end(), {p[0], p[0], p[0], 255}); break;
      case 2: out.insert(out.end(), {p[0], p[0], p[0], p[1]}); break;
      case 3: out.insert(out.end(), {p[0], p[1], p[2], 255}); break;
      // This branch takes four channels. For a larger count, the stride still uses channels but
      // only the first four bytes of each pixel are kept.
      default: out.insert(out.end(), {p[0], p[1], p[2], p[3]}); break;
    }
  }
  return out;
}

std::vector<std::uint8_t> ReadTexture(GLenum target, GLuint id, GLenum face, int level, const ExpectedLevel& l) {
  // This must pick the same channel count as AsRead, or got and want would differ in length in the
  // comparison loop.
  const std::size_t channels = l.channels <= 2 ? l.channels : 4;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(l.width) * l.height * channels);
  glBindTexture(target, id);
  // A pack alignment of 1 stops GL from padding each row to 4 bytes. A 3-wide luminance row is
  // then 3 bytes, which fits a buffer sized width*height*channels.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const GLenum format = channels == 1 ? GL_LUMINANCE : channels == 2 ? GL_LUMINANCE_ALPHA : GL_RGBA;
  // face is the image target (a cube face or GL_TEXTURE_2D), while target is what was bound above.
  glGetTexImage(face, level, format, GL_UNSIGNED_BYTE, out.data());
  return out;
}

GLint GetTexLevel(GLenum target, GLenum name) {
  GLint v = 0;
  // Only level 0 of the texture bound to target is queried.
  glGetTexLevelParameteriv(target, 0, name, &v);
  return v;
}

using TextureDataTest = GLTest;

TEST_F(TextureDataTest, EveryPictureUploadsAndReadsBackTexelForTexel) {
  // tolerance is the largest absolute per-byte difference allowed. Lossy JPEG and DXT-compressed
  // pictures get some slack; every other format must match exactly.
  struct Case {
    const char* file;
    int tolerance;
  } cases[] = {
      {"png_grey.png", 0},       {"png_rgb.png", 0},          {"png_rgba.png", 0},           {"png_palette.png", 0},
      {"jpeg_grey.jpg", 1},      {"jpeg_rgb.jpg", 2},         {"bmp24_bottomup.bmp", 0},     {"bmp24_topdown.bmp", 0},
      {"bmp32_bottomup.bmp", 0}, {"bmp32_topdown.bmp", 0},    {"bmp8_palette.bmp", 0},       {"bmp32_unused_alpha.bmp", 0}, {"tga24_raw.tga", 0},
      {"tga32_rle.tga", 0},      {"tga32_rle_topdown.tga", 0}, {"tga8_grey.tga", 0},         {"dds_dxt1.dds", 8},
      {"dds_dxt3.dds", 8},       {"dds_dxt5.dds", 8},         {"dds_rgba.dds", 0},           {"dds_cube.dds", 0},
  };
  // The DXT fixtures need S3TC, so the whole test stops if the context lacks it.
  ASSERT_TRUE(epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The expected list is flat, with faces outer and levels inner, as the index f * levels + l
    // below shows.
    const std::vector<ExpectedLevel> expected = ExpectedLevels(c.file);
    TVETextureData data;
    data.SetName(c.file);
    ASSERT_TRUE(data.LoadFromFile(FixtureURL(c.file)));
    EXPECT_TRUE(data.Created);
    EXPECT_EQ(data.Width, static_cast<std::int32_t>(expected[0].width));
    const bool cube = data.Target == GL_TEXTURE_CUBE_MAP;
    const int faces = cube ? 6 : 1;
    // A cube with three levels per face gives 18 entries, so levels = 18 / 6 = 3.
    const int levels = static_cast<int>(expected.size()) / faces;
    for (int f = 0; f < faces; ++f) {
      for (int l = 0; l < levels; ++l) {
        const ExpectedLevel& e = expected[static_cast<std::size_t>(f * levels + l)];
        // The cube-face enums are consecutive from POSITIVE_X, so f = 0..5 gives +X, -X, +Y, -Y,
        // +Z, -Z.
        const GLenum face = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f) : GL_TEXTURE_2D;
        const std::vector<std::uint8_t> got = ReadTexture(data.Target, data.TexID, face, l, e);
        const std::vector<std::uint8_t> want = AsRead(e);
        int worst = 0;
        // The bytes are promoted to int before subtracting, so a difference like 3 - 250 is -247
        // and not a wrapped value.
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
        EXPECT_LE(worst, c.tolerance) << "face " << f << " level " << l;
      }
    }
  }
  // One check at the end catches any GL error left by loading or reading back.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureDataTest, CutAndOversizedPicturesAreRefusedWithAWarning) {
  const char* files[] = {"png_rgba.png", "jpeg_rgb.jpg", "bmp24_bottomup.bmp", "tga32_rle.tga", "dds_dxt5.dds",
                         "dds_cube.dds"};
  for (const char* file : files) {
    const std::vector<std::uint8_t> bytes = ImageFixture(file);
    // The cut points are an empty stream, ten bytes inside the header, half the file, and thirteen
    // bytes short of the end.
    for (std::size_t cut : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 13}) {
      LogCapture log;
      TVETextureData data;
      data.SetName("cut");
      // The stream holds only the first cut bytes. The fixture's name is passed along with them to
      // LoadFromStream.
      TMemoryStream stream(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_FALSE(data.LoadFromStream(stream, false, file)) << file << " cut at " << cut;
      // A refused load must leave no texture name behind.
      EXPECT_EQ(data.TexID, 0u);
      // Level 2, with a prefix that carries the name given by SetName.
      EXPECT_TRUE(log.Contains(2, "Error while loading texture [cut]: ")) << file;
    }
  }
  // These are whole files that must still be refused. They load by URL with no SetName, so only
  // the start of the message is checked.
  for (const char* file : {"png_oversized.png", "jpeg_oversized.jpg", "bmp_oversized.bmp", "tga_oversized.tga",
                           "dds_oversized.dds", "dds_longchain.dds", "dds_shortdata.dds",
                           "jpeg_missing_rows.jpg", "jpeg_empty_huffman.jpg"}) {
    LogCapture log;
    TVETextureData data;
    EXPECT_FALSE(data.LoadFromFile(FixtureURL(file))) << file;
    EXPECT_TRUE(log.Contains(2, "Error while loading texture [")) << file;
  }
  // A file that does not exist is reported at level 3 as an open failure, not as the level-2
  // loading error.
  LogCapture log;
  TVETextureData missing;
  EXPECT_FALSE(missing.LoadFromFile(FixtureURL("nothing.png")));
  EXPECT_TRUE(log.Contains(3, "Could not open stream: "));
}

TEST_F(TextureDataTest, ContentFormatsAndMemoryTextures) {
  // The second argument is returned for unknown names. "rgba16f" and "RGB10A2" both resolve, so
  // matching ignores case.
  EXPECT_EQ(ContentFormatFromName("rgba16f", 5), 10);
  EXPECT_EQ(ContentFormatFromName("RGB10A2", 5), 19);
  EXPECT_EQ(ContentFormatFromName("bogus", 5), 5);
  EXPECT_EQ(ContentFormatName(19), "RGB10A2");
  // 20 is past the named formats, so it has no name.
  EXPECT_EQ(ContentFormatName(20), "");

  LogCapture log;
  TVETextureData rgba;
  rgba.SetName("rt");
  // A memory URL creates an empty texture from the width, height and content query parameters.
  ASSERT_TRUE(rgba.LoadFromFile(TVEURLHelper::Parse("memory:///?width=256&height=128&content=RGBA")));
  EXPECT_EQ(rgba.Width, 256);
  EXPECT_EQ(rgba.Height, 128);
  glBindTexture(GL_TEXTURE_2D, rgba.TexID);
  GLint internal = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
  EXPECT_EQ(internal, GL_RGBA);
  // 256 and 128 are powers of two, so no NPOT line is logged at level 1.
  EXPECT_FALSE(log.Contains(1, "NPOT"));

  TVETextureData npot;
  npot.SetName("odd");
  ASSERT_TRUE(npot.LoadFromFile(TVEURLHelper::Parse("memory:///?width=300&height=200")));
  // At(1) returns every level-1 line so far, so exactly one warning must exist, giving the size as
  // 300x200.
  EXPECT_EQ(log.At(1), std::vector<std::string>{"Texture is NPOT [odd]: 300x200"});
  TVETextureData volume;
  volume.SetName("lut");
  ASSERT_TRUE(volume.CreateTexture3D(64, 64, 3, 4, 6, 0, nullptr));
  // The warning lists all three sizes; the depth of 3 alone makes this texture NPOT.
  EXPECT_EQ(log.At(1).back(), "Texture is NPOT [lut]: 64x64x3");
  EXPECT_EQ(volume.Depth, 3);

  struct Refused {
    const char* url;
    bool result;
  } cases[] = {
      {"memory:///?width=0&height=128", true},        // nothing made, and that is fine
      {"memory:///?width=-4&height=128", false},
      {"memory:///?width=1000000&height=4", false},
      {"memory:///?width=4&height=4&content=bogus", false},
      {"memory:///?width=4&height=4&content=ColorIndex", false},
  };
  // A zero width returns true but makes nothing. A negative width, an oversized width, unknown
  // content and ColorIndex all return false. Every case leaves TexID at 0.
  for (const Refused& r : cases) {
    TVETextureData t;
    EXPECT_EQ(t.LoadFromFile(TVEURLHelper::Parse(r.url)), r.result) << r.url;
    EXPECT_EQ(t.TexID, 0u) << r.url;
  }
  TVETextureData invalid;
  // 25 is not a valid content index, so creation fails with a level-3 message.
  EXPECT_FALSE(invalid.CreateTexture(4, 4, 25, nullptr));
  EXPECT_TRUE(log.Contains(3, "Invalid content format 25"));
  // IsPowerOfTwo also enforces an upper bound: 8192 passes, 16384 fails, and 0 is not a power of
  // two.
  EXPECT_TRUE(TVETextureData::IsPowerOfTwo(8192));
  EXPECT_FALSE(TVETextureData::IsPowerOfTwo(16384));
  EXPECT_FALSE(TVETextureData::IsPowerOfTwo(0));
}

// Every content format gets storage GL accepts, its channel where the name
// says; what GL refuses is reported as a failure, never as a texture.
TEST_F(TextureDataTest, ContentFormatsGiveStorageOrAFailure) {
  struct Channel {
    const char* content;
    TRGBA read;  // a texel of 0x80 as glGetTexImage gives it in RGBA (luminance as red)
  } channels[] = {
      {"Red", {0x80, 0, 0, 255}},       {"Green", {0, 0x80, 0, 255}},     {"Blue", {0, 0, 0x80, 255}},
      {"Alpha", {0, 0, 0, 0x80}},       {"Luminance", {0x80, 0, 0, 255}},
  };
  // One byte per texel for a 4x4 single-channel upload.
  const std::vector<std::uint8_t> texels(16, 0x80);
  for (const Channel& c : channels) {
    SCOPED_TRACE(c.content);
    LogCapture log;
    TVETextureData data;
    // The fallback -1 is what ContentFormatFromName returns if the name is not recognised.
    ASSERT_TRUE(data.CreateTexture(4, 4, ContentFormatFromName(c.content, -1), texels.data()));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(log.At(3).empty());
    std::vector<std::uint8_t> got(64), want;
    // No bind comes first, so the read relies on CreateTexture leaving the new texture bound to
    // GL_TEXTURE_2D.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
    for (int texel = 0; texel < 16; ++texel) want.insert(want.end(), c.read.begin(), c.read.end());
    EXPECT_EQ(got, want);
  }
  // Whatever reaches its other channels (a render, an update in RGB), a Green
  // texture samples as green alone.
  TVETextureData green;
  // A 1x1 texture with Green content. The update below then writes full red and blue into it.
  ASSERT_TRUE(green.CreateTexture(1, 1, ContentFormatFromName("Green", -1), texels.data()));
  const std::uint8_t rgb[3] = {255, 0x80, 255};
  // The update supplies red and blue at 255. Only the green value of 0x80 may show when the
  // texture is sampled.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  // A white current colour keeps GL's default modulate mode from changing the texel.
  VERenderState().SetEnabled(GL_TEXTURE_2D, true);
  VERenderState().SetColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);  // the whole target: the fresh context's matrices are identities
  // One texture coordinate serves all four vertices, so the whole quad samples the single texel.
  glTexCoord2f(0.5f, 0.5f);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  // The centre pixel must come out as pure green, with no red or blue from the RGB update.
  EXPECT_EQ(ReadPixel(kSize / 2, kSize / 2), (TRGBA{0, 0x80, 0, 255}));
  green.FreeTexture();

  // Starting at 1 skips content 0. Every other format must allocate storage even with no data.
  for (int content = 1; content < kContentFormatCount; ++content) {
    SCOPED_TRACE(ContentFormatName(content));
    TVETextureData data;
    ASSERT_TRUE(data.CreateTexture(4, 4, content, nullptr));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A width of 4 at level 0 shows that storage exists, not just a texture name.
    EXPECT_EQ(GetTexLevel(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 4);  // storage, not an empty name
  }

  // An error left by earlier calls is not this texture's.
  glEnable(0xFFFF);
  // The invalid enum above leaves a GL error pending. Creation must still succeed, and it must
  // leave the error queue empty.
  TVETextureData fine;
  EXPECT_TRUE(fine.CreateTexture(4, 4, ContentFormatFromName("RGBA", -1), nullptr));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The explicit forms hand the content's own format to GL as the pixel
  // format, which GL refuses for the floating-point contents.
  struct Refused {
    const char* name;
    std::function<bool(TVETextureData&)> create;
  } refused[] = {
      {"2D", [](TVETextureData& t) { return t.CreateTexture(4, 4, 5, ContentFormatFromName("RGBA16F", -1), 6, nullptr); }},
      {"3D",
       [](TVETextureData& t) { return t.CreateTexture3D(4, 4, 4, 5, ContentFormatFromName("RGB32F", -1), 6, nullptr); }},
  };
  // Each explicit form must fail completely: no name, Created false, a level-3 message carrying
  // the name, and no GL error left behind.
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    LogCapture log;
    TVETextureData data;
    data.SetName("refused");
    EXPECT_FALSE(r.create(data));
    EXPECT_EQ(data.TexID, 0u);
    EXPECT_FALSE(data.Created);
    EXPECT_TRUE(log.Contains(3, "[refused]: OpenGL error")) << ::testing::PrintToString(log.At(3));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  TVETextureData volume;
  volume.SetName("volume");
  // A 2x2x2 RGBA volume, created first so that the update below has something to refuse.
  ASSERT_TRUE(volume.CreateTexture3D(2, 2, 2, 5, ContentFormatFromName("RGBA", -1), 0, nullptr));
  LogCapture log;
  // 256 zero bytes, far more than the 2*2*2*4 = 32 an RGBA update would read.
  const std::vector<std::uint8_t> zeros(256);
  EXPECT_FALSE(volume.UpdateTexture(2, 2, 2, 5, ContentFormatFromName("RGBA", -1), 8, zeros.data()));  // GL_BITMAP
  // The update's refusal is logged with the texture's name, and the GL error is cleared.
  EXPECT_TRUE(log.Contains(3, "Texture update refused [volume]: OpenGL error"));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureDataTest, DepthTextureIsFilledFromTheFramebuffer) {
  // The depth buffer is cleared to 0.25 before the texture is created. The test expects the new
  // depth texture to hold that value from the framebuffer.
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  TVETextureData depth;
  ASSERT_TRUE(depth.CreateTexture(kSize, kSize, ContentFormatFromName("DepthComponent24", 0), nullptr));
  std::vector<GLfloat> texels(kSize * kSize);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
  // The first and last texels span the whole kSize x kSize area.
  EXPECT_NEAR(texels[0], 0.25f, 1e-4);
  EXPECT_NEAR(texels.back(), 0.25f, 1e-4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureDataTest, ATextureNotOwnedOutlivesItsData) {
  GLuint id = 0;
  {
    TVETextureData data;
    // Content 6 is the same index used by the texture and FBO tests.
    ASSERT_TRUE(data.CreateTexture(4, 4, 6, nullptr));
    id = data.TexID;
    // With OwnsTexID false, destroying data at the end of the block must leave the GL name alive.
    data.OwnsTexID = false;
  }
  EXPECT_TRUE(glIsTexture(id));
  // The test deletes the name itself, since no TVETextureData owns it any more.
  glDeleteTextures(1, &id);
  TVETextureData owned;
  owned.CreateTexture(4, 4, 6, nullptr);
  id = owned.TexID;
  // FreeTexture on an owning object deletes the GL name and resets Width to 0.
  owned.FreeTexture();
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_EQ(owned.Width, 0);
}

TEST_F(TextureDataTest, LibrariesLoadOnceAndReportMisses) {
  // The root URL ends in "*" after the images folder, so item names are resolved as files inside
  // it.
  TVEPathTextureDataLib path(TVEURLHelper::Parse(TVEURLHelper::ToString(FixtureURL("")) + "*"));
  // The alias sky routes to the file, and the item is named by the file.
  path.Routing().Add("sky", "png_rgb.png");
  TVETextureData* first = path.GetItemN("sky");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Name(), "png_rgb.png");
  // Looking up by alias again, or by file name, returns the same object, and the count stays at 1,
  // so the file loads only once.
  EXPECT_EQ(path.GetItemN("sky"), first);
  EXPECT_EQ(path.GetItemN("png_rgb.png"), first);
  EXPECT_EQ(path.GetCount(), 1);
  LogCapture log;
  // A relative path that leaves the root and back is refused.
  EXPECT_EQ(path.GetItemN("../images/png_rgb.png"), nullptr);
  // An empty name is reported as not found at level 2.
  EXPECT_EQ(path.GetItemN(""), nullptr);
  EXPECT_TRUE(log.Contains(2, "Item not found: \"\""));

  pugi::xml_document doc;
  // The second entry reuses the name a, and the list must keep the first one, which has NoMipMap
  // set.
  doc.load_string(("<Lib><TexturesData UrlRoot=\"" + TVEURLHelper::ToString(FixtureURL("")) +
                   "\"><T Name=\"a\" URL=\"png_grey.png\" NoMipMap=\"true\"/><T Name=\"a\" URL=\"x.png\"/>"
                   "<T Name=\"b\" URL=\"tga8_grey.tga\"/></TexturesData></Lib>")
                      .c_str());
  TVEXMLTextureDataLib xml;
  xml.LoadFromXML(doc.first_child(), true);
  // Two items: the duplicate a is skipped with a level-2 message.
  EXPECT_EQ(xml.GetCount(), 2);
  EXPECT_TRUE(log.Contains(2, "Texture data name is already in the list: a"));
  EXPECT_TRUE(xml.GetItemN("a")->NoMipMap);
  // LoadFromXML records entries without reading pixels, so the name stays 0 until a reload.
  EXPECT_EQ(xml.GetItemN("a")->TexID, 0u);  // read later
  // ReloadAll reads every entry and sets Anisotropic to the value given, here 4.
  xml.ReloadAll(4);
  EXPECT_NE(xml.GetItemN("b")->TexID, 0u);
  EXPECT_EQ(xml.GetItemN("b")->Anisotropic, 4);
  // A missing file and an empty name both give null. Because neither adds c, the last call can
  // still add it.
  EXPECT_EQ(xml.AddFromURL(FixtureURL("nothing.png"), "c", true), nullptr);
  EXPECT_EQ(xml.AddFromURL(FixtureURL("png_rgb.png"), "", true), nullptr);
  EXPECT_NE(xml.AddFromURL(FixtureURL("png_rgb.png"), "c", true), nullptr);
}

}  // namespace
}  // namespace vesk::test
