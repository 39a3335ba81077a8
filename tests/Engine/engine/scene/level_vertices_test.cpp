// Level vertex lists and transforms, without a GL context (lists without an
// adapter library); records come from tests/fixtures/scene/make_level_objects.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "level_fixtures.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "log_capture.h"

namespace vesk {
namespace {


// Checks each component of a against b within eps, tagging every failure with the label so that
// one helper call can report which quantity drifted.
void ExpectNear3(const TGLVectorf3& a, const TGLVectorf3& b, float eps, const char* what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// Appends one triangle A(0,0,0), B(1,0,0), C(0,2,0), right-angled at A, with every normal on +Z
// and two texture sets whose fourth components are 7 and 8. Its edges are 1, 2 and √5, so BC is
// the longest.
void AddRightTriangle(TVEVertexList& list) {
  list.Add(TGLVectorf3{0, 0, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{0, 0, 0, 7}, TGLVectorf4{0, 0, 0, 8});
  list.Add(TGLVectorf3{1, 0, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{1, 0, 0, 7}, TGLVectorf4{1, 0, 0, 8});
  list.Add(TGLVectorf3{0, 2, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{0, 1, 0, 7}, TGLVectorf4{0, 1, 0, 8});
}

// Cross product (B−A)×(C−A) of the triangle starting at index first, so first+2 must be a valid
// base index. For AddRightTriangle it is (1,0,0)×(0,2,0) = (0,0,2), which points along the +Z
// normals.
TGLVectorf3 Winding(const TVEVertexList& list, int first) {
  const auto& a = list.GetItem(first)->Position;
  const auto& b = list.GetItem(first + 1)->Position;
  const auto& c = list.GetItem(first + 2)->Position;
  return Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
}

// A fresh list is enabled, static, not a template, carries the identity transform, a texture
// transform centred at 0.5, every listed collision type and no shader properties.
TEST(LevelVertexList, NewListDefaults) {
  TVEVertexList list;
  EXPECT_TRUE(list.Enabled());
  EXPECT_TRUE(list.StaticGeometry);
  EXPECT_FALSE(list.Template);
  const TVETransform id = TVETransform::Identity();
  // The transform is compared byte for byte, so even a -0 component or a padding byte would make
  // this fail.
  EXPECT_EQ(std::memcmp(&list.Transform, &id, sizeof id), 0);
  EXPECT_TRUE(Vec3Equal(list.Texture.ScaleCenter, {0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(Vec3Equal(list.Texture.RotateCenter, {0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(Vec3Equal(list.Texture.Scale, {1, 1, 1}));
  for (auto t : {ctSimple, ctDetailed, ctStatic, ctPhysics, ctOpaque, ctLightBlocker, ctIncludeRaycast})
    EXPECT_TRUE(list.Collisions.Contains(t)) << int(t);
  // 60 bytes is fifteen 4-byte floats, five vectors with no padding, and the byte comparison above
  // relies on that layout.
  EXPECT_EQ(sizeof(TVETransform), 60u);
  EXPECT_EQ(list.ShaderProperties().Count(), 0);
}

// With identity transforms, UpdateVertice must give one final vertex per base vertex with equal
// positions and normals, and both texture sets must keep their fourth components.
TEST(LevelVertexList, IdentityTransformsKeepVerticesAndFourthComponents) {
  TVEVertexList list;
  AddRightTriangle(list);
  list.UpdateVertice();
  ASSERT_EQ(list.FinalCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const TVEVertex& b = *list.GetItem(i);
    const TVEVertex& f = *list.GetFinalItem(i);
    EXPECT_TRUE(Vec3Equal(b.Position, f.Position));
    EXPECT_TRUE(Vec3Equal(b.Normal, f.Normal));
    ASSERT_EQ(f.TexCoords.size(), 2u);
    EXPECT_EQ(f.TexCoords[0].w, 7);
    EXPECT_EQ(f.TexCoords[1].w, 8);
  }
}

// Over 200 random lists, mapping a final vertex back through TransformVertex with false must give
// its base vertex again. The fixed seed keeps every run the same.
TEST(LevelVertexList, TransformVertexInvertsTheVertexTransform) {
  std::mt19937 rng(46);
  std::uniform_real_distribution<float> pos(-5, 5), angle(-180, 180), scale(0.25f, 3);
  // Flips the sign at random so that mirrored, negative-scale transforms are covered as well.
  auto sign = [&](float v) { return rng() & 1 ? v : -v; };
  for (int round = 0; round < 200; ++round) {
    TVEVertexList list;
    // Cycles through the six rotation orders, one per round.
    list.RotateOrder = static_cast<TVEVectorOrder>(round % 6);
    list.Transform = {{pos(rng), pos(rng), pos(rng)},
                      {sign(scale(rng)), scale(rng), sign(scale(rng))},
                      {pos(rng), pos(rng), pos(rng)},
                      {angle(rng), angle(rng), angle(rng)},
                      {pos(rng), pos(rng), pos(rng)}};
    // The texture transform is random too, but it leaves Z untouched, with a translation of 0 and
    // a scale of 1, so both texture sets must come back through it.
    list.Texture = {{pos(rng), pos(rng), 0}, {scale(rng), scale(rng), 1}, {0.5f, 0.5f, 0.5f},
                    {angle(rng), angle(rng), angle(rng)}, {0.5f, 0.5f, 0.5f}};
    const TGLVectorf3 p{pos(rng), pos(rng), pos(rng)};
    const TGLVectorf3 n = Vec3Normalize(TGLVectorf3{pos(rng), pos(rng), pos(rng) + 0.1f});
    list.Add(p, n, TGLVectorf4{pos(rng), pos(rng), pos(rng), 1}, TGLVectorf4{pos(rng), pos(rng), 0, 1});
    list.UpdateVertice();
    const TVEVertex back = list.TransformVertex(*list.GetFinalItem(0), false);
    const TVEVertex& base = *list.GetItem(0);
    ExpectNear3(back.Position, base.Position, 1e-4f, "position");
    ExpectNear3(back.Normal, base.Normal, 1e-4f, "normal");
    for (std::size_t k = 0; k < 2; ++k)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.TexCoords[k][c], base.TexCoords[k][c], 1e-4f) << "set " << k;
    // Stops after the first failing round so that one fault does not flood the log with 200
    // reports.
    if (HasFailure()) break;
  }
}

// The pose matrix as the composition of its steps: translate, scale about
// the scale centre, turn about the rotation centre (row vectors, left first).
TGLMatrixf4 PoseBySteps(const TVETransform& t, bool withScale) {
  // Negates a vector for the shifts by the scale and rotation centres.
  const auto neg = [](const TGLVectorf3& v) { return TGLVectorf3{-v.x, -v.y, -v.z}; };
  TGLMatrixf4 m = TMatrix4::Trans(t.Translate);
  // With scale, the shift by −ScaleCenter and then the scale are appended after the translation.
  if (withScale) m = TMatrix4::Mul(TMatrix4::Mul(m, TMatrix4::Trans(neg(t.ScaleCenter))), TMatrix4::Scale(t.Scale));
  // The shift by −RotateCenter goes on the left, so under the row-vector rule it acts before
  // everything built so far.
  m = TMatrix4::Mul(TMatrix4::Trans(neg(t.RotateCenter)), m);
  // The X, Y and Z turns are appended in that order, so this reference holds only for the XYZ
  // order. ToMatrix is given no order.
  m = TMatrix4::Mul(m, TMatrix4::RotateX(t.Rotate.x));
  m = TMatrix4::Mul(m, TMatrix4::RotateY(t.Rotate.y));
  m = TMatrix4::Mul(m, TMatrix4::RotateZ(t.Rotate.z));
  // The centre turned back in Z, Y, X order, the inverse of the turn.
  return TMatrix4::Mul(TMatrix4::Trans(TVector3::Rotate(t.RotateCenter, {}, neg(t.Rotate), true)), m);
}

// Compares TVETransform::ToMatrix with the step-by-step reference on four fixed transforms and 300
// random ones, each with and without scale.
TEST(LevelVertexList, PoseMatrixIsTheCompositionOfItsSteps) {
  std::mt19937 rng(47);
  std::uniform_real_distribution<float> pos(-50, 50), angle(-360, 360), scale(0.25f, 3);
  std::vector<TVETransform> cases = {
      TVETransform::Identity(),
      {{1, 2, 3}, {1, 1, 1}, {}, {0, 90, 0}, {4, 0, 2}},
      {{0, 2, 0}, {1.5f, 1.5f, 1.5f}, {1, 1, 1}, {90, 180, -90}, {3, 0, 5}},
      {{-7, 0, 1}, {2, 0.5f, 3}, {0.5f, 0, 0}, {30, 0, 0}, {}},
  };
  for (int i = 0; i < 300; ++i) {
    TVETransform t{{pos(rng), pos(rng), pos(rng)},
                   {scale(rng), -scale(rng), scale(rng)},
                   {pos(rng), pos(rng), pos(rng)},
                   {angle(rng), angle(rng), angle(rng)},
                   {pos(rng), pos(rng), pos(rng)}};
    if (i % 3 == 0) t.Rotate.x = 0;  // unturned axes take the short way
    if (i % 5 == 0) t.Rotate.z = 0;
    cases.push_back(t);
  }
  for (const TVETransform& t : cases)
    for (bool withScale : {true, false}) {
      const TGLMatrixf4 got = TVETransform::ToMatrix(t, withScale);
      const TGLMatrixf4 want = PoseBySteps(t, withScale);
      // The translation row sums terms as large as the positions involved,
      // so the float steps of the reference round by that size.
      float size = 1;
      for (const TGLVectorf3& v : {t.Translate, t.RotateCenter, t.ScaleCenter})
        size += std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
      // Scaled terms grow with the largest scale factor, so the rounding allowance grows with it
      // as well.
      if (withScale) size *= std::max({1.0f, std::fabs(t.Scale.x), std::fabs(t.Scale.y), std::fabs(t.Scale.z)});
      for (int k = 0; k < 16; ++k)
        ASSERT_NEAR(got[k], want[k], 1e-5f * std::max(1.0f, std::fabs(want[k])) + (k >= 12 ? 1e-6f * size : 0))
            << "element " << k << ", scale " << withScale << ", turn " << t.Rotate.x << " " << t.Rotate.y << " "
            << t.Rotate.z;
    }
}

// Tesselate must split the longest edge, BC, in two and leave both resulting triangles facing the
// way the original did.
TEST(LevelVertexList, TesselateSplitsTheHypotenuseKeepingTheWinding) {
  TVEVertexList list;
  AddRightTriangle(list);
  const TGLVectorf3 before = Winding(list, 0);
  list.Tesselate();
  ASSERT_EQ(list.Count(), 6);
  // M is the midpoint of B(1,0,0) and C(0,2,0).
  const TGLVectorf3 mid{0.5f, 1, 0};
  // The hypotenuse is BC: C is replaced by its midpoint, (C, A, M) appended.
  EXPECT_TRUE(Vec3Equal(list.GetItem(2)->Position, mid));
  EXPECT_TRUE(Vec3Equal(list.GetItem(3)->Position, {0, 2, 0}));
  EXPECT_TRUE(Vec3Equal(list.GetItem(4)->Position, {0, 0, 0}));
  EXPECT_TRUE(Vec3Equal(list.GetItem(5)->Position, mid));
  // Triangle (A,B,M) gives (1,0,0)×(0.5,1,0) = (0,0,1), and (C,A,M) gives (0,−2,0)×(0.5,−1,0) =
  // (0,0,1). Both have a positive dot product with the original (0,0,2).
  for (int first : {0, 3}) {
    const TGLVectorf3 w = Winding(list, first);
    EXPECT_GT(Vec3Dot(w, before), 0) << first;
  }
  EXPECT_EQ(list.GetItem(2)->TexCoords.size(), 2u);
  // The midpoint's first set is interpolated: B has x 1 and C has x 0, so M gets 0.5.
  EXPECT_FLOAT_EQ(list.GetItem(2)->TexCoords[0].x, 0.5f);
}

// Switching vertex colour on marks every base vertex as coloured and is reported back by
// IncludeVerticeColor.
TEST(LevelVertexList, IncludeVerticeColorFlagsEveryBaseVertex) {
  TVEVertexList list;
  AddRightTriangle(list);
  list.SetIncludeVerticeColor(true);
  for (int i = 0; i < list.Count(); ++i) EXPECT_TRUE(list.GetItem(i)->HasColor);
  EXPECT_TRUE(list.IncludeVerticeColor());
  // No UpdateVertice call comes first, so this final vertex exists through the setter or the
  // accessor itself.
  EXPECT_TRUE(list.GetFinalItem(0)->HasColor);
}

// A template saved with the storage flag writes no vertices.
TEST(LevelVertexList, TemplateStoredWithTheStorageFlagKeepsNoVertices) {
  TVEVertexList list;
  AddRightTriangle(list);
  list.UpdateVertice();
  list.Template = true;
  TMemoryStream stream;
  list.SaveToStream(stream, true);
  stream.SetPosition(0);
  // The reader already holds a triangle, so the zero counts below show that loading replaces
  // existing vertices rather than adding to them.
  TVEVertexList read;
  AddRightTriangle(read);
  read.UpdateVertice();
  read.LoadFromStream(stream, nullptr);
  EXPECT_EQ(read.Count(), 0);
  EXPECT_EQ(read.FinalCount(), 0);
  EXPECT_TRUE(read.Template);
  // The reader must consume exactly the bytes that were written, no more and no fewer.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
}


// Final vertices without base ones (stored with the storage flag, or stored
// after a map dropped the base ones) survive the update a level's load
// runs: nothing could make them again. A list with base vertices is made
// from them as before.
TEST(LevelVertexList, FinalVerticesWithoutBaseOnesSurviveTheUpdate) {
  // The base vertices are cleared after the finals were built with a +5 X shift. After the save,
  // load and update, the finals must still have x 5 and not 10, whichever storage flag is used.
  for (const bool storageFlag : {true, false}) {
    SCOPED_TRACE(storageFlag);
    TVEVertexList list;
    AddRightTriangle(list);
    list.Transform.Translate = {5, 0, 0};
    list.UpdateVertice();
    list.Base().Clear();
    TMemoryStream stream;
    list.SaveToStream(stream, storageFlag);
    stream.SetPosition(0);
    TVEVertexList read;
    read.LoadFromStream(stream, nullptr);
    read.UpdateVertice();
    ASSERT_EQ(read.FinalCount(), 3);
    EXPECT_EQ(read.GetFinalItem(0)->Position.x, list.GetFinalItem(0)->Position.x) << "moved once, not twice";
  }
  // With base vertices kept, a second update rebuilds from them. The first final's x is 0 + 1 = 1,
  // not the earlier 0 + 5 + 1.
  TVEVertexList made;
  AddRightTriangle(made);
  made.UpdateVertice();
  made.Transform.Translate = {1, 0, 0};
  made.UpdateVertice();
  EXPECT_EQ(made.GetFinalItem(0)->Position.x, made.GetItem(0)->Position.x + 1);
}
// A copy shows what its source shows: a source whose base vertices were
// dropped (a loaded map's) hands on its final ones, moved once, not twice;
// one with base vertices hands those on and the copy makes its own finals.
TEST(LevelVertexList, ACopyCarriesTheGeometryItsSourceShows) {
  // Assign followed by UpdateVertice must give the same three final positions as the source,
  // whether the source still has base vertices or not.
  for (const bool baseDropped : {true, false}) {
    SCOPED_TRACE(baseDropped);
    TVEVertexList source;
    AddRightTriangle(source);
    source.Transform.Translate = {5, 0, 0};
    source.UpdateVertice();
    if (baseDropped) source.Base().Clear();
    TVEVertexList copy;
    copy.Assign(source);
    copy.UpdateVertice();
    EXPECT_EQ(copy.Count(), source.Count());
    ASSERT_EQ(copy.FinalCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Vec3Equal(copy.GetFinalItem(i)->Position, source.GetFinalItem(i)->Position)) << i;
    EXPECT_TRUE(Vec3Equal(copy.Transform.Translate, source.Transform.Translate));
  }
}

// A copy keeps the list's switches: a duplicated hidden object stays hidden,
// and it saves the bytes its source saves.
TEST(LevelVertexList, ACopyKeepsTheSwitches) {
  // Each case sets a different mix of the enabled, vertex-colour and forced-tangent switches. The
  // all-three case also hides the object.
  const struct {
    const char* Name;
    bool Enabled, Colour, Tangent;
  } cases[] = {
      {"hidden", false, false, false},
      {"vertex colour", true, true, false},
      {"tangents forced", true, false, true},
      {"all three", false, true, true},
  };
  // Serialises without the storage flag and returns the raw bytes, so the copy and its source are
  // compared as whole records.
  const auto saved = [](const TVEVertexList& list) {
    TMemoryStream s;
    list.SaveToStream(s, false);
    return s.Bytes();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVELObject source(nullptr);
    AddRightTriangle(source.Vertice);
    source.Vertice.SetEnabled(c.Enabled);
    source.Vertice.SetIncludeVerticeColor(c.Colour);
    source.Vertice.ForceIncludeTangent = c.Tangent;
    source.Apply(false, true);
    // Duplicate hands back a new object owned by the unique_ptr.
    const std::unique_ptr<TVELObject> copy = source.Duplicate();
    EXPECT_EQ(copy->Vertice.Enabled(), c.Enabled);
    EXPECT_EQ(copy->Vertice.IncludeVerticeColor(), c.Colour);
    EXPECT_EQ(copy->Vertice.ForceIncludeTangent, c.Tangent);
    EXPECT_TRUE(saved(copy->Vertice) == saved(source.Vertice)) << "the copy saves other bytes";
  }
}

// Two vertices with distinct texture sets lose their base copies. Both finals must come back from
// either kind of save with both sets intact.
TEST(LevelVertexList, AListWithoutBaseVerticesKeepsItsTextureCoordinatesWhenSaved) {
  TVEVertexList list;
  list.Add(TGLVectorf3{0, 0, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{1, 2, 3, 4}, TGLVectorf4{5, 6, 7, 8});
  list.Add(TGLVectorf3{1, 0, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{9, 9, 9, 9}, TGLVectorf4{4, 4, 4, 4});
  list.UpdateVertice();
  list.Base().Clear();  // as a loaded map leaves its objects
  for (const bool storeFlag : {false, true}) {
    SCOPED_TRACE(storeFlag);
    TMemoryStream stream;
    list.SaveToStream(stream, storeFlag);
    stream.SetPosition(0);
    TVEVertexList read;
    read.LoadFromStream(stream, nullptr);
    ASSERT_EQ(read.FinalCount(), 2);
    ASSERT_EQ(read.GetFinalItem(1)->TexCoords.size(), 2u);
    EXPECT_TRUE(Vec4Equal(read.GetFinalItem(0)->TexCoords[1], {5, 6, 7, 8}));
    EXPECT_TRUE(Vec4Equal(read.GetFinalItem(1)->TexCoords[0], {9, 9, 9, 9}));
  }
}

// Vertices carrying 2, 0, 1 and 3 texture sets are all written with the first vertex's count of 2.
// On loading, missing sets are zero-filled and extra sets are dropped.
TEST(LevelVertexList, EveryWrittenRecordHasTheFirstVertexSetCount) {
  TVEVertexList list;
  list.Add(TGLVectorf3{0, 0, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{1, 2, 3, 4}, TGLVectorf4{5, 6, 7, 8});
  list.Add(TGLVectorf3{1, 0, 0}, TGLVectorf3{0, 0, 1});  // no sets
  list.Add(TGLVectorf3{0, 1, 0}, TGLVectorf3{0, 0, 1}, TGLVectorf4{9, 9, 9, 9});  // one
  TVEVertex three;
  three.TexCoords.assign(3, TGLVectorf4{3, 3, 3, 3});
  list.InternalAdd(three);
  list.UpdateVertice();
  TMemoryStream stream;
  list.SaveToStream(stream, false);
  const std::string& bytes = stream.Bytes();
  // Every record is 73 bytes here, including room for two 16-byte sets. The offsets below hold
  // only if every record has that size.
  constexpr std::size_t kRecord = 24 + 2 * 16 + 1 + 16;
  // version, mode, colour, tangent; then k and the count of the base vertices.
  ASSERT_GT(bytes.size(), 9 + 4 * kRecord);
  // Byte 4 is the set count, which comes from the first vertex.
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 2);
  // The header, the set count and the vertex count take 9 bytes, and four base records take 292,
  // so the final section starts at 301 with its own set count.
  const std::size_t finalStart = 4 + 5 + 4 * kRecord;
  EXPECT_EQ(static_cast<unsigned char>(bytes[finalStart]), 2);

  stream.SetPosition(0);
  TVEVertexList read;
  read.LoadFromStream(stream, nullptr);
  ASSERT_EQ(read.Count(), 4);
  // The vertex saved with no sets reads back with two, and the second is zero.
  EXPECT_EQ(read.GetItem(1)->TexCoords.size(), 2u);
  EXPECT_TRUE(Vec4Equal(read.GetItem(1)->TexCoords[1], {}));
  EXPECT_TRUE(Vec4Equal(read.GetItem(2)->TexCoords[0], {9, 9, 9, 9}));
  // The vertex saved with three sets reads back with only two.
  EXPECT_EQ(read.GetItem(3)->TexCoords.size(), 2u);
  EXPECT_EQ(read.FinalCount(), 4);
}

// Describes one stored fixture: its file, the expected base and final counts, the three flags, the
// collision types that must be present (in) and absent (out), and the rotation order.
struct RecordCase {
  const char* file;
  int base, final;
  bool enabled, isStatic, isTemplate;
  std::vector<TVECollisionType> in, out;
  TVEVectorOrder order;
};

// Loads a fixture from each supported record version. The v8 fixture has final vertices but no
// base ones.
TEST(LevelVertexList, ReadsEveryRecordVersion) {
  const std::vector<RecordCase> cases = {
      {"vertices_v1.bin", 3, 3, true, true, false, {ctSimple, ctDetailed, ctIncludeRaycast, ctStatic}, {ctDynamic},
       TVEVectorOrder::orderXYZ},
      {"vertices_v3.bin", 3, 3, true, true, false, {ctSimple, ctDetailed, ctIncludeRaycast, ctStatic},
       {ctIgnoreRaycast}, TVEVectorOrder::orderXYZ},
      {"vertices_v3_disabled.bin", 3, 3, false, true, true, {ctIgnoreRaycast, ctStatic}, {ctSimple, ctDetailed},
       TVEVectorOrder::orderXYZ},
      {"vertices_v5.bin", 3, 3, true, true, true, {ctDetailed, ctPhysics, ctDynamic, ctIncludeRaycast},
       {ctSimple, ctStatic}, TVEVectorOrder::orderZYX},
      {"vertices_v8.bin", 0, 3, true, true, false, {ctSimple, ctDetailed}, {}, TVEVectorOrder::orderXYZ},
      {"vertices_v10.bin", 3, 3, true, false, false, {ctSimple, ctDynamic, ctCustom2}, {ctDetailed},
       TVEVectorOrder::orderXYZ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TMemoryStream stream(test::LevelFixture(c.file));
    TVEVertexList list;
    list.LoadFromStream(stream, nullptr);
    // Every byte must be read, so no version leaves a trailing field unread.
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_EQ(list.Count(), c.base);
    EXPECT_EQ(list.FinalCount(), c.final);
    EXPECT_EQ(list.Enabled(), c.enabled);
    EXPECT_EQ(list.StaticGeometry, c.isStatic);
    EXPECT_EQ(list.Template, c.isTemplate);
    EXPECT_EQ(list.RotateOrder, c.order);
    for (auto t : c.in) EXPECT_TRUE(list.Collisions.Contains(t)) << int(t);
    for (auto t : c.out) EXPECT_FALSE(list.Collisions.Contains(t)) << int(t);
    // Each fixture that has three finals has (0,2,0) as its third.
    if (c.final == 3) {
      EXPECT_TRUE(Vec3Equal(list.GetFinalItem(2)->Position, {0, 2, 0}));
    }
  }
  // Single fields that only some versions carry are checked on their own fixtures: a translation
  // in v1, the colour and tangent switches in v8, and a shader property in v10.
  TMemoryStream v1(test::LevelFixture("vertices_v1.bin"));
  TVEVertexList moved;
  moved.LoadFromStream(v1, nullptr);
  EXPECT_TRUE(Vec3Equal(moved.Transform.Translate, {1, 2, 3}));
  TMemoryStream v8(test::LevelFixture("vertices_v8.bin"));
  TVEVertexList flags;
  flags.LoadFromStream(v8, nullptr);
  EXPECT_TRUE(flags.IncludeVerticeColor());
  EXPECT_TRUE(flags.ForceIncludeTangent);
  TMemoryStream v10(test::LevelFixture("vertices_v10.bin"));
  TVEVertexList props;
  props.LoadFromStream(v10, nullptr);
  ASSERT_EQ(props.ShaderProperties().Count(), 1);
  EXPECT_EQ(props.ShaderProperties().ItemByIndex(0)->VariableName, "gloss");
}

TEST(LevelVertexList, BadRecordsRaise) {
  // Versions 0 and 11 must raise the version error. For the two oversized counts, any EVEException
  // is accepted, so no message is checked.
  const std::pair<const char*, const char*> cases[] = {
      {"vertices_v0.bin", "Incompatible stream version"},
      {"vertices_v11.bin", "Incompatible stream version"},
      {"vertices_huge_count.bin", nullptr},
      {"vertices_huge_old_sets.bin", nullptr},
  };
  for (const auto& [file, text] : cases) {
    SCOPED_TRACE(file);
    TMemoryStream stream(test::LevelFixture(file));
    TVEVertexList list;
    try {
      list.LoadFromStream(stream, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const EVEException& e) {
      if (text) {
        EXPECT_STREQ(e.what(), text);
      }
    }
    // A failed load leaves both vertex lists empty.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FinalCount(), 0);
  }
}

// A stream that does not tell its bytes left, as a file behind the buffered
// adapter: counts cannot be checked up front there.
class TUnsizedStream : public TStream {
 public:
  // Wraps a memory stream for reading and seeking. Writes store nothing and report 0 bytes.
  explicit TUnsizedStream(std::string bytes) : FInner(std::move(bytes)) {}
  std::int32_t Read(void* buffer, std::int32_t count) override { return FInner.Read(buffer, count); }
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FInner.Seek(offset, origin); }

 private:
  TMemoryStream FInner;
};

TEST(LevelVertexList, StreamsWithoutBytesLeftReadTheSameAndRefuseShortData) {
  for (const char* file : {"vertices_v8.bin", "vertices_v10.bin"}) {
    SCOPED_TRACE(file);
    TMemoryStream known(test::LevelFixture(file));
    TVEVertexList expected;
    expected.LoadFromStream(known, nullptr);
    TUnsizedStream unsized(test::LevelFixture(file));
    // Only Read, Write and Seek are overridden, so BytesLeft comes from TStream, and here it
    // reports that the size is unknown.
    ASSERT_EQ(unsized.BytesLeft(), -1);
    TVEVertexList list;
    list.LoadFromStream(unsized, nullptr);
    ASSERT_EQ(list.FinalCount(), expected.FinalCount());
    for (int i = 0; i < list.FinalCount(); ++i) {
      const TVEVertex& a = *list.GetFinalItem(i);
      const TVEVertex& b = *expected.GetFinalItem(i);
      EXPECT_TRUE(Vec3Equal(a.Position, b.Position)) << i;
      EXPECT_TRUE(Vec3Equal(a.Normal, b.Normal)) << i;
      ASSERT_EQ(a.TexCoords.size(), b.TexCoords.size()) << i;
      // Texture sets are compared bit for bit, 16 bytes per set.
      EXPECT_EQ(std::memcmp(a.TexCoords.data(), b.TexCoords.data(), 16 * a.TexCoords.size()), 0) << i;
      EXPECT_EQ(a.HasColor, b.HasColor) << i;
      EXPECT_EQ(std::memcmp(&a.Color, &b.Color, sizeof a.Color), 0) << i;
    }
  }
  // The count claims 2^31 - 1 records: the read fails where the data ends,
  // before the vertices are sized (a sanitizer build would abort on the size).
  TUnsizedStream huge(test::LevelFixture("vertices_huge_count.bin"));
  TVEVertexList list;
  // The read fails with EReadError when the data runs out.
  EXPECT_THROW(list.LoadFromStream(huge, nullptr), EReadError);
  EXPECT_EQ(list.FinalCount(), 0);
}

TEST(LevelVertexList, UnknownMaterialLogsAndLeavesNone) {
  // Empties the captured log first, so the later Take sees only the entries this load writes.
  testing::CapturedLog::Get().Take();
  TVEEngineData engine{nullptr, true};
  TMemoryStream stream(test::LevelFixture("vertices_missing_material.bin"));
  TVEVertexList list;
  list.LoadFromStream(stream, &engine);
  // A material name that cannot be found leaves the list without a material instead of failing the
  // load.
  EXPECT_EQ(list.Material(), nullptr);
  EXPECT_THAT(testing::CapturedLog::Get().Take(),
              ::testing::Contains("2|MapVertice|Material not found: Missing"));
}

TEST(LevelVertexList, MaterialFillsShaderPropertiesWithFaceValues) {
  TVEEngineData engine{nullptr, true};
  TVEMaterial* material = engine.Material().Add("Steel");
  ASSERT_NE(material, nullptr);
  // Face values are created only when the material lacks them, so this test does not depend on
  // what Add sets up.
  if (!material->FaceProperties) material->FaceProperties = std::make_unique<TVEFaceProperties>();
  material->FaceProperties->Diffuse = {0.5f, 0.25f, 1, 1};
  material->FaceProperties->Shininess = 40;
  TVEVertexList list;
  list.SetMaterial(material);
  // SetMaterial copies the face values into the list's shader properties: the diffuse green of
  // 0.25 and the shininess of 40.
  EXPECT_EQ(FindMaterialColor(&list.ShaderProperties(), GL_DIFFUSE, {}).y, 0.25f);
  EXPECT_EQ(FindMaterialInt(&list.ShaderProperties(), GL_SHININESS, 0), 40);
  AddRightTriangle(list);
  list.UpdateVertice();
  TMemoryStream stream;
  list.SaveToStream(stream, false);
  stream.SetPosition(0);
  TVEVertexList read;
  // Loading with the engine resolves the stored material back to the same object and rebuilds its
  // properties.
  read.LoadFromStream(stream, &engine);
  EXPECT_EQ(read.Material(), material);
  EXPECT_EQ(FindMaterialInt(&read.ShaderProperties(), GL_SHININESS, 0), 40);
  list.SetMaterial(nullptr);
  // Clearing the material also clears the properties it filled.
  EXPECT_EQ(list.ShaderProperties().Count(), 0);
}

// ApplyReverseTransform must undo TransformPoint under uneven scale, a rotation centre and the YZX
// order.
TEST(LevelVertexList, ReverseTransformUndoesTransformPoint) {
  TVEVertexList list;
  list.Transform = {{1, 2, 3}, {2, 0.5f, 4}, {1, 1, 1}, {30, -45, 60}, {0.5f, 0, 2}};
  list.RotateOrder = TVEVectorOrder::orderYZX;
  const TGLVectorf3 p{0.25f, -3, 2};
  ExpectNear3(list.ApplyReverseTransform(list.TransformPoint(p, true), true), p, 1e-4f, "point");
}

}  // namespace
}  // namespace vesk

namespace vesk {
namespace {

// Checks the three matrix builders against the list's own point transforms over 100 random
// transforms. Only positive scales about the origin are used.
TEST(LevelVertexList, TransformMatricesOverRandomTransforms) {
  std::mt19937 rng(104);
  std::uniform_real_distribution<float> pos(-5, 5), angle(-180, 180), scale(0.25f, 3);
  const auto apply = [](const TGLMatrixf4& m, const TGLVectorf3& p) { return TMatrix4::Mul(m, p); };
  for (int round = 0; round < 100; ++round) {
    TVEVertexList list;  // X, Y, Z order, as the matrices rotate
    TVETransform& t = list.Transform;
    t = {{pos(rng), pos(rng), pos(rng)},
         {scale(rng), scale(rng), scale(rng)},
         {0, 0, 0},
         {angle(rng), angle(rng), angle(rng)},
         {pos(rng), pos(rng), pos(rng)}};
    const TGLVectorf3 p{pos(rng), pos(rng), pos(rng)};
    SCOPED_TRACE(round);
    // The rotation about RotateCenter alone, as the vertex transform rotates.
    ExpectNear3(apply(TVETransform::ToRotationMatrix(t), p), list.RotatePoint(p), 1e-3f, "rotation");
    // Without scale the translation comes first, then the turn about RotateCenter.
    ExpectNear3(apply(TVETransform::ToMatrix(t, false), p),
                Vec3RotateOrdered(Vec3Add(p, t.Translate), t.RotateCenter, t.Rotate, TVEVectorOrder::orderXYZ),
                1e-3f, "matrix");
    // The inverse undoes the vertex transform of the geometry (scale about the origin).
    ExpectNear3(apply(TVETransform::ToInverseMatrix(t, true), list.TransformPoint(p, true)), p, 1e-3f, "inverse");
    ExpectNear3(apply(TVETransform::ToInverseMatrix(t, true), p), list.ApplyReverseTransform(p, true), 1e-3f,
                "reverse");
    // With unit scale, the inverse built without scale must also undo the list's point transform.
    t.Scale = {1, 1, 1};
    ExpectNear3(apply(TVETransform::ToInverseMatrix(t, false), list.TransformPoint(p, true)), p, 1e-3f,
                "inverse without scale");
    if (HasFailure()) break;
  }
  // Identity gives identity matrices.
  const TVETransform id = TVETransform::Identity();
  // The identity transform must give the identity from all three builders.
  for (const TGLMatrixf4& m : {TVETransform::ToMatrix(id, true), TVETransform::ToRotationMatrix(id),
                               TVETransform::ToInverseMatrix(id, true)})
    EXPECT_TRUE(Matrix4Equal(m, TMatrix4::Identity()));
}

// A turn about one axis: the pose matrix (closed form, in double), the
// rotation matrix (elementary matrices) and the point turned step by step
// must hold the very same cosine and sine, or poses and the vertices they
// stand for drift apart by a last bit. Unit vectors bring out the matrix rows
// exactly (products with 0 and 1, sums with 0).
TEST(LevelVertexList, TurnAboutOneAxisGivesTheSameBitsInEveryForm) {
  // The angles cover tiny ones, right angles, values just short of them, negative ones and several
  // turns, so angle reduction is exercised as well.
  const float angles[] = {0.001f, 1, 30, 45, 60, 89.99f, 90, 120, 179.5f, 180, -37.5f, -90, 270, 359, 1000, -12345.6f};
  const TGLVectorf3 units[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (float degrees : angles) {
    for (int axis = 0; axis < 3; ++axis) {
      TVETransform t = TVETransform::Identity();
      // Only one axis turns, so each unit vector picks out a single matrix row.
      t.Rotate[axis] = degrees;
      SCOPED_TRACE(::testing::Message() << degrees << " degrees about axis " << axis);
      const TGLMatrixf4 pose = TVETransform::ToMatrix(t, true), rotation = TVETransform::ToRotationMatrix(t);
      for (const TGLVectorf3& u : units) {
        const TGLVectorf3 stepped = Vec3RotateOrdered(u, {}, t.Rotate, TVEVectorOrder::orderXYZ);
        const TGLVectorf3 byPose = TMatrix4::Mul(pose, u), byRotation = TMatrix4::Mul(rotation, u);
        for (int i = 0; i < 3; ++i) {
          // The test uses exact equality rather than a tolerance, because these forms must share
          // the same cosine and sine.
          EXPECT_EQ(byPose[i], stepped[i]) << "component " << i << " of " << u[0] << u[1] << u[2];
          EXPECT_EQ(byRotation[i], stepped[i]) << "component " << i << " of " << u[0] << u[1] << u[2];
        }
      }
    }
  }
}

}  // namespace
}  // namespace vesk
