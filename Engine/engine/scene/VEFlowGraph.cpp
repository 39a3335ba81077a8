/*
 * Keeps the flow graph model and its run-time engine. Graph nodes are added through hooks that
 * enrol event nodes and hand out slots. Class definitions are rebuilt from those nodes on each
 * request, and graphs load from and save to XML. Packages hold graphs, the repository gathers them
 * on each request, and the scope reader finds classes among them by id. A run context ages delayed
 * items, then drains a stack of ready items under a per-call cap and caches node data. Instance
 * lists drive processing, named events and level start across many contexts.
 */
#include "Engine/engine/scene/VEFlowGraph.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// Lets TGUID key the unordered maps used while loading, delegating to VEUniqueID; TGUIDEqual must
// agree with this hash for lookups to work.
struct TGUIDHash {
  std::size_t operator()(const TGUID& id) const { return VEUniqueID::Hash(id); }
};
struct TGUIDEqual {
  bool operator()(const TGUID& a, const TGUID& b) const { return VEUniqueID::Equal(a, b); }
};

}  // namespace

// Searching from the end means that when two nodes share an id, the one added last is returned;
// nullptr when none matches.
TVEFlowNode* TVEFlowNodeList::GetItemById(const TGUID& id) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (VEUniqueID::Equal(Items(i)->Id, id)) return Items(i);
  return nullptr;
}

// --- classes -----------------------------------------------------------------------------------

void TVEFlowClassDefinition::Rebuild(const TVEFlowNodeList& nodes) {
  // Both member lists are rebuilt from scratch, and Nodes keeps a pointer to the list passed in,
  // so that list must outlive any use of Nodes. The branches are tried in order: variable, event
  // definition, then handler. A node matching an earlier cast is recorded only once, and nodes
  // matching none are skipped.
  Variables.Clear();
  ClassEvents.Clear();
  Nodes = &nodes;
  for (TVEFlowNode* node : nodes) {
    if (const auto* variable = dynamic_cast<const TVEF_AbstractVariable*>(node)) {
      auto member = std::make_unique<TVEFlowClassVariable>();
      member->Id = variable->Id;
      member->Name = variable->Name;
      member->DataType = variable->DataType;
      member->IsPublic = variable->IsPublic;
      member->IsReadonly = variable->IsReadonly;
      Variables.Add(std::move(member));
    } else if (const auto* definition = dynamic_cast<const TVEF_EventDefinition*>(node)) {
      auto member = std::make_unique<TVEFlowClassEvent>();
      member->Id = definition->Id;
      member->IsPublic = definition->IsPublic;
      member->Name = definition->Name;
      ClassEvents.Add(std::move(member));
    } else if (const auto* handler = dynamic_cast<const TVEF_CustomEvent*>(node)) {
      auto member = std::make_unique<TVEFlowClassEvent>();
      member->Id = handler->Id;
      member->IsPublic = handler->IsPublic;
      // Only handler nodes set IsHandler; entries from event definitions leave it unset.
      member->IsHandler = true;
      member->Name = handler->Name;
      ClassEvents.Add(std::move(member));
    }
  }
}

// NameHash is kept in step with Name because IndexOfName compares the hash before the string.
void TVEFlowClassDefinition::SetName(std::string_view name) {
  Name = name;
  NameHash = StringHash(name, false);
}

// A zero from LastPos is treated as no match, so each step runs only when its separator is
// present: the path part up to the last slash or backslash is dropped first, then the extension.
std::string TVEFlowClassDefinition::ShortName() const {
  std::string result = Name;
  if (const std::size_t p = LastPos("/", result)) result.erase(0, p);
  if (const std::size_t p = LastPos("\\", result)) result.erase(0, p);
  if (const std::size_t p = LastPos(".", result)) result.erase(p - 1);
  return result;
}

// --- graphs ------------------------------------------------------------------------------------

TVEFlowGraph::TVEFlowGraph() { HookNodes(); }

TVEFlowGraph::~TVEFlowGraph() {
  // The class definition holds a pointer to Nodes, so it is dropped before the nodes are.
  FClassDefinition.reset();
  // Freeing the nodes must not reach Events, which goes first.
  Nodes.OnAdded = nullptr;
  Nodes.OnDeleted = nullptr;
}

