/*
 * Creates and fills GL texture objects and keeps them in libraries. TVETextureData owns one
 * texture name, which it can make empty from a content format, fill from raw pixels, or build from
 * a decoded picture. A decoded picture may be 2D or a six-face cube map, with S3TC passed through
 * or decoded when the driver lacks it. Data can also load from a URL, where a "memory" scheme
 * makes an empty texture of the given size. Each creation frees the previous texture, drains old
 * GL errors and judges the result by the GL error that follows. TVETextureDataLib adds items by
 * name, stream or URL and reads them from XML; TVEPathTextureDataLib loads each name as a file
 * below Root, using options set around the lookup.
 */
#include "Engine/shading/VETextureData.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <vector>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

// One row of the content-format table; code throughout this file finds a row by its index.
struct TContent {
  const char* Name;
  // Internal is the format's own name, which the explicit forms hand to GL as
  // their pixel format; Storage (when set) is what the content form asks GL
  // for instead, where GL has no internal format of that name.
  GLenum Internal, Format, Type;
  GLenum Storage = 0;
  // Channel that a storage of three takes its one value into (1 green, 2 blue).
  int Channel = 0;
};

// Indexed by the content number: ColorIndex is 0, the float formats are 8 and 10 to 12, and the
// depth formats are 15 to 18. Code below tests these positions directly.
const TContent kContents[kContentFormatCount] = {
    {"ColorIndex", GL_COLOR_INDEX, GL_RED, GL_UNSIGNED_BYTE},
    {"Red", GL_RED, GL_RED, GL_UNSIGNED_BYTE},
    {"Green", GL_GREEN, GL_GREEN, GL_UNSIGNED_BYTE, GL_RGB8, 1},
    {"Blue", GL_BLUE, GL_BLUE, GL_UNSIGNED_BYTE, GL_RGB8, 2},
    {"Alpha", GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE},
    {"RGB", GL_RGB, GL_RGB, GL_UNSIGNED_BYTE},
    {"RGBA", GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    {"RGB16", GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT},
    {"RGB16F", GL_RGB16F, GL_RGB, GL_FLOAT},
    {"RGBA16", GL_RGBA16, GL_RGBA, GL_FLOAT},
    {"RGBA16F", GL_RGBA16F, GL_RGBA, GL_FLOAT},
    {"RGB32F", GL_RGB32F, GL_RGB, GL_FLOAT},
    {"RGBA32F", GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {"Luminance", GL_LUMINANCE, GL_RED, GL_UNSIGNED_BYTE},
    {"LuminanceAlpha", GL_LUMINANCE_ALPHA, GL_RED, GL_UNSIGNED_BYTE},
    {"DepthComponent", GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
    {"DepthComponent16", GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
    {"DepthComponent24", GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
    {"DepthComponent32", GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE},
    {"RGB10A2", GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_10_10_10_2},
};
// Indexed by the explicit forms' internalFormat argument; entries 1 to 3 are component counts,
// which legacy glTexImage accepts as internal formats.
const GLenum kInternalFormats[12] = {0, 1, 2, 3, GL_RGB16F, GL_RGBA16F, GL_RGB32F, GL_RGBA32F,
                                     GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24,
                                     GL_DEPTH_COMPONENT32};
// Indexed by the explicit forms' dataType argument, 0 to 8.
const GLenum kDataTypes[9] = {GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_SHORT, GL_SHORT, GL_UNSIGNED_INT,
                              GL_INT, GL_FLOAT, GL_HALF_FLOAT, GL_BITMAP};

// Matches the four depth rows of kContents, 15 to 18.
bool IsDepth(int content) { return content >= 15 && content <= 18; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

GLint MaxTextureSize() {
  GLint n = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
  // Falls back to 2048 when the query yields nothing, for example with no context current.
  return n > 0 ? n : 2048;
}

bool HasS3TC() { return epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"); }

// Errors left by earlier calls, so that what follows is judged alone.
void DrainGLErrors() {
  // At most 32 reads are made, so the loop ends even if the driver keeps reporting errors.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

std::string GLErrorText(GLenum error) {
  char text[32];
  // The code prints as at least four hex digits: error 1280 prints as "OpenGL error 0x0500".
  std::snprintf(text, sizeof text, "OpenGL error 0x%04X", static_cast<unsigned>(error));
  return text;
}

// A one-channel content held in three channels samples as that channel
// alone, also after something has rendered into it.
void SwizzleToChannel(GLenum target, int channel) {
  // Without GL 3.3 or the swizzle extension, the texture is left without a swizzle.
  if (epoxy_gl_version() < 33 && !epoxy_has_gl_extension("GL_ARB_texture_swizzle")) return;
  GLint swizzle[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE};
  // Only the named channel is kept, and alpha is one: channel 1 gives {ZERO, GREEN, ZERO, ONE} and
  // channel 2 gives {ZERO, ZERO, BLUE, ONE}.
  swizzle[channel] = channel == 1 ? GL_GREEN : GL_BLUE;
  glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// Internal format, pixel format and bytes per pixel of a decoded picture.
struct TUpload {
  GLenum Internal, Format;
};

TUpload UploadOf(TVEImageFormat f, bool srgb) {
  // With srgb the sRGB internal format is chosen, otherwise the linear one; the pixel format
  // matters only for uncompressed uploads.
  const auto pick = [srgb](GLenum s, GLenum linear, GLenum format) { return TUpload{srgb ? s : linear, format}; };
  switch (f) {
    case TVEImageFormat::Grey8: return pick(GL_SLUMINANCE8, GL_LUMINANCE8, GL_LUMINANCE);
    case TVEImageFormat::GreyAlpha8: return pick(GL_SLUMINANCE8_ALPHA8, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA);
    case TVEImageFormat::RGB8: return pick(GL_SRGB8, GL_RGB8, GL_RGB);
    case TVEImageFormat::RGBA8: return pick(GL_SRGB8_ALPHA8, GL_RGBA8, GL_RGBA);
    case TVEImageFormat::DXT1:
      return pick(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA);
    case TVEImageFormat::DXT3:
      return pick(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA);
    case TVEImageFormat::DXT5:
      return pick(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA);
  }
  // A format that no case covers uploads as linear RGBA8.
  return {GL_RGBA8, GL_RGBA};
}

// The whole stream, when it is of a size a picture can have.
bool ReadWhole(TStream& stream, std::vector<std::uint8_t>& bytes, std::string& error) {
  // Counts from the current position, so only the bytes left in the stream are read. The limit is
  // 1 GiB, and an empty stream fails too.
  const std::int64_t size = stream.GetSize() - stream.Seek(0, TSeekOrigin::soCurrent);
  if (size <= 0 || size > (std::int64_t{1} << 30)) {
    error = "stream of " + std::to_string(size) + " bytes";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  return true;
}

}  // namespace

int ContentFormatFromName(std::string_view name, int def) {
  for (int i = 0; i < kContentFormatCount; ++i)
    if (StringEquals(name, kContents[i].Name, false)) return i;
  return def;
}

std::string ContentFormatName(int index) {
  return index >= 0 && index < kContentFormatCount ? kContents[index].Name : "";
}

int XMLReadContentFormat(const TVEXMLElement& element, int def) {
  if (!element) return def;
  return ContentFormatFromName(XMLAttrText(element, "Content"), def);
}

void XMLWriteContentFormat(TVEXMLElement& element, int index) {
  XMLSetAttr(element, "Content", ContentFormatName(index));
}

// --- texture data ----------------------------------------------------------

TVETextureData::~TVETextureData() {
  // Only a name this object created is deleted, through the share group it was made in.
  if (OwnsTexID) TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::Texture, TexID);
}

// Falls back to the URL text when the item has no name.
std::string TVETextureData::LogName() const { return Name().empty() ? TVEURLHelper::ToString(URL) : Name(); }

void TVETextureData::Bind(GLenum target) const {
  if (!TexID) return;
  // A texture with depth binds as 3D even when asked for 2D: Depth 16 with GL_TEXTURE_2D binds
  // GL_TEXTURE_3D. Other targets pass unchanged.
  glBindTexture(Depth > 0 && target == GL_TEXTURE_2D ? GL_TEXTURE_3D : target, TexID);
}

void TVETextureData::Unbind(GLenum target) const {
  if (!TexID) return;
  glBindTexture(Depth > 0 && target == GL_TEXTURE_2D ? GL_TEXTURE_3D : target, 0);
}

bool TVETextureData::IsPowerOfTwo(std::int64_t n) {
  // Only sizes 1 to 8192 count, so 0, 12 and 16384 are all reported as not a power of two.
  for (std::int64_t p = 1; p <= 8192; p <<= 1)
    if (n == p) return true;
  return false;
}

void TVETextureData::LogNPOT(std::int32_t width, std::int32_t height, std::int32_t depth) const {
  if (NPOTSilenced) return;
  // A depth of 0 marks a 2D texture, so depth is not checked for it.
  if (IsPowerOfTwo(width) && IsPowerOfTwo(height) && (depth == 0 || IsPowerOfTwo(depth))) return;
  TVELoggerPool& log = VEEventLog();
  // Returns when info messages are off, before the text is built.
  if (!log.GetInfoEnabled()) return;
  std::string text = "Texture is NPOT [" + LogName() + "]: " + std::to_string(width) + "x" + std::to_string(height);
  if (depth > 0) text += "x" + std::to_string(depth);
  log.InfoObject(*this, text);
}

bool TVETextureData::CheckSize(std::int64_t width, std::int64_t height, std::int64_t depth) const {
  const std::int64_t max = MaxTextureSize();
  // Zero sizes pass, and the create calls then return true without making a texture. Each
  // dimension is checked alone against the driver's limit.
  if (width < 0 || height < 0 || depth < 0 || width > max || height > max || depth > max) {
    VEEventLog().ErrorObject(*this, "Texture size refused [" + LogName() + "]: " + std::to_string(width) + "x" +
                                        std::to_string(height) + (depth ? "x" + std::to_string(depth) : "") +
                                        " (largest " + std::to_string(max) + ")");
    return false;
  }
  return true;
}

void TVETextureData::Generate(GLenum target) {
  FreeTexture();
  // Old errors are cleared so that Made judges only the calls that follow.
  DrainGLErrors();
  OwnsTexID = true;
  glGenTextures(1, &TexID);
  // The share group is recorded so that FreeTexture and the destructor delete the name in the
  // group it belongs to.
  FShareGroup = TVEEGLContext::CurrentShareGroup();
  glBindTexture(target, TexID);
  Target = target;
  // Changed tells a TVETexture binding this data to send its wrap modes again.
  Changed = true;
}

void TVETextureData::FreeTexture() {
  if (TexID) {
    VEEventLog().DebugObject(*this, "Destroying texture[" + Name() + "]: " + std::to_string(TexID));
    // A name this object does not own is only forgotten here, not deleted.
    if (OwnsTexID) TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::Texture, TexID);
  }
  FShareGroup.reset();
  TexID = 0;
  Created = false;
  // Size goes to zero too, so Bind's Depth test and UpdateTexture treat the object as having no
  // texture.
  Width = Height = Depth = 0;
}

void TVETextureData::SetTexID(GLuint name) {
  TexID = name;
  // Ownership is left as it is, and a zero name clears the recorded group.
  FShareGroup = name ? TVEEGLContext::CurrentGroup(TVEGLObjectKind::Texture) : std::weak_ptr<TVEGLShareGroup>();
}

bool TVETextureData::CheckFormat(int content, int internalFormat, int dataType) const {
  // Colour index is no texture format; an index outside the tables is no format at all.
  if (content <= 0 || content >= kContentFormatCount) {
    VEEventLog().ErrorObject(*this, "Invalid content format " + std::to_string(content) + " [" + LogName() + "]");
    return false;
  }
  // Internal format must be 0..11 and data type 0..8, matching the two tables; the content-only
  // CreateTexture passes 0 for both.
  if (internalFormat < 0 || internalFormat >= 12 || dataType < 0 || dataType >= 9) {
    VEEventLog().ErrorObject(*this, "Invalid texture format [" + LogName() + "]");
    return false;
  }
  return true;
}

void TVETextureData::Started(const char* kind, std::int32_t width, std::int32_t height, std::int32_t depth) {
  Width = width;
  Height = height;
  Depth = depth;
  VEEventLog().DebugObject(*this, std::string("Created ") + kind + "texture[" + Name() + "](" + std::to_string(width) +
                                      "x" + std::to_string(height) + "): " + std::to_string(TexID));
  LogNPOT(width, height, depth);
  // Rows are read tightly packed: an RGB row 5 pixels wide is 15 bytes, not padded to 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

bool TVETextureData::GLRefused(const std::string& what) {
  // One error is reported; the rest are drained so the next check starts clean.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return false;
  DrainGLErrors();
  VEEventLog().ErrorObject(*this, what + " [" + LogName() + "]: " + GLErrorText(error));
  return true;
}

bool TVETextureData::Made(const char* kind) {
  // On failure the half-made texture is freed, so TexID is 0 again.
  if (!GLRefused(std::string("Could not create ") + kind + "texture")) return true;
  FreeTexture();
  return false;
}

static void SetFilters(GLenum target, bool nearest) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
}

bool TVETextureData::CreateTexture(std::int32_t width, std::int32_t height, int content, const void* pixels) {
  if (!CheckFormat(content, 0, 0)) return false;
  if (!CheckSize(width, height, 0)) return false;
  // A zero size succeeds without making anything and leaves whatever texture the object already
  // had.
  if (width == 0 || height == 0) return true;
  Generate(GL_TEXTURE_2D);
  Started("", width, height, 0);
  const TContent& c = kContents[content];
  if (IsDepth(content)) {
    // Allocated with a depth format, then filled from the read framebuffer's
    // depth; a framebuffer without depth leaves it allocated and empty.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.Internal), width, height, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    if (!Made("")) return false;
    // Copies from the currently bound read framebuffer, starting at its origin.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    if (glGetError() != GL_NO_ERROR)
      VEEventLog().DebugObject(*this, "No depth to copy into texture [" + Name() + "]");
  } else {
    // Green and Blue are stored as RGB8 and swizzled afterwards, because GL has no internal format
    // of those names.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.Storage ? c.Storage : c.Internal), width, height, 0, c.Format,
                 c.Type, pixels);
    if (!Made("")) return false;
    if (c.Channel) SwizzleToChannel(GL_TEXTURE_2D, c.Channel);
  }
  // Filtering is nearest for RGB16F, RGBA16F, RGB32F, RGBA32F and depth, and linear for the rest.
  // No mipmaps are made, so the minifying filter uses none.
  SetFilters(GL_TEXTURE_2D, content == 8 || content == 10 || content == 11 || content == 12 || IsDepth(content));
  Created = true;
  return true;
}

bool TVETextureData::CreateTexture(std::int32_t width, std::int32_t height, int internalFormat, int content,
                                   int dataType, const void* pixels) {
  if (!CheckFormat(content, internalFormat, dataType)) return false;
  if (!CheckSize(width, height, 0)) return false;
  if (width == 0 || height == 0) return true;
  Generate(GL_TEXTURE_2D);
  Started("", width, height, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(kInternalFormats[internalFormat]), width, height, 0,
               kContents[content].Internal, kDataTypes[dataType], pixels);
  if (!Made("")) return false;
  // Filtering here is nearest for RGB16F, RGBA16F and the depth contents.
  SetFilters(GL_TEXTURE_2D, content == 8 || content == 10 || IsDepth(content));
  Created = true;
  return true;
}

bool TVETextureData::CreateTexture3D(std::int32_t width, std::int32_t height, std::int32_t depth, int internalFormat,
                                     int content, int dataType, const void* pixels) {
  if (!CheckFormat(content, internalFormat, dataType)) return false;
  if (!CheckSize(width, height, depth)) return false;
  if (width == 0 || height == 0 || depth == 0) return true;
  Generate(GL_TEXTURE_3D);
  Started("3D ", width, height, depth);
  glTexImage3D(GL_TEXTURE_3D, 0, static_cast<GLint>(kInternalFormats[internalFormat]), width, height, depth, 0,
               kContents[content].Internal, kDataTypes[dataType], pixels);
  if (!Made("3D ")) return false;
  SetFilters(GL_TEXTURE_3D, content == 8 || content == 10 || IsDepth(content));
  // The 3D texture clamps at its edges in all three directions.
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
  Created = true;
  return true;
}

bool TVETextureData::UpdateTexture(std::int32_t width, std::int32_t height, std::int32_t depth, int internalFormat,
                                   int content, int dataType, const void* pixels) {
  // A missing or 2D texture is created as 3D instead of updated, and creation frees and remakes
  // it.
  if (!TexID || Depth == 0) return CreateTexture3D(width, height, depth, internalFormat, content, dataType, pixels);
  if (!CheckFormat(content, internalFormat, dataType)) return false;
  // The whole image is replaced: a size beyond the texture's would write past it.
  if (width != Width || height != Height || depth != Depth) {
    VEEventLog().ErrorObject(*this, "Texture update of another size refused [" + LogName() + "]");
    return false;
  }
  DrainGLErrors();
  glBindTexture(GL_TEXTURE_3D, TexID);
  // Rows are tightly packed as in Started, which this path does not go through.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, width, height, depth, kContents[content].Format, kDataTypes[dataType],
                  pixels);
  // True when GL accepted the update.
  return !GLRefused("Texture update refused");
}

void TVETextureData::ApplyAnisotropy(GLenum target) const {
  // Does nothing when anisotropy is turned off, unset or not offered by the driver.
  if (NoAnisotropic || Anisotropic <= 0 || !epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) return;
  GLfloat max = 1;
  glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &max);
  // The requested level is capped at the driver's maximum: 16 with a maximum of 8 sends 8.
  glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(static_cast<GLfloat>(Anisotropic), max));
}

bool TVETextureData::LoadImage(const TVEImage& image) {
  // Six faces make a cube map; any other face count uses GL_TEXTURE_2D.
  const bool cube = image.Faces == 6;
  const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  if (!CheckSize(image.Width, image.Height, 0)) return false;
  Generate(target);
  const bool srgb = UseSRGB && HardwareSRGB;
  const bool compressed = IsCompressed(image.Format);
  // Compressed data is passed through only when the driver has S3TC; otherwise it is decoded here
  // to RGBA8, or to sRGB8 alpha when sRGB applies.
  const bool upload = !compressed || HasS3TC();
  const TUpload u = UploadOf(upload ? image.Format : TVEImageFormat::RGBA8, srgb);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int face = 0; face < image.Faces; ++face) {
    // Faces 0..5 map to the cube faces in GL's order: +X, -X, +Y, -Y, +Z, -Z.
    const GLenum faceTarget = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D;
    for (int level = 0; level < image.MipLevels; ++level) {
      const TVEImageLevel& l = image.Level(face, level);
      const auto w = static_cast<GLsizei>(l.Width), h = static_cast<GLsizei>(l.Height);
      if (compressed && upload) {
        glCompressedTexImage2D(faceTarget, level, u.Internal, w, h, 0, static_cast<GLsizei>(l.Data.size()),
                               l.Data.data());
      } else if (compressed) {
        // No S3TC in the driver: decoded here instead.
        const std::vector<std::uint8_t> rgba = DecompressDXT(image.Format, l.Width, l.Height, l.Data.data());
        glTexImage2D(faceTarget, level, static_cast<GLint>(u.Internal), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba.data());
      } else {
        glTexImage2D(faceTarget, level, static_cast<GLint>(u.Internal), w, h, 0, u.Format, GL_UNSIGNED_BYTE,
                     l.Data.data());
      }
    }
  }
  const bool mipmapped = image.MipLevels > 1 || (cube && !NoMipMap);
  // Five given levels set a maximum level of 4. A single-level cube map with mipmaps allowed gets
  // its chain from glGenerateMipmap and a high maximum. A single-level 2D picture gets 0, so it is
  // complete without mipmaps.
  glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, image.MipLevels > 1 ? image.MipLevels - 1 : (mipmapped ? 1000 : 0));
  if (cube && !NoMipMap && image.MipLevels == 1) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (cube) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  ApplyAnisotropy(target);
  // Catches errors from any call since Generate, because Generate drained the older ones.
  if (!Made("")) return false;
  Width = static_cast<std::int32_t>(image.Width);
  Height = static_cast<std::int32_t>(image.Height);
  Depth = 0;
  LogNPOT(Width, Height, 0);
  Created = true;
  OwnsTexID = true;
  VEEventLog().DebugObject(*this, "Created texture [" + Name() + "] (" + std::to_string(Width) + "x" +
                                      std::to_string(Height) + ") => " + std::to_string(TexID));
  return true;
}

bool TVETextureData::LoadFromStream(TStream& stream, bool keepBottomUp, const std::string& nameHint) {
  // Freed first, so a failed load leaves the object with no texture rather than the old one.
  FreeTexture();
  Changed = true;
  VEEventLog().DebugObject(*this, "Loading texture from stream");
  std::vector<std::uint8_t> bytes;
  std::string error;
  TVEImage image;
  TVEImageOptions options;
  // Decoding is limited to sizes the driver can hold.
  options.MaxSize = static_cast<std::uint32_t>(MaxTextureSize());
  options.KeepBottomUp = keepBottomUp;
  bool ok = false;
  try {
    ok = ReadWhole(stream, bytes, error) && DecodeImage(bytes.data(), bytes.size(), options, image, error, nameHint);
  } catch (const EStreamError& e) {
    error = e.what();
  }
  if (!ok) {
    VEEventLog().WarningObject(*this, "Error while loading texture [" + LogName() + "]: " + error);
    return false;
  }
  // The encoded bytes are released before the upload; only the decoded picture is kept for it.
  bytes = {};
  return LoadImage(image);
}

bool TVETextureData::LoadCubeMapFromStreams(const std::array<TStream*, 6>& faces) {
  FreeTexture();
  Changed = true;
  VEEventLog().DebugObject(*this, "Loading cube map texture from stream");
  TVEImage cube;
  std::string error;
  TVEImageOptions options;
  options.MaxSize = static_cast<std::uint32_t>(MaxTextureSize());
  // Stops at the first face with an error. Each face must decode, match face 0 in format and size,
  // be square, and hold a single face.
  for (int f = 0; f < 6 && error.empty(); ++f) {
    TVEImage face;
    std::vector<std::uint8_t> bytes;
    try {
      if (!faces[static_cast<std::size_t>(f)]) {
        error = "face " + std::to_string(f) + " missing";
      } else if (ReadWhole(*faces[static_cast<std::size_t>(f)], bytes, error) &&
                 DecodeImage(bytes.data(), bytes.size(), options, face, error)) {
        if (f == 0) {
          cube.Format = face.Format;
          cube.Width = face.Width;
          cube.Height = face.Height;
        }
        if (face.Format != cube.Format || face.Width != cube.Width || face.Height != cube.Height ||
            face.Width != face.Height || face.Faces != 1)
          error = "face " + std::to_string(f) + " differs from the first or is not square";
        else
          cube.Levels.push_back(std::move(face.Levels[0]));
      }
    } catch (const EStreamError& e) {
      error = e.what();
    }
  }
  if (!error.empty()) {
    VEEventLog().WarningObject(*this, "Error while loading texture [" + LogName() + "]: " + error);
    return false;
  }
  cube.Faces = 6;
  cube.MipLevels = 1;
  return LoadImage(cube);
}

bool TVETextureData::LoadFromFile(const TVEURL& url) {
  URL = url;
  // A "memory" URL makes an empty texture from its width, height and content parameters. Width
  // 256, height 128 and content RGBA give a 256x128 RGBA texture with no pixels; a zero size
  // succeeds with no texture, and an unknown content fails.
  if (StringEquals(url.Scheme, "memory", false)) {
    const std::int64_t width = TVEConverter::TextToInt64(TVEURLHelper::GetParam(url, "width", "0"), 0);
    const std::int64_t height = TVEConverter::TextToInt64(TVEURLHelper::GetParam(url, "height", "0"), 0);
    const int content = ContentFormatFromName(TVEURLHelper::GetParam(url, "content", "RGB"), -1);
    if (content < 0) {
      VEEventLog().ErrorObject(*this, "Unknown content format in " + Quoted(TVEURLHelper::ToString(url)));
      return false;
    }
    if (!CheckSize(width, height, 0)) return false;
    if (width > 0 && height > 0)
      return CreateTexture(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), content, nullptr);
    return true;
  }
  TVELoggerPool& log = VEEventLog();
  // Any other URL is opened through the file manager and loaded as a picture.
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, true);
  if (!stream) {
    if (log.GetErrorEnabled()) log.ErrorObject(*this, "Could not open stream: " + TVEURLHelper::ToString(url));
    return false;
  }
  const bool ok = LoadFromStream(*stream, false, url.FileName);
  if (ok && log.GetDebugEnabled()) log.Debug("File " + Quoted(url.FileName) + " loaded");
  return ok;
}

