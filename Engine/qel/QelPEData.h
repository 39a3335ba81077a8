#pragma once
// The program image: operations, string constants and one meta entry per
// method, class, record type, array type and global variable, read from the
// compiler's "ONDR_PE" stream. Images come from outside: every count is
// checked against what the stream delivers, and reading stops where it ends.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Engine/qel/QelBaseTypes.h"

namespace vesk {

#pragma pack(push, 1)
// One operation as stored in the image: opcode and two operands.
struct TQelOpDefault {
  std::uint8_t OpCode;
  std::int32_t Operand1;
  std::int32_t Operand2;
};
struct TQelRTTIEntry {
  std::int32_t Key;
  std::int32_t Value;
  std::uint8_t TypeCode;
};
#pragma pack(pop)
static_assert(sizeof(TQelOpDefault) == 9 && sizeof(TQelRTTIEntry) == 9);

enum TQelMetaKind : std::uint8_t { mkMethod = 0, mkClass = 1, mkRecord = 2, mkArray = 3, mkVariable = 4 };
enum class TQelParamMode { pmIn, pmInOut, pmResult };

// A parameter descriptor byte: type code in bits 0 to 6, bit 7 by reference.
class TQelParamHelper {
 public:
  TQelParamHelper() = delete;
  static std::uint8_t TypeOf(std::uint8_t descriptor) { return descriptor & 0x7F; }
  static bool IsByRef(std::uint8_t descriptor) { return (descriptor & 0x80) != 0; }
};

// What the run loop does at a position: one operation inline, a common
// sequence of them as one step, or the handler.
enum TQelRunShape : std::uint8_t {
  rsGeneric,
  rsPushVarCopy,
  rsPopToVar,
  rsPushInt,
  rsPushConst8,
  rsOperate,
  rsCompare,
  rsJumpIf,
  rsJump,
  rsLocalIncrement,
  rsPop,
  rsPushNew,
  rsPushReturn,
  rsReturn,
  // local := local
  rsCopyAssign,
  // if local <relation> constant then: one shape per relation under which
  // the jump is taken
  rsJumpWhenEqual,
  rsJumpWhenLess,
  rsJumpWhenGreater,
  rsJumpWhenGreaterOrEqual,
  rsJumpWhenLessOrEqual,
  rsJumpWhenNotEqual,
  // push local <op> constant
  rsOperateConst,
  // local := local <op> local; local := local + local
  rsOperateAssign,
  rsAddAssign,
  // Inc(local) at the end of a loop
  rsIncrementJump,
  // a call: return address, jump
  rsCall,
  // past the last operation
  rsOutside,
  // local := local + text constant (local + local is rsAddAssign's)
  rsTextAppend,
  // an array element read by the operation after it; a field read into a value
  rsIndexRead,
  rsFieldRead,
  // a reference on an element or field, kept in its slot until something
  // else than the steps below needs its cell
  rsIndexRef,
  rsFieldRef,
  // a value stored through the reference below it
  rsStoreToOffset,
  rsPopMany,
  // <op> array[index * size]: copies of the array and index variables, the
  // element size, multiply, element reference, operation
  rsElementRead,
  // field := field <op> (constant | local), both fields reached through
  // copies of locals: copy, reference, copy, field read, operand, operation,
  // store through the reference, pop
  rsFieldUpdate,
  // local := local <op> array[index * size]: a copy of the local, then
  // rsElementRead's six, then the store
  rsElementAccumulate,
  // an operation whose result goes into a local
  rsOperateStore,
  // a pop, then a new variable in its place (between two calls)
  rsPopPushNew,
  // if local <relation> local then
  rsJumpWhenLocals,
  // local := local + constant, as Inc(local) does it; then a jump
  rsIncrementStore,
  rsIncrementStoreJump,
  // a reference on array[index * size] (copies of the array and index
  // variables, the element size, multiply, element reference)
  rsElementRef,
  // a shared push of a local
  rsPushShared,
  // Inc(local) or local := local + constant, then the test of the loop it
  // jumps back to, on that local
  rsIncrementLoop,
  // local := value, then a copy of that local
  rsStoreReload,
  // array[index * size] := (constant | local): rsElementRef's five, the
  // operand, the store through the reference, the pop
  rsElementStore,
  // if array[index * size] <relation> (constant | local) then: rsElementRef's
  // five, the operand, compare, conditional jump
  rsElementTest,
  // local := local + local, then the jump back to the test of its loop on
  // the target, as rsIncrementLoop makes it
  rsAddLoop,
  // a loop's rounds in one step: rsElementAccumulate on Doubles then the
  // rsIncrementLoop that jumps back to it; rsElementStore then the
  // rsAddLoop that jumps back to it
  rsAccumulateLoop,
  rsStoreLoop,
  // Dec(local)
  rsLocalDecrement,
  // a translated step (TQelXStep)
  rsTranslated,
  // a copy of a local object, then a reference on its field: the reference
  // alone, kept in its slot; with a Detach after it, the field's value
  rsLocalFieldRef,
  rsLocalFieldRead,
  // Inc or Dec of a field of a local object: copy, field reference, the
  // increment of the top, pop
  rsFieldIncrement,
  // a reference on o.a[index * size], o a local object: copy, field
  // reference, then rsElementRef's last four
  rsFieldElementRef,
  // a copy of a local object, a reference on its field, an operation
  // reading it as its right operand
  rsLocalFieldOperate,
  // a value stored through the reference below it, then the reference popped
  rsStorePop,
  // x := x + text (+ text ...) of one text kind, x a field reached through
  // copies of one local or a local (not rsTextAppend's statements): the
  // statement's pushes, adds, store and pop (AppendTextsWindow)
  rsAppendTexts,
  // a loop run in one call on its own code (TQelRegionSite)
  rsRegion,
  // if local (= | <>) pointer constant then (an object tested against nil)
  rsJumpWhenAddress,
  // a copy or shared push of a local, then the conditional jump that pops it
  rsTestLocal,
  rsCount
};

// A translated step: the operations from its position read as an
// expression over resolved operands (locals at offsets from the step's
// starting height, constants, fields and elements of what other nodes give,
// arithmetic and compares; texts of one UTF-16 kind compared where they lie),
// then at most one effect (a store into a local,
// a store through an element or field, a conditional jump), pops, a jump,
// and the values left on the stack. Nodes come in the order the operations
// make them, so every node's operands come before it.
enum TQelXNodeKind : std::uint8_t { xnLocal, xnConst, xnBinary, xnCompare, xnElement, xnField, xnRead };
enum TQelXEffect : std::uint8_t { xeNone, xeStoreLocal, xeStoreRef, xeJumpIf };
// In a step's nodes the ones worked out in turn come first (`Evaluated`);
// locals and constants come after them and are read where a node consumes
// them. An element whose index is multiplied by an Integer constant (the
// element size) multiplies it itself: A the constant, Bits kXScaled (index
// on the multiply's left) or kXScaledFirst (the constant on its left).
enum : std::uint64_t { kXScaled = 1, kXScaledFirst = 2 };
// How a node worked out in turn runs (`Run`): its family plus its operands'
// modes, chosen at translation (a local, a constant, a value or a reference
// another node gives: xoLocal..xoRef), left operand times 4 plus right for the
// two-operand families, the left (base) alone for fields and reads. The
// families with II (two Integers) or DD (two Doubles) are arithmetic and
// compares quickened to the kinds the node last met: one kind check, then the
// work; a check failing runs the general family, which quickens the node
// again to the pair it meets (or back to itself).
enum : std::uint8_t { xoLocal, xoConst, xoValue, xoRef };
enum TQelXRun : std::uint8_t {
  xrBinary = 0,
  xrAddII = 16,
  xrSubII = 32,
  xrMulII = 48,
  xrAddDD = 64,
  xrSubDD = 80,
  xrMulDD = 96,
  xrDivDD = 112,
  xrCompare = 128,
  xrCompareII = 144,
  xrCompareDD = 160,
  xrElement = 176,
  xrField = 192,
  xrRead = 196,
  xrCount = 200
};
struct TQelXNode {
  std::uint8_t What;  // TQelXNodeKind
  // A constant's kind; the operation; the relation; an element's or field's
  // kind; a local's 1 when only a compare reads it (then a text in it is read
  // where it lies, as a reference to its holder word; no other reader ever
  // sees a text local as a reference).
  std::uint8_t Code;
  std::uint8_t L, R;  // operand nodes
  std::int32_t A;     // a local's offset from the starting height; a field's offset; an element's size (1 unscaled)
  std::uint64_t Bits; // a constant; how an element's index is scaled
  // TQelXRun, rewritten by runs as kinds change (relaxed: runs on several
  // threads share the plan; every run form checks its own kinds).
  mutable std::uint8_t Run;
};
struct TQelXStep {
  std::uint32_t First = 0;  // the first node in TQelRunPlan::XNodes
  std::uint8_t Nodes = 0;
  std::uint8_t Evaluated = 0;  // the nodes worked out in turn, the first ones
  std::uint8_t Effect = xeNone;
  std::uint8_t Value = 0, Ref = 0;  // the effect's nodes (a store's value and target; the tested value)
  std::uint8_t WhenZero = 0;        // a conditional jump taken when the value is zero
  std::uint8_t Depth = 0;           // the most the operations push above the starting height
  std::uint8_t Length = 0;          // operations run, a closing jump included
  std::uint8_t Pushes = 0;          // values left on the stack, bottom first
  std::uint8_t Pushed[4] = {};
  std::int32_t Target = 0;  // a stored local's offset; a conditional jump's target
  std::int32_t Then = 0;    // a jump after the effect (0: none)
  std::int32_t Reach = 0;   // the lowest local offset it reads or stores (checked once)
  // Times it could not run, less times it ran (atomic_ref, relaxed: runs on
  // several threads share the plan); a step that keeps failing (kinds it
  // does not take, as texts) is no longer tried.
  mutable std::uint8_t Misses = 0;
  // Times it ran where the shape at its position could not (kinds the
  // shape leaves to a handler, as Doubles); at enough of them the loop
  // runs it first there.
  mutable std::uint8_t Wins = 0;
};

// A loop the run loop may run in one call (rsRegion, OpRegion): the
// operations from Head (the target of the jump back at End) to End, every
// one of a kind the region code takes. The code is made at the first run
// from the kinds its locals hold then (they keep them: a store must be of
// the variable's kind); a run whose locals hold other kinds, or whose first
// statement cannot run, runs what the position had before (`Fallback`).
struct TQelRegion;
struct TQelRegionSite {
  std::int32_t Head = 0, End = 0;
  std::uint8_t Fallback = 0;
  // Published with release, read with acquire; owned by Owner (written
  // once, under the lock that makes it).
  mutable const TQelRegion* Code = nullptr;
  mutable std::shared_ptr<const TQelRegion> Owner;
  mutable std::uint8_t Made = 0;    // 1 made (Code), 2 cannot be made
  mutable std::uint8_t Misses = 0;  // runs that did not run, less runs that did (relaxed)
};

// How the run loop runs an op list, worked out once from the operation codes.
// A sequence is matched on what its operations do, so the equivalent layouts
// of one piece of work take the same inline form: a shared push whose value
// is only read counts as a copy; a variable pushed shared, operated on in
// place and popped counts as `local := local <op> ...`; the element size may
// come before or after the index; an operand may come before or after a field
// it is added to. Each inline form reads its operands from its window: the
// operations from its position as they would be in the one layout it was
// written for (`Windows` + `WindowAt[position]`). A form that cannot run
// (kinds, ranges) runs the operation at its position alone (`Singles`).
// Each position also gets its translated step where the operations from it
// read as one (`XAt`, index + 1); the loop runs it first (`Steps`:
// rsTranslated) where the shape would give operations to handlers or
// where it keeps running when the shape cannot, and otherwise tries it
// when the shape cannot run.
struct TQelRunPlan {
  std::vector<std::uint8_t> Shapes;   // what starts at each position; one more past the end
  // What the loop runs there: the shape or rsTranslated. Runs switch a
  // position to its translated step where that keeps running when the
  // shape cannot, and back where it keeps failing: read and written relaxed
  // (QelStepAt, QelSetStepAt), as runs on several threads share the plan.
  mutable std::vector<std::uint8_t> Steps;
  std::vector<std::uint8_t> Singles;  // the operation at each position alone
  std::vector<TQelOpDefault> Windows;
  std::vector<std::uint32_t> WindowAt;
  std::vector<std::uint32_t> XAt;
  std::vector<TQelXStep> XSteps;
  std::vector<TQelXNode> XNodes;
  std::vector<std::uint32_t> RAt;  // a region's index + 1 at its head
  std::vector<TQelRegionSite> Regions;
};
inline std::uint8_t QelStepAt(const TQelRunPlan& plan, std::size_t at) {
  return __atomic_load_n(plan.Steps.data() + at, __ATOMIC_RELAXED);
}
inline void QelSetStepAt(const TQelRunPlan& plan, std::size_t at, std::uint8_t step) {
  __atomic_store_n(plan.Steps.data() + at, step, __ATOMIC_RELAXED);
}
// For tests: plans computed while set run every translated step first.
void QelSetTranslatedFirst(bool first);
// For tests: plans computed while cleared run no loop as a region; and
// while one of these lives.
void QelSetRegions(bool on);
struct TQelRegionsOff {
  TQelRegionsOff() { QelSetRegions(false); }
  ~TQelRegionsOff() { QelSetRegions(true); }
  TQelRegionsOff(const TQelRegionsOff&) = delete;
  TQelRegionsOff& operator=(const TQelRegionsOff&) = delete;
};
// The translated step from position i, if the operations there read as one
// of at least two operations.
bool QelTranslateStep(const TQelOpDefault* ops, std::int32_t count, std::int32_t i, TQelXStep& step,
                      std::vector<TQelXNode>& nodes);
void QelComputeRunPlan(const TQelOpDefault* ops, std::int32_t count, TQelRunPlan& plan);
// The shapes alone.
void QelComputeRunShapes(const TQelOpDefault* ops, std::int32_t count, std::vector<std::uint8_t>& out);

class TQelOpCodes {
 public:
  TQelOpDefault* GetItem(std::int32_t index) {
    return index >= 0 && index < Count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  // Codes change only while the image loads, before anything runs.
  void Add(const TQelOpDefault& op) {
    items_.push_back(op);
    shapesReady_.store(false, std::memory_order_relaxed);
  }
  void Reserve(std::size_t n) { items_.reserve(n); }
  void Clear() {
    items_.clear();
    shapesReady_.store(false, std::memory_order_relaxed);
  }
  // See QelComputeRunPlan; runs on several threads share it.
  const TQelRunPlan& RunPlan() {
    if (!shapesReady_.load(std::memory_order_acquire)) {
      std::lock_guard lock(shapesMutex_);
      if (!shapesReady_.load(std::memory_order_relaxed)) {
        QelComputeRunPlan(items_.data(), Count(), plan_);
        shapesReady_.store(true, std::memory_order_release);
      }
    }
    return plan_;
  }
  const std::uint8_t* RunShapes() { return RunPlan().Shapes.data(); }

 private:
  std::vector<TQelOpDefault> items_;
  TQelRunPlan plan_;
  std::atomic<bool> shapesReady_{false};
  std::mutex shapesMutex_;
};

class TQelStringList : public TQelObject {
 public:
  const std::u16string& GetItem(std::int32_t index) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  void Add(std::u16string text) { items_.push_back(std::move(text)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::u16string> items_;
};

class TQelRTTIList : public TQelObject {
 public:
  // The value of the last entry with this type and key; -1 when none.
  std::int32_t FindValue(std::uint8_t typeCode, std::int32_t key) const;
  const TQelRTTIEntry* GetItem(std::int32_t index) const {
    return index >= 0 && index < Count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  const std::vector<TQelRTTIEntry>& Items() const { return items_; }
  void Add(const TQelRTTIEntry& e) { items_.push_back(e); }
  void Clear() { items_.clear(); }

 private:
  std::vector<TQelRTTIEntry> items_;
};

class TQelDynMethodList {
 public:
  std::int32_t GetItem(std::int32_t index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)] : -1;
  }
  // Extends the list with zeros up to index first; a negative index is ignored.
  void SetItem(std::int32_t index, std::int32_t value);
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  void Add(std::int32_t value) { items_.push_back(value); }
  void Assign(const TQelDynMethodList& other) { items_ = other.items_; }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::int32_t> items_;
};

class TQelStaticCall;

class TQelMetaEntry : public TQelObject {
 public:
  TQelMetaEntry();
  ~TQelMetaEntry() override;

