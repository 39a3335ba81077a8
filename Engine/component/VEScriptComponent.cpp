// Script components: the binding of script classes to component objects, and
// the per-component method tables of their events.
#include <mutex>
#include <set>
#include <unordered_map>

#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/qel/QelBaseTypes.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

namespace {

using H = TVEStreamHelper;
constexpr std::string_view kCategory = "ScriptComponent";

// Orders strings byte by byte, ignoring case, so "Game.TDoor" and "game.tdoor" count as one class
// in the seen set.
struct TCaseless {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
      return std::tolower(x) < std::tolower(y);
    });
  }
};

}  // namespace

// TVEComponentMethodTable -------------------------------------------------------

namespace {

// Event names by number. Only names that tables hold get one, so texts
// broadcast without a bound method add nothing.
struct TEventKeys {
  std::mutex Lock;
  std::unordered_map<std::string, std::uint32_t> Ids;
};

// Returns the number of an event name. With make false an unknown name gives 0, which is never a
// number, because numbers start at 1: the first name stored gets 1 and the second gets 2. Numbers
// are never reused, and the map only grows.
std::uint32_t EventKey(std::string_view name, bool make) {
  static auto* keys = new TEventKeys;  // never destroyed: tables may outlive statics
  // The lock serialises lookups from several threads on the shared map.
  std::lock_guard lock(keys->Lock);
  std::string text(name);
  const auto it = keys->Ids.find(text);
  if (it != keys->Ids.end()) return it->second;
  if (!make) return 0;
  const auto id = static_cast<std::uint32_t>(keys->Ids.size() + 1);
  keys->Ids.emplace(std::move(text), id);
  return id;
}

// The event being sent on this thread, set by TEventScope; its Id is 0 outside a scope or for a
// name no table holds.
thread_local TVEComponentMethodTable::TEventKey tEvent;

}  // namespace

TVEComponentMethodTable::TEventScope::TEventScope(std::string_view event) : FPrevious(tEvent) {
  // Uses make false, so entering a scope for a name no table holds creates no number.
  tEvent = {event.data(), event.size(), EventKey(event, false)};
}

// Restoring the saved key lets nested scopes unwind in order.
TVEComponentMethodTable::TEventScope::~TEventScope() { tEvent = FPrevious; }

bool TVEComponentMethodTable::Add(std::string_view name, const TQelMetaEntry* method) {
  // A name already present is refused, so the first binding stays.
  if (IndexOf(name) >= 0) return false;
  // Adding uses make true, so every name a table holds has a nonzero number for the fast path.
  FItems.push_back({std::string(name), StringHash(name, true), EventKey(name, true), method});
  // The new entry becomes the last hit, so the next lookup of this name is answered at once.
  FLastHit = Count() - 1;
  return true;
}

std::uint32_t TVEComponentMethodTable::KeyHash(std::string_view name) { return StringHash(name, true); }

std::int32_t TVEComponentMethodTable::IndexOf(std::string_view name) const {
  // The same name again, byte for byte: no hash needed.
  if (FLastHit >= 0) {
    const TEntity& hit = FItems[static_cast<std::size_t>(FLastHit)];
    const TEventKey& key = tEvent;
    // Compares numbers instead of text only when the name is the very buffer the active scope was
    // made from. Equal numbers mean equal names. A number mismatch falls through to the hashed
    // search.
    if (key.Id && key.Data == name.data() && key.Size == name.size()) {
      if (hit.Key == key.Id) return FLastHit;
    } else if (hit.Name == name) {
      return FLastHit;
    }
  }
  // The fast path missed, so the name is searched by hash.
  return IndexOf(name, KeyHash(name));
}

std::int32_t TVEComponentMethodTable::IndexOf(std::string_view name, std::uint32_t hash) const {
  if (FLastHit >= 0) {
    const TEntity& hit = FItems[static_cast<std::size_t>(FLastHit)];
    // The hash is compared first, so most mismatches skip the text comparison.
    if (hit.Hash == hash && StringEquals(hit.Name, name, false)) return FLastHit;
  }
  // Scans from the newest entry back and remembers a hit in FLastHit for the next lookup. A miss
  // returns -1 and leaves FLastHit as it was.
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    const TEntity& e = FItems[static_cast<std::size_t>(i)];
    if (e.Hash == hash && StringEquals(e.Name, name, false)) return FLastHit = i;
  }
  return -1;
}

