#pragma once
// The flow node model: owned-object lists, flow data types, points and point
// lists, the node base class and the registry of node kinds. Graphs, packages,
// instances and the run context are in VEFlowGraph.h.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/component/VEProperty.h"
#include "Engine/component/VEPropertyEditor.h"
#include "Engine/foundation/util/VEException.h"
#include "Engine/foundation/util/VEUniqueId.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

class TVEFlowNode;
class TVEFlowIntPlanBuilder;
class TVEFlowRunContext;
class TVEF_TypedVariable;

// Raised by the graph reader: an unknown node type or a link to a point that is not there.
class EVEFlowException : public EVEException {
 public:
  using EVEException::EVEException;
};

// A list of object pointers whose add and delete notifications drive
// ownership and two hooks. Extract hands an item out without either.
template <class T>
class TVEObjectList {
 public:
  using THook = std::function<void(TVEObjectList&, T*)>;

  explicit TVEObjectList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
  // Frees owned items without calling the hooks: an owner detaches them
  // before its own members go.
  virtual ~TVEObjectList() {
    if (FOwnsObjects)
      for (T* item : FItems) delete item;
  }
  TVEObjectList(const TVEObjectList&) = delete;
  TVEObjectList& operator=(const TVEObjectList&) = delete;

  bool OwnsObjects() const { return FOwnsObjects; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // Raises ERangeError outside 0..Count-1.
  T* Items(std::int32_t index) const {
    if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<std::size_t>(index)];
  }
  std::int32_t IndexOf(const T* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<std::int32_t>(it - FItems.begin());
  }
  // An owning list takes the item over.
  std::int32_t Add(T* item) {
    FItems.push_back(item);
    Changed();
    if (OnAdded) OnAdded(*this, item);
    return Count() - 1;
  }
  template <class U>
  U* Add(std::unique_ptr<U> item) {
    U* raw = item.release();
    Add(raw);
    return raw;
  }
  void Delete(std::int32_t index) {
    T* item = Items(index);
    FItems.erase(FItems.begin() + index);
    Changed();
    Deleted(item);
  }
  // Index the item had, or -1.
  std::int32_t Remove(const T* item) {
    const std::int32_t index = IndexOf(item);
    if (index >= 0) Delete(index);
    return index;
  }
  // Takes the item out; it is the caller's from now on. Nil when absent.
  T* Extract(const T* item) {
    const std::int32_t index = IndexOf(item);
    if (index < 0) return nullptr;
    T* found = FItems[static_cast<std::size_t>(index)];
    FItems.erase(FItems.begin() + index);
    Changed();
    return found;
  }
  void Clear() {
    while (!FItems.empty()) Delete(Count() - 1);
  }
  // Every item, in order, handed out without either hook; the list is empty after.
  std::vector<T*> TakeAll() {
    std::vector<T*> items = std::exchange(FItems, {});
    Changed();
    return items;
  }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

  THook OnAdded;
  THook OnDeleted;

 protected:
  // After every change of the items, before the hooks run.
  virtual void Changed() {}

 private:
  void Deleted(T* item) {
    if (OnDeleted) OnDeleted(*this, item);
    if (FOwnsObjects) delete item;
  }

  bool FOwnsObjects;
  std::vector<T*> FItems;
};

// Flow data type codes.
enum : std::int32_t {
  fdtGenericInput = -2,
  fdtGenericOutput = -1,
  fdtExec = 0,
  fdtBoolean = 1,
  fdtInteger = 2,
  fdtFloat = 3,
  fdtVec2 = 4,
  fdtVec3 = 5,
  fdtVec4 = 6,
  fdtMat3 = 7,
  fdtMat4 = 8,
  fdtString = 9,
  fdtObject = 10,
  fdtMaterial = 11,
  fdtSound = 12,
  fdtShader = 13,
  fdtVariable = 40,
  fdtEventHandler = 51,
  fdtEvent = 52,
  fdtClass = 60,
  fdtClassType = 61,
};