  const std::u16string& Name() const { return name_; }
  std::uint32_t NameHash() const { return nameHash_; }
  void SetName(std::u16string name);
  const std::u16string& UnitName() const { return unitName_; }
  std::uint32_t UnitNameHash() const { return unitNameHash_; }
  void SetUnitName(std::u16string name);
  const std::u16string& LibraryName() const { return libraryName_; }
  std::uint32_t LibraryNameHash() const { return libraryNameHash_; }
  void SetLibraryName(std::u16string name);
  // Hashed case-sensitively: routine names in libraries are.
  const std::u16string& ExternalName() const { return externalName_; }
  std::uint32_t ExternalNameHash() const { return externalNameHash_; }
  void SetExternalName(std::u16string name);

  std::u16string QualifiedName() const { return unitName_ + u"." + name_; }
  bool HasResult() const { return ResultType != 0; }
  // Classes, records, arrays: the size in bytes (negative: dynamic array).
  std::int32_t Size() const { return ParamCount; }
  // Arrays: the element size.
  std::int32_t ElementSize() const { return DynIndex; }

  std::int32_t Index = -1;
  std::int32_t Reserved1 = 0;
  std::int32_t Reserved2 = 0;
  // Methods: first operation; variables: the cell's index on the global stack.
  std::int32_t CodePos = 0;
  std::uint8_t CallConv = 0;
  TQelMetaEntry* ParentClass = nullptr;
  bool HasSelf = false;
  std::int32_t ParamCount = 0;
  std::uint8_t ResultType = 0;
  bool IsExternal = false;
  std::uint8_t Version6Byte = 0;
  // Methods: one descriptor byte per parameter; classes: the parent class's
  // "Unit.Class" name in the ANSI code page.
  std::string ParamTypes;
  std::int32_t DynIndex = 0;
  std::int32_t ExternalIndex = 0;
  std::u16string Description;
  TQelStaticCall* StaticCall = nullptr;
  std::uint8_t Kind = mkMethod;
  std::unique_ptr<TQelRTTIList> TypeList;
  std::unique_ptr<TQelDynMethodList> DynMethods;
  bool HasMethodPtrParam = false;
  bool HasVarRecordParam = false;

