// Script components: the binding of script classes to component objects, and
// the per-component method tables of their events.
#include <set>

#include "Engine/io/VEStreamHelper.h"
#include "Engine/script/ScriptEngine/QelBaseTypes.h"
#include "Engine/script/ScriptEngine/QelPEData.h"
#include "Engine/script/ScriptEngine/QelRunAccess.h"
#include "Engine/script/VEComponent.h"
#include "Engine/script/VEScript.h"
#include "Engine/util/VELogger.h"
#include "Engine/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;
constexpr std::string_view kCategory = "ScriptComponent";

// Case-insensitive ordering, one byte at a time; the unsigned char parameters keep negative chars
// out of tolower. With it, "Foo" and "foo" count as the same class.
struct TCaseless {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
      return std::tolower(x) < std::tolower(y);
    });
  }
};

}  // namespace

// TVEComponentMethodTable -------------------------------------------------------

bool TVEComponentMethodTable::Add(std::string_view name, const TQelMetaEntry* method) {
  // Names are unique, so a second Add of a name keeps the first method and returns false.
  if (IndexOf(name) >= 0) return false;
  FItems.push_back({std::string(name), StringHash(name, true), method});
  // Points the cache at the new entry, so the lookup that usually follows an Add is answered
  // without a scan.
  FLastHit = Count() - 1;
  return true;
}

// Must hash the way Add does, or IndexOf(name, hash) would never match the stored entries.
std::uint32_t TVEComponentMethodTable::KeyHash(std::string_view name) { return StringHash(name, true); }

// Tries the last hit first, then searches from the newest entry. The text compare passes a
// different flag than the hash, but an entry still needs both the same hash and equal text to
// match.
std::int32_t TVEComponentMethodTable::IndexOf(std::string_view name, std::uint32_t hash) const {
  if (FLastHit >= 0) {
    const TEntity& hit = FItems[static_cast<std::size_t>(FLastHit)];
    if (hit.Hash == hash && StringEquals(hit.Name, name, false)) return FLastHit;
  }
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    const TEntity& e = FItems[static_cast<std::size_t>(i)];
    if (e.Hash == hash && StringEquals(e.Name, name, false)) return FLastHit = i;
  }
  return -1;
}

// Returns null both for an absent name and for an entry stored with a null method.
const TQelMetaEntry* TVEComponentMethodTable::GetItem(std::string_view name) const {
  const std::int32_t i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].Method;
}

void TVEComponentMethodTable::Clear() {
  FItems.clear();
  // Without this reset, IndexOf would read FItems at an index past the end of the emptied vector.
  FLastHit = -1;
}

// TVEScriptComponent ------------------------------------------------------------

TVEScriptComponent::~TVEScriptComponent() { DestroyComponent(); }

std::unique_ptr<TVEComponentPrefab> TVEScriptComponent::Duplicate() const {
  auto result = std::make_unique<TVEScriptComponent>();
  result->Assign(*this);
  return result;
}

void TVEScriptComponent::LoadFromStream(TStream& stream) {
  TVEComponentPrefab::LoadFromStream(stream);
  // The version follows the base data; a stream with any version other than 1 raises an error.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
}

void TVEScriptComponent::SaveToStream(TStream& stream) const {
  TVEComponentPrefab::SaveToStream(stream);
  H::WriteVersion(stream, 1);
}

// Looks for Class.method with a signature of self plus objectArgs object inputs and an optional
// object result, climbing the parents from cls. For objectArgs 1 and no result, modes are {in, in}
// and types {object, object}.
const TQelMetaEntry* TVEScriptComponent::FindInherited(const TQelMetaEntry* cls, std::u16string_view method,
                                                       std::size_t objectArgs, bool result) const {
  const TQelRunAccess* access = FScript ? FScript->RunTime().GetRunAccess() : nullptr;
  if (!access) return nullptr;
  std::vector<TQelParamMode> modes(1 + objectArgs, TQelParamMode::pmIn);
  std::vector<std::uint8_t> types(1 + objectArgs, qvObject);
  if (result) {
    modes.push_back(TQelParamMode::pmResult);
    types.push_back(qvObject);
  }
  // A chain longer than the image has entries is a loop of parents.
  for (std::int32_t steps = access->Image().Metas().Count(); cls && steps >= 0; --steps) {
    std::u16string name = cls->Name();
    name += u'.';
    name += method;
    if (const TQelMetaEntry* found = access->FindMethod(name, cls->UnitName(), modes, types)) return found;
    const TQelMetaEntry* parent = FScript->GetParentClass(cls);
    // A class that is its own parent ends the climb.
    if (parent == cls) break;
    cls = parent;
  }
  return nullptr;
}

