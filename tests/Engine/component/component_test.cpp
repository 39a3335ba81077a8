// Component objects, the component library and script components, with real
// programs from the test image builder whose methods record their calls
// through the natives of the unit "CompTest".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/qel/QelNativeCalls.h"
#include "Engine/qel/QelUnitManager.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEComponentQuery.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VEDebug.h"
#include "QelImageBuilder.h"
#include "tests/Engine/foundation/util/log_capture.h"

using namespace vesk;
using namespace vesk::test;
using vesk::testing::CapturedLog;

namespace {

// Scope number for the program's globals, used with variable 0. OnKeep stores its argument there
// and OnUse reads it back, which keeps an object handle between two events. The init code pushes
// one new qvObject global, the slot both use.
constexpr std::int32_t kGlobal = 1;

// What the natives saw, in call order.
std::vector<std::string> gCalls;
// Pointer from the "__Instance" entry of the last property list RecordObject saw, or nullptr when
// the list lacked it. SetUp resets it.
void* gInstanceProperty = nullptr;
// Run by the native Nest: a host call made from inside a script method.
std::function<void()> gNest;
// The same for "__ComponentCollection". The first script case compares it with the owner's
// component list.
void* gCollectionProperty = nullptr;

// A host object that is no component object (as a collision entry is).
struct THostThing {
  // Its own native class under QelHostClasses::Object makes RecordObject log it as
  // "host:THostThing". The destructor tells the script side the object is gone, and cases that
  // free one expect exactly one error report from the next use of its handle.
  static constexpr TQelNativeClass Class{"THostThing", &QelHostClasses::Object};
  ~THostThing() { QelForgetHostObject(this); }
};

// Resolves a handle the script passed to Obj and records it by host class: a THostThing by class
// name, a property list by its entry names joined with commas, anything else by its
// component-object name. When HostRef raises, nothing is recorded, which is why "41" appears with
// no "obj:" line once the kept object is freed.
void RecordObject(TQelExecutionData& data, std::uint32_t handle) {
  const auto ref = data.HostRef(handle);  // a stale handle raises here
  if (ref.HostClass == &THostThing::Class) {
    gCalls.push_back("host:" + std::string(ref.HostClass->Name));
  } else if (ref.HostClass == &TVEScript::PropertyListClass()) {
    const auto& list = *static_cast<TVEPropertyList*>(ref.Object);
    std::string names = "props:";
    for (std::int32_t i = 0; i < list.Count(); ++i) names += (i ? "," : "") + list.Items(i)->Name();
    gCalls.push_back(names);
    // HasValue is asked first so only present entries are read. Value is reached through
    // const_cast because the list arrives as const.
    gInstanceProperty = list.HasValue("__Instance") ? const_cast<TVEPropertyList&>(list).Value("__Instance").AsPointer() : nullptr;
    gCollectionProperty = list.HasValue("__ComponentCollection")
                              ? const_cast<TVEPropertyList&>(list).Value("__ComponentCollection").AsPointer()
                              : nullptr;
  } else {
    gCalls.push_back("obj:" + static_cast<TVEComponentObject*>(ref.Object)->Name());
  }
}

// Binds the four CompTest natives by name for any image that declares that unit and leaves other
// images alone. Rec records its integer, Obj hands the execution data and handle to RecordObject,
// Boom throws std::runtime_error for the raising destructor, and Nest runs gNest when it is set.
void BindCompTest(TQelRunAccess& a) {
  if (!a.HasUnit(u"CompTest")) return;
  a.SetMethod(u"Rec", u"CompTest", a.Image().AddRoutine(QelNative(+[](std::int32_t v) { gCalls.push_back(std::to_string(v)); })));
  a.SetMethod(u"Obj", u"CompTest",
              a.Image().AddRoutine(QelNativeOnData(std::function<void(TQelExecutionData&, std::uint32_t)>(RecordObject))));
  a.SetMethod(u"Boom", u"CompTest", a.Image().AddRoutine(QelNative(+[](std::int32_t) -> void {
                throw std::runtime_error("destructor failed");
              })));
  a.SetMethod(u"Nest", u"CompTest", a.Image().AddRoutine(QelNative(+[](std::int32_t) {
                if (gNest) gNest();
              })));
}

// Registers the binder. Every TProgram calls this before building its image.
void RegisterCompTest() { RegisterTestUnit(u"CompTest", BindCompTest); }

// Classes System.TObject <- Game.TBase <- Game.TMover, Game.TSelf (its own
// parent) and Game.TPlain. Every method records a number through Rec and
// its object arguments through Obj:
//   TObject.Destroy 90 (or raises), TMover.!InitTMover 1,
//   TBase.LoadFromProperties 2 + props, TBase.Create 3, TBase.OnTick 30,
//   TMover.OnHit 10 + a, TMover.OnPair 20 + a + b, TMover.OnKeep 40 keeps a,
//   TMover.OnUse 41 + the kept object, TMover.OnNest runs gNest through the
//   native Nest, then 50 + its argument.
struct TProgram {
  TQelImageBuilder b;
  // For each native, the meta index AddNativeStub returned and the code address where its stub was
  // emitted. EmitCall needs both.
  std::int32_t rec = 0, recCode = 0, obj = 0, objCode = 0, boom = 0, boomCode = 0, nest = 0, nestCode = 0;

  std::int32_t AddNative(std::u16string name, std::string params) {
    return b.AddNativeStub(std::move(name), u"CompTest", std::move(params));
  }
  // Emits a native call in a fixed order: the argument from push, the return point as a label
  // bound just after the jump, the jump to the stub's code, then ocPopA where the call returns.
  void EmitCall(std::int32_t meta, std::int32_t code, const std::function<void()>& push) {
    auto after = b.NewLabel();
    push();
    b.EmitJump(ocPushReturn, after, meta + 1);
    b.Emit(ocJumpA, code);
    b.Bind(after);
    b.Emit(ocPopA);
  }
  void Rec(std::int32_t v) {
    EmitCall(rec, recCode, [&] { b.Emit(ocPushIntA, v); });
  }
  // Pushes a copy of variable var for Obj. Negative numbers name arguments counted from the last:
  // OnPair(a, b) runs Obj(-2), then Obj(-1), and records "obj:arg.a", then "obj:arg.b". Scope
  // kGlobal reads the global slot instead.
  void Obj(std::int32_t var, std::int32_t scope = 0) {
    EmitCall(obj, objCode, [&] { b.Emit(ocPushVarCopy, var, scope); });
  }
  // Emits body at the current address followed by ocReturn, then registers the method with
  // `objects` parameters, all of kind qvObject. The count includes the instance, so OnHit, with
  // one event argument, declares 2. result is the return kind, 0 unless given; Create returns
  // qvObject.
  void Method(std::u16string name, std::u16string unit, std::size_t objects, const std::function<void()>& body,
              std::uint8_t result = 0) {
    const std::int32_t code = b.Here();
    body();
    b.Emit(ocReturn);
    b.AddMethod(std::move(name), std::move(unit), code, std::string(objects, static_cast<char>(qvObject)), result);
  }

