#pragma once
// Execution of program images: the data every context of a run time shares,
// the execution context with its dispatch and run loops, host-to-script calls
// and the call-stack text of error reports.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Engine/qel/QelOpCodes.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunOperation.h"
#include "Engine/qel/QelTryBlock.h"
#include "Engine/qel/QelClassRegistry.h"
#include "Engine/qel/QelNativeCalls.h"
#include "Engine/qel/QelRunAccess.h"
#include "Engine/qel/QelRunTimeClasses.h"

namespace vesk {

class TQelRunAccess;
class TQelRunTimeClasses;
class TQelClassGC;
class TQelExecutionContext;
class TQelFiberCollection;
class TQelRunTime;

// A debugger attached to a run time, which owns it. The loops call Step
// before every operation of every context of the run time while a hook is
// set (they then take the stepped loop); ocDebugBreak calls Break. Set it
// while no script of the run time runs.
class TQelDebuggerHook {
 public:
  virtual ~TQelDebuggerHook() = default;
  // Before the operation at context.Ip.
  virtual void Step(TQelExecutionContext& context) { (void)context; }
  // ocDebugBreak at context.Ip.
  virtual void Break(TQelExecutionContext& context) { (void)context; }
  // The run time that owns the hook; nil until one does.
  TQelRunTime* RunTime() const { return runTime_; }

 private:
  friend class TQelRunTime;
  TQelRunTime* runTime_ = nullptr;
};

// Ends a run quietly: a jump or return reached position 0 or 1.
class EQelNoMoreOperation : public EQelException {
 public:
  EQelNoMoreOperation() : EQelException("No more operation") {}
};
// A script object cast to a class it does not descend from.
class EInvalidCast : public EQelException {
 public:
  using EQelException::EQelException;
};
// Silent abort: ends a run without an error report.
class EAbort : public EQelException {
 public:
  using EQelException::EQelException;
};

// A watch on a run time's life, for host objects that may outlive it (an
// engine object holding a script's event handler): answers false once the
// run time has begun to end. An empty watch answers false.
class TQelLifeWatch {
 public:
  TQelLifeWatch() = default;
  bool Lives() const { return life_ && life_->load(); }

 private:
  friend class TQelExecutionData;
  explicit TQelLifeWatch(std::shared_ptr<const std::atomic<bool>> life) : life_(std::move(life)) {}
  std::shared_ptr<const std::atomic<bool>> life_;
};

// Shared by all contexts of one run time: the image and the global variables.
class TQelExecutionData {
 public:
  TQelExecutionData(TQelPE& pe, TQelScriptHeap& heap);
  ~TQelExecutionData();
  TQelExecutionData(const TQelExecutionData&) = delete;
  TQelExecutionData& operator=(const TQelExecutionData&) = delete;

  TQelPE& PE() const { return pe_; }
  TQelScriptHeap& Heap() const { return heap_; }
  TQelMemoryManager& GlobalMemory() { return mm_; }
  TQelVarHelper& GlobalHelper() { return helper_; }
  TQelStack& GlobalStack() { return stack_; }
  // The image's string constant as a constant text of the heap (qvString),
  // made on first use and shared by every push of it; 0 for the empty text
  // or an index outside the table.
  TQelAddr TextConstant(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= textConstants_.Count) return 0;
    const TQelAddr t = textConstants_.Texts[static_cast<std::size_t>(index)].load(std::memory_order_acquire);
    return t ? t : MakeTextConstant(index);
  }

  // Handle of the run-time object that scripts may store.
  std::uint32_t RunTimeHandle = 0;
  // Lives from the data's making until its end begins: cleared before the
  // data lets go of anything it keeps, so handlers that run while it ends
  // (freed kept objects raising their events) call no script.
  TQelLifeWatch LifeWatch() const { return TQelLifeWatch(life_); }
  // The run time's Initialize when it has not run yet (calls from host code
  // through method pointers need it); empty: nothing to do.
  std::function<void()> EnsureInitialized;
  // Told of every script object freed, before its memory goes (the run
  // time forgets the object's monitor).
  std::function<void(TQelAddr)> OnObjectFreed;

