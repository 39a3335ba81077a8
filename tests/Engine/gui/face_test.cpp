// Colour functions and face geometry, checked on the recorded batches: no
// OpenGL context is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "Engine/gui/VEGUIFace.h"
#include "Engine/gui/VEGUIFaceColor.h"

using namespace vesk;

namespace {

// Checks colour functions, face shapes and face states by reading the vertices and batches a face
// records into a TVEGUIGeometry, so nothing is drawn. Colour functions are asked for colours at
// fractional positions of the face: x runs 0 to 1 across and y runs 0 to 1 down. Shapes are built
// through Build and compared as printed positions. Faces are checked for the state they pick and
// for how Assign copies shapes and states. Helpers compare colours with a 1e-6 tolerance and print
// positions with %g, so whole numbers compare exactly as text.
void ExpectColor(const TGLVectorf4& got, const TGLVectorf4& want, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " component " << i;
}

// Returns a new opaque white static function on each call, so each fade or face that takes
// ownership gets its own.
std::unique_ptr<TVEGUIColorFunction> White() {
  return std::make_unique<TVEGUIStaticColorFunction>(TGLVectorf4{1, 1, 1, 1});
}

// Gradients extrapolate rather than clamp. Vertical red-to-blue at y = -1 gives red 1 - (-1) = 2
// and blue -1. Fades scale only alpha, which rises from 0 at the start to 1 at the fade length:
// 0.15 / 0.25 gives 0.6, and from the length on alpha stays 1.
TEST(GUIColorFunctions, ColoursAtPositions) {
  const TVEGUIVerticalGradientColor vertical({1, 0, 0, 1}, {0, 0, 1, 1});
  const TVEGUIHorizontalGradientColor horizontal({0, 0, 0, 0}, {1, 1, 1, 1});
  const TVEGUIHorizontalColorFade fade(White(), 0.25f);
  const TVEGUIVerticalColorFade vfade(White(), 0.5f);
  // A zero or negative length leaves the source's alpha at 1 everywhere, even at positions left of
  // the face.
  const TVEGUIHorizontalColorFade noLength(White(), 0);
  const TVEGUIHorizontalColorFade negative(White(), -1);
  // A fade built with no source yields all zero, which is transparent black.
  const TVEGUIVerticalColorFade noSource;
  struct Case {
    const char* name;
    const TVEGUIColorFunction& f;
    TGLVectorf3 p;
    TGLVectorf4 want;
  } cases[] = {
      {"vertical middle", vertical, {0.9f, 0.5f, 0}, {0.5f, 0, 0.5f, 1}},
      {"vertical above", vertical, {0, -1, 0}, {2, 0, -1, 1}},
      {"vertical below", vertical, {0, 2, 0}, {-1, 0, 2, 1}},
      {"horizontal beyond", horizontal, {1.5f, 0.2f, 0}, {1.5f, 1.5f, 1.5f, 1.5f}},
      {"fade start", fade, {0, 0.3f, 0}, {1, 1, 1, 0}},
      {"fade inside", fade, {0.15f, 0, 0}, {1, 1, 1, 0.6f}},
      {"fade end", fade, {0.25f, 0, 0}, {1, 1, 1, 1}},
      {"fade beyond", fade, {0.9f, 0, 0}, {1, 1, 1, 1}},
      {"vertical fade uses y", vfade, {0, 0.25f, 0}, {1, 1, 1, 0.5f}},
      {"no length fades nothing", noLength, {0, 0, 0}, {1, 1, 1, 1}},
      {"no length left of the face", noLength, {-0.5f, 0, 0}, {1, 1, 1, 1}},
      {"negative length", negative, {-0.5f, 0, 0}, {1, 1, 1, 1}},
      {"fade without source", noSource, {0.5f, 0.5f, 0}, {0, 0, 0, 0}},
  };
  // Each case passes its name into the failure message, so a failing position can be told apart
  // from the others.
  for (const Case& c : cases) ExpectColor(c.f.GetColor(c.p), c.want, c.name);
}

// Duplicate must keep the dynamic type, ReplaceColor and ColorMask, and give the same colour at
// three sample points. The fade wraps a gradient, so matching colours show that its source was
// copied as well.
TEST(GUIColorFunctions, DuplicateEqualsItsSource) {
  TVEGUIStaticColorFunction solid({0.2f, 0.4f, 0.6f, 0.8f});
  solid.ReplaceColor = false;
  solid.ColorMask = {true, false, true, false};
  auto gradient = std::make_unique<TVEGUIVerticalGradientColor>(TGLVectorf4{1, 0, 0, 1}, TGLVectorf4{0, 1, 0, 0.5f});
  TVEGUIHorizontalColorFade fade(std::move(gradient), 0.3f);
  const TVEGUIHorizontalGradientColor horizontal({0, 0, 1, 1}, {1, 0, 0, 1});
  const TVEGUIColorFunction* sources[] = {&solid, &fade, &horizontal};
  for (const TVEGUIColorFunction* source : sources) {
    std::unique_ptr<TVEGUIColorFunction> copy = source->Duplicate();
    EXPECT_EQ(typeid(*copy), typeid(*source));
    EXPECT_EQ(copy->ReplaceColor, source->ReplaceColor);
    EXPECT_EQ(copy->ColorMask, source->ColorMask);
    for (const TGLVectorf3 p : {TGLVectorf3{0, 0, 0}, TGLVectorf3{0.1f, 0.7f, 0}, TGLVectorf3{1, 1, 0}})
      ExpectColor(copy->GetColor(p), source->GetColor(p), typeid(*source).name());
  }
  // The fade's copy owns a source of its own.
  auto* fadeCopy = dynamic_cast<TVEGUIColorModifier*>(fade.Duplicate().release());
  // ASSERT rather than EXPECT, because the next lines dereference the pointer.
  ASSERT_NE(fadeCopy, nullptr);
  // Different addresses show that the copy does not share the original's source, so freeing one
  // cannot free the other's.
  EXPECT_NE(fadeCopy->Source(), fade.Source());
  // The copy was released from its unique_ptr for the dynamic_cast, so it must be freed by hand
  // here.
  delete fadeCopy;
}

// Tracked sets the outside flag in its destructor, so the flag shows whether SetSource destroyed
// the source it replaced.
TEST(GUIColorFunctions, SetSourceFreesThePreviousOne) {
  bool freed = false;
  struct Tracked : TVEGUIStaticColorFunction {
    explicit Tracked(bool& f) : flag(f) {}
    ~Tracked() override { flag = true; }
    bool& flag;
  };
  TVEGUIVerticalColorFade fade(std::make_unique<Tracked>(freed), 0.5f);
  fade.SetSource(White());
  EXPECT_TRUE(freed);
  // With fade length 0.5, y = 1 lies past the length, so alpha is 1 and the new white source shows
  // through unchanged.
  ExpectColor(fade.GetColor({0, 1, 0}), {1, 1, 1, 1}, "new source");
}

// --- geometry --------------------------------------------------------------------------------

TVEGUIGeometry Build(const TVEGUIRenderFace& shape, const TGLVectorf2& pos, const TGLVectorf3& size,
                     const TVEGUIShading& shading = {}, const TVEGUIPlaneTexCoords& tc = {}) {
  // Runs the shape's BuildBatches with the given shading and texture coordinates, then closes the
  // geometry before returning it for reading.
  TVEGUIGeometry g;
  shape.BuildBatches(g, shading, pos, size, tc);
  g.Close();
  return g;
}

// %g prints whole numbers without decimals, so expected strings such as "(10,20,0)" compare
// exactly.
std::string Text(const TVEGUIVertex& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%g,%g,%g)", v.Position.x, v.Position.y, v.Position.z);
  return buf;
}

