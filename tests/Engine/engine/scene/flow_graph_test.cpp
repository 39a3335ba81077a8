// Flow graphs (XML, names, packages, the repository) and their execution by a
// run context: delays, the ready stack, events, cycles, endless loops.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>
#include <sstream>

#include "Engine/engine/scene/VEFlowComponent.h"
#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/foundation/util/VETimers.h"
#include "VEFlowTestNodes.h"
#include "flow_fixture.h"
#include "log_capture.h"

namespace vesk::test {
namespace {

// A frame timer whose frame time is set by the test.
class TFlowStepTimer : public TVEPerfTimer {
 public:
  // The timer feeds a fixed frame time to the base timer, so each Process call sees the same
  // elapsed time.
  explicit TFlowStepTimer(double frame) {
    MaxDelta = 0;
    // Four frames fill the smoothing history, so every frame reads `frame`.
    for (int i = 0; i < 4; ++i) Update(frame);
  }
  // Tick does nothing and the counter stays at 0, so only the constructor's Update calls set the
  // frame time.
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
};

// Fires its outputs 0, 1, 2 in that order when executed.
class TVEF_TestFanOut : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestFanOut)
  void DeclarePoints() override {
    Inputs.AddPoint("", fdtExec, false);
    for (int i = 0; i < 3; ++i) Outputs.AddPoint("", fdtExec, true);
  }
  void Execute(std::int32_t, TVEFlowRunContext* context) override {
    FlowTestTrace().push_back(Title + " runs");
    // The firings are only queued, since the trace shows "returns" before any linked node runs.
    for (int i = 0; i < 3; ++i) context->Fire(this, i);
    FlowTestTrace().push_back(Title + " returns");
  }
};

// Computes its output from its own input: linked to itself or a twin, a cycle.
class TVEF_TestPassThrough : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestPassThrough)
  void DeclarePoints() override {
    Inputs.AddPoint("In", fdtInteger, true);
    Outputs.AddPoint("Out", fdtInteger, false);
  }
  // The node's output is whatever its own input pulls, so a loop of these nodes has no source of a
  // value.
  void ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) override {
    PullInput(0, destination, context);
  }
};

// Re-enters itself forever; Runs counts its executions.
class TVEF_TestForever : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestForever)
  void DeclarePoints() override { Inputs.AddPoint("", fdtExec, false); }
  void Execute(std::int32_t input, TVEFlowRunContext* context) override {
    ++Runs;
    // Each run queues the same node again, so the context never runs out of items.
    context->Reenter(this, input);
  }
  std::int64_t Runs = 0;
};

// Three outputs: each gives 100 and its index.
class TVEF_TestIndexed : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestIndexed)
  void DeclarePoints() override {
    for (int i = 0; i < 3; ++i) Outputs.AddPoint("", fdtInteger, false);
  }
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext*) override {
    // Output 0, 1 and 2 give 100, 101 and 102.
    destination.SetInt(100 + output);
  }
};

class TVEF_TestRaise : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestRaise)
  void DeclarePoints() override { Inputs.AddPoint("", fdtExec, false); }
  // Execution always throws, for the test of a node that raises during Process.
  void Execute(std::int32_t, TVEFlowRunContext*) override { throw EVEException("Division by zero"); }
};

class FlowGraphTest : public FlowGraphFixture {
 protected:
  // Links an output of one node to an input of another, input 0 unless given.
  static void Chain(TVEFlowNode* from, std::int32_t output, TVEFlowNode* to, std::int32_t input = 0) {
    TVEFlowNodePoint::Link(*from->Outputs.Items(output), *to->Inputs.Items(input));
  }
};