void TVEFlowGraph::HookNodes() {
  // Every event node joins Events. Typed variables and all nodes take the next value of counters
  // that only grow; deleting a node frees no slot.
  Nodes.OnAdded = [this](TVEObjectList<TVEFlowNode>&, TVEFlowNode* node) {
    if (dynamic_cast<TVEF_AbstractEvent*>(node)) Events.Add(node);
    // Set while the graph changes, never while instances of it run.
    if (TVEF_TypedVariable* variable = node->AsTypedVariable()) variable->VariableSlot = FNextVariableSlot++;
    node->PlanSlot = FNextPlanSlot++;
  };
  Nodes.OnDeleted = [this](TVEObjectList<TVEFlowNode>&, TVEFlowNode* node) { Events.Remove(node); };
}

// The definition is made once, taking ClassId from Id, but rebuilt on every call. Callers that
// loop over graphs pay a pass over each graph's nodes per call. LoadFromXml resets it so a new Id
// is picked up.
TVEFlowClassDefinition& TVEFlowGraph::GetClassDefinition() {
  if (!FClassDefinition) {
    FClassDefinition = std::make_unique<TVEFlowClassDefinition>();
    FClassDefinition->ClassId = Id;
  }
  FClassDefinition->Rebuild(Nodes);
  return *FClassDefinition;
}

void TVEFlowGraph::LoadFromXml(const TVEXMLElement& element) {
  // Read into lists of our own: a graph that fails to load stays as it was.
  TGUID id;
  VEUniqueID::FromString(XMLAttrText(element, "id"), id);
  // Everything is built in this local list first; the graph itself is touched only after every
  // node and link has loaded.
  TVEFlowNodeList nodes{true};
  // Links run from an output to an input; a link between two outputs would
  // be written twice and double on every save.
  std::unordered_map<TGUID, TVEFlowNodePoint*, TGUIDHash, TGUIDEqual> outputs, inputs;
  for (const TVEXMLElement& child : element.child("nodes").children()) {
    // Text, comments and elements not named "node" are skipped rather than rejected.
    if (child.type() != pugi::node_element || std::string_view(child.name()) != "node") continue;
    const std::string type = XMLAttrText(child, "type");
    const TVEFlowNodeClassInfo* info = FlowNodeClasses().GetItemByName(type);
    // Throwing here or at a missing point leaves Id, Nodes and Events unchanged.
    if (!info) throw EVEFlowException("Unknown flow node type: " + type);
    TVEFlowNode* node = nodes.Add(info->NodeClass());
    node->LoadFromXml(child);
    // The last point of an id wins, as a search from the end would answer.
    for (TVEFlowNodePoint* point : node->Inputs) inputs[point->Id] = point;
    for (TVEFlowNodePoint* point : node->Outputs) outputs[point->Id] = point;
  }
  for (const TVEXMLElement& link : element.child("connections").children()) {
    // Connection elements are checked only for being elements, not for their name.
    if (link.type() != pugi::node_element) continue;
    TGUID fromId, toId;
    VEUniqueID::FromString(XMLAttrText(link, "from"), fromId);
    VEUniqueID::FromString(XMLAttrText(link, "to"), toId);
    const auto from = outputs.find(fromId);
    const auto to = inputs.find(toId);
    if (from == outputs.end() || to == inputs.end()) throw EVEFlowException("Point not found");
    TVEFlowNodePoint::Link(*from->second, *to->second);
  }
  const std::string name = XMLAttrText(element, "name");

  // Commit phase: the old nodes are cleared, then the loaded ones are re-added through Nodes. That
  // runs the OnAdded hook again, refilling Events and assigning fresh slots.
  Id = id;
  FClassDefinition.reset();
  Nodes.Clear();
  Events.Clear();
  for (TVEFlowNode* node : nodes.TakeAll()) Nodes.Add(node);
  SetName(name);
}

