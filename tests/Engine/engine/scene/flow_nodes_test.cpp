// The engine's flow node kinds: the registry, the graph XML of every kind,
// value nodes, control, object, state and debug nodes, events and classes.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <type_traits>

#include "Engine/engine/VEEngineData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/engine/scene/VEFlowComponent.h"
#include "Engine/engine/scene/VEFlowControlNodes.h"
#include "Engine/engine/scene/VEFlowEventNodes.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/qel/QelNativeCalls.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VEScript.h"
#include "Engine/foundation/util/VETimers.h"
#include "Engine/foundation/util/VEXML.h"
#include "QelImageBuilder.h"
#include "VEFlowTestNodes.h"
#include "flow_fixture.h"
#include "log_capture.h"
#include "step_timer.h"

namespace vesk::test {
namespace {

// Traces its title and the text of input 1 when executed, then fires output 0.
class TVEF_TestRecord : public TVEFlowNode {
 public:
  // A test node used to record execution order into `FlowTestTrace`.
  VE_FLOW_NODE_KIND(TVEF_TestRecord)
  void DeclarePoints() override {
    Inputs.AddPoint("", fdtExec, false);
    Inputs.AddPoint("Value", fdtGenericInput, true);
    Outputs.AddPoint("", fdtExec, true);
  }
  void Execute(std::int32_t, TVEFlowRunContext* context) override {
    std::string text = Title;
    // An unlinked Value adds nothing to the trace, so only "title" is recorded, not "title=0".
    if (IsInputConnected(1)) {
      TVEFlowData v;
      PullInput(1, v, context);
      text += "=" + v.AsString();
    }
    FlowTestTrace().push_back(text);
    // Firing output 0 lets a chain of record nodes show the order in which a control node runs its
    // branches.
    context->Fire(this, 0);
  }
};

// Runs Action when executed, then fires output 0: a node that changes its
// own graph while the graph runs.
class TVEF_TestAction : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestAction)
  void DeclarePoints() override {
    Inputs.AddPoint("", fdtExec, false);
    Outputs.AddPoint("", fdtExec, true);
  }
  // `Runs` is counted from 1, so `Action` receives the turn number of this execution before output
  // 0 fires.
  void Execute(std::int32_t, TVEFlowRunContext* context) override {
    if (Action) Action(++Runs);
    context->Fire(this, 0);
  }
  // Set by the test after the graph is built; left empty, the node only passes execution on.
  std::function<void(std::int32_t)> Action;
  std::int32_t Runs = 0;
};

// A Pointer value.
class TVEF_TestPointer : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestPointer)
  void DeclarePoints() override { Outputs.AddPoint("", fdtClass, false); }
  // Whichever output is asked for, the stored pointer is returned, typed as a Class value.
  void ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext*) override {
    destination.SetPointer(Pointer);
  }
  void* Pointer = nullptr;
};

// Public: the case tables build graphs through it.
class FlowNodesTest : public FlowGraphFixture {
 public:
  // Static so that capture-less case lambdas can link nodes; connects output `output` of `from` to
  // input `input` of `to`.
  static void Link(TVEFlowNode* from, std::int32_t output, TVEFlowNode* to, std::int32_t input) {
    TVEFlowNodePoint::Link(*from->Outputs.Items(output), *to->Inputs.Items(input));
  }
  // Generic points follow their links, as an editor would have left them.
  void Update() {
    // Nodes are visited in graph order, so a node added before the nodes it feeds gets its types
    // first.
    for (TVEFlowNode* node : Graph.Nodes) node->UpdatePointTypes();
  }
  TVEFlowNode* Int(std::int32_t v) {
    auto* c = Add<TVEF_IntConstant>();
    c->IntValue = v;
    return c;
  }
  // Uses the test value node so that 64-bit values such as `kMin` and `kMax`, which `Int`'s int32
  // parameter cannot carry, can be fed in.
  TVEFlowNode* Int64(std::int64_t v) {
    auto* c = Add<TVEF_TestValue>();
    c->Value = v;
    return c;
  }
  TVEFlowNode* Float(float v) {
    auto* c = Add<TVEF_FloatConstant>();
    c->FloatValue = v;
    return c;
  }
  TVEFlowNode* Bool(bool v) {
    auto* c = Add<TVEF_BoolConstant>();
    c->BoolValue = v;
    return c;
  }
  TVEFlowNode* Text(std::string v) {
    auto* c = Add<TVEF_StringConstant>();
    c->Text = std::move(v);
    return c;
  }
  TVEFlowNode* Vec3(TGLVectorf3 v) {
    auto* c = Add<TVEF_Vec3Constant>();
    c->Vec3Value = v;
    return c;
  }
  // A node with inputs linked in order from the given outputs (output 0 each).
  template <class T>
  T* With(std::initializer_list<TVEFlowNode*> inputs, std::int32_t first = 0) {
    // The node is added to the graph before its sources are linked to it.
    T* node = Add<T>();
    std::int32_t i = first;
    for (TVEFlowNode* source : inputs) {
      // A null entry leaves that input unlinked but still takes an index: `{nullptr, x}` with
      // `first` 0 links x to input 1.
      if (source) Link(source, 0, node, i);
      ++i;
    }
    return node;
  }
  // Executes the node at input 0 and processes the context once.
  void Run(TVEFlowNode* node) {
    // Queues `node` at input 0 and runs a single `Process`, so anything deferred to a later
    // `Process` has not run yet when this returns.
    Context.Reenter(node, 0);
    Context.Process(Timer);
  }

  // The timer handed to every `Process` call in these tests.
  testing::StepTimer Timer{0.1};
};

// --- registry and XML ----------------------------------------------------------------------------