 private:
  std::u16string name_, unitName_, libraryName_, externalName_;
  std::uint32_t nameHash_ = 0, unitNameHash_ = 0, libraryNameHash_ = 0, externalNameHash_ = 0;
};

class TQelMetaList : public TQelObject {
 public:
  TQelMetaEntry* GetItem(std::int32_t index) const {
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
  }
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  std::int32_t IndexOf(const TQelMetaEntry* entry) const;
  // Sets the entry's Index to its position.
  TQelMetaEntry* Add(std::unique_ptr<TQelMetaEntry> entry);
  void Clear() { items_.clear(); }
  // Marshalling flags of every external method.
  void Prepare();

 private:
  std::vector<std::unique_ptr<TQelMetaEntry>> items_;
};

struct TQelDebugObject {
  std::u16string Name;
};

struct TQelDebugLineEntry {
  TQelDebugObject* Unit;
  TQelDebugObject* Method;
  std::int32_t Line;
  std::int32_t CodePos;
};

// Source positions for error texts. No image block carries them, so an image
// read from a stream has none.
class TQelDebugInfo {
 public:
  std::vector<std::unique_ptr<TQelDebugObject>> Units, Methods, Classes, Variables;

  // Line entries are kept in code order.
  TQelDebugLineEntry* AddLine(TQelDebugObject* unit, TQelDebugObject* method, std::int32_t line, std::int32_t codePos);
  TQelDebugLineEntry* FindEntry(std::int32_t position, bool exact) const;
  std::int32_t LineCount() const { return static_cast<std::int32_t>(lines_.size()); }
  void Clear();

