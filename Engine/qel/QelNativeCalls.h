#pragma once
// Native calls from scripts: the marshaller that turns the parameter cells of
// an external method into the words of its 32-bit calling convention, the
// routines behind the native-call operand (typed host wrappers that read their
// arguments where the placement rules put them, and library routines called
// through libffi), the records behind native method pointers, and the loader
// of external libraries.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Engine/qel/QelNativePlacement.h"
#include "Engine/qel/QelPEData.h"
#include "Engine/qel/QelRunType.h"
#include "Engine/qel/QelTexts.h"

namespace vesk {

class TQelExecutionContext;
class TQelExecutionData;
class TQelRunTimeClasses;
class TQelMethodCall;

// Handle kind of host objects that scripts hold.
constexpr std::uint8_t hkHostObject = 7;
// Handle kind of native call records (the data word of a native method pointer).
constexpr std::uint8_t hkNativeCallRecord = 8;
// Handle kind of the run-time object scripts pass to natives.
constexpr std::uint8_t hkRunTime = 9;

struct TQelNativeClass;
// Host objects given to scripts derive from this, so that class tests find
// their host class.
struct TQelHostObject {
  const TQelNativeClass* HostClass = nullptr;
};

// What stands behind a native-call operand.
class TQelNativeRoutine {
 public:
  virtual ~TQelNativeRoutine() = default;
  // The machine-level call of a marshalled method: reads the call's words and
  // leaves the result in its result words or float result.
  virtual void Invoke(TQelMethodCall& call) = 0;
  // A plain C function of 32-bit words for the static calls, or nil.
  virtual void* Address() const { return nullptr; }
  // The routine to call for one run time's data; nil when it has none.
  virtual TQelNativeRoutine* For(TQelExecutionData&) { return this; }
  // The call taken straight from the caller's stack slots, without the
  // marshaller; false when this routine cannot take it so (the caller
  // marshals it then).
  virtual bool InvokeDirect(TQelExecutionContext&, const TQelMetaEntry&) { return false; }
};

class TQelMethodCall {
 public:
  explicit TQelMethodCall(TQelExecutionContext& context);
  ~TQelMethodCall();
  TQelMethodCall(const TQelMethodCall&) = delete;
  TQelMethodCall& operator=(const TQelMethodCall&) = delete;

  void Reset(const TQelMetaEntry* meta);
  // True while a marshalled call runs its routine.
  bool Busy() const { return busy_; }
  // routine nil: EQelUnassignedMethod. The parameters stay on the stack.
  void CallNative(TQelNativeRoutine* routine, const TQelMetaEntry* meta);
  // The routine behind a native-call operand for the context's data
  // (TQelExecutionData::Routine's answer), remembered by id: an image keeps
  // every routine while it lives, and asking it takes its lock.
  TQelNativeRoutine* Routine(std::uint32_t id);

  // The call being made, for routines.
  const TQelMetaEntry& Meta() const { return *meta_; }
  const TQelPlacement& Placement() const { return placement_; }
  // The words of parameter i before placement (the register/stack split does
  // not apply to calls in the host's own convention).
  std::vector<std::uint32_t> ParamWords(std::int32_t i) const;
  std::uint8_t Convention() const { return convention_; }
  bool HasSelf() const { return self_; }
  bool HasResultAddress() const { return resultAddressSet_; }
  std::uint32_t ResultAddress() const { return resultAddress_; }
  TQelScriptHeap& Heap() const;
  TQelMemoryManager& MemoryManager() const;
  // The data of the run time that makes the call.
  TQelExecutionData& Data() const;

  // Results as the routine leaves them: EAX, EDX and the x87 top.
  std::uint32_t ResultLow = 0;
  std::uint32_t ResultHigh = 0;
  long double FloatResult = 0;

 private:
  void Marshal(TQelNativeRoutine* routine, const TQelMetaEntry* meta);
  // Into the result cell, or else (number results) the result slot at slotIndex.
  void StoreResult(PQelVarData cell, std::int32_t slotIndex);
  TQelAddr RecordCopy(TQelAddr record, const TQelMetaEntry* recordMeta);

