/*
 * Implements the host side of module System's core: the TPersistent copy protocol, the mapping
 * between host class descriptors and the handles scripts hold for them, and the native routines
 * behind TExternalObject, TClass and TExternalClass. Class queries take a run-time handle, reach
 * its TQelRunAccess and read metadata entries by index, raising when any link is missing. kMethods
 * and kClasses pair script names with these routines and host classes. Table bundles them, and
 * RegisterScriptUnit hands the unit to the manager with BindMethods and BindClasses as its binding
 * callbacks.
 */
#include "Engine/scriptlib/QelSystemUnit.h"

#include "Engine/scriptlib/QelIncExceptions.h"
#include "Engine/scriptlib/QelLibSources.h"
#include "Engine/qel/QelRunTime.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace QelSystemClasses {
const TQelNativeClass Persistent{"TPersistent", &QelHostClasses::Object};
const TQelNativeClass ClassReference{"TClassReference", &QelHostClasses::Object};
}  // namespace QelSystemClasses

// Persistent objects -----------------------------------------------------------------------

void TPersistent::Assign(TPersistent* source) {
  // AssignError does not return, so a nil source never reaches the dereference below; for a plain
  // TPersistent the message reads "A nil can not be assigned to a TPersistent".
  if (!source) AssignError(nullptr);
  // Double dispatch: the source decides whether it can write itself into this object. With neither
  // side overriding, the base AssignTo calls dest->AssignError(source), so the error names the
  // source class first and the destination second.
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  const std::string from = source ? source->HostClass->Name : "nil";
  throw EConvertError("A " + from + " can not be assigned to a " + HostClass->Name);
}

std::u16string TPersistent::GetNamePath() const { return DecodeUTF8(HostClass->Name); }

// Host class references ----------------------------------------------------------------------

std::uint32_t QelHostClassHandle(TQelExecutionData& data, const TQelNativeClass* hostClass) {
  // Host classes are constants that never go: their handles are never forgotten.
  return hostClass ? data.HandleOfHostObject(const_cast<TQelNativeClass*>(hostClass), &QelSystemClasses::ClassReference)
                   : 0;
}

const TQelNativeClass* QelHostClassOfHandle(TQelExecutionData& data, std::uint32_t handle) {
  if (!handle) return nullptr;
  // QelReceiver checks the handle against ClassReference, so an object handle is rejected rather
  // than read as a class descriptor.
  return static_cast<const TQelNativeClass*>(QelReceiver(data, handle, QelSystemClasses::ClassReference).Object);
}

