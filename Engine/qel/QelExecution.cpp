/*
 * Runs compiled script code and carries values and handles between the host and the scripts.
 * TQelExecutionData holds what one run time shares across its script threads: lazily made text
 * constants, the maps that tie host objects to script handles (with a small cache in front), and
 * the resolved external routines. Each live data sits in a global list, so QelForgetHostObject can
 * reach them all when a foundation object dies. TQelExecutionContext is one thread of execution:
 * Run steps the op codes and either routes an exception into a try block or reports it with
 * call-stack text. Call lays out the result cell, the arguments and a zeroed return address on the
 * stack, runs the method, then unwinds in reverse, writing by-ref arguments back and converting
 * the result.
 */
#include "Engine/qel/QelExecution.h"

#include "Engine/foundation/util/VEHostObjects.h"

#include <cmath>
#include <cstring>
#include <utility>

#include <algorithm>
#include <atomic>

#include "Engine/qel/QelDebugData.h"
#include "Engine/qel/QelFiber.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

std::string ClassNameOf(const std::exception& e) { return QelHostClassOf(e)->Name; }

// Widens the ASCII digits of std::to_string one char at a time, which is exact for digits and the
// minus sign: -42 gives u"-42".
std::u16string Dec(std::int64_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Copies n raw bytes into the heap block of the cell's data; n must match what the cell's kind
// holds, for example 4 for a pointer or object.
void Store(TQelScriptHeap& heap, PQelVarData cell, const void* p, std::uint32_t n) {
  std::memcpy(heap.Ptr(cell->Data, n), p, n);
}

// Per thread, so each thread sees only the context it is running; nested runs stack up through
// TCurrentContextScope.
thread_local TQelExecutionContext* tCurrentContext = nullptr;

// Live execution datas, for QelForgetHostObject. The count lets the many
// engine objects that die while no run time exists skip the lock.
std::mutex gLiveDataLock;
// A function-local static is built on first use, so it exists whenever a data registers or a
// forget call walks it; it is guarded by gLiveDataLock.
std::vector<TQelExecutionData*>& LiveData() {
  static std::vector<TQelExecutionData*> list;
  return list;
}
// Changed only under gLiveDataLock, but read without it in QelForgetHostObject, which is why it is
// atomic.
std::atomic<int> gLiveDataCount{0};
// The first context gets id 1, and each context takes the next value.
std::atomic<std::uint64_t> gNextContextId{1};

// Makes a context current for one run; the previous one comes back after it.
class TCurrentContextScope {
 public:
  // Saves whatever context this thread was already running, so a run started inside another run
  // hands it back afterwards.
  explicit TCurrentContextScope(TQelExecutionContext& context) : previous_(tCurrentContext) {
    tCurrentContext = &context;
  }
  // Runs on exception as well, so a run that throws does not leave itself current.
  ~TCurrentContextScope() { tCurrentContext = previous_; }
  TCurrentContextScope(const TCurrentContextScope&) = delete;
  TCurrentContextScope& operator=(const TCurrentContextScope&) = delete;

 private:
  TQelExecutionContext* previous_;
};

}  // namespace

// Execution data ---------------------------------------------------------------

TQelExecutionData::TQelExecutionData(TQelPE& pe, TQelScriptHeap& heap)
    : pe_(pe),
      heap_(heap),
      textConstants_(heap, static_cast<std::size_t>(std::max(0, pe.Strings().Count()))),
      mm_(heap),
      helper_(mm_),
      stack_(helper_),
      access_(std::make_unique<TQelRunAccess>(&pe, stack_)),
      classes_(std::make_unique<TQelRunTimeClasses>(mm_, handles_)),
      fibers_(std::make_unique<TQelFiberCollection>(*this)) {
  // Gives the run access a way back to this data; the member initializers cannot do this
  // themselves.
  access_->Data = this;
  nativeCalls_.SetHandles(&handles_);
  // Registration comes last, once every member is built, so QelForgetHostObject never reaches a
  // partly built data.
  std::lock_guard<std::mutex> l(gLiveDataLock);
  LiveData().push_back(this);
  gLiveDataCount.fetch_add(1);
}

TQelExecutionData::~TQelExecutionData() {
  // Anyone sharing the life flag sees this data as dead before any teardown begins.
  life_->store(false);
  {
    // Leaving the global list first stops QelForgetHostObject calls from dying objects reaching a
    // data that is being torn down.
    std::lock_guard<std::mutex> l(gLiveDataLock);
    auto& list = LiveData();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    gLiveDataCount.fetch_sub(1);
  }
  // Fibers first: their saved cells go back to the memory manager, their
  // handles out of the table. Then host objects, while the rest is whole: a
  // script thread among them stops and may release its own handle on the way.
  fibers_.reset();
  // Swapped out under the lock and destroyed outside it: a host object's destructor may come back
  // into ForgetHostObject or ReleaseHostObject, which take the non-recursive hostLock_.
  decltype(hostObjects_) objects;
  {
    std::lock_guard<std::mutex> l(hostLock_);
    objects.swap(hostObjects_);
  }
  objects.clear();
  // Libraries are unloaded only after the fibers and host objects are gone, since those may still
  // run library code while they end.
  loader_.UnloadAll();
}