TEST_F(FlowGraphTest, GraphSavedAndLoadedKeepsNodesPointsAndLinks) {
  // The backslash in the name must survive the save and the load.
  Graph.SetName("f\\door.flow");
  auto* value = Add<TVEF_TestValue>("v");
  value->Value = 5;
  auto* counter = Add<TVEF_TestCounter>("c");
  // Input 1 of the counter is the amount it adds, fed here by the value node.
  Chain(value, 0, counter, 1);
  const std::string xml = Save(Graph);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  // One link gives exactly one element under connections.
  EXPECT_EQ(std::distance(doc.child("graph").child("connections").begin(), doc.child("graph").child("connections").end()),
            1);
  EXPECT_STREQ(doc.child("graph").attribute("name").value(), "f\\door.flow");

  TVEFlowGraph loaded;
  Load(loaded, xml);
  // The loaded graph keeps its Id, and its class definition takes the saved name and uses the
  // graph Id as the class id.
  EXPECT_TRUE(VEUniqueID::Equal(loaded.Id, Graph.Id));
  EXPECT_EQ(loaded.GetClassDefinition().Name, "f\\door.flow");
  EXPECT_TRUE(VEUniqueID::Equal(loaded.GetClassDefinition().ClassId, Graph.Id));
  ASSERT_EQ(loaded.Nodes.Count(), 2);
  // Nodes come back in order, with the same ids, classes and point ids.
  for (std::int32_t i = 0; i < 2; ++i) {
    const TVEFlowNode* a = Graph.Nodes.Items(i);
    const TVEFlowNode* b = loaded.Nodes.Items(i);
    EXPECT_TRUE(VEUniqueID::Equal(a->Id, b->Id));
    EXPECT_STREQ(a->ClassName(), b->ClassName());
    ASSERT_EQ(a->Inputs.Count(), b->Inputs.Count());
    ASSERT_EQ(a->Outputs.Count(), b->Outputs.Count());
    for (std::int32_t k = 0; k < a->Inputs.Count(); ++k)
      EXPECT_TRUE(VEUniqueID::Equal(a->Inputs.Items(k)->Id, b->Inputs.Items(k)->Id));
    for (std::int32_t k = 0; k < a->Outputs.Count(); ++k)
      EXPECT_TRUE(VEUniqueID::Equal(a->Outputs.Items(k)->Id, b->Outputs.Items(k)->Id));
  }
  const TVEFlowNodePoint* out = loaded.Nodes.Items(0)->Outputs.Items(0);
  const TVEFlowNodePoint* in = loaded.Nodes.Items(1)->Inputs.Items(1);
  // The link is restored from both ends: the output lists the input and the input lists the
  // output.
  ASSERT_EQ(out->Connections.Count(), 1);
  EXPECT_EQ(out->Connections.Items(0), in);
  ASSERT_EQ(in->Connections.Count(), 1);
  EXPECT_EQ(in->Connections.Items(0), out);
  // Saving the loaded graph reproduces the XML exactly.
  EXPECT_EQ(Save(loaded), xml);
}

TEST_F(FlowGraphTest, GraphThatFailsToLoadStaysAsItWas) {
  auto* handler = Add<TVEF_CustomEvent>("kept");
  handler->Name = "Open";
  Graph.SetName("before");
  const std::string before = Save(Graph);
  // The node carries one output point whose id the cases below link from.
  const std::string node = R"(<node type="TVEF_TestValue" id="{00000000-0000-0000-0000-000000000001}">)"
                           R"(<out id="{00000000-0000-0000-0000-000000000002}" dataType="2"/></node>)";
  const struct {
    std::string xml;
    const char* error;
  } cases[] = {
      {"<g name='x'><nodes>" + node + "<node type='TVEF_Nope'/></nodes></g>", "Unknown flow node type: TVEF_Nope"},
      {"<g name='x'><nodes><node/></nodes></g>", "Unknown flow node type: "},
      {"<g name='x'><nodes>" + node + "</nodes><connections><c from='{00000000-0000-0000-0000-000000000002}' "
       "to='{00000000-0000-0000-0000-000000000009}'/></connections></g>",
       "Point not found"},
      {"<g><nodes>" + node + "</nodes><connections><connection to='{00000000-0000-0000-0000-000000000002}'/>"
       "</connections></g>",
       "Point not found"},
      // Links run from an output to an input only.
      {"<g><nodes>" + node + "</nodes><connections><connection from='{00000000-0000-0000-0000-000000000002}' "
       "to='{00000000-0000-0000-0000-000000000002}'/></connections></g>",
       "Point not found"},
  };
  // Each bad record must throw its exact message and leave the graph exactly as it was, still
  // holding its one event handler.
  for (const auto& c : cases) {
    try {
      Load(Graph, c.xml);
      // Reaching this line means the load did not throw.
      ADD_FAILURE() << "loaded: " << c.xml;
    } catch (const EVEFlowException& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // The saved form matches the one taken before any failed load.
    EXPECT_EQ(Save(Graph), before) << c.xml;
    ASSERT_EQ(Graph.Events.Count(), 1);
    EXPECT_EQ(Graph.Events.Items(0), handler);
  }
}

// Each load replaces the whole graph, so the old counter is gone after the first case.
TEST_F(FlowGraphTest, LoadingSkipsOtherElementsAndReplacesTheGraph) {
  Add<TVEF_TestCounter>("old");
  const struct {
    const char* xml;
    std::int32_t nodes, events, links;
  } cases[] = {
      {"<g/>", 0, 0, 0},
      {"<g><nodes><comment/><node type='tvef_classconstructor'/>text<other type='TVEF_TestValue'/></nodes></g>", 1, 1,
       0},
      {"<g><connections><x from='{00000000-0000-0000-0000-000000000002}' to='{00000000-0000-0000-0000-000000000003}'/>"
       "</connections><nodes><node type='TVEF_TestValue'><out id='{00000000-0000-0000-0000-000000000002}'/></node>"
       "<node type='TVEF_TestCounter'><in id='{00000000-0000-0000-0000-000000000003}'/></node>"
       "<node type='TVEF_CustomEvent' name='Open' messageListener='true'/></nodes></g>",
       3, 1, 1},
  };
  for (const auto& c : cases) {
    Load(Graph, c.xml);
    EXPECT_EQ(Graph.Nodes.Count(), c.nodes) << c.xml;
    EXPECT_EQ(Graph.Events.Count(), c.events) << c.xml;
    std::int32_t links = 0;
    // Links are counted from the output side only, so each link counts once.
    for (const TVEFlowNode* node : Graph.Nodes)
      for (const TVEFlowNodePoint* out : node->Outputs) links += out->Connections.Count();
    EXPECT_EQ(links, c.links) << c.xml;
  }
  // The event's name and messageListener attributes are read into the handler.
  const auto* handler = dynamic_cast<TVEF_CustomEvent*>(Graph.Events.Items(0));
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->Name, "Open");
  EXPECT_TRUE(handler->IsMessageListener);
}