// Lists one batch's vertex positions as text, so a whole batch compares with a single vector
// equality.
std::vector<std::string> Positions(const TVEGUIGeometry& g, std::size_t batch) {
  std::vector<std::string> out;
  for (const TVEGUIVertex& v : g.Batch(batch)) out.push_back(Text(v));
  return out;
}

// Quad vertices run left-top, left-bottom, right-bottom, right-top. size.z goes only to the right
// side, giving z 0 on the left and 5 on the right. Each corner takes the gradient colour at its
// own fraction times the shading alpha, so top left is red with alpha 1 * 0.5.
TEST(GUIFaceGeometry, RectangleQuad) {
  TVEGUIPlaneTexCoords tc;
  tc.LeftTop = {0.1f, 0.2f};
  tc.LeftBottom = {0.1f, 0.9f};
  tc.RightTop = {0.8f, 0.2f};
  tc.RightBottom = {0.8f, 0.9f};
  const TVEGUIVerticalGradientColor gradient({1, 0, 0, 1}, {0, 0, 1, 1});
  // The shading braces hold the base colour, the colour function and the alpha multiplier, in the
  // same order the combination test below uses.
  const TVEGUIGeometry g = Build(TVEGUIRenderRectangle(), {10, 20}, {30, 40, 5}, {{1, 1, 1, 1}, &gradient, 0.5f}, tc);
  ASSERT_EQ(g.Batches.size(), 1u);
  EXPECT_EQ(g.Batches[0].Mode, GLenum(GL_QUADS));
  EXPECT_EQ(Positions(g, 0), (std::vector<std::string>{"(10,20,0)", "(10,60,0)", "(40,60,5)", "(40,20,5)"}));
  const auto v = g.Batch(0);
  EXPECT_EQ(v[1].TexCoord.y, 0.9f);
  EXPECT_EQ(v[2].TexCoord.x, 0.8f);
  EXPECT_EQ(v[3].TexCoord.y, 0.2f);
  ExpectColor(v[0].Color, {1, 0, 0, 0.5f}, "top left");
  ExpectColor(v[1].Color, {0, 0, 1, 0.5f}, "bottom left");
}