  TQelExecutionContext& context_;
  const TQelMetaEntry* meta_ = nullptr;
  std::vector<TQelArgWord> words_;
  std::vector<std::pair<std::size_t, std::size_t>> paramSpans_;  // first word, count
  std::vector<TQelAddr> temporaries_;  // record copies released after the call
  struct TCopyBack {
    TQelAddr Copy, Record;
    const TQelMetaEntry* Meta;
  };
  std::vector<TCopyBack> copyBack_;
  TQelAddr resultCopy_ = 0;
  const TQelMetaEntry* resultRecordMeta_ = nullptr;
  std::uint8_t convention_ = 0;
  bool self_ = false;
  bool resultAddressSet_ = false;
  bool busy_ = false;
  std::uint32_t resultAddress_ = 0;
  TQelPlacement placement_;
  struct TKnownRoutine {
    std::uint32_t Id = 0;
    TQelNativeRoutine* Routine = nullptr;
  };
  std::array<TKnownRoutine, 16> routines_{};
};

// What a host routine gets for a script method pointer and gives back for
// one: the method's index plus one (0: nil) and the handle of its record in
// the native call list.
struct TQelNativeMethodPointer {
  std::uint32_t Code = 0;
  std::uint32_t Data = 0;
};

// The records behind native method pointers; each has a handle (kind
// hkNativeCallRecord) in the table given, removed with the record.
class TQelNativeCallList {
 public:
  struct TRecord {
    TQelExecutionContext* Context;
    const TQelMetaEntry* Meta;
    TQelAddr Instance;
    std::uint32_t Handle = 0;
  };
  void SetHandles(TQelHandleTable* handles) { handles_ = handles; }
  TRecord* FindOrAdd(TQelExecutionContext* context, const TQelMetaEntry* meta, TQelAddr instance);
  bool Find(const TRecord* record, const TQelMetaEntry*& meta, TQelAddr& instance) const;
  std::int32_t IndexOf(const TQelMetaEntry* meta, TQelAddr instance) const;
  TRecord* GetItem(std::int32_t index) const;
  void RemoveInstance(TQelAddr instance);
  void Clear();
  std::int32_t Count() const;

 private:
  std::int32_t IndexOfLocked(const TQelMetaEntry* meta, TQelAddr instance) const;
  void Drop(std::size_t index);

  mutable std::mutex lock_;
  TQelHandleTable* handles_ = nullptr;
  std::vector<std::unique_ptr<TRecord>> records_;
  // records_'s size, read without the lock by RemoveInstance: every freed
  // object asks, and most programs have no records.
  std::atomic<std::size_t> count_{0};
};

struct TQelLibraryLoadInfo {
  std::u16string LibraryName;
  std::u16string ExternalName;
  std::uint16_t Index = 0;
  bool ByIndex = false;
};

// What a library-load handler decides. A library is loaded only by an
// absolute path that lies inside one of the folders the handler allows; a
// bare name would go through the loader's search path.
struct TQelLibraryPermission {
  std::vector<std::string> Folders;
  void AllowFolder(std::string folder) { Folders.push_back(std::move(folder)); }
};
using TQelLibraryLoadEvent = std::function<void(const TQelLibraryLoadInfo& info, TQelLibraryPermission& permission)>;

// True when the file name is an absolute path inside one of the folders.
bool QelLibraryPathAllowed(const std::string& fileName, const std::vector<std::string>& folders);

class TQelLibraryLoader {
 public:
  using TEvent = std::function<void(TQelLibraryLoader& sender, const std::u16string& fileName)>;

  ~TQelLibraryLoader();
  // The routine's address, or nil when the library does not load or has no
  // such routine. One library is loaded once, whatever the case of its name.
  void* Resolve(const TQelMetaEntry* meta);
  void UnloadAll();
  std::int32_t Count();

  TEvent OnBeforeLoad;
  TEvent OnUnload;

