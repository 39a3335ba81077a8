// "Vesk.System.Map.Objects": its tables, and its keys as scripts call them
// through a built image.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/engine/scene/VELCSG.h"
#include "Engine/engine/scene/VELLights.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/component/VEComponent.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskLevelObjectRows.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/engine/VEDecals.h"
#include "ScriptApiImage.h"

using namespace vesk;
using namespace vesk::test::script_api;
namespace L = veskScriptApiLevel;

namespace {

const P O{qvObject}, Flag{qvByte}, Word{qvInteger}, Dbl{qvDouble}, Spheres{0, 48};

// The module's units until the level's registration routine lands: one unit
// with its binder and registrar.
void RegisterObjectsUnit() {
  static const bool once = [] {
    QelRegisterScriptLibrary();
    VeskRegisterScriptApi();
    const auto units = VeskScriptApiUnits();
    if (std::none_of(units.begin(), units.end(), [](const TVeskApiUnit& u) { return u.Module == L::kObjectsModule; }))
      QelRegisterUnit({L::kObjectsModule, 0, u"unit Vesk.System.Map.Objects;", L::BindMapObjectsMethods, nullptr,
                       L::BindMapObjectsClasses});
    return true;
  }();
  (void)once;
}

std::map<S, int> KeysPerClass() {
  std::map<S, int> perClass;
  for (const TQelModuleTable* t : {&L::ObjectsTable, &L::WorldObjectsTable})
    for (const TQelMethodRow& row : t->Methods) ++perClass[S(row.Key.substr(0, row.Key.find(u'.')))];
  return perClass;
}

A Obj(std::int64_t handle) { return A::Tagged(A::Object, handle); }

// A level object that records its own visibility calls.
class TProbeObject : public TVELObject {
 public:
  TProbeObject() : TVELObject(nullptr) {}
  bool GetVisible() const override {
    ++Reads;
    return Shown;
  }
  void SetVisible(bool v) override { Written.push_back(v); }
  mutable int Reads = 0;
  bool Shown = true;
  std::vector<bool> Written;
};

// A physics object that counts its mass notifications.
class TProbePhysic : public TVELPhysicObject {
 public:
  TProbePhysic() : TVELPhysicObject(nullptr) {}
  void MassChanged() override { ++Notified; }
  int Notified = 0;
};

struct ObjectsImage : Image {
  ObjectsImage() : Image(L::kObjectsModule) {
    External(u"TVELObject.Create[0]", {O}, qvObject)
        .External(u"TVELObject.Add[0]", {O, O}, qvInteger)
        .External(u"TVELObject.|SetParent[0]", {O, O})
        .External(u"TVELObject.|GetCount[0]", {O}, qvInteger)
        .External(u"TVELObject.|GetOwnsChildren[0]", {O}, qvByte)
        .External(u"TVELObject.|SetOwnsChildren[0]", {O, Flag})
        .External(u"TVELObject.|GetItems[0]", {O, Word}, qvObject)
        .External(u"TVELObject.SetMaterial[0]", {O, O})
        .External(u"TVELObject.SetMaterial[1]", {O, O, Flag})
        .External(u"TVELObject.FromStream[0]", {O, O, O}, qvObject)
        .External(u"TVELObject.FromNode[1]", {T, O, O}, qvObject)
        .External(u"TVELObject.ToNode[1]", {O, T})
        .External(u"TVELObject.|GetVisible[0]", {O}, qvByte)
        .External(u"TVELObject.|SetVisible[0]", {O, Flag})
        .External(u"TVELObject.|GetBoundingSphere[0]", {O, Spheres})
        .External(u"TVELObject.|SetBoundingSphere[0]", {O, Spheres})
        .External(u"TVELObject.InternalFindChild[0]", {O, O}, qvObject)
        .External(u"TVELObject.GetAbsoluteName[0]", {O}, qvString)
        .External(u"TVELSpotLight.Create[0]", {O}, qvObject)
        .External(u"TVELPointLight.Create[0]", {O}, qvObject)
        .External(u"TVELSpotLight.|GetLight[0]", {O}, qvObject)
        .External(u"TVELPointLight.|GetLight[0]", {O}, qvObject)
        .External(u"TVELevelCSGBoolean.Create[0]", {O}, qvObject)
        .External(u"TVELevelCSGBoolean.|SetAType[0]", {O, B})
        .External(u"TVELevelCSGBoolean.|GetAType[0]", {O}, qvByte)
        .External(u"TVELSphereZone.Create[0]", {O}, qvObject)
        .External(u"TVELSphereZone.|SetPosition[0]", {O, V3})
        .External(u"TVELSphereZone.|SetRadius[0]", {O, F})
        .External(u"TVELSphereZone.|GetRadius[0]", {O}, qvSingle)
        .External(u"TVELCubeZone.Create[0]", {O}, qvObject)
        .External(u"TVELCubeZone.|SetPosition[0]", {O, V3})
        .External(u"TVELCubeZone.|SetSize[0]", {O, V3})
        .External(u"TVELZone.PointIsIn[0]", {O, V3}, qvByte)
        .External(u"TVELZone.SphereInArea[0]", {O, V4}, qvByte)
        .External(u"TVELPhysicObject.|SetMass[0]", {O, F})
        .External(u"TVELPhysicObject.|GetMass[0]", {O}, qvSingle)
        .External(u"TVELPhysicObject.|GetInteria[0]", {O, V3})
        .External(u"TVELPhysicObject.|SetInteria[0]", {O, V3})
        .External(u"TVEDynamicDecal.Create[0]", {O, Dbl}, qvObject)
        .External(u"TVEDynamicDecal.|SetRemainTime[0]", {O, Dbl})
        .External(u"TVEDynamicDecal.|GetRemainTime[0]", {O}, qvDouble)
        .External(u"TVEDynamicDecal.|GetDecalObj[0]", {O}, qvObject)
        .External(u"TVEDynamicDecal.|SetDecalObj[0]", {O, O})
        .External(u"TVEDynamicDecal.|SetOwnsObject[0]", {O, Flag})
        .External(u"TVEMapSector.Create[0]", {O}, qvObject)
        .External(u"TVEMapPortal.Create[0]", {O}, qvObject)
        .External(u"TVEMapPortal.|SetFrontSector[0]", {O, O})
        .External(u"TVEMapPortal.|GetFrontSector[0]", {O}, qvObject)
        .External(u"TVESectorPathTree.Create[0]", {O}, qvObject)
        .External(u"TVESectorPathTree.|GetRootNode[0]", {O}, qvObject)
        .External(u"TVESectorPathNode.|GetSector[0]", {O}, qvObject)
        .External(u"TVESectorPathNode.|GetPortal[0]", {O}, qvObject)
        .External(u"TVESectorPathNode.Create[0]", {O, O, O}, qvObject)
        .External(u"TVESectorPathNode.|GetParent[0]", {O}, qvObject)
        .External(u"TVESectorPathNode.|SetParent[0]", {O, O})
        .External(u"TVESectorPathNode.SectorInTree[0]", {O, O}, qvByte)
        .External(u"TVEMapSectorVisibility.Create[0]", {}, qvObject)
        .External(u"TVEMapSectorVisibility.AddSector[0]", {O, O}, qvObject)
        .External(u"TVEMapSectorVisibility.|GetCount[0]", {O}, qvInteger)
        .External(u"TVEMapSectorVisibility.|GetSectors[0]", {O, I}, qvObject)
        .External(u"TVEMapSectorVisibility.AssignVisibility[0]", {O, Flag})
        .External(u"TVEDynamicDecalLib.Create[0]", {O}, qvObject)
        .External(u"TVEDynamicDecalLib.Add[0]", {O, O}, qvObject)
        .External(u"TVEDynamicDecalLib.Add[1]", {O, O, Dbl}, qvObject)
        .External(u"TVEDynamicDecalLib.|GetCount[0]", {O}, qvInteger)
        .External(u"TVELObject.Duplicate[0]", {O}, qvObject)
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  }
};

// Engine data first, so the machine's objects go before it.
struct Fixture {
  std::unique_ptr<TVEEngineData> engine;
  ObjectsImage image;
  std::unique_ptr<Machine> m;
  TQelExecutionData* d = nullptr;
  std::uint32_t engineHandle = 0;
  Fixture() {
    RegisterObjectsUnit();
    RegisterLevelObjectClasses();
    engine = std::make_unique<TVEEngineData>(nullptr, true);
    m = std::make_unique<Machine>(image);
    d = m->rt.Data();
    engineHandle = QelHostHandle(*d, engine.get(), VeskApiClasses::EngineData);
  }
  std::uint32_t Make(const S& cls) {
    return static_cast<std::uint32_t>(m->Call(cls + u".Create[0]", {Obj(engineHandle)}).Int);
  }
  // A call that answers an object: its handle.
  std::uint32_t Handle(const S& key, std::initializer_list<A> args) {
    return static_cast<std::uint32_t>(m->Call(key, args).Int);
  }
  template <class T>
  T* Host(std::uint32_t h) {
    return VeskObject<T>(*d, h);
  }
};

}  // namespace