// Empty for codes without a name.
std::string FlowDataTypeName(std::int32_t code);
// "Variable " and the type name.
std::string FlowVariableCaption(std::int32_t code);
// The property kind that stores a variable of this data type; false for
// types a variable does not store (Exec, Mat3, Mat4, references, class types).
bool FlowStoredKind(std::int32_t dataType, std::uint8_t& kind);

// A 32-bit integer attribute text; def when it is no number or out of range.
std::int32_t FlowTextToInt32(std::string_view text, std::int32_t def);

// The value into which a node pulls an input: Int 0 until written.
class TVEFlowData : public TVEProperty {
 public:
  TVEFlowData() = default;
};

// This thread's values for TVEFlowScratch: Top of the Count made are taken.
struct TVEFlowScratchValues {
  TVEFlowData** Values = nullptr;
  std::uint32_t Count = 0;
  std::uint32_t Capacity = 0;
  std::uint32_t Top = 0;
  // Makes one more value and takes it.
  static TVEFlowData* Grow();
};
extern constinit thread_local TVEFlowScratchValues tFlowScratchValues;

// A value to pull an input into, Int 0 when taken: one of this thread's
// values, used again once the scratch goes, so that a pull on every step of
// a loop does not construct a fresh value. Scratches go in reverse order of
// taking, as locals do.
class TVEFlowScratch {
 public:
  TVEFlowScratch() {
    TVEFlowScratchValues& s = tFlowScratchValues;
    FValue = s.Top < s.Count ? s.Values[s.Top++] : TVEFlowScratchValues::Grow();
    // A fresh value's kind and value; readers go by the kind, so older bytes beyond it are never seen.
    FValue->SetInt(0);
  }
  ~TVEFlowScratch() { --tFlowScratchValues.Top; }
  TVEFlowScratch(const TVEFlowScratch&) = delete;
  TVEFlowScratch& operator=(const TVEFlowScratch&) = delete;

  TVEFlowData& operator*() const { return *FValue; }
  TVEFlowData* operator->() const { return FValue; }

 private:
  TVEFlowData* FValue;
};

// The data a run context keeps for one node (loop counters, event parameters).
class TVEFlowVariables : public TVEPropertyList {};

// How an editor recognises a "Class Type" value (a class GUID).
class TVEFlowClassId {};

class TVEFlowIdEntity {
 public:
  // A fresh GUID.
  TVEFlowIdEntity();
  virtual ~TVEFlowIdEntity() = default;
  TVEFlowIdEntity(const TVEFlowIdEntity&) = delete;
  TVEFlowIdEntity& operator=(const TVEFlowIdEntity&) = delete;

  virtual void LoadFromXml(const TVEXMLElement& element) = 0;
  virtual void SaveToXml(TVEXMLElement element) const = 0;

  TGUID Id;
};

class TVEFlowNodePoint;

// Advanced by every change of any point list (links, inputs, outputs): a
// point's resolved link holds while this is the value it was resolved at.
// One counter for the process, since a point list knows its node but not
// the graph, and lists change only while graphs load or are edited.
inline std::atomic<std::uint64_t> gFlowPointListVersion{1};

class TVEFlowNodePointList : public TVEObjectList<TVEFlowNodePoint> {
 public:
  TVEFlowNodePointList(TVEFlowNode* node, bool ownsObjects) : TVEObjectList(ownsObjects), FNode(node) {}

  TVEFlowNode* Node() const { return FNode; }
  // The owner is known only once the node's own constructor runs.
  void SetNode(TVEFlowNode* node) { FNode = node; }
  // A new point with this list's node and a fresh id, appended.
  TVEFlowNodePoint* AddPoint(std::string_view name, std::int32_t dataType, bool single);
  // Makes the point at index (appended when index >= Count) have these values;
  // true when one was appended or anything changed.
  bool SetPoint(std::int32_t index, std::string_view name, bool single, std::int32_t dataType);
  // Deletes from the end down to count points; true when any went.
  bool Truncate(std::int32_t count);
  // Clears, then appends a clone of every source point with this list's node.
  void CopyFrom(const TVEFlowNodePointList& source);
  TVEFlowNodePoint* LoadPoint(const TVEXMLElement& element);
  // From the last point to the first; nil when none.
  TVEFlowNodePoint* GetItemById(const TGUID& id) const;
  // IndexOf for a node's own points: the index the point was found at last
  // is tried first, since the run loop asks on every step.
  std::int32_t IndexOfPoint(const TVEFlowNodePoint* point) const;