 private:
  struct TEntry {
    void* Module;
    const TQelMetaEntry* Meta;
  };
  std::mutex lock_;
  std::vector<TEntry> entries_;
};

// A library routine called through libffi in the host's C convention, its
// signature taken from the meta entry.
class TQelExternalRoutine : public TQelNativeRoutine {
 public:
  explicit TQelExternalRoutine(void* address) : address_(address) {}
  void Invoke(TQelMethodCall& call) override;
  void* Address() const override { return address_; }

 private:
  void* address_;
};

// What an external method's operand holds: each run time loads the library
// routine for itself, as its own library-load handler allows.
class TQelExternalBinding : public TQelNativeRoutine {
 public:
  explicit TQelExternalBinding(const TQelMetaEntry* meta) : meta_(meta) {}
  void Invoke(TQelMethodCall& call) override;
  TQelNativeRoutine* For(TQelExecutionData& data) override;

 private:
  const TQelMetaEntry* meta_;
};

// Typed host routines ------------------------------------------------------------

// A var or out parameter as a native sees it: the script's own cell, read
// and written with the parameter's kind (numbers at its width, texts through
// their holder) through the heap's checked access. T: bool, an integer or
// float type, std::u16string, or std::string (8-bit kinds as their bytes,
// UTF-16 kinds as UTF-8).
template <class T>
class TQelVar {
 public:
  TQelVar() = default;
  TQelVar(TQelScriptHeap* heap, TQelAddr address, std::uint8_t kind) : heap_(heap), address_(address), kind_(kind) {}
  T Get() const;
  void Set(const T& value) const;
  TQelAddr Address() const { return address_; }
  std::uint8_t Kind() const { return kind_; }

 private:
  TQelScriptHeap* heap_ = nullptr;
  TQelAddr address_ = 0;
  std::uint8_t kind_ = 0;
};

// A record or fixed array a native receives by reference: a checked view
// over the packed layout (no padding between fields). Changes reach the
// script's value; the call copies records with managed fields back.
class TQelRecordRef {
 public:
  TQelRecordRef() = default;
  TQelRecordRef(TQelScriptHeap* heap, TQelAddr address, std::uint32_t size)
      : heap_(heap), address_(address), size_(size) {}
  TQelAddr Address() const { return address_; }
  std::uint32_t Size() const { return size_; }
  // The bytes at offset; EQelRunTimeError outside the record.
  void Read(std::uint32_t offset, void* to, std::uint32_t count) const;
  void Write(std::uint32_t offset, const void* from, std::uint32_t count) const;
  template <class V>
  V Get(std::uint32_t offset) const {
    static_assert(std::is_trivially_copyable_v<V>);
    V v;
    Read(offset, &v, sizeof(V));
    return v;
  }
  template <class V>
  void Set(std::uint32_t offset, const V& v) const {
    static_assert(std::is_trivially_copyable_v<V>);
    Write(offset, &v, sizeof(V));
  }

