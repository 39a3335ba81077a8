// Primitive creators: the registered classes, the meshes they build (counts,
// winding, closed surfaces) and the objects of other kinds they set up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/collision/VEWorldServices.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELCurves.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "VERecordingPropertyEditor.h"

namespace vesk {
namespace {

// SetUp registers every class family the creators build, then the creators themselves, before
// making the engine data.
class PrimitiveCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLevelObjectClasses();
    RegisterSceneObjectClasses();
    RegisterAnimationClasses();
    RegisterWorldServices();
    RegisterLevelLightClasses();
    RegisterCurveObjectClasses();
    RegisterCSGObjectClasses();
    RegisterPrimitiveCreators();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
  }
  // A creator of the registered class, defaults set.
  std::unique_ptr<TVELPrimitiveCreator> Make(const std::string& className, TVEEngineData* data) {
    const TVELPrimitiveCreatorList& list = TVELPrimitiveCreatorList::Instance();
    for (int i = 0; i < list.ClassCount(); ++i)
      if (list.GetClass(i)->ClassName == className) {
        // Create takes the engine data and an empty created-event; SetDefaults puts the parameters
        // at their defaults before any test changes them.
        std::unique_ptr<TVELPrimitiveCreator> c = list.GetClass(i)->Create(data, {});
        c->SetDefaults();
        return c;
      }
    ADD_FAILURE() << className;
    return nullptr;
  }
  // The creator's editor entry at "group/name", to set a parameter as an editor does.
  template <class V>
  static void SetParameter(TVELPrimitiveCreator& c, const std::string& line, V value) {
    // The entry's Value points at the creator's field, so V must be exactly that field's type, for
    // example bool for a Boolean entry or std::uint8_t for the post effect type.
    test::TVERecordingPropertyEditor editor;
    c.PublishProperties(nullptr, editor);
    for (const test::TRecordedEntry& e : editor.Entries)
      if (e.Line == line) {
        *static_cast<V*>(e.Value) = value;
        return;
      }
    ADD_FAILURE() << "no entry " << line;
  }
  std::unique_ptr<TVEEngineData> engine;
};

TEST_F(PrimitiveCreatorTest, ClassesInOrderWithNameCategoryAndImage) {
  const struct {
    const char *cls, *name, *category;
    int image;
  } rows[] = {
      {"TVELPrimitiveObject", "Object", "Base", 9},
      {"TVELPrimitiveNullObject", "NullObject", "Base", 9},
      {"TVELPrimitiveTriangle", "Triangle", "Primitive", 15},
      {"TVELPrimitiveCSGBoolean", "CSG Boolean", "Base", 15},
      {"TVELPrimitivePlane", "Plane", "Primitive", 8},
      {"TVELPrimitiveCube", "Cube", "Primitive", 2},
      {"TVELPrimitiveCircle", "Circle", "Primitive", 0},
      {"TVELPrimitiveCylinder", "Cylinder", "Primitive", 4},
      {"TVELPrimitiveSphere", "Sphere", "Primitive", 13},
      {"TVELPrimitiveTorus", "Torus", "Primitive", 16},
      {"TVELPrimitiveSpotLight", "SpotLight", "Light", 7},
      {"TVELPrimitivePointLight", "PointLight", "Light", 7},
      {"TVELPrimitiveLightLayer", "LightLayer", "Light", 7},
      {"TVELPrimitiveSplineObject", "Spline", "Nurbs", 15},
      {"TVELPrimitiveObjectAnimation", "Object Animation", "Animations", 20},
      {"TVELPrimitiveObjectAnimationSequence", "Animation Sequence", "Animations", 20},
      {"TVELPrimitiveNavMesh", "NavMesh", "Base", 9},
      {"TVELPrimitiveSector", "Sector", "Base", 10},
      {"TVELPrimitivePortal", "Portal", "Base", 15},
      {"TVELPrimitiveSphereZone", "SphereZone", "Zone", 13},
      {"TVELPrimitiveCubeZone", "CubeZone", "Zone", 2},
      {"TVELPrimitiveParticle", "Particle", "Effects", 6},
      {"TVELPrimitiveCamera", "Camera", "Base", 6},
      {"TVELPrimitiveSound", "Sound", "Base", 12},
      {"TVELPrimitivePostEffect", "PostEffect", "Effects", 6},
      {"TVELPrimitivePhysicBox", "PhysicBox", "Physics", 2},
      {"TVELPrimitivePhysicCylinder", "PhysicCylinder", "Physics", 4},
      {"TVELPrimitivePhysicSphere", "PhysicSphere", "Physics", 13},
      {"TVELPrimitivePhysicConvexHull", "PhysicConvexHull", "Physics", 9},
      {"TVELPrimitivePhysicStaticObject", "PhysicStaticObject", "Physics", 10},
      {"TVELPrimitivePhysicBallJoint", "PhysicBallJoint", "Physics", 13},
      {"TVELPrimitivePhysicHingeJoint", "PhysicHingeJoint", "Physics", 4},
      {"TVELPrimitivePhysicUniversalJoint", "PhysicUniversalJoint", "Physics", 9},
  };
  const TVELPrimitiveCreatorList& list = TVELPrimitiveCreatorList::Instance();
  // There are 33 creators, and indexes outside 0..32 give null.
  ASSERT_EQ(list.ClassCount(), 33);
  EXPECT_EQ(list.GetClass(33), nullptr);
  EXPECT_EQ(list.GetClass(-1), nullptr);
  for (int i = 0; i < 33; ++i) {
    SCOPED_TRACE(rows[i].cls);
    EXPECT_EQ(list.GetClass(i)->ClassName, rows[i].cls);
    std::unique_ptr<TVELPrimitiveCreator> c = list.GetClass(i)->Create(engine.get(), {});
    EXPECT_EQ(c->GetName(), rows[i].name);
    EXPECT_EQ(c->Name, rows[i].name);
    EXPECT_EQ(c->GetCategory(), rows[i].category);
    EXPECT_EQ(c->ImageIndex(), rows[i].image);
  }
  // Registering a second time adds no duplicate classes.
  RegisterPrimitiveCreators();
  EXPECT_EQ(list.ClassCount(), 33);
}