TEST_F(FlowNodesTest, RegistryListsEveryKindInOrder) {
  // The first 107 registry entries are the engine's own kinds in exactly this order, each with its
  // category, caption and these UI numbers; test kinds follow from index 107.
  struct Row {
    const char* type;
    const char* category;
    const char* caption;
    int kind, width, flag;
  };
  const Row rows[] = {
      {"TVEF_BoolVariable", "Variable/Definition", "Variable Boolean", 4, 160, 0},
      {"TVEF_IntVariable", "Variable/Definition", "Variable Integer", 4, 160, 0},
      {"TVEF_FloatVariable", "Variable/Definition", "Variable Float", 4, 160, 0},
      {"TVEF_StringVariable", "Variable/Definition", "Variable String", 4, 160, 0},
      {"TVEF_Vec2Variable", "Variable/Definition", "Variable Vec2", 4, 160, 0},
      {"TVEF_Vec3Variable", "Variable/Definition", "Variable Vec3", 4, 160, 0},
      {"TVEF_Vec4Variable", "Variable/Definition", "Variable Vec4", 4, 160, 0},
      {"TVEF_ObjectVariable", "Variable/Definition", "Variable Object", 4, 160, 0},
      {"TVEF_MaterialVariable", "Variable/Definition", "Variable Material", 4, 160, 0},
      {"TVEF_SoundVariable", "Variable/Definition", "Variable Sound", 4, 160, 0},
      {"TVEF_ShaderVariable", "Variable/Definition", "Variable Shader", 4, 160, 0},
      {"TVEF_ClassVariable", "Variable/Definition", "Variable Class", 4, 160, 0},
      {"TVEF_GetVariable", "Variable", "Get Variable", 1, 176, 0},
      {"TVEF_SetVariable", "Variable", "Set Variable", 2, 176, 0},
      {"TVEF_BoolConstant", "Constant", "Boolean", 0, 192, 1},
      {"TVEF_IntConstant", "Constant", "Integer", 0, 192, 1},
      {"TVEF_FloatConstant", "Constant", "Float", 0, 192, 1},
      {"TVEF_StringConstant", "Constant", "String", 0, 192, 1},
      {"TVEF_Vec2Constant", "Constant", "Vec2", 0, 192, 1},
      {"TVEF_Vec3Constant", "Constant", "Vec3", 0, 192, 1},
      {"TVEF_Vec4Constant", "Constant", "Vec4", 0, 192, 1},
      {"TVEF_ClassDefConstant", "Constant", "Class Type", 0, 192, 1},
      {"TVEF_ObjectConstant", "Constant", "Object", 0, 192, 1},
      {"TVEF_MaterialConstant", "Constant", "Material", 0, 192, 1},
      {"TVEF_SoundConstant", "Constant", "Sound", 0, 192, 1},
      {"TVEF_ShaderConstant", "Constant", "Shader", 0, 192, 1},
      {"TVEF_MathAdd", "Math", "Add", 1, 160, 0},
      {"TVEF_MathSub", "Math", "Sub", 1, 160, 0},
      {"TVEF_MathMul", "Math", "Mul", 1, 160, 0},
      {"TVEF_MathDiv", "Math", "Div", 1, 160, 0},
      {"TVEF_MathPower", "Math", "Power", 1, 160, 0},
      {"TVEF_MathSqare", "Math", "Sqr", 1, 160, 0},
      {"TVEF_MathSqareroot", "Math", "Sqrt", 1, 160, 0},
      {"TVEF_MathRandom", "Math", "Random", 1, 160, 0},
      {"TVEF_MathLerp", "Math", "Lerp", 1, 160, 0},
      {"TVEF_MathMin", "Math", "Min", 1, 160, 0},
      {"TVEF_MathMax", "Math", "Max", 1, 160, 0},
      {"TVEF_MathClamp", "Math", "Clamp", 1, 160, 0},
      {"TVEF_MathSin", "Math", "Sin", 1, 160, 0},
      {"TVEF_MathCos", "Math", "Cos", 1, 160, 0},
      {"TVEF_MathAbs", "Math", "Abs", 1, 160, 0},
      {"TVEF_MathSign", "Math", "Sign", 1, 160, 0},
      {"TVEF_MathInRange", "Math", "In Range", 1, 160, 0},
      {"TVEF_MathVecDot", "Math/Vector", "Dot", 1, 160, 0},
      {"TVEF_MathVecCross", "Math/Vector", "Cross", 1, 160, 0},
      {"TVEF_MathVecLength", "Math/Vector", "Length", 1, 160, 0},
      {"TVEF_MathVecNormalize", "Math/Vector", "Normalize", 1, 160, 0},
      {"TVEF_MathVecDistance", "Math/Vector", "Distance", 1, 160, 0},
      {"TVEF_MathVecScaleUniform", "Math/Vector", "Scale", 1, 160, 0},
      {"TVEF_Compare", "Compare", "Compare", 1, 160, 0},
      {"TVEF_Equal", "Compare", "Equal", 1, 160, 0},
      {"TVEF_Assigned", "Compare", "Assigned", 1, 160, 0},
      {"TVEF_ConditionValue", "Compare", "Condition Value", 1, 160, 0},
      {"TVEF_Not", "Compare", "Not", 1, 160, 0},
      {"TVEF_And", "Compare", "And", 1, 160, 0},
      {"TVEF_Or", "Compare", "Or", 1, 160, 0},
      {"TVEF_If", "Flow", "If", 2, 176, 0},
      {"TVEF_Branch", "Flow", "Branch", 2, 176, 0},
      {"TVEF_FlowCompare", "Flow", "Compare", 2, 176, 0},
      {"TVEF_Delay", "Flow", "Delay", 2, 176, 0},
      {"TVEF_Sequence", "Flow", "Sequence", 2, 176, 0},
      {"TVEF_FlowWhile", "Flow", "While", 2, 176, 0},
      {"TVEF_FlowRepeat", "Flow", "Repeat", 2, 176, 0},
      {"TVEF_ForLoopAscending", "Flow", "For (Ascending)", 2, 176, 0},
      {"TVEF_ForLoopDescending", "Flow", "For (Descending)", 2, 176, 0},
      {"TVEF_ConvertToBool", "Convert", "To Bool", 1, 160, 0},
      {"TVEF_ConvertToInt", "Convert", "To Int", 1, 160, 0},
      {"TVEF_ConvertToFloat", "Convert", "To Float", 1, 160, 0},
      {"TVEF_ConvertToVec2", "Convert", "To Vec2", 1, 160, 0},
      {"TVEF_ConvertToVec3", "Convert", "To Vec3", 1, 160, 0},
      {"TVEF_ConvertToVec4", "Convert", "To Vec4", 1, 160, 0},
      {"TVEF_SplitVec2", "Convert", "Split Vec2", 1, 160, 0},
      {"TVEF_SplitVec3", "Convert", "Split Vec3", 1, 160, 0},
      {"TVEF_SplitVec4", "Convert", "Split Vec4", 1, 160, 0},
      {"TVEF_ObjectGetVisible", "Object", "Get Visible", 1, 160, 0},
      {"TVEF_ObjectSetVisible", "Object", "Set Visible", 2, 160, 0},
      {"TVEF_ObjectToggleVisible", "Object", "Toggle Visible", 2, 160, 0},
      {"TVEF_ObjectGetPosition", "Object", "Get Position", 1, 160, 0},
      {"TVEF_ObjectGetDirection", "Object", "Get Direction", 1, 160, 0},
      {"TVEF_ObjectGetFlow", "Object", "Get Flow Class", 1, 160, 0},
      {"TVEF_ObjectResetTranslate", "Object", "Reset Translate", 2, 160, 0},
      {"TVEF_ObjectTranslate", "Object", "Translate", 2, 160, 0},
      {"TVEF_ObjectGetName", "Object", "Get Name", 1, 160, 0},
      {"TVEF_ObjectGetMaterial", "Object", "Get Material", 1, 160, 0},
      {"TVEF_ObjectSetMaterial", "Object", "Set Material", 2, 160, 0},
      {"TVEF_ObjectSendEvent", "Object", "Send Event", 2, 160, 0},
      {"TVEF_ObjectBroadcastEvent", "Object", "Broadcast Event", 2, 160, 0},
      {"TVEF_ObjectGetShaderPropertyActive", "Object", "Get MaterialProperty Active", 2, 224, 0},
      {"TVEF_ObjectSetShaderPropertyActive", "Object", "Set MaterialProperty Active", 2, 224, 0},
      {"TVEF_ObjectToggleShaderPropertyActive", "Object", "Toggle MaterialProperty Active", 2, 224, 0},
      {"TVEF_StateGetTime", "State", "Get Time", 1, 160, 0},
      {"TVEF_StateGetTimeScale", "State", "Get Time Scale", 1, 160, 0},
      {"TVEF_StateGetSelf", "State", "Get Self", 0, 160, 0},
      {"TVEF_StateOwnerObject", "State", "Get Owner", 0, 160, 0},
      {"TVEF_ClassConstructor", "Event/System", "Constructor", 3, 176, 0},
      {"TVEF_LevelStartEvent", "Event/System", "Level Start", 3, 176, 0},
      {"TVEF_EventBind", "Event/Custom", "Bind Event Handler", 3, 176, 0},
      {"TVEF_EventUnbind", "Event/Custom", "Unbind Event Handler", 3, 176, 0},
      {"TVEF_EventUnbindAll", "Event/Custom", "Unbind All Event Handler", 3, 176, 0},
      {"TVEF_EventCall", "Event/Custom", "Call Event", 3, 176, 0},
      {"TVEF_MacroDefinition", "Macro", "Macro Start", 3, 176, 0},
      {"TVEF_MacroResult", "Macro", "Macro Result", 3, 176, 0},
      {"TVEF_DebugOutput", "Debug", "Output", 2, 176, 0},
      {"TVEF_EventDefinition", "Event", "Event Definition", 3, 176, 1},
      {"TVEF_CustomEvent", "Event", "Event Handler", 3, 176, 0},
      {"TVEF_FlowClass", "Classes", "Instance", 2, 256, 0},
      {"TVEF_CreateFlowClassInstance", "Classes", "Create Instance", 2, 256, 0},
  };
  // Keeps the table and the hard-coded 107 below in step.
  ASSERT_EQ(std::size(rows), 107u);
  // Calling registration again must not add or reorder entries.
  RegisterFlowNodes();  // a second call adds nothing
  const TVEFlowNodeClasses& classes = FlowNodeClasses();
  ASSERT_GE(classes.Count(), 107);
  for (std::int32_t i = 0; i < 107; ++i) {
    const TVEFlowNodeClassInfo* info = classes.Items(i);
    const Row& row = rows[i];
    SCOPED_TRACE(row.type);
    // `SCOPED_TRACE` above names the failing kind by its type.
    EXPECT_EQ(info->TypeName, row.type);
    EXPECT_EQ(info->UIInfo.Category, row.category);
    EXPECT_EQ(info->UIInfo.Caption, row.caption);
    EXPECT_EQ(info->UIInfo.Kind, row.kind);
    EXPECT_EQ(info->UIInfo.Width, row.width);
    EXPECT_EQ(info->UIInfo.Flag, row.flag);
    // Each kind is a class named like its registered type.
    EXPECT_STREQ(info->NodeClass()->ClassName(), row.type);
  }
  // The test kinds come after the engine's.
  EXPECT_EQ(classes.Items(107)->TypeName.rfind("TVEF_Test", 0), 0u);
}

// One node of each of the 107 engine kinds, with representative attributes set; saving, loading
// and saving again must reproduce the same XML text.
TEST_F(FlowNodesTest, AGraphOfEveryKindKeepsItsAttributesThroughXml) {
  const TVEFlowNodeClasses& classes = FlowNodeClasses();
  // The kinds are added in registry order, so after loading, node 1 is the `TVEF_IntVariable` (the
  // Bool variable comes first).
  for (std::int32_t i = 0; i < 107; ++i) Graph.Nodes.Add(classes.Items(i)->NodeClass());
  // The node of exactly that kind (Macro Start is an Event Handler too).
  const auto first = [&](auto* typed) {
    using T = std::remove_pointer_t<decltype(typed)>;
    // The class name is compared exactly instead of using `dynamic_cast`, so a kind derived from
    // `T` does not match; the null argument only carries the type, and it is returned when no node
    // matches.
    for (TVEFlowNode* node : Graph.Nodes)
      if (std::string_view(node->ClassName()) == T::StaticClassName) return static_cast<T*>(node);
    return typed;
  };
  auto* variable = first(static_cast<TVEF_IntVariable*>(nullptr));
  variable->Name = "count";
  variable->IsPublic = true;
  variable->IsReadonly = true;
  auto* handler = first(static_cast<TVEF_CustomEvent*>(nullptr));
  handler->Name = "Open";
  handler->IsMessageListener = true;
  first(static_cast<TVEF_ObjectSendEvent*>(nullptr))->Message = "Ring";
  first(static_cast<TVEF_IntConstant*>(nullptr))->IntValue = -7;
  first(static_cast<TVEF_Vec3Constant*>(nullptr))->Vec3Value = {1.5f, -2, 0.25f};
  first(static_cast<TVEF_EventDefinition*>(nullptr))->Name = "Closed";

  const std::string xml = Save(Graph);
  TVEFlowGraph loaded;
  Load(loaded, xml);
  ASSERT_EQ(loaded.Nodes.Count(), 107);
  // Identical text after a second save shows that loading neither lost nor reordered anything.
  EXPECT_EQ(Save(loaded), xml);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str()));
  const pugi::xml_node nodes = doc.child("graph").child("nodes");
  // Finds the first `<node>` child whose type attribute equals the given kind name.
  const auto node = [&](const char* type) { return nodes.find_child_by_attribute("node", "type", type); };
  EXPECT_STREQ(node("TVEF_IntVariable").attribute("dataType").value(), "2");
  EXPECT_STREQ(node("TVEF_IntVariable").attribute("name").value(), "count");
  EXPECT_STREQ(node("TVEF_IntVariable").attribute("public").value(), "true");
  EXPECT_STREQ(node("TVEF_IntVariable").attribute("readonly").value(), "true");
  EXPECT_STREQ(node("TVEF_CustomEvent").attribute("messageListener").value(), "true");
  EXPECT_STREQ(node("TVEF_ObjectSendEvent").attribute("message").value(), "Ring");
  EXPECT_STREQ(node("TVEF_IntConstant").attribute("value").value(), "-7");
  EXPECT_STREQ(node("TVEF_EventDefinition").attribute("name").value(), "Closed");
  // Relies on the loaded graph keeping the saved node order.
  const auto* loadedVariable = dynamic_cast<const TVEF_IntVariable*>(loaded.Nodes.Items(1));
  ASSERT_NE(loadedVariable, nullptr);
  EXPECT_EQ(loadedVariable->Name, "count");
  EXPECT_TRUE(loadedVariable->IsPublic && loadedVariable->IsReadonly);
}

// Constant nodes refuse an unreadable or missing dataType, and a failed load leaves the graph as
// it was; variable nodes accept such input and fall back instead.
TEST_F(FlowNodesTest, ConstantsReadTheirDataTypeStrictly) {
  auto* c = Add<TVEF_IntConstant>();
  c->IntValue = 41;
  TVEFlowGraph loaded;
  Load(loaded, Save(Graph));
  ASSERT_EQ(loaded.Nodes.Count(), 1);
  EXPECT_EQ(dynamic_cast<TVEF_IntConstant&>(*loaded.Nodes.Items(0)).IntValue, 41);
  // The caption shows the value in brackets after the type, as in "Int [41]".
  EXPECT_EQ(loaded.Nodes.Items(0)->GetCaption(), "Int [41]");

  // A constant with a valid type but no value attribute loads its value as 0.
  Load(loaded, R"(<graph><nodes><node type="TVEF_IntConstant" dataType="2"/></nodes></graph>)");
  EXPECT_EQ(dynamic_cast<TVEF_IntConstant&>(*loaded.Nodes.Items(0)).IntValue, 0);

  // The text of the graph before the failing loads, to show that none of them changes it.
  const std::string before = Save(loaded);
  for (const char* type : {"x", "", "2.5"}) {
    SCOPED_TRACE(type);
    pugi::xml_document doc;
    auto n = doc.append_child("graph").append_child("nodes").append_child("node");
    n.append_attribute("type") = "TVEF_FloatConstant";
    // The empty row writes no dataType attribute at all, so the missing case is tested too.
    if (*type) n.append_attribute("dataType") = type;
    // Each bad type (not a number, missing, or not an integer) throws `EVEFlowConvertError` from
    // the graph load.
    EXPECT_THROW(loaded.LoadFromXml(doc.document_element()), EVEFlowConvertError);
    // The throw happened before anything was replaced: the graph saves as it did before.
    EXPECT_EQ(Save(loaded), before);
  }
  // Beyond the 32-bit range a float reads as 0, so the graph saves as it loads.
  Load(loaded, R"(<graph><nodes><node type="TVEF_FloatConstant" dataType="3" value="1e39"/></nodes></graph>)");
  // 1e39 is beyond float range, so the constant holds 0.
  EXPECT_EQ(dynamic_cast<TVEF_FloatConstant&>(*loaded.Nodes.Items(0)).FloatValue, 0);
  // Variables are lenient: missing reads 0, no number -1.
  Load(loaded, R"(<graph><nodes><node type="TVEF_IntVariable"/><node type="TVEF_IntVariable" dataType="q"/></nodes></graph>)");
  EXPECT_EQ(dynamic_cast<TVEF_IntVariable&>(*loaded.Nodes.Items(0)).DataType, 0);
  EXPECT_EQ(dynamic_cast<TVEF_IntVariable&>(*loaded.Nodes.Items(1)).DataType, -1);
}

