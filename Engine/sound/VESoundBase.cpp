/*
 * Keeps sound resources, the emitters that play them, the listener and per-emitter settings, and
 * handles their creation and teardown through driver hooks a concrete context supplies. Each
 * resource is owned by one of the context's two resource lists (static or stream). Emitters are
 * held as raw pointers in two locked lists and removed by their OnDestroy handler. Emitters are
 * freed in one of three ways: directly, after a countdown in the trash that Process advances, or
 * through a deferred queue that is emptied at the next Process. Libraries map routed names to
 * resources and can load them from XML descriptors or an XML list.
 */
#include "Engine/sound/VESoundBase.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

// --- resources ------------------------------------------------------------------

TVESoundResource::~TVESoundResource() {
  VEForgetHostObject(this);
  // A resource freed by its own list is already detached; one freed by someone
  // else leaves the list here.
  if (FParent) {
    // Found by identity; a negative index means the list no longer holds this resource.
    const int i = FParent->IndexOf(this);
    if (i >= 0) {
      TVESoundResources* parent = FParent;
      // Released, not reset, because this object is already being destroyed and the list's
      // unique_ptr must not delete it a second time.
      parent->Detach(i).release();
      // Cleared before OnRemove runs, so the handler sees a detached resource; in a context that
      // handler deletes the emitters that use it.
      FParent = nullptr;
      if (parent->OnRemove) parent->OnRemove(*parent, *this);
    }
  }
}

bool TVESoundResource::LoadFromURL(const TVEURL& url) {
  // Closing first drops any earlier driver data; on failure Loaded stays false and URL keeps its
  // previous value.
  Close();
  if (!DriverOpen(url)) return false;
  Loaded = true;
  URL = url;
  return true;
}

void TVESoundResource::Close() {
  // DriverClose runs once per successful open, never for a resource that was never loaded.
  if (!Loaded) return;
  Loaded = false;
  DriverClose();
}

// The context returns null unless the resource sits in one of its own two lists.
TVESoundEmitter* TVESoundResource::NewSoundEmitter() { return FContext->NewSoundEmitter(this); }

TVESoundResources::~TVESoundResources() {
  VEForgetHostObject(this);
  Clear();
}

void TVESoundResources::Add(std::unique_ptr<TVESoundResource> resource) {
  if (!resource) return;
  // A resource belongs to at most one list, which takes ownership of it.
  if (resource->FParent)
    throw EVESoundResourcesException("Resource is already assigned to another resource list");
  resource->FParent = this;
  FItems.push_back(std::move(resource));
}

std::unique_ptr<TVESoundResource> TVESoundResources::Detach(int index) {
  // No bounds check, and FParent is left set; callers check the index and clear the parent
  // themselves.
  std::unique_ptr<TVESoundResource> r = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return r;
}

bool TVESoundResources::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // The resource is detached, unparented and reported while still alive, then freed on return; its
  // destructor sees FParent null and skips the list lookup.
  std::unique_ptr<TVESoundResource> r = Detach(index);
  r->FParent = nullptr;
  if (OnRemove) OnRemove(*this, *r);
  return true;  // r is freed here, after its emitters have gone
}

void TVESoundResources::Clear() {
  while (Count() > 0) Delete(Count() - 1);
}

int TVESoundResources::IndexOf(const TVESoundResource* resource) const {
  // Searches from the back, so when names repeat the name overload finds the most recently added
  // entry.
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == resource) return i;
  return -1;
}

int TVESoundResources::IndexOf(std::string_view name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->Name() == name) return i;
  return -1;
}

