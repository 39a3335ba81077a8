/*
 * Defines the flow graph's control, object, state and debug nodes as table rows: each row names a
 * node class, its factory, category and caption, its typed input and output pins, and the
 * functions that compute data outputs and run the node when an exec input fires. VE_FLOW_TABLE_ROW
 * ties each class to a row by table and index, and the Register functions hand the tables to
 * RegisterFlowRows. Run functions continue the graph through context->Fire, where the output fired
 * last runs first, and schedule later work with Reenter and FireDelayed. Loops keep their counter
 * in per-context node data and come back through the pseudo inputs kLoopBody and kLoopStep.
 */
#include "Engine/engine/scene/VEFlowControlNodes.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "Engine/engine/VEEngineData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/engine/scene/VEFlowComponent.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/foundation/util/VEFormatSettings.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

namespace {

// Short names for the generic-input and exec pin types, used in the rows below.
constexpr std::int32_t G = fdtGenericInput;
constexpr std::int32_t X = fdtExec;
using R = TVEFlowTypeRule;

// Pulls the input into a scratch value and returns it read as a boolean.
bool PullBool(TVEFlowTableNode& node, std::int32_t input, TVEFlowRunContext* context) {
  const TVEFlowScratch v;
  node.Pull(input, *v, context);
  return v->AsBool();
}

// --- flow control ------------------------------------------------------------------------------

void RunIf(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // Output 0 first: the branch, fired last, runs before it.
  context->Fire(&node, 0);
  // True is output 1 and False output 2; either runs before output 0's chain.
  context->Fire(&node, PullBool(node, 1, context) ? 1 : 2);
}

void ComputeIfResult(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination,
                     TVEFlowRunContext* context) {
  // The Result output (3) pulls the Condition input (1) again each time it is read, so it may
  // differ from the condition the branch took.
  if (output == 3) node.PullInput(1, destination, context);
}

void RunBranch(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // Only the chosen output fires, 0 for True and 1 for False; there is no continuation pin.
  context->Fire(&node, PullBool(node, 1, context) ? 0 : 1);
}

void RunFlowCompare(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  TVEFlowData a, b;
  node.Pull(1, a, context);
  node.Pull(2, b, context);
  bool fire[3] = {};
  // The type resolved for A picks the comparison; for any other type no output fires.
  if (node.InputType(1) == fdtInteger) {
    fire[0] = a.AsInt() > b.AsInt();
    fire[1] = a.AsInt() == b.AsInt();
    fire[2] = a.AsInt() < b.AsInt();
  } else if (node.InputType(1) == fdtFloat) {
    const float x = a.AsFloat(), y = b.AsFloat();
    // With a NaN operand both > and = fire and < does not: x = NaN, y = 1 gives fire = {true,
    // true, false}; otherwise exactly one fires.
    fire[0] = !(y >= x);
    fire[1] = !(x < y) && !(x > y);
    fire[2] = y > x;
  }
  // Outputs fire in the order >, =, <, so when two fire the = chain runs before the > one.
  for (std::int32_t i = 0; i < 3; ++i)
    if (fire[i]) context->Fire(&node, i);
}

void RunDelay(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // The continuation fires at once; Done fires after the pulled number of seconds.
  context->Fire(&node, 0);
  TVEFlowData seconds;
  node.Pull(1, seconds, context);
  context->FireDelayed(&node, 1, seconds.AsFloat());
}

void RunSequence(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // Fired from Step 4 down to Step 1 so that, with the last fired running first, Step 1 runs
  // first.
  for (std::int32_t i = 3; i >= 0; --i) context->Fire(&node, i);
}

void RunWhile(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // An unlinked Condition or Loop output, or a false condition, leaves through output 0 without
  // running the body.
  if (!node.IsInputConnected(1) || !node.IsOutputLinked(1) || !PullBool(node, 1, context)) {
    context->Fire(&node, 0);
    return;
  }
  // The body, fired last, runs to its end before the test comes again.
  context->Reenter(&node, 0);
  context->Fire(&node, 1);
}

// The loop's counter "i" in the context; nil when it has none. Inline:
// each step asks twice (the step and the Index pull).
[[gnu::always_inline]] inline TVEProperty* LoopCounter(TVEFlowRunContext* context, const TVEFlowNode& node) {
  TVEFlowVariables* data = nullptr;
  // No context or no node data for this node means the loop has not started or its data was
  // dropped.
  if (!context || !TryGetFlowNodeData(*context, &node, data)) return nullptr;
  // The counter is the loop's only entry: the last one is looked at before a search by name.
  if (TVEProperty* last = data->Items(data->Count() - 1); last && last->Name().size() == 1 && last->Name()[0] == 'i')
    return last;
  return data->Items(data->IndexOf("i"));
}

// Pseudo input numbers past the real pins: Reenter passes them back to RunRepeat and RunForLoop so
// a fresh start at input 0 is told apart from a return after the body or a step.
constexpr std::int32_t kLoopBody = 10;
constexpr std::int32_t kLoopStep = 11;

// Repeat-until: the body runs before the first test. Input 0 queues a return at kLoopBody and
// fires the body; there a true Until exits through output 0 and a false one re-enters at input 0,
// running the body again. An unlinked Until or Loop exits at once without running the body.
void RunRepeat(TVEFlowTableNode& node, std::int32_t input, TVEFlowRunContext* context) {
  if (!node.IsInputConnected(1) || !node.IsOutputLinked(1)) {
    context->Fire(&node, 0);
  } else if (input == 0) {
    context->Reenter(&node, kLoopBody);
    context->Fire(&node, 1);
  } else if (input == kLoopBody) {
    if (PullBool(node, 1, context))
      context->Fire(&node, 0);
    else
      context->Reenter(&node, 0);
  }
}

[[gnu::noinline]] std::int64_t PullLoopInput(TVEFlowTableNode& node, std::int32_t input, TVEFlowRunContext* context) {
  // The pulled value keeps only its low 32 bits: 5000000000 reads as 705032704.
  return static_cast<std::int32_t>(node.PullAsInt(input, context));
}

// Whether the input has a link: from the plan's entry while the loop holds one.
[[gnu::always_inline]] inline bool LoopInputLinked(const TVEFlowNode& node, std::int32_t input,
                                                   const TVEFlowStepPlan::TNode* plan) {
  // Asks the plan entry when there is one, else the node itself.
  return plan ? plan->InputLinked(input) : node.IsInputConnected(input);
}

// An input of a for loop as a 32-bit value; def when it is unlinked (the
// step, mostly: checked without a call). A planned program is run here; the
// pull, out of line, may plan or change the graph, so the entry is dropped
// (plan set to nil) once it runs.
[[gnu::always_inline]] inline std::int64_t ReadLoopInput(TVEFlowTableNode& node, std::int32_t input, std::int64_t def,
                                                         TVEFlowRunContext* context,
                                                         const TVEFlowStepPlan::TNode*& plan) {
  // An unlinked input returns def without any pull.
  if (!LoopInputLinked(node, input, plan)) return def;
  // A planned integer program is run first; its result is cut to 32 bits like a pull.
  if (plan)
    if (const TVEFlowIntOp* program = context->ProgramOf(*plan, input, TVEFlowPlanUse::Int))
      if (std::int64_t value = 0; RunFlowIntProgram(program, value, context)) return static_cast<std::int32_t>(value);
  // Reached with no plan, no program or a failed program; clearing the reference makes every later
  // read in this call, and the body fire, use the node's own links.
  plan = nullptr;
  return PullLoopInput(node, input, context);
}

// A step of 0 or less would never reach Stop: the loop logs a warning, drops its counter and exits
// through output 0.
[[gnu::noinline, gnu::cold]] void EndLoopOnStep(TVEFlowTableNode& node, std::int64_t step, TVEFlowRunContext* context) {
  VEEventLog().Warning("Flow", "Flow graph \"" + context->GraphName() + "\": the step of a for loop is " +
                                   std::to_string(step) + "; the loop ends");
  node.DropNodeData(context);
  context->Fire(&node, 0);
}

// The body, fired last, runs to its end before the step.
void RunLoopBody(TVEFlowTableNode& node, TVEFlowRunContext* context, const TVEFlowStepPlan::TNode* plan) {
  context->Reenter(&node, kLoopStep);
  if (plan)
    context->Fire(*plan, &node, 1);
  else
    context->Fire(&node, 1);
}

// Inputs are read as 32-bit values and the next index is computed in 64
// bits: a loop ends when the next index passes Stop or leaves the 32-bit
// range, and when the step is not positive, so that no loop runs for ever.
template <bool Ascending>
void RunForLoop(TVEFlowTableNode& node, std::int32_t input, TVEFlowRunContext* context) {
  // The plan's entry, while the loop has one, knows its links.
  const TVEFlowStepPlan::TNode* plan = context->PlannedNode(node);
  // Without a linked body the loop only continues through output 0.
  if (!(plan ? plan->OutputLinked(1) : node.IsOutputLinked(1))) {
    context->Fire(&node, 0);
    return;
  }
  // Ascending goes on while value <= stop, descending while value >= stop; both bounds are
  // inclusive.
  const auto within = [](std::int64_t stop, std::int64_t value) { return Ascending ? stop >= value : value >= stop; };
  // Start and Stop are pulled only by the steps that use them: a loop's body
  // step would otherwise pull them once more per turn for nothing.
  if (input == 0) {
    const std::int64_t start = ReadLoopInput(node, 1, 0, context, plan);
    // An unlinked Stop defaults to one past Start on the wrong side, so the loop never enters:
    // Start 5 ascending gives Stop 4, and within(4, 5) is false.
    const std::int64_t stop = ReadLoopInput(node, 2, Ascending ? start - 1 : start + 1, context, plan);
    if (within(stop, start)) {
      // The counter starts at Start and the body runs at the kLoopBody re-entry; Increment is
      // first read at the step, so a step of 0 still lets the body run once before the warning.
      TVEFlowNodeData(*context, &node).Value("i").SetInt(start);
      context->Reenter(&node, kLoopBody);
    } else {
      context->Fire(&node, 0);
    }
  } else if (input == kLoopBody) {
    RunLoopBody(node, context, plan);
  } else if (input == kLoopStep) {
    TVEProperty* counter = LoopCounter(context, node);
    // Start is needed only without a counter, or as the default of an unlinked Stop.
    const std::int64_t start =
        !counter || !LoopInputLinked(node, 2, plan) ? ReadLoopInput(node, 1, 0, context, plan) : 0;
    const std::int64_t stop = ReadLoopInput(node, 2, Ascending ? start - 1 : start + 1, context, plan);
    const std::int64_t step = ReadLoopInput(node, 3, 1, context, plan);
    if (step <= 0) {
      EndLoopOnStep(node, step, context);
      return;
    }
    // Without a counter the step counts from Start.
    const std::int64_t current = counter ? counter->AsInt() : start;
    // Computed in 64 bits so the edge of the 32-bit range is caught: ascending from 2147483647 by
    // 1 gives 2147483648, past the int32 maximum, and the loop ends. Start 0, Stop 2, Increment 1
    // runs the body with 0, 1 and 2; next = 3 fails within and ends it.
    const std::int64_t next = Ascending ? current + step : current - step;
    if (within(stop, next) && next >= std::numeric_limits<std::int32_t>::min() &&
        next <= std::numeric_limits<std::int32_t>::max()) {
      if (!counter) counter = &TVEFlowNodeData(*context, &node).Value("i");
      counter->SetInt(next);
      // The re-entry at the body would be the next item run: its work is done
      // here, which spares a loop one item per turn.
      RunLoopBody(node, context, plan);
    } else {
      // Dropping the node data removes the counter, so a new run through input 0 starts clean and
      // Index reads 0 until then.
      node.DropNodeData(context);
      context->Fire(&node, 0);
    }
  }
}

// The index (output 2): the counter, 0 without one.
bool ReadLoopIndex(TVEFlowNode& node, std::int32_t, std::int64_t& value, TVEFlowRunContext* context) {
  // Always succeeds: without a counter, before a start or after the loop ended, the index is 0.
  const TVEProperty* counter = LoopCounter(context, node);
  value = counter ? counter->AsInt() : 0;
  return true;
}

bool ComputeLoopIndexInt(TVEFlowTableNode& node, std::int32_t output, std::int64_t& value,
                         TVEFlowRunContext* context) {
  // Only the Index output (2) is an integer value.
  return output == 2 && ReadLoopIndex(node, output, value, context);
}

// The index pulls nothing: a program reads it as it is.
bool PlanLoopIndexInt(TVEFlowTableNode& node, std::int32_t output, TVEFlowIntPlanBuilder& plan) {
  if (output != 2) return false;
  // The leaf calls ReadLoopIndex each time the program runs, so it sees the current counter.
  plan.AddLeaf(ReadLoopIndex, node, output);
  return true;
}

void ComputeLoopIndex(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination,
                      TVEFlowRunContext* context) {
  // Writes only for output 2; any other output leaves destination untouched.
  if (std::int64_t index = 0; ComputeLoopIndexInt(node, output, index, context)) destination.SetInt(index);
}

// --- object nodes ------------------------------------------------------------------------------

void ComputeGetVisible(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // Getters have no exec pin, so the object is input 0.
  const TVELObject* object = ReadObjectInput(node, 0, context);
  // False without an object.
  destination.SetBool(object && object->GetVisible());
}

void RunSetVisible(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // Visible is pulled only when there is an object; output 0 fires either way.
  if (TVELObject* object = ReadObjectInput(node, 1, context)) object->SetVisible(PullBool(node, 2, context));
  context->Fire(&node, 0);
}

void RunToggleVisible(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  if (TVELObject* object = ReadObjectInput(node, 1, context)) object->SetVisible(!object->GetVisible());
  context->Fire(&node, 0);
}

void ComputeGetPosition(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TVELObject* object = ReadObjectInput(node, 0, context);
  // A zero vector without an object.
  destination.SetVec3(object ? object->CurrentPosition() : TGLVectorf3{});
}

void ComputeGetDirection(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination,
                         TVEFlowRunContext* context) {
  const TVELObject* object = ReadObjectInput(node, 0, context);
  TGLVectorf3 direction{};
  // Output 0 is Right (X axis), 1 Up (Y), any other Forward (Z); without an object each reads as
  // zero.
  if (object)
    direction = output == 0 ? object->CurrentDirectionX()
                            : (output == 1 ? object->CurrentDirectionY() : object->CurrentDirectionZ());
  destination.SetVec3(direction);
}

void ComputeGetFlow(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // Stays nil unless an instance is found.
  destination.SetPointer(nullptr);
  // Type (input 0) must be linked; an unlinked Source falls back to the context's owner.
  if (!node.IsInputConnected(0)) return;
  const TVEFlowComponent* source =
      node.IsInputConnected(1) ? ReadObjectInput(node, 1, context) : (context ? context->Owner : nullptr);
  if (!source) return;
  TVEFlowData type;
  node.Pull(0, type, context);
  TGUID classId;
  // The type arrives as a class id in string form and is parsed to a GUID to look the instance up.
  VEUniqueID::FromString(type.AsString(), classId);
  if (const TVEFlowGraphInstance* instance = source->Instances.GetItemByClassId(classId))
    destination.SetPointer(instance->Context.get());
}

void RunResetTranslate(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  if (TVELObject* object = ReadObjectInput(node, 1, context)) {
    object->MatReset();
    object->Changed();
  }
  context->Fire(&node, 0);
}

void RunTranslate(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  if (TVELObject* object = ReadObjectInput(node, 1, context)) {
    TVEFlowData delta;
    node.Pull(2, delta, context);
    object->MoveBy(delta.AsVec3(), true);
    object->Changed();
  }
  context->Fire(&node, 0);
}

void ComputeGetName(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TVELObject* object = ReadObjectInput(node, 0, context);
  // An empty string without an object.
  destination.SetString(object ? object->Name() : std::string());
}

void ComputeGetMaterial(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  const TVELObject* object = ReadObjectInput(node, 0, context);
  const TVEMaterial* material = object ? object->Vertice.Material() : nullptr;
  // Empty without an object or without a material on its vertices.
  destination.SetString(material ? material->Name() : std::string());
}

void RunSetMaterial(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  TVELObject* object = ReadObjectInput(node, 1, context);
  // Engine data is needed to look the material up by name; nothing changes without it.
  if (object && context->EngineData) {
    TVEFlowData name;
    node.Pull(2, name, context);
    // An unlinked Recursive is false without a pull.
    const bool recursive = node.IsInputConnected(3) && PullBool(node, 3, context);
    object->SetMaterial(context->EngineData->Material().GetItemN(name.AsString()), recursive);
  }
  context->Fire(&node, 0);
}

void RunSendEvent(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // The continuation fires before the event is sent, and an empty message sends nothing.
  context->Fire(&node, 0);
  const std::string& message = static_cast<TVEF_AbstractMessageNode&>(node).Message;
  if (message.empty()) return;
  // With no Target linked the event goes to the owner, and only when the owner is a level object.
  TVELObject* target = node.IsInputConnected(1) ? ReadObjectInput(node, 1, context)
                                                : dynamic_cast<TVELObject*>(context->Owner);
  if (target) target->Components()->SendEvent(message);
}

void RunBroadcastEvent(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  context->Fire(&node, 0);
  const std::string& message = static_cast<TVEF_AbstractMessageNode&>(node).Message;
  // Sent through the component library singleton, not to one object.
  if (!message.empty()) TVEComponentLibrary::GetInstance().BroadcastEvent(message);
}

TVEShaderProperty* ShaderProperty(TVELObject& object, const std::string& name) {
  TVEShaderProperties& properties = object.Vertice.ShaderProperties();
  // An empty property list gives nil without a lookup.
  return properties.Count() > 0 ? properties.ItemByIndex(properties.IndexOf(name)) : nullptr;
}

void ComputeGetShaderActive(TVEFlowTableNode& node, std::int32_t, TVEProperty& destination,
                            TVEFlowRunContext* context) {
  TVELObject* object = ReadObjectInput(node, 0, context);
  // The name comes from input 1 here, since this getter has no exec pin.
  const TVEShaderProperty* property =
      object ? ShaderProperty(*object, static_cast<TVEF_AbstractObjectShaderNode&>(node).GetPropertyName(context))
             : nullptr;
  destination.SetBool(property && property->Enabled);
}

// Sets the flag (or inverts each object's own), then the descendants' when recursive.
void SetShaderActive(TVELObject& object, const std::string& name, bool toggle, bool active, bool recursive) {
  if (TVEShaderProperty* property = ShaderProperty(object, name)) {
    property->Enabled = toggle ? !property->Enabled : active;
    // The list's enabled state is refreshed after each change.
    object.Vertice.ShaderProperties().UpdateEnabled();
  }
  // Children are walked even when this object lacks the property.
  if (recursive)
    for (int i = 0; i < object.Count(); ++i) SetShaderActive(*object.Items(i), name, toggle, active, true);
}

template <bool Toggle>
void RunShaderActive(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  // Output 0 fires first, so the chain continues even when no object or name is found.
  context->Fire(&node, 0);
  TVELObject* object = ReadObjectInput(node, 1, context);
  if (!object) return;
  const std::string name = static_cast<TVEF_AbstractObjectShaderNode&>(node).GetPropertyName(context);
  if (name.empty()) return;
  // Set has Active at input 3 and Recursive at 4; Toggle has no Active, so its Recursive is input
  // 3.
  const std::int32_t recursiveInput = Toggle ? 3 : 4;
  // Toggle never reads an Active value.
  const bool active = !Toggle && PullBool(node, 3, context);
  const bool recursive = node.IsInputConnected(recursiveInput) && PullBool(node, recursiveInput, context);
  SetShaderActive(*object, name, Toggle, active, recursive);
}

// --- state and debug ---------------------------------------------------------------------------

void ComputeGetTime(TVEFlowTableNode&, std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  // Without a context or engine data the destination is left as it was.
  if (!context || !context->EngineData) return;
  const TVEPerfTimer& timer = context->EngineData->PerfTimer();
  // Output 0 is Delta and output 1 Total, both narrowed to float.
  destination.SetFloat(static_cast<float>(output == 0 ? timer.GetDeltaTime() : timer.TotalTime()));
}

void ComputeGetTimeScale(TVEFlowTableNode&, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  if (context && context->EngineData) destination.SetFloat(static_cast<float>(context->EngineData->PerfTimer().Scale));
}

void ComputeGetSelf(TVEFlowTableNode&, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // The context pointer is this instance's class value.
  destination.SetPointer(context);
}

void ComputeGetOwner(TVEFlowTableNode&, std::int32_t, TVEProperty& destination, TVEFlowRunContext* context) {
  // A nil owner when there is no context.
  FlowSetObject(destination, context ? context->Owner : nullptr);
}

void RunDebugOutput(TVEFlowTableNode& node, std::int32_t, TVEFlowRunContext* context) {
  TVEFlowData value;
  node.Pull(1, value, context);
  // Logged as Info under Flow Debug, formatted by FlowDebugText, before the continuation fires.
  VEEventLog().Info("Flow Debug", FlowDebugText(value));
  context->Fire(&node, 0);
}

// --- tables ------------------------------------------------------------------------------------

const std::vector<TVEFlowNodeRow>& ControlRows() {
  // After class name, factory, category and caption, each row lists input pins, output pins, type
  // rule, allowed types, compute function and run function; the for loops add a generic output
  // type and integer compute and plan functions. The pin order here fixes the indices the Run and
  // Compute functions use.
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_If", FlowFactory<TVEF_If>, "Flow", "If", 2, 11, {{"", X}, {"Condition", fdtBoolean}},
       {{"", X}, {"True", X}, {"False", X}, {"Result", fdtBoolean}}, R::None, kFlowAnyType, ComputeIfResult, RunIf},
      {"TVEF_Branch", FlowFactory<TVEF_Branch>, "Flow", "Branch", 2, 11, {{"", X}, {"Condition", fdtBoolean}},
       {{"True", X}, {"False", X}}, R::None, kFlowAnyType, nullptr, RunBranch},
      {"TVEF_FlowCompare", FlowFactory<TVEF_FlowCompare>, "Flow", "Compare", 2, 11, {{"", X}, {"A", G}, {"B", G}},
       {{">", X}, {"=", X}, {"<", X}}, R::AfterFirst, FlowTypes({fdtInteger, fdtFloat}), nullptr, RunFlowCompare},
      {"TVEF_Delay", FlowFactory<TVEF_Delay>, "Flow", "Delay", 2, 11, {{"", X}, {"Delay", fdtFloat}},
       {{"", X}, {"Done", X}}, R::None, kFlowAnyType, nullptr, RunDelay},
      {"TVEF_Sequence", FlowFactory<TVEF_Sequence>, "Flow", "Sequence", 2, 11, {{"", X}},
       {{"Step 1", X}, {"Step 2", X}, {"Step 3", X}, {"Step 4", X}}, R::None, kFlowAnyType, nullptr, RunSequence},
      {"TVEF_FlowWhile", FlowFactory<TVEF_FlowWhile>, "Flow", "While", 2, 11, {{"", X}, {"Condition", fdtBoolean}},
       {{"", X}, {"Loop", X}}, R::None, kFlowAnyType, nullptr, RunWhile},
      {"TVEF_FlowRepeat", FlowFactory<TVEF_FlowRepeat>, "Flow", "Repeat", 2, 11, {{"", X}, {"Until", fdtBoolean}},
       {{"", X}, {"Loop", X}}, R::None, kFlowAnyType, nullptr, RunRepeat},
      {"TVEF_ForLoopAscending", FlowFactory<TVEF_ForLoopAscending>, "Flow", "For (Ascending)", 2, 11,
       {{"", X}, {"Start", fdtInteger}, {"Stop", fdtInteger}, {"Increment", fdtInteger}},
       {{"", X}, {"Loop", X}, {"Index", fdtInteger}}, R::None, kFlowAnyType, ComputeLoopIndex, RunForLoop<true>,
       fdtGenericOutput, ComputeLoopIndexInt, PlanLoopIndexInt},
      {"TVEF_ForLoopDescending", FlowFactory<TVEF_ForLoopDescending>, "Flow", "For (Descending)", 2, 11,
       {{"", X}, {"Start", fdtInteger}, {"Stop", fdtInteger}, {"Decrement", fdtInteger}},
       {{"", X}, {"Loop", X}, {"Index", fdtInteger}}, R::None, kFlowAnyType, ComputeLoopIndex, RunForLoop<false>,
       fdtGenericOutput, ComputeLoopIndexInt, PlanLoopIndexInt},
  };
  return rows;
}

