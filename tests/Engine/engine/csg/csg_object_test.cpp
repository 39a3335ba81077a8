// The CSG boolean level object: how it drives its modeller (a recording one
// through the factory), the bounding box, the cleanup after a failure and
// its record; then the real modeller through Execute on two boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Engine/engine/collision/VECSG.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "tests/Engine/engine/csg/csg_boxes.h"

namespace vesk {
namespace {

// Logs every call by name. ClassifyFaces can fail the way a real run does, and each boolean adds
// one child named part to its target.
class RecordingModeller : public IVECSGModeller {
 public:
  // The log is held by reference and must outlive the modeller; the fixture owns it.
  explicit RecordingModeller(std::vector<std::string>& log, bool raise) : FLog(log), FRaise(raise) {}
  // The freed entry shows where Execute destroys the modeller relative to the other calls.
  ~RecordingModeller() override { FLog.push_back("freed"); }
  void Clear() override { FLog.push_back("clear"); }
  // Logging the operand's name makes the order of operands visible.
  void AddFirstObject(TVELObject& o) override { FLog.push_back("first " + o.Name()); }
  void AddSecondObject(TVELObject& o) override { FLog.push_back("second " + o.Name()); }
  void ClassifyFaces() override {
    FLog.push_back("classify");
    if (!FRaise) return;
    // What a real run leaves in the trash when it fails halfway.
    TVECSGObject3D solid;
    solid.AddVertex({0, 0, 0}, {0, 0, 1}, {0, 0}, nullptr, csg::kUnknown);
    EXPECT_GT(CSGTrashCount(), 0u);
    throw EVEException("Invalid triangle detected");
  }
  void Union(TVELObject& t) override { Compose("union", t); }
  void Intersection(TVELObject& t) override { Compose("intersection", t); }
  void Difference(TVELObject& t) override { Compose("difference", t); }

 private:
  // The op is logged with the target's name. SetParent hands the new child to the target, which
  // keeps it.
  void Compose(const std::string& op, TVELObject& target) {
    FLog.push_back(op + " " + target.Name());
    // A result child per material, as the modeller composes.
    auto* part = new TVELObject(nullptr);
    part->SetName("part");
    part->SetParent(&target);
  }
  std::vector<std::string>& FLog;
  bool FRaise;
};

class CSGObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = CSGModellerFactory();
    // raise is read when Execute calls the factory, so a test may set it after SetUp. TearDown
    // restores the saved factory.
    CSGModellerFactory() = [this] { return std::make_unique<RecordingModeller>(log, raise); };
    // Registration lets FromStream recreate a TVELevelCSGBoolean and its children in the settings
    // test.
    RegisterLevelObjectClasses();
    RegisterCSGObjectClasses();
    csg.SetName("csg");
    // Children go in order Result, A, B. Execute treats item 0 as the result and the rest as
    // operands.
    for (const char* name : {"Result", "A", "B"}) {
      auto* child = new TVELObject(nullptr);
      child->SetName(name);
      child->SetParent(&csg);
    }
    // Logged whenever Result's children change. In the expected logs this comes after freed.
    csg.Items(0)->OnChildListChanged = [this](TVELObject&) { log.push_back("child list"); };
  }
  void TearDown() override { CSGModellerFactory() = saved; }

  TVECSGModellerFactory saved;
  std::vector<std::string> log;
  bool raise = false;
  TVELevelCSGBoolean csg{nullptr};
};

TEST_F(CSGObjectTest, WithOnlyResultAndOneOperandTheResultIsEmptied) {
  // Deleting B leaves only Result and A.
  csg.Delete(2);
  for (TVECSGType type : {TVECSGType::csgNone, TVECSGType::csgDifference}) {
    (new TVELObject(nullptr))->SetParent(csg.Items(0));
    csg.AType = type;
    log.clear();
    csg.Execute();
    EXPECT_EQ(csg.Items(0)->Count(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"child list"});
  }
}

