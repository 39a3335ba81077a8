#include "ModelRenderer.MSAA.h"

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"

namespace lumvex {

void TMSAAFBO::Initialize(int Width, int Height) {
  if (FGLFrameName != 0 && Width == FWidth && Height == FHeight) return;
  Finalize();
  FWidth = Width;
  FHeight = Height;
  glGenFramebuffers(1, &FGLFrameName);
  FContextGroup = vesk::TVEEGLContext::CurrentGroup(vesk::TVEGLObjectKind::Framebuffer);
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

// Freed with another context current or none (the preview closing after its
// context), the names wait for their own context instead of a GL call here.
void TMSAAFBO::Finalize() {
  if (FGLFrameName == 0) return;
  using vesk::TVEEGLContext, vesk::TVEGLObjectKind;
  TVEEGLContext::DeleteObject(FContextGroup, TVEGLObjectKind::Framebuffer, FGLFrameName);
  const GLuint renderbuffers[] = {FGLDepthName, FGLColorName};
  TVEEGLContext::DeleteObjects(FContextGroup, TVEGLObjectKind::Renderbuffer, 2, renderbuffers);
  FGLFrameName = FGLColorName = FGLDepthName = 0;
  FContextGroup.reset();
}

}  // namespace lumvex