const std::vector<TVEFlowNodeRow>& ObjectRows() {
  // Shorthand for the object pin type in this table.
  constexpr std::int32_t O = fdtObject;
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_ObjectGetVisible", FlowFactory<TVEF_ObjectGetVisible>, "Object", "Get Visible", 1, 10, {{"Object", O}},
       {{"Visible", fdtBoolean}}, R::None, kFlowAnyType, ComputeGetVisible},
      {"TVEF_ObjectSetVisible", FlowFactory<TVEF_ObjectSetVisible>, "Object", "Set Visible", 2, 10,
       {{"", X}, {"Object", O}, {"Visible", fdtBoolean}}, {{"", X}}, R::None, kFlowAnyType, nullptr, RunSetVisible},
      {"TVEF_ObjectToggleVisible", FlowFactory<TVEF_ObjectToggleVisible>, "Object", "Toggle Visible", 2, 10,
       {{"", X}, {"Object", O}}, {{"", X}}, R::None, kFlowAnyType, nullptr, RunToggleVisible},
      {"TVEF_ObjectGetPosition", FlowFactory<TVEF_ObjectGetPosition>, "Object", "Get Position", 1, 10, {{"", O}},
       {{"Position", fdtVec3}}, R::None, kFlowAnyType, ComputeGetPosition},
      {"TVEF_ObjectGetDirection", FlowFactory<TVEF_ObjectGetDirection>, "Object", "Get Direction", 1, 10, {{"", O}},
       {{"Right", fdtVec3}, {"Up", fdtVec3}, {"Forward", fdtVec3}}, R::None, kFlowAnyType, ComputeGetDirection},
      {"TVEF_ObjectGetFlow", FlowFactory<TVEF_ObjectGetFlow>, "Object", "Get Flow Class", 1, 10,
       {{"Type", fdtClassType}, {"Source", O}}, {{"Instance", fdtClass}}, R::None, kFlowAnyType, ComputeGetFlow},
      {"TVEF_ObjectResetTranslate", FlowFactory<TVEF_ObjectResetTranslate>, "Object", "Reset Translate", 2, 10,
       {{"", X}, {"Object", O}}, {{"", X}}, R::None, kFlowAnyType, nullptr, RunResetTranslate},
      {"TVEF_ObjectTranslate", FlowFactory<TVEF_ObjectTranslate>, "Object", "Translate", 2, 10,
       {{"", X}, {"Object", O}, {"Delta", fdtVec3}}, {{"", X}}, R::None, kFlowAnyType, nullptr, RunTranslate},
      {"TVEF_ObjectGetName", FlowFactory<TVEF_ObjectGetName>, "Object", "Get Name", 1, 10, {{"", O}},
       {{"Name", fdtString}}, R::None, kFlowAnyType, ComputeGetName},
      {"TVEF_ObjectGetMaterial", FlowFactory<TVEF_ObjectGetMaterial>, "Object", "Get Material", 1, 10, {{"", O}},
       {{"Material", fdtMaterial}}, R::None, kFlowAnyType, ComputeGetMaterial},
      {"TVEF_ObjectSetMaterial", FlowFactory<TVEF_ObjectSetMaterial>, "Object", "Set Material", 2, 10,
       {{"", X}, {"Object", O}, {"Material", fdtMaterial}, {"Recursive", fdtBoolean}}, {{"", X}}, R::None,
       kFlowAnyType, nullptr, RunSetMaterial},
      {"TVEF_ObjectSendEvent", FlowFactory<TVEF_ObjectSendEvent>, "Object", "Send Event", 2, 10,
       {{"", X}, {"Target", O}}, {{"", X}}, R::None, kFlowAnyType, nullptr, RunSendEvent},
      {"TVEF_ObjectBroadcastEvent", FlowFactory<TVEF_ObjectBroadcastEvent>, "Object", "Broadcast Event", 2, 10,
       {{"", X}}, {{"", X}}, R::None, kFlowAnyType, nullptr, RunBroadcastEvent},
      {"TVEF_ObjectGetShaderPropertyActive", FlowFactory<TVEF_ObjectGetShaderPropertyActive>, "Object",
       "Get MaterialProperty Active", 2, 14, {{"Object", O}, {"Name", fdtString}}, {{"Active", fdtBoolean}}, R::None,
       kFlowAnyType, ComputeGetShaderActive},
      {"TVEF_ObjectSetShaderPropertyActive", FlowFactory<TVEF_ObjectSetShaderPropertyActive>, "Object",
       "Set MaterialProperty Active", 2, 14,
       {{"", X}, {"Object", O}, {"Name", fdtString}, {"Active", fdtBoolean}, {"Recursive", fdtBoolean}}, {{"", X}},
       R::None, kFlowAnyType, nullptr, RunShaderActive<false>},
      {"TVEF_ObjectToggleShaderPropertyActive", FlowFactory<TVEF_ObjectToggleShaderPropertyActive>, "Object",
       "Toggle MaterialProperty Active", 2, 14,
       {{"", X}, {"Object", O}, {"Name", fdtString}, {"Recursive", fdtBoolean}}, {{"", X}}, R::None, kFlowAnyType,
       nullptr, RunShaderActive<true>},
  };
  return rows;
}