 private:
  TQelScriptHeap* heap_ = nullptr;
  TQelAddr address_ = 0;
  std::uint32_t size_ = 0;
};

// A zero-terminated character pointer argument (PChar, PAnsiChar,
// PWideChar), read up to its zero and never past the committed heap.
struct TQelZText {
  TQelAddr Address = 0;
  std::u16string Text;
};

// A text argument as UTF-8, for routines that keep UTF-8: the text the
// std::u16string decoding gives, encoded without the UTF-16 copy between.
struct TQelUTF8Text {
  std::string Text;
};

namespace qel_native {

// Cell access for TQelVar, by kind.
std::int64_t ReadCellInteger(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind);
long double ReadCellFloat(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind);
void WriteCellInteger(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind, std::int64_t value);
void WriteCellFloat(TQelScriptHeap& heap, TQelAddr address, std::uint8_t kind, long double value);
std::u16string ReadCellText(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind);
std::string ReadCellBytes(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind);
void WriteCellText(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind, const std::u16string& text);
void WriteCellBytes(TQelScriptHeap& heap, TQelAddr holder, std::uint8_t kind, const std::string& bytes);

template <class T>
struct IsVar : std::false_type {};
template <class T>
struct IsVar<TQelVar<T>> : std::true_type {};

// How a C++ parameter or result travels: one register-eligible word, one
// stack word (Single), two stack words (64-bit values, Double) or a text.
enum class TShape { Word, Single, Pair, Text, MethodPointer, None };

template <class T>
constexpr TShape ShapeOf() {
  if constexpr (std::is_same_v<T, void>) return TShape::None;
  else if constexpr (IsVar<T>::value || std::is_same_v<T, TQelRecordRef> || std::is_same_v<T, TQelZText>)
    return TShape::Word;
  else if constexpr (std::is_same_v<T, std::u16string> || std::is_same_v<T, std::string> ||
                     std::is_same_v<T, TQelUTF8Text>)
    return TShape::Text;
  else if constexpr (std::is_same_v<T, TQelNativeMethodPointer>) return TShape::MethodPointer;
  else if constexpr (std::is_same_v<T, float>) return TShape::Single;
  else if constexpr (std::is_same_v<T, double> || sizeof(T) == 8) return TShape::Pair;
  else return TShape::Word;
}

// The shape the image gives a parameter or result kind.
TShape ShapeOfKind(std::uint8_t descriptor);

// Where each word of each parameter lands under a convention, found by
// placing marker words with the placement rules themselves.
struct TLayout {
  struct TSlot {
    bool InRegister;
    std::uint32_t Index;
  };
  std::vector<std::vector<TSlot>> Params;  // per parameter, its words in order
  bool ResultThroughWord = false;          // safecall's local result word
  std::uint8_t Convention = 0;
};
TLayout MakeLayout(std::uint8_t convention, bool hasSelf, std::span<const TShape> params, TShape result);

// Layouts of one routine, one per (convention, self) made on first use and
// kept: run times and script threads call one routine at once, so a layout
// once published is never changed or freed while the routine lives.
class TLayoutCache {
 public:
  TLayoutCache() = default;
  TLayoutCache(const TLayoutCache&) = delete;
  TLayoutCache& operator=(const TLayoutCache&) = delete;
  ~TLayoutCache();
  const TLayout& Get(std::uint8_t convention, bool hasSelf, std::span<const TShape> params, TShape result) {
    if (convention < kConventions) {
      const TLayout* l = slots_[convention * 2 + (hasSelf ? 1 : 0)].load(std::memory_order_acquire);
      if (l) return *l;
    }
    return Make(convention, hasSelf, params, result);
  }