// Texts is created with (), so each slot is value-initialized to 0, meaning "not made yet".
TQelExecutionData::TTextConstants::TTextConstants(TQelScriptHeap& heap, std::size_t count)
    : Heap(heap), Count(count), Texts(std::make_unique<std::atomic<TQelAddr>[]>(count)) {}

// Runs only while the data is destroyed, with no script thread left to race it, so relaxed loads
// are enough.
TQelExecutionData::TTextConstants::~TTextConstants() {
  for (std::size_t i = 0; i < Count; ++i) TQelTexts::FreeConstant(Heap, Texts[i].load(std::memory_order_relaxed));
}

// Makes the heap text for the PE string at index and publishes it into its slot. An empty string
// gives 0 and stores nothing, so its slot stays 0.
TQelAddr TQelExecutionData::MakeTextConstant(std::int32_t index) {
  const std::u16string& text = pe_.Strings().GetItem(index);
  if (text.empty()) return 0;
  const TQelAddr made = TQelTexts::NewConstant16(heap_, text);
  // Script threads of one run time may push the same constant at once: the
  // first text published stays, a loser's goes.
  TQelAddr expected = 0;
  // acq_rel: on success the text's contents are published to readers that acquire the slot; on
  // failure expected is loaded with the winner's address.
  if (textConstants_.Texts[static_cast<std::size_t>(index)].compare_exchange_strong(expected, made,
                                                                                    std::memory_order_acq_rel)) {
    return made;
  }
  TQelTexts::FreeConstant(heap_, made);
  return expected;
}

// The context this thread is running, or null when it runs none.
TQelExecutionContext* QelCurrentContext() { return tCurrentContext; }

// Null as well when this thread's context belongs to another run time's data.
TQelExecutionContext* TQelExecutionData::CurrentContext() const {
  TQelExecutionContext* c = tCurrentContext;
  return c && &c->Data() == this ? c : nullptr;
}

// Takes shared ownership and hands back a handle. A pointer already known returns its existing
// handle; when that pointer was registered through HandleOfHostObject, the passed shared_ptr is
// not stored.
TQelHandleTable::THandle TQelExecutionData::KeepHostObject(std::shared_ptr<TQelHostObject> object) {
  if (!object) return 0;
  std::lock_guard<std::mutex> l(hostLock_);
  const auto known = handleOf_.find(object.get());
  if (known != handleOf_.end()) return known->second;
  const TQelHandleTable::THandle h = handles_.Add(object.get(), hkHostObject);
  handleOf_.emplace(object.get(), h);
  hostObjects_.emplace(h, std::move(object));
  return h;
}

// Registers a pointer the host keeps alive itself: no ownership is taken, and hostClass is
// recorded for later lookups. The entry stays until ForgetHostObject, AdoptHostObject or the
// data's end.
TQelHandleTable::THandle TQelExecutionData::HandleOfHostObject(void* object,
                                                               const TQelNativeClass* hostClass) {
  if (!object) return 0;
  std::lock_guard<std::mutex> l(hostLock_);
  const auto known = handleOf_.find(object);
  if (known != handleOf_.end()) return known->second;
  const TQelHandleTable::THandle h = handles_.Add(object, hkHostObject);
  handleOf_.emplace(object, h);
  hostRefs_.emplace(h, THostRef{object, hostClass});
  return h;
}

// Writer side of a version check: the version is odd while the entry is written and even
// afterwards, so 4 becomes 5 during the writes and 6 after them. Every caller holds hostLock_, so
// two writers never meet.
void TQelExecutionData::FillHostCache(THostCacheEntry& e, TQelHandleTable::THandle handle, const THostRef& ref) {
  const std::uint32_t version = e.Version.load(std::memory_order_relaxed);
  e.Version.store(version + 1, std::memory_order_relaxed);
  // Released, each data word carries the odd version before it: a reader
  // that takes one of them sees the version moved when it looks again.
  e.Handle.store(handle, std::memory_order_release);
  e.Object.store(ref.Object, std::memory_order_release);
  e.HostClass.store(ref.HostClass, std::memory_order_release);
  e.Version.store(version + 2, std::memory_order_release);
}

// The mask works as a modulo only when kHostCacheSize is a power of two: with 64 slots, handle 130
// lands in slot 2. Handles sharing a slot overwrite each other, so the cache holds only the latest
// one.
void TQelExecutionData::CacheHostRef(TQelHandleTable::THandle handle, const THostRef& ref) {
  FillHostCache(hostCache_[handle & (kHostCacheSize - 1)], handle, ref);
}

void TQelExecutionData::UncacheHostRef(TQelHandleTable::THandle handle) {
  THostCacheEntry& e = hostCache_[handle & (kHostCacheSize - 1)];
  // Clears the slot only if it still holds this handle; another handle that took over the slot
  // keeps its entry.
  if (e.Handle.load(std::memory_order_relaxed) == handle) FillHostCache(e, 0, {});
}

// Looks a handle up in the cache, then in the host-owned refs (which it caches), then in the kept
// objects. Handle 0 gives an empty ref.
TQelExecutionData::THostRef TQelExecutionData::HostRef(TQelHandleTable::THandle handle) {
  if (handle == 0) return {};
  THostRef cached;
  if (CachedHostRef(handle, cached)) return cached;
  std::lock_guard<std::mutex> l(hostLock_);
  const auto ref = hostRefs_.find(handle);
  if (ref != hostRefs_.end()) {
    CacheHostRef(handle, ref->second);
    return ref->second;
  }
  const auto kept = hostObjects_.find(handle);
  // Kept objects are never cached, so the cache holds only host-owned refs.
  if (kept != hostObjects_.end()) return {kept->second.get(), kept->second->HostClass};
  // Raises the table's own error for a stale or unknown handle. A live one
  // in neither map was added by its object itself (fibers): a host object.
  auto* self = static_cast<TQelHostObject*>(handles_.Get(handle, hkHostObject));
  return {self, self->HostClass};
}