const std::vector<TVEFlowNodeRow>& StateRows() {
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_StateGetTime", FlowFactory<TVEF_StateGetTime>, "State", "Get Time", 1, 10, {},
       {{"Delta", fdtFloat}, {"Total", fdtFloat}}, R::None, kFlowAnyType, ComputeGetTime},
      {"TVEF_StateGetTimeScale", FlowFactory<TVEF_StateGetTimeScale>, "State", "Get Time Scale", 1, 10, {},
       {{"Scale", fdtFloat}}, R::None, kFlowAnyType, ComputeGetTimeScale},
      {"TVEF_StateGetSelf", FlowFactory<TVEF_StateGetSelf>, "State", "Get Self", 0, 10, {}, {{"Self", fdtClass}},
       R::None, kFlowAnyType, ComputeGetSelf},
      {"TVEF_StateOwnerObject", FlowFactory<TVEF_StateOwnerObject>, "State", "Get Owner", 0, 10, {},
       {{"Owner", fdtObject}}, R::None, kFlowAnyType, ComputeGetOwner},
  };
  return rows;
}

const std::vector<TVEFlowNodeRow>& DebugRows() {
  static const std::vector<TVEFlowNodeRow> rows = {
      {"TVEF_DebugOutput", FlowFactory<TVEF_DebugOutput>, "Debug", "Output", 2, 11, {{"", X}, {"Data", G}},
       {{"", X}}, R::None, kFlowAnyType, nullptr, RunDebugOutput},
  };
  return rows;
}

}  // namespace

