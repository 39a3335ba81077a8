// Level objects: tree, transforms, bounds, events and records, without a GL
// context (objects without engine data draw nothing); records come from
// tests/fixtures/scene/make_level_objects.py.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "level_fixtures.h"
#include "tests/Engine/foundation/util/linear_growth.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELNavMesh.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/renderer/VEFrustum.h"
#include "log_capture.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/component/VEComponent.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {


// Records the events it is sent.
class EventObject : public TVELObject {
 public:
  using TVELObject::TVELObject;
  // Logs each event before passing it to the base, so the base's own handling still runs.
  bool SendEvent(std::string_view event) override {
    Events.emplace_back(event);
    return TVELObject::SendEvent(event);
  }
  // Event names in the order they were received.
  std::vector<std::string> Events;
};

// Makes a child without engine data and hangs it under parent. A parent that owns its children
// frees it, so callers keep only the raw pointer.
TVELObject* NewChild(TVELObject& parent, const std::string& name) {
  auto* child = new TVELObject(nullptr);
  child->SetName(name);
  child->SetParent(&parent);
  return child;
}

void AddQuadFacingZ(TVELObject& o, float z) {
  // Two triangles in the plane z, wound to face +z (normal toward +z).
  const TGLVectorf3 n{0, 0, 1};
  for (const TGLVectorf3& p : {TGLVectorf3{-1, -1, z}, TGLVectorf3{1, -1, z}, TGLVectorf3{1, 1, z},
                               TGLVectorf3{-1, -1, z}, TGLVectorf3{1, 1, z}, TGLVectorf3{-1, 1, z}})
    o.Vertice.Add(p, n);
  o.Apply(false, true);
}

// Registers the level, scene and world-service classes before each test, so records and the class
// list know them.
class LevelObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterWorldServices();
  }
};

TEST_F(LevelObjectTest, EdgeCases) {
  TVELObject root(nullptr);
  TVELObject* a = NewChild(root, "a");
  TVELObject* box1 = NewChild(root, "Box1");
  NewChild(*a, "b");
  // Add of a present child answers its index.
  EXPECT_EQ(root.Add(a), 0);
  EXPECT_EQ(root.Count(), 2);
  // With Box1 taken, Box gives Box2, and Box7 gives Box8 although Box7 is free: counting goes on
  // from a trailing number.
  EXPECT_EQ(root.GetUnusedName("Box"), "Box2");
  EXPECT_EQ(root.GetUnusedName("Box7"), "Box8");
  // An unnamed root adds nothing to the path; once the root is named r, the path of a is r/a.
  EXPECT_EQ(a->GetAbsoluteName(), "a");
  root.SetName("r");
  EXPECT_EQ(a->GetAbsoluteName(), "r/a");
  // Empty parts of a path stay at the same object, so a//b reaches b and an empty path gives the
  // root itself.
  ASSERT_NE(root.FindItem("a//b"), nullptr);
  EXPECT_EQ(root.FindItem("a//b")->Name(), "b");
  EXPECT_EQ(root.FindItem(""), &root);
  // A path through a missing child gives nullptr.
  EXPECT_EQ(root.FindItem("a/x"), nullptr);
  // FindChild searches below the direct children too: b is a child of a.
  EXPECT_EQ(root.FindChild("b"), a->Items(0));
  EXPECT_EQ(root.FindChild("B"), nullptr);  // names compare case-sensitively
  EXPECT_EQ(root.FindChild(""), nullptr);
  // Index 5 lies past the two children and gives nullptr, and Delete(7) answers false.
  EXPECT_EQ(root.Items(5), nullptr);
  EXPECT_FALSE(root.Delete(7));
  // SetParent(nil) takes it out without freeing it.
  box1->SetParent(nullptr);
  EXPECT_EQ(root.Count(), 1);
  EXPECT_EQ(box1->Parent(), nullptr);
  delete box1;

  TVELObject rot(nullptr);
  // 350 plus 30 wraps to 20, not 380.
  rot.Vertice.Transform.Rotate = {350, 0, 0};
  rot.Rotate({30, 0, 0}, {});
  EXPECT_FLOAT_EQ(rot.Vertice.Transform.Rotate.x, 20);

  TGLVectorf4 sphere{1, 2, 3, 4};
  // An object with no vertices sets the sphere to all zeros, dropping what was passed in.
  rot.CalculateBoundingSphere(sphere, true);
  EXPECT_TRUE(Vec4Equal(sphere, {}));

  TVELNullObject null(nullptr);
  TVELSkipObject skip(nullptr);
  NewChild(null, "x");
  NewChild(skip, "x");
  // Children of null and skip objects do not count as geometry; root counts only a, now that box1
  // is gone.
  EXPECT_EQ(null.GetGeometryChildCount(), 0);
  EXPECT_EQ(skip.GetGeometryChildCount(), 0);
  EXPECT_EQ(root.GetGeometryChildCount(), 1);
}

TEST_F(LevelObjectTest, DestroyedObjectsTellTheNearestHook) {
  std::vector<std::string> told;
  TVELObject root(nullptr);
  // The hook sits on root, so every object freed below it reports there.
  root.OnDestroyedObject = [&told](TVELObject& o) { told.push_back("root:" + o.Name()); };
  TVELObject* mid = NewChild(root, "mid");
  NewChild(*mid, "leaf");
  // Delete(0) frees mid, which in turn frees leaf.
  root.Delete(0);
  // mid first (its own destructor), then leaf, each told once to the root.
  EXPECT_EQ(told, (std::vector<std::string>{"root:mid", "root:leaf"}));
  told.clear();
  {
    // An object with no parent has no hook to reach, so nothing is told.
    TVELObject alone(nullptr);
  }
  EXPECT_TRUE(told.empty());
}

TEST_F(LevelObjectTest, VisibilityEvents) {
  EventObject o(nullptr);
  // Setting the value the object already has sends no event.
  o.SetVisible(true);
  EXPECT_TRUE(o.Events.empty());
  o.SetVisible(false);
  // Hiding sends OnGotInvisible before OnVisibleChanged.
  EXPECT_THAT(o.Events, ::testing::ElementsAre("OnGotInvisible", "OnVisibleChanged"));
  EXPECT_FALSE(o.GetVisible());
}

TEST_F(LevelObjectTest, RunTimeMatrixTranslations) {
  TVELObject root(nullptr);
  TVELObject* child = NewChild(root, "c");
  root.Vertice.Transform.Translate = {1, 2, 3};
  child->Vertice.Transform.Translate = {5, 0, 0};
  // The run-time translation moves root from (1,2,3) to (2,2,3). The child's position is (6,0,0):
  // its own Translate plus the parent's run-time move, without the parent's Translate.
  root.MatTranslate(1, 0, 0);
  EXPECT_TRUE(Vec3Equal(root.CurrentPosition(), {2, 2, 3}));
  EXPECT_TRUE(Vec3Equal(child->CurrentPosition(), {6, 0, 0}));
  // MatReset clears the run-time move, both for root and for the child's view of it.
  root.MatReset();
  EXPECT_TRUE(Vec3Equal(root.CurrentPosition(), {1, 2, 3}));
  EXPECT_TRUE(Vec3Equal(child->CurrentPosition(), {5, 0, 0}));

  // MoveBy with false moves only root's run-time matrix, and with true the child follows, to
  // (5,0,2). MatReset undoes both moves, so neither touches Translate.
  root.MoveBy({0, 1, 0}, false);
  EXPECT_TRUE(Vec3Equal(root.CurrentPosition(), {1, 3, 3}));
  EXPECT_TRUE(Vec3Equal(child->CurrentPosition(), {5, 0, 0}));
  root.MoveBy({0, 0, 2}, true);
  EXPECT_TRUE(Vec3Equal(root.CurrentPosition(), {1, 3, 5}));
  EXPECT_TRUE(Vec3Equal(child->CurrentPosition(), {5, 0, 2}));
  root.MatReset();
  EXPECT_TRUE(Vec3Equal(root.CurrentPosition(), {1, 2, 3}));
  EXPECT_TRUE(Vec3Equal(child->CurrentPosition(), {5, 0, 0}));
  // No run-time matrix is left, but the object stays marked as changed.
  EXPECT_FALSE(root.RunTimeMatrixSet());
  EXPECT_TRUE(root.HasChanged());
}

TEST_F(LevelObjectTest, ApplyVisitsChildrenLastToFirst) {
  // Logs each Apply by name before running the base Apply, which visits the children.
  struct Recorder : TVELObject {
    Recorder(std::vector<std::string>& log, std::string name) : TVELObject(nullptr), Log(log) { SetName(name); }
    void Apply(bool keep, bool update) override {
      Log.push_back(Name());
      TVELObject::Apply(keep, update);
    }
    std::vector<std::string>& Log;
  };
  std::vector<std::string> log;
  Recorder root(log, "root");
  for (const char* n : {"1", "2", "3"}) (new Recorder(log, n))->SetParent(&root);
  root.Apply(true, true);
  // The parent comes first, then its children from last to first.
  EXPECT_THAT(log, ::testing::ElementsAre("root", "3", "2", "1"));
}

