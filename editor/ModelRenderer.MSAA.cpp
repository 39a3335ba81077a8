#include "ModelRenderer.MSAA.h"

namespace lumvex {

void TMSAAFBO::Initialize(int Width, int Height) {
  if (FGLFrameName != 0 && Width == FWidth && Height == FHeight) return;
  Finalize();
  FWidth = Width;
  FHeight = Height;
  glGenFramebuffers(1, &FGLFrameName);
  glBindFramebuffer(GL_FRAMEBUFFER, FGLFrameName);
  glGenRenderbuffers(1, &FGLColorName);
  glBindRenderbuffer(GL_RENDERBUFFER, FGLColorName);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, FNumSamples, GL_RGB8, FWidth, FHeight);
  glGenRenderbuffers(1, &FGLDepthName);
  glBindRenderbuffer(GL_RENDERBUFFER, FGLDepthName);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, FNumSamples, GL_DEPTH_COMPONENT24, FWidth, FHeight);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FGLColorName);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FGLDepthName);
}

void TMSAAFBO::BeginRender() {
  glBindFramebuffer(GL_FRAMEBUFFER, FGLFrameName);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, FGLFrameName);
  glBindRenderbuffer(GL_RENDERBUFFER, FGLColorName);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void TMSAAFBO::EndRender(GLuint Target) {
  glBindFramebuffer(GL_FRAMEBUFFER, Target);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, FGLFrameName);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, Target);
  glBlitFramebuffer(0, 0, FWidth, FHeight, 0, 0, FWidth, FHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, Target);
}

void TMSAAFBO::Finalize() {
  if (FGLFrameName == 0) return;
  glDeleteRenderbuffers(1, &FGLDepthName);
  glDeleteRenderbuffers(1, &FGLColorName);
  glDeleteFramebuffers(1, &FGLFrameName);
  FGLFrameName = FGLColorName = FGLDepthName = 0;
}

}  // namespace lumvex