 protected:
  void Changed() final { gFlowPointListVersion.fetch_add(1, std::memory_order_relaxed); }

 private:
  TVEFlowNode* FNode;
};

class TVEFlowNodePoint : public TVEFlowIdEntity {
 public:
  TVEFlowNodePoint() = default;
  // Takes the point out of the links of every point linked to it.
  ~TVEFlowNodePoint() override;

  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  // DataType, Single, Name and Node; not the id.
  virtual void AssignFrom(const TVEFlowNodePoint& source);
  // Fresh id, no node, no links, then AssignFrom.
  std::unique_ptr<TVEFlowNodePoint> Clone() const;
  // Index in the node's outputs, else in its inputs, else -1.
  std::int32_t IndexInNode() const;

  // Links both ways; the reader and tests use it.
  static void Link(TVEFlowNodePoint& from, TVEFlowNodePoint& to);
  // The node of the first linked point and that point's index among the
  // node's outputs (the source of an input) or among its inputs (the target
  // of an output); nil and -1 when there is none. Pulls and the run loop
  // ask on every step, so the answer is kept until a point list changes.
  TVEFlowNode* LinkedNode(bool amongOutputs, std::int32_t& index) const;

  TVEFlowNodePointList Connections{nullptr, false};
  std::int32_t DataType = 0;
  bool Single = false;
  std::string Name;
  TVEFlowNode* Node = nullptr;
  // Where IndexOfPoint found the point last; only a hint, checked on use
  // (atomic: instances of one graph may run on several threads).
  mutable std::atomic<std::int32_t> IndexHint{-1};

 private:
  TVEFlowNode* ResolveLink(std::uint64_t key, std::int32_t& index) const;
  // LinkedNode's answer and the version (times two, plus the side asked
  // for) it holds at; atomic, as instances of one graph may run on several
  // threads, which store the same answer.
  mutable std::atomic<std::uint64_t> FLinkKey{0};
  mutable std::atomic<TVEFlowNode*> FLinkNode{nullptr};
  mutable std::atomic<std::int32_t> FLinkIndex{-1};
};

[[gnu::always_inline]] inline TVEFlowNode* TVEFlowNodePoint::LinkedNode(bool amongOutputs,
                                                                        std::int32_t& index) const {
  const std::uint64_t key = gFlowPointListVersion.load(std::memory_order_relaxed) << 1 | std::uint64_t{amongOutputs};
  if (FLinkKey.load(std::memory_order_acquire) != key) return ResolveLink(key, index);
  index = FLinkIndex.load(std::memory_order_relaxed);
  return FLinkNode.load(std::memory_order_relaxed);
}

inline std::int32_t TVEFlowNodePointList::IndexOfPoint(const TVEFlowNodePoint* point) const {
  const std::int32_t hint = point->IndexHint.load(std::memory_order_relaxed);
  if (hint >= 0 && hint < Count() && begin()[hint] == point) return hint;
  const std::int32_t index = IndexOf(point);
  if (index >= 0) point->IndexHint.store(index, std::memory_order_relaxed);
  return index;
}

class TVEFlowNodeEntity : public TVEFlowIdEntity {
 public:
  TVEFlowNodeEntity();

  TVEFlowNodePointList Inputs;
  TVEFlowNodePointList Outputs;
  std::int32_t DesignerX = 0;
  std::int32_t DesignerY = 0;
  std::int32_t DesignerWidth = 256;
};

struct TVEFlowValidation {
  std::string Message;
  bool HasIssue = false;
};

// A node kind's information for a graph editor; the engine only stores it.
struct TVEFlowUIInfo {
  std::string Category;
  std::string Caption;
  std::uint8_t Flag = 0;
  std::uint8_t Kind = 0;
  std::int32_t Width = 0;
};

class TVEFlowNode : public TVEFlowNodeEntity {
 public:
  TVEFlowNode();