TEST_F(LevelObjectTest, NearestFrontFacingHit) {
  TVELObject root(nullptr);
  TVELObject* far = NewChild(root, "far");
  TVELObject* near = NewChild(root, "near");
  TVELObject* back = NewChild(root, "back");
  AddQuadFacingZ(*far, 0);
  AddQuadFacingZ(*near, 2);
  // Facing away from the ray: never hit, although nearest.
  const TGLVectorf3 n{0, 0, -1};
  // Wound (-1,-1),(1,1),(1,-1) with normal -z, so it faces the ray's end, not its start.
  for (const TGLVectorf3& p : {TGLVectorf3{-1, -1, 4}, TGLVectorf3{1, 1, 4}, TGLVectorf3{1, -1, 4}}) back->Vertice.Add(p, n);
  back->Apply(false, true);
  // The ray from z 10 downward meets back at z 4 first, but that triangle faces away, so near at z
  // 2 wins over far at z 0.
  EXPECT_EQ(root.GetNearestIntersection({0.2f, 0.1f, 10}, {0.2f, 0.1f, -10}), near);
  // At (5,5) the ray passes outside every quad, since each spans -1 to 1.
  EXPECT_EQ(root.GetNearestIntersection({5, 5, 10}, {5, 5, -10}), nullptr);
  // The sphere sits at the origin with radius 1. Going from z 5 towards z 4 counts as a hit
  // although the end stops short, so the second point gives only the direction. Going towards z 6
  // points away and misses, and starting inside, at z 0.5, hits.
  EXPECT_TRUE(RayCutsSphere({0, 0, 0, 1}, {0, 0, 5}, {0, 0, 4}));
  EXPECT_FALSE(RayCutsSphere({0, 0, 0, 1}, {0, 0, 5}, {0, 0, 6}));
  EXPECT_TRUE(RayCutsSphere({0, 0, 0, 1}, {0, 0, 0.5f}, {0, 0, 6}));
}

