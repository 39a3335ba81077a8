/*
 * Checks the viewport and projection helpers of TVERenderInfo against the GL state they leave. Eye
 * viewports split the width for stereo, and the ortho and GUI perspective modes put the origin at
 * the top left. The perspective matrix is built from the stored field of view and depth range, and
 * the deferred shader uniforms are derived from those values. The second half covers the VR layer:
 * a runtime that is asked at most once, the answers given when no function tables are bound,
 * submitting through a compositor table, pose conversion and the eye texture of TVEOpenVRRenderer.
 * Cases that read GL state use the GLTest fixture, while the pure matrix and table cases are plain
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VEOpenVR.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VETextureData.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

using RenderInfoTest = GLTest;

// Projects the point (x, y, z, 1) through m; with an ortho matrix w stays 1, so x and y are
// already the normalized coordinates.
TGLVectorf4 Transform(const TGLMatrixf4& m, float x, float y, float z) {
  return TMatrix4::Mul(TGLVectorf4{x, y, z, 1}, m);
}

TEST_F(RenderInfoTest, EyeViewportsSplitTheWidth) {
  TVERenderInfo info;
  // An odd width shows how the halves round: 641 / 2 gives 320 for each eye, and the right eye
  // starts at 320.
  info.ViewPortX = 641;
  info.ViewPortY = 480;
  const struct {
    int Eye;
    std::array<GLint, 4> Viewport;
  } cases[] = {
      {0, {0, 0, 641, 480}},
      {1, {0, 0, 320, 480}},
      {2, {320, 0, 320, 480}},
      {7, {320, 0, 320, 480}},  // unknown eye: the viewport stays
  };
  for (const auto& c : cases) {
    // An eye other than 0, 1 or 2 leaves the previous viewport in place, here the right eye's.
    info.SetEyeViewport(c.Eye);
    EXPECT_EQ(GetInteger4(GL_VIEWPORT), c.Viewport) << "eye " << c.Eye;
  }
  // With true as its first argument, BeginEye selects the left eye and its viewport; EndEyes then
  // restores the full width and clears Eye.
  info.BeginEye(true, false);
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 320, 480}));
  EXPECT_EQ(info.Eye, TVEStereoEye::Left);
  info.EndEyes();
  EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 641, 480}));
  EXPECT_EQ(info.Eye, TVEStereoEye::None);
  EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(RenderInfoTest, OrthoPutsTheOriginTopLeftAndKeepsTheMatrix) {
  TVERenderInfo info;
  // With these arguments y 0 maps to +1 (the top edge) and y 600 maps to -1 (the bottom edge), so
  // y grows downward, as screen pixels do.
  info.BeginOrtho(0, 800, 0, 600, 1, -1);
  const TGLVectorf4 bottomLeft = Transform(info.ProjectionMatrix, 0, 600, 0);
  EXPECT_NEAR(bottomLeft.x, -1, 1e-6);
  EXPECT_NEAR(bottomLeft.y, -1, 1e-6);
  const TGLVectorf4 topRight = Transform(info.ProjectionMatrix, 800, 0, 0);
  EXPECT_NEAR(topRight.x, 1, 1e-6);
  EXPECT_NEAR(topRight.y, 1, 1e-6);
  // The matrix kept in ProjectionMatrix must match the one BeginOrtho loaded into the driver.
  TGLMatrixf4 driver;
  glGetFloatv(GL_PROJECTION_MATRIX, driver.m);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(driver[i], info.ProjectionMatrix[i], 1e-6) << i;
  EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(RenderInfoTest, GUIPerspectiveMapsPixelsOntoTheViewport) {
  TVERenderInfo info;
  // The GUI perspective maps a kSize by kSize pixel area onto the viewport, with y pointing down.
  info.BeginGUIPerspective(kSize, kSize);
  // Depth testing and culling are switched off through the render state, so the flat quads are
  // drawn whatever their winding.
  VERenderState().SetEnabled(GL_DEPTH_TEST, false);
  VERenderState().SetEnabled(GL_CULL_FACE, false);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  auto quad = [](float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x1, y0, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x0, y1, 0);
    glEnd();
  };
  glColor4f(0, 0, 1, 1);
  quad(0, 0, kSize, kSize);
  glColor4f(1, 0, 0, 1);
  quad(0, 0, kSize / 2, kSize / 2);  // the top left quarter in screen terms
  const TRGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  EXPECT_EQ(ReadPixel(0, kSize - 1), red);  // OpenGL counts rows from the bottom
  // This is the red quarter's lowest GL row and its rightmost column, still inside the quarter;
  // for a kSize of 64 it is the pixel (31, 32).
  EXPECT_EQ(ReadPixel(kSize / 2 - 1, kSize / 2), red);
  // GL row 0 is the bottom screen row, outside the red quarter, so it stays blue.
  EXPECT_EQ(ReadPixel(0, 0), blue);
  EXPECT_EQ(ReadPixel(kSize - 1, kSize - 1), blue);
  EXPECT_EQ(ReadPixel(kSize - 1, 0), blue);
}

TEST_F(RenderInfoTest, PerspectiveFromTheStoredValues) {
  TVERenderInfo info;
  info.ViewPortX = 200;
  info.ViewPortY = 100;
  info.FieldOfView = 60;
  info.MinZValue = 0.5;
  info.MaxZValue = 50;
  // BeginPerspective takes the aspect from the viewport, 200 / 100 = 2, together with the stored
  // field of view and depth range.
  info.BeginPerspective();
  const TGLMatrixf4 expected = PerspectiveMatrix(60, 2.0, 0.5, 50);
  TGLMatrixf4 driver;
  glGetFloatv(GL_PROJECTION_MATRIX, driver.m);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(info.ProjectionMatrix[i], expected[i], 1e-6) << i;
    // The driver's copy is compared with a looser tolerance than the stored matrix.
    EXPECT_NEAR(driver[i], expected[i], 1e-5) << i;
  }
  // Stereo halves the aspect; a zero height falls back to 1 instead of dividing by zero.
  info.BeginStereoPerspective(true);
  // Entry 0 carries the aspect; with the width halved to 100 the aspect becomes 1.
  EXPECT_NEAR(info.ProjectionMatrix[0], PerspectiveMatrix(60, 1.0, 0.5, 50)[0], 1e-6);
  info.ViewPortY = 0;
  info.BeginPerspective();
  EXPECT_TRUE(std::isfinite(info.ProjectionMatrix[0]));
}

TEST(RenderInfo, CameraToClipKeepsTheDeferredShadersForm) {
  TVERenderInfo info;
  info.FieldOfView = 90;
  info.MinZValue = 1;
  info.MaxZValue = 3;
  info.ViewPortX = 400;  // no aspect factor, whatever the viewport
  info.ViewPortY = 100;
  // GetCameraToClipMatrix ignores the viewport. Every entry other than 0, 5, 10, 11 and 14 must be
  // zero, and the expected values are those for near 1 and far 3.
  const TGLMatrixf4 m = info.GetCameraToClipMatrix();
  // s is 1 over the tangent of half the converted field of view; for 90 it is about 1.
  const float s = 1.0f / std::tan(90.0f * 0.017453277f / 2.0f);
  for (int i = 0; i < 16; ++i) {
    float expected = 0;
    if (i == 0 || i == 5) expected = s;
    if (i == 10) expected = -2;
    if (i == 11) expected = -1;
    if (i == 14) expected = -4;
    EXPECT_FLOAT_EQ(m[i], expected) << i;
  }
}

TEST_F(RenderInfoTest, DeferredCameraUniforms) {
  // The fragment shader uses every camera uniform in its output, so the compiler keeps them all
  // active and their values can be read back.
  const char* vertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
  const char* fragment =
      "#version 120\nuniform vec2 cameraDepth; uniform vec2 cameraProj; uniform float cameraAspect;\n"
      "uniform vec2 bufferSize; uniform mat4 cameraInvProjection;\n"
      "void main() { gl_FragColor = vec4(cameraDepth + cameraProj, cameraAspect + bufferSize.x, "
      "cameraInvProjection[0][0]); }\n";
  TVEShader shader;
  ASSERT_TRUE(shader.SetSources(vertex, fragment));
  ASSERT_TRUE(shader.CompileShader(nullptr)) << shader.GetInfoLog();
  TVERenderInfo info;
  info.ViewPortX = 201;
  info.ViewPortY = 100;
  info.FieldOfView = 90;
  info.MinZValue = 1;
  info.MaxZValue = 101;
  info.BeginOrtho(-2, 2, 1, -1, 1, -1);  // projection scale x 0.5: its inverse has 2
  // BindDeferredData uploads camera values derived from info and its current projection into the
  // shader's uniforms.
  info.BindDeferredData(shader, true);
  const TGLVectorf2 depth = shader.GetUniform2f("cameraDepth");
  // Near 1 and far 101 give 1.01 in both components of cameraDepth.
  EXPECT_FLOAT_EQ(depth.x, 1.01f);
  EXPECT_FLOAT_EQ(depth.y, 1.01f);
  EXPECT_FLOAT_EQ(shader.GetUniform1f("cameraAspect"), 1.0f);  // 201 halved toward zero: 100
  // bufferSize.x uses the halved width as well: 100, not 201.
  EXPECT_FLOAT_EQ(shader.GetUniform2f("bufferSize").x, 100.0f);
  const float t = std::tan(90 * 3.14159 / 360);
  // cameraProj.x is the tangent of half the field of view, which is 1 for 90.
  EXPECT_FLOAT_EQ(shader.GetUniform2f("cameraProj").x, t);
  EXPECT_NEAR(shader.GetUniformMatrix4fv("cameraInvProjection")[0], 2.0f, 1e-6);
}

// --- VR layer -------------------------------------------------------------------

int gHmdCalls = 0, gInstalledCalls = 0;

// The entry lambdas capture nothing, so they count their calls through globals.
TEST(VRLayer, UnavailableAndAskedOnce) {
  TOVRRuntimeEntries counting = OVRStubRuntime();
  counting.IsHmdPresent = [] { return ++gHmdCalls, false; };
  counting.IsRuntimeInstalled = [] { return ++gInstalledCalls, true; };
  // Three Available calls must reach each runtime entry at most once, so the answer is kept after
  // the first query.
  TOVRAvailability availability(counting);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(availability.Available());
  EXPECT_LE(gHmdCalls, 1);
  EXPECT_LE(gInstalledCalls, 1);
  // The free VRAvailable also answers false, on a repeat call too.
  EXPECT_FALSE(VRAvailable());
  EXPECT_FALSE(VRAvailable());
}

TEST(VRLayer, NoTablesMeansNotAvailableAnswers) {
  // A default-constructed vr has no runtime tables bound.
  TOVROpenVR vr;
  EXPECT_EQ(vr.System(), nullptr);
  EXPECT_EQ(vr.CompositorTable(), nullptr);
  EXPECT_FALSE(vr.Initialised());
  const float bounds[4] = {0, 0, 0.5f, 1};
  // With no compositor table, Submit and WaitGetPoses both answer 100 instead of calling through.
  EXPECT_EQ(vr.Compositor().Submit(0, nullptr, bounds, 0), 100);
  EXPECT_EQ(vr.Compositor().WaitGetPoses(), 100);
  TOVRCamera& camera = vr.Camera();
  const TGLMatrixf4 before = camera.Projection[0];
  const TGLMatrixf4 head = camera.HeadPose;
  // With no system table the camera updates fail and leave the projection and head pose unchanged.
  EXPECT_FALSE(camera.UpdateProjection(0.1f, 100));
  EXPECT_FALSE(camera.UpdateEyes());
  EXPECT_TRUE(Matrix4Equal(camera.Projection[0], before));
  EXPECT_TRUE(Matrix4Equal(camera.HeadPose, head));
}

// A bound runtime reaches the compositor's fifth entry.
std::int32_t gSubmittedEye = -1;
// Records the eye it receives and answers 7, which the unbound path never returns.
std::int32_t FakeSubmit(std::int32_t eye, const void*, const float*, std::int32_t) {
  gSubmittedEye = eye;
  return 7;
}
// Only index 5 is filled, and Submit reaches FakeSubmit through it; the other entries are not
// called in this test.
void* const kCompositorEntries[6] = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                     reinterpret_cast<void*>(&FakeSubmit)};
const TOVRFnTable kCompositor{kCompositorEntries, 6};

TEST(VRLayer, SubmitGoesToTheCompositorTable) {
  TOVRRuntimeEntries runtime = OVRStubRuntime();
  // The runtime hands out the table only for the compositor interface name; any other name sets
  // error 1 and yields nullptr.
  runtime.GetGenericInterface = [](const char* name, std::int32_t* error) -> const TOVRFnTable* {
    *error = std::string(name) == kIVRCompositor ? 0 : 1;
    return *error ? nullptr : &kCompositor;
  };
  TOVROpenVR vr(runtime);
  const float bounds[4] = {0.5f, 0, 1, 1};
  // Submit's arguments pass through the table to FakeSubmit, and its 7 comes back.
  EXPECT_EQ(vr.Compositor().Submit(1, nullptr, bounds, 0), 7);
  EXPECT_EQ(gSubmittedEye, 1);
}

TEST(VRLayer, PoseConversionTransposesTheRotation) {
  // In the result, entry i*4+j holds m[j][i] for the 3x3 part, so the first four entries are 1, 4,
  // 7, 0; the translation 10, 20, 30 fills entries 12 to 14, and entry 15 is 1.
  const float m[3][4] = {{1, 2, 3, 10}, {4, 5, 6, 20}, {7, 8, 9, 30}};
  const TGLMatrixf4 r = OVRPoseToMatrix(m);
  const float expected[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 20, 30, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[i], expected[i]) << i;
}

TEST_F(RenderInfoTest, VRCaptureRecreatesTheEyeTextureOnANewSize) {
  TVEOpenVRRenderer renderer;
  // Capture sizes the eye texture to the given width and height; capturing again at the same size
  // keeps the same texture name.
  renderer.Capture(8, 8);
  const GLuint first = renderer.EyeTexture().TexID;
  EXPECT_NE(first, 0u);
  EXPECT_EQ(renderer.EyeTexture().Width, 8);
  renderer.Capture(8, 8);
  EXPECT_EQ(renderer.EyeTexture().TexID, first);
  // A new size changes the texture's dimensions, and the GL error flag shows the change raised no
  // error.
  renderer.Capture(4, 2);
  EXPECT_EQ(renderer.EyeTexture().Width, 4);
  EXPECT_EQ(renderer.EyeTexture().Height, 2);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  renderer.Submit();  // no VR context: nothing to hand over, no fault
}

}  // namespace
}  // namespace vesk::test