// --- value nodes -------------------------------------------------------------------------------

TEST_F(FlowNodesTest, ValueNodeEdgeCases) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<TVEFlowNode*(FlowNodesTest&)> build;
    std::int32_t output;
    std::function<void(const TVEProperty&, const TVEFlowNode&)> check;
  };
  const auto isInt = [](std::int64_t v) {
    // Checks the kind as well as the number, so an Int result that reads as 5 through a conversion
    // does not pass.
    return [v](const TVEProperty& r, const TVEFlowNode&) {
      EXPECT_EQ(r.ValueType(), ptInt);
      EXPECT_EQ(r.AsInt(), v);
    };
  };
  const auto isFloat = [](float v) {
    return [v](const TVEProperty& r, const TVEFlowNode&) {
      EXPECT_EQ(r.ValueType(), ptFloat);
      EXPECT_EQ(r.AsFloat(), v);
      // `EXPECT_EQ` treats 0 and -0 as equal; the sign bit check tells them apart for the min and
      // max cases.
      EXPECT_EQ(std::signbit(r.AsFloat()), std::signbit(v));
    };
  };
  const auto isBool = [](bool v) {
    return [v](const TVEProperty& r, const TVEFlowNode&) {
      EXPECT_EQ(r.ValueType(), ptBool);
      EXPECT_EQ(r.AsBool(), v);
    };
  };
  const Case cases[] = {
      {"add ints", [](auto& t) { return t.template With<TVEF_MathAdd>({t.Int(2), t.Int(3)}); }, 0, isInt(5)},
      {"add with only B linked to a float",
       [](auto& t) { return t.template With<TVEF_MathAdd>({nullptr, t.Float(2.5f)}); }, 0,
       [](const TVEProperty& r, const TVEFlowNode& node) {
         // After `Update`, the unlinked A takes the Float type of the linked B, the output
         // follows, and the result is B's 2.5.
         EXPECT_EQ(node.Inputs.Items(0)->DataType, fdtFloat);
         EXPECT_EQ(node.Inputs.Items(1)->DataType, fdtFloat);
         EXPECT_EQ(node.Outputs.Items(0)->DataType, fdtFloat);
         EXPECT_EQ(r.ValueType(), ptFloat);
         EXPECT_EQ(r.AsFloat(), 2.5f);
       }},
      {"sub floats", [](auto& t) { return t.template With<TVEF_MathSub>({t.Float(1.5f), t.Float(0.25f)}); }, 0,
       isFloat(1.25f)},
      {"div truncates", [](auto& t) { return t.template With<TVEF_MathDiv>({t.Int(7), t.Int(-2)}); }, 0, isInt(-3)},
      {"lowest by -1", [=](auto& t) { return t.template With<TVEF_MathDiv>({t.Int64(kMin), t.Int(-1)}); }, 0,
       isInt(kMin)},
      {"add wraps", [=](auto& t) { return t.template With<TVEF_MathAdd>({t.Int64(kMax), t.Int(1)}); }, 0, isInt(kMin)},
      {"mul wraps", [=](auto& t) { return t.template With<TVEF_MathMul>({t.Int64(kMax), t.Int(2)}); }, 0, isInt(-2)},
      {"float fold rounds each step",
       [](auto& t) {
         // 16777216 is 2^24, where adjacent floats are 2 apart: 2^24 + 1 rounds back to 2^24 at
         // each step, so folding +1 and +1 separately gives 16777216, not 16777218.
         auto* add = t.template With<TVEF_MathAdd>({t.Float(16777216.0f), t.Float(1)});
         // A third generic input added to the node, to make a three-term fold.
         add->Inputs.AddPoint("C", fdtGenericInput, true);
         Link(t.Float(1), 0, add, 2);
         return add;
       },
       0, isFloat(16777216.0f)},
      {"min of 0 and -0 is B", [](auto& t) { return t.template With<TVEF_MathMin>({t.Float(0), t.Float(-0.0f)}); }, 0,
       isFloat(-0.0f)},
      {"max of 0 and -0 is B", [](auto& t) { return t.template With<TVEF_MathMax>({t.Float(0), t.Float(-0.0f)}); }, 0,
       isFloat(-0.0f)},
      {"lerp clamps alpha",
       [](auto& t) { return t.template With<TVEF_MathLerp>({t.Float(0), t.Float(10), t.Float(1.5f)}); }, 0,
       isFloat(10)},
      {"lerp int rounds to even",
       [](auto& t) { return t.template With<TVEF_MathLerp>({t.Int(0), t.Int(3), t.Float(0.5f)}); }, 0, isInt(2)},
      {"abs of the lowest", [=](auto& t) { return t.template With<TVEF_MathAbs>({t.Int64(kMin)}); }, 0, isInt(kMin)},
      {"clamp int", [](auto& t) { return t.template With<TVEF_MathClamp>({t.Int(9), t.Int(1), t.Int(4)}); }, 0,
       isInt(4)},
      {"cross of x and y",
       [](auto& t) { return t.template With<TVEF_MathVecCross>({t.Vec3({1, 0, 0}), t.Vec3({0, 1, 0})}); }, 0,
       [](const TVEProperty& r, const TVEFlowNode&) {
         // (1,0,0) x (0,1,0) is (0,0,1).
         EXPECT_EQ(r.AsVec3().z, 1);
         EXPECT_EQ(r.AsVec3().x, 0);
       }},
      {"normalize keeps zero", [](auto& t) { return t.template With<TVEF_MathVecNormalize>({t.Vec3({0, 0, 0})}); }, 0,
       [](const TVEProperty& r, const TVEFlowNode&) { EXPECT_EQ(r.AsVec3().x, 0); }},
      {"compare a and B: >", [](auto& t) { return t.template With<TVEF_Compare>({t.Text("a"), t.Text("B")}); }, 0,
       isBool(true)},
      {"compare a and B: not <", [](auto& t) { return t.template With<TVEF_Compare>({t.Text("a"), t.Text("B")}); }, 4,
       isBool(false)},
      {"unordered is >", [=](auto& t) { return t.template With<TVEF_Compare>({t.Float(nan), t.Float(1)}); }, 0,
       isBool(true)},
      {"unordered is >=", [=](auto& t) { return t.template With<TVEF_Compare>({t.Float(nan), t.Float(1)}); }, 1,
       isBool(true)},
      {"unordered is =", [=](auto& t) { return t.template With<TVEF_Compare>({t.Float(nan), t.Float(1)}); }, 2,
       isBool(true)},
      {"unordered is not <>", [=](auto& t) { return t.template With<TVEF_Compare>({t.Float(nan), t.Float(1)}); }, 5,
       isBool(false)},
      {"unordered is equal", [=](auto& t) { return t.template With<TVEF_Equal>({t.Float(nan), t.Float(1)}); }, 0,
       isBool(true)},
      {"and stops at false", [](auto& t) { return t.template With<TVEF_And>({t.Bool(true), t.Bool(false)}); }, 0,
       isBool(false)},
      {"or of false and true", [](auto& t) { return t.template With<TVEF_Or>({t.Bool(false), t.Bool(true)}); }, 0,
       isBool(true)},
      {"condition value", [](auto& t) { return t.template With<TVEF_ConditionValue>({t.Bool(false), t.Int(1), t.Int(2)}); },
       0, isInt(2)},
      {"to int 2.5", [](auto& t) { return t.template With<TVEF_ConvertToInt>({t.Float(2.5f)}); }, 0, isInt(2)},
      {"to int 3.5", [](auto& t) { return t.template With<TVEF_ConvertToInt>({t.Float(3.5f)}); }, 0, isInt(4)},
      {"to bool of a zero vec3", [](auto& t) { return t.template With<TVEF_ConvertToBool>({t.Vec3({0, 0, 0})}); }, 0,
       isBool(false)},
      {"to bool of NaN", [=](auto& t) { return t.template With<TVEF_ConvertToBool>({t.Float(nan)}); }, 0,
       isBool(false)},
      {"split vec3 y", [](auto& t) { return t.template With<TVEF_SplitVec3>({t.Vec3({1, 2, 3})}); }, 1, isFloat(2)},
      {"assigned unlinked", [](auto& t) { return t.template Add<TVEF_Assigned>(); }, 0, isBool(false)},
      {"assigned text", [](auto& t) { return t.template With<TVEF_Assigned>({t.Text("x")}); }, 0, isBool(true)},
  };
  // Cases share the fixture; clearing the graph frees the nodes of the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph.Nodes.Clear();
    TVEFlowNode* node = c.build(*this);
    // Types must be resolved before computing; otherwise a generic point has no type to compute
    // in.
    Update();
    TVEFlowData result;
    // `ComputeOutput` is called directly, without `Process`, so only data pulls are involved.
    node->ComputeOutput(c.output, result, &Context);
    c.check(result, *node);
  }
}

// `FlowRandom()` is the generator that the random node draws from; it is replaced by one that
// returns 0.5 and restored at the end. With no range the result is Float 0.5; with 10 and 20 it is
// 10 + 0.5 * (20 - 10) = 15.
TEST_F(FlowNodesTest, RandomDrawsFromTheInjectedGenerator) {
  const auto saved = FlowRandom();
  FlowRandom() = [] { return 0.5; };
  TVEFlowData r;
  Add<TVEF_MathRandom>()->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsFloat(), 0.5f);
  auto* ranged = With<TVEF_MathRandom>({Int(10), Int(20)});
  Update();
  ranged->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsInt(), 15);
  // The generator is restored here, whether or not the non-fatal checks above passed.
  FlowRandom() = saved;
}