 private:
  static constexpr std::uint8_t kConventions = 5;
  const TLayout& Make(std::uint8_t convention, bool hasSelf, std::span<const TShape> params, TShape result);
  std::atomic<const TLayout*> slots_[kConventions * 2] = {};
  // Layouts of conventions the placement rules do not know (they place
  // nothing), kept for the routine's life.
  std::mutex otherLock_;
  std::vector<std::unique_ptr<const TLayout>> others_;
};

// The words of one parameter, at most two.
struct TWords {
  std::uint32_t W[2] = {0, 0};
  std::uint32_t operator[](std::size_t i) const { return W[i]; }
};

std::uint32_t WordAt(const TQelPlacement& p, const TLayout::TSlot& s);
inline TWords WordsOf(const TQelPlacement& p, const std::vector<TLayout::TSlot>& slots) {
  TWords w;
  for (std::size_t i = 0; i < slots.size() && i < 2; ++i) w.W[i] = WordAt(p, slots[i]);
  return w;
}
// Text arguments of a kind, read at the text's address (nil: empty).
std::u16string ReadText(TQelScriptHeap& heap, std::uint8_t kind, std::uint32_t textAddress);
// 8-bit kinds as their own bytes, UTF-16 kinds as UTF-8.
std::string ReadTextBytes(TQelScriptHeap& heap, std::uint8_t kind, std::uint32_t textAddress);
// ReadText's text as UTF-8.
std::string ReadTextUTF8(TQelScriptHeap& heap, std::uint8_t kind, std::uint32_t textAddress);
std::u16string ReadText(TQelMethodCall& call, std::int32_t param, std::uint32_t textAddress);
std::string ReadTextBytes(TQelMethodCall& call, std::int32_t param, std::uint32_t textAddress);
std::string ReadTextUTF8(TQelMethodCall& call, std::int32_t param, std::uint32_t textAddress);
void WriteText(TQelMethodCall& call, const std::u16string& text);
void WriteTextBytes(TQelMethodCall& call, const std::string& bytes);
std::uint8_t ParamKind(TQelMethodCall& call, std::int32_t param);
TQelRecordRef RecordRef(TQelMethodCall& call, std::int32_t param, std::uint32_t address);
TQelZText ZText(TQelMethodCall& call, std::int32_t param, std::uint32_t address);
void WriteMethodPointer(TQelMethodCall& call, const TQelNativeMethodPointer& pointer);
// Checks the meta entry against the wrapper's own shapes.
void CheckSignature(const TQelMetaEntry& meta, std::span<const TShape> params, TShape result);

// A number argument from its words.
template <class T>
T DecodeNumber(const TWords& w) {
  if constexpr (std::is_same_v<T, float>) {
    float f;
    std::memcpy(&f, &w.W[0], 4);
    return f;
  } else if constexpr (ShapeOf<T>() == TShape::Pair) {
    const std::uint64_t bits = (std::uint64_t{w[0]} << 32) | w[1];  // high word first
    T v;
    std::memcpy(&v, &bits, 8);
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return (w[0] & 0xFF) != 0;
  } else {
    return static_cast<T>(w[0]);
  }
}

// A result as the routine leaves it: EAX, EDX and the x87 top.
struct TResultWords {
  std::uint32_t Low = 0, High = 0;
  long double Float = 0;
};
template <class R>
TResultWords ResultWordsOf(const R& r) {
  TResultWords w;
  if constexpr (std::is_floating_point_v<R>) {
    w.Float = r;
  } else {
    std::uint64_t bits = 0;
    if constexpr (sizeof(R) == 8) std::memcpy(&bits, &r, 8);
    else bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(r));
    w.Low = static_cast<std::uint32_t>(bits);
    w.High = static_cast<std::uint32_t>(bits >> 32);
    // A Currency result is read from the float result, as its count.
    if constexpr (sizeof(R) == 8) w.Float = static_cast<long double>(static_cast<std::int64_t>(bits));
  }
  return w;
}

// One call taken straight from the caller's stack slots (TQelTypedNative's
// direct path): number arguments read where the run loop keeps them, texts
// where their cells point, the number result written to its slot or cell,
// each as the marshaller would have placed, decoded and stored it.
class TDirectCall {
 public:
  // Finds the result's place first, as the marshaller does.
  TDirectCall(TQelExecutionContext& context, const TQelMetaEntry& meta);
  TQelExecutionData& Data() const;
  TQelScriptHeap& Heap() const { return *heap_; }
  std::uint8_t Kind(std::int32_t param) const;
  TWords Number(std::int32_t param) const;
  // The address of a text argument's characters (0 for the empty text).
  std::uint32_t Text(std::int32_t param) const;
  void StoreResult(const TResultWords& r);