namespace uQelSystemUnit {

namespace {

using D = TQelExecutionData;
using U32 = std::uint32_t;
using I32 = std::int32_t;
constexpr std::u16string_view kSystem = u"System";

// The host class of any host object; nil for nil.
const TQelNativeClass* ClassOfObject(D& d, U32 object) {
  return object ? QelReceiver(d, object, QelHostClasses::Object).HostClass : nullptr;
}

// Run-time handles are resolved with kind hkRunTime. A 0 handle raises before any lookup, so every
// class query below fails at once when no run time is passed.
TQelRunTime& RunTime(D& d, U32 handle) {
  if (!handle) throw EQelNullReferenceError("Script runtime not assigned");
  return *static_cast<TQelRunTime*>(d.Handles().Get(handle, hkRunTime));
}
TQelRunAccess& Access(D& d, U32 runTime) {
  TQelRunAccess* access = RunTime(d, runTime).GetRunAccess();
  if (!access) throw EQelRunTimeError("Given meta information is not available");
  return *access;
}
const TQelMetaEntry& Meta(TQelRunAccess& access, I32 index) {
  const TQelMetaEntry* e = access.Image().Metas().GetItem(index);
  if (!e) throw EQelRunTimeError("Given meta information is not available");
  return *e;
}

bool IsFallbackClass(const TQelMetaEntry* e) {
  return SameName(e->Name(), u"EUnknownException") && SameName(e->UnitName(), u"System");
}

// Script class of a host class: exact, else the nearest registered ancestor;
// the exception catch-all does not count.
I32 ScriptClassOf(TQelRunAccess& access, const TQelNativeClass* host) {
  // Walks from the given host class up through Parent. At each level it scans the class library
  // from the last entry to the first, so a later registration of the same host class wins. Entries
  // mapped to System.EUnknownException are skipped, letting the search reach a real ancestor.
  // Example: for host class C with parent B where only B is registered, the pass for C finds
  // nothing and the pass for B returns B's script-class index. If no level matches, the result is
  // 0.
  const TQelRegisteredClassLib& lib = access.ClassLib();
  for (const TQelNativeClass* c = host; c; c = c->Parent)
    for (I32 i = lib.Count() - 1; i >= 0; --i) {
      const TQelRegisteredClassLib::TEntry* e = lib.GetItem(i);
      if (e->HostClass == c && !IsFallbackClass(e->ScriptClass)) return access.IndexOfMeta(e->ScriptClass);
    }
  return 0;
}

// Only objects the execution data owns are released; any other nonzero handle ends in an
// exception, either from HostRef or as EInvalidPointer.
void Free(D& d, U32 object) {
  if (!object) return;
  if (d.HostObject(object)) {
    d.ReleaseHostObject(object);
    return;
  }
  // Raises for a stale handle (a second Free); a live one is the host's own.
  d.HostRef(object);
  throw EInvalidPointer("Invalid pointer operation");
}

std::u16string ClassName(D& d, U32 object) {
  const TQelNativeClass* c = ClassOfObject(d, object);
  return c ? DecodeUTF8(c->Name) : std::u16string();
}

// A nil object gives a null class, which QelHostClassHandle turns into 0.
U32 ClassType(D& d, U32 object) { return QelHostClassHandle(d, ClassOfObject(d, object)); }

bool IsClassType(D& d, U32 object, U32 hostClass) {
  if (!object || !hostClass) return false;
  const TQelNativeClass* wanted = QelHostClassOfHandle(d, hostClass);
  const TQelNativeClass* c = ClassOfObject(d, object);
  // Exact match first, then ancestry; a 0 object or class handle has already returned false.
  return c == wanted || c->InheritsFrom(wanted);
}

I32 GetScriptClassType(D& d, U32 object, U32 runTime) {
  if (!object) throw EQelNullReferenceError("The given class instance is not assigned");
  return ScriptClassOf(Access(d, runTime), ClassOfObject(d, object));
}

std::u16string GetUnitName(D& d, I32 cls, U32 runTime) { return Meta(Access(d, runTime), cls).UnitName(); }
std::u16string GetClassName(D& d, I32 cls, U32 runTime) { return Meta(Access(d, runTime), cls).Name(); }
std::u16string GetDescription(D& d, I32 cls, U32 runTime) { return Meta(Access(d, runTime), cls).Description; }
I32 GetParentClass(D& d, I32 cls, U32 runTime) {
  TQelRunAccess& access = Access(d, runTime);
  const TQelMetaEntry* parent = access.GetParentClass(&Meta(access, cls));
  // A class without a parent returns its own index, so only GetHasParentClass tells a root from a
  // child.
  return parent ? access.IndexOfMeta(parent) : cls;
}
bool GetHasParentClass(D& d, I32 cls, U32 runTime) {
  TQelRunAccess& access = Access(d, runTime);
  return access.GetParentClass(&Meta(access, cls)) != nullptr;
}
U32 GetNativeObject(D& d, I32 cls, U32 runTime) {
  TQelRunAccess& access = Access(d, runTime);
  // Gives 0 when the class library holds no host class for the entry, since QelHostClassHandle
  // maps nil to 0.
  return QelHostClassHandle(d, access.ClassLib().GetNativeClass(&Meta(access, cls)));
}
std::u16string GetNativeClassName(D& d, I32 cls, U32 runTime) {
  TQelRunAccess& access = Access(d, runTime);
  const TQelMetaEntry& e = Meta(access, cls);
  const TQelNativeClass* host = access.ClassLib().GetNativeClass(&e);
  // Unlike GetNativeObject, an unregistered class raises, naming it as Unit.Name.
  if (!host)
    throw EQelRunTimeCallError("The given class type " + EncodeUTF8(e.UnitName()) + "." + EncodeUTF8(e.Name()) +
                               " is not registered");
  return DecodeUTF8(host->Name);
}

template <auto F>
std::unique_ptr<TQelNativeRoutine> Logic() {
  return QelNativeOnData(std::function(F));
}

// TClass and TExternalClass rows share the same routines, so both script class kinds answer
// metadata queries alike. TPersistent's Assign and GetNamePath are forwarded with row kind
// VirtualCall.
constexpr TQelMethodRow kMethods[] = {
    QelConstructor<TQelHostObject>(u"TExternalObject.Create[0]"),
    QelLogic(u"TExternalObject.Free[0]", Logic<Free>, true),
    QelLogic(u"TExternalObject.ClassName[0]", Logic<ClassName>, true),
    QelLogic(u"TExternalObject.ClassType[0]", Logic<ClassType>, true),
    QelLogic(u"TExternalObject.IsClassType[0]", Logic<IsClassType>, true),
    QelLogic(u"TExternalObject._GetScriptClassType[0]", Logic<GetScriptClassType>),
    QelLogic(u"TClass._GetUnitName[0]", Logic<GetUnitName>),
    QelLogic(u"TExternalClass._GetUnitName[0]", Logic<GetUnitName>),
    QelLogic(u"TClass._GetClassName[0]", Logic<GetClassName>),
    QelLogic(u"TExternalClass._GetClassName[0]", Logic<GetClassName>),
    QelLogic(u"TClass._GetParentClass[0]", Logic<GetParentClass>),
    QelLogic(u"TExternalClass._GetParentClass[0]", Logic<GetParentClass>),
    QelLogic(u"TClass._GetHasParentClass[0]", Logic<GetHasParentClass>),
    QelLogic(u"TExternalClass._GetHasParentClass[0]", Logic<GetHasParentClass>),
    QelLogic(u"TClass._GetDescription[0]", Logic<GetDescription>),
    QelLogic(u"TExternalClass._GetDescription[0]", Logic<GetDescription>),
    QelLogic(u"TExternalClass._GetNativeObject[0]", Logic<GetNativeObject>),
    QelLogic(u"TExternalClass._GetNativeClassName[0]", Logic<GetNativeClassName>),
    QelConstructor<TPersistent>(u"TPersistent.Create[0]"),
    QelForward<&TPersistent::Assign>(u"TPersistent.Assign[0]", TQelRowKind::VirtualCall),
    QelForward<&TPersistent::GetNamePath>(u"TPersistent.GetNamePath[0]", TQelRowKind::VirtualCall),
};

constexpr TQelClassRow kClasses[] = {
    {&QelHostClasses::Object, u"TExternalObject"},
    {&QelSystemClasses::Persistent, u"TPersistent"},
};

}  // namespace

const TQelModuleTable Table{kSystem, kMethods, kClasses, {}};

std::u16string_view GetScriptSource() { return QelLibSources::SystemCore; }
void BindMethods(TQelRunAccess& access) { QelBindMethodTable(access, Table); }
void BindClasses(TQelRunAccess& access) { QelBindClassTable(access, Table); }

// Registered at order 0 of module System with the SystemCore text. The fifth slot is null here, as
// it is in SourceUnit.
void RegisterScriptUnit() { QelRegisterUnit({kSystem, 0, GetScriptSource(), BindMethods, nullptr, BindClasses}); }

}  // namespace uQelSystemUnit

}  // namespace vesk