// Radii 0, 1 and -3 all fall back to one plain quad, or to four line edges in outline mode. The
// edges run clockwise from the top left, with each corner repeated as one edge's end and the next
// edge's start. The round shape leaves z at 0 here, even though size.z is 2.
TEST(GUIFaceGeometry, SquareCornersGiveTheCentralQuadOrTheEdges) {
  for (int radius : {0, 1, -3}) {
    const TVEGUIGeometry filled = Build(TVEGUIRenderRoundRectangle(radius), {0, 0}, {8, 4, 2});
    ASSERT_EQ(filled.Batches.size(), 1u) << radius;
    EXPECT_EQ(filled.Batches[0].Mode, GLenum(GL_QUADS));
    EXPECT_EQ(Positions(filled, 0), (std::vector<std::string>{"(0,0,0)", "(0,4,0)", "(8,4,0)", "(8,0,0)"}));
    const TVEGUIGeometry outline = Build(TVEGUIRenderRoundRectangle(radius, true), {0, 0}, {8, 4, 2});
    ASSERT_EQ(outline.Batches.size(), 1u);
    EXPECT_EQ(outline.Batches[0].Mode, GLenum(GL_LINES));
    EXPECT_EQ(Positions(outline, 0), (std::vector<std::string>{"(0,0,0)", "(8,0,0)", "(8,0,0)", "(8,4,0)", "(8,4,0)",
                                                               "(0,4,0)", "(0,4,0)", "(0,0,0)"}));
  }
}

