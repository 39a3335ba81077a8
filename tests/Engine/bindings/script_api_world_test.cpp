// "Vesk.System.Collision" and "Vesk.System.Physics": their units and
// tables, and their keys as scripts call them through a built image.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiPhysics.h"
#include "Engine/services/VENewtonWorld.h"
#include "ScriptApiImage.h"
#include "tests/Engine/engine/collision/support/VECollisionTestLevel.h"
#include "tests/Engine/foundation/util/step_timer.h"

using namespace vesk;
using namespace vesk::test::script_api;

namespace {

// O, Flag and Word are plain object, byte and integer parameters. Info and Query are the two
// packed line-query records, which the line test lays out as 36 and 35 bytes of script heap.
const P O{qvObject}, Flag{qvByte}, Word{qvInteger}, Info{0, 36}, Query{0, 35};
// The 0x80 bit marks a parameter the callee writes back through. The tests pass such arguments as
// A::Ref to a host variable, as RaycastWorld's body result shows.
const P VarObject{qvObject | 0x80}, VarFlag{qvByte | 0x80};


// Wraps a handle as a script object argument. The tests pass Obj(0) where a script would pass nil,
// for example a box with no world or a body with no shape.
A Obj(std::int64_t handle) { return A::Tagged(A::Object, handle); }

}  // namespace

// Checks, per module, that units are numbered from 0 with the listed text ids and that each source
// opens with its unit line and has an empty implementation. It also checks per-class key counts,
// class order and case-insensitive key uniqueness.
TEST(ScriptApiWorld, UnitsTextsAndTables) {
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  // Expected data for one module, checked against what the registries and the module table report.
  struct Module {
    const TQelModuleTable* Table;
    std::vector<std::int32_t> Texts;  // per unit, orders from 0
    std::vector<std::u16string_view> Sources;
    // Key count per class name. Classes with no keys, such as TVECollisionNode and
    // TVENewtonCollisionStatic, are absent here but present in Classes. The counts add up to the
    // totals checked below: 18+23+1+3+3+7+1+8 = 64 and 11+6+2+3+2+6+4+39 = 73.
    std::map<S, int> Keys;
    // Classes in table order. This differs from the sorted order of the Keys map.
    std::vector<S> Classes;
  } modules[] = {
      {&veskScriptApiCollision::Table,
       {1, 2, 3},
       {veskScriptApiCollision::GetScriptSource(), veskScriptApiCollision::GetScriptSource2(),
        veskScriptApiCollision::GetScriptSource3()},
       {{u"TVECollisionTree", 18}, {u"TVECollisionEntry", 23}, {u"TVECollisionPoint", 1},
        {u"TVECollisionSphere", 3}, {u"TVECollisionAABB", 3}, {u"TVECollisionEntries", 7},
        {u"TVECollisionManager", 1}, {u"TVECollisionEntryListener", 8}},
       {u"TVECollisionEntry", u"TVECollisionPoint", u"TVECollisionSphere", u"TVECollisionAABB",
        u"TVECollisionEntries", u"TVECollisionManager", u"TVECollisionEntryListener", u"TVECollisionNode",
        u"TVECollisionTree"}},
      {&veskScriptApiPhysics::Table,
       {1},
       {veskScriptApiPhysics::GetScriptSource()},
       {{u"TVENewtonWorld", 11}, {u"TVENewtonCollision", 6}, {u"TVENewtonCollisionBox", 2},
        {u"TVENewtonCollisionCylinder", 3}, {u"TVENewtonCollisionSphere", 2}, {u"TVENewtonCollisionHull", 6},
        {u"TVENewtonCollisionTree", 4}, {u"TVENewtonBody", 39}},
       {u"TVENewtonWorld", u"TVENewtonCollision", u"TVENewtonCollisionBox", u"TVENewtonCollisionCylinder",
        u"TVENewtonCollisionSphere", u"TVENewtonCollisionStatic", u"TVENewtonCollisionHull",
        u"TVENewtonCollisionTree", u"TVENewtonBody"}},
  };
  for (const Module& mod : modules) {
    // The module name comes from the table itself, so the units, sources and trace label all
    // follow the table.
    const S name(mod.Table->Module);
    SCOPED_TRACE(EncodeUTF8(name));
    const auto units = UnitsOf(name);
    // The asserted size guards the indexed loop below against reading past Texts.
    ASSERT_EQ(units.size(), mod.Texts.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i].Order, static_cast<std::int32_t>(i));
      EXPECT_EQ(units[i].Text, mod.Texts[i]);
    }
    // Each source begins with "unit <module>;" and contains an implementation section with nothing
    // before "end.".
    for (std::u16string_view text : mod.Sources) {
      EXPECT_TRUE(text.starts_with(u"unit " + name + u";"));
      EXPECT_NE(text.find(u"implementation\n\nend."), std::u16string_view::npos);
    }
    EXPECT_EQ(KeysPerClass(*mod.Table), mod.Keys);
    EXPECT_EQ(ClassOrder(*mod.Table), mod.Classes);
    // Keys are upper-cased before insertion, so two keys that differ only in case fail here. The
    // image test resolves keys by their upper-case form, which is why such a pair would clash.
    std::set<S> seen;
    for (const TQelMethodRow& row : mod.Table->Methods) EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
  }
  // Totals over every class's keys; they equal the sums of the Keys maps above.
  EXPECT_EQ(veskScriptApiCollision::Table.Methods.size(), 64u);
  EXPECT_EQ(veskScriptApiPhysics::Table.Methods.size(), 73u);
  // Collision units register between Types and Physics.
  // Collision's units come before Physics' units.
  const auto all = VeskScriptApiUnits();
  // Index of the module's first unit in the combined list, or all.size() when the module has none.
  const auto first = [&](std::u16string_view module) {
    return std::find_if(all.begin(), all.end(), [&](const TVeskApiUnit& u) { return u.Module == module; }) - all.begin();
  };
  // If Collision's units were missing, its index would be all.size() and this check would fail.
  EXPECT_LT(first(veskScriptApiCollision::kModule), first(veskScriptApiPhysics::kModule));
}