void TVETextureData::LoadFromXML(const TVEXMLElement& element, const std::string& urlRoot) {
  SetName(XMLAttrText(element, "Name"));
  const bool noPrefix = XMLAttrBool(element, "NoPrefix", false);
  // NoPrefix drops the library's UrlRoot, so the URL is taken as written.
  URL = TVEURLHelper::Parse((noPrefix ? std::string() : urlRoot) + XMLAttrText(element, "URL"));
  NoAnisotropic = XMLAttrBool(element, "NoAnisotropic", false);
  NoMipMap = XMLAttrBool(element, "NoMipMap", false);
  UseSRGB = XMLAttrBool(element, "UseSRGB", false);
  HardwareSRGB = XMLAttrBool(element, "HardwareSRGB", true);
}

// --- library ---------------------------------------------------------------

TVETextureData* TVETextureDataLib::GetItemWithOptions(std::string_view name, const TVETextureDataOptions& options) {
  // The options hold only during this lookup, where a loading library such as
  // TVEPathTextureDataLib reads them in LoadItem. Later lookups see the defaults again.
  FOptions = options;
  TVETextureData* item = GetItemN(name);
  FOptions = TVETextureDataOptions();
  return item;
}

TVETextureData* TVETextureDataLib::Add(TStream& stream, const std::string& name) {
  // An empty name adds nothing and returns null.
  if (name.empty()) return nullptr;
  auto item = std::make_unique<TVETextureData>();
  item->SetName(name);
  // A failed load returns null and discards the item.
  if (!item->LoadFromStream(stream, false, name)) return nullptr;
  return Add(std::move(item));
}