  // Host objects and native routines as the scripts' 32-bit words.
  TQelHandleTable& Handles() { return handles_; }
  TQelRunAccess& RunAccess() { return *access_; }
  // Script objects of every context live here.
  TQelRunTimeClasses& Classes() { return *classes_; }
  TQelClassGC& ClassGC() { return classGC_; }
  TQelNativeCallList& NativeCalls() { return nativeCalls_; }
  TQelLibraryLoader& Loader() { return loader_; }
  // The host's approval of external libraries; unassigned, nothing loads.
  TQelLibraryLoadEvent OnLibraryLoad;
  // This run time's routine of an external method, loaded once when the host
  // allows it; nil when not (asked again at the next call).
  TQelNativeRoutine* ExternalRoutine(const TQelMetaEntry* meta);
  // A routine id for a native-call operand or a method pointer's code word.
  // The image keeps the routine (every run time of the image calls it).
  std::uint32_t AddRoutine(std::unique_ptr<TQelNativeRoutine> routine);
  // The routine behind an id, as this run time calls it; nil for none.
  TQelNativeRoutine* Routine(std::uint32_t id);
  // A handle for a host object that native routines made; the data keeps
  // the object until it goes or is released.
  TQelHandleTable::THandle KeepHostObject(std::shared_ptr<TQelHostObject> object);
  // The context of this data running on the calling OS thread (the innermost
  // run), or nil when none runs here. Natives reach their caller's stack and
  // ip through it.
  TQelExecutionContext* CurrentContext() const;
  TQelFiberCollection& Fibers() { return *fibers_; }
  // The run time's debugger hook; nil while none is set.
  TQelDebuggerHook* DebuggerHook() const { return debuggerHook_.load(std::memory_order_relaxed); }
  void SetDebuggerHook(TQelDebuggerHook* hook) { debuggerHook_.store(hook, std::memory_order_relaxed); }
  // A script thread begins and ends its run (on that thread, with its id).
  using TThreadEvent = std::function<void(TQelExecutionData&, std::thread::id)>;
  TThreadEvent OnThreadStart;
  TThreadEvent OnThreadEnd;
  void DoThreadStart(std::thread::id id) {
    if (OnThreadStart) OnThreadStart(*this, id);
  }
  void DoThreadEnd(std::thread::id id) {
    if (OnThreadEnd) OnThreadEnd(*this, id);
  }
  // The kept object, held for the caller while it works with it; nil when the
  // handle is not live.
  std::shared_ptr<TQelHostObject> HostObject(TQelHandleTable::THandle handle);
  // The handle stops working; the object goes once nobody holds it.
  void ReleaseHostObject(TQelHandleTable::THandle handle);

  // Objects the host owns and hands to scripts (owners, property lists,
  // event arguments). One handle per object and run time, so the same object
  // always reaches a script as the same reference; the handle stops working
  // when the object's destructor calls QelForgetHostObject. A kept object
  // (KeepHostObject) answers with the handle it was kept under.
  TQelHandleTable::THandle HandleOfHostObject(void* object, const TQelNativeClass* hostClass);
  struct THostRef {
    void* Object = nullptr;
    const TQelNativeClass* HostClass = nullptr;
  };
  // The object behind a handle of either kind (kept or host-owned, or a host
  // object that added its own handle); an empty record for nil.
  // EQelRunTimeError for an unknown or stale handle.
  THostRef HostRef(TQelHandleTable::THandle handle);
  // Both in one look-up (natives' receivers): a kept object's holder goes to
  // kept, and the answer is HostRef's.
  THostRef HostRef(TQelHandleTable::THandle handle, std::shared_ptr<TQelHostObject>& kept);
  // A host-owned object's look-up remembered for its handle, read without the
  // lock; false when none is (ask HostRef).
  bool CachedHostRef(TQelHandleTable::THandle handle, THostRef& ref) const {
    const THostCacheEntry& e = hostCache_[handle & (kHostCacheSize - 1)];
    const std::uint32_t version = e.Version.load(std::memory_order_acquire);
    // Acquired, the data words keep the second look at the version after them.
    if ((version & 1) || e.Handle.load(std::memory_order_acquire) != handle) return false;
    ref.Object = e.Object.load(std::memory_order_acquire);
    ref.HostClass = e.HostClass.load(std::memory_order_acquire);
    return e.Version.load(std::memory_order_relaxed) == version;
  }
  // The object's handle stops working in this data; nothing for an unknown one.
  void ForgetHostObject(const void* object);
  // Ownership moving between a script and a host owner under the same handle:
  // Disown turns a kept handle into a host-owned one of `object` (Free then
  // raises, the object's destructor makes it stale) and hands the kept holder
  // back; Adopt turns the host-owned handle into one kept by `holder`. Both
  // answer nil/false when the handle is not of the kind they turn.
  std::shared_ptr<TQelHostObject> DisownHostObject(TQelHandleTable::THandle handle, void* object,
                                                   const TQelNativeClass* hostClass);
  bool AdoptHostObject(TQelHandleTable::THandle handle, std::shared_ptr<TQelHostObject> holder);