 private:
  TQelExecutionContext* context_;
  TQelStack* stack_;
  TQelScriptHeap* heap_;
  const TQelMetaEntry* meta_;
  std::int32_t first_ = 0;  // the first argument's slot
  std::int32_t resultSlot_ = -1;
  PQelVarData resultCell_ = nullptr;
};

// True when calls made with meta may take the direct path to a routine of
// these shapes: they fit (CheckSignature), the convention is one the
// placement rules know, every argument is a number or text by value and the
// result none or a number.
bool DirectFits(const TQelMetaEntry& meta, std::span<const TShape> params, TShape result);

// C++ types the direct path reads and writes.
template <class T>
inline constexpr bool kDirectArg = std::is_arithmetic_v<T> || std::is_same_v<T, std::u16string> ||
                                   std::is_same_v<T, std::string> || std::is_same_v<T, TQelUTF8Text>;
template <class R>
inline constexpr bool kDirectResult = std::is_void_v<R> || std::is_arithmetic_v<R>;

template <class T>
T DecodeDirect(const TDirectCall& call, std::int32_t param) {
  if constexpr (std::is_same_v<T, std::u16string>) return ReadText(call.Heap(), call.Kind(param), call.Text(param));
  else if constexpr (std::is_same_v<T, std::string>)
    return ReadTextBytes(call.Heap(), call.Kind(param), call.Text(param));
  else if constexpr (std::is_same_v<T, TQelUTF8Text>)
    return T{ReadTextUTF8(call.Heap(), call.Kind(param), call.Text(param))};
  else return DecodeNumber<T>(call.Number(param));
}

template <class T>
T Decode(TQelMethodCall& call, std::int32_t param, const TWords& w) {
  if constexpr (std::is_same_v<T, std::u16string>) {
    return ReadText(call, param, w[0]);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return ReadTextBytes(call, param, w[0]);
  } else if constexpr (std::is_same_v<T, TQelUTF8Text>) {
    return T{ReadTextUTF8(call, param, w[0])};
  } else if constexpr (IsVar<T>::value) {
    return T(&call.Heap(), w[0], ParamKind(call, param));
  } else if constexpr (std::is_same_v<T, TQelRecordRef>) {
    return RecordRef(call, param, w[0]);
  } else if constexpr (std::is_same_v<T, TQelZText>) {
    return ZText(call, param, w[0]);
  } else if constexpr (std::is_same_v<T, TQelNativeMethodPointer>) {
    return T{w[1], w[0]};  // data word first
  } else {
    return DecodeNumber<T>(w);
  }
}

}  // namespace qel_native

template <class T>
T TQelVar<T>::Get() const {
  using namespace qel_native;
  if constexpr (std::is_same_v<T, std::u16string>) return ReadCellText(*heap_, address_, kind_);
  else if constexpr (std::is_same_v<T, std::string>) return ReadCellBytes(*heap_, address_, kind_);
  else if constexpr (std::is_same_v<T, bool>) return ReadCellInteger(*heap_, address_, kind_) != 0;
  else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(ReadCellFloat(*heap_, address_, kind_));
  else return static_cast<T>(ReadCellInteger(*heap_, address_, kind_));
}

template <class T>
void TQelVar<T>::Set(const T& value) const {
  using namespace qel_native;
  if constexpr (std::is_same_v<T, std::u16string>) WriteCellText(*heap_, address_, kind_, value);
  else if constexpr (std::is_same_v<T, std::string>) WriteCellBytes(*heap_, address_, kind_, value);
  else if constexpr (std::is_floating_point_v<T>) WriteCellFloat(*heap_, address_, kind_, value);
  else WriteCellInteger(*heap_, address_, kind_, static_cast<std::int64_t>(value));
}

// A host function bound to an external method. Its C++ signature decides
// where it reads each argument: the layout comes from the placement rules for
// the method's convention, checked against the meta entry on every call. The
// calling run time's data comes first and is not an argument of the script's.
// Routines over numbers and texts by value take calls straight from the
// stack slots instead (InvokeDirect), checked once per meta entry: their
// words would come back from the placement as they went in.
template <class R, class... Args>
class TQelTypedNative : public TQelNativeRoutine {
 public:
  using TFunction = std::function<R(TQelExecutionData&, Args...)>;
  explicit TQelTypedNative(TFunction fn) : fn_(std::move(fn)) {}

  void Invoke(TQelMethodCall& call) override {
    using namespace qel_native;
    CheckSignature(call.Meta(), kShapes, ShapeOf<R>());
    Run(call, layouts_.Get(call.Meta().CallConv, call.HasSelf(), kShapes, ShapeOf<R>()),
        std::index_sequence_for<Args...>{});
  }