  // Lays out the image in order: two Nops, the four native stubs with their code addresses noted,
  // the class tree, the methods, and finally the init and finish entry code.
  explicit TProgram(bool raisingDestructor = false) {
    RegisterCompTest();
    b.Emit(ocNop);
    b.Emit(ocNop);
    recCode = b.Here();
    rec = AddNative(u"Rec", Kinds({qvInteger}));
    objCode = b.Here();
    obj = AddNative(u"Obj", Kinds({qvObject}));
    boomCode = b.Here();
    boom = AddNative(u"Boom", Kinds({qvInteger}));
    nestCode = b.Here();
    nest = AddNative(u"Nest", Kinds({qvInteger}));

    b.AddClass(u"TObject", u"System", 8);
    b.AddClass(u"TBase", u"Game", 8, "System.TObject");
    b.AddClass(u"TMover", u"Game", 8, "Game.TBase");
    // TSelf names itself as its parent, so an inherited lookup on it must stop instead of looping.
    b.AddClass(u"TSelf", u"Game", 8, "Game.TSelf");
    b.AddClass(u"TPlain", u"Game", 8, "System.TObject");
    Method(u"TObject.Destroy", u"System", 1, [&] {
      // Boom runs before Rec(90), so when it raises, no "90" is recorded; the swallow case counts
      // on that.
      if (raisingDestructor) EmitCall(boom, boomCode, [&] { b.Emit(ocPushIntA, 0); });
      Rec(90);
    });
    // The initialiser is declared on TMover only, and the other methods on TBase. TPlain reaches
    // neither, which is why it gets an instance with no calls at all.
    Method(u"TMover.!InitTMover", u"Game", 1, [&] { Rec(1); });
    Method(u"TBase.LoadFromProperties", u"Game", 2, [&] {
      Rec(2);
      Obj(-1);
    });
    Method(u"TBase.Create", u"Game", 1, [&] { Rec(3); }, qvObject);
    Method(u"TBase.OnTick", u"Game", 1, [&] { Rec(30); });
    Method(u"TMover.OnHit", u"Game", 2, [&] {
      Rec(10);
      Obj(-1);
    });
    Method(u"TMover.OnPair", u"Game", 3, [&] {
      Rec(20);
      Obj(-2);
      Obj(-1);
    });
    Method(u"TMover.OnKeep", u"Game", 2, [&] {
      Rec(40);
      b.Emit(ocPushVarCopy, -1);
      b.Emit(ocPopToVar, 0, kGlobal);
    });
    Method(u"TMover.OnUse", u"Game", 1, [&] {
      Rec(41);
      Obj(0, kGlobal);
    });
    Method(u"TMover.OnNest", u"Game", 2, [&] {
      EmitCall(nest, nestCode, [&] { b.Emit(ocPushIntA, 0); });
      Rec(50);
      Obj(-1);
    });

    // The init code pushes the qvObject global that OnKeep and OnUse reach as variable 0 of scope
    // kGlobal. SetEntries then names the init and finish code.
    const std::int32_t initCode = b.Here();
    b.Emit(ocPushNewGlobal, qvObject);
    b.Emit(ocJumpA, 1);
    const std::int32_t finCode = b.Here();
    b.Emit(ocJumpA, 1);
    b.SetEntries(initCode, 0, finCode);
  }
};

// Builds a fresh program image, with or without the raising destructor, and loads it into script
// through a memory stream.
void Load(TVEScript& script, bool raisingDestructor = false) {
  TMemoryStream s(TProgram(raisingDestructor).b.Build());
  script.LoadFromStream(s);
}

// Warnings and errors only.
std::vector<std::string> Logged() {
  // Keeps only lines whose first character, the level, is neither 0 nor 1.
  std::vector<std::string> out;
  for (const std::string& line : CapturedLog::Get().Take())
    if (line[0] != '0' && line[0] != '1') out.push_back(line);
  return out;
}

// Adds a script component of the given class with AddNoCheck, so classes that differ only in case
// both go in. The non-const Components() makes the object's list if it has none, and the returned
// reference is the stored component.
TVEScriptComponent& AddComponent(TVEComponentObject& object, std::string_view cls) {
  auto c = std::make_unique<TVEScriptComponent>();
  c->SetScriptClass(cls);
  return static_cast<TVEScriptComponent&>(object.Components()->AddNoCheck(std::move(c)));
}

// An object whose SendEvent runs a test's handler.
class TProbe : public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;
  using TVEComponentObject::SendEvent;
  // Counts every one-argument send and lets Handler decide the result when it is set; otherwise it
  // falls back to the base behaviour. The using-declaration keeps the other SendEvent overloads
  // callable on a TProbe.
  bool SendEvent(std::string_view event) override {
    ++Calls;
    return Handler ? Handler() : TVEComponentObject::SendEvent(event);
  }
  std::function<bool()> Handler;
  int Calls = 0;
};

// A component object that is not the first base of its class. GCC takes
// the destroying delete, which frees the start of the whole object, for a
// free of the base's address (deleting through TFirstBase calls it so).
struct TFirstBase {
  virtual ~TFirstBase() = default;
  std::uint64_t Pad[3] = {};
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
class TMixed : public TFirstBase, public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;
  // Extra holds heap memory, so it is freed only if deleting through either base runs TMixed's
  // full destructor.
  std::string Extra = std::string(64, 'x');
};
#pragma GCC diagnostic pop

class Components : public ::testing::Test {
 public:
  // Collects every error report as "source|message" so cases can count stale-handle reports.
  // RunCases does not clear reports, so each case that expects some clears them itself, and
  // TearDown removes the handler.
  void SetUp() override {
    gCalls.clear();
    gInstanceProperty = gCollectionProperty = nullptr;
    CapturedLog::Get().Take();
    VEErrorHandler().OnError = [this](const std::string& source, const void*, const std::string&,
                                      const std::string& message) { reports.push_back(source + "|" + message); };
  }
  void TearDown() override { VEErrorHandler().OnError = nullptr; }
  TVEComponentLibrary& lib() { return TVEComponentLibrary::GetInstance(); }
  std::vector<std::string> reports;
};