TEST(ScriptApiLevelObjects, KeysClassesAndBinding) {
  RegisterObjectsUnit();
  EXPECT_EQ(KeysPerClass(), (std::map<S, int>{
                                {u"TVELObject", 68},
                                {u"TVELSkipObject", 1},
                                {u"TVELNullObject", 1},
                                {u"TVELTrigger", 1},
                                {u"TVELLight", 1},
                                {u"TVELSpotLight", 2},
                                {u"TVELPointLight", 2},
                                {u"TVELCamera", 2},
                                {u"TVELSound", 20},
                                {u"TVELIndirectLightLayer", 2},
                                {u"TVELObjectAnimation", 2},
                                {u"TVELObjectAnimationSequence", 2},
                                {u"TVELNavMesh", 3},
                                {u"TVELevelCSGBoolean", 10},
                                {u"TVELZone", 5},
                                {u"TVELSphereZone", 5},
                                {u"TVELCubeZone", 7},
                                {u"TVEMapSector", 16},
                                {u"TVEMapPortal", 13},
                                {u"TVESectorPathNode", 11},
                                {u"TVESectorPathTree", 2},
                                {u"TVEMapSectorVisibility", 9},
                                {u"TVESectorOctreeNode", 13},
                                {u"TVESectorOctree", 8},
                                {u"TVEDynamicDecal", 10},
                                {u"TVEDynamicDecalLib", 14},
                                {u"TVELParticle", 2},
                                {u"TVELPostEffectElement", 1},
                                {u"TVELPostEffectLightGlow", 1},
                                {u"TVELPostEffectLensflare", 1},
                                {u"TVELPhysicBodyBase", 3},
                                {u"TVELPhysicObject", 8},
                                {u"TVELPhysicBox", 1},
                                {u"TVELPhysicCylinder", 1},
                                {u"TVELPhysicSphere", 1},
                                {u"TVELPhysicConvexHull", 2},
                                {u"TVELPhysicStaticObject", 2},
                            }));
  std::set<S> seen;
  for (const TQelModuleTable* t : {&L::ObjectsTable, &L::WorldObjectsTable}) {
    EXPECT_EQ(t->Module, L::kObjectsModule);
    for (const TQelMethodRow& row : t->Methods) EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
  }
  EXPECT_EQ(seen.size(), 253u);

  // The class table in order, with its two repeated rows.
  const std::vector<S> order = {
      u"TVELevelCSGBoolean", u"TVELCamera", u"TVEDynamicDecal", u"TVEDynamicDecalLib", u"TVELLight",
      u"TVELSpotLight", u"TVELPointLight", u"TVELIndirectLightLayer", u"TVELObject", u"TVELSkipObject",
      u"TVELNullObject", u"TVELParticle", u"TVELPhysicBodyBase", u"TVELPhysicObject", u"TVELPhysicBox",
      u"TVELPhysicCylinder", u"TVELPhysicSphere", u"TVELPhysicConvexHull", u"TVELPhysicStaticObject",
      u"TVELPostEffectElement", u"TVELPostEffectLightGlow", u"TVELPostEffectLensflare", u"TVESectorPathNode",
      u"TVESectorPathTree", u"TVEMapSectorVisibility", u"TVESectorOctreeNode", u"TVESectorOctree", u"TVEMapSector",
      u"TVEMapPortal", u"TVELSound", u"TVELTrigger", u"TVELZone", u"TVELSphereZone", u"TVELCubeZone",
      u"TVELPhysicConvexHull", u"TVELPhysicStaticObject", u"TVELObjectAnimation", u"TVELObjectAnimationSequence",
      u"TVELNavMesh"};
  std::vector<S> classes;
  std::set<const TQelNativeClass*> distinct;
  for (const TQelClassRow& row : L::ObjectsTable.Classes) {
    EXPECT_EQ(S(row.ScriptClass), DecodeUTF8(row.HostClass->Name));
    classes.emplace_back(row.ScriptClass);
    distinct.insert(row.HostClass);
  }
  EXPECT_EQ(classes, order);
  EXPECT_EQ(distinct.size(), 37u);
  EXPECT_TRUE(L::WorldObjectsTable.Classes.empty());

  // Every key declared in upper case binds; under another unit name none does.
  for (const S& unit : {Upper(L::kObjectsModule), S(u"Vesk.System.Map.Objects2")}) {
    Image image(unit);
    for (const TQelModuleTable* t : {&L::ObjectsTable, &L::WorldObjectsTable})
      for (const TQelMethodRow& row : t->Methods) image.External(Upper(row.Key), {}, 0, unit);
    for (const TQelClassRow& row : L::ObjectsTable.Classes) image.b.AddClass(Upper(S(row.ScriptClass)), unit, 4);
    Machine m(image);
    const bool bound = unit != u"Vesk.System.Map.Objects2";
    for (const TQelModuleTable* t : {&L::ObjectsTable, &L::WorldObjectsTable})
      for (const TQelMethodRow& row : t->Methods)
        EXPECT_EQ(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), unit) != 0u, bound) << EncodeUTF8(row.Key);
    std::set<const TQelNativeClass*> mapped;
    TQelRegisteredClassLib& lib = m.rt.GetRunAccess()->ClassLib();
    for (std::int32_t i = 0; i < lib.Count(); ++i) mapped.insert(lib.GetItem(i)->HostClass);
    EXPECT_EQ(mapped.count(&VeskApiClasses::LevelObject) == 1, bound);
    EXPECT_EQ(mapped.count(&VeskApiClasses::LNavMesh) == 1, bound);
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
  }
}

