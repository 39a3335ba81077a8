#pragma once
// Flow graphs and their classes, packages and the repository, graph instances
// and the run context that executes nodes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/engine/scene/VEFlow.h"
#include "Engine/engine/scene/VEFlowPlan.h"
#include "Engine/foundation/util/VELiveness.h"

namespace vesk {

class TVEEngineData;
class TVEFlowComponent;
class TVEFlowGraph;
class TVEFlowPackage;
class TVEPerfTimer;

class TVEFlowNodeList : public TVEObjectList<TVEFlowNode> {
 public:
  using TVEObjectList::TVEObjectList;
  // From the last node to the first; nil when none.
  TVEFlowNode* GetItemById(const TGUID& id) const;
};

struct TVEFlowClassVariable {
  TGUID Id;
  std::string Name;
  std::int32_t DataType = 0;
  bool IsPublic = false;
  bool IsReadonly = false;
};

struct TVEFlowClassEvent {
  TGUID Id;
  bool IsPublic = false;
  bool IsHandler = false;
  std::string Name;
};

using TVEFlowClassVariableList = TVEObjectList<TVEFlowClassVariable>;
using TVEFlowClassEventList = TVEObjectList<TVEFlowClassEvent>;

class TVEFlowClassDefinition {
 public:
  // Clears the members and makes them again from the nodes, in order.
  void Rebuild(const TVEFlowNodeList& nodes);
  void SetName(std::string_view name);
  // The name without folders (after the last "/" and "\") and without its last extension.
  std::string ShortName() const;

  std::string Name;
  std::uint32_t NameHash = 0;
  TGUID ClassId;
  TVEFlowClassVariableList Variables{true};
  TVEFlowClassEventList ClassEvents{true};
  const TVEFlowNodeList* Nodes = nullptr;
};

class TVEFlowGraph : public TVEFlowIdEntity {
 public:
  TVEFlowGraph();
  ~TVEFlowGraph() override;

  // Made on first use; its members are rebuilt from Nodes on every call.
  TVEFlowClassDefinition& GetClassDefinition();
  void SetName(std::string_view name) { GetClassDefinition().SetName(name); }
  std::string GetShortName() { return GetClassDefinition().ShortName(); }

  // The graph is replaced only when the whole element has loaded; on
  // EVEFlowException it is as it was.
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;

  TVEFlowNodeList Nodes{true};
  // The event nodes, in the order they were added; not owned.
  TVEFlowNodeList Events{false};
  TVEFlowPackage* Package = nullptr;

 private:
  void HookNodes();
  std::unique_ptr<TVEFlowClassDefinition> FClassDefinition;
  // The next variable definition's slot in a run context.
  std::int32_t FNextVariableSlot = 0;
  // The next node's slot in a run context's step plan.
  std::int32_t FNextPlanSlot = 0;
};

class TVEFlowGraphList : public TVEObjectList<TVEFlowGraph> {
 public:
  using TVEObjectList::TVEObjectList;
  // Exact class name, from the last graph to the first; -1 when none.
  std::int32_t IndexOfName(std::string_view className) const;
  TVEFlowGraph* GetItemByName(std::string_view className) const;
};

class TVEFlowPackage {
 public:
  TVEFlowPackage();
  virtual ~TVEFlowPackage() = default;
  TVEFlowPackage(const TVEFlowPackage&) = delete;
  TVEFlowPackage& operator=(const TVEFlowPackage&) = delete;

  void SetName(std::string_view name) {
    if (Name != name) Name = name;
  }
  virtual void GraphAdded(TVEFlowGraph* graph) { graph->Package = this; }
  virtual bool CanCreateGraphs() const = 0;
  // Nil when the package cannot, or has a graph of that full name.
  virtual TVEFlowGraph* CreateGraph(std::string_view folder, std::string_view name) = 0;
  virtual void AddGraphsTo(TVEFlowGraphList& list) const;

