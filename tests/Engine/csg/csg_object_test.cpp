// The CSG boolean level object: how it drives its modeller (a recording one
// through the factory), the bounding box, the cleanup after a failure and
// its record; then the real modeller through Execute on two boxes.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/collision/VECSG.h"
#include "Engine/io/VEStreams.h"
#include "Engine/renderer/VEMaterial.h"
#include "Engine/scene/VELCSG.h"
#include "Engine/scene/VELPrimitives.h"

namespace vesk {
namespace {

// Logs every call into the test's vector instead of computing geometry; with raise set,
// ClassifyFaces fails after leaving an entry in the trash.
class RecordingModeller : public IVECSGModeller {
 public:
  explicit RecordingModeller(std::vector<std::string>& log, bool raise) : FLog(log), FRaise(raise) {}
  // The "freed" entry shows where Execute destroys the modeller it got from the factory.
  ~RecordingModeller() override { FLog.push_back("freed"); }
  void Clear() override { FLog.push_back("clear"); }
  void AddFirstObject(TVELObject& o) override { FLog.push_back("first " + o.Name()); }
  void AddSecondObject(TVELObject& o) override { FLog.push_back("second " + o.Name()); }
  void ClassifyFaces() override {
    FLog.push_back("classify");
    if (!FRaise) return;
    // What a real run leaves in the trash when it fails halfway.
    TVECSGObject3D solid;
    // The vertex is added only to put something in the trash; the EXPECT below confirms it
    // arrived.
    solid.AddVertex({0, 0, 0}, {0, 0, 1}, {0, 0}, nullptr, csg::kUnknown);
    EXPECT_GT(CSGTrashCount(), 0u);
    // The exception leaves Execute, and the failure case checks what was cleaned up on the way
    // out.
    throw EVEException("Invalid triangle detected");
  }
  void Union(TVELObject& t) override { Compose("union", t); }
  void Intersection(TVELObject& t) override { Compose("intersection", t); }
  void Difference(TVELObject& t) override { Compose("difference", t); }

 private:
  // Logs the operation and its target, then hangs one child named "part" under the target, so
  // Execute finds a result to keep.
  void Compose(const std::string& op, TVELObject& target) {
    FLog.push_back(op + " " + target.Name());
    // A result child per material, as the modeller composes.
    auto* part = new TVELObject(nullptr);
    part->SetName("part");
    part->SetParent(&target);
  }
  // A reference to the fixture's log, which outlives each modeller the factory builds.
  std::vector<std::string>& FLog;
  bool FRaise;
};

class CSGObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = CSGModellerFactory();
    // The lambda reads raise through this on each call, so a test may set raise after SetUp and
    // the next modeller still sees it.
    CSGModellerFactory() = [this] { return std::make_unique<RecordingModeller>(log, raise); };
    // Registering the level and CSG classes lets FromStream rebuild a TVELevelCSGBoolean.
    RegisterLevelObjectClasses();
    RegisterCSGObjectClasses();
    csg.SetName("csg");
    // Child 0 is the result, and children 1 and 2 are the operands A and B.
    for (const char* name : {"Result", "A", "B"}) {
      auto* child = new TVELObject(nullptr);
      child->SetName(name);
      child->SetParent(&csg);
    }
    // Only the result's child list is watched; each "child list" entry marks one change reported
    // for it.
    csg.Items(0)->OnChildListChanged = [this](TVELObject&) { log.push_back("child list"); };
  }
  // Restoring the saved factory keeps the recording modeller out of other tests.
  void TearDown() override { CSGModellerFactory() = saved; }

  TVECSGModellerFactory saved;
  std::vector<std::string> log;
  bool raise = false;
  TVELevelCSGBoolean csg{nullptr};
};