TEST(GUIFaceGeometry, RoundedCorners) {
  // Radius 4 on all corners of a 20 x 10 face at (100, 50).
  const TVEGUIGeometry g = Build(TVEGUIRenderRoundRectangle(4), {100, 50}, {20, 10, 0});
  // Four fans, the centre quad, four bands.
  ASSERT_EQ(g.Batches.size(), 9u);
  // Each corner fan holds four triangles of three vertices, so the arc is split into four segments
  // between five points.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(g.Batches[c].Mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(g.Batches[c].Count, 12u) << "four triangles in corner " << c;
  }
  // Top left fan: (C, P4, P3) first, P0 on the left edge, P4 on the top edge.
  const auto tl = g.Batch(0);
  // The arc centre C is inset by the radius from both edges: (100 + 4, 50 + 4).
  EXPECT_EQ(Text(tl[0]), "(104,54,0)");
  EXPECT_EQ(Text(tl[1]), "(104,50,0)");
  EXPECT_EQ(Text(tl[11]), "(100,54,0)");
  // Five distinct arc points per corner.
  std::vector<std::string> arc;
  // Collects each distinct vertex except the centre, which every triangle repeats.
  for (const TVEGUIVertex& v : tl)
    if (Text(v) != "(104,54,0)" && std::find(arc.begin(), arc.end(), Text(v)) == arc.end()) arc.push_back(Text(v));
  EXPECT_EQ(arc.size(), 5u);
  // The centre quad spans between the arc centres: x from 104 to 116 and y from 54 to 56, a height
  // of 10 - 2 * 4 = 2.
  EXPECT_EQ(Positions(g, 4), (std::vector<std::string>{"(104,54,0)", "(104,56,0)", "(116,56,0)", "(116,54,0)"}));
  // Top band: A.Pr, A.C, B.C, B.P0.
  EXPECT_EQ(Positions(g, 5), (std::vector<std::string>{"(104,50,0)", "(104,54,0)", "(116,54,0)", "(116,50,0)"}));
  // Right band: A.C, B.C, B.P0, A.Pr.
  EXPECT_EQ(Positions(g, 6), (std::vector<std::string>{"(116,54,0)", "(116,56,0)", "(120,56,0)", "(120,54,0)"}));

  // Only the top left corner rounded: the top band is (A.Pr, A.C, top right corner vertex).
  const TVEGUIGeometry one = Build(TVEGUIRenderRoundRectangle(4, 0, 0, 0), {0, 0}, {20, 10, 0});
  // With only one corner rounded, the square corners get no fans.
  ASSERT_EQ(one.Batches.size(), 4u);  // the fan, the quad, the top and left bands
  EXPECT_EQ(one.Batches[2].Mode, GLenum(GL_TRIANGLES));
  // The top band triangle joins A.Pr (4,0), A.C (4,4) and the square top right corner (20,0).
  EXPECT_EQ(Positions(one, 2), (std::vector<std::string>{"(4,0,0)", "(4,4,0)", "(20,0,0)"}));
  // Left band (bottom left, top left): A's corner vertex, B.C, B.P0.
  EXPECT_EQ(Positions(one, 3), (std::vector<std::string>{"(0,10,0)", "(4,4,0)", "(0,4,0)"}));

  // Outline of one rounded corner: its arc as lines, then the four edges.
  const TVEGUIGeometry lines = Build(TVEGUIRenderRoundRectangle(4, 0, 0, 0, true), {0, 0}, {20, 10, 0});
  // Only the rounded corner has arc lines: four segments give eight vertices. The edge batch
  // starts where the arc ends at (4,0) and stops where it begins at (0,4).
  ASSERT_EQ(lines.Batches.size(), 2u);
  EXPECT_EQ(lines.Batches[0].Count, 8u);
  EXPECT_EQ(Positions(lines, 1), (std::vector<std::string>{"(4,0,0)", "(20,0,0)", "(20,0,0)", "(20,10,0)",
                                                           "(20,10,0)", "(0,10,0)", "(0,10,0)", "(0,4,0)"}));
}

TEST(GUIFaceGeometry, ArcColoursAndTexCoordsAtTheirOwnFractions) {
  TVEGUIPlaneTexCoords tc;
  tc.LeftTop = {0.5f, 0.5f};
  tc.RightTop = {1.5f, 0.5f};
  tc.LeftBottom = {0.5f, 2.5f};
  const TVEGUIHorizontalGradientColor gradient({0, 0, 0, 1}, {1, 1, 1, 1});
  const TVEGUIGeometry g =
      Build(TVEGUIRenderRoundRectangle(0, 0, 8, 0), {0, 0}, {16, 32, 0}, {{1, 1, 1, 1}, &gradient, 1}, tc);
  // Bottom right fan: its centre at (8, 24) is at fractions (0.5, 0.75).
  const TVEGUIVertex& centre = g.Batch(0)[0];
  EXPECT_EQ(Text(centre), "(8,24,0)");
  ExpectColor(centre.Color, {0.5f, 0.5f, 0.5f, 1}, "centre colour");
  EXPECT_FLOAT_EQ(centre.TexCoord.x, 0.5f + 1.0f * 0.5f);
  EXPECT_FLOAT_EQ(centre.TexCoord.y, 0.5f + 2.0f * 0.75f);
  // Every arc vertex takes its colour and texture coordinate from its own position rather than
  // from the corners: red equals x / 16 and texture y follows y / 32.
  for (const TVEGUIVertex& v : g.Batch(0)) {
    EXPECT_NEAR(v.Color.x, v.Position.x / 16, 1e-6);
    EXPECT_NEAR(v.TexCoord.y, 0.5f + 2.0f * v.Position.y / 32, 1e-6);
  }
}