// Picking hits objects where they are drawn: through their run-time matrix.
TEST_F(LevelObjectTest, PickingFollowsRunTimeMoves) {
  // The ground quad is at z 0 and the ball quad at BallZ, both spanning -1 to 1 in x and y, and
  // the ray runs from 10 above Through to 10 below it. Raised: the ball at -2 is under the ground
  // until moved up 4, to 2. Scaled: 3 times in x covers x 2.5. Moved back: MatReset returns the
  // ball to its place above the ground.
  const struct {
    const char* Name;
    float BallZ;  // the ball's quad, before the run-time move
    std::function<void(TVELObject&)> Move;
    TGLVectorf3 Through;  // the ray goes straight down through it
    const char* Hit;
  } cases[] = {
      {"raised from below the ground", -2, [](TVELObject& b) { b.MatTranslate(0, 0, 4); }, {0.2f, 0.1f, 0}, "ball"},
      {"moved aside: its old place", 2, [](TVELObject& b) { b.MatTranslate(10, 0, 0); }, {0.2f, 0.1f, 0}, "ground"},
      {"moved aside: its new place", 2, [](TVELObject& b) { b.MatTranslate(10, 0, 0); }, {10.2f, 0.1f, 0}, "ball"},
      {"scaled up", 2, [](TVELObject& b) { b.MatMultiply(TMatrix4::Scale({3, 3, 1})); }, {2.5f, 0.1f, 0}, "ball"},
      {"moved back", 2, [](TVELObject& b) { b.MatTranslate(10, 0, 0); b.MatReset(); }, {0.2f, 0.1f, 0}, "ball"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVELObject root(nullptr);
    TVELObject* ground = NewChild(root, "ground");
    TVELObject* ball = NewChild(root, "ball");
    AddQuadFacingZ(*ground, 0);
    AddQuadFacingZ(*ball, c.BallZ);
    c.Move(*ball);
    const TVELObject* hit = root.GetNearestIntersection(Vec3Add(c.Through, {0, 0, 10}), Vec3Add(c.Through, {0, 0, -10}));
    EXPECT_EQ(hit ? hit->Name() : "nothing", c.Hit);
  }
}

// An object's own IntersectLine answers where it is drawn, as picking does:
// the line goes through its run-time matrix, and the hit point is the drawn one.
TEST_F(LevelObjectTest, IntersectLineMeetsTheObjectWhereItIsDrawn) {
  // Scale 0 on x flattens the quad into a line, which a vertical line cannot hit. Scaled by 3, the
  // quad covers x 2.5 and the hit keeps z 0.
  const struct {
    const char* Name;
    std::function<void(TVELObject&)> Move;
    TGLVectorf3 Through;  // the line goes straight down through it
    bool Hit;
    float HitZ;
  } cases[] = {
      {"not moved", [](TVELObject&) {}, {0.2f, 0.1f, 0}, true, 0},
      {"raised: its drawn place", [](TVELObject& o) { o.MatTranslate(0, 0, 2); }, {0.2f, 0.1f, 0}, true, 2},
      {"moved aside: its old place", [](TVELObject& o) { o.MatTranslate(10, 0, 0); }, {0.2f, 0.1f, 0}, false, 0},
      {"moved aside: its new place", [](TVELObject& o) { o.MatTranslate(10, 0, 0); }, {10.2f, 0.1f, 0}, true, 0},
      {"scaled up", [](TVELObject& o) { o.MatMultiply(TMatrix4::Scale({3, 3, 1})); }, {2.5f, 0.1f, 0}, true, 0},
      {"flattened: drawn as nothing", [](TVELObject& o) { o.MatMultiply(TMatrix4::Scale({0, 1, 1})); },
       {0.2f, 0.1f, 0}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVELObject root(nullptr);
    TVELObject* quad = NewChild(root, "quad");
    AddQuadFacingZ(*quad, 0);
    c.Move(*quad);
    const TGLVectorf3 start = Vec3Add(c.Through, {0, 0, 10}), end = Vec3Add(c.Through, {0, 0, -10});
    TGLVectorf3 hit{};
    // ASSERT, so that a wrong hit flag does not go on to compare an unset hit point.
    ASSERT_EQ(quad->IntersectLine(start, end, hit), c.Hit);
    EXPECT_EQ(root.GetNearestIntersection(start, end), c.Hit ? quad : nullptr);
    if (c.Hit) {
      // The hit is the drawn point at the line's x and y and the drawn z, e.g. 2 when raised.
      EXPECT_TRUE(Vec3SameValue(hit, TGLVectorf3{c.Through.x, c.Through.y, c.HitZ}, 1e-5f));
    }
  }
}

// One parent taking many children (adopted, read from its record, copied)
// looks at a bounded number of list entries per child, and still lists a
// child once.
TEST_F(LevelObjectTest, TakingManyChildrenGrowsLinearly) {
  // A parent with n children adopted through AdoptChild.
  const auto filled = [](int n) {
    auto parent = std::make_unique<TVELObject>(nullptr);
    for (int i = 0; i < n; ++i) parent->AdoptChild(std::make_unique<TVELObject>(nullptr));
    return parent;
  };
  const struct {
    const char* Name;
    std::function<std::unique_ptr<TVELObject>(int n, std::uint64_t& work)> Make;
  } ways[] = {
      {"adopted",
       [&](int n, std::uint64_t& work) {
         // ListSteps counts the child-list entries looked at; only the difference over the
         // measured work is kept.
         const std::uint64_t before = TVELObject::ListSteps();
         auto parent = filled(n);
         work = TVELObject::ListSteps() - before;
         return parent;
       }},
      {"read from its record",
       [&](int n, std::uint64_t& work) {
         TMemoryStream s;
         // The record is written before counting starts, so only the read is measured.
         filled(n)->SaveToStream(s, false);
         s.SetPosition(0);
         const std::uint64_t before = TVELObject::ListSteps();
         auto parent = TVELObject::FromStream(s, nullptr, nullptr);
         work = TVELObject::ListSteps() - before;
         return parent;
       }},
      {"copied",
       [&](int n, std::uint64_t& work) {
         const auto source = filled(n);
         const std::uint64_t before = TVELObject::ListSteps();
         auto parent = source->Duplicate();
         work = TVELObject::ListSteps() - before;
         return parent;
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    // The helper runs the lambda for growing n and expects the returned work to grow linearly; the
    // +1 keeps that value above zero.
    test::ExpectLinearGrowth(
        [&](int n) {
          std::uint64_t work = 0;
          const auto parent = way.Make(n, work);
          EXPECT_EQ(parent->Count(), n);
          // Listed once: adding a child again or setting its parent again keeps one entry.
          TVELObject* first = parent->Items(0);
          EXPECT_EQ(parent->Add(first), 0);
          first->SetParent(parent.get());
          EXPECT_EQ(parent->Count(), n);
          // Setting the parent again moves the first child to the end of the list, index n-1,
          // without a second entry.
          EXPECT_EQ(parent->IndexOf(first), n - 1);
          return work + 1;
        },
        100, 16, "child-list entries looked at");
  }
}

// Children with geometry freed one at a time with no level (Delete(0) until
// empty, or each child freed itself from either end of its parent's list):
// the list entries looked at and the parts written again in the shared
// buffer grow with the children, and the children left keep their rows.
TEST_F(LevelObjectTest, FreeingChildrenOneByOneGrowsLinearly) {
  // Engine data with no level, so the freed children touch only their parent's list and the shared
  // buffer.
  TVEEngineData engine(nullptr, true);
  ASSERT_EQ(engine.Level, nullptr);
  const struct {
    const char* Name;
    std::function<void(TVELObject& parent)> FreeOne;
  } ways[] = {
      {"Delete(0)", [](TVELObject& parent) { parent.Delete(0); }},
      {"freed front first", [](TVELObject& parent) { delete parent.Items(0); }},
      {"freed back first", [](TVELObject& parent) { delete parent.Items(parent.Count() - 1); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    test::ExpectLinearGrowth(
        [&](int n) {
          auto parent = std::make_unique<TVELObject>(&engine);
          // Each child holds one triangle at its own x, giving every child its own part in the
          // shared buffer.
          for (int i = 0; i < n; ++i) {
            auto child = std::make_unique<TVELObject>(&engine);
            const float x = static_cast<float>(i);
            for (const TGLVectorf3& p : {TGLVectorf3{x, 0, 0}, TGLVectorf3{x + 1, 0, 0}, TGLVectorf3{x, 1, 0}})
              child->Vertice.Add(p, {0, 0, 1});
            child->Apply(false, true);
            parent->AdoptChild(std::move(child));
          }
          // The adapter of the first child's part; its VBO is where the remaining child's rows are
          // read below.
          TVEVBOAdapter& adapter = *parent->Items(0)->Vertice.VBOPart()->Adapter();
          const std::uint64_t before = TVELObject::ListSteps() + adapter.Rewrites();
          while (parent->Count() > 1) way.FreeOne(*parent);
          const std::uint64_t work = TVELObject::ListSteps() + adapter.Rewrites() - before;
          // The child left still finds its own rows.
          const TVEVBOPart& part = *parent->Items(0)->Vertice.VBOPart();
          const TVEVBO& vbo = *adapter.VBO();
          // The Vertex column's definition gives the byte offset of the position within a row.
          const TVEVBOElement& e =
              vbo.GetColumnDefinition(static_cast<std::uint32_t>(vbo.KindIndex(TVEVBOElementKind::Vertex)));
          float x = -1;
          // Reads the x of the remaining child's first row straight from the buffer: row FirstRow
          // times RowSize, plus the column offset.
          std::memcpy(&x, vbo.Data() + part.FirstRow() * vbo.RowSize() + e.Offset, sizeof x);
          // It must equal the child's first final vertex, so the part still points at its own rows
          // after the others were freed.
          EXPECT_EQ(x, parent->Items(0)->Vertice.Final().GetItem(0)->Position.x);
          return work + 1;
        },
        100, 16, "list entries looked at and parts written again");
  }
}

TEST_F(LevelObjectTest, ChangedKeepsThePreviousSphere) {
  TVELObject o(nullptr);
  AddQuadFacingZ(o, 0);
  // Changed computes the current sphere into slot 1.
  o.Changed();
  const TGLVectorf4 before = o.BoundingSphere[1];
  o.MatTranslate(100, 0, 0);
  o.Changed();
  // A second Changed keeps the previous sphere in slot 2 and computes slot 1 at the moved place,
  // 100 further along x.
  EXPECT_TRUE(Vec4Equal(o.BoundingSphere[2], before));
  EXPECT_FLOAT_EQ(o.BoundingSphere[1].x, before.x + 100);
}

TEST_F(LevelObjectTest, InFrustumAtTheCurrentOrThePreviousPlace) {
  // Looking down -z from the origin, from 0.1 to 100; the quad's sphere has radius sqrt(2).
  TVEFrustum frustum;
  frustum.CalcFrustumFromMatrices(PerspectiveMatrix(60, 1, 0.1, 100), TMatrix4::Identity());
  TVELObject o(nullptr);
  AddQuadFacingZ(o, 0);
  struct Step {
    float dz;  // run-time translation before Changed
    bool inside;
  };
  const Step steps[] = {
      {-5, true},    // ahead
      {60, true},    // now behind the viewer, but it was ahead a moment ago
      {0, false},    // behind at both places
      {-255, false}, // beyond the far plane, coming from behind
      {99, true},    // at -101: the sphere touches the far plane
  };
  // The translations add up, so the quad's centre goes to z -5, 55, 55, -200 and -101. Each
  // Changed keeps the previous sphere, and the object counts as in the frustum when either sphere
  // is.
  for (const Step& step : steps) {
    o.MatTranslate(0, 0, step.dz);
    o.Changed();
    EXPECT_EQ(o.IsInFrustum(frustum), step.inside) << "z " << o.BoundingSphere[1].z;
  }
}

TEST_F(LevelObjectTest, InternalFindChildByClassDepthFirst) {
  TVELObject root(nullptr);
  TVELObject* a = NewChild(root, "a");
  auto* null = new TVELNullObject(nullptr);
  null->SetParent(a);
  auto* inner = new TVEMapSector(nullptr);
  inner->SetParent(null);
  auto* skip = new TVELSkipObject(nullptr);
  skip->SetParent(&root);
  (new TVEMapSector(nullptr))->SetParent(&root);
  // Every child is a TVELObject, so the first child, a, matches.
  EXPECT_EQ(root.InternalFindChild<TVELObject>(), a);
  // A child's own children come before its next sibling; derived classes match.
  EXPECT_EQ(root.InternalFindChild<TVELGroupObject>(), null);
  // skip, root's second child, is found although a sector follows it.
  EXPECT_EQ(root.InternalFindChild<TVELSkipObject>(), skip);
  // inner, deep under a's null object, comes before the sector that is root's third child.
  EXPECT_EQ(root.InternalFindChild<TVEMapSector>(), inner);
  EXPECT_EQ(root.InternalFindChild<TVEMapPortal>(), nullptr);
  // The object itself is not a candidate.
  EXPECT_EQ(null->InternalFindChild<TVELNullObject>(), nullptr);
  EXPECT_EQ(a->InternalFindChild<TVEMapSector>(), inner);
}

TEST_F(LevelObjectTest, MatRotateTurnsAboutTheObjectPlusCentre) {
  struct Case {
    TGLVectorf3 translate, centre, angles;
  };
  const Case cases[] = {
      {{1, 2, 3}, {0, 0, 0}, {0, 0, 90}},
      {{0, 0, 0}, {1, 0, 0}, {0, 180, 0}},
      {{1, 2, 3}, {-2, 0.5f, 1}, {30, 0, 45}},  // two axes: the centre must stay put
      {{-4, 1, 0}, {1, 1, 1}, {20, -35, 70}},
  };
  for (const Case& c : cases) {
    TVELObject o(nullptr);
    TVELObject* child = NewChild(o, "c");
    o.Vertice.Transform.Translate = c.translate;
    child->Vertice.Transform.Translate = {5, 0, 0};
    // MatRotate turns about Translate plus centre, using the x, y and z angles.
    o.MatRotate(c.centre, c.angles.x, c.angles.y, c.angles.z);
    // The pivot is (1,2,3) in the first case and (1,0,0) in the second.
    const TGLVectorf3 pivot = Vec3Add(c.translate, c.centre);
    const auto expectAt = [&](const TGLVectorf3& got, const TGLVectorf3& want, const char* what) {
      EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
      EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
      EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
    };
    // The matrix must leave the pivot where it is, also when two or three axes turn.
    expectAt(TMatrix4::Mul(o.RunTimeMatrix, pivot), pivot, "pivot");
    // The object's Translate turns about the pivot in x, y, z order, and the child's (5,0,0) turns
    // about the same pivot.
    expectAt(o.CurrentPosition(), Vec3RotateOrdered(c.translate, pivot, c.angles, TVEVectorOrder::orderXYZ),
             "object");
    expectAt(child->CurrentPosition(), Vec3RotateOrdered({5, 0, 0}, pivot, c.angles, TVEVectorOrder::orderXYZ),
             "child");
    EXPECT_TRUE(o.RunTimeMatrixSet());
    // The turn marks the child as changed too.
    EXPECT_TRUE(child->HasChanged());
  }
}

// Vertices in order, with their normals; a winding that agrees with the normal.
struct Corner {
  // Position and normal of one vertex, in the primitive's order.
  TGLVectorf3 p, n;
};

// Lists each vertex of the primitive in order, with its normal.
std::vector<Corner> Corners(const TVEPrimitive& primitive) {
  std::vector<Corner> out;
  for (const TVEVertex* v : primitive.Vertices()) out.push_back({v->Position, v->Normal});
  return out;
}

// Positions must match exactly, and normals within 1e-6 on each axis.
void ExpectCorners(const std::vector<Corner>& got, const std::vector<Corner>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(Vec3Equal(got[i].p, want[i].p)) << "position " << i;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i].n[k], want[i].n[k], 1e-6f) << "normal " << i;
  }
}

TEST_F(LevelObjectTest, InvertVerticeOrderTurnsEveryWholeTriangle) {
  const TGLVectorf3 n{0, 0, 1}, m{0, 1, 0};
  // Three vertices facing +z make one triangle; the two after them, facing +y, make none.
  const std::vector<Corner> five{{{0, 0, 0}, n}, {{1, 0, 0}, n}, {{0, 1, 0}, n}, {{5, 5, 5}, m}, {{6, 6, 6}, m}};
  TVELObject o(nullptr);
  for (const Corner& c : five) o.Vertice.Add(c.p, c.n);
  o.InvertVerticeOrder();
  const TGLVectorf3 back{0, 0, -1};
  // The triangle's last two corners swap and face the other way; the two
  // vertices after it make no triangle and stay as they were.
  const std::vector<Corner> want{{{0, 0, 0}, back}, {{0, 1, 0}, back}, {{1, 0, 0}, back}, five[3], five[4]};
  // Both the base and the final vertices change.
  ExpectCorners(Corners(o.Vertice.Base()), want);
  ExpectCorners(Corners(o.Vertice.Final()), want);

  TVELObject single(nullptr);
  // A single vertex makes no triangle, so it stays as it was, normal included.
  single.Vertice.Add(TGLVectorf3{1, 2, 3}, n);
  single.InvertVerticeOrder();
  ExpectCorners(Corners(single.Vertice.Base()), {{{1, 2, 3}, n}});
}

TEST_F(LevelObjectTest, MirrorKeepsFacesFacingOutward) {
  const TGLVectorf3 a{1, 2, 3}, b{3, 2, 3}, c{1, 4, 3.5f};
  // The normal follows the winding a, b, c, so the two agree before mirroring.
  const TGLVectorf3 normal = Vec3Normalize(Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a)));
  struct Case {
    bool x, y, z;
    // Only the first flag set, in x, y, z order, is applied: with all three set only x is
    // mirrored, and with y and z set only y is.
    int axis;  // the one that counts
  };
  for (const Case& k : {Case{true, false, false, 0}, Case{false, true, false, 1}, Case{false, false, true, 2},
                        Case{true, true, true, 0}, Case{false, true, true, 1}}) {
    TVELObject o(nullptr);
    for (const TGLVectorf3& p : {a, b, c}) o.Vertice.Add(p, normal);
    o.Mirror(k.x, k.y, k.z);
    const auto flip = [&](TGLVectorf3 v) {
      v[k.axis] = -v[k.axis];
      return v;
    };
    // Mirroring one axis turns the faces inside out, so b and c swap places and the normal is
    // mirrored too.
    const std::vector<Corner> want{{flip(a), flip(normal)}, {flip(c), flip(normal)}, {flip(b), flip(normal)}};
    SCOPED_TRACE(k.axis);
    ExpectCorners(Corners(o.Vertice.Base()), want);
    ExpectCorners(Corners(o.Vertice.Final()), want);
    // The mirrored winding agrees with the mirrored normal.
    const std::vector<Corner> got = Corners(o.Vertice.Base());
    // The cross product of the first two edges points along the normal.
    EXPECT_GT(Vec3Dot(Vec3Cross(Vec3Sub(got[1].p, got[0].p), Vec3Sub(got[2].p, got[0].p)), got[0].n), 0);
  }
}

TEST_F(LevelObjectTest, UpdateMaterialPreparesTheShaderLibraryOnce) {
  TVEEngineData engine{nullptr, true};
  TVEShaderLib& shaders = engine.Shader();
  // Starts with empty defines, the case in which preparing the material sets up the library.
  shaders.ShaderDefines().Clear();
  TVEMaterial* material = engine.Material().Add("Chrome");
  ASSERT_NE(material, nullptr);
  TVELObject o(&engine);
  o.SetMaterial(material);
  // CheckMaterial applies the object's material and prepares the shader library.
  o.CheckMaterial();
  EXPECT_EQ(o.AppliedMaterial(), material);
  // Empty defines: quality 2 and the defines built from it.
  EXPECT_EQ(shaders.Quality, 2);
  const int built = shaders.ShaderDefines().Count();
  EXPECT_GT(built, 0);
  // Defines present: left alone.
  shaders.Quality = 3;
  o.UpdateMaterial(material);
  EXPECT_EQ(shaders.Quality, 3);
  EXPECT_EQ(shaders.ShaderDefines().Count(), built);
  // UpdateMaterial(nullptr) clears the applied material.
  o.UpdateMaterial(nullptr);
  EXPECT_EQ(o.AppliedMaterial(), nullptr);

  // Apply after an edit prepares the material; Apply after loading does not.
  TVELObject edited(&engine);
  edited.Vertice.SetMaterial(material);
  edited.Apply(true, true);
  // Apply(true, true), the after-loading form, leaves the material unapplied, while Apply(false,
  // true) applies it.
  EXPECT_EQ(edited.AppliedMaterial(), nullptr);
  edited.Apply(false, true);
  EXPECT_EQ(edited.AppliedMaterial(), material);

  // Without engine data there is no library to prepare.
  TVELObject loose(nullptr);
  loose.UpdateMaterial(material);
  // Without engine data the material is still applied.
  EXPECT_EQ(loose.AppliedMaterial(), material);
}

TEST_F(LevelObjectTest, AssignCopiesAllButIdentity) {
  TVELObject source(nullptr);
  source.SetName("src");
  source.StoredValue = 9;
  source.UseSeperateVBO = true;
  source.OwnsChildren = false;
  source.Attributes.SetAsString("k", "v");
  source.Vertice.Transform.Translate = {1, 2, 3};
  // A run-time move on the source that the copy must not take.
  source.MatTranslate(1, 1, 1);
  TVECollisionPoint entry;
  // The source becomes the entry's owner.
  source.SetCollisionEntry(&entry);
  NewChild(source, "kid");
  TVELObject copy(nullptr);
  copy.Assign(source);
  EXPECT_EQ(copy.Name(), "src");
  EXPECT_EQ(copy.StoredValue, 9u);
  EXPECT_TRUE(copy.UseSeperateVBO);
  EXPECT_FALSE(copy.OwnsChildren);
  EXPECT_EQ(copy.Attributes.GetCount(), 1);
  EXPECT_TRUE(Vec3Equal(copy.Vertice.Transform.Translate, {1, 2, 3}));
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy.Items(0)->Name(), "kid");
  EXPECT_EQ(copy.Items(0)->Parent(), &copy);
  // Identity stays with the source: the copy gets a new GUID, an identity run-time matrix and no
  // collision entry, and the entry still names the source.
  EXPECT_FALSE(VEUniqueID::Equal(copy.GUID(), source.GUID()));
  EXPECT_TRUE(Matrix4Equal(copy.RunTimeMatrix, TMatrix4::Identity()));
  EXPECT_EQ(copy.CollisionEntry(), nullptr);
  EXPECT_EQ(entry.Owner, &source);
  source.SetCollisionEntry(nullptr);  // the copy of the children list is not owned
  source.OwnsChildren = true;
}