TVESoundResource* TVESoundResources::GetItem(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

// --- settings -------------------------------------------------------------------

template <class T>
void TVESoundSettings::Store(T& field, const T& value) {
  // Assigns and notifies only on a real change; a NaN never compares equal, so storing one always
  // notifies.
  if (field == value) return;
  field = value;
  Changed();
}

void TVESoundSettings::SetPosition(const TGLVectorf3& v) {
  if (FPosition.x == v.x && FPosition.y == v.y && FPosition.z == v.z) return;
  FPosition = v;
  Changed();
}
void TVESoundSettings::SetUsePosition(bool v) { Store(FUsePosition, v); }
void TVESoundSettings::SetVolume(float v) { Store(FVolume, v); }
void TVESoundSettings::SetGain(float v) { Store(FGain, v); }
void TVESoundSettings::SetRolloffFactor(float v) { Store(FRolloffFactor, v); }
void TVESoundSettings::SetMaxDistance(float v) { Store(FMaxDistance, v); }
void TVESoundSettings::SetReferenceDistance(float v) { Store(FReferenceDistance, v); }
void TVESoundSettings::SetPitch(float v) { Store(FPitch, v); }

void TVESoundSettings::Changed() {
  // With an update open or no OnChanged handler, the flag stays set so EndUpdate can report the
  // change later.
  FChanged = true;
  if (FUpdateCount == 0 && OnChanged) {
    OnChanged(*this);
    FChanged = false;
  }
}

void TVESoundSettings::EndUpdate() {
  // Clamped at zero so an unmatched EndUpdate cannot leave a negative count; when the count drops
  // to zero, any changes made meanwhile produce a single OnChanged call.
  if (--FUpdateCount <= 0) {
    FUpdateCount = 0;
    if (FChanged) Changed();
  }
}

// --- emitters -------------------------------------------------------------------

TVESoundEmitter::TVESoundEmitter(TVESoundContext& context, TVESoundResource* resource)
    : FContext(&context), FResource(resource), FSettings(std::make_unique<TVESoundSettings>()) {
  Wire();
}

TVESoundEmitter::~TVESoundEmitter() {
  // FDestroying is set before the handler runs, so code reached from it can tell the emitter is
  // being torn down.
  FLiveness.End();
  VEForgetHostObject(this);
  FDestroying = true;
  // Fired here, while the emitter is still whole, and not again by the base.
  if (OnDestroy) {
    // In a context this handler removes the emitter from its emitter list and the trash.
    auto handler = std::move(OnDestroy);
    OnDestroy = nullptr;
    handler(*this);
  }
}

void TVESoundEmitter::Wire() {
  // The lambda captures this and belongs to the settings object, so every replacement settings
  // object must be wired again.
  FSettings->OnChanged = [this](TVESoundSettings&) { SettingsChanged(); };
}

void TVESoundEmitter::SetState(TVESoundState state) {
  if (state == FState) return;
  const TVESoundState old = FState;
  FState = state;
  // StateChanged gets both states and runs only when the state really changes.
  StateChanged(old, state);
}

void TVESoundEmitter::SetSettings(std::unique_ptr<TVESoundSettings> settings) {
  // FSettings is never null: a null argument is replaced with default settings.
  if (!settings) settings = std::make_unique<TVESoundSettings>();
  FSettings = std::move(settings);
  Wire();
}

void TVESoundEmitter::Release(TVESoundEmitter* emitter) {
  // Not deleted here: the emitter goes into its context's trash and is deleted later by
  // ProcessTrash.
  if (emitter) emitter->Context().Trash(emitter);
}

// --- listener -------------------------------------------------------------------

namespace {
TGLVectorf3 Cross(const TGLVectorf3& a, const TGLVectorf3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const TGLVectorf3& a, const TGLVectorf3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TGLVectorf3 RowTimes(const TGLVectorf4& v, const TGLMatrixf4& m) {
  // Row vector times matrix; the w component of the result is dropped.
  const TGLVectorf4 r = TMatrix4::Mul(v, m);
  return {r.x, r.y, r.z};
}
}  // namespace

void TVESoundListener::Move(const TGLVectorf3& position, const TGLVectorf3& direction,
                            const TGLVectorf3& up) {
  Position = position;
  Direction = direction;
  UpVector = up;
  const float dd = Dot(direction, direction);
  const TGLVectorf3 c = Cross(direction, up);
  // The test passes when |d×u|² ≤ 1e-12·|d|²·max(|u|²,1), so up is parallel to the direction or
  // zero; the max keeps the threshold from vanishing for a zero up. A zero direction skips the
  // repair.
  if (dd > 0 && Dot(c, c) <= 1e-12f * dd * std::max(Dot(up, up), 1.0f)) {
    // Up along the direction: take the world axis least aligned with it and
    // remove its share along the direction.
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    // Direction (0,0,-1) with up (0,0,1): the cross product is zero, ax = ay = 0 and az = 1, so
    // the Y axis is picked; k is 0 and up becomes (0,1,0).
    TGLVectorf3 axis = ay <= ax && ay <= az ? TGLVectorf3{0, 1, 0}
                       : ax <= az           ? TGLVectorf3{1, 0, 0}
                                            : TGLVectorf3{0, 0, 1};
    // The smallest component is at most |d|/√3, so the chosen axis is never parallel to a nonzero
    // direction and len is above zero.
    const float k = Dot(axis, direction) / dd;
    TGLVectorf3 u{axis.x - k * direction.x, axis.y - k * direction.y, axis.z - k * direction.z};
    const float len = std::sqrt(Dot(u, u));
    UpVector = {u.x / len, u.y / len, u.z / len};
  }
}

void TVESoundListener::Move(const TGLMatrixf4& matrix) {
  // The origin with w = 1 picks up the translation for the position; -Z and +Y with w = 0 give the
  // direction and up from rotation and scale alone.
  Move(RowTimes({0, 0, 0, 1}, matrix), RowTimes({0, 0, -1, 0}, matrix), RowTimes({0, 1, 0, 0}, matrix));
}

// --- context --------------------------------------------------------------------

std::vector<TVESoundContext::TDriverClass>& TVESoundContext::Registry() {
  // A function-local static is built on first use, so RegisterDriver works from any static
  // initialiser whatever the order.
  static std::vector<TDriverClass> registry;
  return registry;
}

void TVESoundContext::RegisterDriver(TDriverClass driver) { Registry().push_back(std::move(driver)); }

std::unique_ptr<TVESoundContext> TVESoundContext::CreateContext() { return CreateContext(Registry()); }

std::unique_ptr<TVESoundContext> TVESoundContext::CreateContext(const std::vector<TDriverClass>& registry) {
  // Preferred available drivers win first, then any available one, in registration order; null
  // when none is available.
  for (const auto& d : registry)
    if (d.Preferred && d.Available()) return d.Create();
  for (const auto& d : registry)
    if (d.Available()) return d.Create();
  return nullptr;
}

TVESoundContext::TVESoundContext()
    : FStreamResource(std::make_unique<TVESoundResources>()),
      FStaticResource(std::make_unique<TVESoundResources>()) {
  // Removing a resource from either list deletes the emitters of the matching emitter list that
  // use it.
  FStaticResource->OnRemove = [this](TVESoundResources&, TVESoundResource& r) { ResourceRemoved(FStatics, r); };
  FStreamResource->OnRemove = [this](TVESoundResources&, TVESoundResource& r) { ResourceRemoved(FStreams, r); };
}

void TVESoundContext::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  // The handler is copied first, so the call still runs if the handler replaces OnEnabledChanged.
  if (auto handler = OnEnabledChanged) handler(*this);
}

TVESoundContext::~TVESoundContext() {
  VEForgetHostObject(this);
  // A driver that did not finalise leaves emitters behind; free them without
  // driver calls so nothing leaks.
  FreeEmitters(FStreams);
  FreeEmitters(FStatics);
  FreeDeferred();
  // The hooks are cleared before the lists are cleared, because the emitters are already freed and
  // the lambdas point at this context, which is being destroyed.
  FStaticResource->OnRemove = nullptr;
  FStreamResource->OnRemove = nullptr;
  FStreamResource->Clear();
  FStaticResource->Clear();
}

bool TVESoundContext::Initialize() {
  if (FInitialized) return true;
  // On driver failure nothing is marked, so Initialize can be retried; the environment and
  // listener exist only after the driver is up.
  if (!DriverInitialize()) return false;
  FInitialized = true;
  FEnvironment = DriverNewEnvironment();
  FListener = DriverNewListener();
  return true;
}

void TVESoundContext::FreeEmitters(TEmitterList& list) {
  std::lock_guard<std::recursive_mutex> lock(list.Lock);
  while (!list.Items.empty()) delete list.Items.back();  // OnDestroy takes it out
}

void TVESoundContext::Finalize() {
  // Teardown runs trash entries, emitters, deferred frees, resources, environment and listener,
  // and only then DriverFinalize, so everything is released while the driver is still up.
  if (!FInitialized) return;
  FInitialized = false;
  BeginUpdate();
  {
    std::lock_guard<std::recursive_mutex> lock(FTrashLock);
    // Only the entries are dropped here; the emitters stay in their lists and FreeEmitters deletes
    // them next.
    FTrash.clear();
  }
  FreeEmitters(FStreams);
  FreeEmitters(FStatics);
  FreeDeferred();
  FStreamResource->Clear();
  FStaticResource->Clear();
  FEnvironment.reset();
  FListener.reset();
  EndUpdate();
  DriverFinalize();
}

TVESoundResource* TVESoundContext::NewStaticResource() {
  // The returned pointer stays valid until the resource leaves the list that now owns it.
  std::unique_ptr<TVESoundResource> r = DriverNewResource();
  TVESoundResource* p = r.get();
  FStaticResource->Add(std::move(r));
  return p;
}

TVESoundResource* TVESoundContext::NewStreamResource() {
  std::unique_ptr<TVESoundResource> r = DriverNewResource();
  TVESoundResource* p = r.get();
  FStreamResource->Add(std::move(r));
  return p;
}

TVESoundEmitter* TVESoundContext::NewSoundEmitter(TVESoundResource* resource) {
  // A null or unlisted resource gets no emitter; a resource from another context's list triggers
  // the assert.
  if (!resource || !resource->Parent()) return nullptr;
  if (resource->Parent() == FStreamResource.get()) return NewStreamSoundEmitter(resource);
  if (resource->Parent() == FStaticResource.get()) return NewStaticSoundEmitter(resource);
  assert(false && "Assertion failure");
  return nullptr;
}

TVESoundEmitter* TVESoundContext::NewStaticSoundEmitter(TVESoundResource* resource) {
  // Ownership passes to the context, which later deletes the raw pointer itself.
  TVESoundEmitter* e = DriverNewStaticEmitter(resource).release();
  AddEmitter(FStatics, e);
  return e;
}

TVESoundEmitter* TVESoundContext::NewStreamSoundEmitter(TVESoundResource* resource) {
  TVESoundEmitter* e = DriverNewStreamEmitter(resource).release();
  AddEmitter(FStreams, e);
  return e;
}

void TVESoundContext::AddEmitter(TEmitterList& list, TVESoundEmitter* emitter) {
  std::lock_guard<std::recursive_mutex> lock(list.Lock);
  // A duplicate is ignored; the OnDestroy lambda refers to the list, which is a member of this
  // context.
  if (std::find(list.Items.begin(), list.Items.end(), emitter) != list.Items.end()) return;
  list.Items.push_back(emitter);
  emitter->OnDestroy = [this, &list](TVEComponentObject& o) { RemoveEmitter(list, static_cast<TVESoundEmitter&>(o)); };
}

void TVESoundContext::RemoveEmitter(TEmitterList& list, TVESoundEmitter& emitter) {
  // Only the emitter's own list: taking the other one too would lock the two
  // lists in opposite orders when a thread frees one list's emitters while
  // another releases an emitter of the other list.
  {
    std::lock_guard<std::recursive_mutex> lock(list.Lock);
    auto it = std::find(list.Items.begin(), list.Items.end(), &emitter);
    if (it != list.Items.end()) list.Items.erase(it);
  }
  // The list lock is released before the trash lock is taken, and the trash entry goes too, so
  // ProcessTrash cannot delete an emitter that is already freed.
  std::lock_guard<std::recursive_mutex> lock(FTrashLock);
  std::erase_if(FTrash, [&](const TTrashEntry& e) { return e.Emitter == &emitter; });
}

void TVESoundContext::ResourceRemoved(TEmitterList& list, TVESoundResource& resource) {
  std::lock_guard<std::recursive_mutex> lock(list.Lock);
  // Walks backward because each delete removes its own item; the size check covers a list that
  // shrank by more than one entry during a delete.
  for (std::size_t i = list.Items.size(); i-- > 0;) {
    if (i >= list.Items.size()) continue;
    if (list.Items[i]->Resource() == &resource) delete list.Items[i];
  }
}

void TVESoundContext::DestroyLater(TVESoundEmitter* emitter) {
  // Out of its list and the trash now; the object itself outlives the call it is in.
  if (emitter->OnDestroy) {
    auto handler = std::move(emitter->OnDestroy);
    emitter->OnDestroy = nullptr;
    handler(*emitter);
  }
  std::lock_guard<std::mutex> lock(FDeferredLock);
  // FDeferred takes ownership; the next FreeDeferred, from Process, Finalize or the destructor,
  // frees it.
  FDeferred.emplace_back(emitter);
}

void TVESoundContext::FreeDeferred() {
  std::vector<std::unique_ptr<TVESoundEmitter>> items;
  {
    std::lock_guard<std::mutex> lock(FDeferredLock);
    // Swapped under the lock and freed when items goes out of scope, so an emitter destructor that
    // calls DestroyLater does not lock the non-recursive mutex again.
    items.swap(FDeferred);
  }
}

void TVESoundContext::Trash(TVESoundEmitter* emitter) {
  std::lock_guard<std::recursive_mutex> lock(FTrashLock);
  for (const TTrashEntry& e : FTrash)
    if (e.Emitter == emitter) return;
  // A duplicate request is ignored; the countdown of 10.0 is measured in the deltaTime passed to
  // Process.
  FTrash.push_back({emitter, 10.0});
}

int TVESoundContext::TrashCount() {
  std::lock_guard<std::recursive_mutex> lock(FTrashLock);
  return static_cast<int>(FTrash.size());
}

TVESoundEmitter* TVESoundContext::GetStreamSound(int index) {
  std::lock_guard<std::recursive_mutex> lock(FStreams.Lock);
  return index >= 0 && index < int(FStreams.Items.size()) ? FStreams.Items[std::size_t(index)] : nullptr;
}

TVESoundEmitter* TVESoundContext::GetStaticSound(int index) {
  std::lock_guard<std::recursive_mutex> lock(FStatics.Lock);
  return index >= 0 && index < int(FStatics.Items.size()) ? FStatics.Items[std::size_t(index)] : nullptr;
}

int TVESoundContext::NumStreams() {
  std::lock_guard<std::recursive_mutex> lock(FStreams.Lock);
  return static_cast<int>(FStreams.Items.size());
}

int TVESoundContext::NumStatic() {
  std::lock_guard<std::recursive_mutex> lock(FStatics.Lock);
  return static_cast<int>(FStatics.Items.size());
}

void TVESoundContext::Process(const TVEPerfTimer& timer) { Process(timer.DeltaTime()); }

void TVESoundContext::Process(double deltaTime) {
  // Notifications run first, then emitters deferred since the last frame are freed, then the trash
  // countdowns advance.
  FNotifications.Process();
  FreeDeferred();
  try {
    ProcessTrash(deltaTime);
  } catch (...) {
    // A driver fault while freeing must not stop the frame.
  }
}

void TVESoundContext::ProcessTrash(double deltaTime) {
  std::vector<TVESoundEmitter*> due;
  {
    std::lock_guard<std::recursive_mutex> lock(FTrashLock);
    for (std::size_t i = FTrash.size(); i-- > 0;) {
      // An entry with 0.05 left and a deltaTime of 0.1 reaches -0.05 and is due this frame.
      FTrash[i].Remaining -= deltaTime;
      if (FTrash[i].Remaining <= 0) {
        due.push_back(FTrash[i].Emitter);
        FTrash.erase(FTrash.begin() + std::ptrdiff_t(i));
      }
    }
  }
  // Deleted after the trash lock is released: a destructor calls RemoveEmitter, which locks a list
  // and then the trash, so holding the trash lock here would reverse that order.
  for (TVESoundEmitter* e : due) {
    BeginUpdate();
    try {
      delete e;
    } catch (...) {
    }
    EndUpdate();
  }
}

// --- resource library -------------------------------------------------------------

TVESoundResourceLib::~TVESoundResourceLib() { VEForgetHostObject(this); }

TVESoundResource* TVESoundResourceLib::Add(std::string_view name, bool isStatic) {
  const std::string routed = FRouting.Resolve(name);
  // The check routes the name too; a duplicate throws before the context creates anything.
  if (IndexOf(name) >= 0)
    throw EVESoundResourcesException("There is already a sound resource named \"" + routed +
                                     "\" inside the list");
  TVESoundResource* r = FContext->NewResource(isStatic);
  r->SetName(routed);
  FItems.push_back(r);
  return r;
}

TVESoundResource* TVESoundResourceLib::GetItemByName(std::string_view name) {
  const std::string routed = FRouting.Resolve(name);
  // Only routed names are compared; an unknown nonempty name goes to LoadItemByName, and a
  // resource that loads is kept in the library.
  for (TVESoundResource* r : FItems)
    if (r->Name() == routed) return r;
  if (!name.empty()) {
    if (TVESoundResource* r = LoadItemByName(routed)) {
      FItems.push_back(r);
      return r;
    }
  }
  if (VEEventLog().GetWarningEnabled())
    VEEventLog().Warning("TVESoundResourceLib", "Item not found: \"" + std::string(name) + "\"");
  return nullptr;
}

void TVESoundResourceLib::Delete(int index) {
  TVESoundResource* r = GetItem(index);
  if (!r) return;
  FItems.erase(FItems.begin() + index);
  // A resource held by a context list is removed through that list, which also deletes its
  // emitters; an unlisted resource is deleted directly.
  if (r->Parent())
    r->Parent()->Remove(r);
  else
    delete r;
}

void TVESoundResourceLib::Clear() {
  while (Count() > 0) Delete(Count() - 1);
  // Routing is cleared only after the items, because Delete does not depend on it.
  FRouting.Clear();
}

int TVESoundResourceLib::IndexOf(std::string_view name) const {
  const std::string routed = FRouting.Resolve(name);
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[std::size_t(i)]->Name() == routed) return i;
  return -1;
}

