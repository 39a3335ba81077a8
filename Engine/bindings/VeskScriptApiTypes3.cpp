// "Vesk.System.Types": typed properties, component objects, the component
// library, queries and resources, a method table of their own bound by the
// module's binder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>

#include <pugixml.hpp>
#include <sstream>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEURL.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEResource.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/scriptlib/QelIncStreams.h"
#include "Engine/scriptlib/QelScriptFiles.h"
#include "Engine/bindings/VeskScriptXML.h"
#include "Engine/scriptlib/QelIncCollections.h"
#include "Engine/qel/QelTryBlock.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEComponentQuery.h"
#include "Engine/component/VEProperty.h"
#include "Engine/component/VEScript.h"
#include "Engine/bindings/VeskApiFrame.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VEVectors.h"

namespace vesk {

namespace VeskApiClasses {
// Each row gives a script class name and its parent class, and the parent pointer places the class
// in the script's type hierarchy. The property, prefab, prefab object, library and query rows all
// hang directly under the host's Object class.
const TQelNativeClass Property{"TVEProperty", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefab{"TVEComponentPrefab", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabList{"TVEComponentPrefabList", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabObject{"TVEComponentPrefabObject", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabObjectList{"TVEComponentPrefabObjectList", &QelHostClasses::Object};
const TQelNativeClass ComponentPrefabObjectLib{"TVEComponentPrefabObjectLib", &QelHostClasses::Object};
// Its parent is the ComponentPrefab row. OwnPrefab and PrefabListAllOf choose this row whenever
// the engine object is a TVEScriptComponent, so a script sees a script component under this row
// rather than under the plain prefab class.
const TQelNativeClass ScriptComponent{"TVEScriptComponent", &ComponentPrefab};
// Its parent is the ComponentPrefabList row. PrefabListAdd applies the matching rule: a
// TVEScriptComponentList only accepts prefabs that are script components.
const TQelNativeClass ScriptComponentList{"TVEScriptComponentList", &ComponentPrefabList};
const TQelNativeClass ComponentLibrary{"TVEComponentLibrary", &QelHostClasses::Object};
const TQelNativeClass ComponentQueryResult{"TVEComponentQueryResult", &QelHostClasses::Object};
const TQelNativeClass ComponentQuery{"TVEComponentQuery", &QelHostClasses::Object};
// The engine's script holder has no script class: scripts hold it as a handle only.
const TQelNativeClass Script{"TVEScript", &QelHostClasses::Object};
// Its parent is not a row of this namespace but the script holder's component object class.
// LinkedResources therefore hands resources out as plain component object handles.
const TQelNativeClass Resource{"TVEResource", &TVEScript::ComponentObjectClass()};
}  // namespace VeskApiClasses

// Specialises TQelHostType so that each engine type maps to one row above. Class() returns a
// reference to the namespace-scope constant, so one object address identifies that class
// everywhere it is looked up. The macro is undefined right after its last use.
#define VX_HOST_TYPE(Type, Row)                                           \
  template <>                                                             \
  struct TQelHostType<Type> {                                             \
    static const TQelNativeClass& Class() { return VeskApiClasses::Row; } \
  };
// Every engine type gets its own row here, and TVEScript maps to the handle-only Script row.
VX_HOST_TYPE(TVEProperty, Property)
VX_HOST_TYPE(TVEComponentPrefab, ComponentPrefab)
VX_HOST_TYPE(TVEComponentPrefabList, ComponentPrefabList)
VX_HOST_TYPE(TVEComponentPrefabObject, ComponentPrefabObject)
VX_HOST_TYPE(TVEComponentPrefabObjectList, ComponentPrefabObjectList)
VX_HOST_TYPE(TVEComponentPrefabObjectLib, ComponentPrefabObjectLib)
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
  // TVEComponentObject has no row in this namespace, so its class comes from TVEScript. Handles
  // made by FillList and by the query callback below use that same class object.
  static const TQelNativeClass& Class() { return TVEScript::ComponentObjectClass(); }
};
template <>
struct TQelHostType<TVEPropertyList> {
  // TVEPropertyList likewise borrows TVEScript's class. Own(l.Duplicate()) and the list getters
  // therefore hand out lists under the class that TVeskPrepareHandler also uses.
  static const TQelNativeClass& Class() { return TVEScript::PropertyListClass(); }
};

// Quaternions (w first) and points cross as records of their own size.
namespace api_row {
// Marking TVEQuaternion as a record lets rows such as FromQuaternion and GetAsQuaternion take and
// return it as a record value.
template <>
struct IsRecord<TVEQuaternion> : std::true_type {};
// TVEPoint is a record in the same way, for FromPoint and the Point accessor pair.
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

// A new engine object for the script, made by a host maker.
template <class T>
struct TVeskOwned final : TVeskKeptBase {
  // The wrapper owns the engine object through a unique_ptr and takes HostClass from
  // TQelHostType<T>. PrefabListAdd, PObjListAdd and PLibAdd may move Object out after
  // DisownHostObject succeeds, and from then on Value() yields nullptr.
  explicit TVeskOwned(std::unique_ptr<T> p) : Object(std::move(p)) { HostClass = &TQelHostType<T>::Class(); }
  // Returns the raw address that VeskObject resolves handles to; this is nullptr once ownership
  // has passed to a list.
  void* Value() override { return Object.get(); }
  std::unique_ptr<T> Object;
};
// Own wraps the object in a shared_ptr so the host's table of kept objects can share it. HostClass
// is the row of the static type T even when the object is a subclass, and OwnPrefab corrects this
// for script components.
template <class T>
Obj Own(std::unique_ptr<T> p) {
  return std::make_shared<TVeskOwned<T>>(std::move(p));
}

// Object and Pointer values hold the script's word (an object reference or
// a pointer), as linked lists hold their data.
void* AsWord(U32 v) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(v)); }
// AsWord widens the 32-bit word through uintptr_t into a void*, and FromWord truncates it back.
// For example, word 0x1234 is stored as the pointer value 0x1234 and reads back as 0x1234; this
// file only stores and returns that value.
U32 FromWord(const void* p) { return static_cast<U32>(reinterpret_cast<std::uintptr_t>(p)); }

// Properties
Obj FromInt(Str n, std::int64_t v) { return Own(Prop::FromInt(n, v)); }
// Script floats arrive as double and are narrowed to float for storage. For example, 0.1 is stored
// as float and GetAsFloat returns it as 0.100000001490116…
Obj FromFloat(Str n, double v) { return Own(Prop::FromFloat(n, static_cast<float>(v))); }
Obj FromBool(Str n, bool v) { return Own(Prop::FromBool(n, v)); }
// Both FromObject and FromPointer store the script's word itself, converted by AsWord, not a host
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
Obj FromLevelObject(Str n, TVELObject* v) { return Own(Prop::FromLevelObject(n, v)); }
Obj FromMaterial(Str n, TVEMaterial* v) { return Own(Prop::FromMaterial(n, v)); }
// Builds a property from its name alone. The From* rows above set both the name and a value, and
// they are bound as class-level rows rather than as the constructor.
Obj PropCreate(Str n) { return Own(std::make_unique<Prop>(n)); }
// The integer from Compare is passed through unchanged.
std::int32_t PropCompare(Prop& p, Prop& other) { return p.Compare(other); }
void PropAssign(Prop& p, Prop& other) { p.Assign(other); }
// Own takes over the copy returned by Duplicate, so the new property belongs to the script's
// handle.
Obj PropDuplicate(Prop& p) { return Own(p.Duplicate()); }
Str PropName(Prop& p) { return p.Name(); }
// Each Get/Set pair is bound by VX_PROP_PAIR as the GetAs<Kind>/SetAs<Kind> accessors. What a
// getter returns when the property holds another kind is decided by TVEProperty.
std::int64_t GetInt(Prop& p) { return p.AsInt(); }
void SetInt(Prop& p, std::int64_t v) { p.SetInt(v); }
double GetFloat(Prop& p) { return p.AsFloat(); }
// Narrows the double to float, as FromFloat does.
void SetFloat(Prop& p, double v) { p.SetFloat(static_cast<float>(v)); }
bool GetBool(Prop& p) { return p.AsBool(); }
void SetBool(Prop& p, bool v) { p.SetBool(v); }
// The stored pointer goes back through FromWord, so the script receives the 32-bit word it stored.
U32 GetObject(Prop& p) { return FromWord(p.AsObject()); }
void SetObject(Prop& p, U32 v) { p.SetObject(AsWord(v)); }
// Pointer values take the same word round trip as Object values.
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
// A script's Pointer value is its own word, no host address: it reads as nil
// here, and only a value of the kind itself reaches the script.
TVELObject* GetLevelObject(Prop& p) {
  // The kind is checked before AsLevelObject is called, so any other kind yields nullptr. The
  // dynamic_cast also yields nullptr if the stored object is not a TVELObject.
  return p.ValueType() == ptLevelObject ? dynamic_cast<TVELObject*>(p.AsLevelObject()) : nullptr;
}
void SetLevelObject(Prop& p, TVELObject* v) { p.SetLevelObject(v); }
// Uses the same kind check and cast as the level object getter, here for ptMaterial and
// TVEMaterial.
TVEMaterial* GetMaterial(Prop& p) {
  return p.ValueType() == ptMaterial ? dynamic_cast<TVEMaterial*>(p.AsMaterial()) : nullptr;
}
void SetMaterial(Prop& p, TVEMaterial* v) { p.SetMaterial(v); }


// Property lists
void ListClear(PList& l) { l.Clear(); }
// The host's assign with its clear flag true.
void ListAssign(PList& l, PList& other) { l.Assign(other, true); }
// The duplicate is owned by the script handle and shown under TVEScript's property list class
// through TQelHostType<TVEPropertyList>.
Obj ListDuplicate(PList& l) { return Own(l.Duplicate()); }
Str ListToString(PList& l) { return l.ToString(); }
void ListFromString(PList& l, Str t) { l.FromString(t); }
bool ListHasValue(PList& l, Str n) { return l.HasValue(n); }
// The index goes straight to Items, so range handling is left to the list.
Prop* ListItems(PList& l, std::int32_t i) { return l.Items(i); }
// Value returns a reference, and its address is handed back as the property handle.
Prop* ListValue(PList& l, Str n) { return &l.Value(n); }
std::int32_t ListCount(PList& l) { return l.Count(); }

// Prefabs. A script's prefab is held as a TVEComponentPrefab of its own
// class, so a list can take it over (Add) under the same handle.
using Prefab = TVEComponentPrefab;
using PrefabList = TVEComponentPrefabList;
using PObj = TVEComponentPrefabObject;
using PObjList = TVEComponentPrefabObjectList;
using PLib = TVEComponentPrefabObjectLib;
using Held = TVeskOwned<Prefab>;
// A null prefab, for example from Duplicate or CreatePrefabInstance, yields a nil handle. Every
// prefab is wrapped as Held, whatever its dynamic type, which lets PrefabListAdd
// static_pointer_cast any prefab handle that the script keeps.
Obj OwnPrefab(std::unique_ptr<Prefab> p) {
  if (!p) return nullptr;
  // The dynamic type is tested before the move, because p is empty once the wrapper has taken it.
  const bool component = dynamic_cast<SC*>(p.get()) != nullptr;
  auto o = std::make_shared<Held>(std::move(p));
  // Only the class changes: the handle of a script component is given the ScriptComponent row
  // while the wrapper stays Held.
  if (component) o->HostClass = &VeskApiClasses::ScriptComponent;
  return o;
}
// Goes through OwnPrefab rather than Own, so the component sits in a Held wrapper that
// PrefabListAdd can hand over.
Obj SCCreate() { return OwnPrefab(std::make_unique<SC>()); }
// A plain prefab gets the ComponentPrefab row through TQelHostType.
Obj PrefabCreate() { return OwnPrefab(std::make_unique<Prefab>()); }
void PrefabAssign(Prefab& p, Prefab& source) { p.Assign(source); }
// The copy goes through OwnPrefab, so a duplicated script component keeps the ScriptComponent row.
Obj PrefabDuplicate(Prefab& p) { return OwnPrefab(p.Duplicate()); }
// The host stream beneath the script stream is passed to the prefab's loader; saving does the
// same.
void PrefabLoad(Prefab& p, TQelStream& s) { p.LoadFromStream(s.Stream()); }
void PrefabSave(Prefab& p, TQelStream& s) { p.SaveToStream(s.Stream()); }
Str PrefabToString(Prefab& p) { return p.ToString(); }
void PrefabFromString(Prefab& p, Str t) { p.FromString(t); }
// Returns the address of the prefab's own property list, not a copy, so edits made through the
// handle change the prefab.
PList* PrefabProperties(Prefab& p) { return &p.Properties(); }
Str PrefabScriptClass(Prefab& p) { return p.ScriptClass(); }
void PrefabSetScriptClass(Prefab& p, Str v) { p.SetScriptClass(v); }
Str PrefabScriptClassName(Prefab& p) { return p.ScriptClassName(); }

Obj PrefabListCreate() { return Own(std::make_unique<PrefabList>()); }
// The instance is wrapped by OwnPrefab, so a script component instance gets its own row and a null
// result gives nil.
Obj PrefabListInstance(PrefabList& l) { return OwnPrefab(l.CreatePrefabInstance()); }
void PrefabListAssign(PrefabList& l, PrefabList& source) { l.Assign(source); }
Obj PrefabListDuplicate(PrefabList& l) { return Own(l.Duplicate()); }
void PrefabListClear(PrefabList& l) { l.Clear(); }
// The list takes the script's prefab over: its handle turns host-owned. A
// prefab the script does not hold (another list's) or one refused stays where it is.
bool PrefabListAdd(D& d, U32 self, U32 prefab) {
  // Both handles are resolved first. A prefab the script does not keep, such as one reached
  // through another list's Items, has no kept object and is refused.
  PrefabList& l = *VeskObject<PrefabList>(d, self);
  Prefab* p = VeskObject<Prefab>(d, prefab);
  const Obj kept = d.HostObject(prefab);
  if (!kept) return false;
  // The cast holds because the prefabs kept by scripts in this file are all made by OwnPrefab.
  auto held = std::static_pointer_cast<Held>(kept);
  // Only one prefab per script class is allowed. For example, if the list already holds a prefab
  // of class "Mover", adding another "Mover" returns false and the script still owns its prefab.
  if (l.IndexOf(p->ScriptClass()) >= 0) return false;
  // A script component list holds script components only.
  if (dynamic_cast<SCList*>(&l) && !dynamic_cast<SC*>(p)) return false;
  // The handle is disowned before the object is moved. If DisownHostObject refuses, nothing has
  // moved and the script's handle still owns the prefab.
  if (!d.DisownHostObject(prefab, p, held->HostClass)) return false;
  // The unique_ptr is moved into the list, leaving held->Object empty, and the result of Add is
  // returned to the script.
  return l.Add(std::move(held->Object));
}
void PrefabListDelete(PrefabList& l, std::int32_t i) { l.Delete(i); }
void PrefabListRemove(PrefabList& l, Prefab* p) { l.Remove(p); }
// Overload [0] searches by pointer; overload [1] searches by script class name, using a
// string_view over c that lives for the whole call.
std::int32_t PrefabListIndexOf0(PrefabList& l, Prefab* p) { return l.IndexOf(p); }
std::int32_t PrefabListIndexOf1(PrefabList& l, Str c) { return l.IndexOf(std::string_view(c)); }
// A new TList of the prefabs of that class.
U32 PrefabListAllOf(D& d, U32 self, std::u16string scriptClass) {
  // The UTF-16 class name is encoded to UTF-8 for the host. Each prefab found becomes a handle
  // under the ScriptComponent or ComponentPrefab row according to its dynamic type. The prefabs
  // stay in their list; only the TList is new.
  const std::vector<Prefab*> found = VeskObject<PrefabList>(d, self)->AllItemsOfScriptClass(EncodeUTF8(scriptClass));
  auto list = std::make_shared<TQelScriptList>();
  for (Prefab* p : found)
    list->Items.push_back(QelHostHandle(d, p, dynamic_cast<SC*>(p) ? VeskApiClasses::ScriptComponent : VeskApiClasses::ComponentPrefab));
  // KeepHostObject registers the new list with the host and returns the word the script receives.
  // An empty result still yields a list, with zero items.
  return d.KeepHostObject(std::move(list));
}
void PrefabListLoad(PrefabList& l, TQelStream& s) { l.LoadFromStream(s.Stream()); }
void PrefabListSave(PrefabList& l, TQelStream& s) { l.SaveToStream(s.Stream()); }
Str PrefabListToString(PrefabList& l) { return l.ToString(); }
void PrefabListFromString(PrefabList& l, Str t) { l.FromString(t); }
// Looks a prefab up by script class name; an empty result is up to the list.
Prefab* PrefabListPrefab(PrefabList& l, Str c) { return l.Prefab(c); }
Prefab* PrefabListItems(PrefabList& l, std::int32_t i) { return l.Items(i); }
std::int32_t PrefabListCount(PrefabList& l) { return l.Count(); }

// Prefab objects. Files go through the script file policy: "file" URLs are
// read beneath a root and written beneath a writable root; a refused one
// raises EStreamError "Access denied" and nothing is read or written.
Obj PObjCreate() { return Own(std::make_unique<PObj>()); }
// The prefab object reads from the host stream beneath the script stream; saving writes to it the
// same way.
void PObjLoad(PObj& o, TQelStream& s) { o.LoadFromStream(s.Stream()); }
void PObjSave(PObj& o, TQelStream& s) { o.SaveToStream(s.Stream()); }
Str PObjToString(PObj& o) { return o.ToString(); }
void PObjFromString(PObj& o, Str t) { o.FromString(t); }
// Loads from the wrapped element's pugixml node directly.
void PObjLoadXML(PObj& o, TVEXMLElem& e) { o.LoadFromXML(e.Node); }
void PObjSaveXML(PObj& o, TVEXMLElem& e) {
  // The document is marked changed only after the node has been written.
  o.SaveToXML(e.Node);
  e.Doc.Changed();
}
// The URL is taken by value and normalised, then mapped to a filesystem path. If the mapping is
// empty, the call raises "Access denied" with the normalised URL text.
std::filesystem::path FilePath(TVEURL u) {
  TVEFileManager::NormalizeURL(u);
  const std::filesystem::path path = TVEURLHelper::ToPath(u);
  if (path.empty()) throw EQelStreamError("Access denied: " + u.ToString());
  return path;
}
// Besides "file": the resource roots and the virtual file system.
bool ScriptReadable(const TVEURL& u) { return u.Scheme == "resource" || u.Scheme == "vfs"; }
// A "resource" or "vfs" URL goes to the prefab object's own file loader. Any other scheme except
// "file" raises before anything is opened, and the "file" path is opened read-only through
// QelOpenScriptHostPath.
bool PObjLoadFile(PObj& o, TVEURL u) {
  if (ScriptReadable(u)) return o.LoadFromXMLFile(u);
  if (u.Scheme != "file") throw EQelStreamError("Access denied: " + u.ToString());
  TQelHandleStream s(QelOpenScriptHostPath(FilePath(u), O_RDONLY));
  // The whole file is read into one buffer of GetSize bytes, and a negative size gives an empty
  // buffer. For example, a 2048-byte file yields a 2048-byte string. A short read returns false
  // before any parsing.
  const std::int64_t size = s.GetSize();
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  if (size > 0 && s.Read(bytes.data(), static_cast<std::int32_t>(size)) != size) return false;
  // The bytes are parsed as XML, and the parser's result is returned. A zero-size file reaches the
  // parser as an empty string.
  return o.LoadFromXMLBytes(bytes);
}
// The scheme is checked before any work is done. The XML is built under a "ComponentPrefab" root
// and serialised in memory as two-space-indented UTF-8. The file is opened with O_TRUNC only
// afterwards, so if SaveToXML throws, the file has not been touched.
bool PObjSaveFile(PObj& o, TVEURL u) {
  if (u.Scheme != "file") throw EQelStreamError("Access denied: " + u.ToString());
  pugi::xml_document doc;
  o.SaveToXML(doc.append_child("ComponentPrefab"));
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  const std::string text = out.str();
  TQelHandleStream s(QelOpenScriptHostPath(FilePath(u), O_WRONLY | O_CREAT | O_TRUNC));
  // The serialised text is written in one buffer, and true is returned once WriteBuffer returns.
  s.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  return true;
}
// Name is a plain field, and the setter moves the new string into it.
Str PObjName(PObj& o) { return o.Name; }
void PObjSetName(PObj& o, Str n) { o.Name = std::move(n); }
// Returns the address of the object's own prefab list.
PrefabList* PObjPrefab(PObj& o) { return &o.Prefab(); }

// Prefab object lists. A list that owns its objects takes the script's over
// (as prefab lists do); one that does not keeps the objects it lists alive,
// so freeing one in the script never leaves the list a freed entry.
struct TVeskPObjList final : TVeskKeptBase {
  // TVeskPObjList holds the list by value together with a vector of kept handles. The owns flag is
  // passed to the list's constructor and fixes how PObjListAdd treats the objects it is given.
  explicit TVeskPObjList(bool owns) : value(owns) { HostClass = &VeskApiClasses::ComponentPrefabObjectList; }
  // Returns the address of the embedded list, so VeskObject<PObjList> resolves straight to it.
  void* Value() override { return &value; }
  // Members are destroyed in reverse declaration order, so value is destroyed before Listed. A
  // non-owning list is therefore gone before the objects it points at are released.
  std::vector<Obj> Listed;  // declared first: goes after the list
  PObjList value;
};
// Create[0] makes a non-owning list, while Create[1] lets the script choose.
Obj PObjListCreate0() { return std::make_shared<TVeskPObjList>(false); }
Obj PObjListCreate1(bool owns) { return std::make_shared<TVeskPObjList>(owns); }
// Yields nullptr when the script does not keep the list, for example a list reached through
// SCListPrefabs.
TVeskPObjList* ScriptsList(D& d, U32 self) {
  const Obj kept = d.HostObject(self);
  // Prefab object lists are kept only through TVeskPObjList.
  return kept ? static_cast<TVeskPObjList*>(kept.get()) : nullptr;
}
// An object that is already listed is refused before anything else is checked.
bool PObjListAdd(D& d, U32 self, U32 item) {
  PObjList& l = *VeskObject<PObjList>(d, self);
  PObj* o = VeskObject<PObj>(d, item);
  if (l.IndexOf(o) >= 0) return false;
  const Obj kept = d.HostObject(item);
  // An owning list uses the same disown-then-transfer order as PrefabListAdd, with release()
  // handing the raw pointer to Add.
  if (l.OwnsEntries()) {
    // Only an object the script holds can be handed over.
    if (!kept) return false;
    auto held = std::static_pointer_cast<TVeskOwned<PObj>>(kept);
    if (!d.DisownHostObject(item, o, held->HostClass)) return false;
    return l.Add(held->Object.release());
  }
  // The item's kept handle is recorded only when both the list and the item are kept by the
  // script. Delete, Remove and Clear leave Listed unchanged, so recorded objects live until the
  // list's wrapper goes.
  if (TVeskPObjList* own = ScriptsList(d, self); own && kept) own->Listed.push_back(kept);
  return l.Add(o);
}
void PObjListAssign(PObjList& l, PObjList& source) { l.Assign(source); }
void PObjListClear(PObjList& l) { l.Clear(); }
void PObjListDelete(PObjList& l, std::int32_t i) { l.Delete(i); }
void PObjListRemove0(PObjList& l, PObj* o) { l.Remove(o); }
// Remove[1] and IndexOf[1] search by name, using a string_view over the argument that lives for
// the call.
void PObjListRemove1(PObjList& l, Str n) { l.Remove(std::string_view(n)); }
std::int32_t PObjListIndexOf0(PObjList& l, PObj* o) { return l.IndexOf(o); }
std::int32_t PObjListIndexOf1(PObjList& l, Str n) { return l.IndexOf(std::string_view(n)); }
PObj* PObjListItems(PObjList& l, std::int32_t i) { return l.Items(i); }
PObj* PObjListByName(PObjList& l, Str n) { return l.ItemByName(n); }
std::int32_t PObjListCount(PObjList& l) { return l.Count(); }

// The prefab object library
Obj PLibCreate() { return Own(std::make_unique<PLib>()); }
// Returns the process-wide instance, which the script does not own.
PLib* PLibInstance() { return &PLib::Instance(); }
void PLibClear(PLib& l) { l.Clear(); }
// A return with no value gives no result. An object the script does not keep, one already present,
// or one whose disown is refused leaves everything as it was.
void PLibAdd(D& d, U32 self, U32 item) {
  PLib& l = *VeskObject<PLib>(d, self);
  PObj* o = VeskObject<PObj>(d, item);
  const Obj kept = d.HostObject(item);
  if (!kept || l.IndexOf(o) >= 0) return;
  auto held = std::static_pointer_cast<TVeskOwned<PObj>>(kept);
  if (!d.DisownHostObject(item, o, held->HostClass)) return;
  // The unique_ptr is moved into the library, leaving the script's wrapper empty.
  l.Add(std::move(held->Object));
}
// Delete[0] removes by index, [1] by name and [2] by pointer; each returns the host's result.
bool PLibDelete0(PLib& l, std::int32_t i) { return l.Delete(i); }
bool PLibDelete1(PLib& l, Str n) { return l.Delete(std::string_view(n)); }
bool PLibDelete2(PLib& l, PObj* o) { return l.Delete(o); }
std::int32_t PLibIndexOf0(PLib& l, PObj* o) { return l.IndexOf(o); }
std::int32_t PLibIndexOf1(PLib& l, Str n) { return l.IndexOf(std::string_view(n)); }
// The names of a TStringList, one a line.
bool PLibHasAny(D& d, U32 self, U32 names) {
  PLib& l = *VeskObject<PLib>(d, self);
  const TQelScriptStringList& list = *VeskObject<TQelScriptStringList>(d, names);
  std::vector<Str> out;
  std::istringstream lines(EncodeUTF8(list.GetText()));
  for (Str line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return l.HasAny(out);
}
// Reloads the named item, and the host's result is returned.
bool PLibReload(PLib& l, Str n) { return l.ReloadItem(n); }
// The base URL is returned as a record value.
TVEURL PLibBaseURL(PLib& l) { return l.BaseURL(); }
// Scripts may point the library only where they may read: a "file" URL
// beneath a root, or "resource" and "vfs"; anything else raises and the
// base URL stays.
void PLibSetBaseURL(PLib& l, TVEURL u) {
  // For a "file" URL, opening the directory read-only is the check. It runs before SetBaseURL, so
  // if it raises, the base URL is unchanged.
  if (u.Scheme == "file") QelOpenScriptHostPath(FilePath(u), O_RDONLY | O_DIRECTORY);
  else if (!ScriptReadable(u)) throw EQelStreamError("Access denied: " + u.ToString());
  l.SetBaseURL(u);
}
// Items looks up by name and ItemByIndex by position; range and missing-name handling are left to
// the library.
PObj* PLibItems(PLib& l, Str n) { return l.GetItemByName(n); }
PObj* PLibByIndex(PLib& l, std::int32_t i) { return l.ItemByIndex(i); }
std::int32_t PLibCount(PLib& l) { return l.Count(); }

// Script components: events go to the one component.
void SCInitialize(SC& c, TVEScript* script, const PList* properties, CO* owner) {
  // The script, the property list and the owner are passed through unchanged.
  c.InitializeComponent(script, properties, owner);
}
void SCDestroy(SC& c) { c.DestroyComponent(); }
// The event name as a view of the call's text: sends name it, never keep it.
bool SCSend0(SC& c, std::string_view e) { return c.SendEvent(e); }
bool SCSend1(SC& c, std::string_view e, CO* a) {
  // The arguments are packed into a local array that lives only while SendEvent runs; the
  // two-argument form works the same way.
  CO* args[] = {a};
  return c.SendEvent(e, args);
}
bool SCSend2(SC& c, std::string_view e, CO* a, CO* b) {
  CO* args[] = {a, b};
  return c.SendEvent(e, args);
}
// FromPrefab is a plain field, read and written directly.
bool SCFromPrefab(SC& c) { return c.FromPrefab; }
void SCSetFromPrefab(SC& c, bool v) { c.FromPrefab = v; }
bool SCHasInstance(SC& c) { return c.HasInstance(); }
// The instance is returned as the script's 32-bit word.
U32 SCInstance(SC& c) { return c.Instance(); }
// OnPrepareProperties(Sender, Properties).
struct TVeskPrepareHandler {
  // Pair is the script method that gets called, and Self is the word of the component handle,
  // passed as Sender.
  TVeskScriptPair Pair;
  U32 Self;
  // The Live check comes first, so once the script run time has gone the event does nothing. The
  // host's property list is passed as a handle made for the call under TVEScript's property list
  // class.
  void operator()(SC&, PList& properties) const {
    if (!Pair.Live()) return;
    Pair.Call({TQelCallArg::Tagged(TQelCallArg::Object, Self),
               TQelCallArg::Tagged(TQelCallArg::Object,
                                   QelHostHandle(*Pair.Data, &properties, TVEScript::PropertyListClass()))});
  }
};

// Script component lists
Obj SCListCreate() { return Own(std::make_unique<SCList>(nullptr)); }
// A script component list is made with a null argument and is initialised without an owner, unlike
// a single component.
void SCListInitialize(SCList& l, TVEScript* script, const PList* properties) { l.InitializeComponent(script, properties); }
void SCListDestroy(SCList& l) { l.DestroyComponent(); }
// The event name is copied into a string for the list, whereas a single component takes a view.
bool SCListSend0(SCList& l, Str e) { return l.SendEvent(e); }
bool SCListSend1(SCList& l, Str e, CO* a) {
  CO* args[] = {a};
  return l.SendEvent(e, args);
}
bool SCListSend2(SCList& l, Str e, CO* a, CO* b) {
  CO* args[] = {a, b};
  return l.SendEvent(e, args);
}
TVEComponentPrefabObjectList* SCListPrefabs(SCList& l) { return &l.Prefabs(); }
SC* SCListItems(SCList& l, std::int32_t i) { return l.Items(i); }

// Component objects: events and the name setter are the object's virtuals.
bool COSend0(CO& o, Str e) { return o.SendEvent(e); }
// The arguments go one by one to the object's virtual SendEvent, with no array.
bool COSend1(CO& o, Str e, CO* a) { return o.SendEvent(e, a); }
bool COSend2(CO& o, Str e, CO* a, CO* b) { return o.SendEvent(e, a, b); }
SCList* COComponents(CO& o) { return o.Components(); }
Str COName(CO& o) { return o.Name(); }
void COSetName(CO& o, Str n) { o.SetName(n); }
// The name hash is returned as a 32-bit value.
U32 CONameHash(CO& o) { return o.NameHash(); }

// The component library: one per process, so Create hands out that one.
Lib* LibInstance() { return &Lib::GetInstance(); }
// Every library row works on the instance it is given. BroadcastEvent and the Find rows always use
// the process library, which is why they are bound as class-level rows.
void LibClear(Lib& l) { l.Clear(); }
void LibAdd(Lib& l, CO* o) { l.Add(o); }
void LibRemove(Lib& l, CO* o) { l.Remove(o); }
void LibInitialize(Lib& l, TVEScript* script, const PList* properties) { l.InitializeComponent(script, properties); }
void LibDestroy(Lib& l) { l.DestroyComponent(); }
CO* LibItems(Lib& l, std::int32_t i) { return l.Items(i); }
std::int32_t LibCount(Lib& l) { return l.Count(); }
// The event goes to the process library's BroadcastEvent, with zero, one or two component objects
// as arguments.
bool Broadcast0(Str e) { return Lib::GetInstance().BroadcastEvent(e); }
bool Broadcast1(Str e, CO* a) { return Lib::GetInstance().BroadcastEvent(e, a); }
bool Broadcast2(Str e, CO* a, CO* b) { return Lib::GetInstance().BroadcastEvent(e, a, b); }
// Each single-result lookup returns the host's pointer; the plural forms below fill a TList
// instead.
CO* FindNameClass(Str n, Str c) { return Lib::GetInstance().FindComponentWithNameAndClassIntern(n, c); }
CO* FindName(Str n) { return Lib::GetInstance().FindComponentWithName(n); }
CO* FindTag(Str t) { return Lib::GetInstance().FindComponentWithTag(t); }
// The objects found go into the script's TList: the one the reference
// holds, emptied first, or a new one when it holds nil.
void FillList(D& d, TQelVar<U32> list, const std::vector<CO*>& found) {
  // If the variable holds a word, it must resolve to a TList through the List class, and its old
  // items are dropped. Otherwise a new list is kept and its word is written back into the
  // variable. For example, a call with nil that finds three objects leaves the variable holding a
  // new list of 3 items; a second call with that list that finds one object leaves the same list
  // with 1 item.
  TQelScriptList* target = nullptr;
  if (const U32 held = list.Get()) {
    target = QelHostCast<TQelScriptList>(VeskReceiver(d, held, QelCollectionClasses::List).Object);
  } else {
    auto made = std::make_shared<TQelScriptList>();
    target = made.get();
    list.Set(d.KeepHostObject(std::move(made)));
  }
  target->Items.clear();
  // Each object found becomes a handle under the component object class, in the order the host
  // returned them.
  for (CO* o : found) target->Items.push_back(QelHostHandle(d, o, TVEScript::ComponentObjectClass()));
}
// The UTF-16 arguments are encoded to UTF-8 before the search.
void FindsNameClass(D& d, std::u16string n, std::u16string c, TQelVar<U32> list) {
  FillList(d, list, Lib::GetInstance().FindComponentsWithNameAndClassIntern(EncodeUTF8(n), EncodeUTF8(c)));
}
void FindsName(D& d, std::u16string n, TQelVar<U32> list) {
  FillList(d, list, Lib::GetInstance().FindComponentsWithName(EncodeUTF8(n)));
}
void FindsTag(D& d, std::u16string t, TQelVar<U32> list) {
  FillList(d, list, Lib::GetInstance().FindComponentsWithTag(EncodeUTF8(t)));
}

// Queries. A script's query keeps the query it follows alive.
struct TVeskQuery final : TVeskKeptBase {
  // TVeskQuery holds the query by value, plus Previous, a shared keep on the wrapper of the query
  // it follows.
  TVeskQuery() { HostClass = &VeskApiClasses::ComponentQuery; }
  void* Value() override { return &value; }
  // Previous is declared before value, so it is released only after this query has been destroyed.
  Obj Previous;
  Query value;
};
Obj QueryCreate() { return std::make_shared<TVeskQuery>(); }
// The added type filter accepts every component object, and the query's address is handed back as
// the result.
Query* QueryAddType(Query& q) {
  // Scripts name no engine type: every component object passes.
  return &q.InternalFilterAddType([](const CO&) { return true; });
}
Query* QueryAddComponent(Query& q, Str scriptClass) { return &q.InternalFilterAddComponent(scriptClass); }
Query* QueryAddName(Query& q, Str name) { return &q.FilterAddName(name); }
// The callback(Sender, Object): Boolean; the query stays alive while it runs.
U32 QueryAddCallback(D& d, U32 self, TQelNativeMethodPointer callback) {
  Query& q = *VeskObject<Query>(d, self);
  if (!callback.Code) throw EQelNullReferenceError("Method pointer can not be nil");
  q.FilterAddCallback([data = &d, callback, self](TVEComponentFilter&, CO& object) {
    return QelCallScriptFunction(*data, callback,
                                 {TQelCallArg::Tagged(TQelCallArg::Object, self),
                                  TQelCallArg::Tagged(TQelCallArg::Object,
                                                      QelHostHandle(*data, &object, TVEScript::ComponentObjectClass()))})
               .Int != 0;
  });
  return self;
}
void QueryClear(Query& q) { q.Clear(); }
void QueryClearFilter(Query& q) { q.ClearFilter(); }
// Execute returns the query, and its address is handed back.
Query* QueryExecute(Query& q) { return &q.Execute(); }
Query* QueryPrevious(Query& q) { return q.PreviousQuery(); }
// The host link is set first. The keep is changed only when the script keeps self, and a zero
// previous word clears the keep.
void QuerySetPrevious(D& d, U32 self, U32 previous) {
  Query& q = *VeskObject<Query>(d, self);
  Query* p = VeskObject<Query>(d, previous, true);
  q.SetPreviousQuery(p);
  // Queries are kept only through TVeskQuery; the host's keep nothing.
  if (const Obj kept = d.HostObject(self)) static_cast<TVeskQuery&>(*kept).Previous = previous ? d.HostObject(previous) : nullptr;
}
// InvertFilter is a plain field, read and written directly.
bool QueryInvert(Query& q) { return q.InvertFilter; }
void QuerySetInvert(Query& q, bool v) { q.InvertFilter = v; }
// Returns the address of the query's own result; its items are read with ResultItems and
// ResultCount.
TVEComponentQueryResult* QueryResult(Query& q) { return &q.Result(); }
CO* ResultItems(TVEComponentQueryResult& r, std::int32_t i) { return r.Items(i); }
std::int32_t ResultCount(TVEComponentQueryResult& r) { return r.Count(); }

// Resources: the linked resources into the script's TList (reference as for the Find...s routines).
void LinkedResources(D& d, U32 self, TQelVar<U32> list) {
  // The resources are gathered into a TVEResourceList, copied into a vector of component object
  // pointers, and then follow FillList's rules.
  TVEResourceList found;
  VeskObject<TVEResource>(d, self)->GetLinkedResources(found);
  FillList(d, list, std::vector<CO*>(found.begin(), found.end()));
}

}  // namespace comp

using K = TQelRowKind;
using namespace comp;

// VX_PROP_PAIR expands to two Forward rows. For example, VX_PROP_PAIR(Int) binds GetInt as
// "TVEProperty.|GetAsInt[0]" and SetInt as "TVEProperty.|SetAsInt[0]", with # stringising the kind
// into the UTF-16 literal.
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
    VeskRecordRow<&FromLevelObject>(u"TVEProperty.FromLevelObject[0]", K::ClassLevel),
    VeskRecordRow<&FromMaterial>(u"TVEProperty.FromMaterial[0]", K::ClassLevel),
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
    VX_PROP_PAIR(LevelObject),
    VX_PROP_PAIR(Material),
    VX_PROP_PAIR(String),
    VX_PROP_PAIR(Vec2),
    VX_PROP_PAIR(Vec3),
    VX_PROP_PAIR(Vec4),
    VX_PROP_PAIR(Quaternion),
    VX_PROP_PAIR(Matrix3),
    VX_PROP_PAIR(Matrix4),
    VX_PROP_PAIR(Point),
    // Components and their properties outlive the run time: its handlers then call nothing.
    {u"TVEProperty.|GetOnChanged[0]", K::EventRead, &VeskNative<&VeskGetNotify<Prop, &Prop::OnChanged>>},
    {u"TVEProperty.|SetOnChanged[0]", K::EventWrite, &VeskNative<&VeskSetNotify<Prop, &Prop::OnChanged>>},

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

    VeskRecordRow<&PrefabCreate>(u"TVEComponentPrefab.Create[0]", K::Constructor),
    VeskRecordRow<&PrefabAssign>(u"TVEComponentPrefab.Assign[0]", K::VirtualCall),
    VeskRecordRow<&PrefabDuplicate>(u"TVEComponentPrefab.Duplicate[0]", K::VirtualCall),
    VeskRecordRow<&PrefabLoad>(u"TVEComponentPrefab.LoadFromStream[0]", K::VirtualCall),
    VeskRecordRow<&PrefabSave>(u"TVEComponentPrefab.SaveToStream[0]", K::VirtualCall),
    VeskRecordRow<&PrefabToString>(u"TVEComponentPrefab.ToString[0]", K::Forward),
    VeskRecordRow<&PrefabFromString>(u"TVEComponentPrefab.FromString[0]", K::Forward),
    VeskRecordRow<&PrefabProperties>(u"TVEComponentPrefab.|GetProperties[0]", K::FieldRead),
    VeskRecordRow<&PrefabScriptClass>(u"TVEComponentPrefab.|GetScriptClass[0]", K::FieldRead),
    VeskRecordRow<&PrefabSetScriptClass>(u"TVEComponentPrefab.|SetScriptClass[0]", K::Forward),
    VeskRecordRow<&PrefabScriptClassName>(u"TVEComponentPrefab.|GetScriptClassName[0]", K::Forward),

    VeskRecordRow<&PrefabListCreate>(u"TVEComponentPrefabList.Create[0]", K::Constructor),
    VeskRecordRow<&PrefabListInstance>(u"TVEComponentPrefabList.CreatePrefabInstance[0]", K::VirtualCall),
    VeskRecordRow<&PrefabListAssign>(u"TVEComponentPrefabList.Assign[0]", K::VirtualCall),
    VeskRecordRow<&PrefabListDuplicate>(u"TVEComponentPrefabList.Duplicate[0]", K::VirtualCall),
    VeskRecordRow<&PrefabListClear>(u"TVEComponentPrefabList.Clear[0]", K::Forward),
    {u"TVEComponentPrefabList.Add[0]", K::Forward, &VeskNative<&PrefabListAdd>},
    VeskRecordRow<&PrefabListDelete>(u"TVEComponentPrefabList.Delete[0]", K::Forward),
    VeskRecordRow<&PrefabListRemove>(u"TVEComponentPrefabList.Remove[0]", K::Forward),
    VeskRecordRow<&PrefabListIndexOf0>(u"TVEComponentPrefabList.IndexOf[0]", K::Forward),
    VeskRecordRow<&PrefabListIndexOf1>(u"TVEComponentPrefabList.IndexOf[1]", K::Forward),
    {u"TVEComponentPrefabList.AllItemsOfScriptClass[0]", K::Forward, &VeskNative<&PrefabListAllOf>},
    VeskRecordRow<&PrefabListLoad>(u"TVEComponentPrefabList.LoadFromStream[0]", K::VirtualCall),
    VeskRecordRow<&PrefabListSave>(u"TVEComponentPrefabList.SaveToStream[0]", K::VirtualCall),
    VeskRecordRow<&PrefabListToString>(u"TVEComponentPrefabList.ToString[0]", K::Forward),
    VeskRecordRow<&PrefabListFromString>(u"TVEComponentPrefabList.FromString[0]", K::Forward),
    VeskRecordRow<&PrefabListPrefab>(u"TVEComponentPrefabList.|GetPrefab[0]", K::Forward),
    VeskRecordRow<&PrefabListItems>(u"TVEComponentPrefabList.|GetItems[0]", K::Forward),
    VeskRecordRow<&PrefabListCount>(u"TVEComponentPrefabList.|GetCount[0]", K::Forward),

    VeskRecordRow<&PObjCreate>(u"TVEComponentPrefabObject.Create[0]", K::Constructor),
    VeskRecordRow<&PObjLoad>(u"TVEComponentPrefabObject.LoadFromStream[0]", K::Forward),
    VeskRecordRow<&PObjSave>(u"TVEComponentPrefabObject.SaveToStream[0]", K::Forward),
    VeskRecordRow<&PObjToString>(u"TVEComponentPrefabObject.ToString[0]", K::Forward),
    VeskRecordRow<&PObjFromString>(u"TVEComponentPrefabObject.FromString[0]", K::Forward),
    VeskRecordRow<&PObjLoadXML>(u"TVEComponentPrefabObject.LoadFromXML[0]", K::Forward),
    VeskRecordRow<&PObjSaveXML>(u"TVEComponentPrefabObject.SaveToXML[0]", K::Forward),
    VeskRecordRow<&PObjLoadFile>(u"TVEComponentPrefabObject.LoadFromXMLFile[0]", K::Forward),
    VeskRecordRow<&PObjSaveFile>(u"TVEComponentPrefabObject.SaveToXMLFile[0]", K::Forward),
    VeskRecordRow<&PObjName>(u"TVEComponentPrefabObject.|GetName[0]", K::FieldRead),
    VeskRecordRow<&PObjSetName>(u"TVEComponentPrefabObject.|SetName[0]", K::FieldWrite),
    VeskRecordRow<&PObjPrefab>(u"TVEComponentPrefabObject.|GetPrefab[0]", K::FieldRead),

    VeskRecordRow<&PObjListCreate0>(u"TVEComponentPrefabObjectList.Create[0]", K::Adapter),
    VeskRecordRow<&PObjListCreate1>(u"TVEComponentPrefabObjectList.Create[1]", K::Constructor),
    VeskRecordRow<&PObjListAssign>(u"TVEComponentPrefabObjectList.Assign[0]", K::Forward),
    VeskRecordRow<&PObjListClear>(u"TVEComponentPrefabObjectList.Clear[0]", K::Forward),
    {u"TVEComponentPrefabObjectList.Add[0]", K::Forward, &VeskNative<&PObjListAdd>},
    VeskRecordRow<&PObjListDelete>(u"TVEComponentPrefabObjectList.Delete[0]", K::Forward),
    VeskRecordRow<&PObjListRemove0>(u"TVEComponentPrefabObjectList.Remove[0]", K::Forward),
    VeskRecordRow<&PObjListRemove1>(u"TVEComponentPrefabObjectList.Remove[1]", K::Forward),
    VeskRecordRow<&PObjListIndexOf0>(u"TVEComponentPrefabObjectList.IndexOf[0]", K::Forward),
    VeskRecordRow<&PObjListIndexOf1>(u"TVEComponentPrefabObjectList.IndexOf[1]", K::Forward),
    VeskRecordRow<&PObjListItems>(u"TVEComponentPrefabObjectList.|GetItems[0]", K::Forward),
    VeskRecordRow<&PObjListByName>(u"TVEComponentPrefabObjectList.|GetItemByName[0]", K::Forward),
    VeskRecordRow<&PObjListCount>(u"TVEComponentPrefabObjectList.|GetCount[0]", K::Forward),

    VeskRecordRow<&SCCreate>(u"TVEScriptComponent.Create[0]", K::Constructor),
    VeskRecordRow<&SCInitialize>(u"TVEScriptComponent.InitializeComponent[0]", K::Forward),
    VeskRecordRow<&SCDestroy>(u"TVEScriptComponent.DestroyComponent[0]", K::Forward),
    VeskRecordRow<&SCSend0>(u"TVEScriptComponent.SendEvent[0]", K::Adapter),
    VeskRecordRow<&SCSend1>(u"TVEScriptComponent.SendEvent[1]", K::Adapter),
    VeskRecordRow<&SCSend2>(u"TVEScriptComponent.SendEvent[2]", K::Adapter),
    VeskRecordRow<&SCFromPrefab>(u"TVEScriptComponent.|GetFromPrefab[0]", K::FieldRead),
    VeskRecordRow<&SCSetFromPrefab>(u"TVEScriptComponent.|SetFromPrefab[0]", K::FieldWrite),
    VeskRecordRow<&SCHasInstance>(u"TVEScriptComponent.|GetHasInstance[0]", K::Forward),
    VeskRecordRow<&SCInstance>(u"TVEScriptComponent.|GetInstance[0]", K::FieldRead),
    {u"TVEScriptComponent.|GetOnPrepareProperties[0]", K::EventRead,
     &VeskNative<&VeskGetNotify<SC, &SC::OnPrepareProperties, TVeskPrepareHandler>>},
    {u"TVEScriptComponent.|SetOnPrepareProperties[0]", K::EventWrite,
     &VeskNative<&VeskSetNotify<SC, &SC::OnPrepareProperties, TVeskPrepareHandler>>},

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
    {u"ComponentLibrary.FindComponentsWithNameAndClassIntern[0]", K::ClassLevel, &VeskNative<&FindsNameClass>},
    VeskRecordRow<&FindName>(u"ComponentLibrary.FindComponentWithName[0]", K::ClassLevel),
    {u"ComponentLibrary.FindComponentsWithName[0]", K::ClassLevel, &VeskNative<&FindsName>},
    VeskRecordRow<&FindTag>(u"ComponentLibrary.FindComponentWithTag[0]", K::ClassLevel),
    {u"ComponentLibrary.FindComponentsWithTag[0]", K::ClassLevel, &VeskNative<&FindsTag>},

    VeskRecordRow<&PLibCreate>(u"TVEComponentPrefabObjectLib.Create[0]", K::Constructor),
    VeskRecordRow<&PLibClear>(u"TVEComponentPrefabObjectLib.Clear[0]", K::Forward),
    {u"TVEComponentPrefabObjectLib.Add[0]", K::Forward, &VeskNative<&PLibAdd>},
    VeskRecordRow<&PLibDelete0>(u"TVEComponentPrefabObjectLib.Delete[0]", K::Forward),
    VeskRecordRow<&PLibDelete1>(u"TVEComponentPrefabObjectLib.Delete[1]", K::Forward),
    VeskRecordRow<&PLibDelete2>(u"TVEComponentPrefabObjectLib.Delete[2]", K::Forward),
    VeskRecordRow<&PLibIndexOf0>(u"TVEComponentPrefabObjectLib.IndexOf[0]", K::Forward),
    VeskRecordRow<&PLibIndexOf1>(u"TVEComponentPrefabObjectLib.IndexOf[1]", K::Forward),
    {u"TVEComponentPrefabObjectLib.HasAny[0]", K::Forward, &VeskNative<&PLibHasAny>},
    VeskRecordRow<&PLibReload>(u"TVEComponentPrefabObjectLib.ReloadItem[0]", K::Forward),
    VeskRecordRow<&PLibBaseURL>(u"TVEComponentPrefabObjectLib.|GetBaseURL[0]", K::RecordValue),
    VeskRecordRow<&PLibSetBaseURL>(u"TVEComponentPrefabObjectLib.|SetBaseURL[0]", K::RecordValue),
    VeskRecordRow<&PLibItems>(u"TVEComponentPrefabObjectLib.|GetItems[0]", K::Forward),
    VeskRecordRow<&PLibByIndex>(u"TVEComponentPrefabObjectLib.|GetItemByIndex[0]", K::Forward),
    VeskRecordRow<&PLibCount>(u"TVEComponentPrefabObjectLib.|GetCount[0]", K::Forward),
    VeskRecordRow<&PLibInstance>(u"TVEComponentPrefabObjectLib.|GetInstance[0]", K::ClassLevel),

    VeskRecordRow<&ResultItems>(u"TVEComponentQueryResult.|GetItems[0]", K::Forward),
    VeskRecordRow<&ResultCount>(u"TVEComponentQueryResult.|GetCount[0]", K::Forward),
    VeskRecordRow<&QueryAddType>(u"TVEComponentQuery.InternalFilterAddType[0]", K::Forward),
    VeskRecordRow<&QueryAddComponent>(u"TVEComponentQuery.InternalFilterAddComponent[0]", K::Forward),
    VeskRecordRow<&QueryCreate>(u"TVEComponentQuery.Create[0]", K::Constructor),
    VeskRecordRow<&QueryAddName>(u"TVEComponentQuery.FilterAddName[0]", K::Forward),
    {u"TVEComponentQuery.FilterAddCallback[0]", K::Forward, &VeskNative<&QueryAddCallback>},
    VeskRecordRow<&QueryClear>(u"TVEComponentQuery.Clear[0]", K::Forward),
    VeskRecordRow<&QueryClearFilter>(u"TVEComponentQuery.ClearFilter[0]", K::Empty),
    VeskRecordRow<&QueryExecute>(u"TVEComponentQuery.Execute[0]", K::Forward),
    VeskRecordRow<&QueryPrevious>(u"TVEComponentQuery.|GetPreviousQuery[0]", K::FieldRead),
    {u"TVEComponentQuery.|SetPreviousQuery[0]", K::FieldWrite, &VeskNative<&QuerySetPrevious>},
    VeskRecordRow<&QueryInvert>(u"TVEComponentQuery.|GetInvertFilter[0]", K::FieldRead),
    VeskRecordRow<&QuerySetInvert>(u"TVEComponentQuery.|SetInvertFilter[0]", K::FieldWrite),
    VeskRecordRow<&QueryResult>(u"TVEComponentQuery.|GetResult[0]", K::FieldRead),

    {u"TVEResource.GetLinkedResources[0]", K::VirtualCall, &VeskNative<&LinkedResources>},
};

#undef VX_PROP_PAIR

}  // namespace

// ComponentTable joins the module key kModule with the rows of kComponents, and its two remaining
// members are empty.
const TQelModuleTable ComponentTable{kModule, kComponents, {}, {}};

}  // namespace veskScriptApiTypes

}  // namespace vesk