  TVEFlowGraphList Graphs{true};
  std::string Name;
};

class TVEMemoryFlowPackage : public TVEFlowPackage {
 public:
  bool CanCreateGraphs() const override { return true; }
  // Full name: folder, a "\" when it does not end in one, then name.
  TVEFlowGraph* CreateGraph(std::string_view folder, std::string_view name) override;
};

// A level's own graphs.
class TVELevelFlowPackage : public TVEMemoryFlowPackage {
 public:
  TVELevelFlowPackage() { SetName("Level Flows"); }
};

class TVEFlowPackageList : public TVEObjectList<TVEFlowPackage> {
 public:
  using TVEObjectList::TVEObjectList;
  // Exact name, from the last package to the first.
  TVEFlowPackage* GetItemByName(std::string_view name) const;
};

class TVEFlowRepository {
 public:
  TVEFlowPackage* AddPackage(std::unique_ptr<TVEFlowPackage> package);
  // Frees the package.
  void RemovePackage(TVEFlowPackage* package);
  // Every package's graphs, in package order, gathered anew.
  TVEFlowGraphList& GetGraphs();

  TVEFlowGraphList Graphs{false};
  TVEFlowPackageList Packages{true};
};

// The process's repository, made on first use.
TVEFlowRepository& FlowRepository();

class TVEFlowSystemScopeReader {
 public:
  virtual ~TVEFlowSystemScopeReader() = default;
  // The first collected class of that id; nil when none.
  virtual TVEFlowClassDefinition* FindClass(const TGUID& classId);
  virtual void CollectClasses(std::vector<TVEFlowClassDefinition*>& list) = 0;
};

class TDefaultFlowScopeReader : public TVEFlowSystemScopeReader {
 public:
  void CollectClasses(std::vector<TVEFlowClassDefinition*>& list) override;
};

class TVEFlowSystemScope {
 public:
  TVEFlowSystemScope() = delete;
  // The current reader is freed when another one is installed.
  static void SetReader(std::unique_ptr<TVEFlowSystemScopeReader> reader);
  // A TDefaultFlowScopeReader until another is set.
  static TVEFlowSystemScopeReader& Reader();
  static TVEFlowClassDefinition* FindClass(const TGUID& classId) { return Reader().FindClass(classId); }
};

// Run-time state of event definitions and their bindings.
struct TVEFlowEventHandler {
  TGUID HandlerId;
  TVEFlowRunContext* HandlerContext = nullptr;
};
using TVEFlowEventHandlerList = TVEObjectList<TVEFlowEventHandler>;

struct TVEFlowEvent {
  TGUID EventId;
  std::string Name;
  TVEFlowEventHandlerList Handlers{true};
};
using TVEFlowEventList = TVEObjectList<TVEFlowEvent>;

std::int32_t AddFlowEvent(TVEFlowEventList& list, const TGUID& eventId, std::string_view name);
TVEFlowEvent* FindFlowEvent(const TVEFlowEventList& list, const TGUID& eventId);
void AddFlowEventHandler(TVEFlowEventHandlerList& list, const TGUID& handlerId, TVEFlowRunContext* context);
std::int32_t IndexOfFlowEventHandler(const TVEFlowEventHandlerList& list, const TGUID& handlerId,
                                     const TVEFlowRunContext* context);
// The index the handler had; it is freed. -1 when none.
std::int32_t RemoveFlowEventHandler(TVEFlowEventHandlerList& list, const TGUID& handlerId,
                                    const TVEFlowRunContext* context);

class TVEFlowRunContext {
 public:
  // A ready item: index >= 0 follows that output's link; a negative index
  // executes the node at input ~index.
  struct TReadyItem {
    TVEFlowNode* Node;
    std::int32_t Index;
  };
  struct TDelayedItem {
    TVEFlowNode* Node;
    std::int32_t Output;
    float Remaining;
  };

  // Every context is known while it lives, so a Class value can be checked.
  TVEFlowRunContext();
  virtual ~TVEFlowRunContext();
  // True while a context lives at that address.
  static bool IsLive(const void* context);
  TVEFlowRunContext(const TVEFlowRunContext&) = delete;
  TVEFlowRunContext& operator=(const TVEFlowRunContext&) = delete;