const TQelMetaEntry* TVEComponentMethodTable::GetItem(std::string_view name) const {
  const std::int32_t i = IndexOf(name);
  // Also nil for a name bound to nil, because Bind stores misses too.
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].Method;
}

void TVEComponentMethodTable::Clear() {
  FItems.clear();
  // FLastHit must be reset, or an old index would be read from the emptied vector.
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
  // The base record is read first, then this class's own version; any version other than 1 raises.
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
}

void TVEScriptComponent::SaveToStream(TStream& stream) const {
  TVEComponentPrefab::SaveToStream(stream);
  H::WriteVersion(stream, 1);
}

const TQelMetaEntry* TVEScriptComponent::FindInherited(const TQelMetaEntry* cls, std::u16string_view method,
                                                       std::size_t objectArgs, bool result) const {
  // Without a script or an image there is nothing to search.
  const TQelRunAccess* access = FScript ? FScript->RunTime().GetRunAccess() : nullptr;
  if (!access) return nullptr;
  std::vector<TQelParamMode> modes(1 + objectArgs, TQelParamMode::pmIn);
  // The signature is self plus objectArgs object parameters, all input and object-typed, with an
  // object result appended when asked. objectArgs 1 without a result gives modes {in, in} and
  // types {object, object}.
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
    // A method is searched as "Class.Method" in the class's own unit; class TDoor and method
    // Create give "TDoor.Create".
    if (const TQelMetaEntry* found = access->FindMethod(name, cls->UnitName(), modes, types)) return found;
    const TQelMetaEntry* parent = FScript->GetParentClass(cls);
    // A class that is its own parent ends the walk.
    if (parent == cls) break;
    cls = parent;
  }
  return nullptr;
}

namespace {

// Events carry at most two objects: no allocation for them.
template <class TOut, class TIn, class F>
auto Converted(std::span<TIn> in, const F& convert) {
  constexpr std::size_t kInline = 2;
  struct TArray {
    TOut Inline[kInline];
    std::vector<TOut> More;
    std::size_t Count;
    std::span<const TOut> Span() const { return {More.empty() ? Inline : More.data(), Count}; }
  } out{{}, {}, in.size()};
  if (in.size() > kInline) out.More.resize(in.size());
  TOut* to = in.size() > kInline ? out.More.data() : out.Inline;
  for (std::size_t i = 0; i < in.size(); ++i) to[i] = convert(in[i]);
  return out;
}

// Component objects reach scripts under the component object class.
auto AsEventObjects(std::span<TVEComponentObject* const> objects) {
  return Converted<TVEEventObject>(objects, [](TVEComponentObject* o) {
    // Each component object is paired with the component object class.
    return TVEEventObject{o, &TVEScript::ComponentObjectClass()};
  });
}

// The objects' handles in the script's run time.
auto HandlesIn(TVEScript& script, std::span<const TVEEventObject> objects) {
  return Converted<TQelHandleTable::THandle>(
      objects, [&script](const TVEEventObject& o) { return script.HostHandle({o.Object, o.HostClass}); });
}

}  // namespace

void TVEScriptComponent::Call(const TQelMetaEntry* method, std::span<const TVEEventObject> objects) {
  // The temporary from HandlesIn lives until the end of this full expression, so the span stays
  // valid for the whole call.
  CallHandles(method, HandlesIn(*FScript, objects).Span());
}

void TVEScriptComponent::CallHandles(const TQelMetaEntry* method, std::span<const TQelHandleTable::THandle> objects) {
  FScript->CallMethodHandles(method, FInstance, objects);
}