TEST_F(FlowGraphTest, ClassNamesPackagesAndTheRepository) {
  const struct {
    const char* name;
    const char* shortName;
  } names[] = {{"a/b\\c.d.e", "c.d"}, {"name", "name"}, {"Level Flows\\door.flow", "door"}, {"", ""}, {"x/", ""}};
  for (const auto& c : names) {
    TVEFlowClassDefinition definition;
    definition.SetName(c.name);
    EXPECT_EQ(definition.ShortName(), c.shortName) << c.name;
  }

  auto owned = std::make_unique<TVELevelFlowPackage>();
  TVELevelFlowPackage* package = owned.get();
  EXPECT_EQ(package->Name, "Level Flows");
  // The folder and the name are joined with a backslash.
  TVEFlowGraph* graph = package->CreateGraph("f", "x");
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetClassDefinition().Name, "f\\x");
  EXPECT_EQ(graph->Package, package);
  // A second graph with the same name is refused, and so is the folder given with a trailing
  // backslash.
  EXPECT_EQ(package->CreateGraph("f", "x"), nullptr);
  EXPECT_EQ(package->CreateGraph("f\\", "x"), nullptr);
  // Names are case-sensitive, so "X" is a new graph and "F\x" is not found.
  EXPECT_NE(package->CreateGraph("f", "X"), nullptr);
  EXPECT_EQ(package->Graphs.GetItemByName("f\\X"), package->Graphs.Items(1));
  EXPECT_EQ(package->Graphs.IndexOfName("F\\x"), -1);

  TVEFlowRepository& repository = FlowRepository();
  // From here the repository owns the package; owned is empty after the move.
  repository.AddPackage(std::move(owned));
  EXPECT_EQ(repository.Packages.GetItemByName("Level Flows"), package);
  EXPECT_EQ(repository.GetGraphs().Count(), 2);
  // A class is found by its graph's Id; the empty GUID finds none.
  EXPECT_EQ(TVEFlowSystemScope::FindClass(graph->Id), &graph->GetClassDefinition());
  EXPECT_EQ(TVEFlowSystemScope::FindClass(TGUID{}), nullptr);
  // Freed with its graphs (LeakSanitizer checks); nothing of it is found after.
  repository.RemovePackage(package);
  EXPECT_EQ(repository.Packages.Count(), 0);
  EXPECT_EQ(repository.Graphs.Count(), 0);
  EXPECT_EQ(repository.GetGraphs().Count(), 0);
}