  // A new context of this context's class (the virtual constructor).
  virtual std::unique_ptr<TVEFlowRunContext> Create() const { return std::make_unique<TVEFlowRunContext>(); }
  // Drops ready and delayed items and the per-node data.
  virtual void Stop();
  // Not virtual: nodes call these on every step of a loop.
  void Reenter(TVEFlowNode* node, std::int32_t input) { PushReady({node, ~input}); }
  // An output without a link, or one the node lacks, would be run as
  // nothing: no item is pushed for it.
  void Fire(TVEFlowNode* node, std::int32_t output) {
    if (node && node->IsOutputLinked(output)) PushReady({node, output});
  }
  // Fire for a node whose plan entry is at hand (PlannedNode): the entry
  // knows whether the output has a link.
  void Fire(const TVEFlowStepPlan::TNode& plan, TVEFlowNode* node, std::int32_t output) {
    if (static_cast<std::uint32_t>(output) < 32 ? plan.OutputLinked(output) : node->IsOutputLinked(output))
      PushReady({node, output});
  }
  void FireDelayed(TVEFlowNode* node, std::int32_t output, float seconds) {
    FDelayed.push_back({node, output, seconds});
  }
  // Advances the delays by the timer's frame time, then runs ready items
  // until none is left or MaxItemsPerProcess ran.
  void Process(const TVEPerfTimer& timer);
  // Executes every event node of the class that is a T at input 0.
  template <class T>
  void ExecuteEvents();
  // The class name, for log lines.
  std::string GraphName() const;

  std::int32_t ReadyCount() const { return static_cast<std::int32_t>(FReadyCount); }
  std::int32_t DelayedCount() const { return static_cast<std::int32_t>(FDelayed.size()); }

  TVEFlowClassDefinition* ClassDefinition = nullptr;
  // By the braced GUID text of each variable definition node.
  TVEPropertyList Variables;
  TVEFlowEventList FlowEvents{true};
  TVEEngineData* EngineData = nullptr;
  TVEFlowComponent* Owner = nullptr;
  // Items beyond this in one Process call wait for the next (a loop that never ends).
  std::int32_t MaxItemsPerProcess = 1000000;
  // Contexts this one made ("Create Instance"), freed with it.
  std::vector<std::unique_ptr<TVEFlowRunContext>> OwnedContexts;

  // The node's data (loop counters, event parameters), made when missing.
  TVEFlowVariables& NodeData(const TVEFlowNode* node);
  // Nil when the node has none.
  TVEFlowVariables* FindNodeData(const TVEFlowNode* node) {
    return node == FLastDataNode && FLastData ? FLastData : FindNodeDataSlow(node);
  }
  void DropNodeData(const TVEFlowNode* node);
  std::size_t NodeDataCount() const { return FNodeData.size(); }

  // The entry of Variables that a variable definition of that id stores its
  // value in (keyed by the braced id), appended as Int 0 when missing. slot
  // is the definition's place among its graph's variables, -1 outside a graph.
  TVEProperty& VariableValue(const TVEFlowNode* definition, const TGUID& id, std::int32_t slot = -1);

  // The program the step plan holds for the node's input in this use; nil
  // when it is read as before (no plan slot, or nothing a program expresses).
  // The plan is made again, one input at a time, after any change of point
  // lists (links, inputs, outputs), of the entries of Variables or of a
  // property's name; a program checks fold types and definition ids itself.
  const TVEFlowIntOp* PlannedInput(const TVEFlowNode& node, std::int32_t input, TVEFlowPlanUse use);
  // The plan's entry for the node while the plan holds, so that a node
  // reading several inputs looks it up once; nil when there is none yet.
  const TVEFlowStepPlan::TNode* PlannedNode(const TVEFlowNode& node) const;
  // The entry's program for the input (below kPlannedInputs) in this use;
  // nil when it has none, or none yet (PlannedInput makes it).
  const TVEFlowIntOp* ProgramOf(const TVEFlowStepPlan::TNode& entry, std::int32_t input, TVEFlowPlanUse use) const {
    const std::int32_t at = entry.Programs[input];
    return at >= 0 && entry.Uses[input] == use ? &FPlan.Ops[static_cast<std::size_t>(at)] : nullptr;
  }

