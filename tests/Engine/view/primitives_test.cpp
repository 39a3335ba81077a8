#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Engine/renderer/VEEGLContext.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

using PrimitivesTest = GLTest;

TEST_F(PrimitivesTest, FullScreenQuadBuildsItsListOnceAndCoversTheTarget) {
  TVEFullScreenQuad& quad = GetFullScreenQuad();
  EXPECT_EQ(quad.List2D(), -1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  VERenderState().SetColor4f(0, 1, 0, 1);
  quad.Render();
  const GLint list = quad.List2D();
  EXPECT_NE(list, -1);
  EXPECT_TRUE(glIsList(static_cast<GLuint>(list)));
  quad.Render();
  EXPECT_EQ(quad.List2D(), list);
  quad.Render3D();
  EXPECT_NE(quad.List3D(), -1);
  EXPECT_NE(quad.List3D(), list);
  for (auto [x, y] : {std::pair{0, 0}, {15, 15}, {0, 15}, {8, 8}})
    EXPECT_EQ(ReadPixel(x, y), (TRGBA{0, 255, 0, 255})) << x << "," << y;

  // The lists belong to this context: freeing them lets the next context start afresh.
  quad.FreeContext();
  EXPECT_EQ(quad.List2D(), -1);
  EXPECT_FALSE(glIsList(static_cast<GLuint>(list)));
}

TEST_F(PrimitivesTest, ContextsDestroyedWithoutFreeingLeaveNoListBehind) {
  // EGL may give a new context the handle of a destroyed one; lists kept
  // under that handle would be called in a context that never made them.
  TVEFullScreenQuad& quad = GetFullScreenQuad();
  const std::size_t before = quad.ContextCount();
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<TVEEGLContext> other = TVEEGLContext::CreateOffscreen();
    other->MakeCurrent();
    EXPECT_EQ(quad.List2D(), -1) << round;
    quad.Render();
    EXPECT_NE(quad.List2D(), -1) << round;
    EXPECT_EQ(quad.ContextCount(), before + 1) << round;
    other.reset();
    EXPECT_EQ(quad.ContextCount(), before) << round;
  }
  Context().MakeCurrent();
}

TEST(CubeRenderer, BoxCornersFollowTheFaceOrder) {
  const auto v = TVECubeRenderer::BoxVertices({0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(v.size(), 24u);
  EXPECT_EQ((std::array{v[0].x, v[0].y, v[0].z}), (std::array{-1.f, 1.f, 1.f}));
  // Each face keeps one coordinate fixed: front, back, left, right, top, bottom.
  const struct {
    int Axis;
    float Value;
  } faces[] = {{2, 1}, {2, -1}, {0, -1}, {0, 1}, {1, 1}, {1, -1}};
  for (int f = 0; f < 6; ++f)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[f * 4 + i][faces[f].Axis], faces[f].Value) << f << i;
  const auto box = TVECubeRenderer::BoxVertices({1, 2, 3}, {0.5f, 1, 2});
  EXPECT_EQ((std::array{box[7].x, box[7].y, box[7].z}), (std::array{0.5f, 3.f, 1.f}));
}

TEST_F(PrimitivesTest, DrawCubeFillsItsSquareAndNothingElse) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  VERenderState().SetColor4f(0, 0, 1, 1);
  TVECubeRenderer::DrawCube({0, 0, 0}, 0.5f);
  // Half size 0.5 covers pixels 4..11 of the 16-pixel target.
  const struct {
    int X, Y;
    bool Inside;
  } pixels[] = {{4, 4, true}, {11, 11, true}, {8, 8, true}, {3, 8, false}, {12, 8, false},
                {8, 2, false}, {8, 13, false}};
  for (const auto& p : pixels)
    EXPECT_EQ(ReadPixel(p.X, p.Y)[2], p.Inside ? 255 : 0) << p.X << "," << p.Y;
}

TEST(DebugDraw, ShapesAgeUnlessLocked) {
  TVEDebugDrawManager m;
  m.AddLine({0, 0, 0}, {1, 1, 1}, {1, 0, 0, 1}, 2, 0.5f, true);
  m.AddCross({0, 0, 0}, {1, 1, 1, 1}, 1, 10, false);
  ASSERT_EQ(m.DepthTested().size(), 1u);
  ASSERT_EQ(m.Overlay().size(), 1u);

  const struct {
    double Delta;
    bool Locked;
    bool Enabled;
    std::size_t LinesLeft;
  } steps[] = {
      {0.2, false, true, 1},  // 0.3 left
      {0.5, true, true, 1},   // locked: nothing ages
      {0.2, false, false, 1},  // disabled still ages: 0.1 left
      {0.2, false, true, 0},   // gone
  };
  for (const auto& s : steps) {
    m.Locked = s.Locked;
    m.Enabled = s.Enabled;
    m.Update(s.Delta);
    EXPECT_EQ(m.DepthTested().size(), s.LinesLeft) << s.Delta << s.Locked;
  }
  EXPECT_EQ(m.Overlay().size(), 1u);

  // Lifetime 0: drawn for one frame, removed at its end.
  m.AddTriangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1, 1}, 1, 0, true);
  m.Update(0);
  EXPECT_TRUE(m.DepthTested().empty());
  m.Clear();
  EXPECT_TRUE(m.Overlay().empty());
}

TEST_F(PrimitivesTest, OverlayShapesDrawWithoutDepthTestAndRestoreIt) {
  TVEDebugDrawManager m;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 1);
  glClearDepth(0);  // everything fails a depth test
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  VERenderState().SetDepthFunc(GL_LESS);
  VERenderState().SetEnabled(GL_DEPTH_TEST, true);

  m.AddAABB({-0.9f, -0.9f, 0}, {0.9f, 0.9f, 0}, {1, 0, 0, 1}, 1, 1, false);   // overlay
  m.AddLine({-1, 0.5f, 0}, {1, 0.5f, 0}, {0, 0, 1, 1}, 1, 1, true);           // depth-tested
  TVEGLCallLog log;
  m.Render(nullptr);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  const auto& calls = log.Calls();
  const auto pos = [&](const std::string& text) {
    return std::find(calls.begin(), calls.end(), text) - calls.begin();
  };
  const auto disable = pos(GLCallText("glDisable", {GL_DEPTH_TEST}));
  ASSERT_LT(disable, static_cast<long>(calls.size()));
  EXPECT_LT(disable, pos(GLCallText("glEnable", {GL_DEPTH_TEST})));
  // The overlay box's left edge at x = -0.9 is drawn; the depth-tested line is not.
  EXPECT_EQ(ReadPixel(0, 8), (TRGBA{255, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(8, 12)[2], 0);

  // Disabled: nothing is drawn at all.
  m.Enabled = false;
  TVEGLCallLog none;
  m.Render(nullptr);
  EXPECT_TRUE(none.Calls().empty());
}

}  // namespace
}  // namespace vesk::test