int TVESoundResourceLib::IndexOf(const TVESoundResource* resource) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[std::size_t(i)] == resource) return i;
  return -1;
}

TVESoundResource* TVESoundResourceLib::GetItem(int index) const {
  return index >= 0 && index < Count() ? FItems[std::size_t(index)] : nullptr;
}

bool TVESoundResourceLib::GetIsStaticSound(int index) const {
  const TVESoundResource* r = GetItem(index);
  // Static means the resource's parent list is the context's static list.
  return r && r->Parent() == &FContext->StaticResource();
}

// --- XML and path libraries ---------------------------------------------------------

void TVEXMLSoundResourceLib::LoadFromXML(const TVEXMLElement& element) {
  const std::string root = XMLAttrText(element, "UrlRoot");
  for (TVEXMLElement child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string kind = child.name();
    // Only "static" and "stream" children make resources; any other element is skipped.
    if (kind != "static" && kind != "stream") continue;
    TVESoundResource* r = Context().NewResource(kind == "static");
    r->SetName(XMLAttrText(child, "name"));
    std::string url = XMLAttrText(child, "url");
    // UrlRoot "sounds/" and url "a.wav" give "sounds/a.wav"; NoPrefix uses the url as written.
    if (!XMLAttrBool(child, "NoPrefix", false)) url = root + url;
    // The result is not checked, so a resource that failed to load is still appended.
    r->LoadFromURL(TVEURLHelper::Parse(url));
    r->SetLooping(XMLAttrBool(child, "looping", false));
    Append(r);
  }
}