// Each macro binds a node class to its base and to the row at that index in its table, so the
// indices must follow the table's row order; inserting a row means renumbering the ones after it.
VE_FLOW_TABLE_ROW(TVEF_If, TVEFlowTableNode, ControlRows, 0)
VE_FLOW_TABLE_ROW(TVEF_Branch, TVEFlowTableNode, ControlRows, 1)
VE_FLOW_TABLE_ROW(TVEF_FlowCompare, TVEFlowTableNode, ControlRows, 2)
VE_FLOW_TABLE_ROW(TVEF_Delay, TVEFlowTableNode, ControlRows, 3)
VE_FLOW_TABLE_ROW(TVEF_Sequence, TVEFlowTableNode, ControlRows, 4)
VE_FLOW_TABLE_ROW(TVEF_FlowWhile, TVEFlowTableNode, ControlRows, 5)
VE_FLOW_TABLE_ROW(TVEF_FlowRepeat, TVEFlowTableNode, ControlRows, 6)
VE_FLOW_TABLE_ROW(TVEF_ForLoopAscending, TVEF_AbstractForLoop, ControlRows, 7)
VE_FLOW_TABLE_ROW(TVEF_ForLoopDescending, TVEF_AbstractForLoop, ControlRows, 8)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetVisible, TVEF_AbstractObjectNode, ObjectRows, 0)
VE_FLOW_TABLE_ROW(TVEF_ObjectSetVisible, TVEF_AbstractObjectNode, ObjectRows, 1)
VE_FLOW_TABLE_ROW(TVEF_ObjectToggleVisible, TVEF_AbstractObjectNode, ObjectRows, 2)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetPosition, TVEF_AbstractObjectNode, ObjectRows, 3)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetDirection, TVEF_AbstractObjectNode, ObjectRows, 4)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetFlow, TVEF_AbstractObjectNode, ObjectRows, 5)
VE_FLOW_TABLE_ROW(TVEF_ObjectResetTranslate, TVEF_AbstractObjectNode, ObjectRows, 6)
VE_FLOW_TABLE_ROW(TVEF_ObjectTranslate, TVEF_AbstractObjectNode, ObjectRows, 7)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetName, TVEF_AbstractObjectNode, ObjectRows, 8)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetMaterial, TVEF_AbstractObjectNode, ObjectRows, 9)
VE_FLOW_TABLE_ROW(TVEF_ObjectSetMaterial, TVEF_AbstractObjectNode, ObjectRows, 10)
VE_FLOW_TABLE_ROW(TVEF_ObjectSendEvent, TVEF_AbstractMessageNode, ObjectRows, 11)
VE_FLOW_TABLE_ROW(TVEF_ObjectBroadcastEvent, TVEF_AbstractMessageNode, ObjectRows, 12)
VE_FLOW_TABLE_ROW(TVEF_ObjectGetShaderPropertyActive, TVEF_AbstractObjectShaderNode, ObjectRows, 13)
VE_FLOW_TABLE_ROW(TVEF_ObjectSetShaderPropertyActive, TVEF_AbstractObjectShaderNode, ObjectRows, 14)
VE_FLOW_TABLE_ROW(TVEF_ObjectToggleShaderPropertyActive, TVEF_AbstractObjectShaderNode, ObjectRows, 15)
VE_FLOW_TABLE_ROW(TVEF_StateGetTime, TVEFlowTableNode, StateRows, 0)
VE_FLOW_TABLE_ROW(TVEF_StateGetTimeScale, TVEFlowTableNode, StateRows, 1)
VE_FLOW_TABLE_ROW(TVEF_StateGetSelf, TVEFlowTableNode, StateRows, 2)
VE_FLOW_TABLE_ROW(TVEF_StateOwnerObject, TVEFlowTableNode, StateRows, 3)
VE_FLOW_TABLE_ROW(TVEF_DebugOutput, TVEFlowTableNode, DebugRows, 0)