 private:
  TQelAddr MakeTextConstant(std::int32_t index);
  // Under hostLock_: the entry of a handle filled, or emptied when it holds
  // that handle.
  void CacheHostRef(TQelHandleTable::THandle handle, const THostRef& ref);
  void UncacheHostRef(TQelHandleTable::THandle handle);

  // Host-owned objects looked up, by the handle's low bits (its slot).
  // Entries change only under hostLock_; every change to what a handle
  // stands for (forgotten, disowned, adopted, released) empties the handle's
  // entry first, so an entry never outlives its handle's object, even when
  // the slot's generation wraps and the same handle comes back. Readers take
  // no lock: the version is odd while an entry changes and moves on with
  // every change, and a read that saw it move is not taken. No fences: the
  // data words are stored released and loaded acquired, an order that
  // ThreadSanitizer follows (it cannot follow fences), at no cost on x86.
  struct THostCacheEntry {
    std::atomic<std::uint32_t> Version{0};
    std::atomic<TQelHandleTable::THandle> Handle{0};
    std::atomic<void*> Object{nullptr};
    std::atomic<const TQelNativeClass*> HostClass{nullptr};
  };
  static constexpr std::size_t kHostCacheSize = 64;
  static void FillHostCache(THostCacheEntry& e, TQelHandleTable::THandle handle, const THostRef& ref);

  TQelPE& pe_;
  TQelScriptHeap& heap_;
  const std::shared_ptr<std::atomic<bool>> life_ = std::make_shared<std::atomic<bool>>(true);
  // Before every member whose cells may hold a constant: freed after them.
  struct TTextConstants {
    TQelScriptHeap& Heap;
    std::size_t Count;
    std::unique_ptr<std::atomic<TQelAddr>[]> Texts;
    TTextConstants(TQelScriptHeap& heap, std::size_t count);
    ~TTextConstants();
    TTextConstants(const TTextConstants&) = delete;
    TTextConstants& operator=(const TTextConstants&) = delete;
  } textConstants_;
  TQelMemoryManager mm_;
  TQelVarHelper helper_;
  TQelStack stack_;
  TQelHandleTable handles_;
  std::unique_ptr<TQelRunAccess> access_;
  std::unique_ptr<TQelRunTimeClasses> classes_;
  TQelClassGC classGC_;
  TQelNativeCallList nativeCalls_;
  TQelLibraryLoader loader_;
  std::mutex externalLock_;
  std::unordered_map<const TQelMetaEntry*, std::unique_ptr<TQelNativeRoutine>> externals_;
  std::mutex hostLock_;
  std::array<THostCacheEntry, kHostCacheSize> hostCache_;
  std::unordered_map<TQelHandleTable::THandle, std::shared_ptr<TQelHostObject>> hostObjects_;
  std::unordered_map<TQelHandleTable::THandle, THostRef> hostRefs_;
  // Every object a script can reach, kept or host-owned, to its handle.
  std::unordered_map<const void*, TQelHandleTable::THandle> handleOf_;
  std::atomic<TQelDebuggerHook*> debuggerHook_{nullptr};
  // Last: its fibers free their cells into the memory manager above.
  std::unique_ptr<TQelFiberCollection> fibers_;
};