void TVEScriptComponent::InitializeComponent(TVEScript* script, const TVEPropertyList* properties,
                                             TVEComponentObject* owner) {
  // Re-initialising destroys the old instance first and clears the method table, so bindings to an
  // earlier class are not kept.
  if (HasInstance()) DestroyComponent();
  FMethods.Clear();
  // A blank class name or no script leaves the component without an instance, so its SendEvent
  // returns false.
  if (Trimmed(ScriptClass()).empty() || !script) return;
  TVELoggerPool& log = VEEventLog();
  const std::string quoted = "\"" + ScriptClass() + "\"";
  std::u16string unit, cls;
  // Splits the name into unit and class; "Game.Units.TDoor" gives unit "Game.Units" and class
  // "TDoor".
  if (!TVEScript::SplitClassName(DecodeUTF8(ScriptClass()), unit, cls)) {
    log.Warning(kCategory, "Failed to load script Component " + quoted);
    return;
  }
  FClass = script->FindClass(cls, unit);
  if (!FClass) {
    log.Warning(kCategory, "Could not find the specified script Component class " + quoted);
    return;
  }
  // FScript is set only once the class is found.
  FScript = script;
  const TQelRunAccess* access = script->RunTime().GetRunAccess();
  FCreate = FindInherited(FClass, u"Create", 0, true);
  const TQelParamMode selfMode[] = {TQelParamMode::pmIn};
  const std::uint8_t selfType[] = {qvObject};
  // The initialiser, "Class.!InitClass" in the class's unit with only self (TDoor gives
  // "TDoor.!InitTDoor"), is looked up on the class itself, not on its parents.
  const TQelMetaEntry* initialiser =
      access ? access->FindMethod(FClass->Name() + u"." + u"!Init" + FClass->Name(), FClass->UnitName(), selfMode,
                                  selfType)
             : nullptr;
  FDestroy = script->FindMethod(u"TObject.Destroy", u"System", selfMode, selfType);
  // LoadFromProperties takes one object argument, the property list.
  FLoadFromProperties = FindInherited(FClass, u"LoadFromProperties", 1, false);

  std::unique_ptr<TVEPropertyList> list;
  // The list is built only when the script can take it. The component's own properties come first
  // and the caller's are appended. Value finds the last entry of a name, so for a name in both
  // lists the caller's entry is the one overwritten or read later.
  if (FLoadFromProperties) {
    list = std::make_unique<TVEPropertyList>();
    list->Assign(Properties(), true);
    if (properties) list->Assign(*properties, false);
    list->Value("__Instance").SetPointer(owner);
    list->Value("__ComponentCollection").SetPointer(OwnerList());
    // The hook sees the finished list before the instance exists.
    if (OnPrepareProperties) OnPrepareProperties(*this, *list);
  }
  // CreateClass returns 0 on failure, and the component then stays without an instance.
  FInstance = script->CreateClass(FClass);
  if (!FInstance) {
    log.Error(kCategory, "Script class initialization failed for " + quoted);
    return;
  }
  // The order is fixed: initialiser, then properties, then Create, so Create sees the loaded
  // values.
  if (initialiser) Call(initialiser, {});
  if (FLoadFromProperties) {
    const TVEScript::THostObject arg[] = {{list.get(), &TVEScript::PropertyListClass()}};
    // The list is freed when this function returns; by the header, a script that kept it loses its
    // handle then.
    FScript->CallMethod(FLoadFromProperties, FInstance, arg);
  }
  if (FCreate) Call(FCreate, {});
}

void TVEScriptComponent::DestroyComponent() {
  // Destroy is called only when an instance, the System destructor and the script are all present.
  if (HasInstance() && FDestroy && FScript) {
    try {
      Call(FDestroy, {});
    } catch (...) {
      // The instance is dropped whatever its destructor did.
    }
  }
  // The instance and its bindings are dropped whatever the destructor did; FClass and FScript
  // stay.
  FInstance = 0;
  FMethods.Clear();
}

const TQelMetaEntry* TVEScriptComponent::Bind(std::string_view event, std::size_t objectArgs) {
  // Bindings are cached per instance, misses as nil, so a missing handler is searched once. The
  // first call's object count fixes the signature; a later call with another count gets the same
  // binding, and the ParamCount check refuses it.
  const std::int32_t index = FMethods.IndexOf(event);
  if (index >= 0) return FMethods.ItemAt(index);
  // The event name is the method name; "OnHit" is searched as "Class.OnHit" up the parents.
  const TQelMetaEntry* method = FindInherited(FClass, DecodeUTF8(event), objectArgs, false);
  FMethods.Add(event, method);
  return method;
}