// An Integer division by zero inside a pulled value throws `EVEDivByZero` out of `Process`, and
// the Set it fed writes nothing, leaving the variable at 0.
TEST_F(FlowNodesTest, IntegerDivisionByZeroLeavesProcess) {
  auto* variable = Add<TVEF_IntVariable>();
  // With `first` = 1, the division feeds input 1 (the new value) and the variable is linked to
  // input 2.
  auto* set = With<TVEF_SetVariable>({With<TVEF_MathDiv>({Int(1), Int(0)}), variable}, 1);
  Update();
  Context.Reenter(set, 0);
  try {
    Context.Process(Timer);
    // Reached only when `Process` returned normally.
    ADD_FAILURE() << "no exception";
  } catch (const EVEDivByZero& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
  EXPECT_EQ(variable->Stored(Context).AsInt(), 0);
}

// The Changed output of each Get node fires only when a Set actually changes the stored value.
// Traced: writes of 0, 5, 5 and 6 over the initial 0 change it at 5 and at 6, so each counter
// reaches 2.
TEST_F(FlowNodesTest, SetVariableFiresChangedOnlyOnChange) {
  auto* variable = Add<TVEF_IntVariable>();
  variable->Name = "hits";
  TVEF_TestCounter* counters[2];
  for (int i = 0; i < 2; ++i) {
    // Two Get nodes on one variable, each with its own counter on output 0.
    auto* get = With<TVEF_GetVariable>({variable});
    counters[i] = Add<TVEF_TestCounter>("changed" + std::to_string(i));
    Link(get, 0, counters[i], 0);
  }
  auto* value = Add<TVEF_IntConstant>();
  auto* set = With<TVEF_SetVariable>({value, variable}, 1);
  Update();
  EXPECT_EQ(set->Inputs.Items(1)->DataType, fdtInteger);
  // The caption names the variable it writes.
  EXPECT_EQ(set->GetCaption(), "Set hits");
  for (const std::int32_t v : {0, 5, 5, 6}) {
    value->IntValue = v;
    Run(set);
  }
  // 0 is what it held; 5 changes it once, 6 once more.
  EXPECT_EQ(counters[0]->Count, 2);
  EXPECT_EQ(counters[1]->Count, 2);
  TVEFlowData read;
  // `Items(1)` is the first Get node (the variable is item 0); its output 1 carries the value.
  Graph.Nodes.Items(1)->ComputeOutput(1, read, &Context);
  EXPECT_EQ(read.AsInt(), 6);

  auto* f = Add<TVEF_FloatVariable>();
  const auto tenth = TVEProperty::FromFloat("", 0.1f);
  // 0.1 differs from the initial value, so the first write reports a change and the identical
  // second write does not.
  EXPECT_TRUE(f->WriteVariable(*tenth, &Context));
  EXPECT_FALSE(f->WriteVariable(*tenth, &Context));
  // Writing NaN over 0.1 reports no change.
  EXPECT_FALSE(f->WriteVariable(*TVEProperty::FromFloat("", std::numeric_limits<float>::quiet_NaN()), &Context));

  // A text never written reads empty, so writing "0" is a change.
  auto* s = Add<TVEF_StringVariable>();
  TVEFlowData text;
  s->ComputeOutput(0, text, &Context);
  EXPECT_EQ(text.ValueType(), ptString);
  EXPECT_EQ(text.AsString(), "");
  EXPECT_FALSE(s->WriteVariable(*TVEProperty::FromString("", ""), &Context));
  // A string variable starts as empty text; writing "" reports no change and "0" reports one.
  EXPECT_TRUE(s->WriteVariable(*TVEProperty::FromString("", "0"), &Context));
}

// Integer sources are read without a value in between where they can be:
// what "Set Variable" stores must be what a pulled value would have given.
TEST_F(FlowNodesTest, SetVariableStoresWhatItsNewValuePullGives) {
  // The graph name appears in the cycle log message checked at the end.
  Graph.SetName("ints");
  // A source node, which of its outputs to use, and the variable to write into.
  struct TMade {
    TVEFlowNode* source;
    std::int32_t output;
    TVEF_TypedVariable* variable;
  };
  const struct {
    const char* name;
    std::function<TMade()> build;
    std::uint8_t kind;
    std::int64_t value;
  } cases[] = {
      {"Int sum into Int", [&] { return TMade{With<TVEF_MathAdd>({Int(2), Int(3)}), 0, Add<TVEF_IntVariable>()}; },
       ptInt, 5},
      {"Int sum into Float", [&] { return TMade{With<TVEF_MathAdd>({Int(2), Int(3)}), 0, Add<TVEF_FloatVariable>()}; },
       ptFloat, 5},
      {"Int constant into String", [&] { return TMade{Int(7), 0, Add<TVEF_StringVariable>()}; }, ptString, 7},
      {"Float sum into Int",
       [&] { return TMade{With<TVEF_MathAdd>({Float(1.5f), Float(1.25f)}), 0, Add<TVEF_IntVariable>()}; }, ptInt, 3},
      {"Int fold over a source without an Integer path",
       [&] { return TMade{With<TVEF_MathSub>({Int(2), Int64(1000000000000)}), 0, Add<TVEF_IntVariable>()}; }, ptInt,
       2 - 1000000000000},
      {"Get Variable of another Int",
       [&] {
         // The other variable's value is stored directly in the context, without running a Set.
         auto* other = Add<TVEF_IntVariable>();
         other->Stored(Context).SetInt(9);
         // Output 1 of a Get node is its value.
         return TMade{With<TVEF_GetVariable>({other}), 1, Add<TVEF_IntVariable>()};
       },
       ptInt, 9},
      {"sum linked to itself",
       [&] {
         // A + B with B linked back to the node's own output, so each pull of B pulls the node
         // again until the depth limit cuts it; the expected value is `kMaxFlowPullDepth` - 1, and
         // the cut leaves a single log entry.
         auto* add = With<TVEF_MathAdd>({Int(1)});
         Link(add, 0, add, 1);
         return TMade{add, 0, Add<TVEF_IntVariable>()};
       },
       ptInt, kMaxFlowPullDepth - 1},
  };
  // Cases share the graph; the Set of each case writes only its own variable.
  for (const auto& c : cases) {
    const TMade made = c.build();
    // Input 1 is left unlinked here and linked to the chosen output of the source on the next
    // line.
    auto* set = With<TVEF_SetVariable>({nullptr, made.variable}, 1);
    Link(made.source, made.output, set, 1);
    Update();
    Run(set);
    const TVEProperty& stored = made.variable->Stored(Context);
    // The stored kind follows the variable's type, not the source's: an Int sum stored in a Float
    // variable is ptFloat 5, and 1.5 + 1.25 = 2.75 stored in an Int variable is 3.
    EXPECT_EQ(stored.ValueType(), c.kind) << c.name;
    EXPECT_EQ(stored.AsInt(), c.value) << c.name;
  }
  // The cycle was cut once, with one Error.
  EXPECT_EQ(testing::CapturedLog::Get().Take(),
            (std::vector<std::string>{"3|Flow|Flow graph \"ints\": data links form a cycle; the value is left as it was"}));
}

// "Set Variable" reads its new value through the step plan once the plan is
// made: every form of program (one reading, one fold, a longer program)
// must give what the pulls of the first run gave, run after run.
TEST_F(FlowNodesTest, PlannedReadingsGiveWhatThePullsGive) {
  // A source node and its output.
  using TSource = std::pair<TVEFlowNode*, std::int32_t>;
  using TBuild = std::function<TSource(FlowNodesTest&, TVEFlowNode* x)>;
  // Sources first, so that Update gives them their types before the fold's.
  const auto fold = [](auto kind, TBuild a, TBuild b) -> TBuild {
    // Both sources are built before the fold node is added, so the fold comes later in the graph
    // and `Update` types it after its inputs.
    return [=](FlowNodesTest& t, TVEFlowNode* x) {
      const TSource first = a(t, x), second = b(t, x);
      // `decltype(kind)::type` recovers the node class from the `std::type_identity` tag.
      auto* node = t.Add<typename decltype(kind)::type>();
      Link(first.first, first.second, node, 0);
      Link(second.first, second.second, node, 1);
      return TSource{node, 0};
    };
  };
  // The variable is read through a Get node's output 1.
  const auto x = [](FlowNodesTest& t, TVEFlowNode* v) { return TSource{t.With<TVEF_GetVariable>({v}), 1}; };
  // A constant source; the variable argument is ignored.
  const auto k = [](std::int32_t n) -> TBuild { return [=](FlowNodesTest& t, TVEFlowNode*) { return TSource{t.Int(n), 0}; }; };
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // x takes each of these in turn; the expected values follow.
  const std::int64_t xs[] = {7, -3, 11, kMin};
  // The expected values follow two's complement for `kMin`. For example, `kMin` * `kMin` gives 0,
  // 2 - `kMin` gives `kMin` + 2, and (`kMin` + 1) * 3 = 3 * `kMin` + 3, which gives `kMin` + 3
  // because 2 * `kMin` wraps to 0.
  const struct {
    const char* name;
    TBuild build;
    std::int64_t expected[4];
  } cases[] = {
      {"constant", k(5), {5, 5, 5, 5}},
      {"variable", x, {7, -3, 11, kMin}},
      {"x + 2", fold(std::type_identity<TVEF_MathAdd>{}, x, k(2)), {9, -1, 13, kMin + 2}},
      {"2 - x", fold(std::type_identity<TVEF_MathSub>{}, k(2), x), {-5, 5, -9, kMin + 2}},
      {"x * x", fold(std::type_identity<TVEF_MathMul>{}, x, x), {49, 9, 121, 0}},
      {"x / -1", fold(std::type_identity<TVEF_MathDiv>{}, x, k(-1)), {-7, 3, -11, kMin}},
      {"(x + 1) * 3", fold(std::type_identity<TVEF_MathMul>{}, fold(std::type_identity<TVEF_MathAdd>{}, x, k(1)), k(3)), {24, -6, 36, kMin + 3}},
  };
  for (const auto& c : cases) {
    auto* variable = Add<TVEF_IntVariable>();
    auto* target = Add<TVEF_IntVariable>();
    // `variable` is the x that the builders read.
    const TSource source = c.build(*this, variable);
    auto* set = With<TVEF_SetVariable>({nullptr, target}, 1);
    Link(source.first, source.second, set, 1);
    Update();
    // The same graph runs once per x; per the comment above, the first run pulls and the later
    // ones read through the plan, and every run must give the pulled result.
    for (std::size_t i = 0; i < std::size(xs); ++i) {
      variable->Stored(Context).SetInt(xs[i]);
      Run(set);
      EXPECT_EQ(target->Stored(Context).AsInt(), c.expected[i]) << c.name << " run " << i;
    }
    // Clearing the nodes and the context's stored values keeps one case's variables from affecting
    // the next.
    Graph.Nodes.Clear();
    Context.Variables.Clear();
  }
  // A planned Div raises on a divisor of 0 as the pull does, leaving the target.
  auto* divisor = Add<TVEF_IntVariable>();
  auto* target = Add<TVEF_IntVariable>();
  // The divisor is the variable read by x, so 6 / x is planned from the same fold builder.
  auto* set = With<TVEF_SetVariable>({fold(std::type_identity<TVEF_MathDiv>{}, k(6), x)(*this, divisor).first, target}, 1);
  Update();
  for (const std::int64_t d : {1, 2, 3}) {
    divisor->Stored(Context).SetInt(d);
    Run(set);
  }
  // 6 / 1, 6 / 2 and 6 / 3 ran in turn; the last stored value is 2.
  ASSERT_EQ(target->Stored(Context).AsInt(), 2);
  divisor->Stored(Context).SetInt(0);
  // A divisor of 0 must throw from the planned division too, not only from a pull.
  EXPECT_THROW(Run(set), EVEDivByZero);
  EXPECT_EQ(target->Stored(Context).AsInt(), 2);
}

// Links and stored values changed between `Process` calls must take effect in the next run.
// Traced: x gets 1 and then 2; linking Changed adds one counted run; unlinking it adds none;
// retargeting the Set to y writes 4 to y and leaves x at 3; clearing the entries makes x read 0; a
// new id for y stores 6 under the new key.
TEST_F(FlowNodesTest, VariableLinksAndEntriesChangedBetweenProcessCallsAreFollowedAtOnce) {
  auto* x = Add<TVEF_IntVariable>();
  auto* y = Add<TVEF_IntVariable>();
  auto* value = Add<TVEF_IntConstant>();
  auto* set = With<TVEF_SetVariable>({value, x}, 1);
  auto* get = With<TVEF_GetVariable>({x});
  auto* changed = Add<TVEF_TestCounter>("changed");
  Update();
  // Input 2 of the Set, the variable reference, which the retarget step relinks.
  TVEFlowNodePoint& target = *set->Inputs.Items(2);
  // Holds y's key from before its id changed, to check the old entry afterwards.
  std::string yKey;
  // Each step writes its number after the one before has run over what it left.
  const struct {
    const char* step;
    std::function<void()> change;
    std::int64_t x, y, changedRuns;
  } steps[] = {
      {"written", [] {}, 1, 0, 0},
      {"Changed linked", [&] { Link(get, 0, changed, 0); }, 2, 0, 1},
      {"Changed unlinked", [&] { UnlinkFlowPoint(*get->Outputs.Items(0)); }, 3, 0, 1},
      {"variable retargeted", [&] { UnlinkFlowPoint(target), Link(y, 0, set, 2); }, 3, 4, 1},
      {"entries cleared", [&] { Context.Variables.Clear(); }, 0, 5, 1},
      {"id changed", [&] { yKey = VEUniqueID::ToString(y->Id), VEUniqueID::CreateNew(y->Id); }, 0, 6, 1},
  };
  std::int32_t v = 0;
  for (const auto& c : steps) {
    c.change();
    // Each run writes the next number, 1 to 6, so every check can see which run wrote a value.
    value->IntValue = ++v;
    Run(set);
    EXPECT_EQ(x->Stored(Context).AsInt(), c.x) << c.step;
    EXPECT_EQ(y->Stored(Context).AsInt(), c.y) << c.step;
    EXPECT_EQ(changed->Count, c.changedRuns) << c.step;
  }
  // The entry of the id y had keeps what was written under it.
  EXPECT_EQ(Context.Variables.Value(yKey).AsInt(), 5);
  // The new id starts a separate entry, which receives the 6.
  EXPECT_EQ(Context.Variables.Value(VEUniqueID::ToString(y->Id)).AsInt(), 6);
}

// A loop from 1 to 4 whose body runs an action and then sets sum = sum +
// Index; the action changes the graph in the second turn, so what the step
// read ahead (links, the variable's entry, the fold's types) must be read
// anew within the same Process. A stale reading would touch freed nodes or
// entries (AddressSanitizer) or give another sum.
TEST_F(FlowNodesTest, ChangesMadeByANodeWhileTheGraphRunsAreFollowedInTheNextStep) {
  // The nodes of one loop graph, kept so that each change can reach them.
  struct TLoop {
    TVEF_IntVariable* Sum;
    TVEF_IntConstant* Stop;
    TVEFlowNode* Get;
    TVEFlowNode* Add;
    TVEFlowNode* Set;
    TVEFlowNode* Loop;
  };
  // Reads the sum variable's stored value; used by the cases that check the sum.
  const auto sum = [](FlowNodesTest& t, TLoop& l) { return l.Sum->Stored(t.Context).AsInt(); };
  const struct {
    const char* name;
    std::function<void(FlowNodesTest&, TLoop&)> change;
    // The value read after the run: the sum, or what the change names.
    std::function<std::int64_t(FlowNodesTest&, TLoop&)> result;
    std::int64_t expected;
    // The turn that changes the graph: by the third, the turns before ran
    // with what the step planned, unchanged.
    std::int32_t turn = 2;
  } cases[] = {
      {"nothing changed", [](auto&, auto&) {}, [](auto& t, auto& l) { return l.Sum->Stored(t.Context).AsInt(); }, 10},
      {"fold removed", [](auto& t, auto& l) { t.Graph.Nodes.Remove(l.Add); },
       [](auto& t, auto& l) { return l.Sum->Stored(t.Context).AsInt(); }, 1},
      {"entries cleared", [](auto& t, auto&) { t.Context.Variables.Clear(); },
       [](auto& t, auto& l) { return l.Sum->Stored(t.Context).AsInt(); }, 9},
      {"stop lowered", [](auto&, auto& l) { l.Stop->IntValue = 2; },
       [](auto& t, auto& l) { return l.Sum->Stored(t.Context).AsInt(); }, 3},
      {"written variable relinked",
       [](auto& t, auto& l) {
         // Set now writes a new variable y. Turn 1 left the sum at 1, so turns 2 to 4 write 1 + 2,
         // 1 + 3 and finally 1 + 4 = 5 into y.
         UnlinkFlowPoint(*l.Set->Inputs.Items(2));
         Link(t.template Add<TVEF_IntVariable>("y"), 0, l.Set, 2);
       },
       [](auto& t, auto&) {
         for (TVEFlowNode* node : t.Graph.Nodes)
           if (node->Title == "y") return static_cast<TVEF_IntVariable*>(node)->Stored(t.Context).AsInt();
         return std::int64_t{-1};
       },
       1 + 4},
      {"variable retyped to Float",
       [](auto& t, auto& l) {
         // The sum variable is replaced by a Float one from turn 2 on, so the Float variable ends
         // with 2 + 3 + 4 = 9, computed in Float.
         t.Graph.Nodes.Remove(l.Sum);
         auto* real = t.template Add<TVEF_FloatVariable>("real");
         Link(real, 0, l.Get, 0);
         Link(real, 0, l.Set, 2);
         // Retypes the fold for the Float variable while the loop is running.
         t.Update();
       },
       [](auto& t, auto&) {
         for (TVEFlowNode* node : t.Graph.Nodes)
           if (node->Title == "real") {
             const TVEProperty& stored = static_cast<TVEF_FloatVariable*>(node)->Stored(t.Context);
             // -1 if the stored value did not become a Float.
             return stored.ValueType() == ptFloat ? static_cast<std::int64_t>(stored.AsFloat()) : -1;
           }
         return std::int64_t{-1};
       },
       2 + 3 + 4},
      // The links a step takes from its plan (the loop's body and step, the
      // written node's output) must be the ones the graph has now.
      {"body unlinked", [](auto&, auto& l) { UnlinkFlowPoint(*l.Loop->Outputs.Items(1)); }, sum, 1 + 2 + 3, 3},
      {"step linked", [](auto& t, auto& l) { Link(t.Int(2), 0, l.Loop, 3); }, sum, 1 + 2 + 3, 3},
      {"written node's output linked",
       [](auto& t, auto& l) { Link(l.Set, 0, t.template Add<TVEF_TestCounter>("after"), 0); },
       [](auto& t, auto&) {
         for (TVEFlowNode* node : t.Graph.Nodes)
           if (node->Title == "after") return static_cast<TVEF_TestCounter*>(node)->Count;
         // -1 if the "after" node was not found.
         return std::int64_t{-1};
       },
       2, 3},
  };
  // Expected sums, with the action running before the Set in each turn: no change gives 1+2+3+4 =
  // 10; removing the fold at turn 2 leaves the 1 of turn 1; clearing the entries at turn 2 gives
  // 2+3+4 = 9; lowering the stop to 2 ends after 1+2 = 3.
  for (const auto& c : cases) {
    TLoop l{};
    l.Sum = Add<TVEF_IntVariable>();
    l.Stop = static_cast<TVEF_IntConstant*>(Int(4));
    // Start 1 and stop 4 feed inputs 1 and 2; input 3, the step, is left unlinked.
    auto* loop = With<TVEF_ForLoopAscending>({Int(1), l.Stop}, 1);
    l.Loop = loop;
    auto* action = Add<TVEF_TestAction>();
    l.Get = With<TVEF_GetVariable>({l.Sum});
    l.Add = Add<TVEF_MathAdd>();
    // Output 1 of Get is the sum; output 2 of the loop is the index.
    Link(l.Get, 1, l.Add, 0);
    Link(loop, 2, l.Add, 1);
    l.Set = With<TVEF_SetVariable>({l.Add, l.Sum}, 1);
    // Loop output 1 is the body: the action runs first and then fires the Set.
    Link(loop, 1, action, 0);
    Link(action, 0, l.Set, 0);
    Update();
    // The action captures the loop nodes by reference, so `c.change` can alter the graph from
    // inside a turn.
    action->Action = [&](std::int32_t turn) {
      if (turn == c.turn) c.change(*this, l);
    };
    Run(loop);
    EXPECT_EQ(c.result(*this, l), c.expected) << c.name;
    // No work is left queued: the whole loop ran within the one `Process` of `Run`.
    EXPECT_EQ(Context.ReadyCount(), 0) << c.name;
    // Stops the context before its variables and the graph's nodes are cleared for the next case.
    Context.Stop();
    Context.Variables.Clear();
    Graph.Nodes.Clear();
  }
}

// One validation object is reused, and each `Validate` overwrites its message: Get without a
// variable, Set without a new value, Set with a value but no variable, and then no issue once both
// are linked.
TEST_F(FlowNodesTest, ValidationAndCaptions) {
  auto* variable = Add<TVEF_FloatVariable>();
  variable->Name = "speed";
  auto* get = Add<TVEF_GetVariable>();
  auto* set = Add<TVEF_SetVariable>();
  TVEFlowValidation v;
  get->Validate(v);
  EXPECT_TRUE(v.HasIssue);
  EXPECT_EQ(v.Message, "No variable reference");
  // With nothing linked, the missing new value is reported before the missing variable.
  set->Validate(v);
  EXPECT_EQ(v.Message, "No new value: variable will not be changed");
  Link(Float(1), 0, set, 1);
  set->Validate(v);
  EXPECT_EQ(v.Message, "No variable reference");
  Link(variable, 0, set, 2);
  Link(variable, 0, get, 0);
  set->Validate(v);
  EXPECT_FALSE(v.HasIssue);
  get->Validate(v);
  EXPECT_FALSE(v.HasIssue);
  EXPECT_EQ(get->GetCaption(), "Get speed");
  EXPECT_EQ(variable->GetCaption(), "speed");

  auto* i = Add<TVEF_IntConstant>();
  i->IntValue = 5;
  auto* f = Add<TVEF_FloatConstant>();
  f->FloatValue = 1.5f;
  auto* b = Add<TVEF_BoolConstant>();
  b->BoolValue = true;
  auto* v2 = Add<TVEF_Vec2Constant>();
  v2->Vec2Value = {1, -2.25f};
  EXPECT_EQ(i->GetCaption(), "Int [5]");
  // Float captions show three decimals; the Vec2 caption below shows one, with -2.25 appearing as
  // -2.3.
  EXPECT_EQ(f->GetCaption(), "Float [1.500]");
  EXPECT_EQ(b->GetCaption(), "Boolean [true]");
  EXPECT_EQ(v2->GetCaption(), "[1.0 -2.3]");
  // A class-type constant with no class set has an empty caption.
  EXPECT_EQ(Add<TVEF_ClassDefConstant>()->GetCaption(), "");
}

// --- control nodes -----------------------------------------------------------------------------

TEST_F(FlowNodesTest, ControlNodeEdgeCases) {
  // Each case builds a graph, runs its start node once, and compares the trace of record nodes in
  // the order they ran.
  struct Case {
    const char* name;
    // Builds the graph and answers the node to execute.
    std::function<TVEFlowNode*(FlowNodesTest&)> build;
    std::vector<std::string> trace;
  };
  // Adds a record node on `from`'s output; when `value` is given, its output feeds the record's
  // input 1, so the trace shows "title=value".
  const auto record = [](FlowNodesTest& t, TVEFlowNode* from, std::int32_t output, const char* title,
                         TVEFlowNode* value = nullptr, std::int32_t valueOutput = 0) {
    auto* r = t.Add<TVEF_TestRecord>(title);
    Link(from, output, r, 0);
    if (value) Link(value, valueOutput, r, 1);
    return r;
  };
  // Start, stop and step feed loop inputs 1, 2 and 3 (stop and step are optional); output 1 is the
  // body, which records the index from output 2, and output 0 records "done".
  const auto loop = [record](FlowNodesTest& t, TVEFlowNode* node, std::int32_t start, const std::int32_t* stop,
                             const std::int32_t* step) {
    Link(t.Int(start), 0, node, 1);
    if (stop) Link(t.Int(*stop), 0, node, 2);
    if (step) Link(t.Int(*step), 0, node, 3);
    record(t, node, 1, "i", node, 2);
    record(t, node, 0, "done");
    return node;
  };
  // Static locals can be used by address inside the case lambdas without being captured; `top` is
  // the largest int32.
  static const std::int32_t one = 1, two = 2, three = 3, zero = 0, top = 2147483647;
  const Case cases[] = {
      {"sequence finishes step 1 first",
       [record](auto& t) {
         auto* s = t.template Add<TVEF_Sequence>();
         // The chain s1 then s1b on step 1 must finish before step 2 starts.
         record(t, record(t, s, 0, "s1"), 0, "s1b");
         for (int i = 1; i < 4; ++i) record(t, s, i, i == 1 ? "s2" : (i == 2 ? "s3" : "s4"));
         return s;
       },
       {"s1", "s1b", "s2", "s3", "s4"}},
      {"if runs the branch first",
       [record](auto& t) {
         auto* n = t.template With<TVEF_If>({t.Bool(true)}, 1);
         record(t, record(t, n, 1, "true"), 0, "true2");
         record(t, n, 2, "false");
         record(t, n, 0, "after");
         return n;
       },
       {"true", "true2", "after"}},
      {"while counts within one process",
       [record](auto& t) {
         auto* v = t.template Add<TVEF_IntVariable>();
         auto* get = t.template With<TVEF_GetVariable>({v});
         auto* less = t.template Add<TVEF_Compare>();
         Link(get, 1, less, 0);
         Link(t.Int(3), 0, less, 1);
         auto* w = t.template Add<TVEF_FlowWhile>();
         // Output 4 of Compare is "<", so the loop continues while v < 3: v becomes 1, 2 and 3,
         // and then "done".
         Link(less, 4, w, 1);
         auto* add = t.template Add<TVEF_MathAdd>();
         Link(get, 1, add, 0);
         Link(t.Int(1), 0, add, 1);
         auto* set = t.template With<TVEF_SetVariable>({add, v}, 1);
         Link(w, 1, set, 0);
         auto* get2 = t.template With<TVEF_GetVariable>({v});
         record(t, set, 0, "v", get2, 1);
         record(t, w, 0, "done");
         return w;
       },
       {"v=1", "v=2", "v=3", "done"}},
      {"repeat runs once when until is true",
       [record](auto& t) {
         auto* n = t.template With<TVEF_FlowRepeat>({t.Bool(true)}, 1);
         record(t, n, 1, "body");
         record(t, n, 0, "done");
         return n;
       },
       {"body", "done"}},
      {"for 1 to 3", [loop](auto& t) { return loop(t, t.template Add<TVEF_ForLoopAscending>(), 1, &three, nullptr); },
       {"i=1", "i=2", "i=3", "done"}},
      {"for 3 to 1 ascending", [loop](auto& t) { return loop(t, t.template Add<TVEF_ForLoopAscending>(), 3, &one, nullptr); },
       {"done"}},
      {"for 3 down to 1 by 2",
       [loop](auto& t) { return loop(t, t.template Add<TVEF_ForLoopDescending>(), 3, &one, &two); },
       {"i=3", "i=1", "done"}},
      {"for without stop", [loop](auto& t) { return loop(t, t.template Add<TVEF_ForLoopAscending>(), 1, nullptr, nullptr); },
       {"done"}},
      {"for with step 0 ends", [loop](auto& t) { return loop(t, t.template Add<TVEF_ForLoopAscending>(), 1, &three, &zero); },
       {"i=1", "done"}},
      {"for to the top of the range",
       [loop](auto& t) { return loop(t, t.template Add<TVEF_ForLoopAscending>(), 2147483646, &top, nullptr); },
       {"i=2147483646", "i=2147483647", "done"}},
      {"compare 2 and 5 fires <",
       [record](auto& t) {
         auto* n = t.template With<TVEF_FlowCompare>({t.Int(2), t.Int(5)}, 1);
         record(t, n, 0, ">");
         record(t, n, 1, "=");
         record(t, n, 2, "<");
         return n;
       },
       {"<"}},
      {"branch false",
       [record](auto& t) {
         auto* n = t.template With<TVEF_Branch>({t.Bool(false)}, 1);
         record(t, n, 0, "true");
         record(t, n, 1, "false");
         return n;
       },
       {"false"}},
  };
  // Cases share the fixture: the graph, the queue and the trace are reset before each one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph.Nodes.Clear();
    // `Stop` drops work still queued by the case before.
    Context.Stop();
    FlowTestTrace().clear();
    TVEFlowNode* start = c.build(*this);
    Update();
    // Expected results: for 1 to 3 runs 1, 2, 3; an ascending loop from 3 to 1 runs no body;
    // descending from 3 to 1 by 2 runs 3 and 1; no stop runs no body; step 0 runs its first index
    // once; 2147483646 to the int32 top runs both and ends without wrapping.
    Run(start);
    EXPECT_EQ(FlowTestTrace(), c.trace);
    // Loops forget their counters when they end.
    EXPECT_EQ(Context.NodeDataCount(), 0u);
  }
  // All the cases together leave exactly one log entry with this prefix.
  const std::vector<std::string> log = testing::CapturedLog::Get().Take();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("2|Flow|"), std::string::npos) << log[0];
}