TEST_F(CSGObjectTest, DifferenceOfTwoOperandsDrivesTheModellerInOrder) {
  csg.AType = TVECSGType::csgDifference;
  csg.Execute();
  // One modeller for the pair, driven in the order RunCSG uses, freed before Result's list
  // changes.
  const std::vector<std::string> expected = {"clear", "first A", "second B", "classify", "difference Result",
                                             "freed", "child list"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(csg.Items(0)->Count(), 1);
  // After a run, only Result stays enabled and the operands are hidden.
  EXPECT_TRUE(csg.Items(0)->Vertice.Enabled());
  EXPECT_FALSE(csg.Items(1)->Vertice.Enabled());
  EXPECT_FALSE(csg.Items(2)->Vertice.Enabled());
}

TEST_F(CSGObjectTest, LaterOperandsApplyToTheResultSoFar) {
  auto* c = new TVELObject(nullptr);
  c->SetName("C");
  c->SetParent(&csg);
  csg.AType = TVECSGType::csgAdd;
  csg.Execute();
  // The second pass uses Result as the first operand and C as the second, on the same modeller,
  // which is freed once at the end.
  const std::vector<std::string> expected = {"clear", "first A", "second B", "classify", "union Result",
                                             "clear", "first Result", "second C", "classify", "union Result",
                                             "freed", "child list"};
  EXPECT_EQ(log, expected);
}

TEST_F(CSGObjectTest, TheBoundingCubeComesFirstAndLeavesTheResult) {
  TVEMaterial* bounding = nullptr;
  CSGModellerFactory() = [this, &bounding] {
    struct Probe : RecordingModeller {
      Probe(std::vector<std::string>& l, TVEMaterial*& m) : RecordingModeller(l, false), material(m) {}
      void AddFirstObject(TVELObject& o) override {
        // 36 vertices are 12 triangles. A and B have no vertices here, so only the bounding cube
        // matches.
        if (o.Vertice.Count() == 36) {
          material = o.Vertice.Material();
          EXPECT_NEAR(o.Vertice.GetItem(0)->Position.x, 250, 1e-3);
          // Stands in for the cube's faces in the result, carrying the bounding material, and is
          // held until Difference attaches it.
          auto* box = new TVELObject(nullptr);  // the box's faces in the result
          box->SetName("box");
          box->SetMaterial(material);
          pending.reset(box);
        }
        RecordingModeller::AddFirstObject(o);
      }
      void Difference(TVELObject& t) override {
        RecordingModeller::Difference(t);
        // Attached after part, so Execute must remove it for the result to hold part alone.
        pending.release()->SetParent(&t);
      }
      TVEMaterial*& material;
      std::unique_ptr<TVELObject> pending;
    };
    return std::make_unique<Probe>(log, bounding);
  };
  csg.AType = TVECSGType::csgDifference;
  csg.IncludeBounding = true;
  csg.Execute();
  ASSERT_NE(bounding, nullptr);
  EXPECT_EQ(log[1], "first Cube");  // the cube is named by its creator
  // The bounding cube is the first operand, and A becomes the second.
  EXPECT_EQ(log[2], "first A");
  ASSERT_EQ(csg.Items(0)->Count(), 1);
  // Only part remains: the child carrying the bounding cube's material was taken out of the
  // result.
  EXPECT_EQ(csg.Items(0)->Items(0)->Name(), "part");
}

TEST_F(CSGObjectTest, AFailureStillCleansUpAndTellsTheResult) {
  // ClassifyFaces will throw with a vertex left in the trash.
  raise = true;
  csg.AType = TVECSGType::csgSubstract;
  EXPECT_THROW(csg.Execute(), EVEException);
  // No boolean runs, but the modeller is still freed and Result's list still changes.
  const std::vector<std::string> expected = {"clear", "first A", "second B", "classify", "freed", "child list"};
  EXPECT_EQ(log, expected);
  // Execute empties the trash even when the run fails.
  EXPECT_EQ(CSGTrashCount(), 0u);
}

TEST_F(CSGObjectTest, SettingsAreNotStoredButResultAndOperandsAre) {
  csg.AType = TVECSGType::csgDifference;
  csg.Invert = true;
  csg.Execute();
  TMemoryStream stream;
  // The stream is rewound before reading it back.
  csg.SaveToStream(stream, false);
  stream.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, nullptr, nullptr);
  auto& loaded = dynamic_cast<TVELevelCSGBoolean&>(*back);
  // The type and Invert come back at their defaults, so they are not stored.
  EXPECT_EQ(loaded.AType, TVECSGType::csgNone);
  EXPECT_FALSE(loaded.Invert);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.Items(0)->Name(), "Result");
  // The result's part and the operands' hidden state both survive the round trip.
  EXPECT_EQ(loaded.Items(0)->Count(), 1);
  EXPECT_FALSE(loaded.Items(1)->Vertice.Enabled());
}