// --- message and shader nodes ------------------------------------------------------------------

void TVEF_AbstractMessageNode::LoadFromXml(const TVEXMLElement& element) {
  // Base data first, then the text of the message attribute.
  TVEFlowNode::LoadFromXml(element);
  Message = XMLAttrText(element, "message");
}

void TVEF_AbstractMessageNode::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  XMLSetAttr(element, "message", Message);
}

void TVEF_AbstractMessageNode::Assign(const TVEFlowNode& source) {
  TVEFlowNode::Assign(source);
  // Message is copied only from another message node; any other source leaves it as it is.
  if (const auto* node = dynamic_cast<const TVEF_AbstractMessageNode*>(&source)) Message = node->Message;
}

void TVEF_AbstractMessageNode::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEFlowNode::PublishProperties(parent, editor);
  TVEEditorHandle category = nullptr, entry = nullptr;
  // The message is edited in place under a Base category.
  editor.AddCategory(parent, "Base", category, 1);
  editor.AddProperty(category, "Message", entry, {}, 0, &Message, TVEEditorValueType::String);
}

std::string TVEF_AbstractMessageNode::GetCaption() const {
  if (Message.empty()) return {};
  // Send Event nodes read Send, any other message node Broadcast; an empty message gives no
  // caption.
  return (dynamic_cast<const TVEF_ObjectSendEvent*>(this) ? "Send " : "Broadcast ") + Message;
}