TEST_F(FlowGraphTest, InstancesAreFoundByClassIdAndEventsReachMessageListenersByExactName) {
  TVEFlowGraph other;
  TVEFlowComponent component(nullptr);
  TVEFlowGraphInstance* first = component.AddGraphInstance(Graph);
  TVEFlowGraphInstance* second = component.AddGraphInstance(other);
  EXPECT_EQ(component.Instances.GetItemByClassId(Graph.Id), first);
  EXPECT_EQ(component.Instances.GetItemByClassId(other.Id), second);
  EXPECT_EQ(component.Instances.GetItemByClassId(TGUID{}), nullptr);

  const struct {
    const char* name;
    bool listener;
  } handlers[] = {{"Open", true}, {"open", true}, {"Open", false}, {"Open ", true}, {"Open", true}};
  for (const auto& h : handlers) {
    auto* node = Add<TVEF_CustomEvent>();
    node->Name = h.name;
    node->IsMessageListener = h.listener;
    Chain(node, 0, Add<TVEF_TestCounter>(std::string(h.name) + (h.listener ? "+" : "-")));
  }
  // SendEvent reports whether any handler took the event; the linked counters run only once
  // ProcessAll runs.
  EXPECT_TRUE(component.SendEvent("Open"));
  EXPECT_FALSE(component.SendEvent("Close"));
  TFlowStepTimer timer(0.1);
  component.Instances.ProcessAll(timer);
  // The two exact listeners' counters run, titled "Open+"; nothing else runs.
  EXPECT_EQ(FlowTestTrace(), (std::vector<std::string>{"Open+", "Open+"}));
}

TEST_F(FlowGraphTest, RunTimeEventsKeepHandlersPerContext) {
  TGUID eventId, handlerId;
  VEUniqueID::CreateNew(eventId);
  VEUniqueID::CreateNew(handlerId);
  TVEFlowRunContext other;
  // AddFlowEvent returns the new index; a second event with the same id is added, not merged.
  EXPECT_EQ(AddFlowEvent(Context.FlowEvents, eventId, "first"), 0);
  EXPECT_EQ(AddFlowEvent(Context.FlowEvents, eventId, "second"), 1);
  TVEFlowEvent* event = FindFlowEvent(Context.FlowEvents, eventId);
  ASSERT_NE(event, nullptr);
  // Lookup by id gives the later of the two events.
  EXPECT_EQ(event->Name, "second");
  EXPECT_EQ(FindFlowEvent(Context.FlowEvents, handlerId), nullptr);
  AddFlowEventHandler(event->Handlers, handlerId, &Context);
  AddFlowEventHandler(event->Handlers, handlerId, &other);
  AddFlowEventHandler(event->Handlers, handlerId, &Context);
  // Of the three handler entries, the last one with this id and context is at index 2.
  EXPECT_EQ(IndexOfFlowEventHandler(event->Handlers, handlerId, &Context), 2);
  EXPECT_EQ(IndexOfFlowEventHandler(event->Handlers, eventId, &Context), -1);
  // Removal takes the last match first and returns its index, then 0, then -1 once none are left.
  EXPECT_EQ(RemoveFlowEventHandler(event->Handlers, handlerId, &Context), 2);
  EXPECT_EQ(RemoveFlowEventHandler(event->Handlers, handlerId, &Context), 0);
  EXPECT_EQ(RemoveFlowEventHandler(event->Handlers, handlerId, &Context), -1);
  ASSERT_EQ(event->Handlers.Count(), 1);
  // Only the entry for the other context remains.
  EXPECT_EQ(event->Handlers.Items(0)->HandlerContext, &other);

  // Per-node data is made on first use and found afterwards.
  TVEFlowVariables* data = nullptr;
  auto* node = Add<TVEF_TestCounter>();
  EXPECT_FALSE(TryGetFlowNodeData(Context, node, data));
  // TVEFlowNodeData creates the node's variables on first use.
  TVEFlowNodeData(Context, node).Value("i").SetInt(4);
  ASSERT_TRUE(TryGetFlowNodeData(Context, node, data));
  EXPECT_EQ(data->Value("i").AsInt(), 4);
  // DropNodeData forgets the node's data, so the next lookup fails.
  node->DropNodeData(&Context);
  EXPECT_FALSE(TryGetFlowNodeData(Context, node, data));
}