  // The registered type name, the "type" attribute of graph XML.
  virtual const char* ClassName() const = 0;
  // The virtual constructor: a node of the same kind with its points declared.
  virtual std::unique_ptr<TVEFlowNode> NewInstance() const = 0;
  // Each kind declares its points; NewFlowNode runs it after construction.
  virtual void DeclarePoints() = 0;

  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  // Designer values, points (fresh ids, no links) and title.
  virtual void Assign(const TVEFlowNode& source);
  virtual std::string GetCaption() const { return {}; }
  virtual void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor);
  virtual void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context);
  // The output as an Integer when ComputeOutput would write exactly that Int
  // value, with the same effects; false, having done nothing, otherwise.
  // Integer pulls on every step of a loop skip a value's round trip this way.
  virtual bool ComputeInt(std::int32_t output, std::int64_t& value, TVEFlowRunContext* context);
  // Appends to a run context's step plan what ComputeInt of the output
  // does, answering the same value; false when it has no such program.
  virtual bool PlanInt(std::int32_t output, TVEFlowIntPlanBuilder& plan);
  virtual void Execute(std::int32_t input, TVEFlowRunContext* context);
  virtual void Validate(TVEFlowValidation& result) const { result.HasIssue = false; }
  virtual bool UpdatePointTypes() { return false; }
  virtual bool AcceptsDataType(const TVEFlowNodePoint& point, std::int32_t dataType) const;
  // Kind queries for the run loop, which a dynamic_cast per step would slow down.
  virtual TVEF_TypedVariable* AsTypedVariable() { return nullptr; }
  // True for "Get Variable": fired when the variable it reads changes.
  virtual bool FiresOnVariableChange() const { return false; }

  bool IsInputConnected(std::int32_t index) const { return LinkedSource(index) != nullptr; }
  // False for an output without a link and for one the node lacks.
  bool IsOutputLinked(std::int32_t index) const {
    return index >= 0 && index < Outputs.Count() && Outputs.begin()[index]->Connections.Count() > 0;
  }
  // The first point linked to the input; nil when it is unlinked or out of range.
  TVEFlowNodePoint* LinkedSource(std::int32_t index) const;
  // Computes the value linked to the input into destination; an unlinked
  // input, or a pull that runs into a cycle of data links, leaves it as it is.
  void PullInput(std::int32_t index, TVEProperty& destination, TVEFlowRunContext* context);
  // PullInput for an Integer reader: value is left as it is where PullInput
  // would leave its destination; false, having pulled nothing, when the
  // linked node has no Integer path (the caller pulls into a value then).
  // It and PullAsInt are defined in VEFlowGraph.h: they run the context's
  // planned program when there is one.
  bool PullInt(std::int32_t index, std::int64_t& value, TVEFlowRunContext* context);
  // The input read as an Integer (0 when unlinked), through PullInt when it can.
  std::int64_t PullAsInt(std::int32_t index, TVEFlowRunContext* context);
  void DropNodeData(TVEFlowRunContext* context);

  std::string Title;
  // Its slot in a run context's step plan, given by the graph it was added
  // to (-1 outside a graph: such a node is not planned).
  std::int32_t PlanSlot = -1;

 private:
  // Runs compute(node, output) on the node linked to the input under the
  // pull cycle guard; what it answers, or unlinked (no link, or a cycle).
  template <class TResult, class TCompute>
  TResult GuardedPull(std::int32_t index, TVEFlowRunContext* context, TResult unlinked, TCompute&& compute);
  [[gnu::noinline, gnu::cold]] static void LogPullCycle(TVEFlowRunContext* context);
  [[gnu::noinline]] std::int64_t PullAsIntThroughValue(std::int32_t index, TVEFlowRunContext* context);
};

inline TVEFlowNodePoint* TVEFlowNode::LinkedSource(std::int32_t index) const {
  if (index < 0 || index >= Inputs.Count()) return nullptr;
  const TVEFlowNodePointList& links = Inputs.begin()[index]->Connections;
  return links.Count() > 0 ? *links.begin() : nullptr;
}