std::int32_t TVEF_AbstractObjectShaderNode::NameInputIndex() const {
  // Get has no exec pin, so its name is input 1; Set and Toggle have it at 2.
  return dynamic_cast<const TVEF_ObjectGetShaderPropertyActive*>(this) ? 1 : 2;
}

std::string TVEF_AbstractObjectShaderNode::GetPropertyName(TVEFlowRunContext* context) {
  const std::int32_t input = NameInputIndex();
  if (!IsInputConnected(input)) return {};
  // A name linked straight to a string constant is read from its text without running anything,
  // which lets captions work with no context.
  if (const auto* text = dynamic_cast<const TVEF_StringConstant*>(Inputs.Items(input)->Connections.Items(0)->Node))
    return text->Text;
  // Any other link needs a context to pull; without one the name is empty.
  if (!context) return {};
  TVEFlowData name;
  PullInput(input, name, context);
  return name.AsString();
}

std::string TVEF_AbstractObjectShaderNode::GetCaption() const {
  // With a nil context only a constant-linked name yields a caption.
  const std::string name = const_cast<TVEF_AbstractObjectShaderNode*>(this)->GetPropertyName(nullptr);
  if (name.empty()) return {};
  if (dynamic_cast<const TVEF_ObjectGetShaderPropertyActive*>(this)) return "Is " + name + " active";
  if (dynamic_cast<const TVEF_ObjectSetShaderPropertyActive*>(this)) return "Set " + name + " active";
  return "Toggle " + name;
}