bool TVEScriptComponent::SendEvent(std::string_view event, std::span<TVEComponentObject* const> arguments) {
  return SendEvent(event, AsEventObjects(arguments).Span());
}

bool TVEScriptComponent::SendEvent(std::string_view event, std::span<const TVEEventObject> arguments) {
  if (!HasInstance()) return false;
  const TQelMetaEntry* method = Bind(event, arguments.size());
  // A method bound for another number of arguments is not called.
  if (!method || method->ParamCount != static_cast<std::int32_t>(arguments.size() + 1)) return false;
  Call(method, arguments);
  return true;
}

// TVEScriptComponentList --------------------------------------------------------

TVEScriptComponentList::TVEScriptComponentList(TVEComponentObject* owner) : FOwner(owner) {}

// Components go first: their destructors still reach the list.
TVEScriptComponentList::~TVEScriptComponentList() { Clear(); }

bool TVEScriptComponentList::ItemFilter(const TVEComponentPrefab& item) const {
  // Only components with a live instance pass the filter.
  return static_cast<const TVEScriptComponent&>(item).HasInstance();
}

std::unique_ptr<TVEComponentPrefab> TVEScriptComponentList::CreatePrefabInstance() const {
  return std::make_unique<TVEScriptComponent>();
}

void TVEScriptComponentList::Assign(const TVEComponentPrefabList& source) {
  if (&source == this) return;
  TVEComponentPrefabList::Assign(source);
  // The prefab list is copied only from another script component list; any other list gives only
  // the base part.
  if (const auto* list = dynamic_cast<const TVEScriptComponentList*>(&source)) FPrefabs.Assign(list->FPrefabs);
}

std::unique_ptr<TVEComponentPrefabList> TVEScriptComponentList::Duplicate() const {
  auto result = std::make_unique<TVEScriptComponentList>(FOwner);
  result->Assign(*this);
  return result;
}

