// Level physics objects on the physics world shell: mass and inertia, bodies
// fitted to objects, joints and the bodies they find, the static object's
// triangles, reset, copies and records.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VENewtonWorld.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {

// Every test registers the level object classes and world services before it makes the engine
// data, and engine->Physics() is the world that each body below is checked against.
class PhysicsObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterWorldServices();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
  }
  std::unique_ptr<TVEEngineData> engine;
};

TEST_F(PhysicsObjectTest, BoxMassGivesTheBoxInertia) {
  TVELPhysicBox box(engine.get());
  ASSERT_NE(box.Body(), nullptr);
  EXPECT_EQ(box.Body()->World(), engine->Physics());
  EXPECT_EQ(box.Body()->LevelObject, &box);
  // The scale is set before BuildBody so the rebuilt body and the inertia that SetMass derives
  // both use the sizes 2, 4 and 6.
  box.Vertice.Transform.Scale = {2, 4, 6};
  box.BuildBody();
  box.SetMass(12);
  // Box inertia is m/12 times the sum of the other two sides squared. With m = 12 and sides 2, 4,
  // 6 that gives 16 + 36 = 52, 4 + 36 = 40 and 4 + 16 = 20.
  EXPECT_TRUE(Vec3SameValue(box.Interia, TGLVectorf3{52, 40, 20}, 1e-4f));
  // SetMass also hands the inertia to the body, so the body's own copy matches the object's.
  EXPECT_TRUE(Vec3SameValue(box.Body()->Interia, TGLVectorf3{52, 40, 20}, 1e-4f));
  // Rebuilding frees the old body and its shape: the world lists one of each.
  EXPECT_EQ(engine->Physics()->Bodies().Count(), 1);
  EXPECT_EQ(engine->Physics()->Collisions().Count(), 1);
}

// With null engine data no body is made, yet SetMass and Reset still run and the mass stays on the
// object.
TEST_F(PhysicsObjectTest, ObjectsWithoutEngineDataHaveNoBody) {
  TVELPhysicSphere sphere(nullptr);
  EXPECT_EQ(sphere.Body(), nullptr);
  sphere.SetMass(3);
  sphere.Reset();
  EXPECT_EQ(sphere.Mass, 3.0f);
}

TEST_F(PhysicsObjectTest, ResetPutsTheBodyAtTheObjectsRotation) {
  TVELPhysicBox box(engine.get());
  box.Vertice.Transform.Translate = {1, 2, 3};
  box.Vertice.Transform.Rotate = {0, 90, 0};
  // A scale matrix that Reset can't produce, so the check below only passes if Reset really
  // overwrites CurrentMatrix.
  box.Body()->CurrentMatrix = TMatrix4::Scale({5, 5, 5});
  box.Reset();
  EXPECT_TRUE(Matrix4Equal(box.Body()->CurrentMatrix, TVETransform::ToRotationMatrix(box.Vertice.Transform)));
  // The static object keeps its body where it is.
  TVELPhysicStaticObject fixed(engine.get());
  // The static object leaves ResetFlag clear, which is how it keeps its body in place.
  EXPECT_FALSE(fixed.ResetFlag);
}

TEST_F(PhysicsObjectTest, LevelResetsItsDynamicObjectsOnly) {
  TVELevel level;
  // The level is put on the engine data only while the two objects are built, so both register in
  // level.PhysicObjects; clearing it afterwards shows that membership is taken at construction.
  engine->Level = &level;
  TVELPhysicBox box(engine.get());
  TVELPhysicStaticObject fixed(engine.get());
  engine->Level = nullptr;
  ASSERT_EQ(level.PhysicObjects.Count(), 2);
  box.Vertice.Transform.Rotate = {0, 90, 0};
  box.Body()->CurrentMatrix = TMatrix4::Scale({5, 5, 5});
  // ResetPhysics goes through the level's list; only the box's matrix is checked against its
  // rotation.
  level.ResetPhysics();
  EXPECT_TRUE(Matrix4Equal(box.Body()->CurrentMatrix, TVETransform::ToRotationMatrix(box.Vertice.Transform)));
}