TVETextureData* TVETextureDataLib::Add(const std::string& name) {
  if (name.empty()) return nullptr;
  auto item = std::make_unique<TVETextureData>();
  item->SetName(name);
  // The item is added empty, with no URL and no pixels.
  return Add(std::move(item));
}

TVETextureData* TVETextureDataLib::AddFromURL(const TVEURL& url, const std::string& name, bool load) {
  if (name.empty()) return nullptr;
  auto item = std::make_unique<TVETextureData>();
  item->SetName(name);
  item->URL = url;
  // With load false the item is added unloaded. A TVETexture using it can load it later through
  // LoadTextureDataIfNeeded, which loads data that has no GL name.
  if (load && !item->LoadFromFile(url)) return nullptr;
  return Add(std::move(item));
}

void TVETextureDataLib::ReloadAll(std::int32_t anisotropy) {
  for (int i = 0; i < GetCount(); ++i) {
    TVETextureData* item = GetItemI(i);
    // A positive anisotropy replaces each item's own value, while 0 or less keeps it. A failed
    // reload of one item does not stop the rest.
    if (anisotropy > 0) item->Anisotropic = anisotropy;
    const TVEURL url = item->URL;
    item->LoadFromFile(url);
  }
}

void TVETextureDataLib::LoadFromXML(const TVEXMLElement& element, bool skipDuplicates) {
  const TVEXMLElement list = element.child("TexturesData");
  if (!list) return;
  // UrlRoot prefixes every child's URL unless that child sets NoPrefix.
  const std::string urlRoot = XMLAttrText(list, "UrlRoot");
  for (TVEXMLElement child = list.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    auto item = std::make_unique<TVETextureData>();
    item->LoadFromXML(child, urlRoot);
    // A duplicate name is warned about and still added unless skipDuplicates is set.
    if (IndexOf(item->Name()) >= 0) {
      VEEventLog().WarningObject(*this, "Texture data name is already in the list: " + item->Name());
      if (skipDuplicates) continue;
    }
    Add(std::move(item));
  }
}

std::unique_ptr<TVETextureData> TVEPathTextureDataLib::LoadItem(const std::string& resolvedName, std::uint32_t) {
  // Names that resolve outside Root are refused before any file is opened.
  if (!IsContainedResourcePath(resolvedName)) {
    VEEventLog().ErrorObject(*this, "Item name leaves the library root, refused: " + Quoted(resolvedName));
    return nullptr;
  }
  auto item = std::make_unique<TVETextureData>();
  // These options are set by GetItemWithOptions; outside it they are the defaults.
  item->Anisotropic = FOptions.Anisotropy;
  item->NoMipMap = !FOptions.Mipmaps;
  item->UseSRGB = FOptions.SRGB;
  item->HardwareSRGB = FOptions.HardwareSRGB;
  item->SetName(resolvedName);
  // A failed load returns null, so nothing is added under the name.
  if (!item->LoadFromFile(TVEURLHelper::ResolveRelative(Root, resolvedName))) return nullptr;
  return item;
}

}  // namespace vesk