namespace {
// The descriptor's root element when it is a "Sound"; empty otherwise.
bool ReadDescriptor(const TVEURL& base, const std::string& name, pugi::xml_document& doc) {
  if (!IsContainedResourcePath(name)) return false;  // names stay inside the library's root
  const TVEURL file = TVEURLHelper::ResolveRelative(base, name);
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, true, false);
  if (!stream) return false;
  if (!ReadXMLDocument(*stream, file, doc)) return false;
  // True only when the document's root element is named "Sound".
  return std::string(doc.document_element().name()) == "Sound";
}
}  // namespace

TVESoundResource* TVEPathSoundResourceLib::LoadItemByName(const std::string& name) {
  pugi::xml_document doc;
  if (!ReadDescriptor(BaseURL, name, doc)) return nullptr;
  const TVEXMLElement root = doc.document_element();
  // Any type other than "stream", including a missing one, makes a static resource.
  TVESoundResource* r = Context().NewResource(XMLAttrText(root, "type") != "stream");
  r->SetName(name);
  r->SetLooping(XMLAttrBool(root, "looping", false));
  // The source is resolved against BaseURL; the resource is returned even if it failed to load.
  r->LoadFromURL(TVEURLHelper::ResolveRelative(BaseURL, XMLAttrText(root, "source")));
  return r;
}

void TVEPathSoundResourceLib::ReloadItemByName(const std::string& name) {
  TVESoundResource* r = GetItem(IndexOf(name));
  pugi::xml_document doc;
  // Only the looping flag is refreshed; an unknown name gets a null item from GetItem(-1), and a
  // missing descriptor leaves the item unchanged.
  if (r && ReadDescriptor(BaseURL, name, doc)) r->SetLooping(XMLAttrBool(doc.document_element(), "looping", false));
}

}  // namespace vesk
