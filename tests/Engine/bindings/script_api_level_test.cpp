// The level's script modules: the 21 units of the level's source module,
// the tables of "Vesk.System.Map" and "Vesk.System.Map.Animation", and their
// keys as scripts call them through a built image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/collision/VECollision.h"
#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/engine/scene/VEAnimationSequence.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskRenderRows.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "ScriptApiImage.h"
#include "tests/Engine/engine/scene/level_fixtures.h"

using namespace vesk;
using namespace vesk::test::script_api;
namespace L = vesk::veskScriptApiLevel;

namespace api_level_test {

// Named parameter shapes for the External declarations below, each built from the script type code
// it carries, so a declaration line reads as its argument list.
const P O{qvObject}, Flag{qvByte}, Word{qvInteger}, Big{qvInt64}, Text{qvString};

// Tags a raw handle as an object argument, the form every call below uses to pass a host object
// the script holds.
A Obj(std::int64_t handle) { return A::Tagged(A::Object, handle); }

// Collects the host class of every entry in the machine's run-time class library; a set, so order
// and repeats drop out when it is compared with ClassesOf.
std::set<const TQelNativeClass*> Mapped(Machine& m) {
  std::set<const TQelNativeClass*> mapped;
  TQelRegisteredClassLib& lib = m.rt.GetRunAccess()->ClassLib();
  for (std::int32_t i = 0; i < lib.Count(); ++i) mapped.insert(lib.GetItem(i)->HostClass);
  return mapped;
}

// The host classes named by a module table's class rows, as a set that compares directly with
// Mapped.
std::set<const TQelNativeClass*> ClassesOf(const TQelModuleTable& table) {
  std::set<const TQelNativeClass*> out;
  for (const TQelClassRow& row : table.Classes) out.insert(row.HostClass);
  return out;
}

}  // namespace api_level_test

using namespace api_level_test;

// Walks every method unit the registrations put in the unit manager, keeps those of the three
// level modules, and checks that each order number from 0 to 20 appears once with its module,
// binders and source text, and that every text is a complete unit.
TEST(ScriptApiLevel, TwentyOneUnitsWithTheirModulesBindersAndTexts) {
  // Both registrations must run before the unit manager is read, or the loop below finds no units.
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
  using B = TQelMethodUnit::TBinder;
  // What one unit must carry: its module name, its method and class binders compared as function
  // values, and its exact source text.
  struct Expected {
    std::u16string_view Module;
    B Methods, Classes;
    std::u16string_view Text;
  };
  const Expected objects{L::kObjectsModule, L::BindMapObjectsMethods, L::BindMapObjectsClasses,
                         L::GetScriptSource3()};
  const Expected animation{L::kAnimationModule, L::BindMapAnimationMethods, L::BindMapAnimationClasses,
                           L::GetScriptSource2()};
  const Expected map{L::kMapModule, L::BindMapMethods, L::BindMapClasses, L::GetScriptSource()};
  // Indexed by order number, so the table reads as the expected layout: orders 0 to 10, 14 and 17
  // carry the objects module with the third source text, 11 to 13 the animation module, 15 and 16
  // the map module, and 18 to 20 the objects module again with the fourth, fifth and sixth texts.
  Expected expected[21];
  for (int i = 0; i <= 10; ++i) expected[i] = objects;
  for (int i = 11; i <= 13; ++i) expected[i] = animation;
  expected[14] = objects;
  expected[15] = expected[16] = map;
  expected[17] = objects;
  expected[18] = {L::kObjectsModule, L::BindMapObjectsMethods, L::BindMapObjectsClasses, L::GetScriptSource4()};
  expected[19] = {L::kObjectsModule, L::BindMapObjectsMethods, L::BindMapObjectsClasses, L::GetScriptSource5()};
  expected[20] = {L::kObjectsModule, L::BindMapObjectsMethods, L::BindMapObjectsClasses, L::GetScriptSource6()};

  // Keyed by order number, so a repeated number shows up as a failed emplace and the check loop
  // can step through the orders in sequence.
  std::map<std::int32_t, TQelMethodUnit*> byOrder;
  TQelUnitManager& manager = TQelUnitManager::Instance();
  for (std::int32_t i = 0; i < manager.Count(); ++i) {
    // Units of other kinds give a null pointer here and are skipped.
    auto* u = dynamic_cast<TQelMethodUnit*>(manager.GetUnit(i));
    if (!u) continue;
    // Only the first module name of a unit decides whether it belongs to the level's modules.
    const S name = u->GetModuleName(0);
    if (name == L::kMapModule || name == L::kAnimationModule || name == L::kObjectsModule) {
      // emplace reports false when two units share an order number; the failure message prints
      // that number.
      EXPECT_TRUE(byOrder.emplace(u->OrderNumber, u).second) << u->OrderNumber;
    }
  }
  // Exactly 21 entries together with the per-order presence check below means each of 0 to 20
  // occurs once and no other order exists.
  ASSERT_EQ(byOrder.size(), 21u);
  for (std::int32_t order = 0; order < 21; ++order) {
    SCOPED_TRACE(order);
    ASSERT_TRUE(byOrder.count(order));
    TQelMethodUnit& u = *byOrder[order];
    const Expected& e = expected[order];
    EXPECT_EQ(u.GetModuleName(0), e.Module);
    EXPECT_EQ(u.MethodBinder, e.Methods);
    EXPECT_EQ(u.ClassRegistrar, e.Classes);
    // None of the level's units registers exceptions.
    EXPECT_EQ(u.ExceptionRegistrar, nullptr);
    EXPECT_EQ(u.GetUnitSource(0), e.Text);
  }
  // The API's own unit list must agree with the manager: 21 entries name one of the three modules.
  std::size_t listed = 0;
  for (const TVeskApiUnit& u : VeskScriptApiUnits())
    if (u.Module == L::kMapModule || u.Module == L::kAnimationModule || u.Module == L::kObjectsModule) ++listed;
  EXPECT_EQ(listed, 21u);

  // Every text is a whole unit "Vesk.System.Map.Objects" declaring its classes.
  const struct {
    // A whole source text and fragments it must contain verbatim.
    std::u16string_view Text;
    std::vector<std::u16string_view> Declares;
  } texts[] = {
      {L::GetScriptSource(),
       {u"TVEMoveEvent = procedure(Sender: TObject; const x, y, z: Single) of object;",
        u"TVELObjectBoundingSphere = packed record", u"TVELObject = class(TExternalObject)",
        u"function InternalFindChild(AClass: TClass): TVELObject; external;",
        u"TVELSkipObject = class(TVELObject)", u"TVELNullObject = class(TVELObject)",
        u"Result := InternalFindChild(AClass.NativeClass);"}},
      {L::GetScriptSource2(),
       {u"TVELLight = class(TVELObject)", u"TVELSpotLight = class(TVELLight)", u"TVELPointLight = class(TVELLight)",
        u"property Light: TVEDynamicSpotLight read;", u"property Light: TVEDynamicPointLight read;"}},
      {L::GetScriptSource3(), {u"TVELTrigger = class(TVELObject)"}},
      {L::GetScriptSource4(), {u"TVELObjectAnimation = class(TVELObject)", u"property Animation:"}},
      {L::GetScriptSource5(),
       {u"TVELObjectAnimationSequence = class(TVELObject)", u"OnAnimationPlay", u"OnAnimationStop",
        u"OnAnimationFinished", u"OnAnimationReset", u"property Sequence:"}},
      {L::GetScriptSource6(), {u"TVELNavMesh = class(TVELObject)", u"procedure CalculateNavMesh;", u"property NavMesh:"}},
  };
  // Each text must open with the objects unit header, have an implementation section and close
  // with the final end, so a cut or merged text fails here.
  for (const auto& t : texts) {
    EXPECT_TRUE(t.Text.starts_with(u"unit Vesk.System.Map.Objects;\n"));
    EXPECT_NE(t.Text.find(u"\nimplementation\n"), std::u16string_view::npos);
    EXPECT_TRUE(t.Text.ends_with(u"\nend.\n"));
    // Fragments are converted to UTF-8 only so a failure prints which declaration is missing.
    for (std::u16string_view d : t.Declares) EXPECT_NE(t.Text.find(d), std::u16string_view::npos) << EncodeUTF8(S(d));
    // The level classes this source module binds are declared by no text.
    for (std::u16string_view bound : {u"TVELevel =", u"TVELevelSettings =", u"TVEMapRender ="})
      EXPECT_EQ(t.Text.find(bound), std::u16string_view::npos);
  }
}