TEST_F(PhysicsObjectTest, JointsFindTheirBodies) {
  TVELObject root(nullptr);
  (new TVELPhysicBox(engine.get()))->SetParent(&root);  // before the joint: never its parent
  auto* joint = new TVELPhysicBallJoint(engine.get());
  joint->SetParent(&root);
  // This box is a sibling that comes after the joint, and FindBodies returns it as the parent.
  auto* parentBody = new TVELPhysicBox(engine.get());
  parentBody->SetParent(&root);
  TVENewtonBody *parent = nullptr, *child = nullptr;
  // With no children there is no child body, so FindBodies fails, and BuildJoint then leaves
  // Joint() null.
  EXPECT_FALSE(joint->FindBodies(parent, child));  // no children
  joint->BuildJoint();
  EXPECT_EQ(joint->Joint(), nullptr);

  // The first child is a joint object holding a body.
  auto* inner = new TVELPhysicHingeJoint(engine.get());
  inner->SetParent(joint);
  auto* childBody = new TVELPhysicSphere(engine.get());
  // The sphere sits under the hinge joint that is the first child, so its body is found through
  // that joint object.
  childBody->SetParent(inner);
  (new TVELPhysicCylinder(engine.get()))->SetParent(joint);
  ASSERT_TRUE(joint->FindBodies(parent, child));
  EXPECT_EQ(child, childBody->Body());
  EXPECT_EQ(parent, parentBody->Body());
  joint->BuildJoint();
  ASSERT_NE(joint->Joint(), nullptr);
  EXPECT_EQ(joint->Joint()->Child(), childBody->Body());
  EXPECT_EQ(joint->Joint()->Parent(), parentBody->Body());
  // A body freed before its joint leaves no dangling link.
  delete childBody;
  EXPECT_EQ(joint->Joint()->Child(), nullptr);
}

TEST_F(PhysicsObjectTest, CopiesTakeMassAndInertiaButKeepExactCalculation) {
  TVELPhysicBox source(engine.get());
  source.Mass = 7;
  source.Interia = {1, 2, 3};
  // Source and target get opposite flags so the check can show that Assign leaves the target's
  // flag alone.
  source.SetExactCalculation(false);
  // A translation gives the body matrix a value that can be recognised, to show Assign copies it.
  source.Body()->CurrentMatrix = TMatrix4::Trans({4, 5, 6});
  TVELPhysicBox target(engine.get());
  target.SetExactCalculation(true);
  target.Assign(source);
  EXPECT_EQ(target.Mass, 7.0f);
  EXPECT_TRUE(target.ExactCalculation);
  EXPECT_TRUE(Matrix4Equal(target.Body()->CurrentMatrix, source.Body()->CurrentMatrix));
  // The box publishes its inertia from mass and size again.
  EXPECT_TRUE(Vec3SameValue(target.Interia, TGLVectorf3{7.0f / 6, 7.0f / 6, 7.0f / 6}, 1e-5f));
}

// Counts AddTriangle calls into the int that Count points at, which must be set before any
// triangle arrives. It does not call the base class, so the tree itself stays empty.
class CountingTree : public TVENewtonCollisionTree {
 public:
  using TVENewtonCollisionTree::TVENewtonCollisionTree;
  void AddTriangle(const TGLVectorf3&, const TGLVectorf3&, const TGLVectorf3&, std::int32_t) override { ++*Count; }
  int* Count = nullptr;
};

TEST_F(PhysicsObjectTest, StaticObjectTakesTrianglesOfPhysicsGeometryOnly) {
  int triangles = 0;
  // The global factory is saved and put back at the end. The loop uses only EXPECT, so the restore
  // line is always reached and later tests get the default factory.
  const TVELPhysicStaticObject::TTreeFactory saved = TVELPhysicStaticObject::TreeFactory();
  TVELPhysicStaticObject::TreeFactory() = [&triangles](TVENewtonWorld* world) {
    auto* tree = new CountingTree(world);
    tree->Count = &triangles;
    return tree;
  };
  const struct {
    bool physics, templ;
    int triangles;
  } rows[] = {{false, false, 0}, {true, false, 2}, {true, true, 0}};
  for (const auto& row : rows) {
    triangles = 0;
    TVELPhysicStaticObject fixed(engine.get());
    auto* child = new TVELObject(nullptr);
    // Six vertices read in threes make two triangles.
    for (int i = 0; i < 6; ++i) child->Vertice.Add({static_cast<float>(i), 0, static_cast<float>(i % 2)}, {0, 1, 0});
    child->Vertice.Collisions = row.physics ? TVECollisionTypes{ctPhysics} : TVECollisionTypes{ctOpaque};
    child->Vertice.Template = row.templ;
    child->Apply(false, true);
    child->SetParent(&fixed);
    fixed.BuildTree();
    EXPECT_EQ(triangles, row.triangles);
    EXPECT_EQ(fixed.Body(), nullptr);  // the shell's tree has no native handle
  }
  TVELPhysicStaticObject::TreeFactory() = saved;
}

