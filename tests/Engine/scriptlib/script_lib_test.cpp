// The script library's frame and its first modules (the exception classes
// and the core of "System"), reached the way scripts reach them: external
// methods of images that the unit manager binds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/scriptlib/QelScriptLibrary.h"
#include "Engine/scriptlib/QelSystemUnit.h"
#include "Engine/qel/QelTexts.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEStrings.h"
#include "QelImageBuilder.h"

using namespace vesk;
using vesk::test::TQelEntrySpec;
using vesk::test::TQelImageBuilder;
using vesk::test::Kinds;

namespace {

// Module name of the test library. World declares its externals under it by default, and
// RegisterAll registers three units under it that share BindLib.
constexpr char16_t kLib[] = u"Test.Lib";
// Host class that TQelHostType<TWidget> reports, so forwarded rows on TWidget members check their
// receiver against it.
const TQelNativeClass kWidgetClass{"TWidget", &QelHostClasses::Object};
// A second host class, used only to give a receiver of the wrong class in the cast fault case.
const TQelNativeClass kGadgetClass{"TGadget", &QelHostClasses::Object};
// Derives from the system Persistent class but is never registered, so class queries on such an
// object must fall back to its registered ancestor.
const TQelNativeClass kSubPersistent{"TSubPersistent", &QelSystemClasses::Persistent};

// Host-owned objects: the test owns them; scripts only see them.
struct TWidget {
  // Read and written by the |GetValue and |SetValue field rows, and doubled by Twice: a Value of 5
  // gives 10.
  std::int32_t Value = 0;
  // When null, Peer returns the widget itself.
  TWidget* PeerObject = nullptr;
  // Forgets the object on destruction, so a handle the script still holds goes stale; the stale
  // receiver case expects an EQelRunTimeError instead of a call on freed memory.
  ~TWidget() { QelForgetHostObject(this); }
  std::int32_t Twice() const { return Value * 2; }
  // Used to show that one host object always maps to one script reference: two calls return equal
  // handles that resolve to the peer.
  TWidget* Peer() { return PeerObject ? PeerObject : this; }
};
struct TGadget {
  // Forgets itself on destruction, like TWidget, so no handle outlives the gadget.
  ~TGadget() { QelForgetHostObject(this); }
};

}  // namespace

namespace vesk {
// Ties TWidget to kWidgetClass; with this, a TGadget receiver is rejected with "TGadget can not be
// casted to TWidget".
template <>
struct TQelHostType<TWidget> {
  static const TQelNativeClass& Class() { return kWidgetClass; }
};
}  // namespace vesk

namespace {

using D = TQelExecutionData;

// Goes through QelIntDiv, so a zero divisor surfaces in scripts as EDivisionByZero with the
// message "Division by zero", the same as a division done in bytecode.
std::int32_t Divide(std::int32_t a, std::int32_t b) { return QelIntDiv(a, b); }
// Accepts only a non-empty run of ASCII digits ("12" gives 12); anything else, such as "seven",
// throws EConvertError quoting the text.
std::int32_t Parse(std::u16string text) {
  if (text.empty() || text.find_first_not_of(u"0123456789") != std::u16string::npos)
    throw EConvertError("'" + EncodeUTF8(text) + "' is not a valid integer value");
  return std::stoi(EncodeUTF8(text));
}
// Throws a host exception with no script class of its own; handlers receive it as
// EUnknownException with HostName "EInOutError".
void RaiseInOut() { throw EInOutError("File not found"); }
// All three parameters are by reference, and the test checks that the results come back: n 1
// becomes 2, s "in" becomes "out in", and the record's integer at offset 0 goes from 21 to 42.
void Exchange(TQelVar<std::int32_t> n, TQelVar<std::u16string> s, TQelRecordRef pair) {
  n.Set(n.Get() + 1);
  s.Set(u"out " + s.Get());
  pair.Set<std::int32_t>(0, pair.Get<std::int32_t>(0) * 2);
}
// Returns its argument unchanged, so a UTF8String parameter that is decoded wrongly shows up in
// the result text.
std::u16string Echo(std::u16string text) { return text; }
// Counts the bytes of the UTF-8 form: "é" encodes to two bytes, so the result is 2.
std::int32_t ByteCount(std::string bytes) { return static_cast<std::int32_t>(bytes.size()); }
// Adapter form: the receiver comes in as the first parameter. With Value 8 and add 1 it returns
// "9".
std::u16string Adapted(TWidget& w, std::int32_t add) { return DecodeUTF8(std::to_string(w.Value + add)); }
// Builds a routine that works on the execution data directly and asks the heap for 4 bytes at a
// script address. The Outside guard passes -256, which becomes 0xFFFFFF00 as an unsigned address,
// and expects an access violation naming FFFFFF00.
std::unique_ptr<TQelNativeRoutine> MakePoke() {
  return QelNativeOnData(std::function<void(D&, std::uint32_t)>([](D& d, std::uint32_t at) { d.Heap().Ptr(at, 4); }));
}

// Row positions matter: tests take rows 0 (Twice), 5 (Divide) and 7 (RaiseInOut) by index. Of
// these thirteen keys the default World declares ten; Parse, RaiseInOut and Poke are reached only
// through guard keys bound by hand.
constexpr TQelMethodRow kLibRows[] = {
    QelForward<&TWidget::Twice>(u"TWidget.Twice[0]"),
    QelForward<&TWidget::Peer>(u"TWidget.Peer[0]"),
    QelFieldRead<&TWidget::Value>(u"TWidget.|GetValue[0]"),
    QelFieldWrite<&TWidget::Value>(u"TWidget.|SetValue[0]"),
    QelAdapter<&Adapted>(u"TWidget.Adapted[0]"),
    QelRoutine<&Divide>(u"Divide[0]"),
    QelRoutine<&Parse>(u"Parse[0]"),
    QelRoutine<&RaiseInOut>(u"RaiseInOut[0]"),
    QelRoutine<&Exchange>(u"Exchange[0]"),
    QelRoutine<&Echo>(u"Echo[0]"),
    QelRoutine<&ByteCount>(u"ByteCount[0]"),
    QelConstant<std::int32_t{42}>(u"Answer[0]"),
    QelLogic(u"Poke[0]", MakePoke),
};
// The test module has methods only: it has no class rows and no exception rows.
const TQelModuleTable kLibTable{kLib, kLibRows, {}, {}};
// The one binder shared by every unit registered under kLib.
void BindLib(TQelRunAccess& a) { QelBindMethodTable(a, kLibTable); }

// Two units of one module that bind one key differently.
template <std::int32_t N>
std::int32_t Which() {
  // Each instantiation returns its own number, so the result shows which unit's binding of
  // Which[0] survived.
  return N;
}
// Both tables bind the same key under the same module name, so the binding of one unit must
// replace the other's.
constexpr TQelMethodRow kLowRows[] = {QelRoutine<&Which<3>>(u"Which[0]")};
constexpr TQelMethodRow kHighRows[] = {QelRoutine<&Which<7>>(u"Which[0]")};
const TQelModuleTable kLow{u"Test.Order", kLowRows, {}, {}};
const TQelModuleTable kHigh{u"Test.Order", kHighRows, {}, {}};
void BindLow(TQelRunAccess& a) { QelBindMethodTable(a, kLow); }
void BindHigh(TQelRunAccess& a) { QelBindMethodTable(a, kHigh); }

// The static local runs its lambda once per process, so every Machine can call this without
// registering units twice.
void RegisterAll() {
  static const bool done = [] {
    QelRegisterScriptLibrary();
    // A module of three units sharing one binder.
    for (std::int32_t order : {50, 51, 52}) QelRegisterUnit({kLib, order, u"unit Test.Lib;", BindLib});
    // The higher order is registered first, so the result of 7 shows that order number, not
    // registration sequence, decides the winner.
    QelRegisterUnit({u"Test.Order", 7, u"unit Test.Order;", BindHigh});
    QelRegisterUnit({u"Test.Order", 3, u"unit Test.Order;", BindLow});
    return true;
  }();
  (void)done;
}

// Sets the top bit of a kind byte to mark a by-reference parameter, as Exchange's three parameters
// are declared.
constexpr std::uint8_t ByRef(std::uint8_t kind) { return static_cast<std::uint8_t>(kind | 0x80); }

// An image of module "System" (the exception and core classes) and of the
// test module; externals called directly, and guards: script methods that
// call one external (or run one operation) inside a try block and return
// the exception object their handler receives.
struct World {
  // Collects code and meta entries; Load turns them into the program image.
  TQelImageBuilder b;
  // Maps each class name, external key and guard name to its meta index; Machine copies it to find
  // entries by name.
  std::map<std::u16string, std::int32_t> metas;
  // Meta index of the TPair record; Exchange's record parameter and the record test refer to it.
  std::int32_t pairType = -1;