class TQelExecutionContext;

// What every operation handler works on; built once per run.
struct TQelHandlerContext {
  const TQelOpDefault* Op = nullptr;
  TQelStack* Stack = nullptr;
  std::int32_t* Ip = nullptr;
  TQelOpCodes* OpList = nullptr;
  TQelExecutionData* Data = nullptr;
  TQelVarHelper* Helper = nullptr;
  TQelVarOperation* Operation = nullptr;
  TQelVarCompare* Compare = nullptr;
  TQelExecutionContext* Context = nullptr;
  bool* InException = nullptr;
  TQelRunTimeClasses* Classes = nullptr;
  TQelGCList* Records = nullptr;
  TQelGCList* Arrays = nullptr;
  TQelMethodCall* Marshaller = nullptr;
};

using TQelOpHandler = void (*)(TQelHandlerContext&);
// The handler table, indexed by opcode; codes above the set raise.
const TQelOpHandler* QelOpHandlers();
// The first code of the operation set whose entry has no handler of its own;
// -1 when every one has. The table is checked once at start-up.
int QelFirstEmptyHandler(const TQelOpHandler* table);

// A tagged host value for Call.
// The record type a method's type list names under (record kind, key): key
// −1 for the result, else the parameter index; nil when it names none.
const TQelMetaEntry* QelRecordTypeOf(const TQelPE& image, const TQelMetaEntry& method, std::int32_t key);

struct TQelCallArg {
  enum Tag : std::uint8_t {
    Integer = 0,
    Boolean = 1,
    Extended = 3,
    Pointer = 5,
    Object = 7,
    ClassRef = 8,
    AnsiText = 11,
    CurrencyValue = 12,
    WideText = 15,
    Int64Value = 16,
  };
  std::uint8_t TagCode = Integer;
  std::int64_t Int = 0;  // integers, Booleans, currency (raw), script addresses
  long double Float = 0;
  // By-reference parameters: the host variable, typed by the parameter's kind:
  // numbers at the kind's width; std::u16string for the UTF-16 text kinds
  // (string, WideString, PChar, PWideChar); std::string of the kind's own
  // bytes for UTF8String, AnsiString and PAnsiChar; a 32-bit script address
  // for objects and pointers, and for records the script address of the
  // host's record (copied in, and copied back after the call).
  void* Host = nullptr;
  std::u16string Wide;
  std::string Ansi;

  static TQelCallArg Tagged(std::uint8_t tag, std::int64_t value = 0) {
    TQelCallArg a;
    a.TagCode = tag;
    a.Int = value;
    return a;
  }
  static TQelCallArg Int32(std::int32_t v) { return Tagged(Integer, v); }
  static TQelCallArg I64(std::int64_t v) { return Tagged(Int64Value, v); }
  static TQelCallArg Real(long double v) {
    TQelCallArg a = Tagged(Extended);
    a.Float = v;
    return a;
  }
  static TQelCallArg Text(std::u16string v) {
    TQelCallArg a = Tagged(WideText);
    a.Wide = std::move(v);
    return a;
  }
  static TQelCallArg Ref(void* host) {
    TQelCallArg a = Tagged(Pointer);
    a.Host = host;
    return a;
  }
};

// The variant-like result of Call: Kind 0 is empty. A record result is a new
// record (Int: its script address) that the caller frees with FreeRecord.
struct TQelCallResult {
  std::uint8_t Kind = 0;
  std::int64_t Int = 0;
  double Float = 0;
  std::u16string Text;
};

class TQelExecutionContext : public TQelObject {
 public:
  using TErrorEvent = std::function<void(TQelExecutionContext&, const std::string& exceptionClass,
                                         const std::string& message, const std::u16string& callStack,
                                         std::int32_t position)>;
  using TStepEvent = std::function<void(TQelExecutionContext&)>;

  explicit TQelExecutionContext(TQelExecutionData& data);
  ~TQelExecutionContext() override;