// Binding is checked against module names: keys are found whatever the case of the module name,
// and keys declared under a different unit bind to nothing.
TEST(ScriptApiWorld, UpperCaseImageBindsEveryKeyAndAnImageWithoutPhysicsGetsNone) {
  // Collision declared in upper case; Physics' keys and classes under another unit.
  Image image;
  // Declares every key and class of the collision table under the upper-cased module name.
  DeclareAll(image, veskScriptApiCollision::Table, Upper(S(veskScriptApiCollision::kModule)));
  DeclareAll(image, veskScriptApiPhysics::Table, u"Vesk.System.Physics2");
  Machine m(image);
  // Every collision key resolves to a non-zero method when looked up by its upper-case key and
  // module.
  for (const TQelMethodRow& row : veskScriptApiCollision::Table.Methods)
    EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(S(veskScriptApiCollision::kModule))), 0u)
        << EncodeUTF8(row.Key);
  // The physics keys were declared under Vesk.System.Physics2, so none of them may resolve.
  for (const TQelMethodRow& row : veskScriptApiPhysics::Table.Methods)
    EXPECT_EQ(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), u"Vesk.System.Physics2"), 0u) << EncodeUTF8(row.Key);
  // The mapped classes must be exactly the collision table's host classes, in table order. None of
  // the physics classes declared under the other unit may appear.
  std::vector<const TQelNativeClass*> expected;
  for (const TQelClassRow& row : veskScriptApiCollision::Table.Classes) expected.push_back(row.HostClass);
  EXPECT_EQ(MappedClasses(m), expected);

  // A second image declares Physics under its own upper-cased name, to show that its keys and
  // classes do bind there.
  Image physics;
  DeclareAll(physics, veskScriptApiPhysics::Table, Upper(S(veskScriptApiPhysics::kModule)));
  Machine p(physics);
  for (const TQelMethodRow& row : veskScriptApiPhysics::Table.Methods)
    EXPECT_NE(p.rt.GetRunAccess()->GetMethod(Upper(row.Key), Upper(S(veskScriptApiPhysics::kModule))), 0u)
        << EncodeUTF8(row.Key);
  expected.clear();
  for (const TQelClassRow& row : veskScriptApiPhysics::Table.Classes) expected.push_back(row.HostClass);
  EXPECT_EQ(MappedClasses(p), expected);
  // Both machines' last errors are printed, so a failure shows whichever one reported.
  EXPECT_TRUE(m.errors.empty() && p.errors.empty()) << m.LastError() << p.LastError();
}

namespace {

// A zone that answers its point test with a fixed value and keeps the point asked.
class TProbeZone : public TVELZone {
 public:
  TProbeZone() : TVELZone(nullptr) {}
  // Records each point asked so the test can check what position IsInZone passed. Asked is mutable
  // because this override is const.
  bool PointIsIn(const TGLVectorf3& point) const override {
    Asked.push_back(point);
    return Answer;
  }
  // Every other test answers false or does nothing, so only the point test can make a zone report
  // true.
  bool RayCutsArea(const TGLVectorf3&, const TGLVectorf3&) const override { return false; }
  bool LineCutsArea(const TGLVectorf3&, const TGLVectorf3&) const override { return false; }
  bool SphereEntryInArea(const TVECollisionSphere&) const override { return false; }
  bool SphereInArea(const TGLVectorf4&) const override { return false; }
  bool AABBEntryInArea(const TVECollisionAABB&) const override { return false; }
  bool AABBInArea(const TGLVectorf3&, const TGLVectorf3&) const override { return false; }
  void ShapeFromTransform() override {}
  // True until the test flips it, so the first IsInZone call reads 1.
  bool Answer = true;
  mutable std::vector<TGLVectorf3> Asked;
};

// A hand-built image declaring the collision keys these tests call, with their parameter lists and
// result kinds, under the collision module. ClassName comes from the System unit.
struct CollisionImage : Image {
  CollisionImage() {
    module = S(veskScriptApiCollision::kModule);
    // The bracket number tells overloads apart: AddVelocity[0] takes three reals, AddVelocity[1] a
    // vector, and LineIntersection has three forms.
    External(u"TVECollisionPoint.Create[0]", {}, qvObject)
        .External(u"TVECollisionSphere.Create[0]", {}, qvObject)
        .External(u"TVECollisionAABB.Create[0]", {}, qvObject)
        .External(u"TVECollisionEntries.Create[0]", {}, qvObject)
        .External(u"TVECollisionEntries.Add[0]", {O, O})
        .External(u"TVECollisionEntries.|GetItems[0]", {O, Word}, qvObject)
        .External(u"TVECollisionEntries.|GetCount[0]", {O}, qvInteger)
        .External(u"TVECollisionEntries.Clear[0]", {O})
        .External(u"TVECollisionEntries.Remove[0]", {O, O})
        .External(u"TVECollisionEntries.Delete[0]", {O, Word})
        .External(u"TVECollisionManager.|GetEntries[0]", {O}, qvObject)
        .External(u"TVECollisionEntryListener.Create[0]", {}, qvObject)
        .External(u"TVECollisionEntryListener.Add[0]", {O, O})
        .External(u"TVECollisionEntryListener.IndexOf[0]", {O, O}, qvInteger)
        .External(u"TVECollisionEntry.AddVelocity[0]", {O, F, F, F})
        .External(u"TVECollisionEntry.AddVelocity[1]", {O, V3})
        .External(u"TVECollisionEntry.|GetVelocity[0]", {O, V3})
        .External(u"TVECollisionEntry.|SetVelocity[0]", {O, V3})
        .External(u"TVECollisionEntry.|SetPosition[0]", {O, V3})
        .External(u"TVECollisionEntry.IsInZone[0]", {O, O}, qvByte)
        .External(u"TVECollisionTree.Create[0]", {}, qvObject)
        .External(u"TVECollisionTree.BuildTree[0]", {O, O, Word, Word, Word, Flag})
        .External(u"TVECollisionTree.LineIntersection[3]", {O, V3, V3, Info}, qvByte)
        .External(u"TVECollisionTree.LineIntersection[4]", {O, Query, Info}, qvByte)
        .External(u"TVECollisionTree.LineIntersection[2]", {O, V3, V3, VarFlag, VarObject, V3})
        .External(u"TExternalObject.ClassName[0]", {O}, qvString, u"System");
  }
};

}  // namespace