TEST(ScriptApiLevelObjects, LevelObjects) {
  Fixture f;
  Machine& m = *f.m;
  TQelExecutionData& d = *f.d;

  // Each Create makes the class it names.
  for (const char16_t* cls : {u"TVELObject", u"TVELSpotLight", u"TVELevelCSGBoolean", u"TVELSphereZone", u"TVEMapSector"}) {
    const std::uint32_t h = f.Make(cls);
    EXPECT_EQ(DecodeUTF8(d.HostRef(h).HostClass->Name), S(cls));
    EXPECT_EQ(DecodeUTF8(f.Host<TVELObject>(h)->ClassName()), S(cls));
  }

  const std::uint32_t spotOrigin = f.Make(u"TVELSpotLight");

  // SetMaterial with one argument reaches the children; with recursive false only the object.
  const std::uint32_t root = f.Make(u"TVELObject"), child = f.Make(u"TVELObject"), grandchild = f.Make(u"TVELObject");
  m.Call(u"TVELObject.|SetParent[0]", {Obj(child), Obj(root)});
  EXPECT_EQ(m.Call(u"TVELObject.Add[0]", {Obj(child), Obj(grandchild)}).Int, 0);
  EXPECT_EQ(m.Call(u"TVELObject.|GetCount[0]", {Obj(root)}).Int, 1);
  TVEMaterial first, second;
  const std::uint32_t m1 = QelHostHandle(d, &first, VeskApiClasses::Material);
  const std::uint32_t m2 = QelHostHandle(d, &second, VeskApiClasses::Material);
  m.Call(u"TVELObject.SetMaterial[0]", {Obj(root), Obj(m1)});
  TVELObject* hostRoot = f.Host<TVELObject>(root);
  TVELObject* hostChild = hostRoot->Items(0);
  EXPECT_EQ(hostRoot->Vertice.Material(), &first);
  EXPECT_EQ(hostChild->Vertice.Material(), &first);
  EXPECT_EQ(hostChild->Items(0)->Vertice.Material(), &first);
  m.Call(u"TVELObject.SetMaterial[1]", {Obj(root), Obj(m2), A::Int32(0)});
  EXPECT_EQ(hostRoot->Vertice.Material(), &second);
  EXPECT_EQ(hostChild->Vertice.Material(), &first);

  // The children went to their parents, which free them: the script's Free of the root frees all.
  EXPECT_EQ(d.HostObject(child), nullptr);
  EXPECT_NE(d.HostObject(root), nullptr);

  // Duplicate is a new object of the script's, of the same class.
  const std::uint32_t twin = static_cast<std::uint32_t>(m.Call(u"TVELObject.Duplicate[0]", {Obj(spotOrigin)}).Int);
  ASSERT_NE(twin, 0u) << m.LastError();
  EXPECT_NE(d.HostObject(twin), nullptr);
  EXPECT_EQ(d.HostRef(twin).HostClass, &VeskApiClasses::LSpotLight);
  EXPECT_NE(f.Host<TVELObject>(twin), f.Host<TVELObject>(spotOrigin));

  // FindChild with a class: the first descendant of that class, depth first.
  const std::uint32_t zone = f.Make(u"TVELSphereZone");
  m.Call(u"TVELObject.Add[0]", {Obj(child), Obj(zone)});
  const auto classRef = [&](const TQelNativeClass& c) { return Obj(QelHostClassHandle(d, &c)); };
  EXPECT_EQ(f.Host<TVELObject>(m.Call(u"TVELObject.InternalFindChild[0]", {Obj(root), classRef(VeskApiClasses::LevelZone)})
                                   .Int),
            f.Host<TVELObject>(zone));
  EXPECT_EQ(f.Host<TVELObject>(
                m.Call(u"TVELObject.InternalFindChild[0]", {Obj(root), classRef(VeskApiClasses::LevelObject)}).Int),
            hostChild);
  EXPECT_EQ(m.Call(u"TVELObject.InternalFindChild[0]", {Obj(root), classRef(VeskApiClasses::LCubeZone)}).Int, 0);
  EXPECT_EQ(m.Call(u"TVELObject.InternalFindChild[0]", {Obj(root), A::Tagged(A::Object, 0)}).Int, 0);

  // FromStream with three arguments reads the whole record.
  {
    TVELObject source(nullptr);
    source.SetName("Crate");
    auto part = std::make_unique<TVELObject>(nullptr);
    part->SetName("Lid");
    part.release()->SetParent(&source);
    TMemoryStream bytes;
    source.SaveToStream(bytes, false);
    auto stream = std::make_shared<TQelResourceStream>(bytes.Bytes());
    const std::uint32_t s = d.KeepHostObject(stream);
    const std::uint32_t read =
        static_cast<std::uint32_t>(m.Call(u"TVELObject.FromStream[0]", {Obj(s), Obj(f.engineHandle), Obj(0)}).Int);
    ASSERT_NE(read, 0u) << m.LastError();
    EXPECT_EQ(stream->bytes.GetPosition(), stream->bytes.GetSize());
    EXPECT_EQ(f.Host<TVELObject>(read)->Name(), "Crate");
    ASSERT_EQ(f.Host<TVELObject>(read)->Count(), 1);
    EXPECT_EQ(f.Host<TVELObject>(read)->Items(0)->Name(), "Lid");
  }

  // Light of a spot light; of a point light read as a spot light: EInvalidCast.
  const std::uint32_t spot = f.Make(u"TVELSpotLight"), point = f.Make(u"TVELPointLight");
  const std::int64_t spotLight = m.Call(u"TVELSpotLight.|GetLight[0]", {Obj(spot)}).Int;
  ASSERT_NE(spotLight, 0) << m.LastError();
  EXPECT_EQ(d.HostRef(static_cast<std::uint32_t>(spotLight)).HostClass, &VeskApiClasses::DynamicSpotLight);
  // The Render module's own class, so its light keys take the handle.
  EXPECT_EQ(d.HostRef(static_cast<std::uint32_t>(spotLight)).HostClass, &VeskRenderClasses::DynamicSpotLight);
  EXPECT_NE(m.Call(u"TVELPointLight.|GetLight[0]", {Obj(point)}).Int, 0);
  m.errors.clear();
  m.Call(u"TVELSpotLight.|GetLight[0]", {Obj(point)});
  EXPECT_NE(m.LastError().find("InvalidCast"), std::string::npos) << m.LastError();

  // Visible is read and written through the object's own operations.
  TProbeObject probe;
  const std::uint32_t ph = QelHostHandle(d, static_cast<TVELObject*>(&probe), VeskApiClasses::LevelObject);
  probe.Shown = false;
  EXPECT_EQ(m.Call(u"TVELObject.|GetVisible[0]", {Obj(ph)}).Int, 0);
  m.Call(u"TVELObject.|SetVisible[0]", {Obj(ph), A::Int32(1)});
  EXPECT_EQ(probe.Reads, 1);
  EXPECT_EQ(probe.Written, std::vector<bool>{true});

  // BoundingSphere is read as a copy of the three vectors and written whole.
  probe.BoundingSphere = {TGLVectorf4{1, 2, 3, 4}, TGLVectorf4{5, 6, 7, 8}, TGLVectorf4{9, 10, 11, 12}};
  using Three = std::array<TGLVectorf4, 3>;
  TQelAddr spheres = m.Record(Three{});
  m.Call(u"TVELObject.|GetBoundingSphere[0]", {Obj(ph), A::Ref(&spheres)});
  Three copy = m.Read<Three>(spheres);
  EXPECT_EQ(std::memcmp(copy.data(), probe.BoundingSphere.data(), sizeof(Three)), 0);
  copy[2].w = 99;
  std::memcpy(m.Heap().Ptr(spheres, sizeof(Three)), copy.data(), sizeof(Three));
  EXPECT_EQ(probe.BoundingSphere[2].w, 12);
  m.Call(u"TVELObject.|SetBoundingSphere[0]", {Obj(ph), A::Ref(&spheres)});
  EXPECT_EQ(probe.BoundingSphere[2].w, 99);
  EXPECT_EQ(probe.BoundingSphere[0].x, 1);

  // AType of the CSG object stores the operation and runs nothing.
  const std::uint32_t csg = f.Make(u"TVELevelCSGBoolean");
  const std::uint32_t part = f.Make(u"TVELObject");
  m.Call(u"TVELObject.Add[0]", {Obj(csg), Obj(part)});
  TVELObject* hostPart = f.Host<TVELObject>(csg)->Items(0);
  m.Call(u"TVELevelCSGBoolean.|SetAType[0]", {Obj(csg), A::Int32(3)});
  EXPECT_EQ(m.Call(u"TVELevelCSGBoolean.|GetAType[0]", {Obj(csg)}).Int, 3);
  EXPECT_EQ(static_cast<TVELevelCSGBoolean*>(f.Host<TVELObject>(csg))->AType, TVECSGType::csgDifference);
  ASSERT_EQ(f.Host<TVELObject>(csg)->Count(), 1);
  EXPECT_EQ(f.Host<TVELObject>(csg)->Items(0), hostPart);
  EXPECT_TRUE(m.errors.size() == 1) << m.LastError();  // only the cast above
}