TEST_F(PrimitiveCreatorTest, TriangleIsReturnedItself) {
  std::unique_ptr<TVELObject> o = Make("TVELPrimitiveTriangle", nullptr)->CreateObject();
  ASSERT_EQ(o->Vertice.Count(), 3);
  EXPECT_EQ(o->Name(), "Triangle");
  // StoredValue equals the creator's image index, 15.
  EXPECT_EQ(o->StoredValue, 15u);
  EXPECT_EQ(o->Parent(), nullptr);
  EXPECT_FALSE(o->Vertice.OnVertexAdded);
  const TVEVertex& first = *o->Vertice.GetItem(0);
  EXPECT_TRUE(Vec3Equal(first.Position, TGLVectorf3{-0.5f, 0.5f, 0}));
  EXPECT_EQ(o->Vertice.Material(), nullptr);  // no engine data: no default material
}

TEST_F(PrimitiveCreatorTest, CylinderCapsBecomeChildrenWithoutSingleMesh) {
  std::unique_ptr<TVELPrimitiveCreator> c = Make("TVELPrimitiveCylinder", nullptr);
  SetParameter(*c, "property Cylinder/Single Mesh 0 Boolean", false);
  std::unique_ptr<TVELObject> o = c->CreateObject();
  ASSERT_EQ(o->Count(), 2);
  EXPECT_EQ(o->Items(0)->Name(), "Top");
  EXPECT_EQ(o->Items(1)->Name(), "Bottom");
  // Without a single mesh only the side stays in the object, at six vertices per segment, while
  // each cap becomes a named child.
  EXPECT_EQ(o->Vertice.Count(), 32 * 6);
  // Top faces up, bottom down.
  EXPECT_TRUE(Vec3Equal(o->Items(0)->Vertice.GetItem(0)->Normal, TGLVectorf3{0, 1, 0}));
  EXPECT_TRUE(Vec3Equal(o->Items(1)->Vertice.GetItem(0)->Normal, TGLVectorf3{0, -1, 0}));
  EXPECT_FALSE(o->Items(0)->Vertice.OnVertexAdded);
}