TEST(ScriptApiCollision, EntriesKindsVelocityZonesAndContainers) {
  CollisionImage image;
  Machine m(image);
  // The execution data maps handles to host objects and classes, letting the tests look behind a
  // script handle.
  TQelExecutionData& d = *m.rt.Data();

  // Each constructor makes its own class.
  const struct {
    const char16_t* Key;
    const TQelNativeClass* Class;
  } kinds[] = {{u"TVECollisionPoint.Create[0]", &VeskApiClasses::CollisionPoint},
               {u"TVECollisionSphere.Create[0]", &VeskApiClasses::CollisionSphere},
               {u"TVECollisionAABB.Create[0]", &VeskApiClasses::CollisionAABB}};
  std::vector<std::int64_t> made;
  // Each Create returns a handle whose registered host class is the matching native class.
  for (const auto& k : kinds) {
    made.push_back(m.Call(k.Key).Int);
    EXPECT_EQ(d.HostRef(static_cast<std::uint32_t>(made.back())).HostClass, k.Class) << EncodeUTF8(k.Key);
  }
  // The sphere handle resolves, through the entry base type, to an object that really is a
  // TVECollisionSphere.
  EXPECT_NE(dynamic_cast<TVECollisionSphere*>(VeskObject<TVECollisionEntry>(d, static_cast<std::uint32_t>(made[1]))),
            nullptr);
  // The point entry is reused for the velocity and zone checks below.
  const std::int64_t point = made[0];

  // AddVelocity: (0, 0, 0) leaves the velocity; the vector form adds.
  TQelAddr v = m.Record(Vec3(1, 2, 3)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVECollisionEntry.|SetVelocity[0]", {Obj(point), A::Ref(&v)});
  m.Call(u"TVECollisionEntry.AddVelocity[0]", {Obj(point), A::Real(0), A::Real(0), A::Real(0)});
  m.Call(u"TVECollisionEntry.|GetVelocity[0]", {Obj(point), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1, 2, 3)));
  // Trace: (1, 2, 3) plus (1, 0, -1) gives (2, 2, 2); adding v's (1, 2, 3) gives (3, 4, 5).
  m.Call(u"TVECollisionEntry.AddVelocity[0]", {Obj(point), A::Real(1), A::Real(0), A::Real(-1)});
  m.Call(u"TVECollisionEntry.AddVelocity[1]", {Obj(point), A::Ref(&v)});
  m.Call(u"TVECollisionEntry.|GetVelocity[0]", {Obj(point), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(3, 4, 5)));

  // IsInZone of a point entry asks the zone's point test with its position.
  TProbeZone zone;
  // The zone is registered through its TVELObject base, so the handle refers to that pointer with
  // the LevelZone class.
  const std::uint32_t zoneHandle = d.HandleOfHostObject(static_cast<TVELObject*>(&zone), &VeskApiClasses::LevelZone);
  TQelAddr at = m.Record(Vec3(7, 8, 9));
  m.Call(u"TVECollisionEntry.|SetPosition[0]", {Obj(point), A::Ref(&at)});
  // Answer is still true, so the first call reads 1.
  EXPECT_EQ(m.Call(u"TVECollisionEntry.IsInZone[0]", {Obj(point), Obj(zoneHandle)}).Int, 1);
  zone.Answer = false;
  EXPECT_EQ(m.Call(u"TVECollisionEntry.IsInZone[0]", {Obj(point), Obj(zoneHandle)}).Int, 0);
  // Both calls reached the point test, and the first was given the position set just before, (7,
  // 8, 9).
  ASSERT_EQ(zone.Asked.size(), 2u);
  EXPECT_TRUE(Near(zone.Asked[0], Vec3(7, 8, 9)));

  // A script's OnDestroy gives way to the container's removal hook.
  const TQelNativeMethodPointer handler{1, 0};
  for (const char16_t* container : {u"TVECollisionEntries", u"TVECollisionEntryListener"}) {
    const S c(container);
    // A fresh sphere per container, so each Add starts with the script handler in place.
    const std::uint32_t entry = static_cast<std::uint32_t>(m.Call(u"TVECollisionSphere.Create[0]").Int);
    VeskApiEvents::SetEntryOnDestroy(d, entry, handler);
    EXPECT_EQ(VeskApiEvents::GetEntryOnDestroy(d, entry).Code, 1u);
    const std::int64_t list = m.Call(c + u".Create[0]").Int;
    m.Call(c + u".Add[0]", {Obj(list), Obj(entry)});
    // After Add, the script's handler reads as nil for this entry.
    EXPECT_EQ(VeskApiEvents::GetEntryOnDestroy(d, entry).Code, 0u) << EncodeUTF8(c);
    // The host-side OnDestroy is now set, which is the container's hook taking the place of the
    // script's handler.
    EXPECT_TRUE(static_cast<bool>(VeskObject<TVECollisionEntry>(d, entry)->OnDestroy)) << EncodeUTF8(c);
  }
  // A list hands its entries back as their own class.
  const std::int64_t list = m.Call(u"TVECollisionEntries.Create[0]").Int;
  m.Call(u"TVECollisionEntries.Add[0]", {Obj(list), Obj(made[2])});
  const auto item = static_cast<std::uint32_t>(m.Call(u"TVECollisionEntries.|GetItems[0]", {Obj(list), A::Int32(0)}).Int);
  EXPECT_EQ(d.HostRef(item).HostClass, &VeskApiClasses::CollisionAABB);
  // ClassName reports the entry's own class name, not that of the list's entry type.
  EXPECT_EQ(m.Call(u"TExternalObject.ClassName[0]", {Obj(item)}).Text, u"TVECollisionAABB");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// The manager's entry list is the host's: a script reads it but cannot change
// it (a Clear or Delete would drop entries the host moves every frame). A list
// the script made still changes.
TEST(ScriptApiCollision, HostEntryListIsReadOnlyToScripts) {
  CollisionImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  // Host-side tree and manager; the manager's list holds one host entry, held, that the script
  // never created.
  TVECollisionTree tree;
  TVECollisionManager manager(&tree);
  TVECollisionPoint held;
  manager.Entries().Add(&held);
  // Registering the manager lets the script fetch the host's list through GetEntries.
  const std::uint32_t managerHandle = d.HandleOfHostObject(&manager, &VeskApiClasses::CollisionManager);
  const std::int64_t hostList = m.Call(u"TVECollisionManager.|GetEntries[0]", {Obj(managerHandle)}).Int;
  const std::int64_t ownList = m.Call(u"TVECollisionEntries.Create[0]").Int;
  const std::int64_t entry = m.Call(u"TVECollisionPoint.Create[0]").Int;
  // held is registered as a point handle so that Remove can name an entry that really is in the
  // host list.
  const std::uint32_t heldHandle = d.HandleOfHostObject(static_cast<TVECollisionEntry*>(&held),
                                                        &VeskApiClasses::CollisionPoint);
  // Setup must succeed before the mutation checks, or the errors they expect would be mixed with
  // setup errors.
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(m.Call(u"TVECollisionEntries.|GetCount[0]", {Obj(hostList)}).Int, 1);

  // OwnCount traces the script's own list. Add puts entry in (1). Remove of held, which it never
  // held, leaves 1. Delete at 0 removes entry (0). Clear leaves 0.
  const struct {
    const char16_t* Key;
    std::vector<A> Extra;
    std::int32_t OwnCount;  // of the script's list afterwards
  } changes[] = {
      {u"TVECollisionEntries.Add[0]", {Obj(entry)}, 1},
      {u"TVECollisionEntries.Remove[0]", {Obj(heldHandle)}, 1},
      {u"TVECollisionEntries.Delete[0]", {A::Int32(0)}, 0},
      {u"TVECollisionEntries.Clear[0]", {}, 0},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(EncodeUTF8(c.Key));
    // The same extra arguments are sent first with the host list and then with the script's list.
    std::vector<A> args{Obj(hostList)};
    args.insert(args.end(), c.Extra.begin(), c.Extra.end());
    // Errors are cleared before each call so LastError belongs to that call alone.
    m.errors.clear();
    m.Call(c.Key, args);
    EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
    // The host list must still hold exactly held after every refused change.
    ASSERT_EQ(manager.Entries().Count(), 1);
    EXPECT_EQ(manager.Entries().Items(0), &held);

    // Only the target list changes between the two calls, so any difference in outcome comes from
    // who owns the list.
    args[0] = Obj(ownList);
    m.errors.clear();
    m.Call(c.Key, args);
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
    EXPECT_EQ(VeskObject<TVECollisionEntries>(d, static_cast<std::uint32_t>(ownList))->Count(), c.OwnCount);
  }
}

namespace {
// A test unit whose routines stand for a script's entry event methods: each
// call logs (Sender, values...).
constexpr char16_t kEntryEvents[] = u"Test.EntryEvents";
// A function-local static log shared by the three routines. The test clears it before the calls it
// checks.
std::vector<std::vector<double>>& EntryCalls() {
  static std::vector<std::vector<double>> calls;
  return calls;
}
// Logs the sender and the three position values, all as doubles, so one log type holds every row.
void OnEntryMoved(std::uint32_t sender, float x, float y, float z) { EntryCalls().push_back({double(sender), x, y, z}); }
void OnEntryHit(std::uint32_t sender) { EntryCalls().push_back({double(sender)}); }
// The trailing -1 sets this row apart from OnEntryHit's single-value row.
void OnEntryGone(std::uint32_t sender) { EntryCalls().push_back({double(sender), -1}); }
// Binds each routine to its key in the test unit.
constexpr TQelMethodRow kEntryEventRows[] = {QelRoutine<&OnEntryMoved>(u"OnEntryMoved[0]"),
                                             QelRoutine<&OnEntryHit>(u"OnEntryHit[0]"),
                                             QelRoutine<&OnEntryGone>(u"OnEntryGone[0]")};
// The module table for the test unit, naming it and its three routine rows.
const TQelModuleTable kEntryEventTable{kEntryEvents, kEntryEventRows, {}, {}};
// Looks up the key's meta index and pairs meta + 1 with the handle of the run-time method pointer
// for that meta. A valid pointer therefore never has Code 0, which reads as nil.
TQelNativeMethodPointer EntryEventPointer(Machine& m, const S& key) {
  const std::int32_t meta = m.metas.at(key);
  return {static_cast<std::uint32_t>(meta + 1), m.rt.GetMethodPointer(m.pe->Metas().GetItem(meta), 0)->Handle};
}
// Event keys called the way compiled script code calls them, since a host
// call passes no method pointer: the result cell (reads), Self, the pointer
// (writes) and the return position on the main context's stack, then the
// key's code. Reads answer the pointer the key left in its result cell.
struct EventKeys {
  Machine& m;
  TQelExecutionContext& c = *m.rt.MainContext();
  // Pushes the cells onto the main context's stack, runs the key's code from its meta's code
  // position, then pops back to where it started. A write passes a method pointer; a read passes
  // nullptr and gets the result.
  TQelNativeMethodPointer Run(const S& key, std::uint32_t self, const TQelNativeMethodPointer* written) {
    TQelStack& s = c.Stack();
    // Remembering the top before any push lets the result cell be read at base and lets every
    // pushed cell be popped afterwards.
    const std::int32_t base = s.Top();
    if (!written) s.PushNew(qvMethodPtr);
    // Self is a 4-byte handle written into the data of an object cell.
    std::memcpy(m.Heap().Ptr(s.PushNew(qvObject)->Data, 4), &self, 4);
    if (written) {
      // The written pointer goes in as 8 bytes: Code, then Data.
      const std::uint32_t words[2] = {written->Code, written->Data};
      std::memcpy(m.Heap().Ptr(s.PushNew(qvMethodPtr)->Data, 8), words, 8);
    }
    // A zero return position, since no script code called this key.
    const std::int32_t back[2] = {0, 0};
    std::memcpy(m.Heap().Ptr(s.PushNew(qvReturnAddress)->Data, 8), back, 8);
    c.RunAt(m.pe->Metas().GetItem(m.metas.at(key))->CodePos);
    std::uint32_t read[2] = {0, 0};
    // Only a read has a result cell at base. A write returns {0, 0}.
    if (!written) std::memcpy(read, m.Heap().Ptr(s.GetItem(base)->Data, 8), 8);
    while (s.Top() > base) s.Pop();
    return {read[0], read[1]};
  }
  void Write(const S& event, std::uint32_t self, TQelNativeMethodPointer p) {
    // For example, event OnMove builds the key TVECollisionEntry.|SetOnMove[0].
    Run(u"TVECollisionEntry.|Set" + event + u"[0]", self, &p);
  }
  TQelNativeMethodPointer Read(const S& event, std::uint32_t self) {
    return Run(u"TVECollisionEntry.|Get" + event + u"[0]", self, nullptr);
  }
};
}  // namespace

// The entry's events as scripts write and read them through the module's
// keys: the script's method gets the entry as Sender (OnMove also the new
// position); nil clears, and a handler the host set reads as nil.
TEST(ScriptApiCollision, EntryEventsCallTheScriptWithTheirArguments) {
  using Entry = TVECollisionEntry;
  CollisionImage image;
  const P Method{qvMethodPtr};
  // Adds a setter taking a method pointer and a getter returning one for each of the three events.
  for (const char16_t* event : {u"OnMove", u"OnCollision", u"OnDestroy"}) {
    image.External(u"TVECollisionEntry.|Set" + S(event) + u"[0]", {O, Method});
    image.External(u"TVECollisionEntry.|Get" + S(event) + u"[0]", {O}, qvMethodPtr);
  }
  // The routines are declared under the test unit with no result kind. Free comes from System so
  // the test can destroy an entry.
  image.External(u"OnEntryMoved[0]", {O, F, F, F}, 0, kEntryEvents)
      .External(u"OnEntryHit[0]", {O}, 0, kEntryEvents)
      .External(u"OnEntryGone[0]", {O}, 0, kEntryEvents)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  // The static makes the test unit register once per process, and it runs before the Machine that
  // binds it is built.
  static const bool registered = [] {
    vesk::test::RegisterTestUnit(kEntryEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kEntryEventTable); });
    return true;
  }();
  (void)registered;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  EventKeys keys{m};
  // Method pointers are equal only when both words match.
  const auto same = [](TQelNativeMethodPointer a, TQelNativeMethodPointer b) {
    return a.Code == b.Code && a.Data == b.Data;
  };
  // Each event gets a method of its own, so a key bound to another event's
  // member calls or reads the wrong one.
  const struct {
    const char16_t* Event;
    TQelNativeMethodPointer Method;
  } events[] = {{u"OnMove", EntryEventPointer(m, u"OnEntryMoved[0]")},
                {u"OnCollision", EntryEventPointer(m, u"OnEntryHit[0]")},
                {u"OnDestroy", EntryEventPointer(m, u"OnEntryGone[0]")}};
  const std::uint32_t entry = static_cast<std::uint32_t>(m.Call(u"TVECollisionSphere.Create[0]").Int);
  Entry& e = *VeskObject<Entry>(d, entry);
  // All three are written before any is read, so a key bound to another event's member shows up as
  // a wrong read.
  for (const auto& ev : events) keys.Write(ev.Event, entry, ev.Method);
  for (const auto& ev : events) EXPECT_TRUE(same(keys.Read(ev.Event, entry), ev.Method)) << EncodeUTF8(ev.Event);

  // The log is cleared so it holds only the three events fired below, in order.
  EntryCalls().clear();
  // The logged position equals the offset (1.5, -2, 3), so a fresh sphere starts at the origin.
  e.MoveBy(Vec3(1.5f, -2, 3));
  // The host fires OnCollision directly, passing the entry itself as the other party.
  e.OnCollision(&e);
  // Freeing the entry through the script fires OnDestroy, logged with the -1 marker.
  m.Call(u"TExternalObject.Free[0]", {Obj(entry)});
  const std::vector<std::vector<double>> expected = {
      {double(entry), 1.5, -2, 3}, {double(entry)}, {double(entry), -1}};
  EXPECT_EQ(EntryCalls(), expected);

  const std::uint32_t other = static_cast<std::uint32_t>(m.Call(u"TVECollisionPoint.Create[0]").Int);
  Entry& o = *VeskObject<Entry>(d, other);
  keys.Write(u"OnMove", other, events[0].Method);
  // Writing an empty pointer after a real one must clear the host-side handler, not keep the old
  // one.
  keys.Write(u"OnMove", other, {});
  EXPECT_FALSE(o.OnMove);
  // A handler the host set has no script method behind it, so the getter answers Code 0.
  o.OnCollision = [](Entry*) {};
  EXPECT_EQ(keys.Read(u"OnCollision", other).Code, 0u);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