// Like HostRef, but a kept object is also returned as shared ownership, so the caller keeps it
// alive even if ReleaseHostObject runs at the same time. kept is reset first and stays empty for
// host refs and cache hits.
TQelExecutionData::THostRef TQelExecutionData::HostRef(TQelHandleTable::THandle handle,
                                                       std::shared_ptr<TQelHostObject>& kept) {
  kept.reset();
  if (handle == 0) return {};
  THostRef cached;
  if (CachedHostRef(handle, cached)) return cached;
  std::lock_guard<std::mutex> l(hostLock_);
  if (const auto it = hostObjects_.find(handle); it != hostObjects_.end()) {
    kept = it->second;
    return {kept.get(), kept->HostClass};
  }
  if (const auto ref = hostRefs_.find(handle); ref != hostRefs_.end()) {
    CacheHostRef(handle, ref->second);
    return ref->second;
  }
  auto* self = static_cast<TQelHostObject*>(handles_.Get(handle, hkHostObject));
  return {self, self->HostClass};
}

// Called when a host object dies: its handle, cache slot and pointer entry all go, so a script
// that still holds the handle gets the table's error.
void TQelExecutionData::ForgetHostObject(const void* object) {
  std::lock_guard<std::mutex> l(hostLock_);
  const auto known = handleOf_.find(object);
  if (known == handleOf_.end()) return;
  // Only host-owned objects are forgotten; a kept one lives while kept.
  if (hostRefs_.erase(known->second) == 0) return;
  UncacheHostRef(known->second);
  handles_.Remove(known->second);
  handleOf_.erase(known);
}

// Turns a kept object into a host-owned ref under the same handle: scripts keep their handle, but
// it now points at object with hostClass. Returns the former holder, so its last release happens
// outside the lock; null when object is null, the handle is not kept, or object already has a
// handle.
std::shared_ptr<TQelHostObject> TQelExecutionData::DisownHostObject(TQelHandleTable::THandle handle, void* object,
                                                                    const TQelNativeClass* hostClass) {
  std::lock_guard<std::mutex> l(hostLock_);
  const auto it = hostObjects_.find(handle);
  if (!object || it == hostObjects_.end() || handleOf_.count(object)) return nullptr;
  std::shared_ptr<TQelHostObject> holder = std::move(it->second);
  UncacheHostRef(handle);
  hostObjects_.erase(it);
  handleOf_.erase(holder.get());
  handleOf_.emplace(object, handle);
  hostRefs_.emplace(handle, THostRef{object, hostClass});
  handles_.Replace(handle, object);
  return holder;
}

// The reverse of DisownHostObject: a host-owned ref becomes a kept holder under the same handle,
// and the old raw pointer loses its entry. Returns false when holder is null, the handle is no
// host ref, or holder is already registered.
bool TQelExecutionData::AdoptHostObject(TQelHandleTable::THandle handle, std::shared_ptr<TQelHostObject> holder) {
  std::lock_guard<std::mutex> l(hostLock_);
  const auto it = hostRefs_.find(handle);
  if (!holder || it == hostRefs_.end() || handleOf_.count(holder.get())) return false;
  UncacheHostRef(handle);
  handleOf_.erase(it->second.Object);
  hostRefs_.erase(it);
  handleOf_.emplace(holder.get(), handle);
  handles_.Replace(handle, holder.get());
  hostObjects_.emplace(handle, std::move(holder));
  return true;
}

// The unlocked count check lets objects that die while no run time exists skip the global lock.
// The global lock is taken before each data's hostLock_; the destructor takes only the global lock
// and releases it before any other work.
void QelForgetHostObject(const void* object) noexcept {
  if (!object || gLiveDataCount.load() == 0) return;
  std::lock_guard<std::mutex> l(gLiveDataLock);
  for (TQelExecutionData* data : LiveData()) data->ForgetHostObject(object);
}

// Null for host-owned refs and for unknown handles.
std::shared_ptr<TQelHostObject> TQelExecutionData::HostObject(TQelHandleTable::THandle handle) {
  std::lock_guard<std::mutex> l(hostLock_);
  const auto it = hostObjects_.find(handle);
  return it != hostObjects_.end() ? it->second : nullptr;
}

// Only kept objects are released; a host-owned ref or an unknown handle is left as it is. The
// object's destructor runs at function exit, after the lock is gone.
void TQelExecutionData::ReleaseHostObject(TQelHandleTable::THandle handle) {
  std::shared_ptr<TQelHostObject> object;  // may run a destructor that comes back here: outside the lock
  {
    std::lock_guard<std::mutex> l(hostLock_);
    const auto it = hostObjects_.find(handle);
    if (it == hostObjects_.end()) return;
    object = std::move(it->second);
    UncacheHostRef(handle);
    hostObjects_.erase(it);
    handleOf_.erase(object.get());
    handles_.Remove(handle);
  }
}