  // Renaming the modules lets a test build an image that no registered unit matches, or one whose
  // exception classes sit outside "System".
  explicit World(std::u16string lib = kLib, std::u16string system = u"System", std::u16string order = u"Test.Order") {
    b.Emit(ocNop);
    b.Emit(ocNop);
    // String fields at offsets 0, 4 and 8. Machine::Guard reads the message at 0, and reads the
    // host name at 8 only for classes of 12 or more bytes.
    const TQelRTTIEntry message{0, 0, qvString}, stack{4, 0, qvString}, hostName{8, 0, qvString};
    // Declares a class in the system module. ParamCount carries the instance size and ParamTypes
    // the parent's qualified name. The "about <name>" description is what _GetDescription must
    // return.
    auto cls = [&](std::u16string name, std::int32_t size, std::u16string parent, std::vector<TQelRTTIEntry> types) {
      TQelEntrySpec e;
      e.Kind = mkClass;
      e.Name = name;
      e.UnitName = system;
      e.ParamCount = size;
      if (!parent.empty()) e.ParamTypes = EncodeUTF8(system + u"." + parent);
      e.TypeList = std::move(types);
      e.Description = u"about " + name;
      metas[name] = b.AddMeta(e);
    };
    cls(u"TObject", 0, u"", {});
    cls(u"EException", 8, u"TObject", {message, stack});
    cls(u"EExternalException", 8, u"EException", {message, stack});
    // The only class with room for the host name field, so only it carries the name of the host
    // exception it stands for.
    cls(u"EUnknownException", 12, u"EExternalException", {message, stack, hostName});
    for (const char16_t* n : {u"EIntError", u"EConvertError", u"EAccessViolation", u"ENullReference", u"EInvalidCast",
                              u"EInvalidPointer", u"EOutOfMemory"})
      cls(n, 8, u"EExternalException", {message, stack});
    // Under EIntError, which the division cases check as the ancestor.
    cls(u"EDivisionByZero", 8, u"EIntError", {message, stack});
    // Under ENullReference, the ancestor the unbound call case checks.
    cls(u"EMethodNotAssigned", 8, u"ENullReference", {message, stack});
    cls(u"TExternalObject", 0, u"TObject", {});
    cls(u"TPersistent", 0, u"TExternalObject", {});
    // A class with no native counterpart: _GetNativeObject returns 0 for it and
    // _GetNativeClassName reports it as not registered.
    cls(u"TUnregistered", 0, u"TObject", {});
    // TPair = record Number: Integer; Name: string end
    TQelEntrySpec pair;
    // An 8-byte record: an integer at offset 0 and a string at offset 4, named in TypeList.
    pair.Kind = mkRecord;
    pair.Name = u"TPair";
    pair.UnitName = lib;
    pair.ParamCount = 8;
    pair.TypeList = {{4, 0, qvString}};
    pairType = b.AddMeta(pair);

    const std::uint8_t o = qvObject, p = qvPointer, i = qvInteger, s = qvString;
    const std::string rt = Kinds({p});
    // Each declaration gives a key, its unit, one kind byte per parameter and the result kind (0
    // for none).
    External(u"TExternalObject.Create[0]", system, "", o);
    External(u"TExternalObject.Free[0]", system, Kinds({o}), 0);
    External(u"TExternalObject.ClassName[0]", system, Kinds({o}), s);
    External(u"TExternalObject.ClassType[0]", system, Kinds({o}), p);
    External(u"TExternalObject.IsClassType[0]", system, Kinds({o, p}), qvByte);
    External(u"TExternalObject._GetScriptClassType[0]", system, Kinds({o, p}), i);
    // Both class types get the same five keys, and the class query test expects the same answers
    // from each.
    for (const char16_t* type : {u"TClass", u"TExternalClass"}) {
      const std::u16string t = type;
      External(t + u"._GetUnitName[0]", system, Kinds({i, p}), s);
      External(t + u"._GetClassName[0]", system, Kinds({i, p}), s);
      External(t + u"._GetParentClass[0]", system, Kinds({i, p}), i);
      External(t + u"._GetHasParentClass[0]", system, Kinds({i, p}), qvByte);
      External(t + u"._GetDescription[0]", system, Kinds({i, p}), s);
    }
    // Class queries take a class's meta index and the runtime handle, matching the calls the test
    // makes.
    External(u"TExternalClass._GetNativeObject[0]", system, Kinds({i, p}), p);
    External(u"TExternalClass._GetNativeClassName[0]", system, Kinds({i, p}), s);
    External(u"TPersistent.Create[0]", system, "", o);
    External(u"TPersistent.Assign[0]", system, Kinds({o, o}), 0);
    External(u"TPersistent.GetNamePath[0]", system, Kinds({o}), s);

    External(u"TWidget.Twice[0]", lib, Kinds({o}), i);
    External(u"TWidget.Peer[0]", lib, Kinds({o}), o);
    External(u"TWidget.|GetValue[0]", lib, Kinds({o}), i);
    External(u"TWidget.|SetValue[0]", lib, Kinds({o, i}), 0);
    External(u"TWidget.Adapted[0]", lib, Kinds({o, i}), s);
    External(u"Divide[0]", lib, Kinds({i, i}), i);
    // The extra type entry ties the record parameter to TPair's meta so its layout is known.
    External(u"Exchange[0]", lib, Kinds({ByRef(i), ByRef(s), ByRef(qvRecord)}), 0, {{2, pairType, qvRecord}});
    External(u"Echo[0]", lib, Kinds({qvUTF8String}), s);
    External(u"ByteCount[0]", lib, Kinds({qvUTF8String}), i);
    External(u"Answer[0]", lib, "", i);
    External(u"Which[0]", order, "", i);
    // No registered unit binds this key; loading stays silent and only a call reports it as not
    // assigned.
    External(u"Foo[0]", u"System.Math", "", 0);
  }