struct TCase {
  const char* name;
  std::function<void(Components&)> run;
};

// Per case, the native call record and the log are cleared. gNest and reports are left to the
// cases.
void RunCases(Components& t, const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    CapturedLog::Get().Take();
    c.run(t);
  }
}

TEST_F(Components, LibraryEdgeCases) {
  RunCases(*this, {
      {"found by name and gone from Count after free",
       [](Components& t) {
         // Construction registers the object at the end of the library and destruction removes it,
         // so Count and lookups follow its lifetime.
         const std::int32_t before = t.lib().Count();
         auto o = std::make_unique<TVEComponentObject>("lib.found");
         EXPECT_EQ(t.lib().Count(), before + 1);
         EXPECT_EQ(t.lib().FindComponentWithName("lib.found"), o.get());
         EXPECT_EQ(t.lib().Items(t.lib().Count() - 1), o.get());
         o.reset();
         EXPECT_EQ(t.lib().Count(), before);
         EXPECT_EQ(t.lib().FindComponentWithName("lib.found"), nullptr);
       }},
      {"a and A are different names",
       [](Components& t) {
         // Names compare with letter case, so "lib.A" is its own entry. FindComponentWithName
         // gives the first registered "lib.a", and FindComponentsWithName gives both in
         // registration order.
         TVEComponentObject a("lib.a"), upper("lib.A"), again("lib.a");
         EXPECT_EQ(t.lib().FindComponentWithName("lib.a"), &a);
         EXPECT_EQ(t.lib().FindComponentWithName("lib.A"), &upper);
         EXPECT_EQ(t.lib().FindComponentsWithName("lib.a"), (std::vector<TVEComponentObject*>{&a, &again}));
       }},
      {"Remove twice and of an object never added; Add registers again",
       [](Components& t) {
         TVEComponentObject o("lib.r"), other("lib.other");
         const std::int32_t count = t.lib().Count();
         // Only the first Remove changes anything; removing again or removing nullptr is ignored.
         // Two Adds append once, so the count returns to where it was, o is now last, and Items
         // past the end gives nullptr.
         t.lib().Remove(&o);
         t.lib().Remove(&o);
         t.lib().Remove(nullptr);
         EXPECT_EQ(t.lib().Count(), count - 1);
         EXPECT_FALSE(t.lib().Contains(&o));
         t.lib().Add(&o);
         t.lib().Add(&o);
         EXPECT_EQ(t.lib().Count(), count);
         EXPECT_EQ(t.lib().Items(count - 1), &o);  // at the end now
         EXPECT_EQ(t.lib().Items(count), nullptr);
       }},
      {"tags find nothing",
       [](Components& t) {
         TVEComponentObject o("lib.tag");
         // Looking up an object's name as a tag finds nothing.
         EXPECT_EQ(t.lib().FindComponentWithTag("lib.tag"), nullptr);
         EXPECT_TRUE(t.lib().FindComponentsWithTag("lib.tag").empty());
       }},
      {"BroadcastEvent reaches every object after one returned true",
       [](Components& t) {
         // The broadcast returns true if any object returned true, but it keeps going, so all
         // three probes are called once. With the handler removed, probes without components
         // answer false.
         TProbe first("lib.first"), second("lib.second"), third("lib.third");
         second.Handler = [] { return true; };
         EXPECT_TRUE(t.lib().BroadcastEvent("OnAnything"));
         EXPECT_EQ(first.Calls + second.Calls + third.Calls, 3);
         second.Handler = nullptr;
         EXPECT_FALSE(t.lib().BroadcastEvent("OnAnything"));
       }},
      {"a handler that frees the next object, and one that creates objects",
       [](Components& t) {
         // earlier sits right after freeing in the walk, so the walk must skip it once it is freed
         // mid-walk. Objects made during a walk are not visited by that walk. The three made stay
         // at zero calls, and the second walk calls them once while creating's handler makes three
         // more.
         auto earlier = std::make_unique<TProbe>("lib.earlier");
         TProbe freeing("lib.freeing");
         freeing.Handler = [&] {
           earlier.reset();  // walked last to first: the next one
           return false;
         };
         t.lib().BroadcastEvent("OnFree");
         EXPECT_EQ(earlier, nullptr);
         std::vector<std::unique_ptr<TProbe>> made;
         TProbe creating("lib.creating");
         creating.Handler = [&] {
           for (int i = 0; i < 3; ++i) made.push_back(std::make_unique<TProbe>("lib.made"));
           return false;
         };
         t.lib().BroadcastEvent("OnMake");
         ASSERT_EQ(made.size(), 3u);
         for (const auto& m : made) EXPECT_EQ(m->Calls, 0);  // they wait for the next walk
         t.lib().BroadcastEvent("OnMake");
         EXPECT_EQ(made[0]->Calls, 1);
         EXPECT_EQ(made.size(), 6u);
       }},
      {"delete through either base frees the whole object and fires OnDestroy once",
       [](Components& t) {
         // Four objects are freed four ways: delete through the component base, delete through
         // TMixed, and unique_ptr resets of TVEComponentObject and of TFirstBase. Only the first
         // two set OnDestroy, so 2 means one firing each, and Count back at before shows every one
         // left the library.
         const std::int32_t before = t.lib().Count();
         int destroyed = 0;
         TVEComponentObject* asBase = new TMixed("lib.mixed");
         EXPECT_NE(static_cast<void*>(asBase), dynamic_cast<void*>(asBase));  // not at the start
         asBase->OnDestroy = [&](TVEComponentObject&) { ++destroyed; };
         delete asBase;
         auto* asDerived = new TMixed("lib.mixed");
         asDerived->OnDestroy = [&](TVEComponentObject&) { ++destroyed; };
         delete asDerived;
         std::unique_ptr<TVEComponentObject> owned = std::make_unique<TMixed>("lib.mixed");
         owned.reset();
         std::unique_ptr<TFirstBase> other = std::make_unique<TMixed>("lib.mixed");
         other.reset();
         EXPECT_EQ(destroyed, 2);
         EXPECT_EQ(t.lib().Count(), before);
       }},
      {"the script component list is made on first use; walks and lookups make none",
       [](Components& t) {
         // The const Components() only reports the list and returns nullptr until one exists.
         // Sending, broadcasting, the name-and-class lookup, a component query and library-wide
         // initialise and destroy all leave it absent; only the non-const call creates it, owned
         // by o.
         TVEComponentObject o("lib.lazy");
         EXPECT_EQ(std::as_const(o).Components(), nullptr);
         EXPECT_FALSE(o.SendEvent("OnTick", &o));
         t.lib().BroadcastEvent("OnTick");
         EXPECT_EQ(t.lib().FindComponentWithNameAndClassIntern("lib.lazy", "Game.TMover"), nullptr);
         TVEComponentQuery q;
         q.InternalFilterAddComponent("Game.TMover");
         EXPECT_EQ(q.Execute().Result().Count(), 0);
         t.lib().InitializeComponent(nullptr, nullptr);
         t.lib().DestroyComponent();
         EXPECT_EQ(std::as_const(o).Components(), nullptr);
         EXPECT_EQ(o.Components()->Owner(), &o);
         EXPECT_EQ(std::as_const(o).Components(), o.Components());
       }},
      {"OnDestroy runs before the object leaves the library",
       [](Components& t) {
         bool registered = false;
         {
           // The hook checks membership while the object is being destroyed; true shows it is
           // still in the library at that point.
           TVEComponentObject o("lib.hook");
           o.OnDestroy = [&](TVEComponentObject& self) { registered = t.lib().Contains(&self); };
         }
         EXPECT_TRUE(registered);
       }},
  });
}

