#pragma once
// One framebuffer object for render-to-texture passes: a depth attachment (a
// given depth texture or a 24-bit depth renderbuffer of its own) and a stack
// of 2D colour textures attached one after the other. Bound through the
// render-state cache, so binding the bound framebuffer costs nothing.
#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/renderer/VEEGLContext.h"

namespace vesk {

class TVEFBO {
 public:
  TVEFBO() = default;
  ~TVEFBO() { Free(); }
  TVEFBO(const TVEFBO&) = delete;
  TVEFBO& operator=(const TVEFBO&) = delete;

  void CreateDepthOnly(std::int32_t width, std::int32_t height, GLuint depthTexture);
  // depthTexture 0: a depth renderbuffer of its own.
  void CreateWithDepth(std::int32_t width, std::int32_t height, GLuint depthTexture);
  void AttachTexture(GLuint texture);
  void DetachTexture();
  void SetDrawBuffers(const std::vector<int>& attachments);
  void DrawToFirstAttachment() { SetDrawBuffers({0}); }
  // A choice of 0 or more also draws to the first attachment.
  void Bind(int drawBuffers);
  void Unbind();
  bool IsComplete() const;
  // Deleted at once with its context current (unbound through the cache
  // first when it is bound), else at that context's next MakeCurrent.
  void Free();

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  std::int32_t ColorAttachments() const { return FAttachments; }
  GLuint Framebuffer() const { return FFramebuffer; }
  GLuint DepthRenderbuffer() const { return FDepthBuffer; }
  float Scale = 1.0f;
  GLenum DepthFormat = GL_DEPTH_COMPONENT16;

 private:
  void Start(std::int32_t width, std::int32_t height);
  std::int32_t FWidth = 0, FHeight = 0, FAttachments = 0;
  GLuint FFramebuffer = 0, FDepthBuffer = 0;
  // The context they were made in, so they can be freed with another context
  // or none current. The depth renderbuffer goes with the framebuffer: deleted
  // elsewhere while attached, its image would stay (and Mesa leaks it).
  std::weak_ptr<TVEGLShareGroup> FContextGroup;
};

}  // namespace vesk