std::uint32_t TQelExecutionData::AddRoutine(std::unique_ptr<TQelNativeRoutine> routine) {
  return pe_.AddRoutine(std::move(routine));
}

// For binds the shared routine to this data; an unknown id gives null.
TQelNativeRoutine* TQelExecutionData::Routine(std::uint32_t id) {
  TQelNativeRoutine* routine = pe_.Routine(id);
  return routine ? routine->For(*this) : nullptr;
}

namespace {

// There are no Windows libraries here: the kernel's library functions that
// the script library calls answer as for a library that failed to load
// (handle 0, no routine, nothing to free), without asking the host.
class TQelRefusingKernelRoutine : public TQelNativeRoutine {
 public:
  // Every result word is zero: handle 0 for LoadLibraryW, no address for GetProcAddress and false
  // for FreeLibrary.
  void Invoke(TQelMethodCall& call) override {
    call.ResultLow = 0;
    call.ResultHigh = 0;
    call.FloatResult = 0;
  }
};

// The library is matched through SameName, while the routine name must match exactly with ==.
bool IsRefusedKernelRoutine(const TQelMetaEntry& meta) {
  const std::u16string_view library = meta.LibraryName();
  if (!SameName(library, u"kernel32.dll") && !SameName(library, u"kernel32")) return false;
  const std::u16string_view name = meta.ExternalName();
  return name == u"LoadLibraryW" || name == u"GetProcAddress" || name == u"FreeLibrary";
}

}  // namespace

// Resolves each meta once and caches the routine under externalLock_, so a single thread asks the
// host and the loader at a time. Failures are not cached: a refused or unresolved routine is asked
// for again on the next call.
TQelNativeRoutine* TQelExecutionData::ExternalRoutine(const TQelMetaEntry* meta) {
  if (!meta) return nullptr;
  std::lock_guard<std::mutex> l(externalLock_);
  if (auto it = externals_.find(meta); it != externals_.end()) return it->second.get();
  if (IsRefusedKernelRoutine(*meta))
    return (externals_[meta] = std::make_unique<TQelRefusingKernelRoutine>()).get();
  if (!OnLibraryLoad) return nullptr;
  TQelLibraryLoadInfo info;
  info.LibraryName = meta->LibraryName();
  info.ExternalName = meta->ExternalName();
  // The low 16 bits always go into Index, but ByIndex is set only for 0..65535: 7 imports by
  // ordinal 7, while -1 gives Index 0xFFFF with ByIndex false.
  info.Index = static_cast<std::uint16_t>(meta->ExternalIndex & 0xFFFF);
  info.ByIndex = meta->ExternalIndex >= 0 && meta->ExternalIndex <= 0xFFFF;
  TQelLibraryPermission permission;
  OnLibraryLoad(info, permission);
  // The host's handler fills permission.Folders, and the library name is checked against them as
  // UTF-8 before anything is loaded.
  if (!QelLibraryPathAllowed(EncodeUTF8(meta->LibraryName()), permission.Folders)) return nullptr;
  void* address = loader_.Resolve(meta);
  if (!address) return nullptr;
  return (externals_[meta] = std::make_unique<TQelExternalRoutine>(address)).get();
}

// Context ------------------------------------------------------------------------

TQelExecutionContext::TQelExecutionContext(TQelExecutionData& data)
    : data_(data),
      id_(gNextContextId.fetch_add(1)),
      mm_(data.Heap()),
      helper_(mm_),
      operation_(helper_),
      compare_(helper_),
      classes_(mm_, data.Handles()),
      stack_(helper_),
      marshaller_(std::make_unique<TQelMethodCall>(*this)) {
  // Both callbacks capture this and free through classes_, so the lists must be emptied while
  // classes_ still exists; the destructor does that first.
  records_.OnDelete = [this](TQelGCList&, TQelAddr record) { classes_.FreeRecord(record); };
  arrays_.OnDelete = [this](TQelGCList&, TQelAddr array) { classes_.FreeArray(array); };
}

// The destructor body runs before the members are destroyed, so records and arrays are freed while
// classes_, the stack and the heap are still whole.
TQelExecutionContext::~TQelExecutionContext() {
  records_.Clear();
  arrays_.Clear();
  stack_.Clear();
  marshaller_.reset();
}

// Walks the class GC list from last to first. Each object leaves the native calls, is reported
// through OnObjectFreed if set, and is freed; then the list is emptied.
void TQelExecutionContext::FreeRemainingObjects() {
  TQelClassGC& gc = data_.ClassGC();
  for (std::int32_t i = gc.Count() - 1; i >= 0; --i) {
    const TQelAddr object = gc.GetItem(i);
    data_.NativeCalls().RemoveInstance(object);
    if (data_.OnObjectFreed) data_.OnObjectFreed(object);
    data_.Classes().FreeInstance(object);
  }
  gc.Clear();
}

// Runs from position and puts the old Ip back on both the normal and the exception path, so a
// caller's place survives a nested run.
void TQelExecutionContext::RunAt(std::int32_t position) {
  const std::int32_t saved = Ip;
  Ip = position;
  Stop = false;
  try {
    Run();
  } catch (...) {
    Ip = saved;
    throw;
  }
  Ip = saved;
}

void TQelExecutionContext::ExecuteLoop(TQelHandlerContext& hc) { QelExecuteSteps(*this, hc); }

