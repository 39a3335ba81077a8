// "Vesk.System.Types": typed properties, component objects, the component
// library, queries and resources, a method table of their own bound by the
// module's binder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/renderer/VEResource.h"
#include "Engine/script/ScriptEngine/QelIncCollections.h"
#include "Engine/script/ScriptEngine/QelTryBlock.h"
#include "Engine/script/VEComponent.h"
#include "Engine/script/VEComponentQuery.h"
#include "Engine/script/VEProperty.h"
#include "Engine/script/VEScript.h"
#include "Engine/script/VeskApiFrame.h"
#include "Engine/script/VeskScriptApiTypes.h"
#include "Engine/util/VEStrings.h"
#include "Engine/util/VEVectors.h"

namespace vesk {

namespace VeskApiClasses {
// Each row gives a script-visible class name and its parent row. The script component rows below
// take the prefab rows as their parents.
const TQelNativeClass Property{"TVEProperty", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefab{"TVEComponentPrefab", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabList{"TVEComponentPrefabList", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabObject{"TVEComponentPrefabObject", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabObjectList{"TVEComponentPrefabObjectList", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabObjectLib{"TVEComponentPrefabObjectLib", &QelHostClasses::Object};
const TQelNativeClass ScriptComponent{"TVEScriptComponent", &ComponentPrefab};
const TQelNativeClass ScriptComponentList{"TVEScriptComponentList", &ComponentPrefabList};
const TQelNativeClass ComponentLibrary{"TVEComponentLibrary", &QelHostClasses::Object};
const TQelNativeClass ComponentQueryResult{"TVEComponentQueryResult", &QelHostClasses::Object};
const TQelNativeClass ComponentQuery{"TVEComponentQuery", &QelHostClasses::Object};
// The engine's script holder has no script class: scripts hold it as a handle only.
const TQelNativeClass Script{"TVEScript", &QelHostClasses::Object};
// Resources take the script holder's component-object class as their parent. This matches the C++
// side, where LinkedResources turns the resources it finds into component-object pointers before
// handing them to FillList.
const TQelNativeClass Resource{"TVEResource", &TVEScript::ComponentObjectClass()};
}  // namespace VeskApiClasses

// Specializes TQelHostType so each engine type maps to its class row. TVeskOwned reads that class
// when it wraps a new object, so a script sees the row declared above for that type.
#define VX_HOST_TYPE(Type, Row)                                           \
  template <>                                                             \
  struct TQelHostType<Type> {                                             \
    static const TQelNativeClass& Class() { return VeskApiClasses::Row; } \
  };
VX_HOST_TYPE(TVEProperty, Property)
VX_HOST_TYPE(TVEComponentPrefab, ComponentPrefab)
VX_HOST_TYPE(TVEComponentPrefabList, ComponentPrefabList)
VX_HOST_TYPE(TVEComponentPrefabObject, ComponentPrefabObject)
VX_HOST_TYPE(TVEComponentPrefabObjectList, ComponentPrefabObjectList)
VX_HOST_TYPE(TVEScriptComponent, ScriptComponent)
VX_HOST_TYPE(TVEScriptComponentList, ScriptComponentList)
VX_HOST_TYPE(TVEComponentLibrary, ComponentLibrary)
VX_HOST_TYPE(TVEComponentQueryResult, ComponentQueryResult)
VX_HOST_TYPE(TVEComponentQuery, ComponentQuery)
VX_HOST_TYPE(TVEResource, Resource)
VX_HOST_TYPE(TVEScript, Script)
#undef VX_HOST_TYPE
// Component objects and property lists reach scripts under the script holder's classes.
template <>
struct TQelHostType<TVEComponentObject> {
  // QelHostHandle calls further down also pass ComponentObjectClass directly, so objects handed
  // back from events, finds and queries get this same class.
  static const TQelNativeClass& Class() { return TVEScript::ComponentObjectClass(); }
};
template <>
struct TQelHostType<TVEPropertyList> {
  static const TQelNativeClass& Class() { return TVEScript::PropertyListClass(); }
};

// Quaternions (w first) and points cross as records of their own size.
namespace api_row {
template <>
struct IsRecord<TVEQuaternion> : std::true_type {};
template <>
struct IsRecord<TVEPoint> : std::true_type {};
}  // namespace api_row

namespace veskScriptApiTypes {

namespace {

namespace comp {

using D = TQelExecutionData;
using U32 = std::uint32_t;
using Str = std::string;
using V2 = TGLVectorf2;
using V3 = TGLVectorf3;
using V4 = TGLVectorf4;
using M3 = TGLMatrixf3;
using M4 = TGLMatrixf4;
using Prop = TVEProperty;
using PList = TVEPropertyList;
using SC = TVEScriptComponent;
using SCList = TVEScriptComponentList;
using CO = TVEComponentObject;
using Lib = TVEComponentLibrary;
using Query = TVEComponentQuery;
using Obj = std::shared_ptr<TQelHostObject>;

// Turns a function known at compile time into a native routine that receives the raw execution
// data. The table stores &Native<F> for rows whose function takes D&: event handlers, the query
// callback, SetPreviousQuery and the list-filling finds.
template <auto F>
std::unique_ptr<TQelNativeRoutine> Native() {
  return QelNativeOnData(std::function(F));
}

// A new engine object for the script, made by a host maker.
template <class T>
struct TVeskOwned final : TVeskKeptBase {
  // HostClass comes from the type's TQelHostType row. A TVeskOwned<TVEProperty> therefore reports
  // the Property row. The wrapped object lives as long as the shared wrapper lives.
  explicit TVeskOwned(std::unique_ptr<T> p) : Object(std::move(p)) { HostClass = &TQelHostType<T>::Class(); }
  void* Value() override { return Object.get(); }
  std::unique_ptr<T> Object;
};
// Used by the script-facing makers (From..., Create, Duplicate) so the script holds the only owner
// of the new engine object.
template <class T>
Obj Own(std::unique_ptr<T> p) {
  return std::make_shared<TVeskOwned<T>>(std::move(p));
}

// Object and Pointer values hold the script's word (an object reference or
// a pointer), as linked lists hold their data.
void* AsWord(U32 v) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)); }
// AsWord widens a 32-bit script word to a pointer value, and FromWord narrows it back. A word of
// 0x1234 is stored as pointer value 0x1234 and reads back as 0x1234.
U32 FromWord(const void* p) { return static_cast<U32>(reinterpret_cast<std::uintptr_t>(p)); }

// Properties
Obj FromInt(Str n, std::int64_t v) { return Own(Prop::FromInt(n, v)); }
// Script floats arrive as double and are narrowed to float for storage. For example, 0.1 is kept
// as the nearest float and reads back through GetFloat widened from that float.
Obj FromFloat(Str n, double v) { return Own(Prop::FromFloat(n, static_cast<float>(v))); }
Obj FromBool(Str n, bool v) { return Own(Prop::FromBool(n, v)); }
// Object and Pointer properties store the script's 32-bit word through AsWord, not an engine
// object.
Obj FromObject(Str n, U32 v) { return Own(Prop::FromObject(n, AsWord(v))); }
Obj FromPointer(Str n, U32 v) { return Own(Prop::FromPointer(n, AsWord(v))); }
Obj FromString(Str n, Str v) { return Own(Prop::FromString(n, v)); }
Obj FromVec2(Str n, V2 v) { return Own(Prop::FromVec2(n, v)); }
Obj FromVec3(Str n, V3 v) { return Own(Prop::FromVec3(n, v)); }
Obj FromVec4(Str n, V4 v) { return Own(Prop::FromVec4(n, v)); }
Obj FromQuaternion(Str n, TVEQuaternion v) { return Own(Prop::FromQuaternion(n, v)); }
Obj FromMatrix3(Str n, M3 v) { return Own(Prop::FromMatrix3(n, v)); }
Obj FromMatrix4(Str n, M4 v) { return Own(Prop::FromMatrix4(n, v)); }
Obj FromPoint(Str n, TVEPoint v) { return Own(Prop::FromPoint(n, v)); }
// Makes a property with only a name. Its value is then set through one of the SetAs... rows.
Obj PropCreate(Str n) { return Own(std::make_unique<Prop>(n)); }
// The host's comparison result is returned to the script as is.
std::int32_t PropCompare(Prop& p, Prop& other) { return p.Compare(other); }
void PropAssign(Prop& p, Prop& other) { p.Assign(other); }
// The copy comes back wrapped by Own, so the script owns the duplicate, separate from the
// original.
Obj PropDuplicate(Prop& p) { return Own(p.Duplicate()); }
Str PropName(Prop& p) { return p.Name(); }
std::int64_t GetInt(Prop& p) { return p.AsInt(); }
void SetInt(Prop& p, std::int64_t v) { p.SetInt(v); }
double GetFloat(Prop& p) { return p.AsFloat(); }
// As in FromFloat, the double from the script is narrowed to float before it is stored.
void SetFloat(Prop& p, double v) { p.SetFloat(static_cast<float>(v)); }
bool GetBool(Prop& p) { return p.AsBool(); }
void SetBool(Prop& p, bool v) { p.SetBool(v); }
// Returns the stored word through FromWord, the reverse of SetObject's AsWord.
U32 GetObject(Prop& p) { return FromWord(p.AsObject()); }
void SetObject(Prop& p, U32 v) { p.SetObject(AsWord(v)); }
// Same word round trip as GetObject, for the pointer slot.
U32 GetPointer(Prop& p) { return FromWord(p.AsPointer()); }
void SetPointer(Prop& p, U32 v) { p.SetPointer(AsWord(v)); }
Str GetString(Prop& p) { return p.AsString(); }
void SetString(Prop& p, Str v) { p.SetString(v); }
V2 GetVec2(Prop& p) { return p.AsVec2(); }
void SetVec2(Prop& p, V2 v) { p.SetVec2(v); }
V3 GetVec3(Prop& p) { return p.AsVec3(); }
void SetVec3(Prop& p, V3 v) { p.SetVec3(v); }
V4 GetVec4(Prop& p) { return p.AsVec4(); }
void SetVec4(Prop& p, V4 v) { p.SetVec4(v); }
TVEQuaternion GetQuaternion(Prop& p) { return p.AsQuaternion(); }
void SetQuaternion(Prop& p, TVEQuaternion v) { p.SetQuaternion(v); }
M3 GetMatrix3(Prop& p) { return p.AsMatrix3(); }
void SetMatrix3(Prop& p, M3 v) { p.SetMatrix3(v); }
M4 GetMatrix4(Prop& p) { return p.AsMatrix4(); }
void SetMatrix4(Prop& p, M4 v) { p.SetMatrix4(v); }
TVEPoint GetPoint(Prop& p) { return p.AsPoint(); }
void SetPoint(Prop& p, TVEPoint v) { p.SetPoint(v); }

// OnChanged: the script's pair lives in the handler, found again by its type.
struct TVeskPropertyHandler {
  // The execution data the handler calls back into later. Its address is kept, so the handler
  // depends on it when OnChanged fires.
  D* Data;
  // The script method to call. GetOnChanged reads it back from here.
  TQelNativeMethodPointer Pointer;
  // The property's own script word, passed as the Sender argument.
  U32 Self;
  // The changed property passed in is ignored. The script receives Self instead, tagged as an
  // Object.
  void operator()(Prop&) const { QelCallScriptMethod(*Data, Pointer, {TQelCallArg::Tagged(TQelCallArg::Object, Self)}); }
};
// std::function::target only yields the handler when the stored callable is exactly a
// TVeskPropertyHandler. Any other callable, or none, reads as an empty method pointer.
TQelNativeMethodPointer GetOnChanged(D& d, U32 self) {
  const auto* h = VeskObject<Prop>(d, self)->OnChanged.target<TVeskPropertyHandler>();
  return h ? h->Pointer : TQelNativeMethodPointer{};
}
void SetOnChanged(D& d, U32 self, TQelNativeMethodPointer pointer) {
  Prop& p = *VeskObject<Prop>(d, self);
  // The old handler is dropped first, so a nil pointer (no Code) leaves OnChanged empty rather
  // than keeping the previous script method.
  p.OnChanged = nullptr;
  if (pointer.Code) p.OnChanged = TVeskPropertyHandler{&d, pointer, self};
}

// Property lists
void ListClear(PList& l) { l.Clear(); }
// The host's assign with its clear flag true.
void ListAssign(PList& l, PList& other) { l.Assign(other, true); }
// The duplicate list is owned by the script through Own.
Obj ListDuplicate(PList& l) { return Own(l.Duplicate()); }
Str ListToString(PList& l) { return l.ToString(); }
void ListFromString(PList& l, Str t) { l.FromString(t); }
bool ListHasValue(PList& l, Str n) { return l.HasValue(n); }
// Hands back the host's item pointer for index i as given. Range handling is left to PList::Items.
Prop* ListItems(PList& l, std::int32_t i) { return l.Items(i); }
// Value returns a reference, and the script gets the address of that stored property.
Prop* ListValue(PList& l, Str n) { return &l.Value(n); }
std::int32_t ListCount(PList& l) { return l.Count(); }

// Script components: events go to the one component.
void SCInitialize(SC& c, TVEScript* script, const PList* properties, CO* owner) {
  // The arguments are forwarded unchanged. The owner and properties pointers come straight from
  // the script.
  c.InitializeComponent(script, properties, owner);
}
void SCDestroy(SC& c) { c.DestroyComponent(); }
bool SCSend0(SC& c, Str e) { return c.SendEvent(e); }
// The event arguments go to the component's SendEvent as an array. Here the array holds one
// element; SCSend2 builds an array of two.
bool SCSend1(SC& c, Str e, CO* a) {
  CO* args[] = {a};
  return c.SendEvent(e, args);
}
bool SCSend2(SC& c, Str e, CO* a, CO* b) {
  CO* args[] = {a, b};
  return c.SendEvent(e, args);
}
// A plain field read, matching its FieldRead row. SCSetFromPrefab writes the same field.
bool SCFromPrefab(SC& c) { return c.FromPrefab; }
void SCSetFromPrefab(SC& c, bool v) { c.FromPrefab = v; }
bool SCHasInstance(SC& c) { return c.HasInstance(); }
// The component's instance is exposed to the script as a 32-bit word.
U32 SCInstance(SC& c) { return c.Instance(); }
// OnPrepareProperties(Sender, Properties).
struct TVeskPrepareHandler {
  // Kept for the later callback, as in TVeskPropertyHandler.
  D* Data;
  TQelNativeMethodPointer Pointer;
  // The component's script word, sent as Sender.
  U32 Self;
  // The component passed in is ignored in favour of Self. The list is sent as a handle made from
  // its address under the property-list class, so the script's handler works on the list being
  // prepared.
  void operator()(SC&, PList& properties) const {
    QelCallScriptMethod(*Data, Pointer,
                        {TQelCallArg::Tagged(TQelCallArg::Object, Self),
                         TQelCallArg::Tagged(TQelCallArg::Object, QelHostHandle(*Data, &properties, TVEScript::PropertyListClass()))});
  }
};
TQelNativeMethodPointer GetOnPrepare(D& d, U32 self) {
  // The same target-type check as GetOnChanged. A nil method pointer comes back unless a
  // TVeskPrepareHandler is stored.
  const auto* h = VeskObject<SC>(d, self)->OnPrepareProperties.target<TVeskPrepareHandler>();
  return h ? h->Pointer : TQelNativeMethodPointer{};
}
void SetOnPrepare(D& d, U32 self, TQelNativeMethodPointer pointer) {
  SC& c = *VeskObject<SC>(d, self);
  // Clearing first means a nil pointer removes the handler.
  c.OnPrepareProperties = nullptr;
  if (pointer.Code) c.OnPrepareProperties = TVeskPrepareHandler{&d, pointer, self};
}

// Script component lists
Obj SCListCreate() { return Own(std::make_unique<SCList>(nullptr)); }
// Unlike SCInitialize, no owner is passed here; only the script and the properties.
void SCListInitialize(SCList& l, TVEScript* script, const PList* properties) { l.InitializeComponent(script, properties); }
void SCListDestroy(SCList& l) { l.DestroyComponent(); }
bool SCListSend0(SCList& l, Str e) { return l.SendEvent(e); }
// The same one-element argument array as SCSend1, sent through the list instead of a single
// component.
bool SCListSend1(SCList& l, Str e, CO* a) {
  CO* args[] = {a};
  return l.SendEvent(e, args);
}
bool SCListSend2(SCList& l, Str e, CO* a, CO* b) {
  CO* args[] = {a, b};
  return l.SendEvent(e, args);
}
// Returns the address of the prefab list the host holds, not a copy made here.
TVEComponentPrefabObjectList* SCListPrefabs(SCList& l) { return &l.Prefabs(); }
// The raw component pointer for index i; bounds are left to SCList::Items.
SC* SCListItems(SCList& l, std::int32_t i) { return l.Items(i); }

// Component objects: events and the name setter are the object's virtuals.
bool COSend0(CO& o, Str e) { return o.SendEvent(e); }
// Component objects take event arguments directly, not as an array as script components and their
// lists do.
bool COSend1(CO& o, Str e, CO* a) { return o.SendEvent(e, a); }
bool COSend2(CO& o, Str e, CO* a, CO* b) { return o.SendEvent(e, a, b); }
// Returns whatever component list pointer the object holds.
SCList* COComponents(CO& o) { return o.Components(); }
Str COName(CO& o) { return o.Name(); }
void COSetName(CO& o, Str n) { o.SetName(n); }
// The name hash is exposed as a 32-bit value.
U32 CONameHash(CO& o) { return o.NameHash(); }

// The component library: one per process, so Create hands out that one.
Lib* LibInstance() { return &Lib::GetInstance(); }
void LibClear(Lib& l) { l.Clear(); }
// Adds or removes the given object pointer in the singleton's list, as passed.
void LibAdd(Lib& l, CO* o) { l.Add(o); }
void LibRemove(Lib& l, CO* o) { l.Remove(o); }
void LibInitialize(Lib& l, TVEScript* script, const PList* properties) { l.InitializeComponent(script, properties); }
void LibDestroy(Lib& l) { l.DestroyComponent(); }
CO* LibItems(Lib& l, std::int32_t i) { return l.Items(i); }
std::int32_t LibCount(Lib& l) { return l.Count(); }
// The broadcast rows are class-level and always go through the singleton, never through a
// script-held library reference.
bool Broadcast0(Str e) { return Lib::GetInstance().BroadcastEvent(e); }
bool Broadcast1(Str e, CO* a) { return Lib::GetInstance().BroadcastEvent(e, a); }
bool Broadcast2(Str e, CO* a, CO* b) { return Lib::GetInstance().BroadcastEvent(e, a, b); }
// Single-result finds return the pointer the library gives back. The plural forms below fill a
// script list instead.
CO* FindNameClass(Str n, Str c) { return Lib::GetInstance().FindComponentWithNameAndClassIntern(n, c); }
CO* FindName(Str n) { return Lib::GetInstance().FindComponentWithName(n); }
CO* FindTag(Str t) { return Lib::GetInstance().FindComponentWithTag(t); }
// The objects found go into the script's TList: the one the reference
// holds, emptied first, or a new one when it holds nil.
void FillList(D& d, TQelVar<U32> list, const std::vector<CO*>& found) {
  // Receives either the script's existing list or a newly made one.
  TQelScriptList* target = nullptr;
  // A non-zero word means the var already refers to a script TList. It is resolved through
  // QelReceiver with the List class and cast to the host list type.
  if (const U32 held = list.Get()) {
    target = QelHostCast<TQelScriptList>(QelReceiver(d, held, QelCollectionClasses::List).Object);
  } else {
    // For a nil var, a new list is made, kept alive by the execution data, and its word written
    // back into the var parameter so the caller's variable refers to it.
    auto made = std::make_shared<TQelScriptList>();
    target = made.get();
    list.Set(d.KeepHostObject(std::move(made)));
  }
  // Earlier contents are replaced, not appended to. A list holding 3 items that gets 2 found
  // objects ends with exactly those 2.
  target->Items.clear();
  // Each found object becomes a handle under the component-object class, in the order the library
  // returned them.
  for (CO* o : found) target->Items.push_back(QelHostHandle(d, o, TVEScript::ComponentObjectClass()));
}
// Names arrive as UTF-16 and are encoded to UTF-8 before the library search. This routine is
// native because FillList needs the execution data.
void FindsNameClass(D& d, std::u16string n, std::u16string c, TQelVar<U32> list) {
  FillList(d, list, Lib::GetInstance().FindComponentsWithNameAndClassIntern(EncodeUTF8(n), EncodeUTF8(c)));
}
// Same flow as FindsNameClass, searching by name only.
void FindsName(D& d, std::u16string n, TQelVar<U32> list) {
  FillList(d, list, Lib::GetInstance().FindComponentsWithName(EncodeUTF8(n)));
}
// Same flow, searching by tag.
void FindsTag(D& d, std::u16string t, TQelVar<U32> list) {
  FillList(d, list, Lib::GetInstance().FindComponentsWithTag(EncodeUTF8(t)));
}

// Queries. A script's query keeps the query it follows alive.
struct TVeskQuery final : TVeskKeptBase {
  // The class is fixed to the ComponentQuery row. Value exposes the embedded query, so
  // VeskObject<Query> reaches it.
  TVeskQuery() { HostClass = &VeskApiClasses::ComponentQuery; }
  void* Value() override { return &value; }
  // Holds the host object of the query this one follows. That keeps it alive while this query
  // lives.
  Obj Previous;
  // The query lives inside the wrapper, not behind a separate owner.
  Query value;
};
// Built directly instead of through Own, so that QuerySetPrevious can later find the TVeskQuery
// and set its Previous.
Obj QueryCreate() { return std::make_shared<TVeskQuery>(); }
Query* QueryAddType(Query& q) {
  // Scripts name no engine type: every component object passes.
  return &q.InternalFilterAddType([](const CO&) { return true; });
}
// Returns the query reference the filter call gives back, letting scripts chain filter calls on
// the same query.
Query* QueryAddComponent(Query& q, Str scriptClass) { return &q.InternalFilterAddComponent(scriptClass); }
Query* QueryAddName(Query& q, Str name) { return &q.FilterAddName(name); }
// The callback(Sender, Object): Boolean; the query stays alive while it runs.
U32 QueryAddCallback(D& d, U32 self, TQelNativeMethodPointer callback) {
  Query& q = *VeskObject<Query>(d, self);
  // A nil callback is rejected before anything is added, so the filter list stays unchanged.
  if (!callback.Code) throw EQelNullReferenceError("Method pointer can not be nil");
  // The lambda captures the data pointer, the callback and self by value. For each object tested,
  // it calls the script function with the query as Sender and a handle for the object. Any
  // non-zero Int result counts as true.
  q.FilterAddCallback([data = &d, callback, self](TVEComponentFilter&, CO& object) {
    return QelCallScriptFunction(*data, callback,
                                 {TQelCallArg::Tagged(TQelCallArg::Object, self),
                                  TQelCallArg::Tagged(TQelCallArg::Object,
                                                      QelHostHandle(*data, &object, TVEScript::ComponentObjectClass()))})
               .Int != 0;
  });
  // Returning self gives the script the same query back for chaining.
  return self;
}
void QueryClear(Query& q) { q.Clear(); }
void QueryClearFilter(Query& q) { q.ClearFilter(); }
// Runs the query and returns the reference Execute gives back.
Query* QueryExecute(Query& q) { return &q.Execute(); }
Query* QueryPrevious(Query& q) { return q.PreviousQuery(); }
// Native because it must reach the host objects behind both words, not only the queries.
void QuerySetPrevious(D& d, U32 self, U32 previous) {
  Query& q = *VeskObject<Query>(d, self);
  // The previous query pointer, which is passed to SetPreviousQuery as looked up.
  Query* p = VeskObject<Query>(d, previous, true);
  q.SetPreviousQuery(p);
  // Queries are kept only through TVeskQuery; the host's keep nothing.
  if (const Obj kept = d.HostObject(self)) static_cast<TVeskQuery&>(*kept).Previous = previous ? d.HostObject(previous) : nullptr;
}
// A plain field read of the inversion flag. QuerySetInvert writes the same field.
bool QueryInvert(Query& q) { return q.InvertFilter; }
void QuerySetInvert(Query& q, bool v) { q.InvertFilter = v; }
// The address of the query's result object, as the host keeps it.
TVEComponentQueryResult* QueryResult(Query& q) { return &q.Result(); }
CO* ResultItems(TVEComponentQueryResult& r, std::int32_t i) { return r.Items(i); }
std::int32_t ResultCount(TVEComponentQueryResult& r) { return r.Count(); }

// Resources: the linked resources into the script's TList (reference as for the Find...s routines).
void LinkedResources(D& d, U32 self, TQelVar<U32> list) {
  // Filled by the resource itself with its linked resources.
  TVEResourceList found;
  VeskObject<TVEResource>(d, self)->GetLinkedResources(found);
  // The resource list is copied element by element into component-object pointers, then handled by
  // FillList with the same reuse-or-create rule for the script's list.
  FillList(d, list, std::vector<CO*>(found.begin(), found.end()));
}

}  // namespace comp

using K = TQelRowKind;
using namespace comp;

// Expands to two rows, GetAs and SetAs, for one kind. VX_PROP_PAIR(Int) gives
// "TVEProperty.|GetAsInt[0]" bound to GetInt and "TVEProperty.|SetAsInt[0]" bound to SetInt. In
// the table, the bracketed number tells overloads of one name apart: SendEvent[0] to [2] map to
// the zero-, one- and two-argument routines.
#define VX_PROP_PAIR(Kind)                                                                          \
  VeskRecordRow<&Get##Kind>(u"TVEProperty.|GetAs" #Kind "[0]", K::Forward),                         \
      VeskRecordRow<&Set##Kind>(u"TVEProperty.|SetAs" #Kind "[0]", K::Forward)

// The families of the module's method table from the typed properties to
// the resources, as they follow the linked lists and the name hash.
constexpr TQelMethodRow kComponents[] = {
    VeskRecordRow<&FromInt>(u"TVEProperty.FromInt[0]", K::ClassLevel),
    VeskRecordRow<&FromFloat>(u"TVEProperty.FromFloat[0]", K::ClassLevel),
    VeskRecordRow<&FromBool>(u"TVEProperty.FromBool[0]", K::ClassLevel),
    VeskRecordRow<&FromObject>(u"TVEProperty.FromObject[0]", K::ClassLevel),
    VeskRecordRow<&FromPointer>(u"TVEProperty.FromPointer[0]", K::ClassLevel),
    VeskRecordRow<&FromString>(u"TVEProperty.FromString[0]", K::ClassLevel),
    VeskRecordRow<&FromVec2>(u"TVEProperty.FromVec2[0]", K::ClassLevel),
    VeskRecordRow<&FromVec3>(u"TVEProperty.FromVec3[0]", K::ClassLevel),
    VeskRecordRow<&FromVec4>(u"TVEProperty.FromVec4[0]", K::ClassLevel),
    VeskRecordRow<&FromQuaternion>(u"TVEProperty.FromQuaternion[0]", K::ClassLevel),
    VeskRecordRow<&FromMatrix3>(u"TVEProperty.FromMatrix3[0]", K::ClassLevel),
    VeskRecordRow<&FromMatrix4>(u"TVEProperty.FromMatrix4[0]", K::ClassLevel),
    VeskRecordRow<&FromPoint>(u"TVEProperty.FromPoint[0]", K::ClassLevel),
    VeskRecordRow<&PropCreate>(u"TVEProperty.Create[0]", K::Constructor),
    VeskRecordRow<&PropCompare>(u"TVEProperty.Compare[0]", K::Forward),
    VeskRecordRow<&PropAssign>(u"TVEProperty.Assign[0]", K::Forward),
    VeskRecordRow<&PropDuplicate>(u"TVEProperty.Duplicate[0]", K::Forward),
    VeskRecordRow<&PropName>(u"TVEProperty.|GetName[0]", K::FieldRead),
    VX_PROP_PAIR(Int),
    VX_PROP_PAIR(Float),
    VX_PROP_PAIR(Bool),
    VX_PROP_PAIR(Object),
    VX_PROP_PAIR(Pointer),
    VX_PROP_PAIR(String),
    VX_PROP_PAIR(Vec2),
    VX_PROP_PAIR(Vec3),
    VX_PROP_PAIR(Vec4),
    VX_PROP_PAIR(Quaternion),
    VX_PROP_PAIR(Matrix3),
    VX_PROP_PAIR(Matrix4),
    VX_PROP_PAIR(Point),
    {u"TVEProperty.|GetOnChanged[0]", K::EventRead, &Native<&GetOnChanged>},
    {u"TVEProperty.|SetOnChanged[0]", K::EventWrite, &Native<&SetOnChanged>},

    VeskConstructor<PList>(u"TVEPropertyList.Create[0]"),
    VeskRecordRow<&ListClear>(u"TVEPropertyList.Clear[0]", K::Forward),
    VeskRecordRow<&ListAssign>(u"TVEPropertyList.Assign[0]", K::Adapter),
    VeskRecordRow<&ListDuplicate>(u"TVEPropertyList.Duplicate[0]", K::Forward),
    VeskRecordRow<&ListToString>(u"TVEPropertyList.ToString[0]", K::Forward),
    VeskRecordRow<&ListFromString>(u"TVEPropertyList.FromString[0]", K::Forward),
    VeskRecordRow<&ListHasValue>(u"TVEPropertyList.|GetHasValue[0]", K::Forward),
    VeskRecordRow<&ListItems>(u"TVEPropertyList.|GetItems[0]", K::Forward),
    VeskRecordRow<&ListValue>(u"TVEPropertyList.|GetValue[0]", K::Forward),
    VeskRecordRow<&ListCount>(u"TVEPropertyList.|GetCount[0]", K::Forward),

    VeskConstructor<SC>(u"TVEScriptComponent.Create[0]"),
    VeskRecordRow<&SCInitialize>(u"TVEScriptComponent.InitializeComponent[0]", K::Forward),
    VeskRecordRow<&SCDestroy>(u"TVEScriptComponent.DestroyComponent[0]", K::Forward),
    VeskRecordRow<&SCSend0>(u"TVEScriptComponent.SendEvent[0]", K::Adapter),
    VeskRecordRow<&SCSend1>(u"TVEScriptComponent.SendEvent[1]", K::Adapter),
    VeskRecordRow<&SCSend2>(u"TVEScriptComponent.SendEvent[2]", K::Adapter),
    VeskRecordRow<&SCFromPrefab>(u"TVEScriptComponent.|GetFromPrefab[0]", K::FieldRead),
    VeskRecordRow<&SCSetFromPrefab>(u"TVEScriptComponent.|SetFromPrefab[0]", K::FieldWrite),
    VeskRecordRow<&SCHasInstance>(u"TVEScriptComponent.|GetHasInstance[0]", K::Forward),
    VeskRecordRow<&SCInstance>(u"TVEScriptComponent.|GetInstance[0]", K::FieldRead),
    {u"TVEScriptComponent.|GetOnPrepareProperties[0]", K::EventRead, &Native<&GetOnPrepare>},
    {u"TVEScriptComponent.|SetOnPrepareProperties[0]", K::EventWrite, &Native<&SetOnPrepare>},

    VeskRecordRow<&SCListCreate>(u"TVEScriptComponentList.Create[0]", K::Constructor),
    VeskRecordRow<&SCListInitialize>(u"TVEScriptComponentList.InitializeComponent[0]", K::Forward),
    VeskRecordRow<&SCListDestroy>(u"TVEScriptComponentList.DestroyComponent[0]", K::Forward),
    VeskRecordRow<&SCListSend0>(u"TVEScriptComponentList.SendEvent[0]", K::Forward),
    VeskRecordRow<&SCListSend1>(u"TVEScriptComponentList.SendEvent[1]", K::Forward),
    VeskRecordRow<&SCListSend2>(u"TVEScriptComponentList.SendEvent[2]", K::Forward),
    VeskRecordRow<&SCListPrefabs>(u"TVEScriptComponentList.|GetPrefabs[0]", K::FieldRead),
    VeskRecordRow<&SCListItems>(u"TVEScriptComponentList.|GetItems[0]", K::Forward),

    VeskConstructor<CO>(u"TVEComponentObject.Create[0]"),
    VeskRecordRow<&COSend0>(u"TVEComponentObject.SendEvent[0]", K::VirtualCall),
    VeskRecordRow<&COSend1>(u"TVEComponentObject.SendEvent[1]", K::VirtualCall),
    VeskRecordRow<&COSend2>(u"TVEComponentObject.SendEvent[2]", K::VirtualCall),
    VeskRecordRow<&COComponents>(u"TVEComponentObject.|GetComponents[0]", K::FieldRead),
    VeskRecordRow<&COName>(u"TVEComponentObject.|GetName[0]", K::FieldRead),
    VeskRecordRow<&COSetName>(u"TVEComponentObject.|SetName[0]", K::VirtualCall),
    VeskRecordRow<&CONameHash>(u"TVEComponentObject.|GetNameHash[0]", K::FieldRead),

    VeskRecordRow<&LibInstance>(u"ComponentLibrary.Create[0]", K::ClassLevel),
    VeskRecordRow<&LibClear>(u"ComponentLibrary.Clear[0]", K::Forward),
    VeskRecordRow<&LibAdd>(u"ComponentLibrary.Add[0]", K::Forward),
    VeskRecordRow<&LibRemove>(u"ComponentLibrary.Remove[0]", K::Forward),
    VeskRecordRow<&LibInitialize>(u"ComponentLibrary.InitializeComponent[0]", K::Forward),
    VeskRecordRow<&LibDestroy>(u"ComponentLibrary.DestroyComponent[0]", K::Forward),
    VeskRecordRow<&LibItems>(u"ComponentLibrary.|GetItems[0]", K::Forward),
    VeskRecordRow<&LibCount>(u"ComponentLibrary.|GetCount[0]", K::Forward),
    VeskRecordRow<&LibInstance>(u"ComponentLibrary.|GetInstance[0]", K::ClassLevel),
    VeskRecordRow<&Broadcast0>(u"ComponentLibrary.BroadcastEvent[0]", K::ClassLevel),
    VeskRecordRow<&Broadcast1>(u"ComponentLibrary.BroadcastEvent[1]", K::ClassLevel),
    VeskRecordRow<&Broadcast2>(u"ComponentLibrary.BroadcastEvent[2]", K::ClassLevel),
    VeskRecordRow<&FindNameClass>(u"ComponentLibrary.FindComponentWithNameAndClassIntern[0]", K::ClassLevel),
    {u"ComponentLibrary.FindComponentsWithNameAndClassIntern[0]", K::ClassLevel, &Native<&FindsNameClass>},
    VeskRecordRow<&FindName>(u"ComponentLibrary.FindComponentWithName[0]", K::ClassLevel),
    {u"ComponentLibrary.FindComponentsWithName[0]", K::ClassLevel, &Native<&FindsName>},
    VeskRecordRow<&FindTag>(u"ComponentLibrary.FindComponentWithTag[0]", K::ClassLevel),
    {u"ComponentLibrary.FindComponentsWithTag[0]", K::ClassLevel, &Native<&FindsTag>},

    VeskRecordRow<&ResultItems>(u"TVEComponentQueryResult.|GetItems[0]", K::Forward),
    VeskRecordRow<&ResultCount>(u"TVEComponentQueryResult.|GetCount[0]", K::Forward),
    VeskRecordRow<&QueryAddType>(u"TVEComponentQuery.InternalFilterAddType[0]", K::Forward),
    VeskRecordRow<&QueryAddComponent>(u"TVEComponentQuery.InternalFilterAddComponent[0]", K::Forward),
    VeskRecordRow<&QueryCreate>(u"TVEComponentQuery.Create[0]", K::Constructor),
    VeskRecordRow<&QueryAddName>(u"TVEComponentQuery.FilterAddName[0]", K::Forward),
    {u"TVEComponentQuery.FilterAddCallback[0]", K::Forward, &Native<&QueryAddCallback>},
    VeskRecordRow<&QueryClear>(u"TVEComponentQuery.Clear[0]", K::Forward),
    VeskRecordRow<&QueryClearFilter>(u"TVEComponentQuery.ClearFilter[0]", K::Empty),
    VeskRecordRow<&QueryExecute>(u"TVEComponentQuery.Execute[0]", K::Forward),
    VeskRecordRow<&QueryPrevious>(u"TVEComponentQuery.|GetPreviousQuery[0]", K::FieldRead),
    {u"TVEComponentQuery.|SetPreviousQuery[0]", K::FieldWrite, &Native<&QuerySetPrevious>},
    VeskRecordRow<&QueryInvert>(u"TVEComponentQuery.|GetInvertFilter[0]", K::FieldRead),
    VeskRecordRow<&QuerySetInvert>(u"TVEComponentQuery.|SetInvertFilter[0]", K::FieldWrite),
    VeskRecordRow<&QueryResult>(u"TVEComponentQuery.|GetResult[0]", K::FieldRead),

    {u"TVEResource.GetLinkedResources[0]", K::VirtualCall, &Native<&LinkedResources>},
};

#undef VX_PROP_PAIR

}  // namespace

// Binds kComponents under the module's row. Both trailing lists are left empty.
const TQelModuleTable ComponentTable{kModule, kComponents, {}, {}};

}  // namespace veskScriptApiTypes

}  // namespace vesk
