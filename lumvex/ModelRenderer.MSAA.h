#pragma once
// The multisample frame buffer the preview draws into, resolved into the
// target (the window's frame buffer, or a test's) at the end of a frame.
#include <epoxy/gl.h>

#include <memory>

namespace vesk {
class TVEGLShareGroup;
}

namespace lumvex {

class TMSAAFBO {
 public:
  explicit TMSAAFBO(int Samples) : FNumSamples(Samples) {}
  ~TMSAAFBO() { Finalize(); }
  TMSAAFBO(const TMSAAFBO&) = delete;
  TMSAAFBO& operator=(const TMSAAFBO&) = delete;

  // Nothing when it exists at that size already.
  void Initialize(int Width, int Height);
  void BeginRender();
  // Binds Target and blits the colour buffer into it.
  void EndRender(GLuint Target = 0);
  void Finalize();

  GLuint Framebuffer() const { return FGLFrameName; }
  int Samples() const { return FNumSamples; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

 private:
  GLuint FGLFrameName = 0;
  GLuint FGLColorName = 0;
  GLuint FGLDepthName = 0;
  // The context they were made in; the renderbuffers go with the framebuffer.
  std::weak_ptr<vesk::TVEGLShareGroup> FContextGroup;
  int FWidth = 0, FHeight = 0;
  int FNumSamples;
};

}  // namespace lumvex