// A copy keeps every object's OwnsChildren, the copied children's too, so a
// copied tree saves the flags its source's record held.
TEST_F(LevelObjectTest, AssignCopiesOwnsChildrenAtEveryLevel) {
  // All four combinations of the top and middle flags, each copied into an object whose own flag
  // starts both false and true.
  for (const bool top : {false, true})
    for (const bool middle : {false, true}) {
      SCOPED_TRACE(std::string("top ") + (top ? "1" : "0") + ", middle " + (middle ? "1" : "0"));
      TVELObject source(nullptr);
      source.OwnsChildren = top;
      auto kid = std::make_unique<TVELObject>(nullptr);
      kid->SetName("kid");
      kid->OwnsChildren = middle;
      auto grandkid = std::make_unique<TVELObject>(nullptr);
      grandkid->SetName("grandkid");
      grandkid->OwnsChildren = !middle;
      kid->AdoptChild(std::move(grandkid));
      source.AdoptChild(std::move(kid));
      for (const bool before : {false, true}) {
        TVELObject copy(nullptr);
        // The copy's own flag is overwritten with the source's.
        copy.OwnsChildren = before;
        copy.Assign(source);
        EXPECT_EQ(copy.OwnsChildren, top);
        ASSERT_NE(copy.FindItem("kid"), nullptr);
        EXPECT_EQ(copy.FindItem("kid")->OwnsChildren, middle);
        ASSERT_NE(copy.FindItem("kid/grandkid"), nullptr);
        EXPECT_EQ(copy.FindItem("kid/grandkid")->OwnsChildren, !middle);
        // The copies are the copy's own whatever the flag: freed with it.
        EXPECT_TRUE(copy.OwnsChild(copy.Items(0)));
      }
    }
}