// Pulls nested deeper than this are taken as a cycle of data links.
inline constexpr std::int32_t kMaxFlowPullDepth = 512;

// This thread's pull nesting, and whether the cycle that overflowed it was logged.
struct TVEFlowPullNesting {
  std::int32_t Depth = 0;
  bool CycleLogged = false;
};
extern constinit thread_local TVEFlowPullNesting tFlowPullNesting;

// Inline with the pulls that use it: Integer pulls run on every step of a loop.
template <class TResult, class TCompute>
[[gnu::always_inline]] inline TResult TVEFlowNode::GuardedPull(std::int32_t index, TVEFlowRunContext* context,
                                                                TResult unlinked, TCompute&& compute) {
  if (index < 0 || index >= Inputs.Count()) return unlinked;
  std::int32_t output = -1;
  TVEFlowNode* node = Inputs.begin()[index]->LinkedNode(true, output);
  if (!node) return unlinked;
  TVEFlowPullNesting& nesting = tFlowPullNesting;
  if (nesting.Depth >= kMaxFlowPullDepth) [[unlikely]] {
    // Data links that lead back to a node being pulled would recurse without end.
    LogPullCycle(context);
    return unlinked;
  }
  ++nesting.Depth;
  struct TDepthGuard {
    TVEFlowPullNesting& Nesting;
    ~TDepthGuard() {
      if (--Nesting.Depth == 0) Nesting.CycleLogged = false;
    }
  } guard{nesting};
  return compute(*node, output);
}

template <class T>
std::unique_ptr<T> NewFlowNode() {
  auto node = std::make_unique<T>();
  node->DeclarePoints();
  return node;
}

// In the public part of a concrete node kind: its type name and virtual constructor.
#define VE_FLOW_NODE_KIND(Class)                                                                         \
  static constexpr const char* StaticClassName = #Class;                                                 \
  const char* ClassName() const override { return StaticClassName; }                                     \
  std::unique_ptr<TVEFlowNode> NewInstance() const override { return ::vesk::NewFlowNode<Class>(); }

using TVEFlowNodeFactory = std::unique_ptr<TVEFlowNode> (*)();

struct TVEFlowNodeClassInfo {
  TVEFlowNodeFactory NodeClass = nullptr;
  std::string TypeName;
  std::uint32_t NameHash = 0;
  TVEFlowUIInfo UIInfo;
};

// The registry of node kinds, one per process, in registration order.
class TVEFlowNodeClasses {
 public:
  // No duplicate check.
  void Register(TVEFlowNodeFactory nodeClass, std::string_view typeName, const TVEFlowUIInfo& info);
  // Letter case of A to Z ignored; the last registered of a name wins.
  const TVEFlowNodeClassInfo* GetItemByName(std::string_view typeName) const;
  const TVEFlowNodeClassInfo* ItemByName(std::string_view typeName) const { return GetItemByName(typeName); }
  // Nil outside 0..Count-1.
  const TVEFlowNodeClassInfo* GetItemByIndex(std::int32_t index) const;
  const TVEFlowNodeClassInfo* Items(std::int32_t index) const { return GetItemByIndex(index); }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  void Delete(std::int32_t index);

 private:
  std::vector<std::unique_ptr<TVEFlowNodeClassInfo>> FItems;
};

// Made on first use, freed at exit.
TVEFlowNodeClasses& FlowNodeClasses();

TVEFlowUIInfo MakeFlowUIInfo(std::string_view category, std::string_view caption, std::uint8_t kind,
                             std::int32_t widthUnits, std::uint8_t flag);
TVEFlowUIInfo MakeConstantUIInfo(std::int32_t dataType, std::int32_t widthUnits);
void RegisterFlowNodeClass(TVEFlowNodeFactory nodeClass, std::string_view typeName, const TVEFlowUIInfo& info);
template <class T>
void RegisterFlowNodeClass(const TVEFlowUIInfo& info) {
  RegisterFlowNodeClass([]() -> std::unique_ptr<TVEFlowNode> { return NewFlowNode<T>(); }, T::StaticClassName, info);
}

}  // namespace vesk
