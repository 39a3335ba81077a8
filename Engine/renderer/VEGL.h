#pragma once
// The engine's thin layer over the OpenGL entry points that change fixed state.
// Every such call of the engine goes through here, so a test can record the
// calls that really reach the driver (the state cache exists to skip them).
// Entry points come from libepoxy; recording costs one pointer test per call.
#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace vesk {

// Collects the driver calls made while it is alive, as text such as
// "glBlendFunc(770, 771)" (enums and integers in decimal, floats with %g).
// One log at a time; a nested log takes over and hands back on destruction.
class TVEGLCallLog {
 public:
  TVEGLCallLog();
  ~TVEGLCallLog();
  TVEGLCallLog(const TVEGLCallLog&) = delete;
  TVEGLCallLog& operator=(const TVEGLCallLog&) = delete;

  const std::vector<std::string>& Calls() const { return FCalls; }
  void Clear() { FCalls.clear(); }

 private:
  friend void VEGLRecord(const char* name, std::initializer_list<double> args);
  std::vector<std::string> FCalls;
  TVEGLCallLog* FPrevious;
};

// Records a driver call made outside the layer (EGL), so tests see it too.
void VEGLRecordCall(const char* name, std::initializer_list<double> args);

namespace gl {
void Enable(GLenum cap);
void Disable(GLenum cap);
void BlendFunc(GLenum source, GLenum destination);
void MatrixMode(GLenum mode);
void DepthFunc(GLenum function);
void DepthMask(GLboolean flag);
void ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void Color3fv(const GLfloat* v);
void Color4fv(const GLfloat* v);
void Materialfv(GLenum face, GLenum name, const GLfloat* v);
void Materiali(GLenum face, GLenum name, GLint value);
void Lightfv(GLenum light, GLenum name, const GLfloat* v);
void Lightf(GLenum light, GLenum name, GLfloat value);
void PolygonOffset(GLfloat factor, GLfloat units);
void CullFace(GLenum face);
void LineWidth(GLfloat width);
void PolygonMode(GLenum face, GLenum mode);
void UseProgramObjectARB(GLhandleARB program);
void BindFramebufferEXT(GLenum target, GLuint framebuffer);
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void ActiveTexture(GLenum unit);
void ClipPlane(GLenum plane, const GLdouble* equation);
void MultMatrixd(const GLdouble* m);
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
}  // namespace gl

}  // namespace vesk