  TQelExecutionData& Data() const { return data_; }
  // Unique per context for the process's life (a freed context's address may
  // be reused).
  std::uint64_t Id() const { return id_; }
  TQelStack& Stack() { return stack_; }
  TQelVarHelper& Helper() { return helper_; }
  TQelRunTimeClasses& Classes() { return classes_; }
  TQelGCList& Records() { return records_; }
  TQelGCList& Arrays() { return arrays_; }
  TQelMethodCall& Marshaller() { return *marshaller_; }
  // Frees every script object still alive, newest first.
  void FreeRemainingObjects();

  void RunAt(std::int32_t position);
  void Run();
  void Call(const TQelMetaEntry* meta, const std::vector<TQelCallArg>& args, TQelCallResult& result);

  std::u16string GetCallStackText(std::int32_t limit);
  std::u16string GetMethodText(const TQelMetaEntry* meta, std::int32_t index);
  static std::u16string GetPositionText(const TQelDebugLineEntry& entry);
  void ReportError(const std::string& exceptionClass, bool silent, const std::string& message,
                   const std::u16string& callStack, std::int32_t position);

  std::int32_t Ip = 0;
  bool Stop = false;
  bool InException = false;
  TQelSafeBlockMngr TryBlocks;
  void ClearTryBlocks() { TryBlocks.Clear(); }
  TErrorEvent OnError;
  // Called before every operation: the run then takes the slow path.
  TStepEvent OnStep;
  // Set from any thread when the run must call OnAttention soon: it does so
  // at its next jump target, call, return, handler step or error. Costs a
  // run nothing while it stays unset.
  std::atomic<bool> Attention{false};
  TStepEvent OnAttention;
  // Set (by tests) to have the loop without a step hook count what it runs;
  // a run with it set takes a counting copy of that loop.
  struct TStepCounts {
    std::uint64_t Shapes[64] = {};  // inline forms started, by TQelRunShape
    std::uint64_t Handlers = 0;     // operations given to their handlers
    std::uint64_t GiveUps = 0;      // inline forms that ran their first operation alone instead
  };
  TStepCounts* StepCounts = nullptr;

 private:
  void ExecuteLoop(TQelHandlerContext& hc);
  void PushArgument(const TQelCallArg& arg, std::uint8_t descriptor, const TQelMetaEntry* meta, std::int32_t index);
  // A cell with a new record of the type the method names under key, filled from source (0: empty).
  void PushRecord(const TQelMetaEntry* meta, std::int32_t key, TQelAddr source);
  // Frees the record an own record cell holds and clears the cell.
  void ReleaseRecord(PQelVarData cell);
  void WriteBack(const TQelCallArg& arg, std::uint8_t descriptor, PQelVarData cell, const TQelMetaEntry* meta,
                 std::int32_t index);
  void ConvertResult(PQelVarData cell, TQelCallResult& result);

  TQelExecutionData& data_;
  const std::uint64_t id_;
  TQelOpCodes* opList_ = nullptr;
  TQelMemoryManager mm_;
  TQelVarHelper helper_;
  TQelVarOperation operation_;
  TQelVarCompare compare_;
  TQelRunTimeClasses classes_;
  TQelGCList records_;
  TQelGCList arrays_;
  TQelStack stack_;
  std::unique_ptr<TQelMethodCall> marshaller_;
};

// The context whose run is innermost on the calling OS thread, or nil. Set
// for the length of every run and restored afterwards, also when it raises.
TQelExecutionContext* QelCurrentContext();

// A host-owned object goes: its handle stops working in every live execution
// data, so a script still holding it gets a run-time error, never freed
// memory. Destructors of host classes scripts can reach call it; any thread.
void QelForgetHostObject(const void* object) noexcept;

// The dispatch loop's steps until the stop flag is set; leaves only by an exception.
void QelExecuteSteps(TQelExecutionContext& context, TQelHandlerContext& hc);

// Raises the script error "[position]" + text for a faulty operand.
[[noreturn]] void QelOperandError(const TQelHandlerContext& hc, const char* text);

}  // namespace vesk
