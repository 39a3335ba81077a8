#pragma once
// What materials and passes bind: a texture data object plus the sampling
// set-up of one use of it (wrap modes, texture matrix, coordinate generation)
// and a frame animation over several texture data objects.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/renderer/VEResourceLib.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

// Which wrap modes the driver offers; found once per process before the first
// texture is bound. Tests may replace it.
struct TVEWrapSupport {
  bool ClampToEdge = true, ClampToBorder = true, MirroredRepeat = true;
  static TVEWrapSupport& Current();
  static void Detect();
};

// A wrap-mode name (any case) as the GL value the driver takes; Repeat otherwise.
GLenum WrapModeFromName(std::string_view name);
std::string WrapModeName(GLenum mode);

class TVETexGenMode {
 public:
  bool Enabled = false;
  int Target = 0;   // S, T, R, Q as 0..3
  int Mode = 0;     // ObjectLinear, EyeLinear, EyePlane, SphereMap as 0..3
  int VecType = 0;  // the same names
  TGLVectorf4 Plane{};
  bool IsDefault() const;
  void Bind();
  void Unbind() const;
  void LoadFromXML(const TVEXMLElement& element);
  // What was sent last; empty before the first bind.
  int SentMode = -1, SentVecType = -1;
  TGLVectorf4 SentPlane{};
};

class TVETexGenModes {
 public:
  TVETexGenModes();
  bool Enabled = false;
  // Not first: scripts hold the set and its S mode as objects of their own,
  // told apart by their addresses.
  std::array<TVETexGenMode, 4> Coords;
  void SetAllEnabled(bool value);
  void SetAllMode(int mode);
  void SetAllVecTarget(int vecType);
  bool GetAllEnabled() const;
  int GetAllMode() const { return Coords[0].Mode; }
  int GetAllVecTarget() const { return Coords[0].VecType; }
  bool IsDefault() const;
  void Bind();
  void Unbind() const;
  void LoadFromXML(const TVEXMLElement& element);
};

class TVETexture : public TVEResource {
 public:
  TVETexture();
  ~TVETexture() override;

  void Bind(GLenum target);
  void Unbind(GLenum target);
  // Sets the wrap modes now.
  void ApplySetup();
  // With no GL context current (a level built by a tool or a worker thread)
  // the pictures are loaded at the next Bind instead.
  void LoadTextureDataIfNeeded();
  bool LoadPending() const { return FLoadPending; }
  // Advances the frame animation by delta seconds.
  void Process(double deltaTime);
  void Process(const TVEPerfTimer& timer) { Process(timer.DeltaTime()); }
  void LoadFromXML(const TVEXMLElement& element, TVETextureDataLib* library);
  void GetLinkedResources(TVEResourceList& list) const override;

  TVETextureData* TexData = nullptr;
  bool OwnsTexData = false;
  TVETexGenModes TexGenModes;
  GLenum WrapModeS = GL_REPEAT, WrapModeT = GL_REPEAT, WrapModeR = GL_REPEAT;
  TGLMatrixf4 TexMatrix{};
  bool UseTexMatrix = false;
  std::int32_t Anisotropy = 0;
  bool Mipmaps = true, SRGB = false, HardwareSRGB = true;
  std::vector<TVETextureData*> Frames;
  int FrameIndex = 0;
  float FrameTime = 0, ChangeTime = 0;

  // Wrap-mode set-ups sent to the driver so far.
  int SetupCount() const { return FSetups; }

 private:
  void SetWrap(GLenum target) const;
  GLenum FAppliedS = GL_CLAMP, FAppliedT = GL_CLAMP, FAppliedR = GL_CLAMP;
  bool FNeedsSetup = true;
  bool FLoadPending = false;
  int FSetups = 0;
};

class TVETextureLib : public TVEResourceLibT<TVETexture> {
 public:
  TVETextureLib() { FLogEmptyNameMiss = false; }
  TVETextureDataLib* TextureDataLib = nullptr;
  void Process(double deltaTime);
  // The child "Textures".
  void LoadFromXML(const TVEXMLElement& element, bool skipDuplicates);
};

class TVEXMLTextureLib : public TVETextureLib {
 protected:
  std::unique_ptr<TVETexture> LoadItem(const std::string&, std::uint32_t) override { return nullptr; }
};

// One ".tex" XML file per texture below the root.
class TVEPathTextureLib : public TVETextureLib {
 public:
  explicit TVEPathTextureLib(TVEURL root = TVEURLHelper::DefaultURL()) : Root(std::move(root)) {}
  TVEURL Root;
  // Reads the texture's file again and loads its texture data.
  void ReloadItem(const std::string& name);

 protected:
  std::unique_ptr<TVETexture> LoadItem(const std::string& resolvedName, std::uint32_t) override;

 private:
  bool Fill(const std::string& name, TVETexture& texture);
};

}  // namespace vesk