// Links are written only from outputs, one connection per output-to-target pair, so each link
// appears once.
void TVEFlowGraph::SaveToXml(TVEXMLElement element) const {
  XMLSetAttr(element, "id", VEUniqueID::ToString(Id));
  TVEXMLElement nodes = element.append_child("nodes");
  TVEXMLElement links = element.append_child("connections");
  for (const TVEFlowNode* node : Nodes) {
    node->SaveToXml(nodes.append_child("node"));
    for (const TVEFlowNodePoint* output : node->Outputs)
      for (const TVEFlowNodePoint* target : output->Connections) {
        TVEXMLElement link = links.append_child("connection");
        XMLSetAttr(link, "from", VEUniqueID::ToString(output->Id));
        XMLSetAttr(link, "to", VEUniqueID::ToString(target->Id));
      }
  }
  // The name comes from the class definition; if none has been built yet, an empty name is
  // written.
  XMLSetAttr(element, "name", FClassDefinition ? FClassDefinition->Name : std::string());
}

// The hash test skips most string compares; searching from the end makes the last graph with the
// name win, and -1 means none. Each step rebuilds that graph's class definition.
std::int32_t TVEFlowGraphList::IndexOfName(std::string_view className) const {
  const std::uint32_t hash = StringHash(className, false);
  for (std::int32_t i = Count() - 1; i >= 0; --i) {
    const TVEFlowClassDefinition& definition = Items(i)->GetClassDefinition();
    if (definition.NameHash == hash && definition.Name == className) return i;
  }
  return -1;
}

TVEFlowGraph* TVEFlowGraphList::GetItemByName(std::string_view className) const {
  const std::int32_t index = IndexOfName(className);
  return index < 0 ? nullptr : Items(index);
}

// --- packages and the repository ---------------------------------------------------------------

TVEFlowPackage::TVEFlowPackage() {
  // Every graph added to this package is passed to GraphAdded.
  Graphs.OnAdded = [this](TVEObjectList<TVEFlowGraph>&, TVEFlowGraph* graph) { GraphAdded(graph); };
}

void TVEFlowPackage::AddGraphsTo(TVEFlowGraphList& list) const {
  for (TVEFlowGraph* graph : Graphs) list.Add(graph);
}

// The full name is the folder, a backslash added when the folder is empty or lacks one, then the
// name. For example, "ai" and "guard" give "ai\guard", and an empty folder gives "\guard". A name
// already used in this package yields nullptr.
TVEFlowGraph* TVEMemoryFlowPackage::CreateGraph(std::string_view folder, std::string_view name) {
  std::string full(folder);
  if (full.empty() || full.back() != '\\') full += '\\';
  full += name;
  if (Graphs.IndexOfName(full) >= 0) return nullptr;
  auto graph = std::make_unique<TVEFlowGraph>();
  graph->SetName(full);
  return Graphs.Add(std::move(graph));
}

// The last package with the name wins; nullptr when none.
TVEFlowPackage* TVEFlowPackageList::GetItemByName(std::string_view name) const {
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Name == name) return Items(i);
  return nullptr;
}

TVEFlowPackage* TVEFlowRepository::AddPackage(std::unique_ptr<TVEFlowPackage> package) {
  return Packages.Add(std::move(package));
}

void TVEFlowRepository::RemovePackage(TVEFlowPackage* package) {
  // The gathered list may hold the package's graphs; it is gathered anew on use.
  Graphs.Clear();
  Packages.Remove(package);
}

// Rebuilt on every call in package order, so the list's contents from an earlier call are
// replaced.
TVEFlowGraphList& TVEFlowRepository::GetGraphs() {
  Graphs.Clear();
  for (const TVEFlowPackage* package : Packages) package->AddGraphsTo(Graphs);
  return Graphs;
}

// Built on first use and shared by all callers.
TVEFlowRepository& FlowRepository() {
  static TVEFlowRepository repository;
  return repository;
}

// Gathers every class first, then returns the first with the id in gathering order, or nullptr.
TVEFlowClassDefinition* TVEFlowSystemScopeReader::FindClass(const TGUID& classId) {
  std::vector<TVEFlowClassDefinition*> classes;
  CollectClasses(classes);
  for (TVEFlowClassDefinition* definition : classes)
    if (VEUniqueID::Equal(definition->ClassId, classId)) return definition;
  return nullptr;
}

void TDefaultFlowScopeReader::CollectClasses(std::vector<TVEFlowClassDefinition*>& list) {
  for (TVEFlowGraph* graph : FlowRepository().GetGraphs()) list.push_back(&graph->GetClassDefinition());
}