// For the map and animation tables, checks the total key count, the keys per class, the order of
// the class rows and that no two keys collide once upper-cased.
TEST(ScriptApiLevel, KeysAndClassesOfTheMapAndAnimationModules) {
  // PerClass is a std::map, so the order its entries are listed in does not matter; Classes is a
  // vector, so its order is compared. The per-class counts add up to the total: 33 + 10 + 38 = 81
  // for the map table, and the fifteen animation counts sum to 168. TVEAnimationInterpolation has
  // 9 keys yet is absent from the class list.
  const struct {
    const TQelModuleTable* Table;
    std::size_t Keys;
    std::map<S, int> PerClass;
    std::vector<S> Classes;
  } modules[] = {
      {&L::MapTable,
       81,
       {{u"TVEMapRender", 33}, {u"TVELevelSettings", 10}, {u"TVELevel", 38}},
       {u"TVELevelSettings", u"TVELevel", u"TVEMapRender"}},
      {&L::AnimationTable,
       168,
       {{u"TVEAnimationInterpolation", 9},
        {u"TVEAnimationKeyFrame", 12},
        {u"TVEMapObjectAnimation", 20},
        {u"TVEMapObjectAnimationLib", 11},
        {u"TVEStoryboardStep", 8},
        {u"TVEMapStoryboard", 11},
        {u"TVEMapStoryboardLib", 11},
        {u"TVEMapAnimationSequenceEntity", 21},
        {u"TVEMapDummyAnimationSequenceEntity", 1},
        {u"TVEMapBaseObjectAnimationSequenceEntity", 3},
        {u"TVEMapObjectAnimationSequenceEntity", 3},
        {u"TVEMapInlineObjectAnimationSequenceEntity", 2},
        {u"TVEMapEventAnimationSequenceEntity", 9},
        {u"TVEMapAnimationSequence", 35},
        {u"TVEMapAnimationSequenceLib", 12}},
       {u"TVEAnimationKeyFrame", u"TVEMapObjectAnimation", u"TVEMapObjectAnimationLib", u"TVEStoryboardStep",
        u"TVEMapStoryboard", u"TVEMapStoryboardLib", u"TVEMapAnimationSequenceEntity",
        u"TVEMapDummyAnimationSequenceEntity", u"TVEMapBaseObjectAnimationSequenceEntity",
        u"TVEMapObjectAnimationSequenceEntity", u"TVEMapInlineObjectAnimationSequenceEntity",
        u"TVEMapEventAnimationSequenceEntity", u"TVEMapAnimationSequence", u"TVEMapAnimationSequenceLib"}},
  };
  for (const auto& mod : modules) {
    SCOPED_TRACE(EncodeUTF8(S(mod.Table->Module)));
    EXPECT_EQ(mod.Table->Methods.size(), mod.Keys);
    EXPECT_EQ(KeysPerClass(*mod.Table), mod.PerClass);
    EXPECT_EQ(ClassOrder(*mod.Table), mod.Classes);
    // Keys are compared upper-cased because the run time looks them up that way, so two keys
    // differing only in case would bind to the same name.
    std::set<S> seen;
    for (const TQelMethodRow& row : mod.Table->Methods)
      EXPECT_TRUE(seen.insert(Upper(row.Key)).second) << EncodeUTF8(row.Key);
  }
}

// Builds one image declaring both tables under their upper-cased module names and checks that each
// key, looked up upper-cased, resolves to a method, and that the classes mapped are exactly those
// of both tables; then shows the map keys bind nothing when declared under another unit name.
TEST(ScriptApiLevel, UpperCaseImageBindsEveryKeyAndAnImageWithoutMapGetsNone) {
  const S map = Upper(S(L::kMapModule)), animation = Upper(S(L::kAnimationModule));
  Image both;
  DeclareAll(both, L::MapTable, map);
  DeclareAll(both, L::AnimationTable, animation);
  Machine m(both);
  // Pairs each table with the upper-cased unit name its keys were declared under.
  for (const auto& [table, unit] : {std::pair{&L::MapTable, map}, std::pair{&L::AnimationTable, animation}})
    for (const TQelMethodRow& row : table->Methods)
      EXPECT_NE(m.rt.GetRunAccess()->GetMethod(Upper(row.Key), unit), 0u) << EncodeUTF8(row.Key);
  // merge adds the animation table's classes to the map's, giving the union the run time must have
  // mapped.
  std::set<const TQelNativeClass*> expected = ClassesOf(L::MapTable);
  expected.merge(ClassesOf(L::AnimationTable));
  EXPECT_EQ(Mapped(m), expected);

  // The Map keys and classes under another unit: the Map module binds nothing,
  // the animation module all of its own.
  Image withoutMap;
  // The same map keys declared under a different unit name than the map module's.
  DeclareAll(withoutMap, L::MapTable, u"Vesk.System.Map2");
  DeclareAll(withoutMap, L::AnimationTable, animation);
  Machine n(withoutMap);
  // Every map key stays unbound (method 0) under that unit, while every animation key still binds.
  for (const TQelMethodRow& row : L::MapTable.Methods)
    EXPECT_EQ(n.rt.GetRunAccess()->GetMethod(Upper(row.Key), u"Vesk.System.Map2"), 0u) << EncodeUTF8(row.Key);
  for (const TQelMethodRow& row : L::AnimationTable.Methods)
    EXPECT_NE(n.rt.GetRunAccess()->GetMethod(Upper(row.Key), animation), 0u) << EncodeUTF8(row.Key);
  // Only the animation table's classes reach the class library when the map module is missing.
  EXPECT_EQ(Mapped(n), ClassesOf(L::AnimationTable));
  // Neither machine recorded an error, so the unbound map keys under the other unit raise nothing
  // while the image is built.
  EXPECT_TRUE(m.errors.empty() && n.errors.empty()) << m.LastError() << n.LastError();
}