TEST(GUIFaceGeometry, VertexColourCombination) {
  const TVEGUIStaticColorFunction half({0.5f, 0.5f, 0.5f, 0.5f});
  TVEGUIStaticColorFunction masked({0.5f, 0.5f, 0.5f, 0.5f});
  masked.ReplaceColor = false;
  masked.ColorMask = {true, false, true, false};
  struct Case {
    const char* name;
    TVEGUIShading shading;
    TGLVectorf4 want;
  } cases[] = {
      {"no function: the base", {{0.2f, 0.4f, 0.6f, 1}, nullptr, 1}, {0.2f, 0.4f, 0.6f, 1}},
      {"replace", {{0.2f, 0.4f, 0.6f, 1}, &half, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"mask multiplies", {{0.2f, 0.4f, 0.6f, 0.8f}, &masked, 1}, {0.1f, 0.4f, 0.3f, 0.8f}},
      {"alpha multiplies", {{1, 1, 1, 0.8f}, nullptr, 0.5f}, {1, 1, 1, 0.4f}},
  };
  // The fractions 0.3 and 0.7 have no effect here, because no function in these cases depends on
  // position.
  for (const Case& c : cases) ExpectColor(GetCornerColor(c.shading, 0.3f, 0.7f), c.want, c.name);
}

// A radius far beyond the 10 x 10 face is not shrunk to fit. Only the number of arc segments is
// capped, at three vertices per segment triangle.
TEST(GUIFaceGeometry, HugeRadiusIsCapped) {
  const TVEGUIGeometry g = Build(TVEGUIRenderRoundRectangle(100000, 0, 0, 0), {0, 0}, {10, 10, 0});
  EXPECT_EQ(g.Batches[0].Count, 3u * TVEGUIRenderRoundRectangle::kMaxArcSegments);
  // The arc keeps its radius: P0 on the left edge at y = r, Pr on the top edge at x = r.
  EXPECT_EQ(Text(g.Batch(0)[1]), "(100000,0,0)");
  EXPECT_EQ(Text(g.Batch(0).back()), "(0,100000,0)");
}

// --- face states -----------------------------------------------------------------------------

TEST(GUIFace, StateChoice) {
  using K = TVEGUIFaceStateKind;
  struct Case {
    const char* name;
    std::vector<K> enabledStates;
    bool enabled, focused, mouseIn, down;
    K want;
  } cases[] = {
      {"disabled without a disabled state", {}, false, true, true, true, K::Normal},
      {"disabled", {K::Disabled, K::Hover}, false, false, true, false, K::Disabled},
      {"hover beats focused and down", {K::Hover, K::Focused, K::Down}, true, true, true, true, K::Hover},
      {"focused beats down", {K::Focused, K::Down}, true, true, true, true, K::Focused},
      {"down with the mouse in", {K::Down}, true, true, true, true, K::Down},
      {"focused without the mouse", {K::Hover, K::Focused}, true, true, false, false, K::Focused},
      {"down without the mouse", {K::Hover, K::Down}, true, false, false, true, K::Down},
      {"nothing enabled", {}, true, true, true, true, K::Normal},
  };
  for (const Case& c : cases) {
    TVEGUIFace face;
    for (K k : c.enabledStates) face.State(k).Enabled = true;
    // A disabled item picks Disabled only when that state is enabled, and Normal otherwise. An
    // enabled item picks, in order, Hover when the mouse is in, then Focused, then Down, each only
    // if that state is enabled. It falls back to Normal when none applies.
    EXPECT_EQ(face.ChooseState(c.enabled, c.focused, c.mouseIn, c.down), c.want) << c.name;
  }
}

// A face with neither a material nor a colour function builds nothing. With a colour, a zero
// width, a height of 0.5 or a NaN height still build nothing, while a height of 1 gives one batch.
TEST(GUIFace, WhatDrawsNothing) {
  TVEGUIFace face;
  TVEGUIGeometry g;
  face.BuildBatches(g, {0, 0}, {10, 10, 0}, 1, true, false, false, false);
  EXPECT_TRUE(g.Batches.empty()) << "no material and no colour function";
  face.Normal().SetColor(White());
  for (const TGLVectorf3 size : {TGLVectorf3{0, 10, 0}, TGLVectorf3{10, 0.5f, 0}, TGLVectorf3{10, NAN, 0}}) {
    face.BuildBatches(g, {0, 0}, size, 1, true, false, false, false);
    EXPECT_TRUE(g.Batches.empty());
  }
  face.BuildBatches(g, {0, 0}, {10, 1, 0}, 1, true, false, false, false);
  EXPECT_EQ(g.Batches.size(), 1u);
}

// SetRenderer(nullptr) throws EVEGUIException and keeps the previous shape, which is checked by
// its address.
TEST(GUIFace, NullRendererRaisesAndKeepsTheShape) {
  TVEGUIFace face;
  auto round = std::make_unique<TVEGUIRenderRoundRectangle>(3);
  TVEGUIRenderFace* kept = round.get();
  face.SetRenderer(std::move(round));
  try {
    face.SetRenderer(nullptr);
    // Reached only if no exception was thrown.
    FAIL() << "no exception";
  } catch (const EVEGUIException& e) {
    EXPECT_STREQ(e.what(), "The renderer can not be null");
  }
  EXPECT_EQ(&face.Renderer(), kept);
}

// Faces draw with one shared plain rectangle until a shape of their own is
// asked for: then each face has its own, kept until it is replaced.
TEST(GUIFace, OwnShapeOnceAskedFor) {
  TVEGUIFace a, b;
  // Asking a fresh face for its Renderer gives it a plain rectangle of its own, and later asks
  // return the same object.
  TVEGUIRenderFace* mine = &a.Renderer();
  EXPECT_EQ(typeid(*mine), typeid(TVEGUIRenderRectangle));
  EXPECT_EQ(&a.Renderer(), mine) << "the same shape on every ask";
  EXPECT_NE(&b.Renderer(), mine) << "never another face's";

  TVEGUIFace round;
  round.SetRenderer(std::make_unique<TVEGUIRenderRoundRectangle>(1, 2, 3, 4, true));
  TVEGUIFace plain;  // still on the shared rectangle
  struct Case {
    const char* what;
    const TVEGUIFace& source;
    bool rounded;
  };
  for (const Case& c : {Case{"plain from round", round, true}, Case{"round from plain", plain, false},
                        Case{"plain again from round", round, true}}) {
    SCOPED_TRACE(c.what);
    // Assign gives the target a copy of a rounded source's shape, with its radii and outline flag.
    // When the source is plain, the target gets a plain shape again.
    a.Assign(c.source);
    const auto* r = dynamic_cast<const TVEGUIRenderRoundRectangle*>(&a.Renderer());
    ASSERT_EQ(r != nullptr, c.rounded);
    if (r) {
      EXPECT_NE(r, &round.Renderer()) << "a copy";
      EXPECT_EQ(r->RadiusTopRight, 2);
      EXPECT_EQ(r->RadiusBottomRight, 3);
      EXPECT_TRUE(r->Outline);
    }
  }
  // A face on the shared shape draws the same quad as one with its own.
  TVEGUIFace shared, own;
  // Calling Renderer makes own take a shape of its own, while shared stays on the shared
  // rectangle.
  own.Renderer();
  TVEGUIGeometry g1, g2;
  for (TVEGUIFace* f : {&shared, &own}) f->Normal().SetColor(White());
  shared.BuildBatches(g1, {1, 2}, {10, 20, 0}, 1, true, false, false, false);
  own.BuildBatches(g2, {1, 2}, {10, 20, 0}, 1, true, false, false, false);
  // Four vertices, because each face draws one quad at (1,2) of size 10 x 20.
  ASSERT_EQ(g1.Vertices.size(), 4u);
  ASSERT_EQ(g2.Vertices.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g1.Vertices[i].Position.x, g2.Vertices[i].Position.x);
    EXPECT_EQ(g1.Vertices[i].Position.y, g2.Vertices[i].Position.y);
  }
}