namespace {
std::unique_ptr<TVEFlowSystemScopeReader>& ScopeReader() {
  static std::unique_ptr<TVEFlowSystemScopeReader> reader;
  return reader;
}
}  // namespace

void TVEFlowSystemScope::SetReader(std::unique_ptr<TVEFlowSystemScopeReader> reader) {
  // Passing the reader already held is ignored; passing null clears it, and Reader then makes a
  // default one.
  if (reader.get() != ScopeReader().get()) ScopeReader() = std::move(reader);
}

TVEFlowSystemScopeReader& TVEFlowSystemScope::Reader() {
  // A default reader, which searches the repository's graphs, is created on first use when none
  // was set.
  if (!ScopeReader()) ScopeReader() = std::make_unique<TDefaultFlowScopeReader>();
  return *ScopeReader();
}

// --- run-time events ---------------------------------------------------------------------------

std::int32_t AddFlowEvent(TVEFlowEventList& list, const TGUID& eventId, std::string_view name) {
  // Duplicate ids are not checked; FindFlowEvent, searching from the end, then finds the one added
  // last. The return value is the new event's index.
  auto event = std::make_unique<TVEFlowEvent>();
  event->EventId = eventId;
  event->Name = name;
  list.Add(std::move(event));
  return list.Count() - 1;
}

TVEFlowEvent* FindFlowEvent(const TVEFlowEventList& list, const TGUID& eventId) {
  for (std::int32_t i = list.Count() - 1; i >= 0; --i)
    if (VEUniqueID::Equal(list.Items(i)->EventId, eventId)) return list.Items(i);
  return nullptr;
}

void AddFlowEventHandler(TVEFlowEventHandlerList& list, const TGUID& handlerId, TVEFlowRunContext* context) {
  // The same handler and context may be added more than once; nothing checks for an existing
  // entry.
  auto handler = std::make_unique<TVEFlowEventHandler>();
  handler->HandlerId = handlerId;
  handler->HandlerContext = context;
  list.Add(std::move(handler));
}

std::int32_t IndexOfFlowEventHandler(const TVEFlowEventHandlerList& list, const TGUID& handlerId,
                                     const TVEFlowRunContext* context) {
  // An entry matches only when both the context pointer and the id agree, so one handler bound in
  // two contexts gives two distinct entries.
  for (std::int32_t i = list.Count() - 1; i >= 0; --i) {
    const TVEFlowEventHandler* handler = list.Items(i);
    if (handler->HandlerContext == context && VEUniqueID::Equal(handler->HandlerId, handlerId)) return i;
  }
  return -1;
}

std::int32_t RemoveFlowEventHandler(TVEFlowEventHandlerList& list, const TGUID& handlerId,
                                    const TVEFlowRunContext* context) {
  // Removes at most one entry, the last match, and returns its index or -1.
  const std::int32_t index = IndexOfFlowEventHandler(list, handlerId, context);
  if (index >= 0) list.Delete(index);
  return index;
}

// --- run context -------------------------------------------------------------------------------

void TVEFlowRunContext::Stop() {
  // Drops ready and delayed items and all node data. The one-entry cache is cleared too, so it
  // cannot point into freed data. Variables are kept.
  FReadyCount = 0;
  FDelayed.clear();
  FNodeData.clear();
  FLastDataNode = nullptr;
  FLastData = nullptr;
}

std::string TVEFlowRunContext::GraphName() const { return ClassDefinition ? ClassDefinition->Name : std::string(); }