// Loops while Ip is positive and Stop is unset. An exception is routed into a try block of this
// run or reported, and a reported one sets Ip to -1, which ends the loop.
void TQelExecutionContext::Run() {
  const TCurrentContextScope current(*this);
  opList_ = &data_.PE().OpCodes();
  TQelHandlerContext hc;
  hc.Stack = &stack_;
  hc.Ip = &Ip;
  hc.OpList = opList_;
  hc.Data = &data_;
  hc.Helper = &helper_;
  hc.Operation = &operation_;
  hc.Compare = &compare_;
  hc.Context = this;
  hc.InException = &InException;
  hc.Classes = &classes_;
  hc.Records = &records_;
  hc.Arrays = &arrays_;
  hc.Marshaller = marshaller_.get();
  InException = false;
  // Blocks opened by an outer run stay with it: routing into them from here
  // would continue the outer run's code inside this one.
  const std::int32_t firstBlock = TryBlocks.Count();
  // A normal return from ExecuteLoop falls back here, so the loop re-checks Ip and Stop.
  while (Ip > 0 && !Stop) {
    std::string cls, message;
    bool silent = false;
    // Routed into a try block, or what ends the run.
    auto settle = [&](const std::exception& e) {
      if (QelRouteException(*this, e, firstBlock)) return true;
      cls = ClassNameOf(e);
      silent = typeid(e) == typeid(EAbort);
      message = e.what();
      return false;
    };
    try {
      ExecuteLoop(hc);
      continue;
    } catch (const EQelNoMoreOperation&) {
      continue;
    } catch (const std::exception& e) {
      // Exceptions other than the standard ones are the host's and pass on.
      try {
        // Errors can follow one another with no step between them (a handler
        // position that raises): a pending request (suspend, end) is taken
        // here as well, and what it raises is routed in place of the error.
        if (Attention.load(std::memory_order_relaxed) && OnAttention) OnAttention(*this);
        if (settle(e)) continue;
      } catch (const std::exception& request) {
        if (settle(request)) continue;
      }
    }
    // Taken before the call-stack text is built, so the report names the failing position.
    const std::int32_t position = Ip;
    std::u16string text;
    try {
      // At most 200 frames; if building the text fails, the error is still reported with empty
      // text.
      text = GetCallStackText(200);
    } catch (const std::exception&) {
      text.clear();
    }
    ReportError(cls, silent, message, text, position);
    // -1 fails the loop's Ip > 0 test, ending this run.
    Ip = -1;
  }
}

// Silent errors are dropped; with no OnError set, nothing is reported.
void TQelExecutionContext::ReportError(const std::string& exceptionClass, bool silent, const std::string& message,
                                       const std::u16string& callStack, std::int32_t position) {
  if (silent) return;
  if (OnError) OnError(*this, exceptionClass, message, callStack, position);
}

// Call stack text ------------------------------------------------------------------

std::u16string TQelExecutionContext::GetMethodText(const TQelMetaEntry* meta, std::int32_t index) {
  if (!meta) return u"DEBUG ERROR: Meta Data is null";
  std::u16string text = meta->UnitName() + u"." + meta->Name();
  auto cellText = [&](std::int32_t i) -> std::u16string {
    PQelVarData cell = stack_.GetItem(i);
    if (!cell) return u"???";
    if (!cell->Data) return u"nil";
    return TQelDebugHelper::ValueText(cell, data_.Heap(), nullptr, -1);
  };
  if (meta->ParamCount > 0) {
    text += u"(";
    for (std::int32_t j = 0; j < meta->ParamCount; ++j) {
      if (j) text += u", ";
      // Parameters sit just below the return address at index: with 2 parameters and index 10 they
      // are cells 8 and 9, and a result is at 7. Call lays the stack out the same way.
      text += cellText(index + j - meta->ParamCount);
    }
    text += u")";
  }
  if (meta->HasResult()) text += u": " + cellText(index - meta->ParamCount - 1);
  return text + u";";
}

// For example "Position: Main.Run [12]"; the unit part is empty when the entry has no unit.
std::u16string TQelExecutionContext::GetPositionText(const TQelDebugLineEntry& entry) {
  std::u16string text = u"Position: " + (entry.Unit ? entry.Unit->Name : std::u16string());
  if (entry.Method) text += u"." + entry.Method->Name;
  return text + u" [" + Dec(entry.Line) + u"]";
}

// Walks the stack from the top, and each return address with a nonzero meta becomes a frame. A
// frame's line comes from Ip at first, then from returnPos - 1, the call just before the return
// point. The check follows the increment, so a limit of 200 lists 201 frames before "..."; a
// negative limit lists them all.
std::u16string TQelExecutionContext::GetCallStackText(std::int32_t limit) {
  TQelDebugInfo& debug = data_.PE().DebugInfo();
  TQelMetaList& metas = data_.PE().Metas();
  auto lineText = [&](std::int32_t position) -> std::u16string {
    const TQelDebugLineEntry* e = debug.FindEntry(position, false);
    return e ? u" (line " + Dec(e->Line) + u")" : std::u16string();
  };
  std::u16string lines;
  std::u16string line = lineText(Ip);
  std::int32_t count = 0;
  for (std::int32_t i = stack_.Top() - 1; i >= 0; --i) {
    PQelVarData cell = stack_.GetItem(i);
    if (cell && cell->VarKind == qvReturnAddress && cell->Data) {
      // Two words: the return position and the meta index plus one, so 0 marks a frame with no
      // method, such as Call's host entry.
      const auto* words = data_.Heap().At<std::int32_t[2]>(cell->Data);
      const std::int32_t returnPos = (*words)[0], meta = (*words)[1];
      if (meta > 0) {
        lines += u"at " + GetMethodText(metas.GetItem(meta - 1), i) + line + u"\r\n";
        ++count;
        line = lineText(returnPos - 1);
      }
    }
    if (limit >= 0 && count > limit) {
      lines += u"...\r\n";
      break;
    }
  }
  // The position line of the current Ip follows the frames.
  if (const TQelDebugLineEntry* e = debug.FindEntry(Ip, false)) lines += u"\r\n\r\n" + GetPositionText(*e);
  return lines;
}

