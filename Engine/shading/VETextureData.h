#pragma once
// One OpenGL texture object (2D, 3D or cube map) with its size, source URL and
// loading options: empty textures of a named content format, pictures read
// from any URL, cube maps from six face streams. Every size, whether from a
// caller, a memory:// URL or a file, is checked before anything is allocated.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/renderer/VEEGLContext.h"
#include "Engine/media/VEImage.h"
#include "Engine/renderer/VEResource.h"
#include "Engine/renderer/VEResourceLib.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

constexpr int kContentFormatCount = 20;

// Index of a content name (any case), else def.
int ContentFormatFromName(std::string_view name, int def);
// Empty outside the table.
std::string ContentFormatName(int index);
int XMLReadContentFormat(const TVEXMLElement& element, int def);
void XMLWriteContentFormat(TVEXMLElement& element, int index);

class TVETextureData : public TVEResource {
 public:
  TVETextureData() = default;
  ~TVETextureData() override;

  // A 3D texture answers GL_TEXTURE_3D for GL_TEXTURE_2D; nothing without a texture.
  void Bind(GLenum target) const;
  void Unbind(GLenum target) const;

  // Empty (pixels null) or filled 2D texture of a content format. False, with
  // a log line, for an invalid content or size; a zero size makes nothing.
  bool CreateTexture(std::int32_t width, std::int32_t height, int content, const void* pixels);
  // Explicit internal format (index 0..11) and pixel data type (index 0..8).
  bool CreateTexture(std::int32_t width, std::int32_t height, int internalFormat, int content, int dataType,
                     const void* pixels);
  bool CreateTexture3D(std::int32_t width, std::int32_t height, std::int32_t depth, int internalFormat, int content,
                       int dataType, const void* pixels);
  bool UpdateTexture(std::int32_t width, std::int32_t height, std::int32_t depth, int internalFormat, int content,
                     int dataType, const void* pixels);
  void FreeTexture();
  // A name made elsewhere and handed in: recorded with the share group current
  // now, where it is deleted if OwnsTexID (a name means another object in
  // another group). The name held before is left as it is.
  void SetTexID(GLuint name);

  bool LoadFromFile(const TVEURL& url);
  // A picture; keepBottomUp keeps a bottom-up bitmap's stored row order.
  // nameHint (a file name) lets a Targa picture, which has no signature, be told.
  bool LoadFromStream(TStream& stream, bool keepBottomUp, const std::string& nameHint = {});
  // Faces +X, -X, +Y, -Y, +Z, -Z.
  bool LoadCubeMapFromStreams(const std::array<TStream*, 6>& faces);
  // A DDS cube map of six faces.
  bool LoadImage(const TVEImage& image);

  static bool IsPowerOfTwo(std::int64_t n);
  void LogNPOT(std::int32_t width, std::int32_t height, std::int32_t depth) const;
  void LoadFromXML(const TVEXMLElement& element, const std::string& urlRoot);
  TGLVectorf3 GetAverageColor() const { return {}; }

  GLuint TexID = 0;
  TVEURL URL;
  bool OwnsTexID = true;
  bool Created = false;
  std::int32_t Anisotropic = 0;
  bool NoMipMap = false;
  bool NoAnisotropic = false;
  bool UseSRGB = false;
  bool HardwareSRGB = true;
  bool Changed = false;
  bool NPOTSilenced = false;
  std::int32_t Width = 0, Height = 0, Depth = 0;
  GLenum Target = GL_TEXTURE_2D;  // of the texture made last

 private:
  bool CheckSize(std::int64_t width, std::int64_t height, std::int64_t depth) const;
  bool CheckFormat(int content, int internalFormat, int dataType) const;
  // Size, the "Created" line and the NPOT line of a texture just generated.
  void Started(const char* kind, std::int32_t width, std::int32_t height, std::int32_t depth);
  void Generate(GLenum target);
  // False, with an error line and the texture freed, when GL refused what was
  // asked since Generate.
  bool Made(const char* kind);
  // True, with an error line naming `what`, when GL refused the last calls.
  bool GLRefused(const std::string& what);
  void ApplyAnisotropy(GLenum target) const;
  std::string LogName() const;
  // Where TexID was made, so it can be freed with no context current.
  std::weak_ptr<TVEGLShareGroup> FShareGroup;
};

// Options of a texture data lookup.
struct TVETextureDataOptions {
  std::int32_t Anisotropy = 0;
  bool HardwareSRGB = true;
  bool SRGB = false;
  bool Mipmaps = true;
};

class TVETextureDataLib : public TVEResourceLibT<TVETextureData> {
 public:
  TVETextureData* GetItemWithOptions(std::string_view name, const TVETextureDataOptions& options);
  // Loads the picture first; none for an empty name or a failed load.
  TVETextureData* Add(TStream& stream, const std::string& name);
  TVETextureData* Add(const std::string& name);
  using TVEResourceLibT<TVETextureData>::Add;
  TVETextureData* AddFromURL(const TVEURL& url, const std::string& name, bool load);
  void ReloadAll(std::int32_t anisotropy);
  // The child "TexturesData" with "UrlRoot".
  void LoadFromXML(const TVEXMLElement& element, bool skipDuplicates);

 protected:
  TVETextureDataOptions FOptions;
};

class TVEXMLTextureDataLib : public TVETextureDataLib {
 protected:
  std::unique_ptr<TVETextureData> LoadItem(const std::string&, std::uint32_t) override { return nullptr; }
};

class TVEPathTextureDataLib : public TVETextureDataLib {
 public:
  explicit TVEPathTextureDataLib(TVEURL root = TVEURLHelper::DefaultURL()) : Root(std::move(root)) {}
  TVEURL Root;

 protected:
  std::unique_ptr<TVETextureData> LoadItem(const std::string& resolvedName, std::uint32_t) override;
};

}  // namespace vesk