TEST_F(LevelObjectTest, CollisionEntryOwnerAndMove) {
  TVELObject o(nullptr);
  TVECollisionSphere first;
  TVECollisionAABB second;
  o.SetCollisionEntry(&first);
  // Setting an entry makes the object its owner.
  EXPECT_EQ(first.Owner, &o);
  first.MoveBy({2, 0, 0});
  EXPECT_TRUE(Vec3Equal(o.CurrentPosition(), {4, 0, 0}));  // offset by 2, then translated by 2
  // Replacing the entry detaches the old one, leaving it with no owner and no move callback.
  o.SetCollisionEntry(&second);
  EXPECT_EQ(first.Owner, nullptr);
  EXPECT_FALSE(first.OnMove);
  EXPECT_EQ(second.Owner, &o);
  o.SetCollisionEntry(nullptr);
}

// ---- editor description


TEST_F(LevelObjectTest, EditorDescription) {
  TVELObject o(nullptr);
  AddQuadFacingZ(o, 0);
  // A shader property named gloss, which is listed under Material Properties as a Float.
  auto gloss = std::make_unique<TVEShaderFloat>();
  gloss->VariableName = "gloss";
  o.Vertice.ShaderProperties().Add(std::move(gloss));
  test::TVERecordingPropertyEditor editor;
  o.PublishProperties(nullptr, editor);
  const std::vector<std::string> lines = editor.Lines();
  using ::testing::Contains;
  // The quad object publishes all its categories, including the Transform/Advanced group.
  for (const char* line :
       {"category Base 1", "property Base/Name 0 String", "category Components 1",
        "property Components/Components 0 TVEScriptComponentList",
        "property Components/Components Prefabs 0 TVEComponentPrefabObjectList",
        "property Components/Attributes 0 TVEAttributeList", "category Rendering 1",
        "property Rendering/Material 0 TVEMaterial", "property Rendering/Visible 0 Boolean",
        "property Rendering/Static 0 Boolean", "property Rendering/Template 0 Boolean",
        "property Rendering/Vertex Color 0 Boolean", "property Rendering/Include tangent 0 Boolean",
        "category Collision 1", "property Collision/Types 0 TVECollisionTypes", "category Transform 1",
        "property Transform/Translate 0 Vec3", "property Transform/Rotate 0 Vec3", "property Transform/Scale 0 Vec3",
        "group Transform/Advanced 0", "property Transform/Advanced/RotateCenter 0 Vec3",
        "property Transform/Advanced/ScaleCenter 0 Vec3", "property Transform/Rotate Order 0 TVEVectorOrder",
        "category Texture 0", "property Texture/Translate 0 Vec3", "category Material Properties 1",
        "property Material Properties/gloss 0 Float"})
    EXPECT_THAT(lines, Contains(line));

  // A change goes through its routine: a new translation moves the final vertices.
  const test::TRecordedEntry* translate = editor.Find("Transform/Translate");
  ASSERT_NE(translate, nullptr);
  *static_cast<TGLVectorf3*>(translate->Value) = {0, 0, 5};
  // Translating the quad at z 0 by 5 puts its first final vertex at z 5.
  translate->Setter();
  EXPECT_FLOAT_EQ(o.Vertice.GetFinalItem(0)->Position.z, 5);
  const test::TRecordedEntry* name = editor.Find("Base/Name");
  *static_cast<std::string*>(name->Value) = "renamed";
  // The name entry renames the object through its Setter.
  name->Setter();
  EXPECT_EQ(o.Name(), "renamed");

  // Null and skip objects remove the rendering, collision, transform, texture and scripting
  // categories and show only Base and Components.
  for (bool skip : {false, true}) {
    std::unique_ptr<TVELObject> plain =
        skip ? std::unique_ptr<TVELObject>(new TVELSkipObject(nullptr)) : std::make_unique<TVELNullObject>(nullptr);
    test::TVERecordingPropertyEditor groupEditor;
    plain->PublishProperties(nullptr, groupEditor);
    // ShownLines must no longer hold the removed categories, while the remove lines themselves are
    // in Lines.
    const std::vector<std::string> shown = groupEditor.ShownLines();
    EXPECT_THAT(shown, Contains("category Base 1"));
    EXPECT_THAT(shown, Contains("category Components 1"));
    for (const char* gone : {"Rendering", "Collision", "Transform", "Texture", "Scripting"})
      EXPECT_THAT(groupEditor.Lines(), Contains(std::string("remove ") + gone)) << skip;
    EXPECT_THAT(shown, ::testing::Not(Contains("category Rendering 1")));
    EXPECT_THAT(shown, ::testing::Not(Contains("property Transform/Translate 0 Vec3")));
  }
}

// ---- records