// An object has one place in the tree: Add moves a child from the object
// that held it (which would free it a second time), an object another owner
// holds stays there, and an object is never put under itself or its own
// descendants (walks of the tree would not end).
TEST(ScriptApiLevelObjects, AddMovesTheChildAndRefusesCycles) {
  Fixture f;
  Machine& m = *f.m;
  const std::uint32_t a = f.Make(u"TVELObject"), b = f.Make(u"TVELObject"), c = f.Make(u"TVELObject");
  const auto count = [&](std::uint32_t o) { return m.Call(u"TVELObject.|GetCount[0]", {Obj(o)}).Int; };
  TVELObject* hostA = f.Host<TVELObject>(a);
  TVELObject* hostB = f.Host<TVELObject>(b);
  TVELObject* hostC = f.Host<TVELObject>(c);

  EXPECT_EQ(m.Call(u"TVELObject.Add[0]", {Obj(a), Obj(c)}).Int, 0);
  EXPECT_EQ(hostC->Parent(), hostA);
  EXPECT_EQ(m.Call(u"TVELObject.Add[0]", {Obj(b), Obj(c)}).Int, 0);
  EXPECT_EQ(count(a), 0);
  EXPECT_EQ(count(b), 1);
  EXPECT_EQ(hostC->Parent(), hostB);

  // a under b; then b under a (by Add or by Parent) and b under c would close a ring.
  EXPECT_EQ(m.Call(u"TVELObject.Add[0]", {Obj(b), Obj(a)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVELObject.Add[0]", {Obj(a), Obj(b)}).Int, -1);
  m.Call(u"TVELObject.|SetParent[0]", {Obj(b), Obj(a)});
  EXPECT_EQ(m.Call(u"TVELObject.Add[0]", {Obj(c), Obj(b)}).Int, -1);
  m.Call(u"TVELObject.|SetParent[0]", {Obj(b), Obj(c)});
  EXPECT_EQ(hostB->Parent(), nullptr);
  EXPECT_EQ(hostA->Parent(), hostB);
  EXPECT_EQ(count(a), 0);
  EXPECT_EQ(count(b), 2);
  EXPECT_EQ(m.Call(u"TVELObject.InternalFindChild[0]",
                   {Obj(b), Obj(QelHostClassHandle(*f.d, &VeskApiClasses::LCubeZone))}).Int,
            0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // A host's root (as a level holds its geometry) and a child of a parent
  // that frees none have owners of their own.
  TVELObject root(nullptr), keeper(nullptr);
  keeper.OwnsChildren = false;
  TVELObject held(nullptr);
  held.SetParent(&keeper);
  for (TVELObject* o : {&root, &held}) {
    const std::uint32_t h = QelHostHandle(*f.d, o, VeskApiClasses::LevelObject);
    m.Call(u"TVELObject.Add[0]", {Obj(b), Obj(h)});
    EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
    m.Call(u"TVELObject.|SetParent[0]", {Obj(h), Obj(b)});
    EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
    m.errors.clear();
  }
  EXPECT_EQ(root.Parent(), nullptr);
  EXPECT_EQ(held.Parent(), &keeper);
  EXPECT_EQ(count(b), 2);
  // b frees a and c, each once.
  m.Call(u"TExternalObject.Free[0]", {Obj(b)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Taken out of a parent that frees its children (Parent := nil), an object
// has nobody left to free it but the script: its handle becomes the script's
// (Free frees it; the run time's end frees what the script left), whether the
// script made it or found it in the host's tree. A child of a parent that
// frees none stays its owner's.
TEST(ScriptApiLevelObjects, ParentSetToNilGivesTheObjectToTheScript) {
  Fixture f;
  Machine& m = *f.m;
  TQelExecutionData& d = *f.d;
  const std::uint32_t parent = f.Make(u"TVELObject"), freed = f.Make(u"TVELObject"), left = f.Make(u"TVELObject");
  m.Call(u"TVELObject.Add[0]", {Obj(parent), Obj(freed)});
  m.Call(u"TVELObject.Add[0]", {Obj(parent), Obj(left)});
  TVELObject hostParent(f.engine.get());
  auto* hostChild = new TVELObject(f.engine.get());
  hostChild->SetParent(&hostParent);
  const std::uint32_t found = QelHostHandle(d, hostChild, VeskApiClasses::LevelObject);
  for (const std::uint32_t h : {freed, left, found}) {
    EXPECT_EQ(d.HostObject(h), nullptr);
    m.Call(u"TVELObject.|SetParent[0]", {Obj(h), Obj(0)});
    EXPECT_EQ(f.Host<TVELObject>(h)->Parent(), nullptr);
    EXPECT_NE(d.HostObject(h), nullptr);
  }
  EXPECT_EQ(m.Call(u"TVELObject.|GetCount[0]", {Obj(parent)}).Int, 0);
  EXPECT_EQ(hostParent.Count(), 0);
  m.Call(u"TExternalObject.Free[0]", {Obj(freed)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVELObject.|GetCount[0]", {Obj(freed)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  m.errors.clear();

  TVELObject keeper(nullptr), held(nullptr);
  keeper.OwnsChildren = false;
  held.SetParent(&keeper);
  const std::uint32_t h = QelHostHandle(d, &held, VeskApiClasses::LevelObject);
  m.Call(u"TVELObject.|SetParent[0]", {Obj(h), Obj(0)});
  EXPECT_EQ(held.Parent(), nullptr);
  EXPECT_EQ(d.HostObject(h), nullptr);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // The run time's end frees what the script left.
  const TVELObject* leftObject = f.Host<TVELObject>(left);
  ASSERT_TRUE(TVEComponentLibrary::IsAlive(leftObject));
  ASSERT_TRUE(TVEComponentLibrary::IsAlive(hostChild));
  f.m.reset();
  EXPECT_FALSE(TVEComponentLibrary::IsAlive(leftObject));
  EXPECT_FALSE(TVEComponentLibrary::IsAlive(hostChild));
}

// A child an object made (read, copied) is that object's to free even when
// it frees no others: taken out (Parent := nil) it becomes the script's, and
// it may move to a parent that frees its children. Judged by the flag alone,
// the first left it with no owner and the second was refused.
TEST(ScriptApiLevelObjects, MadeChildrenOfAParentOwningNoneAreItsOwn) {
  Fixture f;
  Machine& m = *f.m;
  TQelExecutionData& d = *f.d;
  TVELObject maker(f.engine.get());
  maker.OwnsChildren = false;
  const auto made = [&] {
    auto c = std::make_unique<TVELObject>(f.engine.get());
    TVELObject* raw = c.get();
    maker.AdoptChild(std::move(c));
    return QelHostHandle(d, raw, VeskApiClasses::LevelObject);
  };
  const std::uint32_t detached = made(), moved = made();
  const std::uint32_t owner = f.Make(u"TVELObject");

  m.Call(u"TVELObject.|SetParent[0]", {Obj(detached), Obj(0)});
  EXPECT_EQ(f.Host<TVELObject>(detached)->Parent(), nullptr);
  EXPECT_NE(d.HostObject(detached), nullptr);
  for (const bool byAdd : {true, false}) {
    const std::uint32_t child = byAdd ? moved : made();
    if (byAdd)
      m.Call(u"TVELObject.Add[0]", {Obj(owner), Obj(child)});
    else
      m.Call(u"TVELObject.|SetParent[0]", {Obj(child), Obj(owner)});
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    EXPECT_EQ(f.Host<TVELObject>(child)->Parent(), f.Host<TVELObject>(owner));
    EXPECT_EQ(d.HostObject(child), nullptr);
  }
  EXPECT_EQ(maker.Count(), 0);
  EXPECT_EQ(m.Call(u"TVELObject.|GetCount[0]", {Obj(owner)}).Int, 2);
  // The owner frees the two it took; the script the one it was given.
  m.Call(u"TExternalObject.Free[0]", {Obj(owner)});
  m.Call(u"TExternalObject.Free[0]", {Obj(detached)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// OwnsChildren written by a script must leave every child with one owner.
// Turned on over children the script keeps, the parent and the script would
// both free them; over a host's child, the parent and the host; turned off,
// the children the parent took would be freed by nobody. So a script changes
// it only while the object holds no children; else the write is refused and
// the tree stays as it was.
TEST(ScriptApiLevelObjects, OwnsChildrenChangesOnlyOnAnObjectWithoutChildren) {
  Fixture f;
  Machine& m = *f.m;
  TQelExecutionData& d = *f.d;
  const auto owns = [&](std::uint32_t o) { return m.Call(u"TVELObject.|GetOwnsChildren[0]", {Obj(o)}).Int != 0; };
  const auto setOwns = [&](std::uint32_t o, bool v) {
    m.errors.clear();
    m.Call(u"TVELObject.|SetOwnsChildren[0]", {Obj(o), A::Int32(v ? 1 : 0)});
    const std::string error = m.LastError();
    m.errors.clear();
    return error;
  };
  const auto refused = [](const std::string& error) { return error.find("EInvalidPointer") != std::string::npos; };

  // With no children the flag changes freely.
  const std::uint32_t empty = f.Make(u"TVELObject");
  for (const bool v : {false, true}) {
    EXPECT_EQ(setOwns(empty, v), "");
    EXPECT_EQ(owns(empty), v);
  }

  // The script's children under the script's parent that frees none stay the
  // script's: the parent goes alone, the script frees them.
  const std::uint32_t parent = f.Make(u"TVELObject"), first = f.Make(u"TVELObject"), second = f.Make(u"TVELObject");
  EXPECT_EQ(setOwns(parent, false), "");
  for (const std::uint32_t c : {first, second}) m.Call(u"TVELObject.Add[0]", {Obj(parent), Obj(c)});
  EXPECT_TRUE(refused(setOwns(parent, true)));
  EXPECT_FALSE(owns(parent));
  m.Call(u"TExternalObject.Free[0]", {Obj(parent)});
  for (const std::uint32_t c : {first, second}) {
    EXPECT_NE(d.HostObject(c), nullptr);
    EXPECT_EQ(f.Host<TVELObject>(c)->Parent(), nullptr);
    m.Call(u"TExternalObject.Free[0]", {Obj(c)});
  }
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // A host's child under a parent that frees none has its own owner.
  TVELObject keeper(nullptr), held(nullptr);
  keeper.OwnsChildren = false;
  held.SetParent(&keeper);
  EXPECT_TRUE(refused(setOwns(QelHostHandle(d, &keeper, VeskApiClasses::LevelObject), true)));
  EXPECT_FALSE(keeper.OwnsChildren);
  // A child the parent took would be freed by nobody.
  const std::uint32_t owner = f.Make(u"TVELObject"), child = f.Make(u"TVELObject");
  m.Call(u"TVELObject.Add[0]", {Obj(owner), Obj(child)});
  EXPECT_TRUE(refused(setOwns(owner, false)));
  EXPECT_TRUE(owns(owner));
  EXPECT_EQ(f.Host<TVELObject>(child)->Parent(), f.Host<TVELObject>(owner));
}

TEST(ScriptApiLevelObjects, WorldServicesObjects) {
  Fixture f;
  Machine& m = *f.m;
  TQelExecutionData& d = *f.d;

  // The zone keys run each zone's own test: a point inside the sphere, outside the cube.
  const std::uint32_t sphere = f.Make(u"TVELSphereZone"), cube = f.Make(u"TVELCubeZone");
  TQelAddr origin = m.Record(TGLVectorf3{}), half = m.Record(Vec3(1, 1, 1));
  m.Call(u"TVELSphereZone.|SetPosition[0]", {Obj(sphere), A::Ref(&origin)});
  m.Call(u"TVELSphereZone.|SetRadius[0]", {Obj(sphere), A::Real(2)});
  m.Call(u"TVELCubeZone.|SetPosition[0]", {Obj(cube), A::Ref(&origin)});
  m.Call(u"TVELCubeZone.|SetSize[0]", {Obj(cube), A::Ref(&half)});
  const struct {
    TGLVectorf3 Point;
    bool InSphere, InCube;
  } points[] = {{Vec3(0.5f, 0, 0), true, true}, {Vec3(1.5f, 0, 0), true, false}, {Vec3(0, 3, 0), false, false}};
  for (const auto& p : points) {
    TQelAddr at = m.Record(p.Point);
    EXPECT_EQ(m.Call(u"TVELZone.PointIsIn[0]", {Obj(sphere), A::Ref(&at)}).Int, p.InSphere) << p.Point.x;
    EXPECT_EQ(m.Call(u"TVELZone.PointIsIn[0]", {Obj(cube), A::Ref(&at)}).Int, p.InCube) << p.Point.x;
  }
  TQelAddr ball = m.Record(TGLVectorf4{1.8f, 0, 0, 0.1f});
  EXPECT_EQ(m.Call(u"TVELZone.SphereInArea[0]", {Obj(sphere), A::Ref(&ball)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVELZone.SphereInArea[0]", {Obj(cube), A::Ref(&ball)}).Int, 0);

  // Radius only stores: the transform and the changed flag stay.
  auto* hostSphere = static_cast<TVELSphereZone*>(f.Host<TVELObject>(sphere));
  const TGLVectorf3 scale = hostSphere->Vertice.Transform.Scale;
  m.Call(u"TVELSphereZone.|SetRadius[0]", {Obj(sphere), A::Real(5)});
  EXPECT_EQ(hostSphere->Radius, 5);
  EXPECT_TRUE(Near(hostSphere->Vertice.Transform.Scale, scale));
  EXPECT_FALSE(hostSphere->HasChanged());

  // Mass and Interia writes go through the setters; Interia reads a copy.
  TProbePhysic physic;
  const std::uint32_t ph = QelHostHandle(d, static_cast<TVELObject*>(&physic), VeskApiClasses::LPhysicObject);
  m.Call(u"TVELPhysicObject.|SetMass[0]", {Obj(ph), A::Real(7)});
  EXPECT_EQ(physic.Mass, 7);
  EXPECT_EQ(physic.Notified, 1);
  EXPECT_EQ(m.Call(u"TVELPhysicObject.|GetMass[0]", {Obj(ph)}).Float, 7);
  TQelAddr inertia = m.Record(Vec3(1, 2, 3)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVELPhysicObject.|SetInteria[0]", {Obj(ph), A::Ref(&inertia)});
  EXPECT_EQ(physic.Notified, 2);
  m.Call(u"TVELPhysicObject.|GetInteria[0]", {Obj(ph), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1, 2, 3)));
  std::memcpy(m.Heap().Ptr(out, sizeof(TGLVectorf3)), &scale, sizeof(scale));
  EXPECT_TRUE(Near(physic.Interia, Vec3(1, 2, 3)));

  // RemainTime keeps every bit of the double.
  const double time = 1.0 / 3.0 + 1e-15;
  const std::uint32_t decal = static_cast<std::uint32_t>(m.Call(u"TVEDynamicDecal.Create[0]", {Obj(0), A::Real(0)}).Int);
  ASSERT_NE(decal, 0u) << m.LastError();
  m.Call(u"TVEDynamicDecal.|SetRemainTime[0]", {Obj(decal), A::Real(time)});
  EXPECT_EQ(VeskObject<TVEDynamicDecal>(d, decal)->RemainTime, time);
  EXPECT_EQ(m.Call(u"TVEDynamicDecal.|GetRemainTime[0]", {Obj(decal)}).Float, time);

  // A decal frees its object: the script's object goes to it.
  const std::uint32_t carried = f.Make(u"TVELObject");
  const std::uint32_t owner =
      static_cast<std::uint32_t>(m.Call(u"TVEDynamicDecal.Create[0]", {Obj(carried), A::Real(1)}).Int);
  EXPECT_EQ(VeskObject<TVEDynamicDecal>(d, owner)->DecalObj, f.Host<TVELObject>(carried));
  EXPECT_EQ(d.HostObject(carried), nullptr);

  // FrontSector reads back what was written.
  const std::uint32_t sector = f.Make(u"TVEMapSector"), portal = f.Make(u"TVEMapPortal");
  m.Call(u"TVEMapPortal.|SetFrontSector[0]", {Obj(portal), Obj(sector)});
  EXPECT_EQ(VeskObject<TVEMapSector>(d, static_cast<std::uint32_t>(
                                            m.Call(u"TVEMapPortal.|GetFrontSector[0]", {Obj(portal)}).Int)),
            f.Host<TVEMapSector>(sector));
  m.Call(u"TVEMapPortal.|SetFrontSector[0]", {Obj(portal), Obj(0)});
  EXPECT_EQ(m.Call(u"TVEMapPortal.|GetFrontSector[0]", {Obj(portal)}).Int, 0);

  // A decal library takes the script's decal over.
  const std::uint32_t lib = f.Make(u"TVEDynamicDecalLib");
  EXPECT_EQ(m.Call(u"TVEDynamicDecalLib.Add[0]", {Obj(lib), Obj(decal)}).Int, decal);
  EXPECT_EQ(m.Call(u"TVEDynamicDecalLib.|GetCount[0]", {Obj(lib)}).Int, 1);
  EXPECT_EQ(d.HostObject(decal), nullptr);
  EXPECT_EQ(m.Call(u"TVEDynamicDecalLib.Add[0]", {Obj(lib), Obj(decal)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // A path node's handle goes with its tree.
  const std::uint32_t tree = static_cast<std::uint32_t>(m.Call(u"TVESectorPathTree.Create[0]", {Obj(sector)}).Int);
  const std::uint32_t rootNode =
      static_cast<std::uint32_t>(m.Call(u"TVESectorPathTree.|GetRootNode[0]", {Obj(tree)}).Int);
  EXPECT_EQ(VeskObject<TVEMapSector>(
                d, static_cast<std::uint32_t>(m.Call(u"TVESectorPathNode.|GetSector[0]", {Obj(rootNode)}).Int)),
            f.Host<TVEMapSector>(sector));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(tree)});
  m.Call(u"TVESectorPathNode.|GetSector[0]", {Obj(rootNode)});
  EXPECT_FALSE(m.errors.empty());
}

// A decal frees its object, and a library its decals, so each takes only what
// the script keeps: an object of another owner (a parent that frees its
// children, another decal) or another library's decal would be freed twice.
// An object a decal owns and lets go for another is freed, not lost.
TEST(ScriptApiLevelObjects, DecalsTakeOnlyTheScriptsObjects) {
  Fixture f;
  Machine& m = *f.m;
  const std::uint32_t parent = f.Make(u"TVELObject"), child = f.Make(u"TVELObject");
  m.Call(u"TVELObject.Add[0]", {Obj(parent), Obj(child)});
  const std::uint32_t held = f.Make(u"TVELObject");
  const std::uint32_t holder = f.Handle(u"TVEDynamicDecal.Create[0]", {Obj(held), A::Real(1)});
  const std::uint32_t lib = f.Make(u"TVEDynamicDecalLib");
  const std::uint32_t plain = f.Handle(u"TVEDynamicDecal.Create[0]", {Obj(0), A::Real(1)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();

  const std::function<void(std::uint32_t)> offers[] = {
      [&](std::uint32_t o) { m.Call(u"TVEDynamicDecal.Create[0]", {Obj(o), A::Real(1)}); },
      [&](std::uint32_t o) { m.Call(u"TVEDynamicDecal.|SetDecalObj[0]", {Obj(plain), Obj(o)}); },
      [&](std::uint32_t o) { m.Call(u"TVEDynamicDecalLib.Add[1]", {Obj(lib), Obj(o), A::Real(1)}); },
  };
  for (const std::uint32_t owned : {child, held})
    for (std::size_t i = 0; i < std::size(offers); ++i) {
      SCOPED_TRACE(testing::Message() << "object " << owned << ", offer " << i);
      offers[i](owned);
      EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
      m.errors.clear();
    }
  EXPECT_EQ(m.Call(u"TVEDynamicDecalLib.|GetCount[0]", {Obj(lib)}).Int, 0);
  EXPECT_EQ(f.Handle(u"TVEDynamicDecal.|GetDecalObj[0]", {Obj(plain)}), 0u);
  EXPECT_EQ(f.Host<TVELObject>(child)->Parent(), f.Host<TVELObject>(parent));

  // The plain decal takes a new object, then another: the first is freed.
  const std::uint32_t first = f.Make(u"TVELObject"), second = f.Make(u"TVELObject");
  m.Call(u"TVEDynamicDecal.|SetDecalObj[0]", {Obj(plain), Obj(first)});
  m.Call(u"TVEDynamicDecal.|SetDecalObj[0]", {Obj(plain), Obj(first)});
  m.Call(u"TVEDynamicDecal.|SetDecalObj[0]", {Obj(plain), Obj(second)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(f.Host<TVEDynamicDecal>(plain)->DecalObj, f.Host<TVELObject>(second));
  m.Call(u"TVELObject.|GetCount[0]", {Obj(first)});
  EXPECT_FALSE(m.errors.empty());
  m.errors.clear();

  // A decal that does not own its object cannot take it over later.
  const std::uint32_t marker = f.Handle(u"TVEDynamicDecal.Create[0]", {Obj(0), A::Real(1)});
  m.Call(u"TVEDynamicDecal.|SetOwnsObject[0]", {Obj(marker), A::Int32(0)});
  m.Call(u"TVEDynamicDecal.|SetDecalObj[0]", {Obj(marker), Obj(child)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  m.Call(u"TVEDynamicDecal.|SetOwnsObject[0]", {Obj(marker), A::Int32(1)});
  EXPECT_NE(m.LastError().find("cannot take over"), std::string::npos) << m.LastError();
  m.errors.clear();
  EXPECT_FALSE(f.Host<TVEDynamicDecal>(marker)->OwnsObject);

  // Nor does a library take a decal another library holds.
  const std::uint32_t other = f.Make(u"TVEDynamicDecalLib");
  const std::uint32_t listed = f.Handle(u"TVEDynamicDecalLib.Add[1]", {Obj(other), Obj(0), A::Real(1)});
  ASSERT_NE(listed, 0u) << m.LastError();
  m.Call(u"TVEDynamicDecalLib.Add[0]", {Obj(lib), Obj(listed)});
  EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
  m.errors.clear();
  EXPECT_EQ(m.Call(u"TVEDynamicDecalLib.|GetCount[0]", {Obj(lib)}).Int, 0);

  // Every owner frees what it holds, once.
  for (const std::uint32_t o : {parent, holder, plain, lib, other, marker})
    m.Call(u"TExternalObject.Free[0]", {Obj(o)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Path nodes hold their sector and portal plainly: once those are freed they
// read nil instead of handing the script freed memory.
TEST(ScriptApiLevelObjects, PathNodesReadNilForFreedSectorsAndPortals) {
  Fixture f;
  Machine& m = *f.m;
  const std::uint32_t sector = f.Make(u"TVEMapSector"), portal = f.Make(u"TVEMapPortal");
  const std::uint32_t node = f.Handle(u"TVESectorPathNode.Create[0]", {Obj(0), Obj(sector), Obj(portal)});
  const std::uint32_t tree = f.Handle(u"TVESectorPathTree.Create[0]", {Obj(sector)});
  const std::uint32_t root = f.Handle(u"TVESectorPathTree.|GetRootNode[0]", {Obj(tree)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(f.Host<TVEMapSector>(f.Handle(u"TVESectorPathNode.|GetSector[0]", {Obj(node)})), f.Host<TVEMapSector>(sector));
  EXPECT_EQ(f.Host<TVEMapPortal>(f.Handle(u"TVESectorPathNode.|GetPortal[0]", {Obj(node)})), f.Host<TVEMapPortal>(portal));
  EXPECT_EQ(f.Host<TVEMapSector>(f.Handle(u"TVESectorPathNode.|GetSector[0]", {Obj(root)})), f.Host<TVEMapSector>(sector));

  m.Call(u"TExternalObject.Free[0]", {Obj(sector)});
  m.Call(u"TExternalObject.Free[0]", {Obj(portal)});
  EXPECT_EQ(f.Handle(u"TVESectorPathNode.|GetSector[0]", {Obj(node)}), 0u);
  EXPECT_EQ(f.Handle(u"TVESectorPathNode.|GetPortal[0]", {Obj(node)}), 0u);
  EXPECT_EQ(f.Handle(u"TVESectorPathNode.|GetSector[0]", {Obj(root)}), 0u);
  for (const std::uint32_t o : {node, tree}) m.Call(u"TExternalObject.Free[0]", {Obj(o)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// A node names its parent plainly too: once the parent is freed it reads
// nil, and the walk up from the node stops there instead of reading it.
TEST(ScriptApiLevelObjects, PathNodesReadNilForAFreedParent) {
  Fixture f;
  Machine& m = *f.m;
  const std::uint32_t sector = f.Make(u"TVEMapSector"), other = f.Make(u"TVEMapSector");
  const std::uint32_t parent = f.Handle(u"TVESectorPathNode.Create[0]", {Obj(0), Obj(sector), Obj(0)});
  const std::uint32_t child = f.Handle(u"TVESectorPathNode.Create[0]", {Obj(parent), Obj(other), Obj(0)});
  const std::uint32_t moved = f.Handle(u"TVESectorPathNode.Create[0]", {Obj(0), Obj(other), Obj(0)});
  m.Call(u"TVESectorPathNode.|SetParent[0]", {Obj(moved), Obj(parent)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  const auto parentOf = [&](std::uint32_t n) {
    return f.Host<TVESectorPathNode>(f.Handle(u"TVESectorPathNode.|GetParent[0]", {Obj(n)}));
  };
  for (const std::uint32_t n : {child, moved}) {
    EXPECT_EQ(parentOf(n), f.Host<TVESectorPathNode>(parent));
    EXPECT_EQ(m.Call(u"TVESectorPathNode.SectorInTree[0]", {Obj(n), Obj(sector)}).Int, 1);
  }
  // A parent below the node would close a ring: not taken.
  m.Call(u"TVESectorPathNode.|SetParent[0]", {Obj(parent), Obj(child)});
  EXPECT_EQ(f.Handle(u"TVESectorPathNode.|GetParent[0]", {Obj(parent)}), 0u);

  m.Call(u"TExternalObject.Free[0]", {Obj(parent)});
  for (const std::uint32_t n : {child, moved}) {
    EXPECT_EQ(f.Handle(u"TVESectorPathNode.|GetParent[0]", {Obj(n)}), 0u);
    EXPECT_EQ(m.Call(u"TVESectorPathNode.SectorInTree[0]", {Obj(n), Obj(sector)}).Int, 0);
  }
  // A node that leaves its parent, freed first, is not reached by the parent's end.
  m.Call(u"TVESectorPathNode.|SetParent[0]", {Obj(moved), Obj(child)});
  EXPECT_EQ(parentOf(moved), f.Host<TVESectorPathNode>(child));
  m.Call(u"TVESectorPathNode.|SetParent[0]", {Obj(moved), Obj(0)});
  EXPECT_EQ(f.Handle(u"TVESectorPathNode.|GetParent[0]", {Obj(moved)}), 0u);
  for (const std::uint32_t n : {moved, child, sector, other}) m.Call(u"TExternalObject.Free[0]", {Obj(n)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// A visibility set a script fills lists sectors plainly: a sector the script
// frees leaves it, so neither its handle nor its octree nodes are reached.
TEST(ScriptApiLevelObjects, AFreedSectorLeavesAScriptsVisibilitySet) {
  Fixture f;
  Machine& m = *f.m;
  const std::uint32_t gone = f.Make(u"TVEMapSector"), kept = f.Make(u"TVEMapSector");
  const std::uint32_t set = f.Handle(u"TVEMapSectorVisibility.Create[0]", {});
  for (const std::uint32_t s : {gone, kept}) {
    f.Host<TVEMapSector>(s)->Octree.Clear();
    f.Host<TVEMapSectorVisibility>(set)->AddSector(f.Host<TVEMapSector>(s)) = {f.Host<TVEMapSector>(s)->Octree.RootNode()};
  }
  ASSERT_EQ(m.Call(u"TVEMapSectorVisibility.|GetCount[0]", {Obj(set)}).Int, 2) << m.LastError();
  m.Call(u"TExternalObject.Free[0]", {Obj(gone)});
  EXPECT_EQ(m.Call(u"TVEMapSectorVisibility.|GetCount[0]", {Obj(set)}).Int, 1);
  EXPECT_EQ(f.Host<TVEMapSector>(f.Handle(u"TVEMapSectorVisibility.|GetSectors[0]", {Obj(set), A::Int32(0)})),
            f.Host<TVEMapSector>(kept));
  m.Call(u"TVEMapSectorVisibility.AssignVisibility[0]", {Obj(set), A::Int32(1)});
  for (const std::uint32_t o : {set, kept}) m.Call(u"TExternalObject.Free[0]", {Obj(o)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptApiLevelObjects, NodeFilesGoThroughTheScriptFilePolicy) {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("vx_level_nodes_" + std::to_string(::getpid()));
  const fs::path inside = base / "inside", outside = base / "outside";
  fs::create_directories(inside);
  fs::create_directories(outside);
  const auto roots = QelScriptFileRoots();
  QelSetScriptFileRoots({{inside, true}});
  {
    Fixture f;
    Machine& m = *f.m;
    const std::uint32_t o = f.Make(u"TVELObject");
    f.Host<TVELObject>(o)->SetName("Node");
    const auto url = [](const fs::path& p) { return A::Text(DecodeUTF8(TVEURLHelper::FromPath(p).ToString())); };

    // Outside the roots: refused, nothing written or read.
    m.Call(u"TVELObject.ToNode[1]", {Obj(o), url(outside / "a.node")});
    EXPECT_NE(m.LastError().find("Access denied"), std::string::npos) << m.LastError();
    EXPECT_FALSE(fs::exists(outside / "a.node"));
    {
      std::ofstream(outside / "b.node") << "not read";
    }
    m.errors.clear();
    m.Call(u"TVELObject.FromNode[1]", {url(outside / "b.node"), Obj(f.engineHandle), Obj(0)});
    EXPECT_NE(m.LastError().find("Access denied"), std::string::npos) << m.LastError();
    m.errors.clear();
    m.Call(u"TVELObject.FromNode[1]", {A::Text(u"http://example.invalid/a.node"), Obj(f.engineHandle), Obj(0)});
    EXPECT_NE(m.LastError().find("Access denied"), std::string::npos) << m.LastError();

    // Inside a writable root: written and read back.
    m.errors.clear();
    m.Call(u"TVELObject.ToNode[1]", {Obj(o), url(inside / "a.node")});
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    EXPECT_GT(fs::file_size(inside / "a.node"), 0u);
    const std::uint32_t back = static_cast<std::uint32_t>(
        m.Call(u"TVELObject.FromNode[1]", {url(inside / "a.node"), Obj(f.engineHandle), Obj(0)}).Int);
    ASSERT_NE(back, 0u) << m.LastError();
    EXPECT_EQ(f.Host<TVELObject>(back)->Name(), "Node");
  }
  QelSetScriptFileRoots(roots);
  fs::remove_all(base);
}