void TVEScriptComponent::Call(const TQelMetaEntry* method, std::span<TVEComponentObject* const> objects) {
  std::vector<TVEScript::THostObject> hosts;
  hosts.reserve(objects.size());
  // Each engine object is passed as a host object of the component object class, after the
  // instance itself.
  for (TVEComponentObject* o : objects) hosts.push_back({o, &TVEScript::ComponentObjectClass()});
  FScript->CallMethod(method, FInstance, hosts);
}

void TVEScriptComponent::InitializeComponent(TVEScript* script, const TVEPropertyList* properties,
                                             TVEComponentObject* owner) {
  // Re-initialising first ends the old instance; cached bindings belong to that instance.
  if (HasInstance()) DestroyComponent();
  FMethods.Clear();
  // An empty or all-blank class name, or no script, leaves the component without an instance.
  if (Trimmed(ScriptClass()).empty() || !script) return;
  TVELoggerPool& log = VEEventLog();
  const std::string quoted = "\"" + ScriptClass() + "\"";
  std::u16string unit, cls;
  if (!TVEScript::SplitClassName(DecodeUTF8(ScriptClass()), unit, cls)) {
    log.Warning(kCategory, "Failed to load script Component " + quoted);
    return;
  }
  FClass = script->FindClass(cls, unit);
  if (!FClass) {
    log.Warning(kCategory, "Could not find the specified script Component class " + quoted);
    return;
  }
  // FScript is set only once the class has been found; FindInherited cannot search before then.
  FScript = script;
  const TQelRunAccess* access = script->RunTime().GetRunAccess();
  FCreate = FindInherited(FClass, u"Create", 0, true);
  const TQelParamMode selfMode[] = {TQelParamMode::pmIn};
  const std::uint8_t selfType[] = {qvObject};
  // The class's own initialiser, looked up under the name "!Init" followed by the class name,
  // without climbing to parents.
  const TQelMetaEntry* initialiser =
      access ? access->FindMethod(FClass->Name() + u"." + u"!Init" + FClass->Name(), FClass->UnitName(), selfMode,
                                  selfType)
             : nullptr;
  FDestroy = script->FindMethod(u"TObject.Destroy", u"System", selfMode, selfType);
  FLoadFromProperties = FindInherited(FClass, u"LoadFromProperties", 1, false);

  // Built only when the script can read it: the component's own properties first, then those
  // passed in, then the owner object and the owning list as pointers. The list is freed when this
  // method returns.
  std::unique_ptr<TVEPropertyList> list;
  if (FLoadFromProperties) {
    list = std::make_unique<TVEPropertyList>();
    list->Assign(Properties(), true);
    if (properties) list->Assign(*properties, false);
    list->Value("__Instance").SetPointer(owner);
    list->Value("__ComponentCollection").SetPointer(OwnerList());
    if (OnPrepareProperties) OnPrepareProperties(*this, *list);
  }
  // Calls follow a fixed order: create the instance, run the initialiser, load properties, then
  // call Create.
  FInstance = script->CreateClass(FClass);
  if (!FInstance) {
    log.Error(kCategory, "Script class initialization failed for " + quoted);
    return;
  }
  if (initialiser) Call(initialiser, {});
  if (FLoadFromProperties) {
    const TVEScript::THostObject arg[] = {{list.get(), &TVEScript::PropertyListClass()}};
    FScript->CallMethod(FLoadFromProperties, FInstance, arg);
  }
  if (FCreate) Call(FCreate, {});
}

void TVEScriptComponent::DestroyComponent() {
  // Does nothing without a live instance, a destructor method and a script.
  if (HasInstance() && FDestroy && FScript) {
    try {
      Call(FDestroy, {});
    } catch (...) {
      // The instance is dropped whatever its destructor did.
    }
  }
  // Always zeroed, so HasInstance is false afterwards even if the script's destructor failed.
  FInstance = 0;
  FMethods.Clear();
}

// Caches every lookup, misses included (stored as null), so later events never search the class
// chain again. Afterwards the table's last hit is this event's entry, which SendEvent's second
// pass relies on.
const TQelMetaEntry* TVEScriptComponent::Bind(std::string_view event, std::uint32_t hash, std::size_t objectArgs) {
  const std::int32_t index = FMethods.IndexOf(event, hash);
  if (index >= 0) return FMethods.ItemAt(index);
  const TQelMetaEntry* method = FindInherited(FClass, DecodeUTF8(event), objectArgs, false);
  FMethods.Add(event, method);
  return method;
}

// TVEScriptComponentList --------------------------------------------------------

TVEScriptComponentList::TVEScriptComponentList(TVEComponentObject* owner) : FOwner(owner) {}

// Components go first: their destructors still reach the list.
TVEScriptComponentList::~TVEScriptComponentList() { Clear(); }

