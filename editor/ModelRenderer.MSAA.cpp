#include "ModelRenderer.MSAA.h"

#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"

namespace lumvex {

void TMSAAFBO::Initialize(int Width, int Height) {
  if (FGLFrameName != 0 && Width == FWidth && Height == FHeight) return;
  Finalize();
  FWidth = Width;
  FHeight = Height;
  glGenFramebuffers(1, &FGLFrameName);
  vesk::VERenderState().BindFramebuffer(FGLFrameName);
  glGenRenderbuffers(1, &FGLColorName);
  glBindRenderbuffer(GL_RENDERBUFFER, FGLColorName);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, FNumSamples, GL_RGB8, FWidth, FHeight);
  glGenRenderbuffers(1, &FGLDepthName);
  glBindRenderbuffer(GL_RENDERBUFFER, FGLDepthName);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, FNumSamples, GL_DEPTH_COMPONENT24, FWidth, FHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FGLColorName);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FGLDepthName);
}

// The state cache holds the draw binding; the read binding is set around it
// through the call layer.
void TMSAAFBO::BeginRender() {
  vesk::VERenderState().BindFramebuffer(FGLFrameName);
  glBindRenderbuffer(GL_RENDERBUFFER, FGLColorName);
  vesk::gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, 0);
}

void TMSAAFBO::EndRender(GLuint Target) {
  vesk::VERenderState().BindFramebuffer(Target);
  vesk::gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, FGLFrameName);
  glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  vesk::gl::BindFramebufferEXT(GL_READ_FRAMEBUFFER, Target);
}

void TMSAAFBO::Finalize() {
  if (FGLFrameName == 0) return;
  glDeleteRenderbuffers(1, &FGLDepthName);
  glDeleteRenderbuffers(1, &FGLColorName);
  // Deleting the bound framebuffer would bind 0 behind the cache, which would
  // keep a name a later framebuffer may get again.
  GLint bound = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  if (static_cast<GLuint>(bound) == FGLFrameName) vesk::VERenderState().BindFramebuffer(0);
  glDeleteFramebuffers(1, &FGLFrameName);
  FGLFrameName = FGLColorName = FGLDepthName = 0;
}

}  // namespace lumvex