TEST_F(PrimitiveCreatorTest, UseRotationTurnsEveryVertex) {
  std::unique_ptr<TVELPrimitiveCreator> c = Make("TVELPrimitivePlane", nullptr);
  c->UseRotation = true;
  // Turning −90° about x sends y to −z, so the default plane's positions get y = 0 and its normals
  // become +y.
  c->Rotation = QuaternionFromAxisAngle({1, 0, 0}, -90);  // the xy plane onto the xz plane
  std::unique_ptr<TVELObject> o = c->CreateObject();
  ASSERT_EQ(o->Vertice.Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(o->Vertice.GetItem(i)->Position.y, 0, 1e-6);
    EXPECT_TRUE(Vec3SameValue(o->Vertice.GetItem(i)->Normal, TGLVectorf3{0, 1, 0}, 1e-6f));
  }
}

// ---- mesh shapes

double SignedVolume(const TVELObject& o) {
  double v = 0;
  const auto tree = [&](const TVELObject& x, auto& self) -> void {
    for (int i = 0; i + 2 < x.Vertice.Count(); i += 3) {
      const TGLVectorf3 &a = x.Vertice.GetItem(i)->Position, &b = x.Vertice.GetItem(i + 1)->Position,
                        &c = x.Vertice.GetItem(i + 2)->Position;
      v += Vec3Dot(a, Vec3Cross(b, c)) / 6.0;
    }
    for (int k = 0; k < x.Count(); ++k) self(*x.Items(k), self);
  };
  tree(o, tree);
  return v;
}

// Every directed edge has its reverse as often: the surface is closed.
bool Closed(const TVELObject& o) {
  using Key = std::tuple<long, long, long>;
  // Positions are rounded to 1e-4 so that vertices shared by neighbouring triangles compare equal
  // despite float error.
  const auto key = [](const TGLVectorf3& p) {
    return Key{std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4)};
  };
  std::map<std::pair<Key, Key>, int> edges;
  for (int i = 0; i + 2 < o.Vertice.Count(); i += 3)
    for (int k = 0; k < 3; ++k) {
      const Key a = key(o.Vertice.GetItem(i + k)->Position), b = key(o.Vertice.GetItem(i + (k + 1) % 3)->Position);
      if (a == b) continue;  // a pole's degenerate edge
      // Each edge counts +1 one way and −1 the other, so every count returns to zero only when
      // each edge is met once in each direction, as on a closed and consistently wound surface.
      ++edges[{a, b}];
      --edges[{b, a}];
    }
  for (const auto& [edge, n] : edges)
    if (n != 0) return false;
  return true;
}

// The ideal volumes are: cube of side 1, cylinder of radius 1 and height 1 (π), sphere of radius
// 1, and torus 2π²·R·r² with R = 1 and r = 0.5, about 4.93. The tolerances cover the faceting.
TEST_F(PrimitiveCreatorTest, DefaultSolidsAreClosedAndWoundOutward) {
  const struct {
    const char* cls;
    double volume, tolerance;  // positive volume within tolerance of the ideal solid
  } rows[] = {
      {"TVELPrimitiveCube", 1.0, 1e-5},
      {"TVELPrimitiveCylinder", std::numbers::pi, 0.03},
      {"TVELPrimitiveSphere", 4.0 / 3.0 * std::numbers::pi, 0.25},
      {"TVELPrimitiveTorus", 2 * std::numbers::pi * std::numbers::pi * 1.0 * 0.25, 0.3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cls);
    std::unique_ptr<TVELObject> o = Make(row.cls, nullptr)->CreateObject();
    EXPECT_TRUE(Closed(*o));
    EXPECT_GT(SignedVolume(*o), 0);
    EXPECT_NEAR(SignedVolume(*o), row.volume, row.tolerance);
  }
}

