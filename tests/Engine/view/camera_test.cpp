/*
 * Exercises point views and cameras: pitch clamping and yaw wrapping, moves along the viewer's
 * axes, the view matrix against its inverse, XML load and save, handing a render target to a pass,
 * the camera library, and, with a GL context, screen projection, the save and restore of render
 * settings by BeginCamera and EndCamera, and stereo eye setup. Tests without a context build
 * cameras and read their fields directly. GL tests run under the GLTest fixture, whose viewport
 * the centre expectation of 8 shows to be 16 by 16 pixels.
 */
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "Engine/view/VECamera.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// Compares each component separately with an absolute tolerance; callers pass a wider eps where a
// round trip through matrices adds error.
void ExpectNear(const TGLVectorf3& v, const TGLVectorf3& expected, float eps = 1e-5f) {
  EXPECT_NEAR(v.x, expected.x, eps);
  EXPECT_NEAR(v.y, expected.y, eps);
  EXPECT_NEAR(v.z, expected.z, eps);
}

// Pitch is clamped to -90..90: 100 stops at 90, and 90 - 250 = -160 stops at -90. Any rotation
// marks the matrix dirty until CalcViewMatrix recomputes it.
TEST(PointView, RotationsClampAndWrap) {
  TVEPointView p;
  p.RotateX(100);
  EXPECT_EQ(p.Rotation.x, 90);
  EXPECT_TRUE(p.MatrixDirty);
  // Already at the limit: the orbit changes neither angle nor position.
  p.Position = {0, 0, 5};
  // Once pitch is at its limit, the orbit is refused as a whole instead of moving the position
  // while the angle stays put.
  p.RotateAroundX({0, 0, 0}, 30);
  EXPECT_EQ(p.Rotation.x, 90);
  ExpectNear(p.Position, {0, 0, 5});
  p.RotateX(-250);
  EXPECT_EQ(p.Rotation.x, -90);

  TVEPointView q;
  q.RotateY(200);
  q.RotateY(200);
  // Yaw wraps instead of clamping: 200 + 200 = 400 wraps to 40.
  EXPECT_FLOAT_EQ(q.Rotation.y, 40);
  q.RotateY(-500);
  // 40 - 500 = -460, and adding 360 gives -100.
  EXPECT_FLOAT_EQ(q.Rotation.y, -100);
  q.CalcViewMatrix();
  EXPECT_FALSE(q.MatrixDirty);
}

TEST(PointView, MovesFollowTheViewerAxes) {
  const struct {
    TGLVectorf3 Rotation;
    enum { Forward, Right, Up, UpRelative } Move;
    float Distance;
    TGLVectorf3 Expected;
  } cases[] = {
      {{0, 0, 0}, decltype(cases[0].Move)::Forward, 1, {0, 0, -1}},
      {{0, 90, 0}, decltype(cases[0].Move)::Forward, 1, {1, 0, 0}},
      {{0, 0, 0}, decltype(cases[0].Move)::Right, 2, {2, 0, 0}},
      {{0, 90, 0}, decltype(cases[0].Move)::Right, 1, {0, 0, 1}},
      {{45, 0, 0}, decltype(cases[0].Move)::Up, 2, {0, 2, 0}},
      {{90, 0, 0}, decltype(cases[0].Move)::UpRelative, 1, {0, 0, -1}},
  };
  // Forward is where the view matrix looks: at yaw 90 that is +X.
  for (const auto& c : cases) {
    // Each case starts from the origin, so the expected position is the move vector itself. At yaw
    // 90, forward is +X and right is +Z, and at pitch 90 the relative up points along -Z.
    TVEPointView p;
    p.Rotation = c.Rotation;
    switch (c.Move) {
      case decltype(c.Move)::Forward: p.MoveForward(c.Distance); break;
      case decltype(c.Move)::Right: p.MoveRight(c.Distance); break;
      case decltype(c.Move)::Up: p.MoveUp(c.Distance); break;
      case decltype(c.Move)::UpRelative: p.MoveUpRelative(c.Distance); break;
    }
    SCOPED_TRACE(static_cast<int>(c.Move));
    ExpectNear(p.Position, c.Expected);
  }
  // World up is exact at any pitch; the relative move is not world up.
  TVEPointView p;
  p.Rotation = {45, 0, 0};
  p.MoveUp(2);
  EXPECT_EQ(p.Position.y, 2.0f);
  TVEPointView r;
  r.Rotation = {45, 0, 0};
  r.MoveUpRelative(2);
  // At pitch 45 the viewer's up vector has a y component of cos 45, so a move of 2 rises by 2 *
  // 0.7071, which is sqrt 2.
  EXPECT_NEAR(r.Position.y, std::sqrt(2.0f), 1e-5f);
}