TEST_F(Components, ScriptComponentEdgeCases) {
  TVEScript script;
  Load(script);
  RunCases(*this, {
      {"initialiser, LoadFromProperties and Create run in order with the merged list",
       [&](Components&) {
         TVEComponentObject owner("sc.owner");
         TVEScriptComponent& c = AddComponent(owner, "Game.TMover");
         c.Properties().Value("speed").SetInt(3);
         TVEPropertyList extra;
         extra.Value("level").SetInt(1);
         c.InitializeComponent(&script, &extra, &owner);
         EXPECT_TRUE(c.HasInstance());
         EXPECT_EQ(gCalls, (std::vector<std::string>{"1", "2", "props:speed,level,__Instance,__ComponentCollection", "3"}));
         EXPECT_EQ(gInstanceProperty, &owner);
         EXPECT_EQ(gCollectionProperty, owner.Components());
         EXPECT_EQ(c.Properties().Count(), 1);  // the component's own list is left alone
         gCalls.clear();
         c.DestroyComponent();
         EXPECT_FALSE(c.HasInstance());
         EXPECT_EQ(gCalls, (std::vector<std::string>{"90"}));
       }},
      {"present __Instance entries are set, not appended",
       [&](Components&) {
         TVEComponentObject owner("sc.present");
         TVEScriptComponent& c = AddComponent(owner, "Game.TMover");
         // An existing "__Instance" keeps its first position and is overwritten with the owner
         // pointer even though it held an integer; no second entry is appended.
         c.Properties().Value("__Instance").SetInt(5);
         c.InitializeComponent(&script, nullptr, &owner);
         EXPECT_EQ(gCalls[2], "props:__Instance,__ComponentCollection");
         EXPECT_EQ(gInstanceProperty, &owner);
       }},
      {"a class without the methods gets only its instance",
       [&](Components&) {
         TVEComponentObject owner("sc.plain");
         TVEScriptComponent& c = AddComponent(owner, "Game.TPlain");
         c.InitializeComponent(&script, nullptr, &owner);
         EXPECT_TRUE(c.HasInstance());
         EXPECT_TRUE(gCalls.empty());
       }},
      {"inherited lookups walk the parents and stop at a class that is its own parent",
       [&](Components&) {
         // TMover has no OnTick of its own and reaches TBase's through its parent, recording 30.
         // For TSelf the walk of parents ends without a method, so SendEvent is false and records
         // nothing.
         TVEComponentObject mover("sc.mover"), self("sc.self");
         AddComponent(mover, "Game.TMover");
         AddComponent(self, "Game.TSelf");
         mover.Components()->InitializeComponent(&script, nullptr);
         self.Components()->InitializeComponent(&script, nullptr);
         gCalls.clear();
         EXPECT_TRUE(mover.SendEvent("ontick"));  // event names compare case-insensitively
         EXPECT_FALSE(self.SendEvent("OnTick"));
         EXPECT_EQ(gCalls, (std::vector<std::string>{"30"}));
       }},
      {"the three log lines",
       [&](Components&) {
         TVEComponentObject owner("sc.logs");
         // "Game." has no class part after the dot and fails with one warning from the component.
         // "Game.TMissing" is reported first by the script, then by the component. Neither gets an
         // instance, so Prefab finds nothing.
         for (const char* cls : {"Game.", "Game.TMissing"}) AddComponent(owner, cls).InitializeComponent(&script, nullptr, &owner);
         EXPECT_EQ(Logged(), (std::vector<std::string>{
                                 "2|ScriptComponent|Failed to load script Component \"Game.\"",
                                 "2|TVEScript|Could not find script class: \"Game.TMissing\"",
                                 "2|ScriptComponent|Could not find the specified script Component class \"Game.TMissing\"",
                             }));
         EXPECT_EQ(owner.Components()->Prefab("Game.TMissing"), nullptr);
       }},
      {"a blank class name logs nothing and makes no instance",
       [&](Components&) {
         TVEComponentObject owner("sc.blank");
         // A class name of spaces only counts as none: no instance and no log line at any level,
         // since the whole log is checked empty.
         TVEScriptComponent& c = AddComponent(owner, "  ");
         c.InitializeComponent(&script, nullptr, &owner);
         EXPECT_FALSE(c.HasInstance());
         EXPECT_TRUE(CapturedLog::Get().Take().empty());
       }},
      {"two components of one script class give one instance",
       [&](Components&) {
         // The two classes differ only in case, so the list initialises the first and warns about
         // the second under its own spelling, leaving it without an instance.
         TVEComponentObject owner("sc.twice");
         TVEScriptComponent& first = AddComponent(owner, "Game.TMover");
         TVEScriptComponent& second = AddComponent(owner, "game.tmover");
         owner.Components()->InitializeComponent(&script, nullptr);
         EXPECT_TRUE(first.HasInstance());
         EXPECT_FALSE(second.HasInstance());
         EXPECT_EQ(Logged(), (std::vector<std::string>{
                                 "2|Components|Component game.tmover is already initialized, skipping second instance"}));
       }},
      {"an event without a method is false and looked up once until re-initialisation",
       [&](Components&) {
         // The method table remembers lookups per component. With no instance, nothing is looked
         // up. After initialising, a miss is stored as a name with no method and found regardless
         // of case, and repeating the send adds no entry. Initialising again empties the table.
         TVEComponentObject owner("sc.miss");
         TVEScriptComponent& c = AddComponent(owner, "Game.TMover");
         EXPECT_FALSE(owner.SendEvent("OnNothing"));  // no instance: nothing bound
         EXPECT_EQ(c.Methods().Count(), 0);
         c.InitializeComponent(&script, nullptr, &owner);
         EXPECT_FALSE(owner.SendEvent("OnNothing"));
         EXPECT_TRUE(c.Methods().GetHasItem("onnothing"));
         EXPECT_EQ(c.Methods().GetItem("OnNothing"), nullptr);
         EXPECT_FALSE(owner.SendEvent("OnNothing"));
         EXPECT_EQ(c.Methods().Count(), 1);
         c.InitializeComponent(&script, nullptr, &owner);
         EXPECT_EQ(c.Methods().Count(), 0);
       }},
      {"Prefab needs an instance, IndexOf does not",
       [&](Components&) {
         // Prefab and AllItemsOfScriptClass only see components that have an instance, while
         // IndexOf matches on the class alone. After initialising, Prefab matches regardless of
         // case.
         TVEComponentObject owner("sc.prefab");
         AddComponent(owner, "Game.TMover");
         EXPECT_EQ(owner.Components()->Prefab("Game.TMover"), nullptr);
         EXPECT_TRUE(owner.Components()->AllItemsOfScriptClass("Game.TMover").empty());
         EXPECT_EQ(owner.Components()->IndexOf("Game.TMover"), 0);
         owner.Components()->InitializeComponent(&script, nullptr);
         EXPECT_EQ(owner.Components()->Prefab("game.TMOVER"), owner.Components()->Items(0));
       }},
      {"a destructor that raises is swallowed and the instance dropped",
       [&](Components& t) {
         // In this image TObject.Destroy calls Boom, which throws std::runtime_error.
         // DestroyComponent must catch it and still drop the instance. Any report collected
         // meanwhile is cleared so later cases count reports from zero.
         TVEScript raising;
         Load(raising, true);
         TVEComponentObject owner("sc.raise");
         TVEScriptComponent& c = AddComponent(owner, "Game.TPlain");
         c.InitializeComponent(&raising, nullptr, &owner);
         ASSERT_TRUE(c.HasInstance());
         EXPECT_NO_THROW(c.DestroyComponent());
         EXPECT_FALSE(c.HasInstance());
         EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "90"), 0);
         t.reports.clear();
       }},
      {"prefab components are made, initialised and freed again while added ones stay",
       [&](Components&) {
         // The prefab object is registered in the library singleton and listed in the owner's
         // Prefabs. Initialising adds a component made from its prefab after the added one,
         // flagged FromPrefab and with an instance. DestroyComponent removes that component and
         // leaves the added one without its instance.
         auto object = std::make_unique<TVEComponentPrefabObject>();
         object->Name = "sc.prefabobject";
         auto p = std::make_unique<TVEComponentPrefab>();
         p->SetScriptClass("Game.TPlain");
         object->Prefab().AddNoCheck(std::move(p));
         TVEComponentPrefabObject* shared = object.get();
         TVEComponentPrefabObjectLib::Instance().Add(std::move(object));
         TVEComponentObject owner("sc.withprefab");
         AddComponent(owner, "Game.TMover");
         owner.Components()->Prefabs().Add(shared);
         owner.Components()->InitializeComponent(&script, nullptr);
         ASSERT_EQ(owner.Components()->Count(), 2);
         EXPECT_TRUE(owner.Components()->Items(1)->FromPrefab);
         EXPECT_TRUE(owner.Components()->Items(1)->HasInstance());
         owner.Components()->DestroyComponent();
         ASSERT_EQ(owner.Components()->Count(), 1);
         EXPECT_EQ(owner.Components()->Items(0)->ScriptClass(), "Game.TMover");
         EXPECT_FALSE(owner.Components()->Items(0)->HasInstance());

         // The list's record names its prefab objects.
         TVEComponentObject copy("sc.copy");
         TMemoryStream s;
         // Saving and loading the list carries the one added component and the prefab object's
         // name. The copy's Prefabs resolves to the same library object, and the loaded
         // component's owner list is the copy's list.
         owner.Components()->SaveToStream(s);
         s.SetPosition(0);
         copy.Components()->LoadFromStream(s);
         EXPECT_EQ(copy.Components()->Count(), 1);
         EXPECT_EQ(copy.Components()->Prefabs().Items(0), shared);
         EXPECT_EQ(copy.Components()->Items(0)->OwnerList(), copy.Components());
         // Removes the shared prefab object from the library singleton so it does not outlive this
         // case.
         TVEComponentPrefabObjectLib::Instance().Delete(shared);
       }},
      {"events with one and two object arguments, handles made stale by a free",
       [&](Components& t) {
         // OnHit and OnPair receive their object arguments in order. OnKeep stores a in the global
         // slot and OnUse records it. After a is freed, OnUse still runs and records 41, but
         // resolving the stale handle fails, giving the single error report.
         TVEComponentObject owner("sc.events");
         AddComponent(owner, "Game.TMover");
         owner.Components()->InitializeComponent(&script, nullptr);
         auto a = std::make_unique<TVEComponentObject>("arg.a");
         TVEComponentObject b("arg.b");
         gCalls.clear();
         EXPECT_TRUE(owner.SendEvent("OnHit", a.get()));
         EXPECT_TRUE(owner.SendEvent("OnPair", a.get(), &b));
         EXPECT_FALSE(owner.SendEvent("OnHit"));  // bound by name once, with its own parameters
         EXPECT_EQ(gCalls, (std::vector<std::string>{"10", "obj:arg.a", "20", "obj:arg.a", "obj:arg.b"}));
         gCalls.clear();
         EXPECT_TRUE(owner.SendEvent("OnKeep", a.get()));
         EXPECT_TRUE(owner.SendEvent("OnUse"));
         a.reset();
         EXPECT_TRUE(owner.SendEvent("OnUse"));
         EXPECT_EQ(gCalls, (std::vector<std::string>{"40", "41", "obj:arg.a", "41"}));
         ASSERT_EQ(t.reports.size(), 1u);
         t.reports.clear();
       }},
      {"an event object that is no component object comes under its own class, stale once freed",
       [&](Components& t) {
         TVEComponentObject owner("sc.hostevents");
         AddComponent(owner, "Game.TMover");
         owner.Components()->InitializeComponent(&script, nullptr);
         auto thing = std::make_unique<THostThing>();
         // A TVEEventObject pairs the pointer with its native class, so the script sees the
         // THostThing under that class rather than as a component object.
         const TVEEventObject argument{thing.get(), &THostThing::Class};
         gCalls.clear();
         EXPECT_TRUE(owner.SendEvent("OnHit", argument));
         EXPECT_TRUE(owner.SendEvent("OnKeep", argument));
         EXPECT_TRUE(owner.SendEvent("OnUse"));
         thing.reset();
         EXPECT_TRUE(owner.SendEvent("OnUse"));
         EXPECT_EQ(gCalls, (std::vector<std::string>{"10", "host:THostThing", "40", "41", "host:THostThing", "41"}));
         ASSERT_EQ(t.reports.size(), 1u);  // the stale handle
         t.reports.clear();
       }},
      {"an argument the first component's handler frees reaches the next one as a stale handle",
       [&](Components& t) {
         TVEComponentObject owner("sc.twice");
         // Each component is initialised on its own, so both get an instance despite sharing a
         // class. Nest in the first handler frees both the victim and the thing. Each handler then
         // records 50 and fails on the same stale handle, giving no "obj:" line and two reports.
         for (int i = 0; i < 2; ++i) AddComponent(owner, "Game.TMover").InitializeComponent(&script, nullptr, &owner);
         for (const bool component : {true, false}) {
           SCOPED_TRACE(component ? "a component object" : "another host object");
           auto victim = std::make_unique<TVEComponentObject>("arg.freed");
           auto thing = std::make_unique<THostThing>();
           const TVEEventObject argument = component ? TVEEventObject{victim.get(), &TVEScript::ComponentObjectClass()}
                                                     : TVEEventObject{thing.get(), &THostThing::Class};
           gNest = [&] {
             victim.reset();
             thing.reset();
           };
           gCalls.clear();
           EXPECT_TRUE(owner.SendEvent("OnNest", argument));
           gNest = nullptr;
           EXPECT_EQ(gCalls, (std::vector<std::string>{"50", "50"}));
           EXPECT_EQ(t.reports.size(), 2u);  // each handler's stale handle
           t.reports.clear();
         }
       }},
      {"an event sent from inside a script method, and the outer call goes on with its arguments",
       [&](Components&) {
         // Nest makes the inner object handle OnPair while the outer OnNest is still running.
         // After that nested event returns, the outer method records 50 and still finds its own
         // argument b.
         TVEComponentObject outer("sc.outer"), inner("sc.inner"), a("arg.a"), b("arg.b");
         for (TVEComponentObject* o : {&outer, &inner}) {
           AddComponent(*o, "Game.TMover");
           o->Components()->InitializeComponent(&script, nullptr);
         }
         gNest = [&] { inner.SendEvent("OnPair", &a, &b); };
         gCalls.clear();
         EXPECT_TRUE(outer.SendEvent("OnNest", &b));
         gNest = nullptr;
         EXPECT_EQ(gCalls, (std::vector<std::string>{"20", "obj:arg.a", "obj:arg.b", "50", "obj:arg.b"}));
       }},
  });
}