// ---- the real modeller through Execute, on a small level of two boxes

TVEMaterial* const kBoxMaterial = new TVEMaterial();  // the trash may outlive a test
// Objects with this material get the flag 1 in the sixth component of every corner.
TVEMaterial* const kOtherMaterial = new TVEMaterial();

using csgtest::ResultTriangles;
using csgtest::SignedVolume;

// A triangle's corners as (x, y, z, u, v, whether the object carries the other
// material), and a surface as its sorted triangles.
using Corner = std::array<float, 6>;
using Surface = std::vector<std::array<Corner, 3>>;

// Adds the object's own triangles, then its children's recursively, so a result's groups are all
// read.
void CollectSurface(const TVELObject& o, Surface& out) {
  const TVEPrimitive& p = o.Vertice.Final();
  const float other = o.Vertice.Material() == kOtherMaterial ? 1 : 0;
  for (int i = 0; i + 2 < p.GetCount(); i += 3) {
    std::array<Corner, 3> t{};
    for (int k = 0; k < 3; ++k) {
      const TVEVertex& v = *p.GetItem(i + k);
      t[k] = {v.Position.x, v.Position.y, v.Position.z, v.TexCoords[0].x, v.TexCoords[0].y, other};
    }
    out.push_back(t);
  }
  for (int c = 0; c < o.Count(); ++c) CollectSurface(*o.Items(c), out);
}

// Sorting makes the comparison independent of triangle and group order.
Surface SurfaceOf(std::initializer_list<const TVELObject*> objects) {
  Surface out;
  for (const TVELObject* o : objects) CollectSurface(*o, out);
  std::sort(out.begin(), out.end());
  return out;
}

// Operand A beyond the unit cube: a child box (1, 1, 0)..(2, 2, 1) whose -z
// side shares two corners with the cube's, of the other material or with
// texture coordinates 2e-4 off; or the cube with its -z side made of three
// triangles, two of which together form one.
enum class AShape { Cube, ChildOtherMaterial, ChildOtherTexture, SplitSide };

std::unique_ptr<TVELObject> OperandA(AShape shape) {
  if (shape == AShape::SplitSide) {
    auto a = std::make_unique<TVELObject>(nullptr);
    csgtest::AddBox(*a, {0, 0, 0}, {1, 1, 1});
    // The -z side's second triangle (0,0,0) (1,1,0) (1,0,0), vertices 27 to 29,
    // split at the middle of its edge from (1,0,0) to (0,0,0).
    TVEPrimitive& base = a->Vertice.Base();
    // AddBox writes 6 vertices per side, and the -z side is fifth, so vertices 24 to 29. Deleting
    // index 27 three times removes 27, 28 and 29 as later ones shift down.
    for (int k = 0; k < 3; ++k) base.Delete(27);
    const TGLVectorf3 p0{0, 0, 0}, p1{1, 1, 0}, p2{1, 0, 0}, m{0.5f, 0, 0};
    // Two triangles replace the removed one with the same winding. Texture coordinates follow
    // AddBox's rule with shift 0.
    for (const TGLVectorf3& v : {p1, p2, m, p1, m, p0}) base.AddVertex(v, {0, 0, -1}, TGLVectorf2{v.x + v.z, v.y});
    // Base was edited, so Apply rebuilds Final as AddBox does.
    a->Apply(false, true);
    a->SetMaterial(kBoxMaterial, true);
    return a;
  }
  std::unique_ptr<TVELObject> a = csgtest::Box({0, 0, 0}, {1, 1, 1}, kBoxMaterial);
  if (shape != AShape::Cube) {
    const bool otherMaterial = shape == AShape::ChildOtherMaterial;
    // The 2e-4 shift exceeds the 1e-4 texture tolerance, so the child's corners stay apart from
    // the cube's.
    csgtest::Box({1, 1, 0}, {2, 2, 1}, otherMaterial ? kOtherMaterial : kBoxMaterial, otherMaterial ? 0.0f : 2e-4f)
        .release()
        ->SetParent(a.get());
  }
  return a;
}

// The seam corners come from exact box corners, so exact equality holds.
bool AllOnSeam(const csgtest::ResultTri& t) { return t[0].x == 1 && t[1].x == 1 && t[2].x == 1; }