TEST(PointView, ViewMatrixAndItsInverseAgree) {
  TVECamera c;
  c.Position = {1, 2, 3};
  c.Rotation = {20, 35, 0};
  c.CalcViewMatrix();
  // The camera's own position maps to the eye-space origin, and mapping to eye space and back
  // returns the world point.
  ExpectNear(c.EyeSpacePosition, {0, 0, 0});
  ExpectNear(c.PositionToEyeSpace(c.Position), {0, 0, 0});
  const TGLVectorf3 world{4, -1, 2};
  ExpectNear(c.EyeSpaceToPosition(c.PositionToEyeSpace(world)), world, 1e-4f);
  // Looking along the direction puts a point straight ahead on the -Z axis.
  const TGLVectorf3 ahead = Vec3Add(c.Position, Vec3Scale(c.GetDirection(), 5));
  const TGLVectorf3 eye = c.PositionToEyeSpace(ahead);
  EXPECT_NEAR(eye.x, 0, 1e-4f);
  EXPECT_NEAR(eye.y, 0, 1e-4f);
  EXPECT_NEAR(eye.z, -5, 1e-4f);

  const TGLMatrixf4 look = TVEPointView::LookAtMatrix({0, 0, 1}, {0, 0, 0}, {0, 1, 0});
  EXPECT_TRUE(Matrix4Equal(look, TMatrix4::Identity()));
}

TEST(Camera, ConfigurationAndXML) {
  TVECamera c;
  // A render target set with no render pass makes the configuration invalid; clearing the target
  // makes it valid again.
  c.RenderTarget = reinterpret_cast<TVETexture*>(&c);  // any non-null link
  EXPECT_FALSE(c.IsValidConfig());
  c.RenderTarget = nullptr;
  EXPECT_TRUE(c.IsValidConfig());

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<Camera Name="Mirror" Enabled="true">
      <Position x="1" y="2" z="3"/><Rotation x="10" y="20" z="0"/>
      <Render FieldOfView="abc"><DepthRange near="0.5" far="100"/></Render>
      <Options UseClipPlane="true"><ClipPlane x="0" y="1" z="0" w="-2"/></Options>
      <Reflection Enabled="true"><Plane x="0" y="1" z="0" w="0"/></Reflection>
    </Camera>)"));
  // The non-numeric FieldOfView falls back to 60, and InverseCullFace, which the XML omits, stays
  // false.
  c.LoadFromNode(doc.first_child());
  EXPECT_EQ(c.Name(), "Mirror");
  EXPECT_TRUE(c.Enabled);
  EXPECT_EQ(c.FieldOfView, 60);  // not a number
  EXPECT_FLOAT_EQ(c.DepthNear, 0.5f);
  EXPECT_FLOAT_EQ(c.DepthFar, 100);
  EXPECT_TRUE(c.UseClipPlane);
  EXPECT_FALSE(c.InverseCullFace);
  EXPECT_FLOAT_EQ(c.ClipPlane.w, -2);
  EXPECT_TRUE(c.IsReflection);
  ExpectNear(c.Position, {1, 2, 3});

  // A reflection camera mirrors through its plane: y flips.
  c.Position = {0, 0, 0};
  c.Rotation = {0, 0, 0};
  c.CalcViewMatrix();
  // The reflection plane with normal +Y through the origin mirrors y before the identity view, so
  // (1, 2, 3) becomes (1, -2, 3).
  ExpectNear(c.PositionToEyeSpace({1, 2, 3}), {1, -2, 3});

  c.FieldOfView = 47.5;
  pugi::xml_document out;
  // With RenderTarget null, saving writes no Target attribute, and the fields read back match the
  // saved camera.
  c.SaveToNode(out.append_child("Camera"));
  TVECamera back;
  back.LoadFromNode(out.first_child());
  EXPECT_EQ(back.Name(), "Mirror");
  EXPECT_EQ(back.FieldOfView, 47.5);
  EXPECT_FLOAT_EQ(back.DepthFar, 100);
  EXPECT_TRUE(back.UseClipPlane);
  EXPECT_TRUE(back.IsReflection);
  EXPECT_FLOAT_EQ(back.ReflectionPlane.y, 1);
  EXPECT_FALSE(out.first_child().child("Render").attribute("Target"));
}