void TVEFlowRunContext::Process(const TVEPerfTimer& timer) {
  const float delta = static_cast<float>(timer.GetDeltaTime());
  // Walking backwards lets erase shift only entries already visited. For example, a 0.5 delay with
  // 0.3 frames has 0.2 left after one frame and fires on the next at -0.1.
  for (std::size_t i = FDelayed.size(); i-- > 0;) {
    FDelayed[i].Remaining -= delta;
    if (FDelayed[i].Remaining <= 0) {
      const TDelayedItem item = FDelayed[i];
      FDelayed.erase(FDelayed.begin() + static_cast<std::ptrdiff_t>(i));
      PushReady({item.Node, item.Output});
    }
  }
  // A node may free this context (its instance removed, its component freed).
  const TVELiveness::TWatch alive = FLiveness.Watch();
  std::int32_t run = 0;
  while (FReadyCount > 0) {
    if (run >= MaxItemsPerProcess) {
      // A loop that never ends would hold up the frame for good.
      VEEventLog().Error("Flow", "Flow graph \"" + GraphName() + "\": more than " +
                                     std::to_string(MaxItemsPerProcess) +
                                     " items in one frame; the rest wait for the next");
      // Items still on the stack stay there and run on the next call.
      return;
    }
    // Taken off the stack before it runs, so a node that raises leaves nothing behind.
    const TReadyItem item = FReady[--FReadyCount];
    ++run;
    RunItem(item);
    if (!alive.Alive()) return;
  }
}

// FReady only grows, doubling from at least 16; FReadyCount, not its size, marks the top.
void TVEFlowRunContext::GrowReady() { FReady.resize(std::max<std::size_t>(16, FReady.size() * 2)); }

void TVEFlowRunContext::RunItem(const TReadyItem& item) {
  if (!item.Node) return;
  // A negative index stands for a direct call with input ~Index, so -1 runs input 0 and -3 runs
  // input 2. A non-negative index fires that output.
  if (item.Index < 0) {
    item.Node->Execute(~item.Index, this);
    return;
  }
  // Out-of-range outputs and unlinked outputs do nothing.
  if (item.Index >= item.Node->Outputs.Count()) return;
  std::int32_t input = -1;
  if (TVEFlowNode* target = item.Node->Outputs.begin()[item.Index]->LinkedNode(false, input))
    target->Execute(input, this);
}

namespace {

std::mutex& LiveContextsLock() {
  static std::mutex lock;
  return lock;
}
std::unordered_set<const void*>& LiveContexts() {
  // Never freed: contexts that statics hold may go after it.
  static auto* contexts = new std::unordered_set<const void*>();
  return *contexts;
}

}  // namespace

TVEFlowRunContext::TVEFlowRunContext() {
  const std::lock_guard<std::mutex> guard(LiveContextsLock());
  LiveContexts().insert(this);
}

TVEFlowRunContext::~TVEFlowRunContext() {
  const std::lock_guard<std::mutex> guard(LiveContextsLock());
  LiveContexts().erase(this);
}

bool TVEFlowRunContext::IsLive(const void* context) {
  if (!context) return false;
  const std::lock_guard<std::mutex> guard(LiveContextsLock());
  return LiveContexts().count(context) != 0;
}

TVEFlowVariables& TVEFlowRunContext::NodeData(const TVEFlowNode* node) {
  // Data is made on first request; creating it and the slow lookup both refresh the one-entry
  // cache of the last node and its data.
  if (TVEFlowVariables* data = FindNodeData(node)) return *data;
  std::unique_ptr<TVEFlowVariables>& slot = FNodeData[node];
  slot = std::make_unique<TVEFlowVariables>();
  FLastDataNode = node;
  FLastData = slot.get();
  return *slot;
}

TVEFlowVariables* TVEFlowRunContext::FindNodeDataSlow(const TVEFlowNode* node) {
  const auto it = FNodeData.find(node);
  if (it == FNodeData.end()) return nullptr;
  FLastDataNode = node;
  FLastData = it->second.get();
  return FLastData;
}

TVEProperty& TVEFlowRunContext::FindVariableValue(std::size_t at, const TVEFlowNode* definition, const TGUID& id) {
  // The slot array grows to cover at, to no fewer than kHashedVariableSlots entries.
  if (at >= FVariableSlots.size()) FVariableSlots.resize(std::max(at + 1, kHashedVariableSlots));
  TVariableSlot& slot = FVariableSlots[at];
  // The key text and its hash are rebuilt only when the slot is new or now holds another id; the
  // byte compare detects the change.
  if (slot.Key.empty() || std::memcmp(&slot.Id, &id, sizeof id) != 0) {
    slot.Id = id;
    slot.Key = VEUniqueID::ToString(id);
    slot.KeyHash = StringHash(slot.Key, false);
  }
  static_assert(sizeof "{00000000-0000-0000-0000-000000000000}" - 1 == kVariableKeyLength);
  slot.Definition = definition;
  // The index is looked up by key on every call; a missing variable is created, and its index is
  // the last one.
  slot.Index = Variables.IndexOf(slot.Key);
  if (slot.Index < 0) {
    Variables.Value(slot.Key);
    slot.Index = Variables.Count() - 1;
  }
  return *Variables.Items(slot.Index);
}