// With `MaxItemsPerProcess` set to 1, 2 or 3, a frame ends in the middle of the loop and the
// remaining items run in later `Process` calls; each index must run exactly once, in order,
// followed by "done".
TEST_F(FlowNodesTest, ForLoopCutByTheFrameLimitRunsEveryIndexOnce) {
  // Frames that end between the loop's items leave the rest for the next
  // ones; with a limit of 1, 2 and 3 items each cut falls on another item.
  for (const std::int32_t limit : {1, 2, 3}) {
    SCOPED_TRACE(limit);
    Graph.Nodes.Clear();
    Context.Stop();
    FlowTestTrace().clear();
    auto* loop = With<TVEF_ForLoopAscending>({Int(1), Int(4)}, 1);
    auto* body = Add<TVEF_TestRecord>("i");
    Link(loop, 1, body, 0);
    Link(loop, 2, body, 1);
    auto* done = Add<TVEF_TestRecord>("done");
    Link(loop, 0, done, 0);
    Update();
    Context.MaxItemsPerProcess = limit;
    Context.Reenter(loop, 0);
    std::int32_t frames = 0;
    // Capped at 100 frames, so a loop that never drains fails the checks rather than hanging the
    // test.
    for (; Context.ReadyCount() > 0 && frames < 100; ++frames) Context.Process(Timer);
    EXPECT_EQ(FlowTestTrace(), (std::vector<std::string>{"i=1", "i=2", "i=3", "i=4", "done"}));
    EXPECT_GT(frames, 1);
    EXPECT_EQ(Context.NodeDataCount(), 0u);
    // One log entry per frame that stopped at the limit, that is every frame but the last.
    EXPECT_EQ(testing::CapturedLog::Get().Take().size(), static_cast<std::size_t>(frames - 1));
  }
}