// Host-to-script calls ------------------------------------------------------------

const TQelMetaEntry* QelRecordTypeOf(const TQelPE& image, const TQelMetaEntry& method, std::int32_t key) {
  // Looks key up among the method's record types; Call uses -1 for the result. Null when the
  // method has no type list or the entry is no record.
  if (!method.TypeList) return nullptr;
  const TQelMetaEntry* e = image.Metas().GetItem(method.TypeList->FindValue(qvRecord, key));
  return e && e->Kind == mkRecord ? e : nullptr;
}

namespace {
[[noreturn]] void Incompatible() { throw EQelCallParameterError("Parameter not compatible to script method parameter"); }
}  // namespace

void TQelExecutionContext::PushRecord(const TQelMetaEntry* meta, std::int32_t key, TQelAddr source) {
  const TQelMetaEntry* type = QelRecordTypeOf(data_.PE(), *meta, key);
  if (!type) Incompatible();
  PQelVarData cell = stack_.PushNew(qvRecord);
  // In the cell before it is filled: a fill that fails leaves it to be released.
  const TQelAddr record = classes_.CreateRecord(type, data_.PE());
  // A record address takes 4 bytes in the cell.
  Store(data_.Heap(), cell, &record, 4);
  classes_.CopyRecord(source, record, type);
}

// Frees only a record the cell owns; a reference cell points at another's record. The cell's
// address is zeroed first, so a second call does nothing.
void TQelExecutionContext::ReleaseRecord(PQelVarData cell) {
  if (!cell || cell->VarKind != qvRecord || !cell->Data || cell->IsReference) return;
  TQelAddr& record = *data_.Heap().At<TQelAddr>(cell->Data);
  const TQelAddr r = std::exchange(record, 0);
  classes_.FreeRecord(r);
}

// A by-ref parameter must come with a Pointer tag and a host pointer; its value is copied in here,
// and WriteBack copies it out after the call.
void TQelExecutionContext::PushArgument(const TQelCallArg& arg, std::uint8_t descriptor, const TQelMetaEntry* meta,
                                        std::int32_t index) {
  const std::uint8_t kind = TQelParamHelper::TypeOf(descriptor);
  TQelScriptHeap& heap = data_.Heap();
  if (TQelParamHelper::IsByRef(descriptor)) {
    if (arg.TagCode != TQelCallArg::Pointer || !arg.Host)
      throw EQelCallParameterError("var parameters must have pointer to values");
    if (IsIntegerKind(kind) || IsFloatKind(kind) || kind == qvCurrency) {
      // Copies VarTypeSize[kind] bytes straight from host memory, so the host variable must have
      // exactly that size.
      Store(heap, stack_.PushNew(kind), arg.Host, VarTypeSize[kind]);
    } else if (IsTextKind(kind)) {
      PQelVarData cell = stack_.PushNew(kind);
      if (IsWideTextKind(kind))
        helper_.SetAsString(cell, *static_cast<const std::u16string*>(arg.Host));
      else
        TQelTextHolder::StoreBytes(heap, kind, *heap.At<TQelAddr>(cell->Data), *static_cast<const std::string*>(arg.Host));
    } else if (kind == qvPointer || kind == qvObject) {
      Store(heap, stack_.PushNew(kind), arg.Host, 4);
    } else if (kind == qvRecord) {
      // The host variable holds a script record address; the script gets its own copy of that
      // record.
      PushRecord(meta, index, *static_cast<const TQelAddr*>(arg.Host));
    } else {
      Incompatible();
    }
    return;
  }
  switch (arg.TagCode) {
    case TQelCallArg::Integer:
    case TQelCallArg::Int64Value:
    case TQelCallArg::Boolean: {
      if (arg.TagCode == TQelCallArg::Boolean && kind != qvByte) Incompatible();
      // An Integer tag keeps only its low 32 bits, sign-extended: 0x1_0000_0005 becomes 5. A
      // Boolean fits only a qvByte parameter.
      const std::int64_t v = arg.TagCode == TQelCallArg::Integer ? static_cast<std::int32_t>(arg.Int) : arg.Int;
      if (IsIntegerKind(kind)) {
        helper_.SetAsInt64(stack_.PushNew(kind), v);
      } else if (kind == qvSingle) {
        helper_.SetAsSingle(stack_.PushNew(kind), static_cast<float>(v));
      } else if (kind == qvDouble) {
        helper_.SetAsDouble(stack_.PushNew(kind), static_cast<double>(v));
      } else if (kind == qvCurrency) {
        // Currency is stored scaled by 10000: 3 becomes 30000.
        helper_.SetAsCurrency(stack_.PushNew(kind), QelRoundToInt64(static_cast<long double>(v) * 10000));
      } else {
        Incompatible();
      }
      return;
    }
    case TQelCallArg::Extended:
    case TQelCallArg::CurrencyValue: {
      // A CurrencyValue is already scaled: 25000 reads as 2.5.
      const long double v = arg.TagCode == TQelCallArg::Extended ? arg.Float : arg.Int / 10000.0L;
      if (kind == qvSingle) {
        helper_.SetAsSingle(stack_.PushNew(kind), static_cast<float>(v));
      } else if (kind == qvDouble) {
        helper_.SetAsDouble(stack_.PushNew(kind), static_cast<double>(v));
      } else if (kind == qvCurrency) {
        // A currency argument is passed on raw, with no round trip through floating point.
        helper_.SetAsCurrency(stack_.PushNew(kind),
                              arg.TagCode == TQelCallArg::CurrencyValue ? arg.Int : QelRoundToInt64(v * 10000));
      } else {
        Incompatible();
      }
      return;
    }
    case TQelCallArg::Pointer:
      if (kind == qvRecord) {  // a copy of the record at that script address
        PushRecord(meta, index, static_cast<TQelAddr>(arg.Int));
        return;
      }
      [[fallthrough]];
    case TQelCallArg::Object:
    case TQelCallArg::ClassRef: {
      if (kind != qvPointer && kind != qvObject) Incompatible();
      // Object, class and pointer values keep their low 32 bits.
      const auto addr = static_cast<std::uint32_t>(arg.Int);
      Store(heap, stack_.PushNew(kind), &addr, 4);
      return;
    }
    case TQelCallArg::AnsiText:
      if (kind != qvUTF8String && kind != qvAnsiString && kind != qvPAnsiChar) Incompatible();
      helper_.SetAsString(stack_.PushNew(kind), AnsiToUnicode(arg.Ansi));
      return;
    case TQelCallArg::WideText:
      if (!IsTextKind(kind)) Incompatible();
      helper_.SetAsString(stack_.PushNew(kind), arg.Wide);
      return;
    default:
      throw EQelCallParameterError("Unsupported parameter");
  }
}