// Each object carries the pass that initialised it, so a second InitializeComponent creates
// nothing more, and a later call initialises only an object added since. DestroyComponent resets
// every pass to kNotInitialized and drops the instances, so the broadcast is false and the next
// initialisation creates both again.
TEST_F(Components, LibraryInitialisesOncePerPass) {
  TVEScript script;
  Load(script);
  TVEComponentObject owner("pass.owner");
  AddComponent(owner, "Game.TMover");
  const auto creates = [] { return std::count(gCalls.begin(), gCalls.end(), "3"); };
  lib().InitializeComponent(&script, nullptr);
  lib().InitializeComponent(&script, nullptr);
  EXPECT_EQ(creates(), 1);
  EXPECT_NE(owner.InitializationPass(), TVEComponentObject::kNotInitialized);
  TVEComponentObject later("pass.later");
  AddComponent(later, "Game.TMover");
  lib().InitializeComponent(&script, nullptr);  // only the new object
  EXPECT_EQ(creates(), 2);
  gCalls.clear();
  EXPECT_TRUE(lib().BroadcastEvent("OnTick"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"30", "30"}));
  lib().DestroyComponent();
  EXPECT_EQ(owner.InitializationPass(), TVEComponentObject::kNotInitialized);
  EXPECT_FALSE(lib().BroadcastEvent("OnTick"));
  lib().InitializeComponent(&script, nullptr);
  EXPECT_EQ(creates(), 2);  // both again
  // The lookup needs both the name and a component of that class: "Game.TPlain" finds nothing on
  // later.
  EXPECT_EQ(lib().FindComponentWithNameAndClassIntern("pass.later", "Game.TMover"), &later);
  EXPECT_EQ(lib().FindComponentWithNameAndClassIntern("pass.later", "Game.TPlain"), nullptr);
  lib().DestroyComponent();
}