// A Delay of 0 does not fire in the `Process` that executed it; its output 1 fires in the next
// one.
TEST_F(FlowNodesTest, DelayOfZeroFiresInTheNextProcess) {
  auto* delay = With<TVEF_Delay>({Float(0)}, 1);
  auto* done = Add<TVEF_TestRecord>("done");
  Link(delay, 1, done, 0);
  Run(delay);
  EXPECT_TRUE(FlowTestTrace().empty());
  Context.Process(Timer);
  EXPECT_EQ(FlowTestTrace(), std::vector<std::string>{"done"});
}

// The text logged for each value type, using the converter's decimal separator, which is set to
// "," here (1.5 is logged as "1,5") and restored afterwards. A pointer is logged in hex, true as
// "True", and the name of a missing object as empty text.
TEST_F(FlowNodesTest, DebugOutputLogsTheValueText) {
  const std::string separator = TVEConverter::DecimalSeparator();
  TVEConverter::SetDecimalSeparator(",");
  auto* pointer = Add<TVEF_TestPointer>();
  pointer->Pointer = reinterpret_cast<void*>(std::uintptr_t{0x1A2B});
  for (TVEFlowNode* source : {static_cast<TVEFlowNode*>(pointer), Float(1.5f), Float(0.1f), Int(-4), Bool(true),
                              Text("hi"), static_cast<TVEFlowNode*>(Add<TVEF_ObjectGetName>())})
    Run(With<TVEF_DebugOutput>({source}, 1));
  // Restored before the checks, so a failed check cannot leave "," in place for other tests.
  TVEConverter::SetDecimalSeparator(separator);
  EXPECT_EQ(testing::CapturedLog::Get().Take(),
            (std::vector<std::string>{"1|Flow Debug|Pointer ($00001A2B)", "1|Flow Debug|1,5", "1|Flow Debug|0,1",
                                      "1|Flow Debug|-4", "1|Flow Debug|True", "1|Flow Debug|hi", "1|Flow Debug|"}));
}