 private:
  std::vector<std::unique_ptr<TQelDebugLineEntry>> lines_;
  std::vector<TQelDebugLineEntry*> byPosition_;
};

class TQelNativeRoutine;

class TQelPE : public TQelObject {
 public:
  TQelPE();
  ~TQelPE() override;

  // EQelInvalidDataStream for an image this machine cannot run; a stream that
  // ends early leaves what was read so far.
  void LoadFromStream(TStream& s);

  TQelDebugInfo& DebugInfo() { return *debugInfo_; }
  TQelOpCodes& OpCodes() { return *opCodes_; }
  TQelStringList& Strings() { return *strings_; }
  TQelMetaList& Metas() { return *metas_; }
  const TQelMetaList& Metas() const { return *metas_; }

  bool MethodsBound = false;
  // Held while the unit manager binds the image, and while an external
  // method's operand is filled in.
  std::mutex& BindLock() { return bindLock_; }
  // Routines behind the image's native-call operands: an operand holds the
  // routine's id. They live as long as the image, so every run time given the
  // image finds them; a routine learns the run time's data from each call.
  std::uint32_t AddRoutine(std::shared_ptr<TQelNativeRoutine> routine);
  TQelNativeRoutine* Routine(std::uint32_t id) const;
  std::size_t RoutineCount() const;
  // True the first time a binding table is named for this image: a module of
  // several units adds its natives once, not once per unit.
  bool FirstBinding(const void* table);
  std::int32_t InitializationEntry = 0;
  std::int32_t SecondEntry = 0;
  std::int32_t FinalizationEntry = 0;

 private:
  std::unique_ptr<TQelDebugInfo> debugInfo_;
  std::unique_ptr<TQelOpCodes> opCodes_;
  std::unique_ptr<TQelStringList> strings_;
  std::unique_ptr<TQelMetaList> metas_;
  std::mutex bindLock_;
  mutable std::mutex routineLock_;
  std::vector<std::shared_ptr<TQelNativeRoutine>> routines_;
  std::vector<const void*> boundTables_;
};

}  // namespace vesk