  bool InvokeDirect(TQelExecutionContext& context, const TQelMetaEntry& meta) override {
    using namespace qel_native;
    if constexpr (!kDirect) {
      return false;
    } else {
      // The meta entry last found to fit; another one is checked again.
      if (direct_.load(std::memory_order_acquire) != &meta) {
        if (!DirectFits(meta, kShapes, ShapeOf<R>())) return false;
        direct_.store(&meta, std::memory_order_release);
      }
      TDirectCall call(context, meta);
      RunDirect(call, std::index_sequence_for<Args...>{});
      return true;
    }
  }

 private:
  static constexpr std::array<qel_native::TShape, sizeof...(Args)> kShapes = {
      qel_native::ShapeOf<std::decay_t<Args>>()...};
  static constexpr bool kDirect =
      (qel_native::kDirectArg<std::decay_t<Args>> && ...) && qel_native::kDirectResult<R>;

  template <std::size_t... I>
  void RunDirect(qel_native::TDirectCall& call, std::index_sequence<I...>) {
    using namespace qel_native;
    if constexpr (std::is_void_v<R>) {
      fn_(call.Data(), DecodeDirect<std::decay_t<Args>>(call, static_cast<std::int32_t>(I))...);
      call.StoreResult({});
    } else {
      call.StoreResult(
          ResultWordsOf(fn_(call.Data(), DecodeDirect<std::decay_t<Args>>(call, static_cast<std::int32_t>(I))...)));
    }
  }

  template <std::size_t... I>
  void Run(TQelMethodCall& call, const qel_native::TLayout& layout, std::index_sequence<I...>) {
    using namespace qel_native;
    const TQelPlacement& p = call.Placement();
    auto words = [&](std::size_t i) { return WordsOf(p, layout.Params[i]); };
    if constexpr (std::is_void_v<R>) {
      fn_(call.Data(), Decode<std::decay_t<Args>>(call, static_cast<std::int32_t>(I), words(I))...);
    } else {
      R r = fn_(call.Data(), Decode<std::decay_t<Args>>(call, static_cast<std::int32_t>(I), words(I))...);
      if constexpr (std::is_same_v<R, std::u16string>) {
        WriteText(call, r);
      } else if constexpr (std::is_same_v<R, std::string>) {
        WriteTextBytes(call, r);
      } else if constexpr (std::is_same_v<R, TQelNativeMethodPointer>) {
        WriteMethodPointer(call, r);
      } else {
        const TResultWords w = ResultWordsOf(r);
        call.ResultLow = w.Low;
        call.ResultHigh = w.High;
        if constexpr (std::is_floating_point_v<R> || sizeof(R) == 8) call.FloatResult = w.Float;
      }
    }
  }

  TFunction fn_;
  qel_native::TLayoutCache layouts_;
  std::atomic<const TQelMetaEntry*> direct_{nullptr};
};

// Routines are shared by every run time of an image: one that needs the run
// time (its handles, heap or run-time object) takes the data as its first
// parameter instead of capturing it.
template <class R, class... Args>
std::unique_ptr<TQelNativeRoutine> QelNativeOnData(std::function<R(TQelExecutionData&, Args...)> fn) {
  return std::make_unique<TQelTypedNative<R, Args...>>(std::move(fn));
}
template <class R, class... Args>
std::unique_ptr<TQelNativeRoutine> QelNative(std::function<R(Args...)> fn) {
  return std::make_unique<TQelTypedNative<R, Args...>>(
      [fn = std::move(fn)](TQelExecutionData&, Args... args) -> R { return fn(std::forward<Args>(args)...); });
}
template <class R, class... Args>
std::unique_ptr<TQelNativeRoutine> QelNative(R (*fn)(Args...)) {
  return QelNative(std::function<R(Args...)>(fn));
}

}  // namespace vesk

#include "Engine/qel/QelNativeSignatures.h"