// Records each point into the vector that Points must point at, then forwards it to the base class
// so the hull still receives it.
class RecordingHull : public TVENewtonCollisionHull {
 public:
  using TVENewtonCollisionHull::TVENewtonCollisionHull;
  std::int32_t AddPoint(const TGLVectorf3& p) override {
    Points->push_back(p);
    return TVENewtonCollisionHull::AddPoint(p);
  }
  std::vector<TGLVectorf3>* Points = nullptr;
};

TEST_F(PhysicsObjectTest, HullTakesThePointsOfItsChildrenAndEndsWithoutABody) {
  std::vector<TGLVectorf3> points;
  const TVELPhysicConvexHull::THullFactory saved = TVELPhysicConvexHull::HullFactory();
  TVELPhysicConvexHull::HullFactory() = [&points](TVENewtonWorld* world) {
    auto* hull = new RecordingHull(world);
    hull->Points = &points;
    return hull;
  };
  TVELPhysicConvexHull hull(engine.get());
  // The hull's Translate of 10 is taken off each child point, so x = 11 becomes 1 and x = 12
  // becomes 2.
  hull.Vertice.Transform.Translate = {10, 0, 0};
  const auto child = [](TVELObject* parent, float x, bool templ) {
    auto* o = new TVELObject(nullptr);
    o->Vertice.Add({x, 0, 0}, {0, 1, 0});
    o->Vertice.Add({x, 1, 0}, {0, 1, 0});
    o->Vertice.Template = templ;
    o->Apply(false, true);
    o->SetParent(parent);
    return o;
  };
  TVELObject* first = child(&hull, 11, false);
  // Points come in tree order: the first child's two points, then its descendant's two.
  child(first, 12, false);  // a geometric descendant
  child(&hull, 13, true);   // a template gives nothing
  // A null object exposes no geometry children.
  auto* group = new TVELNullObject(nullptr);
  group->SetParent(&hull);
  child(group, 14, false);
  hull.BuildHull();
  // In the hull's base space: its Translate taken off.
  const std::vector<TGLVectorf3> expected = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Vec3Equal(points[i], expected[i])) << i;
  // The shell's hull has no native handle: no body, and the shape is freed.
  EXPECT_EQ(hull.Body(), nullptr);
  // The collision count is zero, which shows BuildHull releases the shape when it can't make a
  // body from it.
  EXPECT_EQ(engine->Physics()->Collisions().Count(), 0);
  TVELPhysicConvexHull::HullFactory() = saved;
}