std::string FlowDebugText(const TVEProperty& value) {
  switch (value.ValueType()) {
    case ptInt: return std::to_string(value.AsInt());
    case ptFloat: {
      char text[64];
      // to_chars without a format gives the shortest text that reads back to the same float, with
      // '.' as the point.
      const auto result = std::to_chars(text, text + sizeof text, value.AsFloat());
      std::string out(text, result.ptr);
      const std::size_t point = out.find('.');
      // The point is swapped for the configured decimal separator: 1.5 becomes 1,5 when the
      // separator is a comma.
      if (point != std::string::npos) out.replace(point, 1, VEFormatSettings()->DecimalSeparator);
      return out;
    }
    case ptBool: return value.AsBool() ? "True" : "False";
    case ptPointer: {
      // Pointers are 64-bit here: at least 8 digits, more when the address needs them.
      char text[40];
      // %08llX pads to at least 8 uppercase hex digits.
      std::snprintf(text, sizeof text, "Pointer ($%08llX)",
                    static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value.AsPointer())));
      return text;
    }
    case ptString: return value.AsString();
    // Any other type gives an empty string.
    default: return {};
  }
}

void RegisterFlowControlNodes() { RegisterFlowRows(ControlRows()); }

// Object and state nodes are registered together.
void RegisterFlowObjectNodes() {
  RegisterFlowRows(ObjectRows());
  RegisterFlowRows(StateRows());
}

void RegisterFlowDebugNodes() { RegisterFlowRows(DebugRows()); }

}  // namespace vesk