// The four states after Normal are made on first use; until then they read
// as new disabled states, and Assign gives the same answers either way.
TEST(GUIFace, StatesMadeOnFirstUseAnswerTheSame) {
  using K = TVEGUIFaceStateKind;
  constexpr K others[] = {K::Hover, K::Down, K::Focused, K::Disabled};
  const auto expectState = [](const TVEGUIFaceState& got, const TVEGUIFaceState& want, const char* what) {
    EXPECT_EQ(got.Enabled, want.Enabled) << what;
    EXPECT_EQ(got.Material, want.Material) << what;
    ASSERT_EQ(got.Color() != nullptr, want.Color() != nullptr) << what;
    if (want.Color()) ExpectColor(got.Color()->GetColor({0, 0, 0}), want.Color()->GetColor({0, 0, 0}), what);
    EXPECT_EQ(got.TexCoords().LeftTop.x, want.TexCoords().LeftTop.x) << what;
    EXPECT_EQ(got.TexCoords().RightBottom.y, want.TexCoords().RightBottom.y) << what;
  };
  // A fresh face's unmade states read like a default state with Enabled false. Normal starts
  // enabled, so a disabled fresh face chooses Normal.
  const TVEGUIFace fresh;
  TVEGUIFaceState disabledState;
  disabledState.Enabled = false;
  for (K k : others) expectState(fresh.State(k), disabledState, "an unmade state");
  EXPECT_TRUE(fresh.State(K::Normal).Enabled);
  EXPECT_EQ(fresh.ChooseState(false, true, true, true), K::Normal);

  TVEGUIFace made;  // every state made, one of them set
  // State is called only to make each state exist.
  for (K k : others) made.State(k);
  made.Hover().Enabled = true;
  made.Hover().SetColor(White());
  made.Hover().TexCoords().LeftTop = {0.25f, 0.5f};
  struct Case {
    const char* what;
    const TVEGUIFace& source;
    bool targetMade;
  };
  for (const Case& c : {Case{"unmade from unmade", fresh, false}, Case{"unmade from made", made, false},
                        Case{"made from unmade", fresh, true}, Case{"made from made", made, true}}) {
    SCOPED_TRACE(c.what);
    TVEGUIFace target;
    // Addresses of the target's states are taken before Assign, to check afterwards that Assign
    // filled in the same objects.
    const TVEGUIFaceState* held[4] = {};
    if (c.targetMade) {
      for (std::size_t i = 0; i < 4; ++i) held[i] = &target.State(others[i]);
      // The target's own Disabled state is enabled and coloured, so Assign from a source whose
      // Disabled is not enabled must overwrite it.
      target.Disabled().Enabled = true;
      target.Disabled().SetColor(White());
    }
    target.Assign(c.source);
    const TVEGUIFace& view = target;
    for (std::size_t i = 0; i < 4; ++i) {
      expectState(view.State(others[i]), c.source.State(others[i]), "after Assign");
      // A state a script may hold stays the face's own.
      if (held[i]) {
        EXPECT_EQ(&target.State(others[i]), held[i]);
      }
    }
    EXPECT_EQ(view.ChooseState(true, false, true, false), c.source.ChooseState(true, false, true, false));
    // No source enables Disabled, so a disabled target must choose Normal after Assign, whatever
    // it held before.
    EXPECT_EQ(view.ChooseState(false, false, false, false), K::Normal);
  }
}

}  // namespace