TEST(CSGObjectExecute, UnitCubeBooleans) {
  enum class Keeps { Unpinned, Both, AOnly };
  enum class Seam { Unpinned, None, Some };
  const TGLVectorf3 farLo{3, 0, 0}, farHi{4, 1, 1};
  const TGLVectorf3 faceLo{1, 0, 0}, faceHi{2, 1, 1};
  const TGLVectorf3 halfLo{0.5f, 0, 0}, halfHi{1.5f, 1, 1};
  const TGLVectorf3 cornerLo{1, 1, 1}, cornerHi{2, 2, 2};
  const struct {
    const char* name;
    TVECSGType type;
    AShape a;
    TGLVectorf3 bLo, bHi;
    double volume;
    int triangles;  // -1: not pinned
    Keeps keeps;    // the result is exactly these operands' triangles
    Seam seam;      // triangles in the plane x = 1
  } rows[] = {
      {"disjoint union", TVECSGType::csgAdd, AShape::Cube, farLo, farHi, 2.0, 24, Keeps::Both, Seam::Unpinned},
      {"disjoint intersection", TVECSGType::csgSubstract, AShape::Cube, farLo, farHi, 0.0, 0, Keeps::Unpinned,
       Seam::Unpinned},
      {"disjoint difference", TVECSGType::csgDifference, AShape::Cube, farLo, farHi, 1.0, 12, Keeps::AOnly,
       Seam::Unpinned},
      {"shared face union", TVECSGType::csgAdd, AShape::Cube, faceLo, faceHi, 2.0, -1, Keeps::Unpinned, Seam::None},
      {"shared face intersection", TVECSGType::csgSubstract, AShape::Cube, faceLo, faceHi, 0.0, 0, Keeps::Unpinned,
       Seam::Unpinned},
      {"shared face difference", TVECSGType::csgDifference, AShape::Cube, faceLo, faceHi, 1.0, 12, Keeps::AOnly,
       Seam::Some},
      {"half union", TVECSGType::csgAdd, AShape::Cube, halfLo, halfHi, 1.5, -1, Keeps::Unpinned, Seam::Unpinned},
      {"half intersection", TVECSGType::csgSubstract, AShape::Cube, halfLo, halfHi, 0.5, -1, Keeps::Unpinned,
       Seam::Unpinned},
      {"half difference", TVECSGType::csgDifference, AShape::Cube, halfLo, halfHi, 0.5, -1, Keeps::Unpinned,
       Seam::Unpinned},
      {"vertex touch union", TVECSGType::csgAdd, AShape::Cube, cornerLo, cornerHi, 2.0, 24, Keeps::Both,
       Seam::Unpinned},
      {"vertex touch difference", TVECSGType::csgDifference, AShape::Cube, cornerLo, cornerHi, 1.0, 12,
       Keeps::AOnly, Seam::Unpinned},
      {"corner of another material", TVECSGType::csgAdd, AShape::ChildOtherMaterial, farLo, farHi, 3.0, 36,
       Keeps::Both, Seam::Unpinned},
      {"corner of another texture", TVECSGType::csgAdd, AShape::ChildOtherTexture, farLo, farHi, 3.0, 36,
       Keeps::Both, Seam::Unpinned},
      {"coplanar pair merged", TVECSGType::csgAdd, AShape::SplitSide, farLo, farHi, 2.0, 24, Keeps::Unpinned,
       Seam::Unpinned},
  };
  // Each row builds its own CSG object with Result, A and B in that order.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TVELevelCSGBoolean csg(nullptr);
    (new TVELObject(nullptr))->SetParent(&csg);
    TVELObject* a = OperandA(row.a).release();
    a->SetParent(&csg);
    TVELObject* b = csgtest::Box(row.bLo, row.bHi, kBoxMaterial).release();
    b->SetParent(&csg);
    // Snapshots are taken before Execute, so they hold the operands' untouched triangles.
    const Surface a0 = SurfaceOf({a}), both = SurfaceOf({a, b});
    csg.AType = row.type;
    csg.Execute();
    EXPECT_EQ(CSGTrashCount(), 0u);
    const TVELObject& result = *csg.Items(0);
    const auto tris = ResultTriangles(result);
    EXPECT_NEAR(SignedVolume(tris), row.volume, 1e-4);
    if (row.triangles >= 0) {
      EXPECT_EQ(static_cast<int>(tris.size()), row.triangles);
    }
    if (row.keeps != Keeps::Unpinned) {
      // Both means A's and B's triangles pass through unchanged. AOnly means only A's do.
      EXPECT_EQ(SurfaceOf({&result}), row.keeps == Keeps::Both ? both : a0);
    }
    // For a shared face, the union must drop the seam, while the difference keeps A's seam side.
    const auto onSeam = std::count_if(tris.begin(), tris.end(), AllOnSeam);
    if (row.seam != Seam::Unpinned) {
      EXPECT_EQ(onSeam > 0, row.seam == Seam::Some) << onSeam;
    }
    // A group per material, each carrying it.
    for (int g = 0; g < result.Count(); ++g) {
      const TVEMaterial* m = result.Items(g)->Vertice.Material();
      EXPECT_TRUE(m == kBoxMaterial || m == kOtherMaterial);
    }
    // A's child carries kOtherMaterial, so the union has one group per material.
    if (row.a == AShape::ChildOtherMaterial) {
      EXPECT_EQ(result.Count(), 2);
    }
    // Inverting turns the result inside out.
    csg.Invert = true;
    csg.Execute();
    EXPECT_NEAR(SignedVolume(ResultTriangles(*csg.Items(0))), -row.volume, 1e-4);
  }
}