TEST_F(FlowGraphTest, DelaysFireWhenTheirTimeIsUsedUp) {
  const struct {
    double frame;
    float seconds;
    int firesInCall;
  } cases[] = {{0.1, 0.25f, 3}, {0.1, 0.45f, 5}, {0.25, 0.5f, 2}, {0.1, 0.0f, 1}};
  for (const auto& c : cases) {
    TVEFlowGraph graph;
    auto* delay = graph.Nodes.Add(NewFlowNode<TVEF_TestDelay>());
    auto* counter = graph.Nodes.Add(NewFlowNode<TVEF_TestCounter>());
    Chain(delay, 0, counter);
    TVEFlowRunContext context;
    context.FireDelayed(delay, 0, c.seconds);
    TFlowStepTimer timer(c.frame);
    int fired = 0;
    // The loop stops at the first call that fires, within 8 calls.
    for (int call = 1; call <= 8 && !fired; ++call) {
      context.Process(timer);
      if (counter->Count) fired = call;
    }
    EXPECT_EQ(fired, c.firesInCall) << c.frame << " " << c.seconds;
    // A fired delay is removed from the delayed list.
    EXPECT_EQ(context.DelayedCount(), 0);
  }
}

TEST_F(FlowGraphTest, FiringsRunAfterExecuteReturnsLastInFirstOut) {
  auto* fan = Add<TVEF_TestFanOut>("fan");
  Chain(fan, 0, Add<TVEF_TestCounter>("first"));
  Chain(fan, 2, Add<TVEF_TestCounter>("third"));
  auto* nested = Add<TVEF_TestFanOut>("nested");
  Chain(fan, 1, nested);
  Chain(nested, 1, Add<TVEF_TestCounter>("inner"));
  // Reenter queues the fan's input 0 to run on the next Process.
  Context.Reenter(fan, 0);
  // Firing an unlinked output, or one the node lacks, runs nothing.
  Context.Fire(fan, 7);
  // The nested node's output 0 has no link.
  Context.Fire(nested, 0);
  TFlowStepTimer timer(0.1);
  // The fan queues 0, 1, 2, so 2 runs first. The nested node then queues its own output 1, which
  // runs before the fan's output 0 is popped.
  Context.Process(timer);
  // Fired 0, 1, 2: run 2, 1 (with what it fires), 0.
  EXPECT_EQ(FlowTestTrace(), (std::vector<std::string>{"fan runs", "fan returns", "third", "nested runs",
                                                       "nested returns", "inner", "first"}));
  // The ready stack is empty once Process returns.
  EXPECT_EQ(Context.ReadyCount(), 0);
}

TEST_F(FlowGraphTest, LinksAndPointsChangedBetweenProcessCallsAreFollowedAtOnce) {
  auto* start = Add<TVEF_TestCounter>("start");
  auto* one = Add<TVEF_TestCounter>("one");
  auto* two = Add<TVEF_TestCounter>("two");
  auto* five = Add<TVEF_TestValue>();
  five->Value = 5;
  auto* seven = Add<TVEF_TestValue>();
  seven->Value = 7;
  auto* indexed = Add<TVEF_TestIndexed>();
  // Input 1 is the counter's amount; unlinked, it adds 1.
  TVEFlowNodePoint& amount = *one->Inputs.Items(1);
  TVEFlowNodePoint& next = *start->Outputs.Items(0);
  // Links the given output to the amount input.
  const auto feed = [&](TVEFlowNode* source, std::int32_t output) {
    TVEFlowNodePoint::Link(*source->Outputs.Items(output), amount);
  };
  // Each step runs after the one before has run over the links it left.
  const struct {
    const char* step;
    std::function<void()> change;
    std::vector<std::string> trace;
    std::int64_t oneAdds, twoAdds;
  } steps[] = {
      {"linked", [&] { Chain(start, 0, one), feed(five, 0); }, {"start", "one"}, 5, 0},
      {"source retargeted", [&] { UnlinkFlowPoint(amount), feed(seven, 0); }, {"start", "one"}, 7, 0},
      {"source unlinked", [&] { UnlinkFlowPoint(amount); }, {"start", "one"}, 1, 0},
      {"source on a later output", [&] { feed(indexed, 2); }, {"start", "one"}, 102, 0},
      {"an output before it deleted", [&] { indexed->Outputs.Delete(0); }, {"start", "one"}, 101, 0},
      {"source node freed", [&] { Graph.Nodes.Remove(indexed); }, {"start", "one"}, 1, 0},
      {"target retargeted", [&] { UnlinkFlowPoint(next), Chain(start, 0, two); }, {"start", "two"}, 0, 1},
      {"target unlinked", [&] { UnlinkFlowPoint(next); }, {"start"}, 0, 0},
      {"target linked again", [&] { Chain(start, 0, one); }, {"start", "one"}, 1, 0},
  };
  TFlowStepTimer timer(0.1);
  for (const auto& c : steps) {
    // With the previous step's links still in place, each change shows what the next run follows.
    // Deleting output 0 moves the linked output to index 1, so it gives 101. Freeing the source
    // node drops its link, so the amount falls back to 1.
    c.change();
    FlowTestTrace().clear();
    const std::int64_t oneBefore = one->Count, twoBefore = two->Count;
    Context.Reenter(start, 0);
    Context.Process(timer);
    EXPECT_EQ(FlowTestTrace(), c.trace) << c.step;
    EXPECT_EQ(one->Count - oneBefore, c.oneAdds) << c.step;
    EXPECT_EQ(two->Count - twoBefore, c.twoAdds) << c.step;
  }
}

