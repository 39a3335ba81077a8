/*
 * Keeps one file-wide pointer to the active call log and routes each fixed-state GL entry point
 * through a wrapper. When a log is active, the wrapper formats the call as text before making it.
 * Logs form a stack linked through FPrevious: each constructor pushes itself and each destructor
 * restores the log it replaced.
 */
#include "Engine/renderer/VEGL.h"

#include <cstdio>

namespace vesk {

namespace {
// Null while no log is alive.
TVEGLCallLog* gCallLog = nullptr;
}

TVEGLCallLog::TVEGLCallLog() : FPrevious(gCallLog) { gCallLog = this; }
// Restores the log that was active at construction. Logs must therefore end in reverse order of
// creation, or gCallLog is left pointing at a destroyed log.
TVEGLCallLog::~TVEGLCallLog() { gCallLog = FPrevious; }

// Dereferences gCallLog unchecked, so every caller tests it first. {770, 771} under "glBlendFunc"
// gives "glBlendFunc(770, 771)", and no arguments give "glMultMatrixd()".
void VEGLRecord(const char* name, std::initializer_list<double> args) {
  std::string text = name;
  text += '(';
  bool first = true;
  char buf[32];
  for (double a : args) {
    if (!first) text += ", ";
    first = false;
    // %g keeps six significant digits, so 1234567 is written 1.23457e+06; 32 bytes hold any %g
    // double.
    std::snprintf(buf, sizeof buf, "%g", a);
    text += buf;
  }
  text += ')';
  gCallLog->FCalls.push_back(std::move(text));
}

void VEGLRecordCall(const char* name, std::initializer_list<double> args) {
  // With no log alive this records nothing.
  if (gCallLog) VEGLRecord(name, args);
}

// The argument list sits inside the if, so reading v[0] and the others and building the text
// happen only while a log is alive; without one the cost is a pointer test.
#define VX_RECORD(name, ...) \
  if (gCallLog) VEGLRecord(name, {__VA_ARGS__})

namespace gl {

void Enable(GLenum cap) {
  VX_RECORD("glEnable", double(cap));
  glEnable(cap);
}
void Disable(GLenum cap) {
  VX_RECORD("glDisable", double(cap));
  glDisable(cap);
}
void BlendFunc(GLenum source, GLenum destination) {
  VX_RECORD("glBlendFunc", double(source), double(destination));
  glBlendFunc(source, destination);
}
void MatrixMode(GLenum mode) {
  VX_RECORD("glMatrixMode", double(mode));
  glMatrixMode(mode);
}
void DepthFunc(GLenum function) {
  VX_RECORD("glDepthFunc", double(function));
  glDepthFunc(function);
}
void DepthMask(GLboolean flag) {
  VX_RECORD("glDepthMask", double(flag));
  glDepthMask(flag);
}
void ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  VX_RECORD("glColorMask", double(r), double(g), double(b), double(a));
  glColorMask(r, g, b, a);
}
void Color3fv(const GLfloat* v) {
  VX_RECORD("glColor3fv", v[0], v[1], v[2]);
  glColor3fv(v);
}
void Color4fv(const GLfloat* v) {
  VX_RECORD("glColor4fv", v[0], v[1], v[2], v[3]);
  glColor4fv(v);
}
void Materialfv(GLenum face, GLenum name, const GLfloat* v) {
  VX_RECORD("glMaterialfv", double(face), double(name), v[0], v[1], v[2], v[3]);
  glMaterialfv(face, name, v);
}
void Materiali(GLenum face, GLenum name, GLint value) {
  VX_RECORD("glMateriali", double(face), double(name), double(value));
  glMateriali(face, name, value);
}
void Lightfv(GLenum light, GLenum name, const GLfloat* v) {
  VX_RECORD("glLightfv", double(light), double(name), v[0], v[1], v[2], v[3]);
  glLightfv(light, name, v);
}
void Lightf(GLenum light, GLenum name, GLfloat value) {
  VX_RECORD("glLightf", double(light), double(name), value);
  glLightf(light, name, value);
}
void PolygonOffset(GLfloat factor, GLfloat units) {
  VX_RECORD("glPolygonOffset", factor, units);
  glPolygonOffset(factor, units);
}
void CullFace(GLenum face) {
  VX_RECORD("glCullFace", double(face));
  glCullFace(face);
}
void LineWidth(GLfloat width) {
  VX_RECORD("glLineWidth", width);
  glLineWidth(width);
}
void PolygonMode(GLenum face, GLenum mode) {
  VX_RECORD("glPolygonMode", double(face), double(mode));
  glPolygonMode(face, mode);
}
void UseProgramObjectARB(GLhandleARB program) {
  VX_RECORD("glUseProgramObjectARB", double(program));
  glUseProgramObjectARB(program);
}
void BindFramebufferEXT(GLenum target, GLuint framebuffer) {
  VX_RECORD("glBindFramebufferEXT", double(target), double(framebuffer));
  glBindFramebufferEXT(target, framebuffer);
}
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  VX_RECORD("glViewport", double(x), double(y), double(width), double(height));
  glViewport(x, y, width, height);
}
void ActiveTexture(GLenum unit) {
  VX_RECORD("glActiveTexture", double(unit));
  glActiveTexture(unit);
}
void ClipPlane(GLenum plane, const GLdouble* equation) {
  VX_RECORD("glClipPlane", double(plane), equation[0], equation[1], equation[2], equation[3]);
  glClipPlane(plane, equation);
}
void MultMatrixd(const GLdouble* m) {
  // The matrix is not recorded: every call logs the same text whatever m holds.
  VX_RECORD("glMultMatrixd");
  glMultMatrixd(m);
}
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  VX_RECORD("glScissor", double(x), double(y), double(width), double(height));
  glScissor(x, y, width, height);
}

}  // namespace gl
}  // namespace vesk