// What an object describes to the editor: shown lines, and the entry at a path.
struct Described {
  explicit Described(TVELObject& o) { o.PublishProperties(nullptr, editor); }
  // rfind(prefix, 0) only matches at position 0, so this is a prefix test on each shown line.
  bool Shows(const std::string& prefix) const {
    for (const std::string& line : editor.ShownLines())
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // Find is tried first; the scan below then takes the entry whose line is exactly "action " plus
  // the path. A miss is reported as a test failure, not a crash.
  const test::TRecordedEntry& At(std::string_view path) const {
    const test::TRecordedEntry* entry = editor.Find(path);
    // Find stops a path at its first space; actions here have spaces.
    for (const test::TRecordedEntry& e : editor.Entries)
      if (!entry && e.Line == "action " + std::string(path)) entry = &e;
    EXPECT_NE(entry, nullptr) << path;
    // A static empty entry gives a reference that stays valid after a lookup fails.
    static const test::TRecordedEntry none;
    return entry ? *entry : none;
  }
  test::TVERecordingPropertyEditor editor;
};

TEST_F(PhysicsObjectTest, EditorShowsTransformAndRunsThePhysicsActions) {
  TVELObject root(nullptr);
  auto* joint = new TVELPhysicHingeJoint(engine.get());
  joint->SetParent(&root);
  auto* box = new TVELPhysicBox(engine.get());
  box->SetParent(joint);
  auto* hull = new TVELPhysicConvexHull(engine.get());
  hull->SetParent(&root);
  auto* fixed = new TVELPhysicStaticObject(engine.get());
  fixed->SetParent(&root);
  // A joint, a body, a hull and a static object each show Transform/Translate, bound to their own
  // field, and none shows the rendering, collision, texture or scripting groups.
  for (TVELObject* o : std::initializer_list<TVELObject*>{joint, box, hull, fixed}) {
    SCOPED_TRACE(o->ClassName());
    const Described d(*o);
    EXPECT_TRUE(d.Shows("property Transform/Translate"));
    EXPECT_EQ(d.At("Transform/Translate").Value, &o->Vertice.Transform.Translate);
    for (const char* hidden : {"Rendering/", "Collision/", "Texture/", "Scripting/"})
      for (const std::string& line : d.editor.ShownLines()) EXPECT_EQ(line.find(hidden), std::string::npos) << line;
  }

  // The box: its mass re-publishes the inertia, "Reset Position" resets.
  const Described boxEntries(*box);
  EXPECT_TRUE(boxEntries.Shows("property Physics/Exact calculation 0 Boolean"));
  box->Vertice.Transform.Scale = {2, 4, 6};
  box->BuildBody();
  ASSERT_EQ(boxEntries.At("Physics/Mass").Value, &box->Mass);
  box->Mass = 12;
  // Mass is written through the published pointer, and the Setter then re-derives the inertia as
  // SetMass does: 52, 40, 20 for mass 12 and sides 2, 4, 6.
  boxEntries.At("Physics/Mass").Setter();
  EXPECT_TRUE(Vec3SameValue(box->Interia, TGLVectorf3{52, 40, 20}, 1e-4f));
  box->Vertice.Transform.Rotate = {0, 90, 0};
  box->Body()->CurrentMatrix = TMatrix4::Scale({5, 5, 5});
  boxEntries.At("Physics/Reset Position").Action();
  EXPECT_TRUE(Matrix4Equal(box->Body()->CurrentMatrix, TVETransform::ToRotationMatrix(box->Vertice.Transform)));

  // The joint: "Update Joint" builds it on the box below; the stiffness is its own.
  const Described jointEntries(*joint);
  EXPECT_EQ(jointEntries.At("Physics/Stiffness").Value, &joint->Stiffness);
  EXPECT_EQ(joint->Joint(), nullptr);
  // The box is the joint's child, so Update Joint builds the joint with the box's body as its
  // child.
  jointEntries.At("Physics/Update Joint").Action();
  ASSERT_NE(joint->Joint(), nullptr);
  EXPECT_EQ(joint->Joint()->Child(), box->Body());

  // "Build" of the hull and "Calculate" of the static object make their shapes.
  std::vector<TGLVectorf3> points;
  int triangles = 0;
  const auto savedHull = TVELPhysicConvexHull::HullFactory();
  const auto savedTree = TVELPhysicStaticObject::TreeFactory();
  TVELPhysicConvexHull::HullFactory() = [&points](TVENewtonWorld* world) {
    auto* shape = new RecordingHull(world);
    shape->Points = &points;
    return shape;
  };
  TVELPhysicStaticObject::TreeFactory() = [&triangles](TVENewtonWorld* world) {
    auto* tree = new CountingTree(world);
    tree->Count = &triangles;
    return tree;
  };
  // Each parent gets one three-vertex physics piece, which is three points for the hull and one
  // triangle for the tree.
  for (TVELObject* parent : std::initializer_list<TVELObject*>{hull, fixed}) {
    auto* piece = new TVELObject(nullptr);
    for (int i = 0; i < 3; ++i) piece->Vertice.Add({static_cast<float>(i), static_cast<float>(i % 2), 0}, {0, 0, 1});
    piece->Vertice.Collisions = TVECollisionTypes{ctPhysics};
    piece->Apply(false, true);
    piece->SetParent(parent);
  }
  // A temporary Described is enough here, because the action runs before it is destroyed.
  Described(*hull).At("Physics/Build").Action();
  Described(*fixed).At("Physics/Calculate").Action();
  EXPECT_EQ(points.size(), 3u);
  EXPECT_EQ(triangles, 1);
  TVELPhysicConvexHull::HullFactory() = savedHull;
  TVELPhysicStaticObject::TreeFactory() = savedTree;
}

TEST_F(PhysicsObjectTest, FittedBodiesTakeTheBoundingBox) {
  // The material pointer is compared by identity, so each fitted object must carry this same
  // instance.
  static TVEMaterial* const material = new TVEMaterial();
  TVELObject source(nullptr);
  source.Vertice.Add({0, 0, 0}, {0, 1, 0});
  source.Vertice.Add({4, 2, 0}, {0, 1, 0});
  source.Vertice.Add({4, 0, 6}, {0, 1, 0});
  // The bounds run from (0,0,0) to (4,2,6). That gives the centre (2,1,3), which every row expects
  // as its Translate, and the box's extent 4, 2, 6.
  source.Apply(false, true);
  source.SetMaterial(material);
  const struct {
    std::unique_ptr<TVELPhysicObject> made;
    TGLVectorf3 scale, rotate;
  } rows[] = {
      {TVELPhysicBox(nullptr).CreateFitted(source), {4, 2, 6}, {0, 0, 0}},
      {TVELPhysicCylinder(nullptr).CreateFitted(source), {2, 2, 1}, {0, 0, 90}},
      {TVELPhysicSphere(nullptr).CreateFitted(source), {2, 2, 2}, {0, 0, 0}},
  };
  for (const auto& row : rows) {
    ASSERT_NE(row.made, nullptr);
    SCOPED_TRACE(row.made->ClassName());
    EXPECT_TRUE(Vec3Equal(row.made->Vertice.Transform.Translate, TGLVectorf3{2, 1, 3}));
    EXPECT_TRUE(Vec3Equal(row.made->Vertice.Transform.Scale, row.scale));
    EXPECT_TRUE(Vec3Equal(row.made->Vertice.Transform.Rotate, row.rotate));
    EXPECT_EQ(row.made->Mass, 1.0f);
    EXPECT_EQ(row.made->Vertice.Material(), material);
  }
  // A convex hull can't be fitted from bounds, so CreateFitted gives null.
  EXPECT_EQ(TVELPhysicConvexHull(nullptr).CreateFitted(source), nullptr);
}

TEST_F(PhysicsObjectTest, RecordRoundTripsAndRefusesOtherVersions) {
  TVELPhysicSphere sphere(nullptr);
  sphere.Mass = 2.5f;
  sphere.Interia = {1, 2, 3};
  sphere.ExactCalculation = true;
  TMemoryStream stream;
  sphere.SaveToStream(stream, false);
  const std::string bytes = stream.Bytes();
  stream.SetPosition(0);
  std::unique_ptr<TVELObject> back = TVELObject::FromStream(stream, nullptr, nullptr);
  auto& loaded = dynamic_cast<TVELPhysicSphere&>(*back);
  EXPECT_EQ(loaded.Mass, 2.5f);
  EXPECT_TRUE(Vec3Equal(loaded.Interia, TGLVectorf3{1, 2, 3}));
  EXPECT_TRUE(loaded.ExactCalculation);
  // The version byte sits 17 bytes before the end (mass, inertia, flag follow).
  std::string v2 = bytes;
  // After the version byte come the mass (4 bytes), the inertia (12) and the flag (1), 17 bytes in
  // all, so the version byte sits at size − 18.
  v2[v2.size() - 18] = 2;
  TMemoryStream bad{v2};
  try {
    TVELObject::FromStream(bad, nullptr, nullptr);
    ADD_FAILURE() << "loaded";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Incompatible stream version");
  }
  // Four bytes short of the full record, so reading runs past the end and raises EReadError.
  TMemoryStream cut{bytes.substr(0, bytes.size() - 4)};
  EXPECT_THROW(TVELObject::FromStream(cut, nullptr, nullptr), EReadError);
}

TEST_F(PhysicsObjectTest, TheWorldMayGoFirst) {
  auto box = std::make_unique<TVELPhysicBox>(engine.get());
  auto joint = std::make_unique<TVELPhysicBallJoint>(engine.get());
  (new TVELPhysicSphere(engine.get()))->SetParent(joint.get());
  joint->BuildJoint();
  ASSERT_NE(joint->Joint(), nullptr);
  // The engine data, and with it the world, goes before the joint and the box. Their destructors
  // must cope with a world that no longer exists, and the test passes if none of this crashes.
  engine.reset();
  joint.reset();
  box.reset();
}

TEST_F(PhysicsObjectTest, BodiesJoinTheLevelsPhysicsList) {
  // The level is built on the engine data, so bodies created afterwards join its PhysicObjects.
  auto level = std::make_unique<TVELevel>(engine.get());
  auto box = std::make_unique<TVELPhysicBox>(engine.get());
  TVELPhysicStaticObject fixed(engine.get());
  EXPECT_EQ(level->PhysicObjects.Count(), 2);
  box.reset();
  EXPECT_EQ(level->PhysicObjects.Count(), 1);
  // The level is released while the static object is still alive, so that object's destructor runs
  // after its level has gone.
  level.reset();
}

}  // namespace
}  // namespace vesk