namespace {
// A tree the script built over the collision test level.
std::int64_t TestLevelTree(Machine& m, TVELObject& level) {
  // Registers the level as a level object, creates a tree and builds it over the level with the
  // fixed arguments shown and a false flag, then returns the tree handle.
  const std::uint32_t levelHandle = m.rt.Data()->HandleOfHostObject(&level, &VeskApiClasses::LevelObject);
  const std::int64_t tree = m.Call(u"TVECollisionTree.Create[0]").Int;
  m.Call(u"TVECollisionTree.BuildTree[0]",
         {Obj(tree), Obj(levelHandle), A::Int32(1), A::Int32(4), A::Int32(8), A::Int32(0)});
  return tree;
}
}  // namespace

TEST(ScriptApiCollision, LineQueriesCrossAsPackedRecordsWithHandles) {
  CollisionImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  // The caller keeps the level alive for the whole test while the tree built over it is in use.
  const std::unique_ptr<TVELObject> level = test::MakeCollisionTestLevel();
  const std::int64_t tree = TestLevelTree(m, *level);

  // Straight down onto the floor: the hit point, the normal up, the floor as a handle.
  TQelAddr from = m.Record(Vec3(3, 5, 3)), to = m.Record(Vec3(3, -5, 3));
  // The info record is 36 bytes, matching the Info parameter.
  TQelAddr info = m.Heap().AllocZeroed(36);
  ASSERT_EQ(m.Call(u"TVECollisionTree.LineIntersection[3]", {Obj(tree), A::Ref(&from), A::Ref(&to), A::Ref(&info)}).Int, 1);
  // Info layout as read here: hit point at 0 to 11, normal at 12 to 23, the hit object's handle at
  // 28 to 31 and the node's handle at 32 to 35. Bytes 24 to 27 are not checked.
  std::array<std::uint8_t, 36> bytes;
  std::memcpy(bytes.data(), m.Heap().Ptr(info, 36), 36);
  TGLVectorf3 point, normal;
  std::uint32_t obj, node;
  std::memcpy(&point, bytes.data(), 12);
  std::memcpy(&normal, bytes.data() + 12, 12);
  std::memcpy(&obj, bytes.data() + 28, 4);
  std::memcpy(&node, bytes.data() + 32, 4);
  EXPECT_TRUE(Near(point, Vec3(3, 0, 3)));
  EXPECT_TRUE(Near(normal, Vec3(0, 1, 0)));
  TVELObject* hit = VeskObject<TVELObject>(d, obj);
  ASSERT_NE(hit, nullptr);
  // The hit is an object within the level, not the level object itself.
  EXPECT_NE(hit, level.get());
  EXPECT_EQ(d.HostRef(obj).HostClass, &VeskApiClasses::LevelObject);
  EXPECT_EQ(d.HostRef(node).HostClass, &VeskApiClasses::CollisionNode);

  // The query record is read as it stands and left unchanged.
  std::array<std::uint8_t, 35> query{};
  const TGLVectorf3 start = Vec3(-3, 5, -3), end = Vec3(-3, -5, -3);
  std::memcpy(query.data(), &start, 12);
  std::memcpy(query.data() + 12, &end, 12);
  query[24] = 1;
  const float diameter = 0;
  std::memcpy(query.data() + 29, &diameter, 4);
  // The record is copied into script heap, and the local copy is kept to compare against after the
  // call.
  TQelAddr q = m.Heap().AllocZeroed(35);
  std::memcpy(m.Heap().Ptr(q, 35), query.data(), 35);
  EXPECT_EQ(m.Call(u"TVECollisionTree.LineIntersection[4]", {Obj(tree), A::Ref(&q), A::Ref(&info)}).Int, 1);
  EXPECT_EQ(std::memcmp(m.Heap().Ptr(q, 35), query.data(), 35), 0);
  // Only the first 12 bytes, the hit point, are checked this time: (-3, 0, -3) below the start.
  std::memcpy(&point, m.Heap().Ptr(info, 12), 12);
  EXPECT_TRUE(Near(point, Vec3(-3, 0, -3)));

  // A handle of another class in the query's material list is refused.
  std::memcpy(m.Heap().Ptr(q + 25, 4), &obj, 4);
  m.Call(u"TVECollisionTree.LineIntersection[4]", {Obj(tree), A::Ref(&q), A::Ref(&info)});
  EXPECT_NE(m.LastError().find("EInvalidCast"), std::string::npos) << m.LastError();
}