void TVEScriptComponentList::LoadFromStream(TStream& stream) {
  TVEComponentPrefabList::LoadFromStream(stream);
  if (H::ReadVersion(stream) != 1) H::RaiseVersionError();
  FPrefabs.Clear();
  const std::int32_t count = H::ReadInteger(stream);
  for (std::int32_t i = 0; i < count; ++i) {
    std::string name;
    // A count past the stream's end would read empty names without end.
    if (H::ReadAnsiStringTo(stream, name) < 4) throw EReadError("Stream read error");
    // Each stored name is converted from ANSI to UTF-8 and looked up in the prefab library.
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

// Components of attached prefabs are appended before any is initialised and marked FromPrefab, so
// DestroyComponent can remove them later.
void TVEScriptComponentList::InitializeComponent(TVEScript* script, const TVEPropertyList* properties) {
  for (std::int32_t i = 0; i < FPrefabs.Count(); ++i) {
    const TVEComponentPrefabList& prefabs = FPrefabs.Items(i)->Prefab();
    for (std::int32_t k = 0; k < prefabs.Count(); ++k) {
      auto component = std::make_unique<TVEScriptComponent>();
      component->Assign(*prefabs.Items(k));
      component->FromPrefab = true;
      AddNoCheck(std::move(component));
    }
  }
  std::set<std::string, TCaseless> seen;
  for (std::int32_t i = 0; i < Count(); ++i) {
    TVEScriptComponent* component = Items(i);
    // Classes are compared without case, so only the first component of a class, in list order, is
    // initialised. Later ones keep no instance and are skipped by SendEvent and ItemFilter.
    if (seen.insert(component->ScriptClass()).second)
      component->InitializeComponent(script, properties, FOwner);
    else
      VEEventLog().Warning("Components", "Component " + component->ScriptClass() +
                                             " is already initialized, skipping second instance");
  }
}

void TVEScriptComponentList::DestroyComponent() {
  for (std::int32_t i = 0; i < Count(); ++i) Items(i)->DestroyComponent();
  // Deleting prefab components from the back keeps the indexes of those not yet visited valid.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->FromPrefab) Delete(i);
}

void TVEScriptComponentList::Prefetch() const {
  // The prefetch is only a hint. A null ItemStorage means an empty list, so Items(0) is not
  // touched then.
  if (const void* items = ItemStorage()) {
    __builtin_prefetch(items);
    __builtin_prefetch(Items(0));
  }
}

bool TVEScriptComponentList::SendEvent(std::string_view event, std::span<TVEComponentObject* const> arguments) {
  return SendEvent(event, AsEventObjects(arguments).Span());
}

bool TVEScriptComponentList::SendEvent(std::string_view event, std::span<const TVEEventObject> arguments) {
  // Every component with an instance binds the name (once per instance)
  // before any is called. A method bound for another number of arguments is
  // not called (the run time would refuse the call).
  const std::int32_t count = Count();
  if (count == 0) return false;
  // The count includes self: one object argument needs 2 parameters.
  const auto parameters = static_cast<std::int32_t>(arguments.size() + 1);
  struct TBound {
    TVEScriptComponent* Component;
    const TQelMetaEntry* Method;
  };
  // Up to 8 bindings live on the stack; longer lists use the vector.
  constexpr std::int32_t kInline = 8;
  TBound inlineBound[kInline];
  std::vector<TBound> more;
  TBound* bound = inlineBound;
  if (count > kInline) {
    more.resize(static_cast<std::size_t>(count));
    bound = more.data();
  }
  bool any = false;
  for (std::int32_t i = 0; i < count; ++i) {
    TVEScriptComponent* c = Items(i);
    // Every component is bound before any is called, so a call cannot change what the others were
    // bound to.
    const TQelMetaEntry* method = c->HasInstance() ? c->Bind(event, arguments.size()) : nullptr;
    if (method && method->ParamCount != parameters) method = nullptr;
    bound[i] = {c, method};
    any = any || method;
  }
  // False when no component has a method for this event.
  if (!any) return false;
  // A call may change the list: only components still in their place are called.
  const auto callable = [&](std::int32_t i) {
    // A component is called only if it is still at its index and still has an instance; a
    // component freed or moved by an earlier handler is skipped.
    return bound[i].Method && i < Count() && Items(i) == bound[i].Component && bound[i].Component->HasInstance();
  };
  // Without object arguments no handles are needed.
  if (arguments.empty()) {
    for (std::int32_t i = 0; i < count; ++i)
      if (callable(i)) bound[i].Component->CallHandles(bound[i].Method, {});
    return true;
  }
  // The arguments' handles are taken before any call: a handler that frees an
  // argument leaves the later ones a stale handle, not the freed object. The
  // components of one list share their script, but need not.
  TVEScript* script = nullptr;
  // This always finds a script, because any is true and so at least one component has a method.
  for (std::int32_t i = 0; i < count && !script; ++i)
    if (bound[i].Method) script = bound[i].Component->FScript;
  const auto handles = HandlesIn(*script, arguments);
  std::vector<std::pair<TVEScript*, std::remove_cvref_t<decltype(handles)>>> others;
  for (std::int32_t i = 0; i < count; ++i) {
    TVEScriptComponent* c = bound[i].Component;
    // Each other script present gets its own handle set once, also taken before any call.
    if (bound[i].Method && c->FScript != script &&
        std::none_of(others.begin(), others.end(), [&](const auto& o) { return o.first == c->FScript; }))
      others.emplace_back(c->FScript, HandlesIn(*c->FScript, arguments));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    if (!callable(i)) continue;
    TVEScriptComponent* c = bound[i].Component;
    if (c->FScript == script) {
      c->CallHandles(bound[i].Method, handles.Span());
    } else {
      const auto other = std::find_if(others.begin(), others.end(), [&](const auto& o) { return o.first == c->FScript; });
      // A component initialised anew by an earlier call takes its handles now.
      if (other != others.end()) c->CallHandles(bound[i].Method, other->second.Span());
      else c->Call(bound[i].Method, arguments);
    }
  }
  return true;
}

}  // namespace vesk