// InitializeComponent walks first to last; a handler called in it frees the
// next and the last object, moves its own object to the end and makes one.
TEST_F(Components, WalkFirstToLastSkipsFreedObjectsAndLeavesNewOnes) {
  // Only first's Create runs in the first pass. next and last are freed before the walk reaches
  // them, first, moved to the end, is not initialised twice, and the new object is left to the
  // next pass. The made check keeps the handler from acting a second time.
  TVEScript script;
  Load(script);
  const auto creates = [] { return std::count(gCalls.begin(), gCalls.end(), "3"); };
  auto first = std::make_unique<TVEComponentObject>("walk.first");
  auto next = std::make_unique<TVEComponentObject>("walk.next");
  auto last = std::make_unique<TVEComponentObject>("walk.last");
  std::unique_ptr<TVEComponentObject> made;
  for (TVEComponentObject* o : {next.get(), last.get()}) AddComponent(*o, "Game.TMover");
  AddComponent(*first, "Game.TMover").OnPrepareProperties = [&](TVEScriptComponent&, TVEPropertyList&) {
    if (made) return;
    next.reset();
    last.reset();
    lib().Remove(first.get());
    lib().Add(first.get());
    made = std::make_unique<TVEComponentObject>("walk.made");
    AddComponent(*made, "Game.TMover");
  };
  lib().InitializeComponent(&script, nullptr);
  EXPECT_EQ(creates(), 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->InitializationPass(), TVEComponentObject::kNotInitialized);
  lib().InitializeComponent(&script, nullptr);  // only the new one
  EXPECT_EQ(creates(), 2);
  EXPECT_NE(made->InitializationPass(), TVEComponentObject::kNotInitialized);
  lib().DestroyComponent();
}