TEST_F(PrimitiveCreatorTest, InnerCubeFacesInward) {
  std::unique_ptr<TVELPrimitiveCreator> c = Make("TVELPrimitiveCube", nullptr);
  SetParameter(*c, "property Cube/Inner 0 Boolean", true);
  std::unique_ptr<TVELObject> o = c->CreateObject();
  ASSERT_EQ(o->Vertice.Count(), 36);
  EXPECT_EQ(o->StoredValue, 10u);
  EXPECT_TRUE(Closed(*o));
  // A volume of −1 means every triangle winds inward.
  EXPECT_NEAR(SignedVolume(*o), -1.0, 1e-5);
  // Face 1 (z = -d) points at +z from inside, mirrored in x.
  EXPECT_TRUE(Vec3Equal(o->Vertice.GetItem(0)->Normal, TGLVectorf3{0, 0, 1}));
  EXPECT_TRUE(Vec3Equal(o->Vertice.GetItem(0)->Position, TGLVectorf3{-0.5f, 0.5f, -0.5f}));
  for (int i = 0; i < 36; ++i) {
    const TVEVertex& v = *o->Vertice.GetItem(i);
    // A negative dot with the position shows that each normal points back toward the centre.
    EXPECT_LT(Vec3Dot(v.Normal, v.Position), 0) << i;
  }
}

TEST_F(PrimitiveCreatorTest, ParametersAreClampedBeforeBuilding) {
  {
    auto c = std::make_unique<TVELPrimitiveCircle>(nullptr, TVEPrimitiveCreated{});
    c->Slices = 8;
    c->InnerRadius = 1;
    std::unique_ptr<TVELObject> o = c->CreateObject();
    // An inner radius of 1 is clamped just below the outer radius, which keeps the ring. Its 8
    // slices give 8 × 2 × 3 = 48 vertices.
    EXPECT_FLOAT_EQ(c->InnerRadius, 1 - 0.0001f);
    EXPECT_EQ(o->Vertice.Count(), 8 * 6);  // a ring: two triangles a slice
  }
  {
    auto c = std::make_unique<TVELPrimitiveCircle>(nullptr, TVEPrimitiveCreated{});
    c->Slices = 8;
    EXPECT_EQ(c->CreateObject()->Vertice.Count(), 8 * 3);  // a fan
  }
  {
    auto c = std::make_unique<TVELPrimitiveSphere>(nullptr, TVEPrimitiveCreated{});
    c->Slices = 2;
    std::unique_ptr<TVELObject> o = c->CreateObject();
    EXPECT_EQ(c->Slices, 4);
    // Two slices are raised to 4: 4 × 4 × 6 = 96 vertices, less 4 × 3 for the bottom row, gives
    // 84.
    EXPECT_EQ(o->Vertice.Count(), 4 * 4 * 6 - 4 * 3);  // the bottom row keeps one triangle a cell
  }
  {
    auto c = std::make_unique<TVELPrimitiveCylinder>(nullptr, TVEPrimitiveCreated{});
    c->TopRadius = 0;
    c->BottomRadius = -1;
    std::unique_ptr<TVELObject> o = c->CreateObject();
    // With a zero top radius and a negative bottom radius nothing is built, neither children nor
    // vertices.
    EXPECT_EQ(o->Count(), 0);
    EXPECT_EQ(o->Vertice.Count(), 0);
  }
}

// ---- other kinds

TEST_F(PrimitiveCreatorTest, SpotLightCreatorMakesANinetyDegreeLightOfReachEight) {
  std::unique_ptr<TVELObject> o = Make("TVELPrimitiveSpotLight", engine.get())->CreateObject();
  auto& spot = dynamic_cast<TVELSpotLight&>(*o);
  // UpdateLight is called first; the checks then read the light it leaves in SpotLight().
  spot.UpdateLight();
  ASSERT_NE(spot.SpotLight(), nullptr);
  EXPECT_DOUBLE_EQ(spot.SpotLight()->DepthFOV, 90);
  EXPECT_FLOAT_EQ(spot.SpotLight()->LightProp().LinearAttenuation, 8);
  EXPECT_FLOAT_EQ(spot.SpotLight()->ColorIntensity, 1);
  EXPECT_DOUBLE_EQ(spot.SpotLight()->TextureFOV, 90);
}