 private:
  // The three counters only grow, so their sum changes whenever any of them does.
  [[gnu::always_inline]] std::uint64_t PlanKey() const {
    return gFlowPointListVersion.load(std::memory_order_relaxed) + Variables.Version() + TVEProperty::RenameCount();
  }
  [[gnu::noinline]] const TVEFlowIntOp* PlanInput(const TVEFlowNode& node, std::int32_t input, TVEFlowPlanUse use);
  TVEFlowStepPlan FPlan;

  // Where a definition's value was found last: loops read and write a
  // variable on every step. Kept per context, which one thread runs at a
  // time, while the definitions are shared by every instance of a graph.
  struct TVariableSlot {
    const TVEFlowNode* Definition = nullptr;
    TGUID Id{};
    std::string Key;
    std::uint32_t KeyHash = 0;
    std::int32_t Index = -1;
  };
  // Definitions outside a graph share a few slots by address; a graph's own
  // have one each after those, so that no two of them take turns in one.
  static constexpr std::size_t kHashedVariableSlots = 4;
  static constexpr std::size_t kVariableKeyLength = 38;  // a braced GUID
  static std::size_t VariableSlotOf(const TVEFlowNode* definition, std::int32_t slot) {
    return slot >= 0 ? kHashedVariableSlots + static_cast<std::size_t>(slot)
                     : (reinterpret_cast<std::uintptr_t>(definition) * 0x9E3779B97F4A7C15u) >> 62;
  }
  [[gnu::noinline]] TVEProperty& FindVariableValue(std::size_t at, const TVEFlowNode* definition, const TGUID& id);
  std::vector<TVariableSlot> FVariableSlots;