// Objects small enough for the freed-chunk stacks: the base alone, one a
// little larger, one whose component base is not its first, one whose
// constructor throws.
class TSmallDerived : public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;
  // Extra makes TSmallDerived larger than the base, so it takes chunks of another size. The
  // static_assert below fixes the sizes the chunk cases rely on, with TThrowing exactly the base's
  // size.
  std::uint64_t Extra = 7;
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
class TSmallMixed : public TFirstBase, public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;
};
#pragma GCC diagnostic pop
class TThrowing : public TVEComponentObject {
 public:
  // The base constructor has registered the object before the throw, so the library must drop it
  // again and its memory must come back.
  TThrowing() : TVEComponentObject("chunk.throwing") { throw std::runtime_error("no"); }
};
static_assert(sizeof(TSmallDerived) > sizeof(TVEComponentObject) && sizeof(TSmallMixed) <= 120 &&
              sizeof(TThrowing) == sizeof(TVEComponentObject));

// A freed object's chunk serves the next object of its size on the thread:
// the new object is whole (the old one's state gone) and the library tells
// the two apart by membership alone.
TEST_F(Components, FreedChunksServeTheNextObjectsOfTheirSize) {
  RunCases(*this, {
      {"the next object of the same size takes the chunk, fresh",
       [](Components& t) {
         // old gets an OnDestroy hook and a component list, so any state surviving the free would
         // show on fresh: name, name hash, hook and list must all be new. Contains on the old
         // address is false between the free and the new object.
         auto* old = new TVEComponentObject("chunk.old");
         old->OnDestroy = [](TVEComponentObject&) {};
         old->Components();
         const void* at = old;
         delete old;
         EXPECT_FALSE(t.lib().Contains(static_cast<const TVEComponentObject*>(at)));
         auto fresh = std::make_unique<TVEComponentObject>("chunk.fresh");
         EXPECT_EQ(static_cast<const void*>(fresh.get()), at);
         EXPECT_TRUE(t.lib().Contains(fresh.get()));
         EXPECT_EQ(fresh->Name(), "chunk.fresh");
         EXPECT_EQ(fresh->NameHash(), StringHash("chunk.fresh", false));
         EXPECT_FALSE(fresh->OnDestroy);
         EXPECT_EQ(std::as_const(*fresh).Components(), nullptr);
         EXPECT_EQ(t.lib().FindComponentWithName("chunk.old"), nullptr);
       }},
      {"an object of another size does not take it",
       [](Components&) {
         // The larger object takes other memory and finds Extra still 7, and the base-size chunk
         // stays free for the next base-size object.
         auto* base = new TVEComponentObject("chunk.base");
         const void* at = base;
         delete base;
         auto larger = std::make_unique<TSmallDerived>("chunk.larger");
         EXPECT_NE(static_cast<const void*>(larger.get()), at);
         EXPECT_EQ(larger->Extra, 7u);
         auto same = std::make_unique<TVEComponentObject>("chunk.same");
         EXPECT_EQ(static_cast<const void*>(same.get()), at);
       }},
      {"freed through either base, the whole object's chunk comes back",
       [](Components& t) {
         const std::int32_t before = t.lib().Count();
         // dynamic_cast<void*> gives the start of the whole TSmallMixed. Freed through TFirstBase,
         // through the component base or via unique_ptr<TFirstBase>, each next TSmallMixed lands
         // at that start, so every route returned the whole chunk.
         TFirstBase* viaFirst = new TSmallMixed("chunk.mixed");
         void* start = dynamic_cast<void*>(viaFirst);
         delete viaFirst;
         auto* again = new TSmallMixed("chunk.mixed");
         EXPECT_EQ(dynamic_cast<void*>(static_cast<TFirstBase*>(again)), start);
         TVEComponentObject* viaComponent = again;
         delete viaComponent;
         std::unique_ptr<TFirstBase> third = std::make_unique<TSmallMixed>("chunk.mixed");
         EXPECT_EQ(dynamic_cast<void*>(third.get()), start);
         third.reset();
         EXPECT_EQ(t.lib().Count(), before);
       }},
      {"a constructor that throws leaves the library and gives its chunk back",
       [](Components& t) {
         const std::int32_t before = t.lib().Count();
         // The probe frees a base-size chunk. TThrowing has the same size, so it takes that chunk
         // and must give it back after throwing: the next base-size object gets the same address
         // and the count is unchanged.
         auto* probe = new TVEComponentObject("chunk.probe");
         const void* at = probe;
         delete probe;
         EXPECT_THROW((void)new TThrowing, std::runtime_error);
         EXPECT_EQ(t.lib().Count(), before);
         auto next = std::make_unique<TVEComponentObject>("chunk.next");
         EXPECT_EQ(static_cast<const void*>(next.get()), at);
       }},
      {"objects freed on a thread that then ends",
       [](Components& t) {
         const std::int32_t before = t.lib().Count();
         std::vector<std::unique_ptr<TVEComponentObject>> made;
         // Freed on another thread that then ends; afterwards none of the 5000 addresses is a
         // library member.
         for (int i = 0; i < 5000; ++i) made.push_back(std::make_unique<TSmallDerived>("chunk.thread"));
         std::vector<const TVEComponentObject*> addresses;
         for (const auto& o : made) addresses.push_back(o.get());
         // More than the first stack holds: it grows. The chunks go back to
         // the heap when the thread ends (the leak check at exit sees them).
         std::thread([&] { made.clear(); }).join();
         EXPECT_EQ(t.lib().Count(), before);
         EXPECT_TRUE(std::none_of(addresses.begin(), addresses.end(),
                                  [&](const TVEComponentObject* o) { return t.lib().Contains(o); }));
       }},
  });
}

}  // namespace