// --- object and state nodes on a small level ---------------------------------------------------

class FlowLevelNodesTest : public FlowNodesTest {
 protected:
  // Each test gets an object named "door" under the level's geometry and an unnamed child below
  // it; the context gets the engine so that object nodes can resolve them.
  void SetUp() override {
    FlowNodesTest::SetUp();
    Context.EngineData = &Engine;
    Object = new TVELObject(&Engine);
    Object->SetName("door");
    Object->SetParent(&Level.Geometry());
    Child = new TVELObject(&Engine);
    Child->SetParent(Object);
  }
  // A constant that refers to the object by its GUID, which is how object nodes find it in the
  // level.
  TVEFlowNode* ObjectOf(TVELObject* object) {
    auto* c = Add<TVEF_ObjectConstant>();
    c->Guid = object->GUID();
    return c;
  }

  TVEEngineData Engine{nullptr, true};
  TVELevel Level{&Engine};
  TVELObject* Object = nullptr;
  TVELObject* Child = nullptr;
};

// Object nodes act on the real object: the name, visibility set and toggled, a translation and its
// reset, and a material.
TEST_F(FlowLevelNodesTest, ObjectNodesChangeTheObject) {
  TVEFlowData r;
  With<TVEF_ObjectGetName>({ObjectOf(Object)})->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsString(), "door");

  Run(With<TVEF_ObjectSetVisible>({ObjectOf(Object), Bool(false)}, 1));
  EXPECT_FALSE(Object->GetVisible());
  Run(With<TVEF_ObjectToggleVisible>({ObjectOf(Object)}, 1));
  EXPECT_TRUE(Object->GetVisible());
  With<TVEF_ObjectGetVisible>({ObjectOf(Object)})->ComputeOutput(0, r, &Context);
  EXPECT_TRUE(r.AsBool());

  const TGLVectorf3 before = Object->CurrentPosition();
  // Translate adds (1, 2, 3) to the position; Reset Translate brings it back to where it started.
  Run(With<TVEF_ObjectTranslate>({ObjectOf(Object), Vec3({1, 2, 3})}, 1));
  auto* position = With<TVEF_ObjectGetPosition>({ObjectOf(Object)});
  position->ComputeOutput(0, r, &Context);
  EXPECT_FLOAT_EQ(r.AsVec3().x, before.x + 1);
  EXPECT_FLOAT_EQ(r.AsVec3().z, before.z + 3);
  Run(With<TVEF_ObjectResetTranslate>({ObjectOf(Object)}, 1));
  position->ComputeOutput(0, r, &Context);
  EXPECT_FLOAT_EQ(r.AsVec3().x, before.x);
  EXPECT_FLOAT_EQ(r.AsVec3().z, before.z);

  TVEMaterial* steel = Engine.Material().Add("steel");
  ASSERT_NE(steel, nullptr);
  // With the third input true, the child gets the material too, as the read from `Child` shows.
  Run(With<TVEF_ObjectSetMaterial>({ObjectOf(Object), Text("steel"), Bool(true)}, 1));
  With<TVEF_ObjectGetMaterial>({ObjectOf(Child)})->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsString(), "steel");
}

// Set with its third input false changes only the object itself; Toggle with true flips both the
// object and its child, so the object goes from false to true and the child from true to false.
TEST_F(FlowLevelNodesTest, ShaderPropertySwitchesRecursiveAndNot) {
  for (TVELObject* o : {Object, Child}) {
    auto glow = std::make_unique<TVEShaderFloat>();
    glow->VariableName = "glow";
    o->Vertice.ShaderProperties().Add(std::move(glow));
  }
  const auto enabled = [](TVELObject* o) { return o->Vertice.ShaderProperties().Items("glow")->Enabled; };
  auto* set = With<TVEF_ObjectSetShaderPropertyActive>({ObjectOf(Object), Text("glow"), Bool(false)}, 1);
  EXPECT_EQ(set->GetCaption(), "Set glow active");
  Run(set);
  EXPECT_FALSE(enabled(Object));
  EXPECT_TRUE(enabled(Child));
  Run(With<TVEF_ObjectToggleShaderPropertyActive>({ObjectOf(Object), Text("glow"), Bool(true)}, 1));
  EXPECT_TRUE(enabled(Object));
  EXPECT_FALSE(enabled(Child));
  TVEFlowData r;
  With<TVEF_ObjectGetShaderPropertyActive>({ObjectOf(Child), Text("glow")})->ComputeOutput(0, r, &Context);
  EXPECT_FALSE(r.AsBool());
}

// An object constant saved and reloaded still finds the object by GUID; an object variable stores
// the GUID as text and reads the same object back.
TEST_F(FlowLevelNodesTest, ObjectConstantAndVariableFindTheirObjectAfterReload) {
  ObjectOf(Object);
  TVEFlowGraph loaded;
  Load(loaded, Save(Graph));
  TVEFlowData r;
  loaded.Nodes.Items(0)->ComputeOutput(0, r, &Context);
  EXPECT_EQ(FlowLevelObject(r), Object);

  auto* variable = Add<TVEF_ObjectVariable>();
  EXPECT_TRUE(variable->WriteVariable(r, &Context));
  // Writing the same object again reports no change.
  EXPECT_FALSE(variable->WriteVariable(r, &Context));
  EXPECT_EQ(variable->Stored(Context).AsString(), VEUniqueID::ToString(Object->GUID()));
  TVEFlowData read;
  variable->ComputeOutput(0, read, &Context);
  EXPECT_EQ(FlowLevelObject(read), Object);
}

// State nodes read the context, its owner and the engine timer; a broadcast reaches a listening
// handler in another component's graph, which runs on that instance's next `Process`; Get Flow
// Class searches the current owner's instances for the class.
TEST_F(FlowLevelNodesTest, StateNodesAndBroadcast) {
  TVEFlowComponent owner(&Engine);
  Context.Owner = &owner;
  TVEFlowData r;
  Add<TVEF_StateGetSelf>()->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsPointer(), &Context);
  Add<TVEF_StateOwnerObject>()->ComputeOutput(0, r, &Context);
  // The owner is returned as a `TVEComponentObject` pointer.
  EXPECT_EQ(r.AsPointer(), static_cast<TVEComponentObject*>(&owner));
  Engine.PerfTimer().Scale = 2.5;
  Add<TVEF_StateGetTimeScale>()->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsFloat(), 2.5f);
  auto* time = Add<TVEF_StateGetTime>();
  time->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsFloat(), static_cast<float>(Engine.PerfTimer().GetDeltaTime()));
  // Output 0 is the timer's delta time and output 1 its total time.
  time->ComputeOutput(1, r, &Context);
  EXPECT_EQ(r.AsFloat(), static_cast<float>(Engine.PerfTimer().TotalTime()));

  // A listening handler of another component's graph hears the broadcast.
  TVEFlowGraph listener;
  auto* handler = listener.Nodes.Add(NewFlowNode<TVEF_CustomEvent>());
  handler->Name = "Open";
  handler->IsMessageListener = true;
  auto* counter = listener.Nodes.Add(NewFlowNode<TVEF_TestCounter>());
  Link(handler, 0, counter, 0);
  TVEFlowComponent other(&Engine);
  TVEFlowGraphInstance* instance = other.AddGraphInstance(listener);
  auto* broadcast = Add<TVEF_ObjectBroadcastEvent>();
  broadcast->Message = "Open";
  EXPECT_EQ(broadcast->GetCaption(), "Broadcast Open");
  Run(broadcast);
  // The handler runs when the listening instance is processed, not when the broadcast runs.
  instance->Process(Timer);
  EXPECT_EQ(counter->Count, 1);

  // "Get Flow Class" finds the instance of that class on the owner.
  auto* type = Add<TVEF_ClassDefConstant>();
  type->Guid = listener.Id;
  auto* getFlow = With<TVEF_ObjectGetFlow>({type});
  // `other` holds an instance of the listener class, so the lookup finds that instance's context.
  Context.Owner = &other;
  getFlow->ComputeOutput(0, r, &Context);
  EXPECT_EQ(r.AsPointer(), instance->Context.get());
  Context.Owner = &owner;
  getFlow->ComputeOutput(0, r, &Context);
  // `owner` has no instance of that class, so the result is null.
  EXPECT_EQ(r.AsPointer(), nullptr);
}

// The numbers the script methods of the "Send Event" test recorded, in call order.
std::vector<std::int32_t> gDoorCalls;

// Binds the native `Rec` only when the program being loaded declares the FlowDoor unit; `Rec`
// appends its argument to `gDoorCalls`.
void BindFlowDoor(TQelRunAccess& a) {
  if (!a.HasUnit(u"FlowDoor")) return;
  a.SetMethod(u"Rec", u"FlowDoor",
              a.Image().AddRoutine(QelNative(+[](std::int32_t v) { gDoorCalls.push_back(v); })));
}

// Class Game.TDoor: OnOpen records 7, OnShut 8, its Destroy 9.
std::string DoorProgram() {
  // Registers the binder before the image is built and loaded.
  RegisterTestUnit(u"FlowDoor", BindFlowDoor);
  TQelImageBuilder b;
  b.Emit(ocNop);
  b.Emit(ocNop);
  const std::int32_t recCode = b.Here();
  const std::int32_t rec = b.AddNativeStub(u"Rec", u"FlowDoor", Kinds({qvInteger}));
  b.AddClass(u"TObject", u"System", 8);
  b.AddClass(u"TDoor", u"Game", 8, "System.TObject");
  // Each method pushes its number, calls the `Rec` stub and returns, so calling it appends that
  // number to `gDoorCalls`.
  const auto method = [&](std::u16string name, std::u16string unit, std::int32_t v) {
    const std::int32_t code = b.Here();
    auto after = b.NewLabel();
    b.Emit(ocPushIntA, v);
    b.EmitJump(ocPushReturn, after, rec + 1);
    b.Emit(ocJumpA, recCode);
    b.Bind(after);
    b.Emit(ocPopA);
    b.Emit(ocReturn);
    b.AddMethod(std::move(name), std::move(unit), code, std::string(1, static_cast<char>(qvObject)), 0);
  };
  method(u"TObject.Destroy", u"System", 9);
  method(u"TDoor.OnOpen", u"Game", 7);
  method(u"TDoor.OnShut", u"Game", 8);
  const std::int32_t init = b.Here();
  b.Emit(ocJumpA, 1);
  const std::int32_t fin = b.Here();
  b.Emit(ocJumpA, 1);
  b.SetEntries(init, 0, fin);
  return b.Build();
}