  void RunItem(const TReadyItem& item);
  TVEFlowVariables* FindNodeDataSlow(const TVEFlowNode* node);
  std::unordered_map<const TVEFlowNode*, std::unique_ptr<TVEFlowVariables>> FNodeData;
  // The data found last: a loop asks for its counter on every step.
  const TVEFlowNode* FLastDataNode = nullptr;
  TVEFlowVariables* FLastData = nullptr;
  // The ready stack: the first FReadyCount items of FReady. Its size only
  // grows (out of line), so that a push is a store and an add.
  void PushReady(const TReadyItem& item) {
    if (FReadyCount == FReady.size()) [[unlikely]]
      GrowReady();
    FReady[FReadyCount++] = item;
  }
  [[gnu::noinline]] void GrowReady();
  std::vector<TReadyItem> FReady;
  std::size_t FReadyCount = 0;
  std::vector<TDelayedItem> FDelayed;
  TVELiveness FLiveness;
};

inline TVEProperty& TVEFlowRunContext::VariableValue(const TVEFlowNode* definition, const TGUID& id,
                                                     std::int32_t slot) {
  // The entry is checked by a compare of its fixed-length name, without a search.
  const std::size_t at = VariableSlotOf(definition, slot);
  if (at < FVariableSlots.size())
    if (const TVariableSlot& known = FVariableSlots[at];
        known.Definition == definition && std::memcmp(&known.Id, &id, sizeof id) == 0)
      if (TVEProperty* value = Variables.Items(known.Index);
          value && value->NameHash() == known.KeyHash && value->Name().size() == kVariableKeyLength &&
          std::memcmp(value->Name().data(), known.Key.data(), kVariableKeyLength) == 0)
        return *value;
  return FindVariableValue(at, definition, id);
}

[[gnu::always_inline]] inline const TVEFlowStepPlan::TNode* TVEFlowRunContext::PlannedNode(
    const TVEFlowNode& node) const {
  const auto slot = static_cast<std::size_t>(node.PlanSlot);
  if (FPlan.Key != PlanKey() || slot >= FPlan.Nodes.size()) return nullptr;  // no slot (-1) is beyond any size
  const TVEFlowStepPlan::TNode& entry = FPlan.Nodes[slot];
  return entry.Node == &node ? &entry : nullptr;
}

[[gnu::always_inline]] inline const TVEFlowIntOp* TVEFlowRunContext::PlannedInput(const TVEFlowNode& node,
                                                                                 std::int32_t input,
                                                                                 TVEFlowPlanUse use) {
  if (node.PlanSlot < 0 || static_cast<std::uint32_t>(input) >= TVEFlowStepPlan::kPlannedInputs) return nullptr;
  if (const TVEFlowStepPlan::TNode* entry = PlannedNode(node)) {
    if (entry->Programs[input] >= 0) return ProgramOf(*entry, input, use);
    if (entry->Programs[input] == TVEFlowStepPlan::kNoProgram) return nullptr;
  }
  return PlanInput(node, input, use);
}

// Defined here, where the run context's plan is known.
[[gnu::always_inline]] inline bool TVEFlowNode::PullInt(std::int32_t index, std::int64_t& value,
                                                        TVEFlowRunContext* context) {
  if (context)
    if (const TVEFlowIntOp* program = context->PlannedInput(*this, index, TVEFlowPlanUse::Int);
        program && RunFlowIntProgram(program, value, context))
      return true;
  // A node without an Integer path is left to PullInput, which finds it again:
  // it has run nothing yet.
  return GuardedPull(index, context, true,
                     [&](TVEFlowNode& node, std::int32_t output) { return node.ComputeInt(output, value, context); });
}

[[gnu::always_inline]] inline std::int64_t TVEFlowNode::PullAsInt(std::int32_t index, TVEFlowRunContext* context) {
  std::int64_t value = 0;
  return PullInt(index, value, context) ? value : PullAsIntThroughValue(index, context);
}

// The node's data in the context, made when missing.
inline TVEFlowVariables& TVEFlowNodeData(TVEFlowRunContext& context, const TVEFlowNode* node) {
  return context.NodeData(node);
}
inline bool TryGetFlowNodeData(TVEFlowRunContext& context, const TVEFlowNode* node, TVEFlowVariables*& data) {
  data = context.FindNodeData(node);
  return data != nullptr;
}

class TVEFlowGraphInstance {
 public:
  TVEFlowGraphInstance(TVEFlowGraph& graph, std::unique_ptr<TVEFlowRunContext> context);
  ~TVEFlowGraphInstance();
  TVEFlowGraphInstance(const TVEFlowGraphInstance&) = delete;
  TVEFlowGraphInstance& operator=(const TVEFlowGraphInstance&) = delete;

  // Sets the kinds of the public writable variables by their data types.
  void PrepareVariables();
  void Stop() { Context->Stop(); }
  void Process(const TVEPerfTimer& timer) { Context->Process(timer); }

  TVEFlowGraph* Graph;
  std::unique_ptr<TVEFlowRunContext> Context;
  // By variable name: the values an editor shows.
  TVEPropertyList Variables;
};

class TVEFlowGraphInstanceList : public TVEObjectList<TVEFlowGraphInstance> {
 public:
  using TVEObjectList::TVEObjectList;
  // The instance whose graph id is the class id, from the last to the first.
  TVEFlowGraphInstance* GetItemByClassId(const TGUID& classId) const;
  // Every instance is told; true when any handled it.
  bool SendEvent(std::string_view eventName) const;
  // An instance's graph may remove instances (its own among them) or free
  // the list with its component: the walk goes on with those still listed.
  void ProcessAll(const TVEPerfTimer& timer) const;
  void StopAll() const;
  // The level started playing: every instance's "Level Start" events.
  void LevelStartAll() const;

 private:
  TVELiveness FLiveness;
};

// Executes the graph's message-listening event handlers named exactly eventName.
bool SendEventToGraph(TVEFlowGraph& graph, std::string_view eventName, TVEFlowRunContext* context);

template <class T>
void TVEFlowRunContext::ExecuteEvents() {
  if (!ClassDefinition || !ClassDefinition->Nodes) return;
  for (TVEFlowNode* node : *ClassDefinition->Nodes)
    if (dynamic_cast<T*>(node)) node->Execute(0, this);
}

}  // namespace vesk
