/*
 * Table-driven tests of TVERenderState's filtering of redundant driver calls. For each case the
 * test resets the cache, runs the case's setters under a call log, compares the exact list of
 * driver calls and then checks OpenGL's state through glGet. The attribute stack is pushed and
 * popped around each case, so every case starts from OpenGL's defaults. Two more tests cover the
 * defaults of TVEParamStateMap and TVEBoolStateMap, and how their partial-component setters keep
 * the other components.
 */
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEOpenGLStateMap.h"
#include "VEGLTestFixture.h"

namespace vesk::test {
namespace {

// Short alias that formats an expected call as the text the call log records.
constexpr auto C = GLCallText;

// Returns only the first component of the light parameter. That is enough for the scalar
// parameters and for the red of colours.
GLfloat LightParam(GLenum light, GLenum name) {
  GLfloat v[4] = {};
  glGetLightfv(light, name, v);
  return v[0];
}

GLint MaterialShininess() {
  // Starts at -1 so that a read which writes nothing cannot pass for shininess 0.
  GLint v = -1;
  glGetMaterialiv(GL_FRONT, GL_SHININESS, &v);
  return v;
}

// One case: a trace name, the setter calls to run, the exact driver calls expected in order, and a
// check of the resulting state.
struct TStateCase {
  const char* name;
  std::function<void(TVERenderState&)> act;
  std::vector<std::string> calls;
  std::function<void(const TVERenderState&)> check;  // state as glGet reports it
};

using RenderStateTest = GLTest;

TEST_F(RenderStateTest, EdgeCasesMakeExactlyTheirDriverCalls) {
  const std::vector<TStateCase> cases = {
      {"same blend function twice",
       [](TVERenderState& s) {
         // The second identical request matches the cache, so only one glBlendFunc is sent.
         s.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
         s.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
       },
       {C("glBlendFunc", {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA})},
       [](const TVERenderState&) {
         EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
         EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
       }},
      {"blend function with one side changed",
       [](TVERenderState& s) {
         s.SetBlendFunc(GL_ONE, GL_ONE);
         // Changing only the destination factor still sends a full glBlendFunc with both factors.
         s.SetBlendFunc(GL_ONE, GL_ZERO);
       },
       {C("glBlendFunc", {GL_ONE, GL_ONE}), C("glBlendFunc", {GL_ONE, GL_ZERO})},
       [](const TVERenderState&) { EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_ZERO); }},
      {"shininess 129 is dropped",
       [](TVERenderState& s) { s.SetMaterialShininess(129); },
       {},
       [](const TVERenderState& s) {
         // 129 is above the shininess limit of 128. It sends no call, creates no cache entry, and
         // OpenGL keeps its default of 0.
         EXPECT_EQ(MaterialShininess(), 0);
         EXPECT_EQ(s.MaterialMap().Count(), 0u);
       }},
      {"shininess 128 passes once",
       [](TVERenderState& s) {
         // 128 is the top of the range and is sent once. The call targets GL_FRONT_AND_BACK, and
         // the front face reads back 128.
         s.SetMaterialShininess(128);
         s.SetMaterialShininess(128);
       },
       {C("glMateriali", {GL_FRONT_AND_BACK, GL_SHININESS, 128})},
       [](const TVERenderState&) { EXPECT_EQ(MaterialShininess(), 128); }},
      {"spot cutoff 91 is dropped",
       [](TVERenderState& s) { s.SetLightSpotCutoff(GL_LIGHT1, 91.0f); },
       {},
       [](const TVERenderState&) { EXPECT_EQ(LightParam(GL_LIGHT1, GL_SPOT_CUTOFF), 180.0f); }},
      {"spot cutoff 180 passes, also after another value",
       [](TVERenderState& s) {
         // 180 is accepted even though 91 is refused. OpenGL allows a cutoff of 0 to 90 or exactly
         // 180, and each change back and forth is sent.
         s.SetLightSpotCutoff(GL_LIGHT1, 180.0f);
         s.SetLightSpotCutoff(GL_LIGHT1, 45.0f);
         s.SetLightSpotCutoff(GL_LIGHT1, 180.0f);
       },
       {C("glLightf", {GL_LIGHT1, GL_SPOT_CUTOFF, 180}), C("glLightf", {GL_LIGHT1, GL_SPOT_CUTOFF, 45}),
        C("glLightf", {GL_LIGHT1, GL_SPOT_CUTOFF, 180})},
       [](const TVERenderState&) { EXPECT_EQ(LightParam(GL_LIGHT1, GL_SPOT_CUTOFF), 180.0f); }},
      {"spot exponent out of range and negative attenuation are dropped",
       [](TVERenderState& s) {
         // An exponent of 128.5 is above 128, NaN is never in range, and the attenuation is
         // negative. None of the three reaches OpenGL, so the defaults of 0 stay.
         s.SetLightSpotExponent(GL_LIGHT0, 128.5f);
         s.SetLightSpotExponent(GL_LIGHT0, std::nanf(""));
         s.SetLightLinearAttenuation(GL_LIGHT0, -0.5f);
       },
       {},
       [](const TVERenderState&) {
         EXPECT_EQ(LightParam(GL_LIGHT0, GL_SPOT_EXPONENT), 0.0f);
         EXPECT_EQ(LightParam(GL_LIGHT0, GL_LINEAR_ATTENUATION), 0.0f);
       }},
      {"lights keep separate parameters",
       [](TVERenderState& s) {
         // The cache is keyed per light: the same colour on GL_LIGHT2 is still sent, while
         // repeating it on GL_LIGHT0 is dropped.
         s.SetLightDiffuse(GL_LIGHT0, {1, 0, 0, 1});
         s.SetLightDiffuse(GL_LIGHT2, {1, 0, 0, 1});
         s.SetLightDiffuse(GL_LIGHT0, {1, 0, 0, 1});
       },
       {C("glLightfv", {GL_LIGHT0, GL_DIFFUSE, 1, 0, 0, 1}),
        C("glLightfv", {GL_LIGHT2, GL_DIFFUSE, 1, 0, 0, 1})},
       [](const TVERenderState&) { EXPECT_EQ(LightParam(GL_LIGHT2, GL_DIFFUSE), 1.0f); }},
      {"front and back after front alone, then again",
       [](TVERenderState& s) {
         // GL_FRONT_AND_BACK after GL_FRONT alone is sent because the back face was still unknown.
         // The repeat and GL_BACK with GL_LINE then match the cache. GL_LEFT is not a polygon face
         // and is dropped without a GL error.
         s.SetPolygonMode(GL_FRONT, GL_LINE);
         s.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         s.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         s.SetPolygonMode(GL_BACK, GL_LINE);
         s.SetPolygonMode(GL_LEFT, GL_POINT);
       },
       {C("glPolygonMode", {GL_FRONT, GL_LINE}), C("glPolygonMode", {GL_FRONT_AND_BACK, GL_LINE})},
       [](const TVERenderState&) {
         const auto modes = GetInteger4(GL_POLYGON_MODE);
         EXPECT_EQ(modes[0], GL_LINE);
         EXPECT_EQ(modes[1], GL_LINE);
       }},
      {"the same viewport twice reaches OpenGL twice",
       [](TVERenderState& s) {
         // Viewport requests are never filtered: both reach OpenGL, and the cache still reports
         // the last one.
         s.SetViewport(1, 2, 8, 4);
         s.SetViewport(1, 2, 8, 4);
       },
       {C("glViewport", {1, 2, 8, 4}), C("glViewport", {1, 2, 8, 4})},
       [](const TVERenderState& s) {
         EXPECT_EQ(GetInteger4(GL_VIEWPORT), (std::array<GLint, 4>{1, 2, 8, 4}));
         EXPECT_TRUE(Vec4iEqual(s.GetViewport(), Vec4i(1, 2, 8, 4)));
       }},
      {"first request of a capability reaches OpenGL even when false",
       [](TVERenderState& s) {
         // Against an unknown cache, false is sent as glDisable; only the second request is
         // filtered.
         s.SetEnabled(GL_DITHER, false);
         s.SetEnabled(GL_DITHER, false);
       },
       {C("glDisable", {GL_DITHER})},
       [](const TVERenderState& s) {
         EXPECT_FALSE(glIsEnabled(GL_DITHER));
         EXPECT_FALSE(s.IsEnabled(GL_DITHER));
       }},
      {"a first request for depth writes off turns them off",
       [](TVERenderState& s) { s.SetDepthMask(false); },
       {C("glDepthMask", {0})},
       [](const TVERenderState&) { EXPECT_FALSE(GetBoolean(GL_DEPTH_WRITEMASK)); }},
      {"disabling a texture target does nothing; another unit enables again",
       [](TVERenderState& s) {
         // On unit 0, disabling GL_TEXTURE_2D sends nothing, so the later enable also matches the
         // cache. Unit 1 has its own entry, so its enable is sent.
         s.SetActiveTexture(GL_TEXTURE0);
         s.SetEnabled(GL_TEXTURE_2D, true);
         s.SetEnabled(GL_TEXTURE_2D, false);
         s.SetEnabled(GL_TEXTURE_2D, true);
         s.SetActiveTexture(GL_TEXTURE1);
         s.SetEnabled(GL_TEXTURE_2D, true);
         s.SetActiveTexture(GL_TEXTURE0);
       },
       {C("glActiveTexture", {GL_TEXTURE0}), C("glEnable", {GL_TEXTURE_2D}),
        C("glActiveTexture", {GL_TEXTURE1}), C("glEnable", {GL_TEXTURE_2D}),
        C("glActiveTexture", {GL_TEXTURE0})},
       [](const TVERenderState& s) {
         EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
         EXPECT_TRUE(s.IsEnabled(GL_TEXTURE_2D));
         // The per-unit flag is not the plain capability's.
         EXPECT_FALSE(s.EnableMap().GetEnabled(GL_TEXTURE_2D));
       }},
      {"colour 3 after colour 4 compares RGB only and sets alpha 1",
       [](TVERenderState& s) {
         // glColor3fv also sets alpha to 1. Colour 3 with unchanged RGB is dropped; with a new red
         // it is sent, and the following colour 4 with alpha 1 then matches the cache and is
         // dropped.
         s.SetColor4f(0.5f, 0.25f, 1.0f, 0.5f);
         s.SetColor3f(0.5f, 0.25f, 1.0f);
         s.SetColor3f(0.0f, 0.25f, 1.0f);
         s.SetColor4f(0.0f, 0.25f, 1.0f, 1.0f);
       },
       {C("glColor4fv", {0.5, 0.25, 1, 0.5}), C("glColor3fv", {0, 0.25, 1})},
       [](const TVERenderState&) {
         EXPECT_EQ(GetFloat4(GL_CURRENT_COLOR), (std::array<GLfloat, 4>{0, 0.25f, 1, 1}));
       }},
      {"colour mask, depth function, cull face, line width, polygon offset once each",
       [](TVERenderState& s) {
         // Each setter runs twice, and the second pass must send nothing.
         for (int i = 0; i < 2; ++i) {
           s.SetColorMask(true, false, true, false);
           s.SetDepthFunc(GL_LEQUAL);
           s.SetCullFace(GL_FRONT);
           s.SetLineWidth(2.0f);
           s.SetPolygonOffset(1.0f, 2.0f);
           s.SetMatrixMode(GL_PROJECTION);
         }
       },
       {C("glColorMask", {1, 0, 1, 0}), C("glDepthFunc", {GL_LEQUAL}), C("glCullFace", {GL_FRONT}),
        C("glLineWidth", {2}), C("glPolygonOffset", {1, 2}), C("glMatrixMode", {GL_PROJECTION})},
       [](const TVERenderState&) {
         GLboolean mask[4];
         glGetBooleanv(GL_COLOR_WRITEMASK, mask);
         EXPECT_EQ(mask[1], GL_FALSE);
         EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_LEQUAL);
         EXPECT_EQ(GetInteger(GL_CULL_FACE_MODE), GL_FRONT);
         EXPECT_EQ(GetFloat(GL_LINE_WIDTH), 2.0f);
         // GL_POLYGON_OFFSET_UNITS reads back the second argument of SetPolygonOffset, 2.
         EXPECT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), 2.0f);
         EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_PROJECTION);
       }},
      {"framebuffer and program bind once",
       [](TVERenderState& s) {
         // Binding 0 is cached like any other name, so each repeat is dropped.
         s.BindFramebuffer(0);
         s.BindFramebuffer(0);
         s.UseProgram(0);
         s.UseProgram(0);
       },
       {C("glBindFramebufferEXT", {GL_FRAMEBUFFER_EXT, 0}), C("glUseProgramObjectARB", {0})},
       [](const TVERenderState&) { EXPECT_EQ(GetInteger(GL_FRAMEBUFFER_BINDING), 0); }},
  };

  // Saves the starting state once, so the first pop has something to restore.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh, unknown cache for each case on the fixture's context.
    VERenderState().Reset();
    TVEGLCallLog log;
    c.act(VERenderState());
    // The comparison is exact and ordered, so an extra, missing or reordered call fails the case.
    EXPECT_EQ(log.Calls(), c.calls);
    c.check(VERenderState());
    // A request that was dropped never reaches the driver, so even the out-of-range cases leave no
    // GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Undo what the case changed so the next one starts from OpenGL's defaults.
    glPopAttrib();
    // Push again, so that the next case's pop restores the defaults too.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
  }
}