TEST_F(CSGObjectTest, WithOnlyResultAndOneOperandTheResultIsEmptied) {
  // Deleting B leaves only the result and A, too few operands to compose.
  csg.Delete(2);
  for (TVECSGType type : {TVECSGType::csgNone, TVECSGType::csgDifference}) {
    (new TVELObject(nullptr))->SetParent(csg.Items(0));
    // For csgNone as for csgDifference, Execute empties the result and reports the change once
    // without building a modeller, so the log holds only the child-list entry.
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
  // The modeller is cleared, given A then B, classified and composed into Result, then destroyed
  // before the result's change is reported.
  const std::vector<std::string> expected = {"clear", "first A", "second B", "classify", "difference Result",
                                             "freed", "child list"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(csg.Items(0)->Count(), 1);
  // Afterwards only the result's vertices are enabled; the operands' vertices are switched off.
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
  // With three operands the first result becomes the next first object: Result and C are unioned
  // on a cleared modeller, and the single modeller is freed only at the end.
  const std::vector<std::string> expected = {"clear", "first A", "second B", "classify", "union Result",
                                             "clear", "first Result", "second C", "classify", "union Result",
                                             "freed", "child list"};
  EXPECT_EQ(log, expected);
}

TEST_F(CSGObjectTest, TheBoundingCubeComesFirstAndLeavesTheResult) {
  TVEMaterial* bounding = nullptr;
  // The probe keeps the material of the 36-vertex first object, which is the bounding cube, and
  // adds a box child with that material to the result once Difference has run.
  CSGModellerFactory() = [this, &bounding] {
    struct Probe : RecordingModeller {
      Probe(std::vector<std::string>& l, TVEMaterial*& m) : RecordingModeller(l, false), material(m) {}
      void AddFirstObject(TVELObject& o) override {
        // 36 vertices are a cube's twelve triangles; the test expects this cube's first vertex at
        // x 250.
        if (o.Vertice.Count() == 36) {
          material = o.Vertice.Material();
          EXPECT_NEAR(o.Vertice.GetItem(0)->Position.x, 250, 1e-3);
          auto* box = new TVELObject(nullptr);  // the box's faces in the result
          box->SetName("box");
          box->SetMaterial(material);
          pending.reset(box);
        }
        RecordingModeller::AddFirstObject(o);
      }
      void Difference(TVELObject& t) override {
        RecordingModeller::Difference(t);
        // The box joins the result next to part, so Execute has a child with the bounding cube's
        // material to take out.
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
  // The cube goes in before A, and afterwards only part is left in the result: the child carrying
  // the bounding material was removed.
  EXPECT_EQ(log[1], "first Cube");  // the cube is named by its creator
  EXPECT_EQ(log[2], "first A");
  ASSERT_EQ(csg.Items(0)->Count(), 1);
  EXPECT_EQ(csg.Items(0)->Items(0)->Name(), "part");
}

TEST_F(CSGObjectTest, AFailureStillCleansUpAndTellsTheResult) {
  raise = true;
  csg.AType = TVECSGType::csgSubstract;
  // Execute passes the modeller's exception on to the caller.
  EXPECT_THROW(csg.Execute(), EVEException);
  // With no compose step the log still shows the modeller freed and the result reported, and the
  // trash filled in ClassifyFaces is empty again.
  const std::vector<std::string> expected = {"clear", "first A", "second B", "classify", "freed", "child list"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(CSGTrashCount(), 0u);
}

TEST_F(CSGObjectTest, SettingsAreNotStoredButResultAndOperandsAre) {
  csg.AType = TVECSGType::csgDifference;
  csg.Invert = true;
  csg.Execute();
  TMemoryStream stream;
  // The object is saved and the stream is rewound before it is read back.
  csg.SaveToStream(stream, false);
  stream.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, nullptr, nullptr);
  auto& loaded = dynamic_cast<TVELevelCSGBoolean&>(*back);
  // AType and Invert come back at their defaults, while the result's one child and the operands'
  // disabled vertices survive the round trip.
  EXPECT_EQ(loaded.AType, TVECSGType::csgNone);
  EXPECT_FALSE(loaded.Invert);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.Items(0)->Name(), "Result");
  EXPECT_EQ(loaded.Items(0)->Count(), 1);
  EXPECT_FALSE(loaded.Items(1)->Vertice.Enabled());
}

// ---- the real modeller through Execute

double Volume(const TVELObject& o) {
  // Sums the signed volume a · (b × c) / 6 of each triangle's tetrahedron with the origin over the
  // object and all its children; a closed mesh yields its volume, and reversed winding yields it
  // negated.
  double v = 0;
  // The loop stops at the last full triple, so trailing vertices that do not form a triangle are
  // ignored.
  for (int i = 0; i + 2 < o.Vertice.Count(); i += 3)
    v += Vec3Dot(o.Vertice.GetItem(i)->Position,
                 Vec3Cross(o.Vertice.GetItem(i + 1)->Position, o.Vertice.GetItem(i + 2)->Position)) /
         6.0;
  for (int k = 0; k < o.Count(); ++k) v += Volume(*o.Items(k));
  return v;
}

TEST(CSGObjectExecute, OverlappingCubesEncloseTheExpectedVolumes) {
  static TVEMaterial* const material = new TVEMaterial();  // the trash may outlive the test
  const struct {
    TVECSGType type;
    double volume;
  } rows[] = {{TVECSGType::csgAdd, 1.5}, {TVECSGType::csgSubstract, 0.5}, {TVECSGType::csgDifference, 0.5}};
  for (const auto& row : rows) {
    // Child 0 is the empty result, and the two cubes follow as operands.
    TVELevelCSGBoolean csg(nullptr);
    (new TVELObject(nullptr))->SetParent(&csg);
    for (float x : {0.0f, 0.5f}) {
      TVELPrimitiveCube creator(nullptr, {});
      std::unique_ptr<TVELObject> cube = creator.CreateObject();
      // The translation is set before Apply, so each operand's vertices carry the 0.5 offset once
      // it joins the CSG object.
      cube->Vertice.Transform.Translate = {x, 0, 0};
      cube->SetMaterial(material, true);
      cube->Apply(false, true);
      // release hands the cube over to csg through SetParent.
      cube.release()->SetParent(&csg);
    }
    csg.AType = row.type;
    csg.Execute();
    EXPECT_NEAR(Volume(*csg.Items(0)), row.volume, 1e-4) << static_cast<int>(row.type);
    // Invert flips the result's winding, so the same volume comes back negative.
    csg.Invert = true;
    csg.Execute();
    EXPECT_NEAR(Volume(*csg.Items(0)), -row.volume, 1e-4);
  }
}

}  // namespace
}  // namespace vesk