namespace api_level_test {

// What the script's progress handler saw.
std::vector<std::pair<std::uint32_t, double>>& ProgressCalls() {
  // Function-local static, so the capture-less native routine can record into it; the map test
  // clears it right before the load it watches.
  static std::vector<std::pair<std::uint32_t, double>> calls;
  return calls;
}
// The native routine bound as the script's OnLevelProgress; each call records the sender's handle
// and the progress fraction.
void OnLevelProgress(std::uint32_t sender, double fraction) { ProgressCalls().emplace_back(sender, fraction); }
constexpr char16_t kEvents[] = u"Test.Level.Events";
// One row binding the script name OnLevelProgress[0] to the routine above; kEventTable makes that
// row the whole method table of the kEvents module.
constexpr TQelMethodRow kEventRows[] = {QelRoutine<&OnLevelProgress>(u"OnLevelProgress[0]")};
const TQelModuleTable kEventTable{kEvents, kEventRows, {}, {}};

// Declares in the map module the renderer and level externals the map test calls, plus Free from
// System and the progress handler from the kEvents module.
struct MapImage : Image {
  MapImage() : Image(L::kMapModule) {
    External(u"TVEMapRender.Create[0]", {}, qvObject)
        .External(u"TVEMapRender.|SetVerticeRendered[0]", {O, Big})
        .External(u"TVEMapRender.|GetVerticeRendered[0]", {O}, qvInt64)
        .External(u"TVEMapRender.|SetClearColor[0]", {O, V3})
        .External(u"TVEMapRender.|GetClearColor[0]", {O, V3})
        .External(u"TVEMapRender.|SetSectorList[0]", {O, O})
        .External(u"TVEMapRender.|GetSectorList[0]", {O}, qvObject)
        .External(u"TVELevel.Create[0]", {O}, qvObject)
        .External(u"TVELevel.|SetSoundEnabled[0]", {O, Flag})
        .External(u"TVELevel.|GetSoundEnabled[0]", {O}, qvByte)
        .External(u"TVELevel.LoadFromStream[0]", {O, O, O, Flag, Flag})
        .External(u"TVELevel.SaveToStream[0]", {O, O, Flag})
        .External(u"TVELevel.|GetSettings[0]", {O}, qvObject)
        .External(u"TVELevel.|GetSectors[0]", {O}, qvObject)
        .External(u"TVELevel.|GetGeometry[0]", {O}, qvObject)
        .External(u"TVELevelSettings.|GetClearColor[0]", {O, V3})
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
        .External(u"OnLevelProgress[0]", {O, P{qvDouble}}, 0, kEvents);
    // A function-local static runs the registration once per process, so building several MapImage
    // objects registers the kEvents test unit only once.
    static const bool registered = [] {
      vesk::test::RegisterTestUnit(kEvents, [](TQelRunAccess& a) { QelBindMethodTable(a, kEventTable); });
      return true;
    }();
    (void)registered;
  }
};

}  // namespace api_level_test