TEST(Camera, PrepareHandsItsTargetToItsPassAndTakesTheTargetSize) {
  TVETextureData data;
  data.Created = true;  // nothing to load
  data.Width = 64;
  data.Height = 32;
  TVETexture target;
  target.TexData = &data;
  TVERenderToTexturePass pass;

  TVECamera c;
  c.RenderPass = &pass;
  c.RenderTarget = &target;
  // PrepareCamera copies the camera's target to its pass and takes the viewport size, 64 by 32,
  // from the target's texture data; Created is set so no load is needed.
  c.PrepareCamera();
  EXPECT_EQ(pass.RenderTarget, &target);
  EXPECT_EQ(c.ViewPortWidth, 64);
  EXPECT_EQ(c.ViewPortHeight, 32);

  // A camera that drops its target takes it away from the pass too.
  c.RenderTarget = nullptr;
  c.PrepareCamera();
  EXPECT_EQ(pass.RenderTarget, nullptr);
}

TEST(CameraLib, AddFindDelete) {
  TVECameraLib lib;
  auto* a = new TVECamera("a");
  auto* b = new TVECamera("b");
  // Add returns the index; adding a camera already present returns its old index and leaves the
  // count at 2.
  EXPECT_EQ(lib.Add(a), 0);
  EXPECT_EQ(lib.Add(b), 1);
  EXPECT_EQ(lib.Add(a), 0);  // already there
  EXPECT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.Items("b"), b);
  EXPECT_EQ(lib.Items("c"), nullptr);
  EXPECT_EQ(lib.IndexOf(b), 1);
  EXPECT_EQ(lib.ItemByIndex(2), nullptr);
  EXPECT_FALSE(lib.Delete(5));
  // An out-of-range Delete returns false. Deleting index 0 shifts b down to index 0.
  EXPECT_TRUE(lib.Delete(0));
  EXPECT_EQ(lib.IndexOf("a"), -1);
  EXPECT_EQ(lib.ItemByIndex(0), b);
}

using CameraGLTest = GLTest;

TEST_F(CameraGLTest, ScreenAndWorldConversions) {
  TVECamera c;
  // The view matrix starts zero: nothing can be unprojected.
  ExpectNear(c.ScreenToPosition({8, 8, 0.5f}), {0, 0, 0});

  c.Position = {0, 0, 5};
  c.CalcViewMatrix();
  const TGLVectorf3 centre = c.PositionToScreen({0, 0, 0});
  EXPECT_NEAR(centre.x, 8, 1e-4f);
  EXPECT_NEAR(centre.y, 8, 1e-4f);
  // Y counts from the top: a point above the centre has a smaller y.
  EXPECT_LT(c.PositionToScreen({0, 1, 0}).y, 8);
  const TGLVectorf3 screen = c.PositionToScreen({1, -1, 0});
  // ScreenToPosition counts y from the bottom, so 16 - y turns the top-based y from
  // PositionToScreen back before the round trip.
  ExpectNear(c.ScreenToPosition({screen.x, 16 - screen.y, screen.z}), {1, -1, 0}, 1e-3f);
}