  // Emits a stub that calls the native of this very entry and returns. The operand is
  // Metas().size() read before AddMeta, which is the index the entry then receives, so the two
  // steps must stay in this order.
  void External(const std::u16string& key, const std::u16string& unit, const std::string& params, std::uint8_t result,
                std::vector<TQelRTTIEntry> types = {}) {
    TQelEntrySpec e = Spec(key, unit, params, result, std::move(types));
    e.CodePos = b.Here();
    b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    b.Emit(ocReturn);
    metas[key] = b.AddMeta(e);
  }
  // ParamCount is the number of kind bytes, so each parameter takes one byte in params.
  static TQelEntrySpec Spec(const std::u16string& key, const std::u16string& unit, const std::string& params,
                            std::uint8_t result, std::vector<TQelRTTIEntry> types = {}) {
    TQelEntrySpec e;
    e.Name = key;
    e.UnitName = unit;
    e.IsExternal = true;
    e.ParamCount = static_cast<std::int32_t>(params.size());
    e.ParamTypes = params;
    e.ResultType = result;
    e.TypeList = std::move(types);
    return e;
  }

  // function <name>: TObject; try body except Result := exception end.
  void Guard(const std::u16string& name, const std::function<void()>& body) {
    using L = TQelImageBuilder::Label;
    const std::int32_t start = b.Here();
    L hb = b.NewLabel(), he = b.NewLabel();
    b.EmitJump2(ocTryExcept, hb, he);
    body();
    b.Bind(hb);
    b.Emit(ocHandlerBegin, 0, 1);
    b.Emit(ocPushException);
    b.Emit(ocPopToVar, -2);
    b.Bind(he);
    b.Emit(ocHandlerEnd);
    b.Emit(ocReturn);
    metas[name] = b.AddMethod(name, u"Test", start, "", qvObject);
  }
  // Inside a guard: a call of an external only this guard calls. Arguments
  // are integer constants; a result cell comes first.
  void GuardedCall(const std::u16string& key, const std::u16string& unit, std::vector<std::int32_t> args,
                   std::uint8_t result, std::uint8_t argKind = qvInteger) {
    // The caller reserves the result cell before the arguments, and only when the external returns
    // something.
    if (result) b.Emit(ocPushNew, result);
    for (std::int32_t a : args) b.Emit(ocPushIntA, a);
    b.Emit(ocPushIntA, 0);  // where a call keeps its return position
    // Every argument is declared with the same kind, qvInteger unless told otherwise; a nil
    // receiver, for example, is passed as the integer 0 with kind qvObject.
    TQelEntrySpec e = Spec(key, unit, std::string(args.size(), static_cast<char>(argKind)), result);
    // The call's position becomes the entry's CodePos, and its operand is the index the entry is
    // about to get, as in External.
    e.CodePos = b.Emit(ocCallNative, 0, static_cast<std::int32_t>(b.Metas().size()));
    metas[key] = b.AddMeta(e);
  }

  // Moves the builder's sole ownership into a shared_ptr, which the runtime and Machine then
  // share.
  std::shared_ptr<TQelPE> Load() { return std::shared_ptr<TQelPE>(b.Load().release()); }
};

struct Machine {
  std::map<std::u16string, std::int32_t> metas;
  std::shared_ptr<TQelPE> pe;
  TQelRunTime rt;
  std::vector<std::string> errors;