// Send Event calls the script method with the message's name on the target's script components:
// the object's `OnOpen` records 7; with no target, the owner's `OnShut` records 8; destroying the
// components calls `Destroy`, which records 9.
TEST_F(FlowLevelNodesTest, SendEventReachesTheTargetsScriptComponents) {
  TVEScript script;
  TMemoryStream program(DoorProgram());
  script.LoadFromStream(program);
  auto door = std::make_unique<TVEScriptComponent>();
  door->SetScriptClass("Game.TDoor");
  Object->Components()->AddNoCheck(std::move(door));
  // Creates the script instance of `Game.TDoor` from the loaded program.
  Object->Components()->InitializeComponent(&script, nullptr);
  gDoorCalls.clear();

  const auto send = [&](const char* message, TVEFlowNode* target) {
    // With no target, input 1 is left unlinked.
    auto* node = target ? With<TVEF_ObjectSendEvent>({target}, 1) : Add<TVEF_ObjectSendEvent>();
    node->Message = message;
    Run(node);
  };
  send("OnOpen", ObjectOf(Object));
  EXPECT_EQ(gDoorCalls, (std::vector<std::int32_t>{7}));
  // The child has no components; a name the class lacks and an empty message reach nothing.
  send("OnOpen", ObjectOf(Child));
  send("OnMissing", ObjectOf(Object));
  send("", ObjectOf(Object));
  EXPECT_EQ(gDoorCalls, (std::vector<std::int32_t>{7}));
  // Without a target the message goes to the owner of the running graph.
  Context.Owner = Object;
  send("OnShut", nullptr);
  EXPECT_EQ(gDoorCalls, (std::vector<std::int32_t>{7, 8}));
  Context.Owner = nullptr;
  // The instance goes before the script that made it.
  Object->Components()->DestroyComponent();
  EXPECT_EQ(gDoorCalls, (std::vector<std::int32_t>{7, 8, 9}));
}

// --- events and classes ------------------------------------------------------------------------

TEST_F(FlowNodesTest, EventBindingsCallsAndUnbinding) {
  // Bind, Unbind, Unbind All and Call act on an event definition named "Opened". Binding twice
  // makes a call run the handler twice, each Unbind removes one binding, and Unbind All also
  // removes bindings made by another context.
  auto* definition = Add<TVEF_EventDefinition>();
  definition->Name = "Opened";
  const auto handlerFor = [&](const char* title) {
    auto* handler = Add<TVEF_CustomEvent>();
    Link(handler, 0, Add<TVEF_TestRecord>(title), 0);
    return handler;
  };
  // Links the definition to input 1 of a modifying node and the handler's output 1 to its input 2.
  const auto modify = [&](auto* node, TVEF_CustomEvent* handler) {
    Link(definition, 0, node, 1);
    Link(handler, 1, node, 2);
    return node;
  };
  auto* h1 = handlerFor("h1");
  auto* h2 = handlerFor("h2");
  auto* bind1 = modify(Add<TVEF_EventBind>(), h1);
  auto* bind2 = modify(Add<TVEF_EventBind>(), h2);
  auto* unbind1 = modify(Add<TVEF_EventUnbind>(), h1);
  auto* unbindAll = Add<TVEF_EventUnbindAll>();
  Link(definition, 0, unbindAll, 1);
  auto* call = Add<TVEF_EventCall>();
  Link(definition, 0, call, 1);
  Update();
  EXPECT_EQ(bind1->GetCaption(), "Bind Opened");
  EXPECT_EQ(call->GetCaption(), "Call Opened");
  EXPECT_EQ(h1->GetCaption(), "Opened");

  // Runs a node and returns only the records it produced.
  const auto step = [&](TVEFlowNode* node) {
    FlowTestTrace().clear();
    Run(node);
    return FlowTestTrace();
  };
  using Trace = std::vector<std::string>;
  EXPECT_EQ(step(call), Trace{});
  step(bind1);
  EXPECT_EQ(step(call), Trace{"h1"});
  step(unbind1);
  EXPECT_EQ(step(call), Trace{});
  step(bind1);
  step(bind1);
  EXPECT_EQ(step(call), (Trace{"h1", "h1"}));
  step(unbind1);
  step(unbind1);
  step(bind1);
  step(bind2);
  EXPECT_EQ(step(call), (Trace{"h1", "h2"}));

  // Unbind All also takes the bindings another context made.
  TVEFlowRunContext other;
  other.ClassDefinition = &Graph.GetClassDefinition();
  TVEFlowEvent* event = GetOrCreateFlowEvent(*definition, Context);
  // A binding made in another context, added straight to the event's handler list.
  AddFlowEventHandler(event->Handlers, h2->Id, &other);
  step(unbindAll);
  EXPECT_EQ(event->Handlers.Count(), 0);
  EXPECT_EQ(step(call), Trace{});
}

// `SendEventToGraph` accepts the message for a listening handler but does not run it at once; the
// handler's chain runs on the next `Process`.
TEST_F(FlowNodesTest, MessageListenerRunsInTheNextOrCurrentProcess) {
  auto* handler = Add<TVEF_CustomEvent>();
  handler->Name = "Open";
  handler->IsMessageListener = true;
  auto* counter = Add<TVEF_TestCounter>();
  Link(handler, 0, counter, 0);
  EXPECT_TRUE(SendEventToGraph(Graph, "Open", &Context));
  EXPECT_EQ(counter->Count, 0);
  Context.Process(Timer);
  EXPECT_EQ(counter->Count, 1);
}

// Builds a class graph "lamp.flow" in a memory package registered with the repository, so
// class-type constants can refer to it by its id.
class FlowClassNodesTest : public FlowNodesTest {
 protected:
  void SetUp() override {
    FlowNodesTest::SetUp();
    // The class: a private variable first, then public a (read-only Float),
    // b (writable Integer) and the event definition e.
    auto package = std::make_unique<TVEMemoryFlowPackage>();
    package->SetName("nodes test");
    Class = package->CreateGraph("", "lamp.flow");
    Package = FlowRepository().AddPackage(std::move(package));
    // The first variable is private, so it must not appear among the instance's members.
    Class->Nodes.Add(NewFlowNode<TVEF_IntVariable>())->Title = "private";
    auto* a = Class->Nodes.Add(NewFlowNode<TVEF_FloatVariable>());
    a->Name = "a";
    a->IsPublic = a->IsReadonly = true;
    B = Class->Nodes.Add(NewFlowNode<TVEF_IntVariable>());
    B->Name = "b";
    B->IsPublic = true;
    auto* e = Class->Nodes.Add(NewFlowNode<TVEF_EventDefinition>());
    e->Name = "e";
    e->IsPublic = true;
    Class->GetClassDefinition();
  }
  // Removes the package added in `SetUp`, so later tests do not see the class.
  void TearDown() override { FlowRepository().RemovePackage(Package); }
  // A class-type constant pointing at the class graph by id.
  TVEFlowNode* TypeOf() {
    auto* type = Add<TVEF_ClassDefConstant>();
    type->Guid = Class->Id;
    return type;
  }

  TVEFlowPackage* Package = nullptr;
  TVEFlowGraph* Class = nullptr;
  TVEF_IntVariable* B = nullptr;
};

// The Instance node has one output per public member: a read-only `a` as a Float value, a writable
// `b` as a Variable, and `e` as an Event. A Create node takes inputs for the type and for the
// writable members only, and a Set through Instance writes the created context's `b`, not this
// one's.
TEST_F(FlowClassNodesTest, InstanceExposesThePublicMembers) {
  auto* instance = With<TVEF_FlowClass>({TypeOf()});
  auto* get = Add<TVEF_GetVariable>();
  Update();
  ASSERT_EQ(instance->Outputs.Count(), 3);
  const std::pair<const char*, std::int32_t> expected[] = {{"a", fdtFloat}, {"b", fdtVariable}, {"e", fdtEvent}};
  for (std::int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(instance->Outputs.Items(i)->Name, expected[i].first);
    EXPECT_EQ(instance->Outputs.Items(i)->DataType, expected[i].second);
  }
  EXPECT_EQ(instance->GetCaption(), "lamp");
  Link(instance, 1, get, 0);
  // Linking Get to `b` gives its value output the Integer type and the caption "Get b".
  get->UpdatePointTypes();
  EXPECT_EQ(get->Outputs.Items(1)->DataType, fdtInteger);
  EXPECT_EQ(get->GetCaption(), "Get b");

  // Through "Self" a created instance's b is written and read.
  auto* create = With<TVEF_CreateFlowClassInstance>({TypeOf()});
  Update();
  // The read-only `a` has no input.
  ASSERT_EQ(create->Inputs.Count(), 3);  // Type, b, e
  EXPECT_EQ(create->GetCaption(), "New lamp");
  TVEFlowData made;
  create->ComputeOutput(0, made, &Context);
  auto* made2 = Add<TVEF_TestPointer>();
  made2->Pointer = made.AsPointer();
  // The created context is passed to the Instance node's input 1 through a pointer node.
  Link(made2, 0, instance, 1);
  auto* set = With<TVEF_SetVariable>({Int(40)}, 1);
  Link(instance, 1, set, 2);
  Update();
  Run(set);
  auto* child = static_cast<TVEFlowRunContext*>(made.AsPointer());
  EXPECT_EQ(B->Stored(*child).AsInt(), 40);
  // This context's own `b` is untouched.
  EXPECT_EQ(B->Stored(Context).AsInt(), 0);
  TVEFlowData read;
  get->ComputeOutput(1, read, &Context);
  EXPECT_EQ(read.AsInt(), 40);
}

// Each Create call makes a new context owned by the calling context; destroying the owner ends
// them, and a class variable holding one then reads nil.
TEST_F(FlowClassNodesTest, CreatedInstancesBelongToTheirCreator) {
  auto creator = std::make_unique<TVEFlowRunContext>();
  creator->ClassDefinition = &Graph.GetClassDefinition();
  auto* create = With<TVEF_CreateFlowClassInstance>({TypeOf()});
  TVEFlowData first, second;
  create->ComputeOutput(0, first, creator.get());
  create->ComputeOutput(0, second, creator.get());
  ASSERT_NE(first.AsPointer(), nullptr);
  EXPECT_NE(first.AsPointer(), second.AsPointer());
  EXPECT_EQ(creator->OwnedContexts.size(), 2u);
  EXPECT_EQ(static_cast<TVEFlowRunContext*>(first.AsPointer())->ClassDefinition, &Class->GetClassDefinition());

  auto* variable = Add<TVEF_ClassVariable>();
  EXPECT_TRUE(variable->WriteVariable(first, &Context));
  creator.reset();
  // The created context is no longer live once its creator is destroyed.
  EXPECT_FALSE(TVEFlowRunContext::IsLive(first.AsPointer()));
  TVEFlowData read;
  variable->ComputeOutput(0, read, &Context);
  // The variable still holds the old pointer, but the read checks it and gives nil.
  EXPECT_EQ(read.AsPointer(), nullptr);

  // Without a class the node gives nil and makes nothing.
  TVEFlowData none;
  // No type is linked, so nothing is created and this context owns nothing.
  Add<TVEF_CreateFlowClassInstance>()->ComputeOutput(0, none, &Context);
  EXPECT_EQ(none.AsPointer(), nullptr);
  EXPECT_TRUE(Context.OwnedContexts.empty());
}

}  // namespace
}  // namespace vesk::test