TEST_F(CameraGLTest, BeginAndEndCameraSwapRenderInfoSettings) {
  TVERenderInfo info;
  info.ViewPortX = 16;
  info.ViewPortY = 16;
  info.MinZValue = 1;
  info.MaxZValue = 50;
  info.FieldOfView = 45;
  TVECamera c;
  c.ViewPortWidth = 8;
  c.ViewPortHeight = 4;
  c.FieldOfView = 30;
  c.UseClipPlane = true;
  c.ClipPlane = {0, 1, 0, 0};
  // BeginCamera saves the info's viewport, depth range and field of view and puts the camera's in
  // their place. The 256 far value comes from the camera, since the info held 50. It also enables
  // clip plane 0 when UseClipPlane is set.
  c.BeginCamera(info);
  EXPECT_EQ(info.ViewPortX, 8);
  EXPECT_EQ(info.FieldOfView, 30);
  EXPECT_FLOAT_EQ(static_cast<float>(info.MaxZValue), 256);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 8, 4}));
  EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
  // EndCamera restores every saved value and the 16 by 16 viewport, and disables the clip plane.
  c.EndCamera(info);
  EXPECT_EQ(info.ViewPortX, 16);
  EXPECT_EQ(info.MaxZValue, 50);
  EXPECT_EQ(info.FieldOfView, 45);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 16}));
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
}

TEST_F(CameraGLTest, StereoEyesStartFromTheSameState) {
  TVERenderInfo info;
  info.ViewPortX = 16;
  info.ViewPortY = 16;
  info.MinZValue = 0.1;
  info.MaxZValue = 10;
  info.FieldOfView = 60;
  TVECamera c;
  c.Position = {1, 0, 0};
  c.StereoIPD = 0.2f;
  // At zero rotation, the left eye shifts x by half of StereoIPD (1 - 0.1 = 0.9) and draws into
  // the left half of the viewport, 8 by 16.
  c.BeginLeftEye(info, true);
  ExpectNear(c.Position, {0.9f, 0, 0});
  EXPECT_EQ(info.Eye, TVEStereoEye::Left);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 8, 16}));
  EXPECT_TRUE(Matrix4Equal(info.CameraMatrix, c.ViewMatrix));
  // The right eye is offset from the original position, not from the left eye's (0.9 + 0.2 would
  // be 1.1 too, but EndStereo restoring 1 shows the saved base), and it takes the right half
  // starting at x = 8.
  c.BeginRightEye(info, true);
  ExpectNear(c.Position, {1.1f, 0, 0});
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{8, 0, 8, 16}));
  c.EndStereo(info);
  ExpectNear(c.Position, {1, 0, 0});
  EXPECT_EQ(info.Eye, TVEStereoEye::None);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 16}));
}

// A number beyond the float range reads as the largest float of its sign.
TEST(Camera, DepthRangeBeyondTheFloatRangeReadsAsTheLargestFloat) {
  // 1e39 and 1e400 both exceed the float maximum of about 3.4e38, so they clamp to that maximum
  // with their sign, while 2.5 reads unchanged.
  const float big = std::numeric_limits<float>::max();
  const struct {
    const char* Text;
    float Expected;
  } cases[] = {{"1e39", big}, {"-1e39", -big}, {"1e400", big}, {"2.5", 2.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    pugi::xml_document doc;
    pugi::xml_node range = doc.append_child("Camera").append_child("Render").append_child("DepthRange");
    range.append_attribute("near") = c.Text;
    range.append_attribute("far") = c.Text;
    TVECamera camera;
    camera.LoadFromNode(doc.first_child());
    EXPECT_EQ(camera.DepthNear, c.Expected);
    EXPECT_EQ(camera.DepthFar, c.Expected);
  }
}

}  // namespace
}  // namespace vesk::test