  // RegisterAll runs before SetProgramImage. Tests read bound routines right after construction,
  // so every unit must be known when the image is set.
  explicit Machine(World& w) : metas(w.metas), pe(w.Load()) {
    RegisterAll();
    // Keeps each unhandled error as "class: message". Tests compare these strings exactly and
    // clear the list between fault cases.
    rt.OnError = [this](TQelRunTime&, const std::string& cls, const std::string& msg, const std::u16string&,
                        std::int32_t) { errors.push_back(cls + ": " + msg); };
    rt.SetProgramImage(pe);
  }
  D& Data() { return *rt.Data(); }
  TQelRunAccess& Access() { return *rt.GetRunAccess(); }
  std::uint32_t RunTime() { return Data().RunTimeHandle; }
  // Finds the meta through the names World recorded; at() throws for a name World never declared.
  TQelCallResult Call(const std::u16string& key, std::vector<TQelCallArg> args = {}) {
    TQelCallResult r;
    rt.Call(pe->Metas().GetItem(metas.at(key)), args, r);
    return r;
  }
  // Returns the result as an unsigned word, the form object handles and class pointers take.
  std::uint32_t Word(const std::u16string& key, std::vector<TQelCallArg> args = {}) {
    return static_cast<std::uint32_t>(Call(key, std::move(args)).Int);
  }
  static TQelCallArg Obj(std::uint32_t v) { return TQelCallArg::Tagged(TQelCallArg::Object, v); }
  static TQelCallArg Ptr(std::uint32_t v) { return TQelCallArg::Tagged(TQelCallArg::Pointer, v); }
  TQelCallArg RunTimeArg() { return Ptr(RunTime()); }
  // Always searches module "System"; an image whose classes live elsewhere finds none here.
  TQelMetaEntry* Class(std::u16string_view name) { return Access().FindClass(name, u"System"); }
  std::int32_t Index(std::u16string_view name) { return Access().IndexOfMeta(Class(name)); }
  std::string LastError() { return errors.empty() ? std::string() : errors.back(); }

  // The exception object a guard's handler received: its script class and fields.
  struct Caught {
    std::u16string Class, Message, HostName;
    const TQelMetaEntry* Meta = nullptr;
  };
  // Runs the guard and decodes the object its handler stored. The message field holds a text
  // handle at offset 0 that TQelTextHolder turns into a string. An empty Caught means no exception
  // or no class for it.
  Caught Guard(const std::u16string& name) {
    const auto object = static_cast<TQelAddr>(Call(name).Int);
    Caught c;
    if (!object) return c;
    TQelScriptHeap& heap = Data().Heap();
    c.Meta = Data().Classes().GetInstanceMeta(object);
    c.Class = c.Meta ? c.Meta->Name() : u"";
    auto field = [&](std::uint32_t offset) {
      return TQelTextHolder::Read(heap, qvString, *heap.At<std::uint32_t>(object + offset));
    };
    c.Message = field(0);
    if (c.Meta && c.Meta->Size() >= 12) c.HostName = field(8);
    return c;
  }
};

}  // namespace

// Frame ------------------------------------------------------------------------------------------

TEST(ScriptLibFrame, AnImageWithoutTheModuleGetsNoneOfItsNatives) {
  // All three module names differ from the registered ones, so no binder runs and the image gets
  // no routines.
  World w(u"Elsewhere", u"Nowhere", u"Nowhere.Order");
  Machine m(w);
  EXPECT_EQ(m.pe->RoutineCount(), 0u);
  // The error names the key with its module, "Elsewhere.Divide[0]".
  m.Call(u"Divide[0]", {TQelCallArg::Int32(6), TQelCallArg::Int32(3)});
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_NE(m.LastError().find("\"Elsewhere.Divide[0]\" is not assigned"), std::string::npos) << m.LastError();
}

TEST(ScriptLibFrame, KeysAndModulesMatchInAnyCaseAndBindOncePerImage) {
  // The module is upper case and the extra key lower case, yet both bind: 12 divided by 4 gives 3,
  // and Answer still gives 42.
  World upper(u"TEST.LIB");
  upper.External(u"divide[0]", u"test.lib", Kinds({qvInteger, qvInteger}), qvInteger);
  Machine m(upper);
  EXPECT_EQ(m.Call(u"divide[0]", {TQelCallArg::Int32(12), TQelCallArg::Int32(4)}).Int, 3);
  EXPECT_EQ(m.Call(u"Answer[0]").Int, 42);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // Three units of the module ran its binder: each declared key got one routine.
  World plain;
  Machine once(plain);
  std::set<std::uint32_t> routines;
  std::size_t bound = 0;
  for (const TQelMethodRow& row : kLibRows)
    if (const auto r = once.Access().GetMethod(row.Key, kLib)) {
      routines.insert(r);
      ++bound;
    }
  // Equal sizes mean no two keys share a routine, even though BindLib ran three times.
  EXPECT_EQ(routines.size(), bound);
  // Ten, because Parse, RaiseInOut and Poke have rows but no declaration in this image.
  EXPECT_EQ(bound, 10u) << "the rows whose keys the image declares";
  std::size_t systemKeys = 0;
  for (const TQelMethodRow& row : uQelSystemUnit::Table.Methods)
    systemKeys += once.Access().GetMethod(row.Key, u"System") != 0;
  // The image declares all 21 system-core keys, and each got a routine.
  EXPECT_EQ(systemKeys, 21u);
}

TEST(ScriptLibFrame, OfTwoUnitsBindingOneKeyTheHigherOrderNumberWins) {
  World w;
  Machine m(w);
  // Which<7> comes from the unit with order 7.
  EXPECT_EQ(m.Call(u"Which[0]").Int, 7);
}

TEST(ScriptLibFrame, AnUnboundExternalRaisesOnlyWhenCalled) {
  World w;
  Machine m(w);
  // Nothing is reported at load, though Foo[0] has no binding.
  EXPECT_TRUE(m.errors.empty());
  m.Call(u"Foo[0]");
  EXPECT_EQ(m.LastError(), "EQelUnassignedMethod: External Method \"System.Math.Foo[0]\" is not assigned");
}