TEST_F(PrimitiveCreatorTest, ZonesTakeTheirShapeFromTheCreator) {
  std::unique_ptr<TVELPrimitiveCreator> cube = Make("TVELPrimitiveCubeZone", engine.get());
  SetParameter(*cube, "property Cube Zone/Size 0 Vec3", TGLVectorf3{2, 4, 6});
  SetParameter(*cube, "property Cube Zone/Rotation 0 Vec3", TGLVectorf3{0, 45, 0});
  std::unique_ptr<TVELObject> o = cube->CreateObject();
  auto& zone = dynamic_cast<TVELCubeZone&>(*o);
  // The zone keeps half the creator's size, so {2, 4, 6} becomes {1, 2, 3}, while the rotation is
  // taken unchanged.
  EXPECT_TRUE(Vec3Equal(zone.Size, TGLVectorf3{1, 2, 3}));
  EXPECT_TRUE(Vec3Equal(zone.Rotation, TGLVectorf3{0, 45, 0}));

  std::unique_ptr<TVELPrimitiveCreator> sphere = Make("TVELPrimitiveSphereZone", engine.get());
  SetParameter(*sphere, "property Sphere Zone/Radius 0 Float", 2.5f);
  EXPECT_EQ(dynamic_cast<TVELSphereZone&>(*sphere->CreateObject()).Radius, 2.5f);
}

TEST_F(PrimitiveCreatorTest, PostEffectOfAnotherTypeRaises) {
  std::unique_ptr<TVELPrimitiveCreator> c = Make("TVELPrimitivePostEffect", engine.get());
  SetParameter(*c, "property Post Effect/Effect Type 0 TVELPrimitivePostEffectType", std::uint8_t{2});
  try {
    c->CreateObject();
    ADD_FAILURE() << "no exception";
  } catch (const EVEException& e) {
    EXPECT_STREQ(e.what(), "Unknown type selected");
  }
  // The creator's own event is back after the failure.
  bool called = false;
  // Setting a handler of its own checks that a failed CreateObject leaves the creator's event set
  // and never calls it.
  c->OnCreated = [&called](TVELPrimitiveCreator&, std::unique_ptr<TVELObject>) { called = true; };
  SetParameter(*c, "property Post Effect/Effect Type 0 TVELPrimitivePostEffectType", std::uint8_t{7});
  EXPECT_THROW(c->CreateObject(), EVEException);
  EXPECT_TRUE(c->OnCreated);
  EXPECT_FALSE(called);
}

TEST_F(PrimitiveCreatorTest, KindsOfTheOtherCreators) {
  const struct {
    const char* creator;
    const char* kind;
  } rows[] = {
      {"TVELPrimitiveObject", "TVELObject"},           {"TVELPrimitiveNullObject", "TVELNullObject"},
      {"TVELPrimitivePointLight", "TVELPointLight"},   {"TVELPrimitiveLightLayer", "TVELIndirectLightLayer"},
      {"TVELPrimitiveSplineObject", "TVELSplineObject"}, {"TVELPrimitiveObjectAnimation", "TVELObjectAnimation"},
      {"TVELPrimitiveObjectAnimationSequence", "TVELObjectAnimationSequence"},
      {"TVELPrimitiveNavMesh", "TVELNavMesh"},         {"TVELPrimitiveSector", "TVEMapSector"},
      {"TVELPrimitivePortal", "TVEMapPortal"},         {"TVELPrimitiveCamera", "TVELCamera"},
      {"TVELPrimitiveSound", "TVELSound"},             {"TVELPrimitivePhysicBox", "TVELPhysicBox"},
      {"TVELPrimitivePhysicStaticObject", "TVELPhysicStaticObject"},
      {"TVELPrimitivePhysicHingeJoint", "TVELPhysicHingeJoint"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.creator);
    std::unique_ptr<TVELPrimitiveCreator> c = Make(row.creator, engine.get());
    std::unique_ptr<TVELObject> o = c->CreateObject();
    EXPECT_STREQ(o->ClassName(), row.kind);
    // Each created object carries the creator's name and has the creator's image index as its
    // StoredValue.
    EXPECT_EQ(o->Name(), c->GetName());
    EXPECT_EQ(o->StoredValue, static_cast<std::uint32_t>(c->ImageIndex()));
  }
  std::unique_ptr<TVELObject> csg = Make("TVELPrimitiveCSGBoolean", engine.get())->CreateObject();
  EXPECT_STREQ(csg->ClassName(), "TVELevelCSGBoolean");
  ASSERT_EQ(csg->Count(), 1);
  // The CSG boolean comes with one child named "Result", whose StoredValue is 9.
  EXPECT_EQ(csg->Items(0)->Name(), "Result");
  EXPECT_EQ(csg->Items(0)->StoredValue, 9u);
}

}  // namespace
}  // namespace vesk
