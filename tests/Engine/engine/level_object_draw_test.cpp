// Level objects in a shared vertex buffer, on the GL fixture: the vertex
// list's part follows the final vertices and the visibility, and the
// selection outline draws the part's triangles as lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "Engine/view/VECamera.h"
#include "Engine/services/VEIndirectLight.h"
#include "VEGLTestFixture.h"
#include "tests/Engine/foundation/util/linear_growth.h"

namespace vesk {
namespace {

class LevelObjectDrawTest : public test::GLTest {
 protected:
  // Black, with identity projection and model matrices: the view is the clip cube.
  static void ClearWithIdentityMatrices() {
    VERenderState().SetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    VERenderState().SetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  static void AddTriangle(TVELObject& o) {
    for (const TGLVectorf3& p : {TGLVectorf3{-0.5f, -0.5f, 0}, TGLVectorf3{0.5f, -0.5f, 0}, TGLVectorf3{-0.5f, 0.5f, 0}})
      o.Vertice.Add(p, {0, 0, 1});
  }
  // The outline of AddTriangle's triangle moved right by dx pixels: its left
  // edge lies on x = 4 + dx (pixels of a 16-wide target).
  bool LeftEdgeDrawnAt(int dx) const {
    const test::TRGBA white{255, 255, 255, 255};
    return ReadPixel(3 + dx, 7) == white || ReadPixel(4 + dx, 7) == white;
  }
};

TEST_F(LevelObjectDrawTest, PartFollowsTheObjectAndTheOutlineDraws) {
  TVEEngineData engine(nullptr, true);
  {
    TVELObject o(&engine);
    AddTriangle(o);
    o.Apply(false, true);
    TVEVBOPart* part = o.Vertice.VBOPart();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->RowCount(), 3u);
    EXPECT_TRUE(part->Visible);
    ASSERT_NE(o.Vertice.VBO(), nullptr);
    EXPECT_NE(o.Vertice.VBO()->ID(), 0u);
    // Same count: rewritten in place; the run-time matrix reaches the part.
    o.Vertice.Transform.Translate = {0.25f, 0, 0};
    o.Apply(false, true);
    EXPECT_EQ(o.Vertice.VBOPart(), part);
    o.MatTranslate(0, 1, 0);
    EXPECT_TRUE(part->UsesMatrix());
    o.MatReset();
    EXPECT_FALSE(part->UsesMatrix());
    o.SetVisible(false);
    EXPECT_FALSE(part->Visible);
    o.SetVisible(true);
    o.Vertice.Transform.Translate = {};
    o.Apply(false, true);

    ClearWithIdentityMatrices();
    VERenderState().SetColor4f(1, 1, 1, 1);
    o.RenderSelection();
    glFinish();
    // The inside stays clear.
    EXPECT_TRUE(LeftEdgeDrawnAt(0));
    EXPECT_EQ(ReadPixel(6, 6), (test::TRGBA{0, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(14, 14), (test::TRGBA{0, 0, 0, 255}));
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_TRUE(test::StateCacheMismatches().empty());

    // No final vertices: the part goes.
    o.Vertice.Clear();
    o.Apply(false, true);
    EXPECT_EQ(o.Vertice.VBOPart(), nullptr);
  }
}

// Geometry applied while no context is current (a level loaded by a tool or
// a script) calls no GL; its buffer is made from the memory copy at the
// first draw, with the rows as last edited.
TEST_F(LevelObjectDrawTest, BuffersLeftWithoutAContextAreMadeAtTheirFirstDraw) {
  TVEEngineData engine(nullptr, true);
  TVELObject o(&engine);
  AddTriangle(o);
  const auto drawOutline = [&] {
    ClearWithIdentityMatrices();
    VERenderState().SetColor4f(1, 1, 1, 1);
    o.RenderSelection();
    glFinish();
  };
  // Rows added, then rewritten in place, with no context current.
  Context().DoneCurrent();
  o.Apply(false, true);
  o.Vertice.Transform.Translate = {0.25f, 0, 0};  // two pixels to the right
  o.Apply(false, true);
  Context().MakeCurrent();
  TVEVBOPart* part = o.Vertice.VBOPart();
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetVBO()->ID(), 0u);
  EXPECT_TRUE(part->Adapter()->IsUploadPending());
  drawOutline();
  EXPECT_NE(part->GetVBO()->ID(), 0u);
  EXPECT_FALSE(part->Adapter()->IsUploadPending());
  EXPECT_TRUE(LeftEdgeDrawnAt(2));
  EXPECT_FALSE(LeftEdgeDrawnAt(0));

  // A buffer already made, edited with no context current: the edit is not
  // lost, the buffer is made again at the next draw.
  Context().DoneCurrent();
  o.Vertice.Transform.Translate = {};
  o.Apply(false, true);
  Context().MakeCurrent();
  EXPECT_TRUE(part->Adapter()->IsUploadPending());
  drawOutline();
  EXPECT_TRUE(LeftEdgeDrawnAt(0));
  EXPECT_FALSE(LeftEdgeDrawnAt(2));
  EXPECT_TRUE(test::StateCacheMismatches().empty());
}

// Objects built one at a time with the context current, as a program builds
// its scene (applied, then adopted by a parent or by a level's geometry), and
// an object copied with its children: the bytes sent to GL grow with the
// objects, not with their square, and the last object's outline draws from
// its own rows (the others lie outside the view).
TEST_F(LevelObjectDrawTest, ObjectsBuiltOrCopiedWithAContextUploadLinearly) {
  const auto fill = [](TVEEngineData& engine, TVELObject& parent, int n) {
    for (int i = 0; i < n; ++i) {
      auto o = std::make_unique<TVELObject>(&engine);
      AddTriangle(*o);
      if (i + 1 < n) o->Vertice.Transform.Translate = {4, 0, 0};
      o->Apply(false, true);
      parent.AdoptChild(std::move(o));
    }
  };
  // The objects share one buffer; it counts what was sent since the engine data was made.
  const auto uploaded = [](const TVELObject& o) {
    const TVEVBO* vbo = o.Vertice.VBO();
    return vbo ? vbo->UploadedBytes() : 0;
  };
  struct TMade {
    std::unique_ptr<TVELevel> Level;
    std::unique_ptr<TVELObject> Object;
    TVELObject* Parent = nullptr;
    std::uint64_t Bytes = 0;
  };
  const struct {
    const char* Name;
    std::function<void(TVEEngineData& engine, int n, TMade& made)> Make;
  } ways[] = {
      {"adopted by a parent",
       [&](TVEEngineData& engine, int n, TMade& made) {
         made.Object = std::make_unique<TVELObject>(&engine);
         made.Parent = made.Object.get();
         fill(engine, *made.Parent, n);
         made.Bytes = uploaded(*made.Parent->Items(0));
       }},
      {"adopted by a level's geometry",
       [&](TVEEngineData& engine, int n, TMade& made) {
         made.Level = std::make_unique<TVELevel>(&engine);
         made.Parent = &made.Level->Geometry();
         fill(engine, *made.Parent, n);
         made.Bytes = uploaded(*made.Parent->Items(0));
       }},
      {"copied with its children",
       [&](TVEEngineData& engine, int n, TMade& made) {
         TVELObject source(&engine);
         fill(engine, source, n);
         const std::uint64_t before = uploaded(*source.Items(0));
         made.Object = source.Duplicate();
         made.Parent = made.Object.get();
         made.Bytes = uploaded(*made.Parent->Items(0)) - before;
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    test::ExpectLinearGrowth(
        [&](int n) {
          TVEEngineData engine(nullptr, true);
          TMade made;
          way.Make(engine, n, made);
          EXPECT_EQ(made.Parent->Count(), n);
          ClearWithIdentityMatrices();
          VERenderState().SetColor4f(1, 1, 1, 1);
          made.Parent->Items(n - 1)->RenderSelection();
          glFinish();
          EXPECT_TRUE(LeftEdgeDrawnAt(0));
          EXPECT_EQ(ReadPixel(6, 6), (test::TRGBA{0, 0, 0, 255}));
          EXPECT_TRUE(test::StateCacheMismatches().empty());
          return made.Bytes;
        },
        50, 16, "bytes uploaded");
  }
}

TEST_F(LevelObjectDrawTest, CameraGizmoIsThePyramidOfHalfTheFieldOfView) {
  TVEEngineData engine(nullptr, true);
  // Far 0.5 with identity matrices: a 90 degree camera reaches the corners
  // (+-0.35, +-0.35) of the view, a third of the way to its edges.
  const struct {
    double fov;
    bool draws;
  } rows[] = {{90, true}, {200, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fov);
    TVELCamera camera(&engine);
    camera.Camera()->FieldOfView = row.fov;
    camera.Camera()->DepthFar = 0.5f;
    ClearWithIdentityMatrices();
    camera.RenderSelection();
    glFinish();
    int yellow = 0, other = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const test::TRGBA p = ReadPixel(x, y);
        if (p == test::TRGBA{255, 255, 0, 255})
          ++yellow;
        else if (p != test::TRGBA{0, 0, 0, 255})
          ++other;
      }
    EXPECT_EQ(yellow > 0, row.draws);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(ReadPixel(1, 1), (test::TRGBA{0, 0, 0, 255}));    // beyond the far corners
    EXPECT_EQ(ReadPixel(8, 9), (test::TRGBA{0, 0, 0, 255}));    // inside a side, drawn as lines
    EXPECT_EQ(ReadPixel(14, 14), (test::TRGBA{0, 0, 0, 255}));
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_TRUE(test::StateCacheMismatches().empty());
  }
}

// Two cells on the x axis: red on the left, grey on the right, the left one
// reaching its right neighbour.
class TwoCellVolume : public TVEIndirectLightGenerator {
 public:
  TGLVectori3 GridSize() const override { return {2, 1, 1}; }
  TGLVectorf3 CellStep() const override { return Step; }
  TGLVectorf3 Step{};
  bool IsValid(int i, int j, int k) const override { return i < 2 && j == 0 && k == 0; }
  std::uint32_t GetBuildValue(int i, int, int) const override { return i == 0 ? 0x0000FFu : 0x808080u; }
  TGLVectorf3 IndexToPosition(int i, int, int) const override { return {i == 0 ? -0.2f : 0.2f, 0, 0}; }
  std::uint8_t GetHasNeighbour(int i, int, int) const override { return i == 0 ? 1 : 0; }
};

TEST_F(LevelObjectDrawTest, LightLayerGizmoDrawsTheCellsInTheirLight) {
  TVEEngineData engine(nullptr, true);
  TVELIndirectLightLayer object(&engine);
  TVEIndirectLightLayer& layer = *object.Layer();
  layer.VolumeSize = {3, 1, 2};  // the third column holds no cells
  ClearWithIdentityMatrices();
  layer.SetGenerator(std::make_unique<TVEIndirectLightGenerator>());
  object.RenderSelection();  // no volume yet: nothing
  auto volume = std::make_unique<TwoCellVolume>();
  TwoCellVolume& cells = *volume;
  layer.SetGenerator(std::move(volume));
  object.RenderSelection();  // a grid scale of 0: nothing
  glFinish();
  for (int x = 0; x < kSize; ++x) EXPECT_EQ(ReadPixel(x, 8), (test::TRGBA{0, 0, 0, 255})) << x;

  cells.Step = {0.4f, 0.4f, 0.4f};
  // Cells at x = -0.8 and 0.8 of the view, spheres 0.2 wide.
  glScalef(4, 4, 4);
  object.RenderSelection();
  object.RenderSelection();  // the sphere's list is made once
  glFinish();
  const test::TRGBA left = ReadPixel(1, 8);
  EXPECT_EQ(left[0], 255);
  EXPECT_EQ(left[1], 0);
  const test::TRGBA right = ReadPixel(14, 8);
  EXPECT_NEAR(right[0], 128, 2);
  EXPECT_NEAR(right[2], 128, 2);
  // The line to the right neighbour, one grid step long, in (0.1, 0.1, 0.1).
  bool line = false;
  for (int y : {7, 8}) line |= ReadPixel(8, y) == test::TRGBA{26, 26, 26, 255};
  EXPECT_TRUE(line);
  EXPECT_EQ(ReadPixel(8, 2), (test::TRGBA{0, 0, 0, 255}));
  EXPECT_TRUE(test::StateCacheMismatches().empty());
}

// The gizmo's sphere list, destroyed with no context current (a level freed
// after its frame), waits for the context instead of calling GL.
TEST_F(LevelObjectDrawTest, LightLayerSphereListFreedWithNoContextGoesAtTheNextMakeCurrent) {
  TVEEngineData engine(nullptr, true);
  const auto lists = [] {
    std::vector<GLuint> names;
    for (GLuint n = 1; n <= 256; ++n)
      if (glIsList(n)) names.push_back(n);
    return names;
  };
  const std::vector<GLuint> before = lists();
  GLuint sphere = 0;
  {
    TVELIndirectLightLayer object(&engine);
    auto volume = std::make_unique<TwoCellVolume>();
    volume->Step = {0.4f, 0.4f, 0.4f};
    object.Layer()->SetGenerator(std::move(volume));
    object.RenderSelection();
    std::vector<GLuint> after = lists();
    std::erase_if(after, [&](GLuint n) { return std::find(before.begin(), before.end(), n) != before.end(); });
    ASSERT_EQ(after.size(), 1u) << "the gizmo makes one list";
    sphere = after[0];
    Context().DoneCurrent();
  }
  Context().MakeCurrent();
  EXPECT_FALSE(glIsList(sphere));
}

// Light gizmos at the origin with a reach of 0.5: the spot light's cone rim
// and edges, the point light's sphere, each in its colour, as lines.
TEST_F(LevelObjectDrawTest, LightGizmosDrawInTheirColours) {
  TVEEngineData engine(nullptr, true);
  const struct {
    const char* kind;
    test::TRGBA colour;
  } rows[] = {{"spot", {255, 255, 77, 255}}, {"point", {255, 255, 0, 255}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    std::unique_ptr<TVELLight> light;
    if (std::string(row.kind) == "spot")
      light = std::make_unique<TVELSpotLight>(&engine);
    else
      light = std::make_unique<TVELPointLight>(&engine);
    light->UpdateLight();
    light->Light()->LightProp().LinearAttenuation = 0.5f;
    ClearWithIdentityMatrices();
    light->RenderSelection();
    glFinish();
    int coloured = 0, other = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const test::TRGBA p = ReadPixel(x, y);
        // 0.3 of blue rounds either way.
        if (p[0] == row.colour[0] && p[1] == row.colour[1] && std::abs(p[2] - row.colour[2]) <= 1 && p[3] == 255)
          ++coloured;
        else if (p != test::TRGBA{0, 0, 0, 255})
          ++other;
      }
    EXPECT_GT(coloured, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(ReadPixel(0, 0), (test::TRGBA{0, 0, 0, 255}));  // beyond the reach
    GLint mode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(mode[0], GL_FILL);
    EXPECT_TRUE(test::StateCacheMismatches().empty());
  }
}

TEST_F(LevelObjectDrawTest, CreatedMeshesGetTheDefaultMaterial) {
  TVEEngineData engine(nullptr, true);
  TVEMaterial* def = engine.Material().Add("textures/default.mat");
  ASSERT_NE(def, nullptr);
  TVELPrimitivePlane creator(&engine, {});
  std::unique_ptr<TVELObject> plane = creator.CreateObject();
  EXPECT_EQ(plane->Vertice.Material(), def);
  ASSERT_NE(plane->Vertice.VBOPart(), nullptr);
  EXPECT_EQ(plane->Vertice.VBOPart()->RowCount(), 6u);
}

}  // namespace
}  // namespace vesk