TEST(ScriptLibFrame, ReceiversAreCheckedAndHostObjectsKeepOneReference) {
  World w;
  Machine m(w);
  TWidget widget, peer;
  widget.Value = 5;
  widget.PeerObject = &peer;
  // Gives the script a handle to a test-owned object; the object's lifetime stays with the test.
  const std::uint32_t h = QelHostHandle(m.Data(), &widget, kWidgetClass);
  EXPECT_EQ(m.Call(u"TWidget.Twice[0]", {Machine::Obj(h)}).Int, 10);
  m.Call(u"TWidget.|SetValue[0]", {Machine::Obj(h), TQelCallArg::Int32(8)});
  EXPECT_EQ(widget.Value, 8);
  EXPECT_EQ(m.Call(u"TWidget.|GetValue[0]", {Machine::Obj(h)}).Int, 8);
  // Value is now 8, and the adapter adds 1, so the text is "9".
  EXPECT_EQ(m.Call(u"TWidget.Adapted[0]", {Machine::Obj(h), TQelCallArg::Int32(1)}).Text, u"9");
  // The same object reaches the script as the same reference, every time.
  const std::uint32_t p1 = m.Word(u"TWidget.Peer[0]", {Machine::Obj(h)});
  const std::uint32_t p2 = m.Word(u"TWidget.Peer[0]", {Machine::Obj(h)});
  EXPECT_NE(p1, 0u);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(m.Data().HostRef(p1).Object, &peer);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  TGadget gadget;
  // Two bad receivers: nil, and a live object of another host class.
  const struct {
    const char* name;
    std::uint32_t receiver;
    const char* error;
  } faults[] = {
      {"nil", 0, "EQelNullReferenceError: Null reference"},
      {"another host class", m.Data().HandleOfHostObject(&gadget, &kGadgetClass),
       "EInvalidCast: TGadget can not be casted to TWidget"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    m.errors.clear();
    m.Call(u"TWidget.Twice[0]", {Machine::Obj(f.receiver)});
    EXPECT_EQ(m.LastError(), f.error);
  }
  // The host frees its object while the script still holds it.
  auto gone = std::make_unique<TWidget>();
  const std::uint32_t stale = QelHostHandle(m.Data(), gone.get(), kWidgetClass);
  gone.reset();
  m.errors.clear();
  m.Call(u"TWidget.Twice[0]", {Machine::Obj(stale)});
  ASSERT_EQ(m.errors.size(), 1u);
  // rfind at 0 checks that the error starts with the class name; the rest of the message is not
  // fixed.
  EXPECT_EQ(m.LastError().rfind("EQelRunTimeError", 0), 0u) << m.LastError();
}

TEST(ScriptLibFrame, ScriptHandlersCatchReceiverFaults) {
  World w;
  // A nil receiver passed to a key no row declares; it is bound to row 0's native after loading.
  w.Guard(u"NilReceiver", [&] { w.GuardedCall(u"TWidget.Twice[1]", kLib, {0}, qvInteger, qvObject); });
  Machine m(w);
  // Bound by hand: the guard's key is its own.
  m.Access().SetMethod(u"TWidget.Twice[1]", kLib, m.pe->AddRoutine(kLibRows[0].Make()));
  const Machine::Caught c = m.Guard(u"NilReceiver");
  EXPECT_EQ(c.Class, u"ENullReference");
  EXPECT_EQ(c.Message, u"Null reference");
  // The handler caught the fault, so nothing reached OnError.
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptLibFrame, VarOutAndRecordArgumentsAreCopiedBack) {
  World w;
  Machine m(w);
  TQelRunTimeClasses& classes = m.rt.MainContext()->Classes();
  const TQelMetaEntry* pairMeta = m.pe->Metas().GetItem(w.pairType);
  // Allocates the record in the script heap with TPair's layout and sets its integer to 21; the
  // test frees it at the end.
  TQelAddr pair = classes.CreateRecord(pairMeta, *m.pe);
  *m.Data().Heap().At<std::int32_t>(pair) = 21;
  std::int32_t n = 1;
  std::u16string s = u"in";
  // References point at test locals; their new values show that var arguments are copied back
  // after the native returns.
  m.Call(u"Exchange[0]", {TQelCallArg::Ref(&n), TQelCallArg::Ref(&s), TQelCallArg::Ref(&pair)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(n, 2);
  EXPECT_EQ(s, u"out in");
  EXPECT_EQ(*m.Data().Heap().At<std::int32_t>(pair), 42);
  classes.FreeRecord(pair);
}

TEST(ScriptLibFrame, EightBitTextsReachNativesAsTheirText) {
  World w;
  Machine m(w);
  // A UTF8String argument decoded as UTF-8, not as the ANSI code page.
  EXPECT_EQ(m.Call(u"Echo[0]", {TQelCallArg::Text(u"caf\u00e9")}).Text, u"caf\u00e9");
  // "é" is two bytes in UTF-8, so the native got UTF-8 bytes.
  EXPECT_EQ(m.Call(u"ByteCount[0]", {TQelCallArg::Text(u"\u00e9")}).Int, 2);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Modules -----------------------------------------------------------------------------------------

TEST(ScriptLibModules, TablesHaveTheirRowsAndNoKeyTwice) {
  // Expected number of method, class and exception rows for each library table.
  const struct {
    const char* name;
    const TQelModuleTable& table;
    std::size_t keys, classes, exceptions;
  } tables[] = {
      {"exceptions", uQelIncExceptions::Table, 0, 0, 3},
      {"script exceptions", uQelIncScriptExceptions::Table, 0, 0, 18},
      {"system core", uQelSystemUnit::Table, 21, 2, 0},
  };
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.table.Methods.size(), t.keys);
    EXPECT_EQ(t.table.Classes.size(), t.classes);
    EXPECT_EQ(t.table.Exceptions.size(), t.exceptions);
    std::set<std::u16string> keys;
    for (const TQelMethodRow& row : t.table.Methods) {
      std::u16string lower(row.Key);
      // Keys match in any case, so the check folds ASCII letters to lower case: keys differing
      // only in case would collide at bind time.
      for (char16_t& c : lower) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
      EXPECT_TRUE(keys.insert(lower).second) << EncodeUTF8(row.Key);
    }
  }
  // The rows whose natives define nil themselves.
  std::set<std::u16string> nil;
  // Rows flagged NilReceiver get a nil receiver passed to their native, which answers for nil
  // itself: ClassName gives "", ClassType 0, and Free does nothing.
  for (const TQelMethodRow& row : uQelSystemUnit::Table.Methods)
    if (row.NilReceiver) nil.insert(std::u16string(row.Key));
  EXPECT_EQ(nil, (std::set<std::u16string>{u"TExternalObject.Free[0]", u"TExternalObject.ClassName[0]",
                                            u"TExternalObject.ClassType[0]", u"TExternalObject.IsClassType[0]"}));
}

TEST(ScriptLibModules, RegistrationHoldsEveryLibraryUnitOnce) {
  RegisterAll();
  TQelUnitManager& units = TQelUnitManager::Instance();
  const std::int32_t count = units.Count();
  QelRegisterScriptLibrary();
  // The count is taken after RegisterAll, so a repeated library registration must not add units.
  EXPECT_EQ(units.Count(), count) << "a second call adds nothing";
  // Each unit of the table, with its module name and order number.
  std::multiset<std::pair<std::u16string, std::int32_t>> registered, expected;
  // Pairs of module name and order number; each library pair must appear at least as often as the
  // library lists it.
  for (std::int32_t i = 0; i < units.Count(); ++i)
    registered.insert({units.GetUnit(i)->GetModuleName(0), units.GetUnit(i)->OrderNumber});
  for (const TQelLibraryUnit& u : QelScriptLibraryUnits()) expected.insert({std::u16string(u.Module), u.Order});
  for (const auto& e : expected)
    EXPECT_GE(registered.count(e), expected.count(e)) << EncodeUTF8(e.first) << " " << e.second;
  // The manager keeps its units in non-decreasing order number.
  for (std::int32_t i = 1; i < units.Count(); ++i)
    EXPECT_LE(units.GetUnit(i - 1)->OrderNumber, units.GetUnit(i)->OrderNumber);
  // Every library unit hands out its interface text.
  for (std::int32_t i = 0; i < units.Count(); ++i) {
    const TQelManagedUnit* u = units.GetUnit(i);
    if (expected.count({u->GetModuleName(0), u->OrderNumber})) {
      // A unit's source must contain its own "unit <module>;" heading.
      EXPECT_NE(u->GetUnitSource(0).find(u"unit " + u->GetModuleName(0) + u";"), std::u16string::npos)
          << EncodeUTF8(u->GetModuleName(0));
    }
  }
}

// The threading modules' texts declare their types, each at its module's order
// number (several texts share a module; the order tells them apart).
TEST(ScriptLibModules, ThreadingTextsDeclareTheirTypesAtTheirOrder) {
  RegisterAll();
  // Order number of units registered without an explicit order.
  constexpr std::int32_t kDefault = TQelManagedUnit::kDefaultOrder;
  const struct {
    const char16_t* module;
    std::int32_t order;
    std::vector<std::u16string> types;
  } rows[] = {
      {u"System.Threading.Tasks", 0, {u"TCancellationToken", u"EOperationCanceled", u"TTaskStatus", u"TTaskProc", u"TTask"}},
      {u"System.Threading", 0,
       {u"TExecutionContext", u"TThread", u"ThreadState", u"ThreadPriority", u"ThreadAffinity", u"EThreadException",
        u"EThreadTerminate"}},
      {u"System.Threading", 3, {u"Interlocked"}},
      {u"System.Threading", 4,
       {u"TInvokation", u"TNotifyInvokation", u"TActionInvokation", u"TInvokationManager", u"EInvokationException",
        u"TThreadExtension"}},
      {u"System.Threading", 5, {u"TNotifyEventHelper", u"TActionEventHelper", u"TThreadPool"}},
      {u"System.Threading", kDefault,
       {u"TSynchronizeObject", u"TWaitResult", u"TEvent", u"TCriticalSection", u"TMutex", u"Monitor"}},
      {u"System.Collections.Concurrent", kDefault,
       {u"TConcurrentOrderedList", u"TConcurrentOrderedListEnumerator", u"TConcurrentQueue", u"TConcurrentStack",
        u"TConcurrentObjectQueue", u"TConcurrentList"}},
      {u"System.IO.Streams.Concurrent", kDefault,
       {u"TAsyncStream", u"TAsyncStreamEvent", u"TAsyncStreamRequest", u"TConcurrentStream"}},
      {u"System.Collections", 2, {u"TThreadOrderedList", u"TLockedAccess"}},
      {u"System.Threading.Tasks", 100, {u"ThreadPool", u"TTaskContinuation"}},
      {u"System", kDefault, {u"TFiber", u"Fiber"}},
  };
  TQelUnitManager& units = TQelUnitManager::Instance();
  for (const auto& row : rows) {
    // Texts that share a module and order are joined, so a type may be declared in any of them.
    std::u16string texts;  // every text of the module at that order
    for (std::int32_t i = 0; i < units.Count(); ++i)
      if (units.GetUnit(i)->GetModuleName(0) == row.module && units.GetUnit(i)->OrderNumber == row.order)
        texts += units.GetUnit(i)->GetUnitSource(0);
    for (const std::u16string& type : row.types)
      EXPECT_NE(texts.find(u"\n  " + type + u" = "), std::u16string::npos)
          << EncodeUTF8(row.module) << " " << row.order << ": " << EncodeUTF8(type);
  }
}

// System core ---------------------------------------------------------------------------------------

TEST(SystemCore, ObjectQueriesAndTheirNilCases) {
  World w;
  Machine m(w);
  // The nil receiver cases answer without an error: an empty name and a zero class.
  EXPECT_EQ(m.Call(u"TExternalObject.ClassName[0]", {Machine::Obj(0)}).Text, u"");
  EXPECT_EQ(m.Call(u"TExternalObject.ClassType[0]", {Machine::Obj(0)}).Int, 0);
  const std::uint32_t object = m.Word(u"TExternalObject.Create[0]");
  ASSERT_NE(object, 0u);
  EXPECT_EQ(m.Call(u"TExternalObject.ClassName[0]", {Machine::Obj(object)}).Text, u"TObject");
  const std::uint32_t cls = m.Word(u"TExternalObject.ClassType[0]", {Machine::Obj(object)});
  EXPECT_NE(cls, 0u);
  EXPECT_EQ(cls, m.Word(u"TExternalObject.ClassType[0]", {Machine::Obj(object)}));
  // An object is of its own class; with a nil class the answer is 0, not an error.
  EXPECT_EQ(m.Call(u"TExternalObject.IsClassType[0]", {Machine::Obj(object), Machine::Ptr(cls)}).Int, 1);
  EXPECT_EQ(m.Call(u"TExternalObject.IsClassType[0]", {Machine::Obj(object), Machine::Ptr(0)}).Int, 0);
  const std::uint32_t persistent = m.Word(u"TPersistent.Create[0]");
  const std::uint32_t persistentClass = m.Word(u"TExternalObject.ClassType[0]", {Machine::Obj(persistent)});
  // TPersistent descends from TObject, so a persistent object is of the TObject class, but a plain
  // object is not a TPersistent.
  EXPECT_EQ(m.Call(u"TExternalObject.IsClassType[0]", {Machine::Obj(persistent), Machine::Ptr(cls)}).Int, 1);
  EXPECT_EQ(m.Call(u"TExternalObject.IsClassType[0]", {Machine::Obj(object), Machine::Ptr(persistentClass)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // Script-made objects are freed; a second Free is a script error.
  m.Call(u"TExternalObject.Free[0]", {Machine::Obj(object)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  EXPECT_EQ(m.Data().HostObject(object), nullptr);
  // The object was already freed, so this second Free is reported, while Free of nil below adds no
  // error.
  m.Call(u"TExternalObject.Free[0]", {Machine::Obj(object)});
  EXPECT_EQ(m.errors.size(), 1u);
  m.Call(u"TExternalObject.Free[0]", {Machine::Obj(0)});
  EXPECT_EQ(m.errors.size(), 1u) << "Free of nil does nothing";
  // A host-owned object stays the host's.
  TWidget widget;
  const std::uint32_t owned = QelHostHandle(m.Data(), &widget, kWidgetClass);
  m.Call(u"TExternalObject.Free[0]", {Machine::Obj(owned)});
  // Free refuses an object the host owns, and the handle still resolves to the widget.
  EXPECT_EQ(m.LastError(), "EInvalidPointer: Invalid pointer operation");
  EXPECT_EQ(m.Data().HostRef(owned).Object, &widget);
  // Releases the persistent object made above.
  m.Call(u"TExternalObject.Free[0]", {Machine::Obj(persistent)});
}

TEST(SystemCore, ClassQueriesReadTheImageAndTheRegisteredClasses) {
  World w;
  Machine m(w);
  const std::int32_t root = m.Index(u"TObject"), exception = m.Index(u"EException"), persistent = m.Index(u"TPersistent");
  // Class queries take a meta index and the runtime handle as a pointer.
  auto call = [&](const std::u16string& key, std::int32_t cls) {
    return m.Call(key, {TQelCallArg::Int32(cls), m.RunTimeArg()});
  };
  for (const char16_t* type : {u"TClass", u"TExternalClass"}) {
    const std::u16string t = type;
    // The root class reports itself as its parent and says it has none.
    EXPECT_EQ(call(t + u"._GetParentClass[0]", root).Int, root);
    EXPECT_EQ(call(t + u"._GetHasParentClass[0]", root).Int, 0);
    EXPECT_EQ(call(t + u"._GetParentClass[0]", exception).Int, root);
    EXPECT_EQ(call(t + u"._GetHasParentClass[0]", exception).Int, 1);
    EXPECT_EQ(call(t + u"._GetUnitName[0]", exception).Text, u"System");
    EXPECT_EQ(call(t + u"._GetClassName[0]", exception).Text, u"EException");
    EXPECT_EQ(call(t + u"._GetDescription[0]", exception).Text, u"about EException");
  }
  EXPECT_EQ(call(u"TExternalClass._GetNativeClassName[0]", persistent).Text, u"TPersistent");
  // The handle returned resolves to the registered native class of TPersistent.
  const std::uint32_t native = static_cast<std::uint32_t>(call(u"TExternalClass._GetNativeObject[0]", persistent).Int);
  EXPECT_EQ(QelHostClassOfHandle(m.Data(), native), &QelSystemClasses::Persistent);
  EXPECT_EQ(call(u"TExternalClass._GetNativeObject[0]", m.Index(u"TUnregistered")).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // An unregistered subclass answers with its registered ancestor.
  auto sub = std::make_shared<TPersistent>();
  sub->HostClass = &kSubPersistent;
  const std::uint32_t object = m.Data().KeepHostObject(sub);
  EXPECT_EQ(m.Call(u"TExternalObject._GetScriptClassType[0]", {Machine::Obj(object), m.RunTimeArg()}).Int, persistent);
  EXPECT_EQ(m.Call(u"TPersistent.GetNamePath[0]", {Machine::Obj(object)}).Text, u"TSubPersistent");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  const struct {
    const char* name;
    std::function<void()> call;
    const char* error;
  } faults[] = {
      {"nil instance", [&] { m.Call(u"TExternalObject._GetScriptClassType[0]", {Machine::Obj(0), m.RunTimeArg()}); },
       "EQelNullReferenceError: The given class instance is not assigned"},
      {"unregistered class", [&] { call(u"TExternalClass._GetNativeClassName[0]", m.Index(u"TUnregistered")); },
       "EQelRunTimeCallError: The given class type System.TUnregistered is not registered"},
      {"no meta entry", [&] { call(u"TClass._GetClassName[0]", 100000); },
       "EQelRunTimeError: Given meta information is not available"},
      {"assign from a class that cannot copy",
       [&] { m.Call(u"TPersistent.Assign[0]", {Machine::Obj(m.Word(u"TPersistent.Create[0]")), Machine::Obj(object)}); },
       "EConvertError: A TSubPersistent can not be assigned to a TPersistent"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    m.errors.clear();
    f.call();
    EXPECT_EQ(m.LastError(), f.error);
  }
}

// Exceptions ----------------------------------------------------------------------------------------

TEST(ScriptExceptions, HostFailuresReachHandlersAsTheirScriptClasses) {
  World w;
  // Divides 1 by 0 through a native bound to the guard's own key.
  w.Guard(u"NativeDivide", [&] { w.GuardedCall(u"Divide[1]", kLib, {1, 0}, qvInteger); });
  // The same division done in bytecode, to show that both paths raise the same script class.
  w.Guard(u"ScriptDivide", [&] {
    w.b.Emit(ocPushIntA, 1);
    w.b.Emit(ocPushIntA, 0);
    w.b.Emit(ocOperate, qoDivide);
  });
  w.Guard(u"Convert", [&] { w.GuardedCall(u"Parse[1]", kLib, {}, qvInteger); });
  // The argument -256 goes as a pointer, so Poke reaches address FFFFFF00.
  w.Guard(u"Outside", [&] { w.GuardedCall(u"Poke[0]", kLib, {-256}, 0, qvPointer); });
  // Never bound: calling it raises inside the script, where the handler can catch it.
  w.Guard(u"Unbound", [&] { w.GuardedCall(u"Missing[0]", kLib, {}, 0); });
  w.Guard(u"InOut", [&] { w.GuardedCall(u"RaiseInOut[1]", kLib, {}, 0); });
  Machine m(w);
  // The guards' own keys, bound to the rows' natives.
  auto bind = [&](const char16_t* key, std::size_t row) {
    m.Access().SetMethod(key, kLib, m.pe->AddRoutine(kLibRows[row].Make()));
  };
  bind(u"Divide[1]", 5);
  bind(u"RaiseInOut[1]", 7);
  // The guard pushes no text: Parse of a word that is no number, as a routine of its own.
  m.Access().SetMethod(u"Parse[1]", kLib,
                       m.pe->AddRoutine(QelNative(std::function<std::int32_t()>([] { return Parse(u"seven"); }))));

  const struct {
    const char16_t* guard;
    const char16_t* cls;
    const char16_t* message;  // nil: not checked
    const char16_t* ancestor;
  } cases[] = {
      {u"NativeDivide", u"EDivisionByZero", u"Division by zero", u"EIntError"},
      {u"ScriptDivide", u"EDivisionByZero", u"Division by zero", u"EIntError"},
      {u"Convert", u"EConvertError", u"'seven' is not a valid integer value", u"EExternalException"},
      {u"Outside", u"EAccessViolation", u"Access violation at address FFFFFF00", u"EExternalException"},
      {u"Unbound", u"EMethodNotAssigned", nullptr, u"ENullReference"},
      {u"InOut", u"EUnknownException", u"File not found", u"EExternalException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodeUTF8(c.guard));
    const Machine::Caught caught = m.Guard(c.guard);
    EXPECT_EQ(caught.Class, c.cls);
    if (c.message) {
      EXPECT_EQ(caught.Message, c.message);
    }
    ASSERT_NE(caught.Meta, nullptr);
    // The caught class must descend from the expected ancestor in the image's hierarchy.
    EXPECT_TRUE(m.Access().InheritsFrom(m.Class(c.ancestor), caught.Meta, false));
  }
  // The EUnknownException keeps the name of the host exception it replaced.
  EXPECT_EQ(m.Guard(u"InOut").HostName, u"EInOutError");
  EXPECT_EQ(m.Guard(u"Unbound").Message, u"External Method \"Test.Lib.Missing[0]\" is not assigned");
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // After both registrars: the host's EExternalException and the root class.
  TQelRegisteredClassLib& lib = m.Access().ExceptionClassLib();
  // The script EExternalException maps to the host's class; EUnknownException maps only to the
  // root.
  EXPECT_EQ(lib.GetNativeClass(m.Class(u"EExternalException")), &QelHostClasses::ExternalException);
  EXPECT_EQ(lib.GetNativeClass(m.Class(u"EUnknownException")), &QelHostClasses::Object);
}

TEST(ScriptExceptions, AProgramWithoutTheClassesLosesOnlyTheMappings) {
  // With the classes in "Other", no exception class is mapped, yet natives still run.
  World w(kLib, u"Other");
  w.Guard(u"NativeDivide", [&] { w.GuardedCall(u"Divide[1]", kLib, {1, 0}, qvInteger); });
  Machine m(w);
  m.Access().SetMethod(u"Divide[1]", kLib, m.pe->AddRoutine(kLibRows[5].Make()));
  EXPECT_EQ(m.Access().ExceptionClassLib().Count(), 0);
  EXPECT_EQ(m.Call(u"Divide[0]", {TQelCallArg::Int32(9), TQelCallArg::Int32(3)}).Int, 3);
  const Machine::Caught caught = m.Guard(u"NativeDivide");
  // The exception still reaches the handler, but as an object with no script class.
  EXPECT_EQ(caught.Meta, nullptr) << "no class: the handler sees nil";
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

TEST(ScriptExceptions, MachineFaultsNameTheRunTimeLibraryClasses) {
  const struct {
    std::function<void()> raise;
    const TQelNativeClass* host;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, &QelHostClasses::OutOfMemory},
      {[] { throw EQelRunTimeError("Out of memory"); }, &QelHostClasses::OutOfMemory},
      {[] { throw EQelDivByZero(); }, &QelHostClasses::DivByZero},
      {[] { throw EQelIntOverflow(); }, &QelHostClasses::IntOverflow},
      {[] { throw EQelRunTimeError("Access violation at address 00000000"); }, &QelHostClasses::AccessViolation},
      {[] { throw EQelRunTimeError("Invalid pointer operation"); }, &QelHostClasses::InvalidPointer},
      {[] { throw EQelRunTimeError("Something else"); }, &QelHostClasses::RunTimeError},
      {[] { throw EConvertError("x"); }, &QelHostClasses::ConvertError},
      {[] { throw ERangeError("x"); }, &QelHostClasses::RangeError},
  };
  // QelHostClassOf picks a host class from the exception's type, and from the message for
  // EQelRunTimeError: "Out of memory", an access violation and "Invalid pointer operation" each
  // get their own class; any other message gets RunTimeError.
  for (const auto& c : cases) {
    try {
      c.raise();
    } catch (const std::exception& e) {
      EXPECT_EQ(QelHostClassOf(e), c.host) << c.host->Name;
    }
  }
  // Integer errors under EIntError, float errors under EMathError, all under the root.
  EXPECT_TRUE(QelHostClasses::RangeError.InheritsFrom(&QelHostClasses::IntError));
  EXPECT_TRUE(QelHostClasses::ZeroDivide.InheritsFrom(&QelHostClasses::MathError));
  for (const TQelNativeClass* c : {&QelHostClasses::Exception, &QelHostClasses::InvalidCast, &kWidgetClass})
    EXPECT_TRUE(c->InheritsFrom(&QelHostClasses::Object)) << c->Name;
  // The minimum integer divided by -1 has no int32 result, so QelIntDiv raises EIntOverflow.
  EXPECT_THROW(QelIntDiv(std::numeric_limits<std::int32_t>::min(), -1), EIntOverflow);
  // QelIntMod returns 0 for this pair, which overflows as a division.
  EXPECT_EQ(QelIntMod(std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}), 0);
}
