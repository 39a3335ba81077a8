// The flow node model (type names, registry, node XML, Assign, pulls) and the
// flow component (events, level registration, editor description).
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <pugixml.hpp>

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/scene/VEFlowComponent.h"
#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/engine/scene/VELevel.h"
#include "VEFlowTestNodes.h"
#include "VERecordingPropertyEditor.h"

namespace vesk::test {
namespace {

// Fixture for the model tests; each test starts with the test node kinds registered, so
// `NewFlowNode` and registry lookups by name can find them.
class FlowModelTest : public ::testing::Test {
 protected:
  // Registration runs before every test, which is harmless: the registry test below shows that a
  // repeated call leaves the class count unchanged.
  void SetUp() override { RegisterFlowTestNodes(); }
};

// A variable definition whose value is simply the stored one.
class TModelTestVariable : public TVEF_AbstractVariable {
 public:
  VE_FLOW_NODE_KIND(TModelTestVariable)
  void ReadValue(TVEFlowRunContext*, const TVEProperty& stored, TVEProperty& destination) override {
    // The stored property is copied as it is, with no conversion, so a variable reads back exactly
    // what was last written.
    destination.AssignValue(stored);
  }
  // Reports a successful write whether or not the new value differs from the stored one.
  bool WriteValue(TVEFlowRunContext*, const TVEProperty& value, TVEProperty& stored) override {
    stored.AssignValue(value);
    return true;
  }
};

// Builds a variable node, configures it and hands it to the graph, which keeps it; the returned
// pointer stays valid while the graph holds the node.
TModelTestVariable* AddVariable(TVEFlowGraph& graph, std::string name, std::int32_t type, bool isPublic = true,
                                bool readOnly = false) {
  auto node = std::make_unique<TModelTestVariable>();
  // `DataType` is set before `DeclarePoints` runs, so the points are declared with the chosen type
  // already in place.
  node->DataType = type;
  node->DeclarePoints();
  node->Name = std::move(name);
  node->IsPublic = isPublic;
  node->IsReadonly = readOnly;
  // `Add` takes over the unique_ptr and returns the raw node pointer, which the tests use to link
  // and inspect the node.
  return graph.Nodes.Add(std::move(node));
}

// Codes with no table entry (14, 51, 52 and negatives) yield an empty name rather than an error; a
// variable caption is "Variable " plus the type name; the widths 176 and 96 are the values these
// two builders give for these arguments.
TEST_F(FlowModelTest, TypeNamesCaptionsAndUIInfo) {
  const struct {
    std::int32_t code;
    const char* name;
  } names[] = {{0, "Exec"},   {1, "Boolean"}, {7, "Mat3"},      {13, "Shader"}, {40, "Variable"},
               {60, "Class"}, {61, "Class Type"}, {51, ""},     {52, ""},       {-1, ""},
               {-2, ""},      {14, ""}};
  // Each code is streamed into the failure message so a failing row identifies itself.
  for (const auto& c : names) EXPECT_EQ(FlowDataTypeName(c.code), c.name) << c.code;
  EXPECT_EQ(FlowVariableCaption(1), "Variable Boolean");
  const TVEFlowUIInfo info = MakeFlowUIInfo("Math/Vector", "Add", 2, 11, 1);
  EXPECT_EQ(info.Width, 176);
  EXPECT_EQ(info.Category, "Math/Vector");
  EXPECT_EQ(info.Kind, 2);
  EXPECT_EQ(info.Flag, 1);
  const TVEFlowUIInfo constant = MakeConstantUIInfo(fdtFloat, 6);
  EXPECT_EQ(constant.Caption, "Float");
  EXPECT_EQ(constant.Width, 96);
  EXPECT_EQ(constant.Kind, 0);
}

// A name lookup ignores letter case but returns the spelling that was registered; a name one
// letter short does not match as a prefix, and indices -1 and `Count()` give null instead of
// throwing.
TEST_F(FlowModelTest, RegistryFindsKindsWhateverTheLetterCase) {
  for (const char* name : {"TVEF_TestCounter", "tvef_testcounter", "TVEF_TESTCOUNTER"}) {
    const TVEFlowNodeClassInfo* info = FlowNodeClasses().GetItemByName(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_EQ(info->TypeName, "TVEF_TestCounter");
    // `NodeClass()` creates a node of the kind, and its class name matches the registered type
    // name exactly.
    EXPECT_EQ(info->NodeClass()->ClassName(), std::string("TVEF_TestCounter"));
  }
  EXPECT_EQ(FlowNodeClasses().GetItemByName("TVEF_TestCounte"), nullptr);
  EXPECT_EQ(FlowNodeClasses().GetItemByIndex(-1), nullptr);
  EXPECT_EQ(FlowNodeClasses().GetItemByIndex(FlowNodeClasses().Count()), nullptr);
  // A second registration call adds nothing.
  const std::int32_t count = FlowNodeClasses().Count();
  // Registering both sets again is a no-op: the count taken just before must not grow.
  RegisterFlowTestNodes();
  RegisterFlowEventNodes();
  EXPECT_EQ(FlowNodeClasses().Count(), count);
}

// Round trip of one node through XML: its id, designer position and width, title, and every point
// including one added after construction.
TEST_F(FlowModelTest, NodeSavedAndLoadedKeepsItsIdsDesignerTitleAndPoints) {
  auto node = NewFlowNode<TVEF_TestCounter>();
  node->DesignerX = -40;
  node->DesignerY = 12;
  node->DesignerWidth = 300;
  node->Title = "count";
  // An extra output that the kind does not declare, so the round trip has to restore points from
  // the XML rather than from `DeclarePoints`.
  node->Outputs.AddPoint("Extra", fdtString, false);
  pugi::xml_document doc;
  node->SaveToXml(doc.append_child("node"));
  const pugi::xml_node saved = doc.child("node");
  EXPECT_STREQ(saved.attribute("type").value(), "TVEF_TestCounter");
  // Designer X, Y and width are packed into a single attribute separated by semicolons, negatives
  // included.
  EXPECT_STREQ(saved.attribute("designer").value(), "-40;12;300");
  // An unnamed point that is not single carries only its id and data type.
  const pugi::xml_node plain = saved.child("in");
  // The attribute order is pinned: id first, then dataType, then nothing; name and single are
  // written only when they carry something.
  EXPECT_STREQ(plain.first_attribute().name(), "id");
  EXPECT_STREQ(plain.first_attribute().next_attribute().name(), "dataType");
  EXPECT_FALSE(plain.first_attribute().next_attribute().next_attribute());
  EXPECT_STREQ(saved.child("out").attribute("single").value(), "true");

  // The load target is a freshly constructed node with its own declared points and id; loading has
  // to replace all of them.
  auto loaded = NewFlowNode<TVEF_TestCounter>();
  loaded->LoadFromXml(saved);
  EXPECT_TRUE(VEUniqueID::Equal(loaded->Id, node->Id));
  EXPECT_EQ(loaded->DesignerX, -40);
  EXPECT_EQ(loaded->DesignerY, 12);
  EXPECT_EQ(loaded->DesignerWidth, 300);
  EXPECT_EQ(loaded->Title, "count");
  // Inputs and outputs are compared pair by pair, index by index, between the saved and the loaded
  // node.
  for (const auto& lists : {std::pair{&node->Inputs, &loaded->Inputs}, std::pair{&node->Outputs, &loaded->Outputs}}) {
    ASSERT_EQ(lists.second->Count(), lists.first->Count());
    for (std::int32_t i = 0; i < lists.first->Count(); ++i) {
      const TVEFlowNodePoint* a = lists.first->Items(i);
      const TVEFlowNodePoint* b = lists.second->Items(i);
      EXPECT_TRUE(VEUniqueID::Equal(a->Id, b->Id)) << i;
      EXPECT_EQ(b->DataType, a->DataType) << i;
      EXPECT_EQ(b->Single, a->Single) << i;
      EXPECT_EQ(b->Name, a->Name) << i;
      // Each loaded point belongs to the loaded node, not to the node the XML came from.
      EXPECT_EQ(b->Node, loaded.get()) << i;
    }
  }
}

// Malformed attributes fall back field by field. For example, designer "5" gives X 5, Y 0 and
// width 256; "a;7;b" gives X 0 and Y 7; "1;2;3;4" uses the first three parts. dataType "zz" or a
// value past 32 bits gives 0, single "maybe" gives false, and a point id "x" or no id gives an
// empty id.
TEST_F(FlowModelTest, UnreadableNodeAttributesFallBack) {
  const struct {
    const char* xml;
    std::int32_t x, y, width, dataType;
    bool single;
  } cases[] = {
      {R"(<node id="{00000000-0000-0000-0000-00000000000A}"><in id="x" dataType="3" single="true"/></node>)", 0, 0, 256,
       3, true},
      {R"(<node designer="5"><in dataType="zz" single="maybe"/></node>)", 5, 0, 256, 0, false},
      {R"(<node designer="a;7;b"><in dataType="99999999999"/></node>)", 0, 7, 256, 0, false},
      {R"(<node designer="1;2;3;4"><in/></node>)", 1, 2, 3, 0, false},
  };
  // Each case loads into a new `TVEF_TestDelay`, so values left by an earlier case cannot leak
  // into the next.
  for (const auto& c : cases) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    auto node = NewFlowNode<TVEF_TestDelay>();
    // `first_child()` is the `<node>` element parsed from the case text.
    node->LoadFromXml(doc.first_child());
    EXPECT_EQ(node->DesignerX, c.x) << c.xml;
    EXPECT_EQ(node->DesignerY, c.y) << c.xml;
    EXPECT_EQ(node->DesignerWidth, c.width) << c.xml;
    // The stored points replace the declared ones.
    ASSERT_EQ(node->Inputs.Count(), 1) << c.xml;
    EXPECT_EQ(node->Outputs.Count(), 0) << c.xml;
    // Only one stored input exists in each case, so this checks the single point loaded in place
    // of the declared ones.
    EXPECT_EQ(node->Inputs.Items(0)->DataType, c.dataType) << c.xml;
    EXPECT_EQ(node->Inputs.Items(0)->Single, c.single) << c.xml;
    EXPECT_TRUE(VEUniqueID::Equal(node->Inputs.Items(0)->Id, TGUID{})) << c.xml;
  }
}

// `Assign` copies the title and designer fields and rebuilds the points: same names, but new ids,
// no connections, and the copy as their owner.
TEST_F(FlowModelTest, AssignGivesFreshUnlinkedPointsAndFreedPointsLeaveTheirLinks) {
  auto source = NewFlowNode<TVEF_TestCounter>();
  auto value = NewFlowNode<TVEF_TestValue>();
  source->Title = "t";
  source->DesignerX = 3;
  // Only the source's input 1 is linked, so the value node's output 0 is the one that must lose
  // its link when the source is freed.
  TVEFlowNodePoint::Link(*value->Outputs.Items(0), *source->Inputs.Items(1));
  auto copy = NewFlowNode<TVEF_TestCounter>();
  copy->Assign(*source);
  EXPECT_EQ(copy->Title, "t");
  EXPECT_EQ(copy->DesignerX, 3);
  ASSERT_EQ(copy->Inputs.Count(), 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    // A copied point that kept the source's id would clash with it in a graph holding both nodes;
    // fresh ids rule that out.
    EXPECT_FALSE(VEUniqueID::Equal(copy->Inputs.Items(i)->Id, source->Inputs.Items(i)->Id));
    EXPECT_EQ(copy->Inputs.Items(i)->Connections.Count(), 0);
    EXPECT_EQ(copy->Inputs.Items(i)->Node, copy.get());
    EXPECT_EQ(copy->Inputs.Items(i)->Name, source->Inputs.Items(i)->Name);
  }
  // Freeing the linked node takes its point out of the other's links.
  source.reset();
  // The source's destructor removed its input from the value output's connection list, leaving
  // zero connections and no pointer to a freed point.
  EXPECT_EQ(value->Outputs.Items(0)->Connections.Count(), 0);
}

// Member nodes keep their own attributes through XML: a variable's type, name and flags, a
// handler's name and listener flag, and a definition's name and public flag.
TEST_F(FlowModelTest, MemberNodesKeepTheirAttributes) {
  TModelTestVariable variable;
  variable.DataType = fdtVec3;
  variable.Name = "Speed";
  variable.IsPublic = true;
  // `IsPublic` is left unset on the handler, so the loaded copy has to read it as false.
  TVEF_CustomEvent handler;
  handler.Name = "Open";
  handler.IsMessageListener = true;
  TVEF_EventDefinition definition;
  definition.Name = "Closed";
  definition.IsPublic = true;
  pugi::xml_document doc;
  variable.SaveToXml(doc.append_child("variable"));
  handler.SaveToXml(doc.append_child("handler"));
  definition.SaveToXml(doc.append_child("definition"));
  TModelTestVariable variableCopy;
  variableCopy.LoadFromXml(doc.child("variable"));
  EXPECT_EQ(variableCopy.DataType, fdtVec3);
  EXPECT_EQ(variableCopy.Name, "Speed");
  EXPECT_TRUE(variableCopy.IsPublic);
  // `IsReadonly` was never set, so a missing readonly attribute must load as false.
  EXPECT_FALSE(variableCopy.IsReadonly);
  TVEF_CustomEvent handlerCopy;
  handlerCopy.LoadFromXml(doc.child("handler"));
  EXPECT_EQ(handlerCopy.Name, "Open");
  EXPECT_TRUE(handlerCopy.IsMessageListener);
  EXPECT_FALSE(handlerCopy.IsPublic);
  TVEF_EventDefinition definitionCopy;
  definitionCopy.LoadFromXml(doc.child("definition"));
  EXPECT_EQ(definitionCopy.Name, "Closed");
  EXPECT_TRUE(definitionCopy.IsPublic);

  // A variable's data type: 0 when missing, -1 when no number.
  for (const auto& [xml, type] : {std::pair{"<node/>", 0}, std::pair{"<node dataType='x'/>", -1},
                                   std::pair{"<node dataType=' 9 '/>", 9}}) {
    pugi::xml_document one;
    ASSERT_TRUE(one.load_string(xml));
    // The same node is loaded three times; each load overwrites `DataType` rather than keeping the
    // Vec3 from before, and " 9 " shows that surrounding blanks are tolerated.
    variableCopy.LoadFromXml(one.first_child());
    EXPECT_EQ(variableCopy.DataType, type) << xml;
  }
}

// `SetPoint` returns whether anything changed. For example, renaming index 1 to the same name,
// single flag and Integer type returns false; changing the type or the single flag returns true;
// index 5 on a list of 2 appends one point at index 2 rather than padding up to 5.
TEST_F(FlowModelTest, PointListsSetTruncateAndFindPoints) {
  auto node = NewFlowNode<TVEF_TestCounter>();
  TVEFlowNodePointList& inputs = node->Inputs;
  // The id of input 1 is captured before any changes, to show that changing a point in place keeps
  // its id.
  const TGUID kept = inputs.Items(1)->Id;
  const struct {
    std::int32_t index;
    const char* name;
    bool single;
    std::int32_t type;
    bool changed;
    std::int32_t count;
  } steps[] = {{1, "Amount", true, fdtInteger, false, 2},
               {1, "Amount", true, fdtFloat, true, 2},
               {1, "Amount", false, fdtFloat, true, 2},
               {5, "New", true, fdtString, true, 3}};
  for (const auto& c : steps) {
    // The index and type are streamed so a failing step can be identified.
    EXPECT_EQ(inputs.SetPoint(c.index, c.name, c.single, c.type), c.changed) << c.index << c.type;
    EXPECT_EQ(inputs.Count(), c.count);
  }
  EXPECT_TRUE(VEUniqueID::Equal(inputs.Items(1)->Id, kept));
  EXPECT_EQ(inputs.Items(2)->Node, node.get());
  // The appended point knows its own owner and position.
  EXPECT_EQ(inputs.Items(2)->IndexInNode(), 2);
  EXPECT_EQ(node->Outputs.Items(0)->IndexInNode(), 0);
  EXPECT_EQ(inputs.GetItemById(kept), inputs.Items(1));
  // A lookup by an id that no point has gives null.
  EXPECT_EQ(inputs.GetItemById(TGUID{}), nullptr);
  // `Truncate(3)` on a list of 3 removes nothing and returns false; `Truncate(1)` removes two
  // points and returns true.
  EXPECT_FALSE(inputs.Truncate(3));
  EXPECT_TRUE(inputs.Truncate(1));
  EXPECT_EQ(inputs.Count(), 1);
  // Indexing past the end throws `ERangeError`, while `IsInputConnected` below answers false for
  // the same index without throwing.
  EXPECT_THROW(inputs.Items(1), ERangeError);
  EXPECT_FALSE(node->IsInputConnected(1));
}

// `IndexOfPoint` keeps a per-point hint of the last index; the steps move or remove points so a
// stale hint would give the wrong answer. Traced: the counter has one declared output, so C starts
// at 2, falls to 1 after deleting index 0 and to 0 after extracting B; appending D after it leaves
// it at 0.
TEST_F(FlowModelTest, IndexOfPointHoldsWhenPointsMoveOrLeave) {
  auto node = NewFlowNode<TVEF_TestCounter>();
  TVEFlowNodePointList& outputs = node->Outputs;
  // B and C follow the one output the counter declares, at indices 1 and 2.
  TVEFlowNodePoint* second = outputs.AddPoint("B", fdtInteger, false);
  TVEFlowNodePoint* third = outputs.AddPoint("C", fdtInteger, false);
  // Each step asks twice: the second answer comes from the point's hint.
  const struct {
    const char* step;
    std::function<void()> change;
    const TVEFlowNodePointList* list;
    const TVEFlowNodePoint* point;
    std::int32_t index;
  } steps[] = {
      {"as added", [] {}, &outputs, third, 2},
      {"first deleted", [&] { outputs.Delete(0); }, &outputs, third, 1},
      {"extracted", [&] { delete outputs.Extract(second); }, &outputs, third, 0},
      {"another list at the hinted index", [] {}, &node->Inputs, third, -1},
      {"appended again", [&] { outputs.AddPoint("D", fdtInteger, false); }, &outputs, third, 0},
  };
  // The first query after a change must notice the stale hint, and the second must use the
  // refreshed one. In the "another list" step, the inputs list is searched for an output point and
  // must report -1 even though the inputs list may have an item at the hinted index.
  for (const auto& c : steps) {
    c.change();
    EXPECT_EQ(c.list->IndexOfPoint(c.point), c.index) << c.step;
    EXPECT_EQ(c.list->IndexOfPoint(c.point), c.index) << c.step;
    // The linear `IndexOf` is the reference answer for both hinted queries.
    EXPECT_EQ(c.list->IndexOfPoint(c.point), c.list->IndexOf(c.point)) << c.step;
  }
}

// `TVEFlowScratch` lends a `TVEFlowData` for its scope: every value handed out starts as Int 0
// (text "0", zero vector), nested loans are distinct objects, and writes made by one holder are
// not seen by the next one.
TEST_F(FlowModelTest, ScratchValuesAreFreshAndDistinctWhileTaken) {
  const auto fresh = [](const TVEFlowData& v, const char* what) {
    EXPECT_EQ(v.ValueType(), ptInt) << what;
    EXPECT_EQ(v.AsInt(), 0) << what;
    EXPECT_EQ(v.AsString(), "0") << what;
    EXPECT_EQ(v.AsVec4().w, 0.0f) << what;
  };
  // The lambda receives itself as an argument so that it can recurse, since a lambda cannot name
  // itself.
  const auto use = [&](int depth, auto& self) -> void {
    // Held across the whole recursive call below, so every deeper loan must come from a different
    // value than this one.
    const TVEFlowScratch outer;
    fresh(*outer, "outer");
    outer->SetString("left behind");
    if (depth > 0) {
      const TVEFlowScratch inner;
      // While `outer` is still held, `inner` must be a separate object.
      EXPECT_NE(&*inner, &*outer);
      fresh(*inner, "inner");
      inner->SetVec4({1, 2, 3, 4});
      self(depth - 1, self);
    }
    // Nothing the deeper levels wrote reached this value, even though it was written before them.
    EXPECT_EQ(outer->AsString(), "left behind");
  };
  // Deeper than the first set of values, then again over the written ones.
  use(40, use);
  // The second pass takes values that the first pass wrote into; `fresh` passing here shows that a
  // value is reset when it is lent, not only when it is first created.
  use(40, use);
  // Another thread has values of its own, freed when it ends (LeakSanitizer).
  std::thread other([&] { use(3, use); });
  // Joining before the test returns keeps `use` and `fresh`, which the thread captured by
  // reference, alive while the thread runs.
  other.join();
}

// Per-node data in a run context: `FindNodeData` only looks and never creates, `NodeData` creates
// on demand, and dropping a node (including the one found last) must forget it.
TEST_F(FlowModelTest, NodeDataFoundLastIsForgottenWhenDropped) {
  auto loop = NewFlowNode<TVEF_TestCounter>();
  auto other = NewFlowNode<TVEF_TestCounter>();
  TVEFlowRunContext context;
  // Nothing has been stored yet, so a lookup must not create an entry.
  EXPECT_EQ(context.FindNodeData(loop.get()), nullptr);
  context.NodeData(loop.get()).Value("i").SetInt(3);
  context.NodeData(other.get()).Value("i").SetInt(7);
  ASSERT_NE(context.FindNodeData(loop.get()), nullptr);
  EXPECT_EQ(context.FindNodeData(loop.get())->Value("i").AsInt(), 3);
  // Dropping `other` must leave the loop's value 3 untouched.
  context.DropNodeData(other.get());
  EXPECT_EQ(context.FindNodeData(other.get()), nullptr);
  EXPECT_EQ(context.FindNodeData(loop.get())->Value("i").AsInt(), 3);
  context.DropNodeData(loop.get());
  EXPECT_EQ(context.FindNodeData(loop.get()), nullptr);
  EXPECT_EQ(context.NodeDataCount(), 0u);
  // After the drop, `NodeData` makes a new empty entry, so "i" is gone; that entry is the one
  // `Stop` clears below, bringing the count back to 0.
  EXPECT_FALSE(context.NodeData(loop.get()).HasValue("i"));
  context.Stop();
  EXPECT_EQ(context.FindNodeData(loop.get()), nullptr);
  EXPECT_EQ(context.NodeDataCount(), 0u);
}

// A node publishes one Base category with a String "Type" property whose value pointer is the
// node's own `Title`, so the editor changes the title in place.
TEST_F(FlowModelTest, NodeDescribesItsTitleUnderBase) {
  auto node = NewFlowNode<TVEF_TestCounter>();
  node->Title = "count";
  TVERecordingPropertyEditor editor;
  node->PublishProperties(nullptr, editor);
  EXPECT_EQ(editor.Lines(), (std::vector<std::string>{"category Base 1", "property Base/Type 1 String"}));
  EXPECT_EQ(editor.Find("Base/Type")->Value, &node->Title);
}

// Pulling an input that has no link leaves the value default-constructed (Int 0, float 0, false,
// text "0"). This holds for the exec input 0, the data input 1, index 2 just past the end and -1,
// none of which throws.
TEST_F(FlowModelTest, PullOfAnUnlinkedInputLeavesTheValueAsItWas) {
  auto node = NewFlowNode<TVEF_TestCounter>();
  TVEFlowRunContext context;
  for (const std::int32_t index : {1, 0, 2, -1}) {
    TVEFlowData value;
    node->PullInput(index, value, &context);
    EXPECT_EQ(value.AsInt(), 0) << index;
    EXPECT_EQ(value.AsFloat(), 0.0f) << index;
    EXPECT_FALSE(value.AsBool()) << index;
    EXPECT_EQ(value.AsString(), "0") << index;
  }
  auto source = NewFlowNode<TVEF_TestValue>();
  source->Value = 42;
  // Once output 0 of the value node feeds input 1, the same pull returns its 42.
  TVEFlowNodePoint::Link(*source->Outputs.Items(0), *node->Inputs.Items(1));
  TVEFlowData value;
  node->PullInput(1, value, &context);
  EXPECT_EQ(value.AsInt(), 42);
}

// ---- flow component

class FlowComponentTest : public FlowModelTest {
 protected:
  // Declared first, so it is destroyed after `Level` and `Graph`.
  TVEEngineData Engine{nullptr, true};
  TVELevel Level;
  TVEFlowGraph Graph;
  void SetUp() override {
    FlowModelTest::SetUp();
    // Makes `Level` the engine's current level, the one that components register with when they
    // gain instances.
    Engine.Level = &Level;
  }
  // Clears the engine's pointer before the members are destroyed, so the engine does not point at
  // the destroyed `Level`.
  void TearDown() override { Engine.Level = nullptr; }
};

// With no graph instances, `SendEvent` gives the same answer as a plain `TVEComponentObject`, for
// an empty name as well as for real names, and with one or two object arguments, the argument
// objects being swapped between the two calls.
TEST_F(FlowComponentTest, SendEventWithoutInstancesAnswersAsTheComponentObject) {
  TVEFlowComponent component(&Engine);
  TVEComponentObject plain;
  for (const char* event : {"Open", "", "OnClick"})
    EXPECT_EQ(component.SendEvent(event), plain.SendEvent(event)) << event;
  EXPECT_EQ(component.SendEvent("Open", &plain), plain.SendEvent("Open", &component));
  EXPECT_EQ(component.SendEvent("Open", &plain, &plain), plain.SendEvent("Open", &component, &component));
}

// A component registers with the current level on its first instance, only once, and unregisters
// from that same level when its last instance leaves or when it is destroyed, even if another
// level has become current or none is current.
TEST_F(FlowComponentTest, RegistersOnceWhileItHasInstancesWithTheLevelItRegisteredWith) {
  TVEFlowComponent component(&Engine);
  EXPECT_EQ(component.LevelEntry(), nullptr);
  TVEFlowGraphInstance* first = component.AddGraphInstance(Graph);
  TVEFlowGraphInstance* second = component.AddGraphInstance(Graph);
  // Two instances, but a single registration.
  EXPECT_EQ(Level.FlowComponents.Count(), 1);
  EXPECT_EQ(Level.FlowComponents.GetItemAt(0), &component);
  component.Instances.Remove(first);
  // One instance is left, so the entry stays.
  EXPECT_EQ(Level.FlowComponents.Count(), 1);
  EXPECT_NE(component.LevelEntry(), nullptr);

  // Another level became current meanwhile: the entry still leaves the first.
  TVELevel other;
  TVEFlowComponent elsewhere(&Engine);
  // `other` becomes current before `component` loses its last instance.
  Engine.Level = &other;
  elsewhere.AddGraphInstance(Graph);
  EXPECT_EQ(other.FlowComponents.Count(), 1);
  component.Instances.Remove(second);
  // The removal goes to `Level`, where the entry was made, not to the now-current `other`.
  EXPECT_EQ(Level.FlowComponents.Count(), 0);
  EXPECT_EQ(other.FlowComponents.Count(), 1);
  EXPECT_EQ(component.LevelEntry(), nullptr);
  {
    TVEFlowComponent freed(&Engine);
    freed.AddGraphInstance(Graph);
    EXPECT_EQ(other.FlowComponents.Count(), 2);
  }
  // Destroying a component that still had an instance removed its entry from `other`.
  EXPECT_EQ(other.FlowComponents.Count(), 1);
  Engine.Level = nullptr;
  // With no current level at all, clearing the instances still reaches `other` through the stored
  // entry.
  elsewhere.Instances.Clear();
  EXPECT_EQ(other.FlowComponents.Count(), 0);

  // No current level: nothing to register with.
  TVEFlowComponent alone(&Engine);
  // No current level, so adding an instance registers nothing.
  alone.AddGraphInstance(Graph);
  EXPECT_EQ(alone.LevelEntry(), nullptr);
  // A component with no engine has no level to register with either.
  TVEFlowComponent noEngine(nullptr);
  noEngine.AddGraphInstance(Graph);
  EXPECT_EQ(noEngine.LevelEntry(), nullptr);
}

// One group per instance, named after the graph's file name with the directory (either kind of
// slash) and the extension removed: "Level Flows\\door.flow" becomes "door" and "a/lamp" becomes
// "lamp". Only public, writable variables are listed, in graph order, and Sound, Shader, Class,
// Mat3 and Mat4 variables are left out.
TEST_F(FlowComponentTest, EditorDescriptionListsPublicWritableVariablesPerInstance) {
  Graph.SetName("Level Flows\\door.flow");
  const struct {
    const char* name;
    std::int32_t type;
  } variables[] = {{"B", fdtBoolean}, {"I", fdtInteger}, {"F", fdtFloat},      {"V2", fdtVec2},
                   {"V3", fdtVec3},   {"V4", fdtVec4},   {"S", fdtString},     {"O", fdtObject},
                   {"M", fdtMaterial}, {"Snd", fdtSound}, {"Sh", fdtShader},   {"C", fdtClass},
                   {"M3", fdtMat3},   {"M4", fdtMat4}};
  // Variables of every type, in this order; the expected lines below show which ones are kept and
  // which editor type each one maps to (Integer to Int64, Object to TVELObjectIdType, Material to
  // TVEFlowMaterialName).
  for (const auto& v : variables) AddVariable(Graph, v.name, v.type);
  // Not public, so it must not appear.
  AddVariable(Graph, "Hidden", fdtInteger, false);
  // Public but read-only, so it must not appear either.
  AddVariable(Graph, "Fixed", fdtInteger, true, true);
  TVEFlowGraph other;
  other.SetName("a/lamp");
  AddVariable(other, "On", fdtBoolean);

  TVEFlowComponent component(&Engine);
  TVEFlowGraphInstance* door = component.AddGraphInstance(Graph);
  component.AddGraphInstance(other);
  TVERecordingPropertyEditor editor;
  component.PublishProperties(nullptr, editor);
  EXPECT_EQ(editor.Lines(), (std::vector<std::string>{
                                "group door 1", "property door/B 0 Boolean", "property door/I 0 Int64",
                                "property door/F 0 Float", "property door/V2 0 Vec2", "property door/V3 0 Vec3",
                                "property door/V4 0 Vec4", "property door/S 0 String",
                                "property door/O 0 TVELObjectIdType", "property door/M 0 TVEFlowMaterialName",
                                "group lamp 1", "property lamp/On 0 Boolean"}));
  // Entries edit the instance's values in place, in the kinds of their types.
  const TRecordedEntry* entry = editor.Find("door/F");
  ASSERT_NE(entry, nullptr);
  // The entry's pointer is the instance's own storage, not a copy, so a write through it is a
  // write to the variable.
  EXPECT_EQ(entry->Value, door->Variables.Value("F").GetValuePointer());
  *static_cast<float*>(entry->Value) = 2.5f;
  EXPECT_EQ(door->Variables.Value("F").AsFloat(), 2.5f);
  // An Object variable is stored as text inside the instance.
  EXPECT_EQ(door->Variables.Value("O").ValueType(), ptString);
}

// Creating an instance wires its context to the component, engine and class definition, sets each
// variable from its link or from the given values, and queues the constructor's chain for the next
// `Process` rather than running it at once.
TEST_F(FlowComponentTest, NewInstanceStartsItsVariablesAndConstructors) {
  TModelTestVariable* linked = AddVariable(Graph, "Linked", fdtFloat);
  TModelTestVariable* given = AddVariable(Graph, "Given", fdtInteger);
  TModelTestVariable* both = AddVariable(Graph, "Both", fdtInteger);
  auto* source = Graph.Nodes.Add(NewFlowNode<TVEF_TestValue>());
  source->Value = 7;
  // The casts give the initializer list a single element type; the two variable pointers would
  // otherwise not deduce to one.
  for (TVEF_AbstractVariable* v : {static_cast<TVEF_AbstractVariable*>(linked), static_cast<TVEF_AbstractVariable*>(both)})
    TVEFlowNodePoint::Link(*source->Outputs.Items(0), *v->Inputs.Items(0));
  auto* constructor = Graph.Nodes.Add(NewFlowNode<TVEF_ClassConstructor>());
  auto* counter = Graph.Nodes.Add(NewFlowNode<TVEF_TestCounter>());
  TVEFlowNodePoint::Link(*constructor->Outputs.Items(0), *counter->Inputs.Items(0));

  TVEPropertyList values;
  values.Value("Given").SetString("12");
  values.Value("Both").SetInt(-3);
  TVEFlowComponent component(&Engine);
  // `values` supplies starting values by variable name; the instance reads them while it is being
  // created.
  TVEFlowGraphInstance* instance = component.AddGraphInstance(Graph, &values);
  TVEFlowRunContext& context = *instance->Context;
  EXPECT_EQ(context.Owner, &component);
  EXPECT_EQ(context.EngineData, &Engine);
  EXPECT_EQ(context.ClassDefinition, &Graph.GetClassDefinition());
  // Stored values are keyed by the text form of the variable node's id.
  const auto stored = [&](const TVEFlowNode* node) -> TVEProperty& {
    return context.Variables.Value(VEUniqueID::ToString(node->Id));
  };
  EXPECT_EQ(stored(linked).ValueType(), ptFloat);
  // `Linked` is a Float variable fed from the Integer source 7, so it is stored as Float 7.0.
  EXPECT_EQ(stored(linked).AsFloat(), 7.0f);
  EXPECT_EQ(stored(given).ValueType(), ptInt);
  // The text "12" given for the Integer variable `Given` is converted to Int 12.
  EXPECT_EQ(stored(given).AsInt(), 12);
  // `Both` has a link to 7 and a given -3; the given value is the one kept.
  EXPECT_EQ(stored(both).AsInt(), -3);
  // The constructor's chain waits for the context's next Process.
  EXPECT_EQ(counter->Count, 0);
  // Exactly one item is queued: the constructor's chain.
  EXPECT_EQ(context.ReadyCount(), 1);
  TVEPerfTimer& timer = Engine.PerfTimer();
  context.Process(timer);
  EXPECT_EQ(counter->Count, 1);
}

}  // namespace
}  // namespace vesk::test