void TVEFlowRunContext::DropNodeData(const TVEFlowNode* node) {
  // The cache is cleared before erase frees the data it points at.
  if (node == FLastDataNode) {
    FLastDataNode = nullptr;
    FLastData = nullptr;
  }
  FNodeData.erase(node);
}

// --- instances ---------------------------------------------------------------------------------

TVEFlowGraphInstance::TVEFlowGraphInstance(TVEFlowGraph& graph, std::unique_ptr<TVEFlowRunContext> context)
    : Graph(&graph), Context(std::move(context)) {}

TVEFlowGraphInstance::~TVEFlowGraphInstance() = default;

void TVEFlowGraphInstance::PrepareVariables() {
  // Only public, writable, non-class variables get an entry, named by the variable and typed by
  // FlowStoredKind; types without a stored kind are skipped.
  for (const TVEFlowClassVariable* variable : Graph->GetClassDefinition().Variables) {
    if (!variable->IsPublic || variable->IsReadonly || variable->DataType == fdtClass) continue;
    std::uint8_t kind = 0;
    if (FlowStoredKind(variable->DataType, kind)) Variables.Value(variable->Name).SetValueType(kind);
  }
}

TVEFlowGraphInstance* TVEFlowGraphInstanceList::GetItemByClassId(const TGUID& classId) const {
  // The last instance whose graph has the id wins; nullptr when none.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (VEUniqueID::Equal(Items(i)->Graph->Id, classId)) return Items(i);
  return nullptr;
}

bool TVEFlowGraphInstanceList::SendEvent(std::string_view eventName) const {
  bool handled = false;
  // Every instance gets the event, with no stop at the first handler; the result is true when any
  // instance handled it.
  for (std::int32_t i = 0; i < Count(); ++i)
    if (SendEventToGraph(*Items(i)->Graph, eventName, Items(i)->Context.get())) handled = true;
  return handled;
}

void TVEFlowGraphInstanceList::ProcessAll(const TVEPerfTimer& timer) const {
  // Stops at once if processing freed the list itself.
  const TVELiveness::TWatch alive = FLiveness.Watch();
  for (std::int32_t i = 0; i < Count(); ++i) {
    TVEFlowGraphInstance* instance = Items(i);
    instance->Process(timer);
    if (!alive.Alive()) return;
    if (i < Count() && Items(i) == instance) continue;
    // Removed or moved meanwhile (compared, never read): go on after it, or
    // from its place, which the next one took.
    const std::int32_t at = IndexOf(instance);
    // Example: in [A, B, C], B at index 1 removes A, so B is found at 0, i becomes 0, and C at 1
    // runs next. If B removed itself, i becomes 0, and the loop's increment lands on 1, now C.
    i = at >= 0 ? at : i - 1;
  }
}

void TVEFlowGraphInstanceList::StopAll() const {
  for (std::int32_t i = 0; i < Count(); ++i) Items(i)->Stop();
}

void TVEFlowGraphInstanceList::LevelStartAll() const {
  // Runs the level start events of every instance's context, in list order.
  for (std::int32_t i = 0; i < Count(); ++i) Items(i)->Context->ExecuteEvents<TVEF_LevelStartEvent>();
}

bool SendEventToGraph(TVEFlowGraph& graph, std::string_view eventName, TVEFlowRunContext* context) {
  bool executed = false;
  // Every message-listening handler whose name matches exactly runs with input 0 in the given
  // context; several may match, and the result tells whether any ran.
  for (std::int32_t i = 0; i < graph.Events.Count(); ++i) {
    auto* handler = dynamic_cast<TVEF_CustomEvent*>(graph.Events.Items(i));
    if (handler && handler->IsMessageListener && handler->Name == eventName) {
      handler->Execute(0, context);
      executed = true;
    }
  }
  return executed;
}

}  // namespace vesk