TEST(CSGObjectExecute, ANaNFaceNormalRaisesAndTheNextRunWorks) {
  TVELevelCSGBoolean csg(nullptr);
  (new TVELObject(nullptr))->SetParent(&csg);
  csgtest::Box({0, 0, 0}, {1, 1, 1}, kBoxMaterial).release()->SetParent(&csg);
  TVELObject* b = csgtest::Box({0.5f, 0.5f, 0.5f}, {2, 2, 2}, kBoxMaterial).release();
  b->SetParent(&csg);
  // The good position is saved so the same object can run again.
  const TGLVectorf3 good = b->Vertice.Final().GetItem(0)->Position;
  const float nan = std::nanf("");
  b->Vertice.Final().GetItem(0)->Position = {nan, nan, nan};
  csg.AType = TVECSGType::csgAdd;
  try {
    csg.Execute();
    ADD_FAILURE() << "no exception";
  } catch (const ECSGException& e) {
    EXPECT_STREQ(e.what(), "Invalid triangle detected");
  }
  EXPECT_EQ(CSGTrashCount(), 0u);
  // The failed run leaves no group in Result.
  EXPECT_EQ(csg.Items(0)->Count(), 0);
  // The lock and the trash were given back: the same object runs again.
  b->Vertice.Final().GetItem(0)->Position = good;
  // The second run must succeed on the same object with the restored vertex.
  csg.Execute();
  EXPECT_GT(csg.Items(0)->Count(), 0);
  EXPECT_EQ(CSGTrashCount(), 0u);
}

// Two CSG objects over boxes that cut each other; what a run leaves in Result.
struct ThreadedCSG {
  // Result goes first, then a unit cube and a box cutting through it.
  explicit ThreadedCSG(TVECSGType type, float shift) {
    (new TVELObject(nullptr))->SetParent(&csg);
    csgtest::Box({0, 0, 0}, {1, 1, 1}, kBoxMaterial).release()->SetParent(&csg);
    csgtest::Box({shift, 0.21f, 0.13f}, {shift + 1, 0.83f, 1.71f}, kBoxMaterial).release()->SetParent(&csg);
    csg.AType = type;
  }
  Surface Run() {
    // Three Executes in a row, and only the last result's surface is returned.
    for (int round = 0; round < 3; ++round) csg.Execute();
    return SurfaceOf({csg.Items(0)});
  }
  TVELevelCSGBoolean csg{nullptr};
};

TEST(CSGThreads, TwoExecutesAtOnceGiveTheResultsOfOneAfterTheOther) {
  ThreadedCSG unite(TVECSGType::csgAdd, 0.37f), cut(TVECSGType::csgDifference, 0.29f);
  // Sequential baselines, taken before any concurrency.
  const Surface united = unite.Run(), rest = cut.Run();
  ASSERT_FALSE(united.empty());
  ASSERT_FALSE(rest.empty());
  Surface united2, rest2;
  std::thread t1([&] { united2 = unite.Run(); });
  std::thread t2([&] { rest2 = cut.Run(); });
  t1.join();
  t2.join();
  // Runs on two objects at once must match the sequential results exactly.
  EXPECT_EQ(united2, united);
  EXPECT_EQ(rest2, rest);
  EXPECT_EQ(CSGTrashCount(), 0u);
}

}  // namespace
}  // namespace vesk