TEST(StateMapTest, AbsentKeysReadZeroAndDiffer) {
  // An absent key differs from every value, including zeros, so a first request is always sent.
  // Reading an absent key returns zeros without storing anything.
  TVEParamStateMap map;
  EXPECT_TRUE(map.DiffersF(7, {0, 0, 0, 0}));
  EXPECT_TRUE(map.DiffersI1(7, 0));
  EXPECT_TRUE(Vec4Equal(map.GetParamF(7), TGLVectorf4{}));
  EXPECT_EQ(map.GetParamI1(7), 0);
  EXPECT_EQ(map.Count(), 0u);  // getters create nothing

  // An absent flag differs from false. After SetEnabled(1, false) it does not. Clear returns it to
  // unknown.
  TVEBoolStateMap flags;
  EXPECT_TRUE(flags.Differs(1, false));
  EXPECT_FALSE(flags.GetEnabled(1));
  flags.SetEnabled(1, false);
  EXPECT_FALSE(flags.Differs(1, false));
  flags.Clear();
  EXPECT_TRUE(flags.Differs(1, false));
}

TEST(StateMapTest, ShortFloatFormsKeepTheOtherComponents) {
  TVEParamStateMap map;
  map.SetParamF(1, {1, 2, 3, 4});
  // The short setters replace only the leading components: {1,2,3,4}, then F3 {5,6,7} gives
  // {5,6,7,4}, F2 {8,9} gives {8,9,7,4}, and F1 10 gives {10,9,7,4}.
  map.SetParamF3(1, {5, 6, 7});
  EXPECT_TRUE(Vec4Equal(map.GetParamF(1), TGLVectorf4{5, 6, 7, 4}));
  map.SetParamF2(1, {8, 9});
  EXPECT_TRUE(Vec4Equal(map.GetParamF(1), TGLVectorf4{8, 9, 7, 4}));
  map.SetParamF1(1, 10);
  EXPECT_TRUE(Vec4Equal(map.GetParamF(1), TGLVectorf4{10, 9, 7, 4}));
  // Short comparisons look only at the leading components. The full DiffersF sees a w of 0 against
  // the stored 4.
  EXPECT_FALSE(map.DiffersF3(1, {10, 9, 7}));
  EXPECT_TRUE(map.DiffersF(1, {10, 9, 7, 0}));
  EXPECT_FALSE(map.DiffersF2(1, {10, 9}));
  // The integer and float values of a key are stored apart: SetParamI1 changes only the first
  // integer.
  map.SetParamI(1, {1, 2, 3, 4});
  map.SetParamI1(1, 9);
  EXPECT_TRUE(Vec4iEqual(map.GetParamI(1), TGLVectori4{9, 2, 3, 4}));
  EXPECT_TRUE(Vec4Equal(map.GetParamF(1), TGLVectorf4{10, 9, 7, 4}));  // float part untouched
  // -0 equals 0, NaN never equals itself: a NaN request always passes on.
  map.SetParamF1(2, 0.0f);
  EXPECT_FALSE(map.DiffersF1(2, -0.0f));
  map.SetParamF1(2, std::nanf(""));
  EXPECT_TRUE(map.DiffersF1(2, std::nanf("")));
}

}  // namespace
}  // namespace vesk::test