// The tree's node queries fill the script's own list with the nodes'
// handles: each reads back as a node the query matched, and once the tree
// has freed its nodes a handle kept from the list is the run-time error.
TEST(ScriptApiCollision, NodeQueriesGiveTheScriptHandlesOfTheNodes) {
  // The linked-list keys belong to the Types module, so they are declared under its name.
  const S types(veskScriptApiTypes::kModule);
  CollisionImage image;
  // Extends the collision image with the two node queries, linked-list access and Free.
  image.External(u"TVECollisionTree.NodesInSphere[0]", {O, V4, O})
      .External(u"TVECollisionTree.NodesInPoint[0]", {O, V3, O})
      .External(u"TVELinkedList.Create[0]", {}, qvObject, types)
      .External(u"TVELinkedList.|GetItems[0]", {O, Word}, qvPointer, types)
      .External(u"TVELinkedList.|GetCount[0]", {O}, qvInteger, types)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const std::unique_ptr<TVELObject> level = test::MakeCollisionTestLevel();
  const std::int64_t tree = TestLevelTree(m, *level);

  // The checks use the same sphere and point values the script passes, so the host predicates
  // judge exactly what was queried.
  const TGLVectorf4 sphere = Vec4(3, 0, 3, 0.5f);
  const TGLVectorf3 point = Vec3(-3, 0, 2);
  TQelAddr sphereRecord = m.Record(sphere), pointRecord = m.Record(point);
  const struct {
    const char16_t* Key;
    TQelAddr* Record;
    // The host-side test that each returned node must pass for its query.
    std::function<bool(const TVECollisionNode&)> Matches;
  } queries[] = {
      {u"TVECollisionTree.NodesInSphere[0]", &sphereRecord,
       [&](const TVECollisionNode& n) { return n.TouchesSphere(sphere); }},
      {u"TVECollisionTree.NodesInPoint[0]", &pointRecord,
       [&](const TVECollisionNode& n) { return n.ContainsPoint(point); }},
  };
  // Holds the last node handle read, which is used after the tree is freed.
  std::uint32_t kept = 0;
  for (const auto& q : queries) {
    SCOPED_TRACE(EncodeUTF8(q.Key));
    // A new list per query, so the counts and items of one query do not mix with the other's.
    const std::int64_t list = m.Call(u"TVELinkedList.Create[0]").Int;
    m.Call(q.Key, {Obj(tree), A::Ref(q.Record), Obj(list)});
    const std::int64_t count = m.Call(u"TVELinkedList.|GetCount[0]", {Obj(list)}).Int;
    // Each query must match at least one node. Otherwise the loop checks nothing and kept may stay
    // 0.
    EXPECT_GT(count, 0);
    for (std::int32_t i = 0; i < count; ++i) {
      const auto item = static_cast<std::uint32_t>(
          m.Call(u"TVELinkedList.|GetItems[0]", {Obj(list), A::Int32(i)}).Int);
      EXPECT_EQ(m.Call(u"TExternalObject.ClassName[0]", {Obj(item)}).Text, u"TVECollisionNode");
      ASSERT_TRUE(m.errors.empty()) << m.LastError();
      // The handle's registered object is cast to a node only after its class is asserted to be
      // CollisionNode.
      const TQelExecutionData::THostRef ref = d.HostRef(item);
      ASSERT_EQ(ref.HostClass, &VeskApiClasses::CollisionNode);
      EXPECT_TRUE(q.Matches(*static_cast<const TVECollisionNode*>(ref.Object)));
      kept = item;
    }
  }
  // Freeing the tree through the script must itself succeed.
  m.Call(u"TExternalObject.Free[0]", {Obj(tree)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // kept now names a node the freed tree no longer has, so using it is the run-time error.
  m.Call(u"TExternalObject.ClassName[0]", {Obj(kept)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
}

namespace {

// A hand-built image declaring the physics keys these tests call, under the physics module, plus
// Free from System. Keys such as |GetInteria are used as the table spells them.
struct PhysicsImage : Image {
  PhysicsImage() {
    module = S(veskScriptApiPhysics::kModule);
    External(u"TVENewtonWorld.Create[0]", {}, qvObject)
        .External(u"TVENewtonWorld.Process[0]", {O, O})
        .External(u"TVENewtonWorld.|SetActive[0]", {O, Flag})
        .External(u"TVENewtonWorld.RaycastWorld[0]", {O, V3, V3, Flag, VarObject, V3, V3}, qvByte)
        .External(u"TVENewtonCollisionBox.Create[0]", {O, V3}, qvObject)
        .External(u"TVENewtonCollisionCylinder.Create[0]", {O, F, F}, qvObject)
        .External(u"TVENewtonCollisionHull.Create[0]", {O}, qvObject)
        .External(u"TVENewtonCollisionHull.AddPoint[0]", {O, V3})
        .External(u"TVENewtonCollisionBox.|GetSize[0]", {O, V3})
        .External(u"TVENewtonCollision.Duplicate[0]", {O}, qvObject)
        .External(u"TVENewtonCollision.|GetWorld[0]", {O}, qvObject)
        .External(u"TVENewtonBody.Create[0]", {O, O}, qvObject)
        .External(u"TVENewtonBody.|SetMass[0]", {O, F})
        .External(u"TVENewtonBody.|GetMass[0]", {O}, qvSingle)
        .External(u"TVENewtonBody.SetMassMatrix[0]", {O, F, V3})
        .External(u"TVENewtonBody.|GetInteria[0]", {O, V3})
        .External(u"TVENewtonBody.|GetVelocity[0]", {O, V3})
        .External(u"TVENewtonBody.|SetVelocity[0]", {O, V3})
        .External(u"TVENewtonBody.|GetCollision[0]", {O}, qvObject)
        .External(u"TVENewtonBody.|SetCollision[0]", {O, O})
        .External(u"TVENewtonBody.|GetLevelObject[0]", {O}, qvObject)
        .External(u"TVENewtonBody.|SetLevelObject[0]", {O, O})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  }
};

}  // namespace

TEST(ScriptApiPhysics, WorldShapesAndBodies) {
  PhysicsImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const std::int64_t world = m.Call(u"TVENewtonWorld.Create[0]").Int;
  // The world's host object, read directly to check its accumulator.
  TVENewtonWorld& w = *VeskObject<TVENewtonWorld>(d, static_cast<std::uint32_t>(world));

  // An inactive world counts no steps; an active one does.
  vesk::testing::StepTimer timer(0.05);
  const std::uint32_t timerHandle = d.HandleOfHostObject(&timer, &VeskApiClasses::PerfTimer);
  m.Call(u"TVENewtonWorld.Process[0]", {Obj(world), Obj(timerHandle)});
  // The world is still inactive, so Process leaves the accumulator at 0.
  EXPECT_EQ(w.Accumulator(), 0);
  m.Call(u"TVENewtonWorld.|SetActive[0]", {Obj(world), A::Int32(1)});
  m.Call(u"TVENewtonWorld.Process[0]", {Obj(world), Obj(timerHandle)});
  // Once active, the expected remainder is written as 50 less four times 12, that is 2.
  EXPECT_EQ(w.Accumulator(), 50 - 4 * 12);

  // RaycastWorld: false and a nil body, whatever the variable held.
  TQelAddr size = m.Record(Vec3(1, 2, 3));
  const std::int64_t box = m.Call(u"TVENewtonCollisionBox.Create[0]", {Obj(world), A::Ref(&size)}).Int;
  const std::int64_t body = m.Call(u"TVENewtonBody.Create[0]", {Obj(world), Obj(box)}).Int;
  // Preloaded with a real, non-zero handle so the check below shows the call overwrote it.
  std::uint32_t hitBody = static_cast<std::uint32_t>(body);
  TQelAddr p1 = m.Record(Vec3(0, 10, 0)), p2 = m.Record(Vec3(0, -10, 0)), ip = m.Record(TGLVectorf3{}),
           in = m.Record(TGLVectorf3{});
  // A segment from (0, 10, 0) to (0, -10, 0) with a false flag. The call answers 0.
  EXPECT_EQ(m.Call(u"TVENewtonWorld.RaycastWorld[0]",
                   {Obj(world), A::Ref(&p1), A::Ref(&p2), A::Int32(0), A::Ref(&hitBody), A::Ref(&ip), A::Ref(&in)})
                .Int,
            0);
  EXPECT_EQ(hitBody, 0u);

  // Mass: SetMass keeps it, SetMassMatrix sets it and the inertia.
  m.Call(u"TVENewtonBody.|SetMass[0]", {Obj(body), A::Real(9)});
  // The 9 written by SetMass does not read back; the mass is still 0.
  EXPECT_EQ(m.Call(u"TVENewtonBody.|GetMass[0]", {Obj(body)}).Float, 0);
  // out starts at (-1, -1, -1) so a read that writes nothing would show.
  TQelAddr inertia = m.Record(Vec3(4, 5, 6)), out = m.Record(Vec3(-1, -1, -1));
  m.Call(u"TVENewtonBody.SetMassMatrix[0]", {Obj(body), A::Real(5), A::Ref(&inertia)});
  EXPECT_EQ(m.Call(u"TVENewtonBody.|GetMass[0]", {Obj(body)}).Float, 5);
  m.Call(u"TVENewtonBody.|GetInteria[0]", {Obj(body), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(4, 5, 6)));
  // The velocity reads zeros (the shell writes nothing), also after a write.
  m.Call(u"TVENewtonBody.|SetVelocity[0]", {Obj(body), A::Ref(&inertia)});
  m.Call(u"TVENewtonBody.|GetVelocity[0]", {Obj(body), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(0, 0, 0)));

  // Duplicate answers through the shape's own class.
  const struct {
    std::int64_t Shape;
    const TQelNativeClass* Class;
  } shapes[] = {
      {box, &VeskApiClasses::NewtonCollisionBox},
      {m.Call(u"TVENewtonCollisionCylinder.Create[0]", {Obj(world), A::Real(1), A::Real(2)}).Int,
       &VeskApiClasses::NewtonCollisionCylinder},
      {m.Call(u"TVENewtonCollisionHull.Create[0]", {Obj(world)}).Int, &VeskApiClasses::NewtonCollisionHull},
  };
  for (const auto& s : shapes) {
    const auto copy = static_cast<std::uint32_t>(m.Call(u"TVENewtonCollision.Duplicate[0]", {Obj(s.Shape)}).Int);
    EXPECT_EQ(d.HostRef(copy).HostClass, s.Class);
    // The duplicate reports a non-nil world.
    EXPECT_EQ(static_cast<std::int64_t>(m.Call(u"TVENewtonCollision.|GetWorld[0]", {Obj(copy)}).Int) != 0, true);
  }
  // A box duplicate keeps the original's size of (1, 2, 3).
  const auto boxCopy = static_cast<std::uint32_t>(m.Call(u"TVENewtonCollision.Duplicate[0]", {Obj(box)}).Int);
  m.Call(u"TVENewtonCollisionBox.|GetSize[0]", {Obj(boxCopy), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1, 2, 3)));
  // Adding the (1, 2, 3) point to the hull must raise no error.
  m.Call(u"TVENewtonCollisionHull.AddPoint[0]", {Obj(shapes[2].Shape), A::Ref(&size)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // Freeing the world frees its shapes: a later Free of one is the run-time
  // error, not a second free.
  m.Call(u"TExternalObject.Free[0]", {Obj(world)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The box belonged to the world, so its handle is already dead and Free reports the run-time
  // error.
  m.Call(u"TExternalObject.Free[0]", {Obj(box)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  // The body is freed after the world; its errors are not checked.
  m.Call(u"TExternalObject.Free[0]", {Obj(body)});
}

// A shape created with a nil world is owned by the script: its own Free releases it, and the
// handle is then dead.
TEST(ScriptApiPhysics, ShapeWithoutWorldBelongsToTheScript) {
  PhysicsImage image;
  Machine m(image);
  TQelAddr size = m.Record(Vec3(1, 1, 1)), out = m.Record(TGLVectorf3{});
  // Obj(0) passes nil for the world.
  const std::int64_t box = m.Call(u"TVENewtonCollisionBox.Create[0]", {Obj(0), A::Ref(&size)}).Int;
  m.Call(u"TVENewtonCollisionBox.|GetSize[0]", {Obj(box), A::Ref(&out)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(1, 1, 1)));
  // The first Free succeeds because the script owns the shape.
  m.Call(u"TExternalObject.Free[0]", {Obj(box)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The handle died with the Free, so reading its size now reports an error.
  m.Call(u"TVENewtonCollisionBox.|GetSize[0]", {Obj(box), A::Ref(&out)});
  EXPECT_FALSE(m.errors.empty());
}

// A level object stored in a body and freed later reads nil.
TEST(ScriptApiPhysics, BodyWhoseLevelObjectWentReadsNil) {
  PhysicsImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const std::int64_t world = m.Call(u"TVENewtonWorld.Create[0]").Int;
  // The body is created with a nil shape; only its level object matters here.
  const std::int64_t body = m.Call(u"TVENewtonBody.Create[0]", {Obj(world), Obj(0)}).Int;
  // The level object is owned by the test, not the script, and is destroyed while the body still
  // refers to it.
  auto object = std::make_unique<TVELObject>(nullptr);
  const std::uint32_t handle = d.HandleOfHostObject(object.get(), &VeskApiClasses::LevelObject);
  m.Call(u"TVENewtonBody.|SetLevelObject[0]", {Obj(body), Obj(handle)});
  // The getter answers the same handle that was written.
  EXPECT_EQ(m.Call(u"TVENewtonBody.|GetLevelObject[0]", {Obj(body)}).Int, handle);
  // Destroying the host object is enough for the body's getter to answer nil; no script Free is
  // involved.
  object.reset();
  EXPECT_EQ(m.Call(u"TVENewtonBody.|GetLevelObject[0]", {Obj(body)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// A body borrows its shape: when the script frees the shape, or the other
// world that owns it, first, the body reads a nil shape.
TEST(ScriptApiPhysics, BodyWhoseShapeWentReadsNil) {
  // All four pairings of shape owner (script or another world) and how the body got the shape
  // (Create or the Collision setter).
  const struct {
    const char* name;
    bool shapeInWorld;  // else the script's own shape
    bool written;       // written to Collision, else given to Create
  } cases[] = {
      {"script's shape, given to Create", false, false},
      {"script's shape, written to Collision", false, true},
      {"other world's shape, given to Create", true, false},
      {"other world's shape, written to Collision", true, true},
  };
  // A new image and machine per case, so no handle or object carries over between cases.
  for (const auto& c : cases) {
    PhysicsImage image;
    Machine m(image);
    TQelAddr size = m.Record(Vec3(1, 2, 3));
    const std::int64_t bodyWorld = m.Call(u"TVENewtonWorld.Create[0]").Int;
    // 0 means nil, so the box below is the script's own.
    const std::int64_t owner = c.shapeInWorld ? m.Call(u"TVENewtonWorld.Create[0]").Int : 0;
    const std::int64_t box = m.Call(u"TVENewtonCollisionBox.Create[0]", {Obj(owner), A::Ref(&size)}).Int;
    // When the shape is written afterwards, the body is created with a nil shape.
    const std::int64_t body = m.Call(u"TVENewtonBody.Create[0]", {Obj(bodyWorld), Obj(c.written ? 0 : box)}).Int;
    if (c.written) m.Call(u"TVENewtonBody.|SetCollision[0]", {Obj(body), Obj(box)});
    EXPECT_NE(m.Call(u"TVENewtonBody.|GetCollision[0]", {Obj(body)}).Int, 0) << c.name;
    // Frees either the script's box itself or the other world that owns it.
    m.Call(u"TExternalObject.Free[0]", {Obj(c.shapeInWorld ? owner : box)});
    EXPECT_EQ(m.Call(u"TVENewtonBody.|GetCollision[0]", {Obj(body)}).Int, 0) << c.name;
    // The body lets go of nothing more when it goes.
    m.Call(u"TExternalObject.Free[0]", {Obj(body)});
    EXPECT_TRUE(m.errors.empty()) << c.name << ": " << m.LastError();
  }
}