bool TVEScriptComponentList::ItemFilter(const TVEComponentPrefab& item) const {
  // Only components with a live script instance pass the filter.
  return static_cast<const TVEScriptComponent&>(item).HasInstance();
}

std::unique_ptr<TVEComponentPrefab> TVEScriptComponentList::CreatePrefabInstance() const {
  return std::make_unique<TVEScriptComponent>();
}

void TVEScriptComponentList::Assign(const TVEComponentPrefabList& source) {
  if (&source == this) return;
  TVEComponentPrefabList::Assign(source);
  // Linked prefabs are copied only from another script component list.
  if (const auto* list = dynamic_cast<const TVEScriptComponentList*>(&source)) FPrefabs.Assign(list->FPrefabs);
}

std::unique_ptr<TVEComponentPrefabList> TVEScriptComponentList::Duplicate() const {
  auto result = std::make_unique<TVEScriptComponentList>(FOwner);
  result->Assign(*this);
  return result;
}

// Reads what SaveToStream writes, in the same order: base data, version, count, then one prefab
// name per entry, looked up in the prefab library.
void TVEScriptComponentList::LoadFromStream(TStream& stream) {
  TVEComponentPrefabList::LoadFromStream(stream);
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  FPrefabs.Clear();
  const std::int32_t count = H::ReadInteger(stream);
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name;
    H::ReadAnsiString(stream, name);
    FPrefabs.Add(TVEComponentPrefabObjectLib::Instance().GetItemByName(platform::AnsiToUtf8(name)));
  }
}

void TVEScriptComponentList::SaveToStream(TStream& stream) const {
  TVEComponentPrefabList::SaveToStream(stream);
  H::WriteVersion(stream, 1);
  H::WriteInteger(stream, FPrefabs.Count());
  for (std::int32_t i = 0; i < FPrefabs.Count(); ++i)
    H::WriteAnsiString(stream, platform::Utf8ToAnsi(FPrefabs.Items(i)->Name).value_or(FPrefabs.Items(i)->Name));
}

void TVEScriptComponentList::InitializeComponent(TVEScript* script, const TVEPropertyList* properties) {
  // Copies every component of each linked prefab into this list and marks it FromPrefab. Each call
  // appends new copies, so calls must alternate with DestroyComponent, which deletes them.
  for (std::int32_t i = 0; i < FPrefabs.Count(); ++i) {
    const TVEComponentPrefabList& prefabs = FPrefabs.Items(i)->Prefab();
    for (std::int32_t k = 0; k < prefabs.Count(); ++k) {
      auto component = std::make_unique<TVEScriptComponent>();
      component->Assign(*prefabs.Items(k));
      component->FromPrefab = true;
      AddNoCheck(std::move(component));
    }
  }
  // Own components come before the prefab copies, so when two share a class name (compared without
  // case), the earlier one is initialised and the later one is only logged.
  std::set<std::string, TCaseless> seen;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TVEScriptComponent* component = Items(i);
    if (seen.insert(component->ScriptClass()).second)
      component->InitializeComponent(script, properties, FOwner);
    else
      VEEventLog().Warning("Components", "Component " + component->ScriptClass() +
                                             " is already initialized, skipping second instance");
  }
}

void TVEScriptComponentList::DestroyComponent() {
  // First ends every instance, then deletes the prefab copies from the end, so the indices still
  // to be visited stay valid.
  for (std::int32_t i = 0; i < Count(); ++i) Items(i)->DestroyComponent();
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->FromPrefab) Delete(i);
}

// Runs in two passes: the first binds the event on every live component and checks whether any
// method takes self plus the arguments; the second calls them. With two arguments a method needs 3
// parameters.
bool TVEScriptComponentList::SendEvent(std::string_view event, std::span<TVEComponentObject* const> arguments) {
  // A name is bound once per instance, with the arguments of its first
  // event; a method bound for another number of arguments is not called
  // (the run time would refuse the call).
  if (Count() == 0) return false;
  const auto parameters = static_cast<std::int32_t>(arguments.size() + 1);
  const std::uint32_t hash = TVEComponentMethodTable::KeyHash(event);
  bool any = false;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TVEScriptComponent* c = Items(i);
    if (!c->HasInstance()) continue;
    const TQelMetaEntry* method = c->Bind(event, hash, arguments.size());
    if (method && method->ParamCount == parameters) any = true;
  }
  // False tells the caller that no component handles this event.
  if (!any) return false;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TVEScriptComponent* c = Items(i);
    // Count and HasInstance are checked again on every step, since a script call can change the
    // list or end an instance.
    if (!c->HasInstance()) continue;
    // Bound above: the table's last hit.
    const TQelMetaEntry* method = c->FMethods.ItemAt(c->FMethods.IndexOf(event, hash));
    if (method && method->ParamCount == parameters) c->Call(method, arguments);
  }
  return true;
}

}  // namespace vesk
