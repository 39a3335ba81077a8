/*
 * Builds and manages one framebuffer object for render-to-texture. Start frees any previous
 * object, creates a new one and binds it through the render-state cache, so the Create and Attach
 * calls after it edit this framebuffer. Colour textures are attached and detached as a stack
 * counted by FAttachments. Bind selects the framebuffer and its draw buffers again, and Free hands
 * the objects to their share group for deletion.
 */
#include "Engine/shading/VEFBO.h"

#include "Engine/renderer/VEOpenGL.h"

namespace vesk {

void TVEFBO::Start(std::int32_t width, std::int32_t height) {
  Free();
  glGenFramebuffersEXT(1, &FFramebuffer);
  // The share group is recorded so Free can delete the framebuffer later, even when another
  // context, or none, is current.
  FContextGroup = TVEEGLContext::CurrentGroup(TVEGLObjectKind::Framebuffer);
  VERenderState().BindFramebuffer(FFramebuffer);
  FWidth = width;
  FHeight = height;
  FAttachments = 0;
}

void TVEFBO::CreateDepthOnly(std::int32_t width, std::int32_t height, GLuint depthTexture) {
  Start(width, height);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  // Clears any renderbuffer at colour slot 0 so the target holds depth only.
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
}

void TVEFBO::CreateWithDepth(std::int32_t width, std::int32_t height, GLuint depthTexture) {
  Start(width, height);
  if (depthTexture) {
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, depthTexture, 0);
    return;
  }
  // With no texture given, a renderbuffer of the framebuffer's own size holds depth; Free deletes
  // it with the framebuffer.
  glGenRenderbuffersEXT(1, &FDepthBuffer);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, FDepthBuffer);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, FDepthBuffer);
}

void TVEFBO::AttachTexture(GLuint texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  // The slot follows the count: with two textures attached, the next one goes to colour attachment
  // 2.
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(FAttachments),
                            GL_TEXTURE_2D, texture, 0);
  ++FAttachments;
}

void TVEFBO::DetachTexture() {
  // Detaches the most recently attached texture; with none attached it does nothing.
  if (FAttachments <= 0) return;
  --FAttachments;
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(FAttachments),
                            GL_TEXTURE_2D, 0, 0);
}

void TVEFBO::SetDrawBuffers(const std::vector<int>& attachments) {
  if (attachments.empty()) return;
  std::vector<GLenum> buffers;
  for (int a : attachments) buffers.push_back(GL_COLOR_ATTACHMENT0_EXT + static_cast<GLenum>(a));
  glDrawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
}

void TVEFBO::Bind(int drawBuffers) {
  if (!FFramebuffer) return;
  VERenderState().BindFramebuffer(FFramebuffer);
  if (FAttachments == 0) {
    // A depth-only target draws and reads no colour.
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  } else if (drawBuffers >= 0) {
    DrawToFirstAttachment();
  }
}

void TVEFBO::Unbind() { VERenderState().BindFramebuffer(0); }

bool TVEFBO::IsComplete() const {
  // Tests whichever framebuffer is bound, so call it after Start or Bind.
  return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

void TVEFBO::Free() {
  if (!FFramebuffer) return;
  TVEEGLContext::DeleteObject(FContextGroup, TVEGLObjectKind::Framebuffer, FFramebuffer);
  TVEEGLContext::DeleteObject(FContextGroup, TVEGLObjectKind::Renderbuffer, FDepthBuffer);
  FContextGroup.reset();
  FDepthBuffer = 0;
  FFramebuffer = 0;
  FAttachments = 0;
}

}  // namespace vesk