namespace {

// A second component-object type, so type filters can tell c from a, which has the same name.
class TOther : public TVEComponentObject {
 public:
  using TVEComponentObject::TVEComponentObject;
};

// Copies the query's result in order so whole results compare with ==.
std::vector<TVEComponentObject*> ResultOf(TVEComponentQuery& q) {
  std::vector<TVEComponentObject*> out;
  for (std::int32_t i = 0; i < q.Result().Count(); ++i) out.push_back(q.Result().Items(i));
  return out;
}

TEST_F(Components, QueryEdgeCases) {
  // c shares a's name but not its type, and d's component has no instance. all records the library
  // in registration order, including any objects registered outside this test.
  TVEComponentObject a("q.a"), b("q.b");
  TOther c("q.a"), d("q.d");
  AddComponent(d, "Game.TMover");  // no instance: the component filter does not need one
  std::vector<TVEComponentObject*> all;
  for (std::int32_t i = 0; i < lib().Count(); ++i) all.push_back(lib().Items(i));
  using V = std::vector<TVEComponentObject*>;
  struct TRow {
    const char* name;
    std::function<void(TVEComponentQuery&)> build;
    V expected;
  };
  // Filters of one kind combine as either-or, filters of different kinds as both. Names "q.b" and
  // "q.d" give b and d, while name "q.a" with type TOther gives only c. InvertFilter negates the
  // combined match, so with no filter it yields nothing.
  const std::vector<TRow> rows = {
      {"no filter gives all in registration order", [](TVEComponentQuery&) {}, all},
      {"inverted without filter gives none", [](TVEComponentQuery& q) { q.InvertFilter = true; }, {}},
      {"two names select either", [](TVEComponentQuery& q) { q.FilterAddName("q.b").FilterAddName("q.d"); }, {&b, &d}},
      {"a name and a class select both", [](TVEComponentQuery& q) { q.FilterAddName("q.a").FilterAddType<TOther>(); },
       {&c}},
      {"inverted name", [](TVEComponentQuery& q) {
         // Inverting name "q.a" together with a predicate that every "q." object passes leaves
         // each library object not named "q.a", whatever its name.
         q.FilterAddName("q.a").InternalFilterAddType([](const TVEComponentObject& o) { return o.Name().starts_with("q."); });
         q.InvertFilter = true;
       },
       [&] {
         V rest;
         for (auto* o : all)
           if (!(o->Name() == "q.a")) rest.push_back(o);
         return rest;
       }()},
      {"script component filter", [](TVEComponentQuery& q) { q.InternalFilterAddComponent("game.tmover"); }, {&d}},
      {"callback filter with the filter as sender",
       [](TVEComponentQuery& q) {
         // The callback receives the filter itself as sender. The null callback added next leaves
         // the result at b.
         q.FilterAddCallback([](TVEComponentFilter& sender, TVEComponentObject& o) {
           return dynamic_cast<TVEComponentFilterCallback*>(&sender) && o.Name() == "q.b";
         });
         q.FilterAddCallback(nullptr);
       },
       {&b}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TVEComponentQuery q;
    row.build(q);
    EXPECT_EQ(ResultOf(q.Execute()), row.expected);
    // Clear empties the result, and the next Execute builds it again.
    q.Clear();
    EXPECT_EQ(q.Result().Count(), 0);
    q.ClearFilter();
    EXPECT_EQ(ResultOf(q.Execute()), row.expected);  // Clear then Execute: the same
  }

  // A chain filters only the previous result and runs it again.
  TVEComponentQuery first, second;
  // second filters first's result and runs first again on every Execute. e, a TOther named "q.a"
  // made afterwards, shows up in the second run, and first then holds a, c and e.
  first.FilterAddName("q.a");
  second.FilterAddType<TOther>();
  second.SetPreviousQuery(&first);
  EXPECT_EQ(ResultOf(second.Execute()), (V{&c}));
  TOther e("q.a");
  EXPECT_EQ(ResultOf(second.Execute()), (V{&c, &e}));
  EXPECT_EQ(first.Result().Count(), 3);

  // A loop is refused and leaves the chain as it was.
  TVEComponentQuery third;
  // third follows second, which follows first. Making first follow third, or itself, would close a
  // loop, so both raise; first keeps no previous query, and third still runs the chain to c and e.
  third.SetPreviousQuery(&second);
  EXPECT_THROW(first.SetPreviousQuery(&third), EVEException);
  EXPECT_THROW(first.SetPreviousQuery(&first), EVEException);
  EXPECT_EQ(first.PreviousQuery(), nullptr);
  EXPECT_EQ(ResultOf(third.Execute()), (V{&c, &e}));
}

}  // namespace

// A broadcast's numbered event must find what a plain lookup finds: by
// number for the very text, by bytes or letter case otherwise, and the
// outer event again once a nested broadcast ends.
TEST(ComponentMethodTable, EventScopeAnswersAsPlainLookups) {
  // Both entries carry a null method, since only the returned indexes matter. A TEventScope names
  // the event being sent, and IndexOf must answer inside it as it would outside: "ontick" gives 0,
  // another name gives its own index, and an unknown name gives -1.
  TVEComponentMethodTable table;
  ASSERT_TRUE(table.Add("OnTick", nullptr));
  ASSERT_TRUE(table.Add("OnHit", nullptr));
  struct TCase {
    std::string scope;
    std::string lookup;  // empty: the scope's own text
    std::int32_t expected;
  } cases[] = {
      {"OnTick", "", 0}, {"OnHit", "", 1}, {"ontick", "", 0}, {"ONHIT", "", 1},
      {"OnTick", "OnHit", 1}, {"OnHit", "OnTick", 0}, {"OnMiss", "", -1}, {"OnTick", "OnTick", 0},
  };
  for (const TCase& c : cases) {
    const TVEComponentMethodTable::TEventScope scope(c.scope);
    // With an empty lookup, the view points at the very string the scope was given. Otherwise it
    // is another string, with the same or other letters, such as "OnTick" under the scope
    // "OnTick".
    const std::string_view text = c.lookup.empty() ? std::string_view(c.scope) : std::string_view(c.lookup);
    // Twice: the second answer comes from the last hit.
    EXPECT_EQ(table.IndexOf(text), c.expected) << c.scope << " / " << c.lookup;
    EXPECT_EQ(table.IndexOf(text), c.expected) << c.scope << " / " << c.lookup << " again";
  }
  const std::string outer = "OnTick";
  // An outer scope stays in force around an inner one: after the inner scope ends, the outer text
  // must still give 0.
  const TVEComponentMethodTable::TEventScope outerScope(outer);
  EXPECT_EQ(table.IndexOf(outer), 0);
  {
    const std::string inner = "OnHit";
    const TVEComponentMethodTable::TEventScope innerScope(inner);
    EXPECT_EQ(table.IndexOf(inner), 1);
  }
  EXPECT_EQ(table.IndexOf(outer), 0);
}

// A script component list's prefab names are counted before they come: a
// count past the stream's end is a read error, not a walk of empty names.
TEST(ScriptComponentListStream, CountPastTheEndIsAReadError) {
  // The stream ends before the announced names are used up: at once, after one whole name, or
  // inside a length. Each case must raise EReadError.
  const struct {
    const char* name;
    std::string tail;  // after the list's two versions and counts
  } cases[] = {
      {"no name at all", ""},
      {"one name, then nothing", std::string("\x01\x00\x00\x00", 4) + "a"},
      {"a partial length", std::string("\x01\x00", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Base list: version 1, no prefabs; then version 1 and 0x7fffffff names.
    const std::string bytes = std::string("\x01\x00\x00\x00\x00\x01\xff\xff\xff\x7f", 10) + c.tail;
    TMemoryStream stream(bytes);
    TVEScriptComponentList list(nullptr);
    EXPECT_THROW(list.LoadFromStream(stream), EReadError);
  }
}
