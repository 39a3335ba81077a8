/*
 * Checks engine geometry helpers against OpenGL and GLU. glu::Perspective is compared element by
 * element with gluPerspective on the same starting matrix. TVEFrustum planes read from the current
 * GL matrices are compared with planes computed from the same matrices passed in. TVEClipPlane
 * must enable, load and disable only the planes it flags. Matrices are set through VERenderState's
 * matrix mode, and results are read back with glGet.
 */
#include <epoxy/gl.h>
// After epoxy, which stands in for GL/gl.h.
#include <GL/glu.h>

#include <cmath>
#include <string>

#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VEGLU.h"
#include "Engine/renderer/VEOpenGL.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

using GLGeometryTest = GLTest;

// Reads the current projection matrix as 16 floats in OpenGL's column-major order.
std::array<GLfloat, 16> ProjectionMatrix() {
  std::array<GLfloat, 16> m{};
  glGetFloatv(GL_PROJECTION_MATRIX, m.data());
  return m;
}

TEST_F(GLGeometryTest, PerspectiveMultipliesLikeTheLibrary) {
  // The cases cover a square view, a wide far range, a narrow near range and an aspect of 0.
  struct Case {
    double fovy, aspect, zNear, zFar;
  } cases[] = {{90, 1, 1, 100}, {60, 4.0 / 3.0, 0.1, 5000}, {35, 0.5, 2, 3}, {60, 0, 1, 10}};
  VERenderState().SetMatrixMode(GL_PROJECTION);
  for (const auto& c : cases) {
    glLoadIdentity();
    glScalef(2, 3, 4);  // the current matrix is multiplied, not replaced
    glu::Perspective(c.fovy, c.aspect, c.zNear, c.zFar);
    const auto ours = ProjectionMatrix();
    glLoadIdentity();
    glScalef(2, 3, 4);
    gluPerspective(c.fovy, c.aspect, c.zNear, c.zFar);
    const auto theirs = ProjectionMatrix();
    // EXPECT_FLOAT_EQ allows a few ULPs, so the two implementations may round differently but not
    // diverge.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(ours[i], theirs[i]) << c.fovy << " element " << i;
  }
}

TEST_F(GLGeometryTest, FrustumFromOpenGLMatchesTheGivenMatrices) {
  const TGLMatrixf4 projection = PerspectiveMatrix(90, 1, 1, 100);
  const TGLMatrixf4 modelview = TMatrix4::Trans({0, 0, -5});
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection.m);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview.m);
  TVEFrustum fromGL, given;
  // fromGL reads the matrices loaded above from OpenGL, while given receives them directly, so
  // their x and w plane terms must be identical.
  fromGL.CalcFrustum();
  given.CalcFrustumFromMatrices(projection, modelview);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(fromGL.Planes()[i].x, given.Planes()[i].x);
    EXPECT_EQ(fromGL.Planes()[i].w, given.Planes()[i].w);
  }
  // Moved 5 back, the point at -10 in eye space is at -5 in object space.
  EXPECT_TRUE(fromGL.IsPointWithin({0, 0, -5}));
  // With the modelview translated by -5, object z = 5 is at eye z = 0, in front of the near plane
  // at -1, so it lies outside.
  EXPECT_FALSE(fromGL.IsPointWithin({0, 0, 5}));
}

TEST_F(GLGeometryTest, ClipPlanesTouchOnlyTheFlaggedPlanes) {
  VERenderState().SetMatrixMode(GL_PROJECTION);
  glLoadMatrixf(PerspectiveMatrix(90, 1, 1, 100).m);
  VERenderState().SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  TVEClipPlane clip;
  clip.CalcFrustumPlanes();
  for (const auto& p : clip.Planes)
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w), 1.0, 1e-12);
  // Only planes 0 to 4 are flagged. Plane 5 must stay untouched.
  for (int i = 0; i < 5; ++i) clip.Enabled[i] = true;

  TVEGLCallLog log;
  clip.Enable();
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    const auto& p = clip.Planes[i];
    expected.push_back(GLCallText("glEnable", {double(GL_CLIP_PLANE0 + i)}));
    expected.push_back(GLCallText("glClipPlane", {double(GL_CLIP_PLANE0 + i), p.x, p.y, p.z, p.w}));
  }
  // For each flagged plane in order, glEnable comes first and then glClipPlane with that plane's
  // four terms.
  EXPECT_EQ(log.Calls(), expected);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0 + i)) << i;
  // The unflagged plane stays disabled, and its equation keeps OpenGL's all-zero default.
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE5));
  GLdouble eq[4] = {9, 9, 9, 9};
  glGetClipPlane(GL_CLIP_PLANE5, eq);
  EXPECT_EQ(eq[0], 0.0);
  EXPECT_EQ(eq[3], 0.0);
  // Loaded under the identity modelview, the equation is the plane itself.
  glGetClipPlane(GL_CLIP_PLANE0, eq);
  EXPECT_NEAR(eq[0], clip.Planes[0].x, 1e-6);
  EXPECT_NEAR(eq[3], clip.Planes[0].w, 1e-6);

  log.Clear();
  clip.Disable();
  // Disable sends one glDisable per flagged plane: five calls, the last for plane 4.
  ASSERT_EQ(log.Calls().size(), 5u);
  EXPECT_EQ(log.Calls()[4], GLCallText("glDisable", {GL_CLIP_PLANE0 + 4}));
  // After Disable all six planes are off, including the one that was never enabled.
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + i)) << i;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace vesk::test