TEST_F(LevelObjectTest, RegistryOrderAndUnknownClass) {
  const TVELObjectClassList& list = TVELObjectClassList::Instance();
  ASSERT_GE(list.Count(), 3);
  // The base classes come first, in registration order.
  EXPECT_EQ(list.Items(0)->Name, "TVELObject");
  EXPECT_EQ(list.Items(1)->Name, "TVELNullObject");
  EXPECT_EQ(list.Items(2)->Name, "TVELSkipObject");
  // Registering again keeps each class at its index.
  RegisterLevelObjectClasses();
  EXPECT_EQ(list.IndexOf("TVELSkipObject"), 2);

  TMemoryStream stream(test::LevelFixture("unknown_class.bin"));
  try {
    TVELObject::FromStream(stream, nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EVEException& e) {
    // The message names the class the record asks for.
    EXPECT_STREQ(e.what(), "Unknown level object class: TVELBogus");
  }
}

TEST_F(LevelObjectTest, TreeRoundTrip) {
  const std::string bytes = test::LevelFixture("tree.bin");
  TMemoryStream stream(bytes);
  std::unique_ptr<TVELObject> root = TVELObject::FromStream(stream, nullptr, nullptr);
  // The read consumes the whole record.
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  ASSERT_EQ(root->Count(), 2);
  EXPECT_EQ(root->Name(), "root");
  TVELObject* a = root->Items(0);
  TVELObject* b = root->Items(1);
  EXPECT_EQ(a->Name(), "a");
  EXPECT_EQ(b->Name(), "b");
  EXPECT_STREQ(b->ClassName(), "TVELNullObject");
  EXPECT_EQ(VEUniqueID::ToString(a->GUID()), "{11111111-2222-3333-4455-66778899AABB}");
  EXPECT_EQ(a->StoredValue, 7u);
  EXPECT_TRUE(b->UseSeperateVBO);
  EXPECT_EQ(a->Attributes.AsString("kind", ""), "door");
  EXPECT_EQ(a->Vertice.Count(), 3);
  ASSERT_EQ(b->Components()->Count(), 1);
  const TVEPropertyList& props = b->Components()->Items(0)->Properties();
  ASSERT_EQ(props.Count(), 2);
  // The component's first property was resolved to object a while the tree was read.
  EXPECT_EQ(props.Items(0)->AsLevelObject(), static_cast<IVELevelObjectReference*>(a));

  TMemoryStream saved;
  root->SaveToStream(saved, false);
  // Saving the loaded tree gives back the fixture's bytes.
  EXPECT_EQ(saved.Bytes(), bytes);

  TMemoryStream lostStream(test::LevelFixture("tree_lost_reference.bin"));
  std::unique_ptr<TVELObject> lost = TVELObject::FromStream(lostStream, nullptr, nullptr);
  const TVEPropertyList& lostProps = lost->Items(1)->Components()->Items(0)->Properties();
  ASSERT_EQ(lostProps.Count(), 3);
  // A reference to a GUID found in the tree resolves; one found nowhere reads as nullptr but keeps
  // its GUID.
  EXPECT_EQ(lostProps.Items(0)->AsLevelObject(), static_cast<IVELevelObjectReference*>(lost->Items(0)));
  EXPECT_EQ(lostProps.Items(2)->AsLevelObject(), nullptr);
  EXPECT_EQ(VEUniqueID::ToString(lostProps.Items(2)->GetAsGUID()), "{DEADBEEF-0000-1111-2222-333344445555}");
  // The unresolved reference is written back as it was read, and stays so.
  TMemoryStream lostSaved;
  lost->SaveToStream(lostSaved, false);
  EXPECT_EQ(lostSaved.Bytes(), lostStream.Bytes());
  lostSaved.SetPosition(0);
  std::unique_ptr<TVELObject> again = TVELObject::FromStream(lostSaved, nullptr, nullptr);
  EXPECT_EQ(VEUniqueID::ToString(again->Items(1)->Components()->Items(0)->Properties().Items(2)->GetAsGUID()),
            "{DEADBEEF-0000-1111-2222-333344445555}");
  TMemoryStream savedAgain;
  again->SaveToStream(savedAgain, false);
  EXPECT_EQ(savedAgain.Bytes(), lostStream.Bytes());
}

// A record of "keeper" (OwnsChildren false) holding kid > grandkid, on its
// own or under an owning root. The writer's kid is the test's to free.
std::string UnownedChildrenRecord(bool nested) {
  TVELObject root(nullptr);
  root.SetName(nested ? "root" : "keeper");
  // When nested, keeper is a child of an owning root; otherwise the root itself is keeper.
  TVELObject* keeper = nested ? NewChild(root, "keeper") : &root;
  keeper->OwnsChildren = false;
  auto kid = std::make_unique<TVELObject>(nullptr);
  kid->SetName("kid");
  // kid stays owned by its unique_ptr, which frees it and grandkid when the function returns,
  // after the save.
  kid->SetParent(keeper);
  NewChild(*kid, "grandkid");
  TMemoryStream out;
  root.SaveToStream(out, false);
  return out.Bytes();
}

// Children a load made under an object that owns none are that object's to
// free; the stored flag reads back as stored and still governs other children.
TEST_F(LevelObjectTest, ChildrenReadUnderAnObjectOwningNoneAreFreedWithIt) {
  // The names each case expects to see freed: everything the load made, whatever the keeper's
  // flag.
  const struct {
    bool nested;
    std::vector<std::string> freed;
  } cases[] = {
      {false, {"keeper", "kid", "grandkid"}},
      {true, {"root", "keeper", "kid", "grandkid"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nested ? "nested" : "root");
    const std::string bytes = UnownedChildrenRecord(c.nested);
    TMemoryStream stream(bytes);
    std::unique_ptr<TVELObject> root = TVELObject::FromStream(stream, nullptr, nullptr);
    TVELObject* keeper = root->FindItem(c.nested ? "keeper" : "");
    ASSERT_NE(keeper, nullptr);
    EXPECT_FALSE(keeper->OwnsChildren);
    ASSERT_EQ(keeper->Count(), 1);
    // The kid the load made is the keeper's to free, although OwnsChildren is false.
    EXPECT_TRUE(keeper->OwnsChild(keeper->Items(0)));
    TMemoryStream saved;
    root->SaveToStream(saved, false);
    // The flag is written back as stored, so the bytes match.
    EXPECT_EQ(saved.Bytes(), bytes);

    // Added later by code, an object stays its maker's.
    auto later = std::make_unique<TVELObject>(nullptr);
    later->SetName("later");
    later->SetParent(keeper);
    // later, added by code, stays with its unique_ptr.
    EXPECT_FALSE(keeper->OwnsChild(later.get()));

    std::vector<std::string> freed;
    root->OnDestroyedObject = [&freed](TVELObject& o) { freed.push_back(o.Name()); };
    // Freeing the root frees each object the load made, and takes later out of the tree without
    // freeing it.
    root.reset();
    EXPECT_THAT(freed, ::testing::UnorderedElementsAreArray(c.freed));
    EXPECT_EQ(later->Parent(), nullptr);

    // A read that fails part way frees what it made (LeakSanitizer tells).
    TMemoryStream cut(bytes.substr(0, bytes.size() - 3));
    EXPECT_THROW(TVELObject::FromStream(cut, nullptr, nullptr), EVEException);
  }
}

// A made child leaves its maker's keeping when it moves; Delete and Assign
// follow the same rule as a load.
TEST_F(LevelObjectTest, MadeChildrenMoveDeleteAndCopy) {
  std::vector<std::string> freed;
  TMemoryStream stream(UnownedChildrenRecord(false));
  std::unique_ptr<TVELObject> keeper = TVELObject::FromStream(stream, nullptr, nullptr);
  const auto record = [&freed](TVELObject& o) { freed.push_back(o.Name()); };

  // Copies made by Assign into an object owning none are freed with it.
  {
    TVELObject copy(nullptr);
    // copy owns no children, yet the copies Assign makes are its own.
    copy.OwnsChildren = false;
    copy.Assign(*keeper);
    ASSERT_EQ(copy.Count(), 1);
    copy.OnDestroyedObject = record;
  }
  EXPECT_THAT(freed, ::testing::UnorderedElementsAre("keeper", "kid", "grandkid"));  // Assign copies the name
  freed.clear();

  // Moved under another parent, the kid is that parent's; moved back, the
  // keeper (which owns no children) does not take it again.
  TVELObject* kid = keeper->Items(0);
  {
    TVELObject other(nullptr);
    // Moved under other, kid belongs to other.
    kid->SetParent(&other);
    EXPECT_FALSE(keeper->OwnsChild(kid));
    EXPECT_TRUE(other.OwnsChild(kid));
    // Moved back, kid is not taken again by keeper, which owns no children.
    kid->SetParent(keeper.get());
    EXPECT_FALSE(keeper->OwnsChild(kid));
    // Left under other, kid is freed when other goes out of scope, which empties keeper.
    kid->SetParent(&other);
  }
  EXPECT_EQ(keeper->Count(), 0);

  // Delete frees a made child.
  TMemoryStream again(UnownedChildrenRecord(false));
  keeper = TVELObject::FromStream(again, nullptr, nullptr);
  keeper->OnDestroyedObject = record;
  // Delete frees the made kid together with its grandkid.
  EXPECT_TRUE(keeper->Delete(0));
  EXPECT_THAT(freed, ::testing::UnorderedElementsAre("kid", "grandkid"));
}

TEST_F(LevelObjectTest, OlderRecordsAndSkipObjects) {
  // All four older record forms read to their end and give a named object.
  for (const char* file : {"object_v1.bin", "object_v2.bin", "object_v3.bin", "object_v4.bin"}) {
    SCOPED_TRACE(file);
    TMemoryStream stream(test::LevelFixture(file));
    std::unique_ptr<TVELObject> o = TVELObject::FromStream(stream, nullptr, nullptr);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_FALSE(o->Name().empty());
  }
  TMemoryStream v1(test::LevelFixture("object_v1.bin"));
  std::unique_ptr<TVELObject> one = TVELObject::FromStream(v1, nullptr, nullptr);
  TMemoryStream again(test::LevelFixture("object_v1.bin"));
  std::unique_ptr<TVELObject> two = TVELObject::FromStream(again, nullptr, nullptr);
  // Each read of the v1 record makes a new GUID, so the two objects differ.
  EXPECT_FALSE(VEUniqueID::Equal(one->GUID(), two->GUID()));
  // The v1 record gives no attributes and 3 vertices.
  EXPECT_EQ(one->Attributes.GetCount(), 0);
  EXPECT_EQ(one->Vertice.Count(), 3);

  const std::string skipBytes = test::LevelFixture("skip_with_children.bin");
  TMemoryStream skip(skipBytes);
  std::unique_ptr<TVELObject> s = TVELObject::FromStream(skip, nullptr, nullptr);
  EXPECT_EQ(skip.GetPosition(), skip.GetSize());
  // The skip object keeps both children it was stored with.
  ASSERT_EQ(s->Count(), 2);
  EXPECT_EQ(s->Items(1)->Name(), "c2");
  TMemoryStream saved;
  s->SaveToStream(saved, false);
  // It saves back byte for byte.
  EXPECT_EQ(saved.Bytes(), skipBytes);
  EXPECT_EQ(saved.Bytes().back(), '\x01');

  // No attributes: an empty attribute string.
  TVELObject plain(nullptr);
  TMemoryStream out;
  plain.SaveToStream(out, false);
  const std::string& b = out.Bytes();
  // ... GUID, then the int32 length 0 of the attribute text, the component list, count 0.
  const std::size_t tail = 4 + 10 + 4;  // attribute length, empty component list record, child count
  ASSERT_GT(b.size(), tail);
  EXPECT_EQ(b.substr(b.size() - tail, 4), std::string(4, '\0'));
}

TEST_F(LevelObjectTest, MalformedRecordsAreRefused) {
  // A null text means only the exception type is checked.
  const std::pair<const char*, const char*> cases[] = {
      {"object_v5.bin", "Incompatible stream version"},
      {"huge_children.bin", nullptr},
      {"deep_too_far.bin", nullptr},
  };
  for (const auto& [file, text] : cases) {
    SCOPED_TRACE(file);
    TMemoryStream stream(test::LevelFixture(file));
    try {
      TVELObject::FromStream(stream, nullptr, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const EVEException& e) {
      if (text) {
        EXPECT_STREQ(e.what(), text);
      }
    }
  }
  // The record in deep_ok.bin still reads.
  TMemoryStream ok(test::LevelFixture("deep_ok.bin"));
  EXPECT_NE(TVELObject::FromStream(ok, nullptr, nullptr), nullptr);
}

TEST_F(LevelObjectTest, ObjectFiles) {
  // A scratch folder under the system temp path, removed at the end.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / "LevelObjectTest_ObjectFiles";
  std::filesystem::create_directories(dir);
  // FromNode takes a file URL.
  const std::string fixture = "file:///" + (std::filesystem::path(VX_LEVEL_FIXTURES) / "tree.vobj").string();
  std::unique_ptr<TVELObject> first = TVELObject::FromNode(fixture, nullptr, nullptr);
  std::unique_ptr<TVELObject> second = TVELObject::FromNode(fixture, nullptr, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(first->Count(), 2);
  EXPECT_EQ(first->Items(1)->Name(), "b");
  // Each load of the file makes new GUIDs, for the children too.
  for (int i = 0; i < 2; ++i)
    EXPECT_FALSE(VEUniqueID::Equal(first->Items(i)->GUID(), second->Items(i)->GUID())) << i;
  EXPECT_FALSE(VEUniqueID::Equal(first->GUID(), second->GUID()));
  // The child's vertices are built on load, giving 3 final vertices.
  EXPECT_EQ(first->Items(0)->Vertice.FinalCount(), 3);

  const std::string written = "file:///" + (dir / "copy.vobj").string();
  // ToNode writes the tree into the scratch folder, and reading it back keeps the attributes.
  first->ToNode(written);
  std::unique_ptr<TVELObject> back = TVELObject::FromNode(written, nullptr, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Items(0)->Attributes.AsString("kind", ""), "door");

  // A missing file gives nullptr rather than an exception.
  EXPECT_EQ(TVELObject::FromNode("file:///" + (dir / "missing.vobj").string(), nullptr, nullptr), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(LevelObjectTest, PivotAndDirections) {
  TVELObject o(nullptr);
  AddQuadFacingZ(o, 0);
  // OffsetVertices shifts the quad 3 along x, so its centre is (3,0,0).
  o.OffsetVertices({3, 0, 0});
  o.Apply(false, true);
  // CenterPivot moves Translate to the centre and recentres the base vertices: the first corner
  // goes back to x -1, and its final position is 3 - 1 = 2.
  o.CenterPivot();
  EXPECT_TRUE(Vec3Equal(o.Vertice.Transform.Translate, {3, 0, 0}));
  EXPECT_NEAR(o.Vertice.GetFinalItem(0)->Position.x, 2, 1e-5);
  EXPECT_NEAR(o.Vertice.GetItem(0)->Position.x, -1, 1e-5);

  // Turned 90 degrees about z, the x direction lies along y; its sign is not checked.
  o.Vertice.Transform.Rotate = {0, 0, 90};
  const TGLVectorf3 x = o.CurrentDirectionX();
  EXPECT_NEAR(std::abs(x.y), 1, 1e-5);
  EXPECT_NEAR(x.x, 0, 1e-5);

  const TGLVectorf3 normalBefore = o.Vertice.GetItem(0)->Normal;
  // InvertVerticeOrder also flips the normals.
  o.InvertVerticeOrder();
  EXPECT_TRUE(Vec3Equal(o.Vertice.GetItem(0)->Normal, {-normalBefore.x, -normalBefore.y, -normalBefore.z}));
}

TEST_F(LevelObjectTest, StateBlockRoundTrips) {
  TVEEngineData engine{nullptr, true};
  TVEMaterial* material = engine.Material().Add("Paint");
  ASSERT_NE(material, nullptr);
  TVELObject o(&engine);
  o.SetMaterial(material);
  // Each flag is set away from what a new object has, so the round trip shows each one.
  o.Vertice.SetEnabled(false);
  o.Vertice.StaticGeometry = false;
  o.Vertice.Template = true;
  o.Vertice.SetIncludeVerticeColor(true);
  o.Vertice.ForceIncludeTangent = true;
  // The run-time matrix is part of the state block.
  o.MatTranslate(1, 2, 3);
  TMemoryStream state;
  o.SaveStateToStream(state);
  state.SetPosition(0);
  TVELObject back(&engine);
  back.LoadStateFromStream(state);
  EXPECT_EQ(state.GetPosition(), state.GetSize());
  EXPECT_EQ(back.Vertice.Material(), material);
  EXPECT_FALSE(back.Vertice.Enabled());
  EXPECT_FALSE(back.Vertice.StaticGeometry);
  EXPECT_TRUE(back.Vertice.Template);
  EXPECT_TRUE(back.Vertice.IncludeVerticeColor());
  EXPECT_TRUE(back.Vertice.ForceIncludeTangent);
  EXPECT_TRUE(Matrix4Equal(back.RunTimeMatrix, o.RunTimeMatrix));
  EXPECT_EQ(back.Vertice.ShaderProperties().Count(), o.Vertice.ShaderProperties().Count());
}

// ---- sectors and portals

TEST_F(LevelObjectTest, SectorKindsFollowTheBaseKinds) {
  // Other tests may have registered more kinds: start from an empty registry.
  TVELObjectClassList& list = TVELObjectClassList::Instance();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // A cleared registry reads no record; registering again restores the order.
  TMemoryStream stream(test::LevelFixture("object_v4.bin"));
  // An empty registry refuses the record with EReadError.
  EXPECT_THROW(TVELObject::FromStream(stream, nullptr, nullptr), EReadError);
  RegisterLevelObjectClasses();
  RegisterSceneObjectClasses();
  RegisterWorldServices();
  // The order registration gives: the base kinds, then the scene kinds, then the physics kinds of
  // the world services.
  const std::vector<std::string> names{"TVELObject",   "TVELNullObject", "TVELSkipObject", "TVELTrigger",
                                       "TVELCamera",   "TVELSound",      "TVELIndirectLightLayer",
                                       "TVELNavMesh",  "TVELSphereZone", "TVELCubeZone",
                                       "TVEMapSector", "TVEMapPortal",   "TVELParticle",
                                       "TVELPostEffectLightGlow", "TVELPostEffectLensflare",
                                       // the physics objects
                                       "TVELPhysicObject", "TVELPhysicBox", "TVELPhysicCylinder", "TVELPhysicSphere",
                                       "TVELPhysicStaticObject", "TVELPhysicConvexHull", "TVELPhysicBallJoint",
                                       "TVELPhysicHingeJoint", "TVELPhysicUniversalJoint"};
  ASSERT_EQ(list.Count(), static_cast<int>(names.size()));
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Items(i)->Name, names[i]) << i;
  // A second registration adds nothing.
  RegisterWorldServices();
  RegisterSceneObjectClasses();
  EXPECT_EQ(list.Count(), static_cast<int>(names.size()));
}

TEST_F(LevelObjectTest, SectorsAndPortalsRoundTrip) {
  const std::string bytes = test::LevelFixture("sectors.bin");
  TMemoryStream stream(bytes);
  std::unique_ptr<TVELObject> root = TVELObject::FromStream(stream, nullptr, nullptr);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  // Two sectors followed by two portals.
  ASSERT_EQ(root->Count(), 4);
  auto* s1 = dynamic_cast<TVEMapSector*>(root->Items(0));
  auto* s2 = dynamic_cast<TVEMapSector*>(root->Items(1));
  auto* p = dynamic_cast<TVEMapPortal*>(root->Items(2));
  auto* q = dynamic_cast<TVEMapPortal*>(root->Items(3));
  ASSERT_TRUE(s1 && s2 && p && q);
  // s1's octree values as stored.
  EXPECT_EQ(s1->OctreeMinLevel, 1);
  EXPECT_EQ(s1->OctreeMaxLevel, 6);
  EXPECT_EQ(s1->OctreeVertice, 1200);
  // p's sides resolve to the sectors of the same tree.
  EXPECT_EQ(p->FrontSector, s1);
  EXPECT_EQ(p->BackSector, s2);
  EXPECT_TRUE(p->Enabled);
  EXPECT_FALSE(p->FrontEnabled);
  EXPECT_TRUE(p->BackEnabled);
  // A sector named nowhere reads as nil and is written back by name.
  EXPECT_EQ(q->FrontSector, nullptr);
  EXPECT_EQ(q->BackSector, nullptr);
  EXPECT_FALSE(q->Enabled);

  TMemoryStream saved;
  root->SaveToStream(saved, false);
  // It saves back byte for byte, q's unresolved names included.
  EXPECT_EQ(saved.Bytes(), bytes);

  // A copy keeps the portal's sectors and flags.
  std::unique_ptr<TVELObject> copy = p->Duplicate();
  auto* pc = dynamic_cast<TVEMapPortal*>(copy.get());
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->FrontSector, s1);
  EXPECT_FALSE(pc->FrontEnabled);
}

TEST_F(LevelObjectTest, SectorAndPortalEditorDescriptions) {
  // The lines each kind must show; both kinds remove the rendering, collision, transform and
  // texture categories.
  const struct {
    const char* kind;
    std::vector<const char*> shown;
  } rows[] = {
      {"TVEMapSector",
       {"category Octree 0", "property Octree/Min Level 0 Int32", "property Octree/Max Level 0 Int32",
        "property Octree/Max Vertice / Object 0 Int32"}},
      {"TVEMapPortal",
       {"category Portal 0", "property Portal/Enabled 0 Boolean", "property Portal/Front Sector 0 TVEMapSector",
        "property Portal/Back Sector 0 TVEMapSector", "property Portal/Front Enabled 0 Boolean",
        "property Portal/Back Enabled 0 Boolean"}},
  };
  using ::testing::Contains;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const TVELObjectClassList& list = TVELObjectClassList::Instance();
    // Made through the class list's factory, as a record's class name would make it.
    std::unique_ptr<TVELObject> o = list.Items(list.IndexOf(row.kind))->Factory(nullptr);
    test::TVERecordingPropertyEditor editor;
    o->PublishProperties(nullptr, editor);
    const std::vector<std::string> shown = editor.ShownLines();
    for (const char* line : row.shown) EXPECT_THAT(shown, Contains(line));
    for (const char* gone : {"Rendering", "Collision", "Transform", "Texture"})
      EXPECT_THAT(editor.Lines(), Contains(std::string("remove ") + gone));
    EXPECT_THAT(shown, ::testing::Not(Contains("category Rendering 1")));
  }
}

// A side picked in the editor moves the portal between the sectors' portal
// lists; sectors and portals freed later leave no reference behind.
TEST_F(LevelObjectTest, PortalSidesPickedInTheEditor) {
  TMemoryStream stream(test::LevelFixture("sectors.bin"));
  std::unique_ptr<TVELObject> root = TVELObject::FromStream(stream, nullptr, nullptr);
  auto* s1 = dynamic_cast<TVEMapSector*>(root->Items(0));
  auto* s2 = dynamic_cast<TVEMapSector*>(root->Items(1));
  auto* p = dynamic_cast<TVEMapPortal*>(root->Items(2));
  auto* q = dynamic_cast<TVEMapPortal*>(root->Items(3));
  ASSERT_TRUE(s1 && s2 && p && q);
  // As a level does after a load.
  s1->Portals.push_back(p);
  s2->Portals.push_back(p);
  // Publishes the portal, checks that the side's entry shows the current sector, writes the new
  // sector through its Value and runs the Setter, as an editor does.
  const auto pick = [](TVEMapPortal& portal, const char* side, TVEMapSector* sector) {
    test::TVERecordingPropertyEditor editor;
    portal.PublishProperties(nullptr, editor);
    const test::TRecordedEntry* entry = editor.Find(std::string("Portal/") + side);
    ASSERT_NE(entry, nullptr);
    auto* value = static_cast<TVEMapSector**>(entry->Value);
    EXPECT_EQ(*value, std::string(side) == "Front Sector" ? portal.FrontSector : portal.BackSector);
    *value = sector;
    entry->Setter();
  };
  // How many times a sector's portal list holds the portal.
  const auto listed = [](const TVEMapSector& s, const TVEMapPortal* portal) {
    return std::count(s.Portals.begin(), s.Portals.end(), portal);
  };

  pick(*p, "Front Sector", s2);  // both sides s2
  EXPECT_EQ(p->FrontSector, s2);
  // s1 gives up p, and s2 lists it once, not twice.
  EXPECT_EQ(listed(*s1, p), 0);
  EXPECT_EQ(listed(*s2, p), 1);
  pick(*p, "Back Sector", s1);  // s2 keeps it: its front side still names s2
  EXPECT_EQ(p->BackSector, s1);
  EXPECT_EQ(listed(*s1, p), 1);
  EXPECT_EQ(listed(*s2, p), 1);

  // An unresolved name read for a side gives way to the sector picked.
  pick(*q, "Front Sector", s1);
  // The back side is set to nullptr, which drops its unresolved name.
  pick(*q, "Back Sector", nullptr);
  TMemoryStream saved;
  root->SaveToStream(saved, false);
  saved.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(saved, nullptr, nullptr);
  auto* q2 = dynamic_cast<TVEMapPortal*>(back->Items(3));
  ASSERT_NE(q2, nullptr);
  // The front side now resolves to the first sector of the reloaded tree.
  EXPECT_EQ(q2->FrontSector, back->Items(0));
  EXPECT_EQ(q2->BackSector, nullptr);
  // The saved record no longer holds the text of the name q used to carry.
  EXPECT_EQ(saved.Bytes().find(std::string("n\0o\0w\0h\0e\0r\0e\0", 14)), std::string::npos);
  // A side resolved by name is in no portal list; freeing it still clears it.
  ASSERT_TRUE(dynamic_cast<TVEMapSector*>(back->Items(0))->Portals.empty());
  // Freeing the sector clears the side that names it, although the sector's list did not hold the
  // portal.
  delete back->Items(0);
  EXPECT_EQ(q2->FrontSector, nullptr);

  // Freed objects: the portal leaves the lists, the sector the portals' sides.
  delete q;
  // Freeing q took it out of s1's list.
  EXPECT_EQ(listed(*s1, q), 0);
  // Freeing s2 clears p's front side, while the back side still names s1.
  delete s2;
  EXPECT_EQ(p->FrontSector, nullptr);
  EXPECT_EQ(p->BackSector, s1);
  // Freeing p leaves s1's list empty.
  delete p;
  EXPECT_TRUE(s1->Portals.empty());
}

TEST_F(LevelObjectTest, SectorRecordsMadeInCodeAndOlderPortals) {
  // A sector made in code reads back with the same octree values and saves to the same bytes.
  TVEMapSector made(nullptr);
  made.SetName("made");
  made.OctreeMinLevel = 2;
  made.OctreeMaxLevel = 3;
  made.OctreeVertice = 40;
  TMemoryStream first;
  made.SaveToStream(first, false);
  first.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(first, nullptr, nullptr);
  auto* sector = dynamic_cast<TVEMapSector*>(back.get());
  ASSERT_NE(sector, nullptr);
  EXPECT_EQ(first.GetPosition(), first.GetSize());
  EXPECT_EQ(sector->OctreeMinLevel, 2);
  EXPECT_EQ(sector->OctreeMaxLevel, 3);
  EXPECT_EQ(sector->OctreeVertice, 40);
  TMemoryStream second;
  sector->SaveToStream(second, false);
  EXPECT_EQ(second.Bytes(), first.Bytes());

  // An older portal record reads to its end with all three flags on.
  TMemoryStream old(test::LevelFixture("portal_v1.bin"));
  std::unique_ptr<TVELObject> portal = TVELObject::FromStream(old, nullptr, nullptr);
  auto* p = dynamic_cast<TVEMapPortal*>(portal.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(old.GetPosition(), old.GetSize());
  EXPECT_TRUE(p->Enabled);
  EXPECT_TRUE(p->FrontEnabled);
  EXPECT_TRUE(p->BackEnabled);
}

TEST_F(LevelObjectTest, UnknownMaterialNamesOfComponentsSurviveASave) {
  const std::string bytes = test::LevelFixture("material_names.bin");
  TMemoryStream stream(bytes);
  std::unique_ptr<TVELObject> read = TVELObject::FromStream(stream, nullptr, nullptr);
  const TVEPropertyList& props = read->Components()->Items(0)->Properties();
  ASSERT_EQ(props.Count(), 2);
  // A material name that is not found reads as nullptr but keeps its name; the second property has
  // an empty name.
  EXPECT_EQ(props.Items(0)->AsMaterial(), nullptr);
  EXPECT_EQ(props.Items(0)->GetAsMaterialName(), "Lost");
  EXPECT_EQ(props.Items(1)->GetAsMaterialName(), "");
  // Written back by name, not as an empty string.
  TMemoryStream saved;
  read->SaveToStream(saved, false);
  // The unknown name is written back, so the bytes match.
  EXPECT_EQ(saved.Bytes(), bytes);
  // A material set later replaces the name; nil writes an empty one.
  TVEEngineData engine{nullptr, true};
  TVEMaterial* material = engine.Material().Add("Found");
  // Setting a material replaces the stored name, and nullptr leaves an empty name.
  props.Items(0)->SetMaterial(material);
  props.Items(1)->SetMaterial(nullptr);
  EXPECT_EQ(props.Items(0)->GetAsMaterialName(), "Found");
  TMemoryStream resaved;
  read->SaveToStream(resaved, false);
  resaved.SetPosition(0);
  std::unique_ptr<TVELObject> again = TVELObject::FromStream(resaved, nullptr, nullptr);
  // The new name survives a save and reload.
  EXPECT_EQ(again->Components()->Items(0)->Properties().Items(0)->GetAsMaterialName(), "Found");
}

TEST_F(LevelObjectTest, MalformedSectorRecordsAreRefused) {
  // An octree too deep and an entity count too large are both refused with EReadError.
  for (const char* name : {"sector_octree_too_deep.bin", "sector_huge_entities.bin"}) {
    SCOPED_TRACE(name);
    TMemoryStream stream(test::LevelFixture(name));
    EXPECT_THROW(TVELObject::FromStream(stream, nullptr, nullptr), EReadError);
  }
}

}  // namespace
}  // namespace vesk