// Drives the renderer's fields, a level's sound flag, script progress handlers during a load,
// loads and saves through script streams, the sector and geometry lists, and what goes stale once
// the level is freed.
TEST(ScriptApiMap, RendererFieldsSoundsProgressAndLists) {
  // The class registrations must precede the machine so the level's objects map to script classes.
  RegisterLevelObjectClasses();
  RegisterSceneObjectClasses();
  RegisterAnimationClasses();
  // Outlive the run time, which frees what the script still holds.
  TVEEngineData engine{nullptr, true};
  // Declared before the image and machine, so it is destroyed after them although it is created
  // only once the level exists.
  std::unique_ptr<TVELSound> sound;
  MapImage image;
  Machine m(image);
  // The execution data turns script handles into host objects and back for the rest of the test.
  TQelExecutionData& d = *m.rt.Data();

  // The renderer's counter keeps all 64 bits; its colour is stored as written.
  const std::int64_t render = m.Call(u"TVEMapRender.Create[0]").Int;
  TVEMapRender& r = *VeskObject<TVEMapRender>(d, static_cast<std::uint32_t>(render));
  // Sets bits in both 32-bit halves, so a setter or getter that kept only 32 bits would lose the
  // upper half and fail both checks.
  const std::int64_t big = 0x123456789ABCDEF0;
  m.Call(u"TVEMapRender.|SetVerticeRendered[0]", {Obj(render), A::I64(big)});
  EXPECT_EQ(r.VerticeRendered, big);
  EXPECT_EQ(m.Call(u"TVEMapRender.|GetVerticeRendered[0]", {Obj(render)}).Int, big);
  // Captured to show that writing the clear colour leaves the ambient colour unchanged.
  const TGLVectorf3 ambient = r.AmbientColor;
  // Both values live as records in the machine's memory and are passed by reference; the getter
  // writes the stored colour into out.
  TQelAddr color = m.Record(Vec3(0.25f, 0.5f, 0.75f)), out = m.Record(TGLVectorf3{});
  m.Call(u"TVEMapRender.|SetClearColor[0]", {Obj(render), A::Ref(&color)});
  m.Call(u"TVEMapRender.|GetClearColor[0]", {Obj(render), A::Ref(&out)});
  EXPECT_TRUE(Near(r.ClearColor, Vec3(0.25f, 0.5f, 0.75f)));
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(out), Vec3(0.25f, 0.5f, 0.75f)));
  EXPECT_TRUE(Near(r.AmbientColor, ambient));

  // A level made on the engine data becomes its level; its sounds follow
  // SoundEnabled written from the script.
  const std::uint32_t engineHandle = d.HandleOfHostObject(&engine, &VeskApiClasses::EngineData);
  const std::int64_t levelHandle = m.Call(u"TVELevel.Create[0]", {Obj(engineHandle)}).Int;
  TVELevel& level = *VeskObject<TVELevel>(d, static_cast<std::uint32_t>(levelHandle));
  // Creating the level on the engine data makes it that engine data's level.
  EXPECT_EQ(engine.Level, &level);
  // The sound is made after the level on the same engine data; the true, false, true sequence
  // checks each switch in both directions rather than only the starting state.
  sound = std::make_unique<TVELSound>(&engine);
  for (const bool on : {true, false, true}) {
    // The flag goes over as 1 or 0, and the getter must return the same value.
    m.Call(u"TVELevel.|SetSoundEnabled[0]", {Obj(levelHandle), A::Int32(on)});
    EXPECT_EQ(sound->Enabled(), on);
    EXPECT_EQ(m.Call(u"TVELevel.|GetSoundEnabled[0]", {Obj(levelHandle)}).Int, on ? 1 : 0);
  }

  // The script's OnProgress runs while the level loads from the script's stream.
  const TQelNativeCallRecord* record = m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(u"OnLevelProgress[0]")), 0);
  const TQelNativeMethodPointer pointer{static_cast<std::uint32_t>(m.metas.at(u"OnLevelProgress[0]") + 1),
                                        record->Handle};
  // The handler is set through the events API and read back, and both fields must match what was
  // set.
  VeskApiEvents::SetLevelOnProgress(d, static_cast<std::uint32_t>(levelHandle), pointer);
  const TQelNativeMethodPointer read = VeskApiEvents::GetLevelOnProgress(d, static_cast<std::uint32_t>(levelHandle));
  EXPECT_EQ(std::make_pair(read.Code, read.Data), std::make_pair(pointer.Code, pointer.Data));
  // Keeps the fixture stream as a host object so the script can pass its handle to LoadFromStream.
  const std::uint32_t stream =
      d.KeepHostObject(std::make_shared<TQelResourceStream>(vesk::test::LevelFixture("level_geometry.bin")));
  // Cleared so only calls from this load are counted.
  ProgressCalls().clear();
  m.Call(u"TVELevel.LoadFromStream[0]", {Obj(levelHandle), Obj(stream), Obj(engineHandle), A::Int32(0), A::Int32(0)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  // The handler ran at least once, first with this level's handle as sender, ended at fraction
  // 1.0, and its fractions never went down.
  ASSERT_FALSE(ProgressCalls().empty());
  EXPECT_EQ(ProgressCalls().front().first, static_cast<std::uint32_t>(levelHandle));
  EXPECT_DOUBLE_EQ(ProgressCalls().back().second, 1.0);
  EXPECT_TRUE(std::is_sorted(ProgressCalls().begin(), ProgressCalls().end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; }));
  // The geometry count after a good load is kept to show that the failed loads below change
  // nothing.
  const int children = level.Geometry().Count();
  ASSERT_GT(children, 0);
  // No GL context is current here: the floor's buffer waits for its first draw.
  const TVEVBOPart* floorPart = level.Geometry().Items(0)->Vertice.VBOPart();
  // The first geometry item already has a buffer part, but its adapter still holds the upload.
  ASSERT_NE(floorPart, nullptr);
  EXPECT_TRUE(floorPart->Adapter()->IsUploadPending());
  // A stream that holds no level raises in the script and leaves the level.
  const std::uint32_t junk = d.KeepHostObject(std::make_shared<TQelResourceStream>(std::string("\x09junk", 5)));
  m.Call(u"TVELevel.LoadFromStream[0]", {Obj(levelHandle), Obj(junk), Obj(engineHandle), A::Int32(0), A::Int32(0)});
  // The error is expected and then cleared so the next step starts with no errors recorded.
  EXPECT_FALSE(m.errors.empty());
  m.errors.clear();
  EXPECT_EQ(level.Geometry().Count(), children);
  // Only the script's stream objects are read: any other object is refused.
  m.Call(u"TVELevel.LoadFromStream[0]", {Obj(levelHandle), Obj(render), Obj(engineHandle), A::Int32(0), A::Int32(0)});
  EXPECT_NE(m.LastError().find("EInvalidCast"), std::string::npos) << m.LastError();
  m.errors.clear();
  EXPECT_EQ(level.Geometry().Count(), children);
  // The level writes through the script's stream only.
  TQelMemoryStream* saved = nullptr;
  // The lambda keeps a raw pointer to the memory stream while ownership moves into the execution
  // data; that pointer stays usable because the data keeps the stream alive.
  const std::uint32_t outStream = [&] {
    auto s = std::make_shared<TQelMemoryStream>(m.Heap());
    saved = s.get();
    return d.KeepHostObject(std::move(s));
  }();
  m.Call(u"TVELevel.SaveToStream[0]", {Obj(levelHandle), Obj(outStream), A::Int32(0)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  // A successful save writes more than four bytes into the script's stream.
  EXPECT_GT(saved->Stream().GetSize(), 4);
  // A handler the host set reads nil.
  level.OnProgress = [](TVELevel&, double) {};
  EXPECT_EQ(VeskApiEvents::GetLevelOnProgress(d, static_cast<std::uint32_t>(levelHandle)).Code, 0u);

  // The level's sector list handed to the renderer and read back.
  const std::int64_t sectors = m.Call(u"TVELevel.|GetSectors[0]", {Obj(levelHandle)}).Int;
  m.Call(u"TVEMapRender.|SetSectorList[0]", {Obj(render), Obj(sectors)});
  EXPECT_EQ(r.SectorList, &level.Sectors);
  EXPECT_EQ(m.Call(u"TVEMapRender.|GetSectorList[0]", {Obj(render)}).Int, sectors);
  // The geometry handle carries the host class LevelObjectClass picks for the level's geometry
  // object.
  EXPECT_EQ(d.HostRef(static_cast<std::uint32_t>(m.Call(u"TVELevel.|GetGeometry[0]", {Obj(levelHandle)}).Int)).HostClass,
            &L::LevelObjectClass(&level.Geometry()));

  // Settings read from a level go stale with it, as its lists do.
  const std::int64_t settings = m.Call(u"TVELevel.|GetSettings[0]", {Obj(levelHandle)}).Int;
  EXPECT_EQ(d.HostRef(static_cast<std::uint32_t>(settings)).HostClass, &VeskApiClasses::LevelSettings);
  m.Call(u"TVELevelSettings.|GetClearColor[0]", {Obj(settings), A::Ref(&out)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  // Cleared on the host side so the final check can show that a stale sector list handle writes
  // nothing into the renderer.
  r.SectorList = nullptr;
  // Freeing the level from the script clears the engine data's level pointer and records no error.
  m.Call(u"TExternalObject.Free[0]", {Obj(levelHandle)});
  EXPECT_EQ(engine.Level, nullptr);
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  // The settings handle is stale once its level is gone and raises EQelRunTimeError.
  m.Call(u"TVELevelSettings.|GetClearColor[0]", {Obj(settings), A::Ref(&out)});
  EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
  // The sector list handle is stale too: the renderer's list stays null.
  m.Call(u"TVEMapRender.|SetSectorList[0]", {Obj(render), Obj(sectors)});
  EXPECT_EQ(r.SectorList, nullptr);
}

namespace api_level_test {

// Declares in the animation module the sequence and entity externals the animation test calls,
// plus Free from System.
struct AnimationImage : Image {
  AnimationImage() : Image(L::kAnimationModule) {
    // Prefix shared by the base entity's keys, which every entity kind answers through.
    const S e = u"TVEMapAnimationSequenceEntity.";
    External(u"TVEMapAnimationSequence.Create[0]", {}, qvObject)
        .External(u"TVEMapAnimationSequence.|SetActive[0]", {O, Flag})
        .External(u"TVEMapAnimationSequence.|GetActive[0]", {O}, qvByte)
        .External(u"TVEMapAnimationSequence.|SetLooping[0]", {O, Flag})
        .External(u"TVEMapAnimationSequence.|GetLooping[0]", {O}, qvByte)
        .External(u"TVEMapAnimationSequence.Add[0]", {O, O}, qvByte)
        .External(u"TVEMapAnimationSequence.|GetItems[0]", {O, Word}, qvObject)
        .External(e + u"|GetStopTime[0]", {O}, qvSingle)
        .External(e + u"|SetStopTime[0]", {O, F})
        .External(e + u"|GetName[0]", {O}, qvString)
        .External(e + u"|SetStartTime[0]", {O, F})
        .External(e + u"|SetTimeScale[0]", {O, F})
        .External(e + u"Duplicate[0]", {O}, qvObject)
        .External(u"TVEMapDummyAnimationSequenceEntity.Create[0]", {}, qvObject)
        .External(u"TVEMapBaseObjectAnimationSequenceEntity.Create[0]", {}, qvObject)
        .External(u"TVEMapObjectAnimationSequenceEntity.Create[0]", {}, qvObject)
        .External(u"TVEMapInlineObjectAnimationSequenceEntity.Create[0]", {}, qvObject)
        .External(u"TVEMapEventAnimationSequenceEntity.Create[0]", {}, qvObject)
        .External(u"TVEMapEventAnimationSequenceEntity.|SetOnActivate[0]", {O, Text})
        .External(u"TVEMapEventAnimationSequenceEntity.|GetOnActivate[0]", {O}, qvString)
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  }
};

// An entity kind of the host that computes its stop time itself.
class TProbeEntity final : public TVEMapDummyAnimationSequenceEntity {
 public:
  // Returns a fixed stop time and records the written one, so the script's calls show whether they
  // dispatch through the entity's own overrides; Written stays -1 until the setter runs.
  float GetStopTime() const override { return 42; }
  void SetStopTime(float t) override { Written = t; }
  float Written = -1;
};

}  // namespace api_level_test

// Runs the cases in order on one machine and one script-made sequence: activity and looping, stop
// time dispatch, entity creation and duplication, event text, and a sequence owning its entities.
TEST(ScriptApiMapAnimation, SequencesAndEntities) {
  AnimationImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const std::int64_t seqHandle = m.Call(u"TVEMapAnimationSequence.Create[0]").Int;
  TVEMapAnimationSequence& seq = *VeskObject<TVEMapAnimationSequence>(d, static_cast<std::uint32_t>(seqHandle));
  // Counters hooked onto the sequence's play and stop events, so each case can tell which setters
  // fire them.
  int plays = 0, stops = 0;
  seq.OnPlay = [&](TVEMapAnimationSequence&) { ++plays; };
  seq.OnStop = [&](TVEMapAnimationSequence&) { ++stops; };

  // The cases share the machine and the sequence; the last one frees the sequence, so it has to
  // stay last.
  struct Case {
    const char* Name;
    std::function<void()> Run;
  };
  const Case cases[] = {
      {"Active goes through SetActive, Looping only stores",
       [&] {
         // SetActive(1) fires OnPlay once, while SetLooping only stores: the play and stop counts
         // stay at 1 and 0.
         m.Call(u"TVEMapAnimationSequence.|SetActive[0]", {Obj(seqHandle), A::Int32(1)});
         EXPECT_EQ(plays, 1);
         EXPECT_TRUE(seq.Active());
         m.Call(u"TVEMapAnimationSequence.|SetLooping[0]", {Obj(seqHandle), A::Int32(1)});
         EXPECT_TRUE(seq.Looping);
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequence.|GetLooping[0]", {Obj(seqHandle)}).Int, 1);
         EXPECT_EQ(std::make_pair(plays, stops), std::make_pair(1, 0));
         // SetActive(0) fires OnStop, and the getter then reads 0.
         m.Call(u"TVEMapAnimationSequence.|SetActive[0]", {Obj(seqHandle), A::Int32(0)});
         EXPECT_EQ(std::make_pair(plays, stops), std::make_pair(1, 1));
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequence.|GetActive[0]", {Obj(seqHandle)}).Int, 0);
       }},
      {"StopTime answers through the entity's own class",
       [&] {
         TProbeEntity probe;
         // The probe is handed to the script as the base entity class, so the getter returns 42
         // only if the call reaches the override.
         const std::uint32_t h = d.HandleOfHostObject(static_cast<TVEMapAnimationSequenceEntity*>(&probe),
                                                      &VeskApiClasses::MapAnimationSequenceEntity);
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequenceEntity.|GetStopTime[0]", {Obj(h)}).Float, 42.0);
         m.Call(u"TVEMapAnimationSequenceEntity.|SetStopTime[0]", {Obj(h), A::Real(7)});
         EXPECT_EQ(probe.Written, 7.0f);
         // The probe derives from the dummy entity, so its name comes from the dummy class.
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequenceEntity.|GetName[0]", {Obj(h)}).Text, u"Dummy");
         // The dummy's own: one second of its time scale after the start.
         const std::int64_t dummy = m.Call(u"TVEMapDummyAnimationSequenceEntity.Create[0]").Int;
         // Start 2 and time scale 0.5: one unit of the dummy's time scaled by 0.5 lasts 2, so the
         // stop time is 2 + 2 = 4.
         m.Call(u"TVEMapAnimationSequenceEntity.|SetStartTime[0]", {Obj(dummy), A::Real(2)});
         m.Call(u"TVEMapAnimationSequenceEntity.|SetTimeScale[0]", {Obj(dummy), A::Real(0.5)});
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequenceEntity.|GetStopTime[0]", {Obj(dummy)}).Float, 4.0);
         m.Call(u"TExternalObject.Free[0]", {Obj(dummy)});
       }},
      {"Each entity Create makes the class it names",
       [&] {
         // Each entity class name paired with the host class its Create must produce.
         const struct {
           const char16_t* Class;
           const TQelNativeClass* Host;
         } kinds[] = {
             {u"TVEMapDummyAnimationSequenceEntity", &VeskApiClasses::MapDummyAnimationSequenceEntity},
             {u"TVEMapBaseObjectAnimationSequenceEntity", &VeskApiClasses::MapBaseObjectAnimationSequenceEntity},
             {u"TVEMapObjectAnimationSequenceEntity", &VeskApiClasses::MapObjectAnimationSequenceEntity},
             {u"TVEMapInlineObjectAnimationSequenceEntity", &VeskApiClasses::MapInlineObjectAnimationSequenceEntity},
             {u"TVEMapEventAnimationSequenceEntity", &VeskApiClasses::MapEventAnimationSequenceEntity},
         };
         for (const auto& k : kinds) {
           const S name(k.Class);
           const auto h = static_cast<std::uint32_t>(m.Call(name + u".Create[0]").Int);
           EXPECT_EQ(d.HostRef(h).HostClass, k.Host) << EncodeUTF8(name);
           // The host object's class name, decoded from UTF-8, must equal the script class name
           // used to create it.
           EXPECT_EQ(DecodeUTF8(VeskObject<TVEMapAnimationSequenceEntity>(d, h)->ClassName()), name);
           // A duplicate is the script's, of the same class.
           const auto copy = static_cast<std::uint32_t>(m.Call(u"TVEMapAnimationSequenceEntity.Duplicate[0]", {Obj(h)}).Int);
           EXPECT_EQ(d.HostRef(copy).HostClass, k.Host) << EncodeUTF8(name);
           m.Call(u"TExternalObject.Free[0]", {Obj(copy)});
           m.Call(u"TExternalObject.Free[0]", {Obj(h)});
         }
       }},
      {"An event entity's OnActivate is a text read as a copy",
       [&] {
         const std::int64_t h = m.Call(u"TVEMapEventAnimationSequenceEntity.Create[0]").Int;
         auto& e = *VeskObject<TVEMapEventAnimationSequenceEntity>(d, static_cast<std::uint32_t>(h));
         // The host stores the UTF-8 encoding of the script's UTF-16 text.
         m.Call(u"TVEMapEventAnimationSequenceEntity.|SetOnActivate[0]", {Obj(h), A::Text(u"Boom \u00e9")});
         EXPECT_EQ(e.OnActivate, "Boom \xc3\xa9");
         // The read value is taken before the host changes the field; it keeps the old text while
         // a fresh read sees the new one.
         S read = m.Call(u"TVEMapEventAnimationSequenceEntity.|GetOnActivate[0]", {Obj(h)}).Text;
         e.OnActivate = "Other";
         EXPECT_EQ(read, u"Boom \u00e9");
         EXPECT_EQ(m.Call(u"TVEMapEventAnimationSequenceEntity.|GetOnActivate[0]", {Obj(h)}).Text, u"Other");
         m.Call(u"TExternalObject.Free[0]", {Obj(h)});
       }},
      {"A sequence takes over the entity it is given",
       [&] {
         const std::int64_t h = m.Call(u"TVEMapInlineObjectAnimationSequenceEntity.Create[0]").Int;
         // Add returns 1 for a new entity and 0 when the same entity is added again; item 0 is
         // then that entity's handle.
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequence.Add[0]", {Obj(seqHandle), Obj(h)}).Int, 1);
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequence.Add[0]", {Obj(seqHandle), Obj(h)}).Int, 0);
         EXPECT_EQ(m.Call(u"TVEMapAnimationSequence.|GetItems[0]", {Obj(seqHandle), A::Int32(0)}).Int, h);
         ASSERT_TRUE(m.errors.empty()) << m.LastError();
         // Once the sequence owns the entity, freeing it from the script raises EInvalidPointer.
         m.Call(u"TExternalObject.Free[0]", {Obj(h)});
         EXPECT_NE(m.LastError().find("EInvalidPointer"), std::string::npos) << m.LastError();
         m.errors.clear();
         // Freeing the sequence frees it: its handle goes stale.
         m.Call(u"TExternalObject.Free[0]", {Obj(seqHandle)});
         ASSERT_TRUE(m.errors.empty()) << m.LastError();
         m.Call(u"TVEMapAnimationSequenceEntity.|GetStopTime[0]", {Obj(h)});
         EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
         m.errors.clear();
       }},
  };
  // Each case clears the errors it expects, so any error left afterwards belongs to that case and
  // is reported under its name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
    EXPECT_TRUE(m.errors.empty()) << m.LastError();
  }
}

namespace api_level_test {

// The level's lists, zone queries, the zone listener and engine data's level
// as scripts reach them.
struct LevelListImage : Image {
  LevelListImage() : Image(L::kMapModule) {
    // Externals from the types, collision and context modules are declared alongside the map
    // module's, each with its own module name.
    const S types(veskScriptApiTypes::kModule), collision(veskScriptApiCollision::kModule),
        context(veskScriptApiContext::kModule);
    const P Ptr{qvPointer};
    // The five level list getters share one shape: a level in, a list object out.
    for (const char16_t* list : {u"AllObjects", u"AreaObjects", u"PhysicObjects", u"Lights", u"Sounds"})
      External(S(u"TVELevel.|Get") + list + u"[0]", {O}, qvObject);
    External(u"TVELevel.Create[0]", {O}, qvObject)
        .External(u"TVELevel.ZonesFromPoint[0]", {O, V3}, qvObject)
        .External(u"TVELevel.|GetSoundEnabled[0]", {O}, qvByte)
        .External(u"TVELinkedList.Create[0]", {}, qvObject, types)
        .External(u"TVELinkedList.Add[0]", {O, Ptr}, qvPointer, types)
        .External(u"TVELinkedList.AddFirst[0]", {O, Ptr}, qvPointer, types)
        .External(u"TVELinkedList.Clear[0]", {O}, 0, types)
        .External(u"TVELinkedList.Delete[0]", {O, Word}, qvByte, types)
        .External(u"TVELinkedList.Remove[0]", {O, Ptr}, qvByte, types)
        .External(u"TVELinkedList.RemoveEntity[0]", {O, Ptr}, qvByte, types)
        .External(u"TVELinkedList.First[0]", {O}, qvPointer, types)
        .External(u"TVELinkedList.|GetItems[0]", {O, Word}, qvPointer, types)
        .External(u"TVELinkedList.|GetCount[0]", {O}, qvInteger, types)
        .External(u"TVECollisionTree.Create[0]", {}, qvObject, collision)
        .External(u"TVECollisionTree.NodesInPoint[0]", {O, V3, O}, 0, collision)
        .External(u"TVECollisionEntryListener.Create[0]", {}, qvObject, collision)
        .External(u"TVECollisionEntryListener.Process[0]", {O, O}, 0, collision)
        .External(u"TVEEngineData.|SetLevel[0]", {O, O}, 0, context)
        .External(u"TVEEngineData.|GetLevel[0]", {O}, qvObject, context)
        .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  }
};

// A level the script made, and a point inside zones of radius 2 at the origin.
// The engine data and the point outlive the machine's objects.
struct TZoneListenerScene {
  // The point sits at (0.5, 0, 0), inside any zone of radius 2 at the origin; the level is created
  // on this scene's engine data.
  TZoneListenerScene() {
    point.Position = Vec3(0.5f, 0, 0);
    level = m.Call(u"TVELevel.Create[0]", {Obj(d.HandleOfHostObject(&engine, &VeskApiClasses::EngineData))}).Int;
  }
  // Members are destroyed after this body, so the machine is still alive when the script frees the
  // level.
  ~TZoneListenerScene() { m.Call(u"TExternalObject.Free[0]", {Obj(level)}); }
  // A listener of the script's, watching the point.
  std::int64_t Listener() {
    // The listener is created by the script, but the point is added on the host side.
    const std::int64_t listener = m.Call(u"TVECollisionEntryListener.Create[0]").Int;
    VeskObject<TVECollisionEntryListener>(d, static_cast<std::uint32_t>(listener))->Add(&point);
    return listener;
  }
  // The level's AreaObjects, or a script's list of the zones' handles.
  A Zones(bool levelList, std::initializer_list<TVELZone*> zones) {
    // With levelList set the zones argument is ignored, since the level's own AreaObjects is
    // returned.
    if (levelList) return Obj(m.Call(u"TVELevel.|GetAreaObjects[0]", {Obj(level)}).Int);
    const A list = Obj(m.Call(u"TVELinkedList.Create[0]").Int);
    // Each zone goes in as a pointer-tagged level object handle, the form a script's list holds.
    for (TVELZone* z : zones) m.Call(u"TVELinkedList.Add[0]", {list, A::Tagged(A::Pointer, L::LevelObjectHandle(d, z))});
    return list;
  }
  // Declared first so both registrations run before the image and the machine are built; members
  // are initialized in declaration order.
  const bool registered = (RegisterLevelObjectClasses(), RegisterSceneObjectClasses(), true);
  // Declared before the machine, so the engine data and the point are destroyed after it.
  TVEEngineData engine{nullptr, true};
  TVECollisionPoint point;
  LevelListImage image;
  Machine m{image};
  TQelExecutionData& d = *m.rt.Data();
  std::int64_t level = 0;
};

}  // namespace api_level_test

// One level, two engine data, a zone and a plain object: level lists refuse every change, the
// listener accepts only lists of live zones, and freeing the level clears every engine data
// pointing at it.
TEST(ScriptApiMap, LevelListsAreReadOnlyZoneListsAreCheckedAndAFreedLevelLeavesEveryEngineData) {
  RegisterLevelObjectClasses();
  RegisterSceneObjectClasses();
  // The level is created on A; B is pointed at it later through the script.
  TVEEngineData engineA{nullptr, true}, engineB{nullptr, true};
  TVECollisionPoint point;  // watched by the script's listener, inside the zone
  point.Position = Vec3(0.5f, 0, 0);
  LevelListImage image;
  Machine m(image);
  TQelExecutionData& d = *m.rt.Data();
  const std::uint32_t a = d.HandleOfHostObject(&engineA, &VeskApiClasses::EngineData);
  const std::uint32_t b = d.HandleOfHostObject(&engineB, &VeskApiClasses::EngineData);
  const std::int64_t levelHandle = m.Call(u"TVELevel.Create[0]", {Obj(a)}).Int;
  TVELevel& level = *VeskObject<TVELevel>(d, static_cast<std::uint32_t>(levelHandle));
  // A zone of the level, and an object that is none.
  auto zone = std::make_unique<TVELSphereZone>(&engineA);
  zone->Radius = 2;
  int frames = 0;  // one stay event per frame the listener gives the zone
  zone->OnCollisionEvent = [&](TVELZone&, std::string_view event, TVECollisionEntry*) {
    frames += event == "OnCollisionStay";
  };
  auto plain = std::make_unique<TVELObject>(&engineA);
  ASSERT_EQ(level.AreaObjects.Count(), 1);
  // Tags a value as a pointer argument, the form list entries take.
  auto ptr = [](std::int64_t v) { return A::Tagged(A::Pointer, v); };
  // Checks that the last error names the given exception and clears the errors for the next step.
  auto expectError = [&](const char* what) {
    EXPECT_NE(m.LastError().find(what), std::string::npos) << m.LastError();
    m.errors.clear();
  };

  // Every change to a level's own list is refused and leaves it; reads work.
  const std::int64_t area = m.Call(u"TVELevel.|GetAreaObjects[0]", {Obj(levelHandle)}).Int;
  // For each level list, every changing call raises EInvalidPointer and leaves the count as it
  // was.
  for (const char16_t* list : {u"AllObjects", u"AreaObjects", u"PhysicObjects", u"Lights", u"Sounds"}) {
    const A l = Obj(m.Call(S(u"TVELevel.|Get") + list + u"[0]", {Obj(levelHandle)}).Int);
    const std::int64_t count = m.Call(u"TVELinkedList.|GetCount[0]", {l}).Int;
    const std::int64_t first = m.Call(u"TVELinkedList.First[0]", {l}).Int;
    const std::vector<std::pair<const char16_t*, std::vector<A>>> changes = {
        {u"TVELinkedList.Add[0]", {l, ptr(0x1234)}},  {u"TVELinkedList.AddFirst[0]", {l, ptr(0x1234)}},
        {u"TVELinkedList.Clear[0]", {l}},             {u"TVELinkedList.Delete[0]", {l, A::Int32(0)}},
        {u"TVELinkedList.Remove[0]", {l, ptr(0)}},    {u"TVELinkedList.RemoveEntity[0]", {l, ptr(first)}}};
    for (const auto& [key, args] : changes) {
      // RemoveEntity needs an entity that is in the list, so it is skipped when the list is empty
      // and First returns 0.
      if (std::u16string_view(key) == u"TVELinkedList.RemoveEntity[0]" && !first) continue;
      m.Call(key, args);
      // Set after the call but before the checks, so failures still name the list and the key.
      SCOPED_TRACE(EncodeUTF8(S(list) + u" " + key));
      expectError("EInvalidPointer");
      EXPECT_EQ(m.Call(u"TVELinkedList.|GetCount[0]", {l}).Int, count);
    }
    // The collision tree adds to a target list: a level's is refused too.
    const std::int64_t tree = m.Call(u"TVECollisionTree.Create[0]").Int;
    TQelAddr origin = m.Record(TGLVectorf3{});
    m.Call(u"TVECollisionTree.NodesInPoint[0]", {Obj(tree), A::Ref(&origin), l});
    expectError("EInvalidPointer");
  }
  // All the refused changes left the level's object count at 3.
  EXPECT_EQ(level.AllObjects.Count(), 3);

  // Zone queries give the zones' handles; the listener processes that list
  // and the level's AreaObjects, each zone once.
  TQelAddr inside = m.Record(Vec3(0.5f, 0, 0));
  // The query returns a script list holding the one zone around the point, and its single item
  // resolves to that zone.
  const std::int64_t found = m.Call(u"TVELevel.ZonesFromPoint[0]", {Obj(levelHandle), A::Ref(&inside)}).Int;
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  ASSERT_EQ(m.Call(u"TVELinkedList.|GetCount[0]", {Obj(found)}).Int, 1);
  EXPECT_EQ(VeskObject<TVELZone>(d, static_cast<std::uint32_t>(m.Call(u"TVELinkedList.|GetItems[0]", {Obj(found), A::Int32(0)}).Int)),
            zone.get());
  const std::int64_t listenerHandle = m.Call(u"TVECollisionEntryListener.Create[0]").Int;
  VeskObject<TVECollisionEntryListener>(d, static_cast<std::uint32_t>(listenerHandle))->Add(&point);
  const A listener = Obj(listenerHandle);
  // The query's list and the level's AreaObjects each hold the zone; the two Process calls
  // together produce two stay events.
  m.Call(u"TVECollisionEntryListener.Process[0]", {listener, Obj(found)});
  m.Call(u"TVECollisionEntryListener.Process[0]", {listener, Obj(area)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(frames, 2);

  // A list with anything but live zones is refused before any zone runs.
  const std::uint32_t plainHandle = L::LevelObjectHandle(d, plain.get());
  const std::uint32_t zoneHandle = L::LevelObjectHandle(d, zone.get());
  // Lists that must be refused: a value that is no handle, nil, a handle of a non-zone object, and
  // a valid zone followed by a bad value.
  const struct {
    const char* name;
    std::vector<std::int64_t> words;
  } bad[] = {{"a word that is no handle", {0x1234}}, {"nil", {0}}, {"an object that is no zone", {plainHandle}},
             {"a zone, then a word", {zoneHandle, 0x1234}}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    const A own = Obj(m.Call(u"TVELinkedList.Create[0]").Int);
    for (std::int64_t w : c.words) m.Call(u"TVELinkedList.Add[0]", {own, ptr(w)});
    // The last case puts a live zone first; frames still being 2 later shows that its handler did
    // not run before the refusal.
    m.Call(u"TVECollisionEntryListener.Process[0]", {listener, own});
    EXPECT_FALSE(m.errors.empty());
    m.errors.clear();
  }
  const A all = Obj(m.Call(u"TVELevel.|GetAllObjects[0]", {Obj(levelHandle)}).Int);
  // The level's AllObjects holds the plain object besides the zone, so it is refused with
  // EInvalidPointer and no zone runs.
  m.Call(u"TVECollisionEntryListener.Process[0]", {listener, all});
  expectError("EInvalidPointer");
  EXPECT_EQ(frames, 2);
  // A zone freed after the query reads stale in the script's list.
  zone.reset();
  m.Call(u"TVECollisionEntryListener.Process[0]", {listener, Obj(found)});
  expectError("EQelRunTimeError");

  // Another engine data pointed at the level reads nil once the level is freed.
  m.Call(u"TVEEngineData.|SetLevel[0]", {Obj(b), Obj(levelHandle)});
  EXPECT_EQ(engineB.Level, &level);
  // Freeing the level clears both engine data, not only A, the one it was created on.
  m.Call(u"TExternalObject.Free[0]", {Obj(levelHandle)});
  ASSERT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(engineA.Level, nullptr);
  EXPECT_EQ(engineB.Level, nullptr);
  // B's getter returns 0, the script's nil.
  EXPECT_EQ(m.Call(u"TVEEngineData.|GetLevel[0]", {Obj(b)}).Int, 0);
  plain.reset();
}

// A zone's handler may free a zone later in the list the listener processes:
// that zone is not run, from a script's list of handles or a level's own list.
TEST(ScriptApiMap, ListenerSkipsAZoneAnEarlierZoneFreed) {
  TZoneListenerScene scene;
  Machine& m = scene.m;
  const std::int64_t listenerHandle = scene.Listener();
  // The same listener is reused for both kinds of list.
  for (const bool levelList : {false, true}) {
    SCOPED_TRACE(levelList ? "the level's AreaObjects" : "a script's list");
    // Two zones, both of radius 2 around the point, made fresh for each kind of list.
    auto first = std::make_unique<TVELSphereZone>(&scene.engine);
    auto second = std::make_unique<TVELSphereZone>(&scene.engine);
    first->Radius = second->Radius = 2;
    int secondEvents = 0;
    // The first zone's handler frees the second; the second must then be gone and never have been
    // heard.
    first->OnCollisionEvent = [&](TVELZone&, std::string_view, TVECollisionEntry*) { second.reset(); };
    second->OnCollisionEvent = [&](TVELZone&, std::string_view, TVECollisionEntry*) { ++secondEvents; };
    // The list is either the level's AreaObjects or a script list holding both zones in order.
    m.Call(u"TVECollisionEntryListener.Process[0]", {Obj(listenerHandle), scene.Zones(levelList, {first.get(), second.get()})});
    ASSERT_TRUE(m.errors.empty()) << m.LastError();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(secondEvents, 0);
  }
}

// A zone's handler in which the script frees the listener it made, while that
// listener processes the zones: the walk ends there, from a script's list of
// handles or a level's own list, and the next zone hears nothing
// (AddressSanitizer for the freed listener).
TEST(ScriptApiMap, ScriptFreeingItsListenerInAZoneHandlerEndsTheWalk) {
  // Same scene, but each round makes a new listener because the round frees it.
  TZoneListenerScene scene;
  Machine& m = scene.m;
  for (const bool levelList : {false, true}) {
    SCOPED_TRACE(levelList ? "the level's AreaObjects" : "a script's list");
    const std::int64_t listenerHandle = scene.Listener();
    auto first = std::make_unique<TVELSphereZone>(&scene.engine);
    auto second = std::make_unique<TVELSphereZone>(&scene.engine);
    first->Radius = second->Radius = 2;
    std::vector<std::string> heard;
    // The first zone records its event and then frees, through the script, the listener that is
    // still processing.
    first->OnCollisionEvent = [&](TVELZone&, std::string_view event, TVECollisionEntry*) {
      heard.push_back("first " + std::string(event));
      m.Call(u"TExternalObject.Free[0]", {Obj(listenerHandle)});
    };
    second->OnCollisionEvent = [&](TVELZone&, std::string_view event, TVECollisionEntry*) {
      heard.push_back("second " + std::string(event));
    };
    const A list = scene.Zones(levelList, {first.get(), second.get()});
    m.Call(u"TVECollisionEntryListener.Process[0]", {Obj(listenerHandle), list});
    ASSERT_TRUE(m.errors.empty()) << m.LastError();
    // Only the first zone's enter event is heard: the walk stopped once its listener was freed.
    EXPECT_EQ(heard, std::vector<std::string>{"first OnCollisionEnter"});
    // The listener is gone: its handle is stale.
    m.Call(u"TVECollisionEntryListener.Process[0]", {Obj(listenerHandle), list});
    EXPECT_NE(m.LastError().find("EQelRunTimeError"), std::string::npos) << m.LastError();
    m.errors.clear();
  }
}