// Copies back only for a by-ref parameter with a host pointer and an owned cell of the parameter's
// kind. The record the cell holds is released in every case.
void TQelExecutionContext::WriteBack(const TQelCallArg& arg, std::uint8_t descriptor, PQelVarData cell,
                                     const TQelMetaEntry* meta, std::int32_t index) {
  const std::uint8_t kind = TQelParamHelper::TypeOf(descriptor);
  // The host variable is typed by the parameter: a cell the script changed
  // to another kind is not written into it.
  if (TQelParamHelper::IsByRef(descriptor) && arg.Host && cell && cell->Data && !cell->IsReference &&
      cell->VarKind == kind) {
    TQelScriptHeap& heap = data_.Heap();
    const std::uint32_t n = VarTypeSize[kind];
    if (IsIntegerKind(kind) || IsFloatKind(kind) || kind == qvCurrency) {
      std::memcpy(arg.Host, heap.Ptr(cell->Data, n), n);
    } else if (IsTextKind(kind)) {
      if (IsWideTextKind(kind))
        *static_cast<std::u16string*>(arg.Host) = helper_.GetText(cell);
      else
        *static_cast<std::string*>(arg.Host) = TQelTextHolder::ReadBytes(heap, kind, *heap.At<TQelAddr>(cell->Data));
    } else if (kind == qvPointer || kind == qvObject) {
      std::memcpy(arg.Host, heap.Ptr(cell->Data, 4), 4);
    } else if (kind == qvRecord) {
      const TQelAddr host = *static_cast<const TQelAddr*>(arg.Host);
      // A host record address of 0 gets nothing; otherwise the script's record is copied into the
      // host's existing record.
      if (host) classes_.CopyRecord(*heap.At<TQelAddr>(cell->Data), host, QelRecordTypeOf(data_.PE(), *meta, index));
    }
  }
  ReleaseRecord(cell);  // by reference or not
}

// Resets result first, so a missing cell or one without data leaves Kind at its default. A kind
// that is neither a number, pointer, record nor text also returns with Kind unset.
void TQelExecutionContext::ConvertResult(PQelVarData cell, TQelCallResult& result) {
  result = {};
  if (!cell || !cell->Data) return;
  TQelScriptHeap& heap = data_.Heap();
  const std::uint8_t k = cell->VarKind;
  auto load = [&](auto v) {
    std::memcpy(&v, heap.Ptr(cell->Data, sizeof v), sizeof v);
    return v;
  };
  switch (k) {
    // Signed kinds sign-extend and unsigned ones zero-extend: the byte 0xFF gives 255 as qvByte
    // and -1 as qvShortInt.
    case qvByte: result.Int = load(std::uint8_t{}); break;
    case qvShortInt: result.Int = load(std::int8_t{}); break;
    case qvWord: result.Int = load(std::uint16_t{}); break;
    case qvSmallInt: result.Int = load(std::int16_t{}); break;
    case qvCardinal: case qvPointer: case qvObject: case qvDynArray: result.Int = load(std::uint32_t{}); break;
    case qvInteger: result.Int = load(std::int32_t{}); break;
    // UInt64 is read as int64, so values above INT64_MAX show as negative; currency stays scaled
    // by 10000.
    case qvInt64: case qvUInt64: case qvCurrency: result.Int = load(std::int64_t{}); break;
    case qvSingle: result.Float = load(float{}); break;
    case qvDouble: result.Float = load(double{}); break;
    case qvRecord: {
      // A copy of the host's own (released with FreeRecord); the script's record goes.
      const TQelAddr record = load(TQelAddr{});
      // A reference cell gives no copy, leaving Int at 0 while Kind still becomes qvRecord.
      if (record && !cell->IsReference) {
        const TQelMetaEntry* type = classes_.GetRecordMeta(record);
        const TQelAddr copy = classes_.CreateRecord(type, data_.PE());
        classes_.CopyRecord(record, copy, type);
        result.Int = copy;
      }
      ReleaseRecord(cell);
      break;
    }
    default:
      if (!IsTextKind(k)) return;
      result.Text = helper_.GetText(cell);
  }
  result.Kind = k;
}