TEST_F(FlowGraphTest, DataCycleAndEndlessLoopReturnWithAnError) {
  Graph.SetName("loops");
  auto* a = Add<TVEF_TestPassThrough>();
  auto* b = Add<TVEF_TestPassThrough>();
  // a and b pull from each other, and the counter's amount pulls from b.
  Chain(a, 0, b);
  Chain(b, 0, a);
  auto* counter = Add<TVEF_TestCounter>();
  Chain(b, 0, counter, 1);
  Context.Reenter(counter, 0);
  TFlowStepTimer timer(0.1);
  Context.Process(timer);
  // The pull stopped: the counter kept its amount of 1.
  EXPECT_EQ(counter->Count, 1);
  // The cycle is logged once for this pull.
  EXPECT_EQ(testing::CapturedLog::Get().Take(),
            (std::vector<std::string>{"3|Flow|Flow graph \"loops\": data links form a cycle; the value is left as it was"}));
  Context.Reenter(counter, 0);
  Context.Process(timer);
  // The next run meets the cycle again, adds 1 again and logs once more.
  EXPECT_EQ(counter->Count, 2);
  EXPECT_EQ(testing::CapturedLog::Get().Take().size(), 1u);

  auto* forever = Add<TVEF_TestForever>();
  // Process handles at most 1000 items per call.
  Context.MaxItemsPerProcess = 1000;
  Context.Reenter(forever, 0);
  Context.Process(timer);
  // The node re-queues itself on every run, so the cap stops it at exactly 1000 runs.
  EXPECT_EQ(forever->Runs, 1000);
  EXPECT_EQ(testing::CapturedLog::Get().Take(),
            (std::vector<std::string>{
                "3|Flow|Flow graph \"loops\": more than 1000 items in one frame; the rest wait for the next"}));
  // The rest waits for the next call; Stop drops it.
  EXPECT_EQ(Context.ReadyCount(), 1);
  Context.Process(timer);
  // The waiting item runs another 1000 times on the next call.
  EXPECT_EQ(forever->Runs, 2000);
  Context.FireDelayed(forever, 0, 1);
  TVEFlowNodeData(Context, forever).Value("n").SetInt(1);
  // Stop clears the ready items, the delayed firings and the per-node data.
  Context.Stop();
  EXPECT_EQ(Context.ReadyCount(), 0);
  EXPECT_EQ(Context.DelayedCount(), 0);
  EXPECT_EQ(Context.NodeDataCount(), 0u);
}

TEST_F(FlowGraphTest, NodeThatRaisesLeavesNoItemBehind) {
  auto* raise = Add<TVEF_TestRaise>();
  auto* counter = Add<TVEF_TestCounter>("after");
  // The counter's output 0 leads into the node that throws.
  Chain(counter, 0, raise);
  Context.Reenter(counter, 0);
  TFlowStepTimer timer(0.1);
  // The exception leaves Process, yet no item is left on the ready stack.
  EXPECT_THROW(Context.Process(timer), EVEException);
  EXPECT_EQ(Context.ReadyCount(), 0);
  // The next frame runs normally.
  auto* other = Add<TVEF_TestCounter>("other");
  Context.Reenter(other, 0);
  Context.Process(timer);
  EXPECT_EQ(other->Count, 1);
  // The failing node adds no trace, and the next frame runs only the node queued for it.
  EXPECT_EQ(FlowTestTrace(), (std::vector<std::string>{"after", "other"}));
}

}  // namespace
}  // namespace vesk::test