// Lays out the result cell, the arguments in order and a zeroed return address, then runs the
// method. With 2 arguments and a result from base 5, the result is at 5, the arguments at 6 and 7,
// and the return address at 8.
void TQelExecutionContext::Call(const TQelMetaEntry* meta, const std::vector<TQelCallArg>& args,
                                TQelCallResult& result) {
  result = {};
  if (!meta) throw EQelNullReferenceError("Method can not be nil");
  if (static_cast<std::int32_t>(args.size()) != meta->ParamCount) throw EQelCallParameterError("Not enough parameters");
  const std::int32_t savedIp = Ip;
  const std::int32_t base = stack_.Top();
  auto popTo = [&](std::int32_t height) {
    while (stack_.Top() > height) stack_.Pop();
  };
  try {
    if (meta->HasResult()) {
      if (meta->ResultType == qvRecord)
        PushRecord(meta, -1, 0);
      else
        stack_.PushNew(meta->ResultType);
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      // A parameter without a type entry gets descriptor 0.
      const std::uint8_t d = i < meta->ParamTypes.size() ? static_cast<std::uint8_t>(meta->ParamTypes[i]) : 0;
      PushArgument(args[i], d, meta, static_cast<std::int32_t>(i));
    }
  } catch (...) {
    // Records pushed before the failure are freed before their cells are popped.
    for (std::int32_t i = stack_.Top() - 1; i >= base; --i) ReleaseRecord(stack_.GetItem(i));
    popTo(base);
    throw;
  }
  PQelVarData ret = stack_.PushNew(qvReturnAddress);
  // Position 0 is not above 0, so Run's loop stops if execution comes back to it, and meta 0 keeps
  // this frame out of the call-stack text.
  const std::int32_t zero[2] = {0, 0};
  Store(data_.Heap(), ret, zero, sizeof zero);
  // The index of the return address; popping down to it removes that cell and everything the
  // method left above it.
  const std::int32_t keep = stack_.Top() - 1;
  const std::int32_t resultIndex = base;
  const std::int32_t firstArg = base + (meta->HasResult() ? 1 : 0);
  auto cleanup = [&] {
    popTo(keep);
    // Arguments come off in reverse, each one on top when it is written back and popped; then the
    // result is converted and popped, so the stack ends at base.
    for (std::int32_t i = static_cast<std::int32_t>(args.size()) - 1; i >= 0; --i) {
      const std::uint8_t d = static_cast<std::size_t>(i) < meta->ParamTypes.size()
                                 ? static_cast<std::uint8_t>(meta->ParamTypes[static_cast<std::size_t>(i)])
                                 : 0;
      WriteBack(args[static_cast<std::size_t>(i)], d, stack_.GetItem(firstArg + i), meta, i);
      stack_.Pop();
    }
    if (meta->HasResult()) {
      ConvertResult(stack_.GetItem(resultIndex), result);
      stack_.Pop();
    }
    Ip = savedIp;
  };
  Stop = false;
  try {
    std::int32_t position = meta->CodePos;
    bool run = true;
    // A method with self and a DynIndex takes its position from the instance's own method list;
    // self is the first argument.
    if (meta->DynIndex >= 0 && meta->HasSelf) {
      // Through the instance's own method list; a nil instance or an empty entry runs nothing.
      PQelVarData self = stack_.GetItem(firstArg);
      const TQelAddr instance = self && self->Data && (self->VarKind == qvObject || self->VarKind == qvPointer)
                                    ? *data_.Heap().At<TQelAddr>(self->Data)
                                    : 0;
      const TQelDynMethodList* dyn = instance ? data_.Classes().GetDynMethods(instance) : nullptr;
      position = dyn ? dyn->GetItem(meta->DynIndex) : 0;
      // A nil instance, no list or a position below 1 runs nothing, and the result cell is
      // converted as pushed.
      run = position >= 1;
    }
    if (run) {
      Ip = position;
      Run();
    }
  } catch (...) {
    // Cleanup also runs when the method throws, so by-ref arguments are written back and the stack
    // is unwound before the exception goes on.
    cleanup();
    throw;
  }
  cleanup();
}

}  // namespace vesk

// Foundation objects forget their script handles through this.
namespace vesk {
namespace {
// Runs during this file's static initialization; the bool only serves to make the call happen.
const bool gForgetterInstalled = (VESetHostObjectForgetter(&QelForgetHostObject), true);
}  // namespace
}  // namespace vesk
