#include "Engine/engine/scene/VEFlowPlan.h"

#include <algorithm>

#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"

namespace vesk {

void TVEFlowIntPlanBuilder::Push(const TVEFlowIntOp& op) {
  // A fold takes two values and leaves one; every other step leaves one more.
  FStack += op.Kind >= TVEFlowIntOp::Add ? -1 : 1;
  if (++FCount > kMaxOps || FStack > kMaxStack) FFailed = true;
  if (!FFailed) FOps.push_back(op);
}

bool TVEFlowIntPlanBuilder::AddInput(const TVEFlowNode& node, std::int32_t input) {
  if (FFailed || input < 0 || input >= node.Inputs.Count()) return false;
  std::int32_t output = -1;
  TVEFlowNode* source = node.Inputs.begin()[input]->LinkedNode(true, output);
  if (!source) {
    static constexpr std::int32_t kZero = 0;
    AddConstant(kZero);
    return !FFailed;
  }
  // Each linked source is one more pull's nesting; a cycle of data links
  // runs past the limit and is left to the pulls, which log it.
  if (++FNesting > kMaxFlowPullDepth) FFailed = true;
  FMaxNesting = std::max(FMaxNesting, FNesting);
  const bool planned = !FFailed && source->PlanInt(output, *this);
  --FNesting;
  if (!planned) FFailed = true;
  return !FFailed;
}

bool TVEFlowIntPlanBuilder::AddVariable(TVEFlowNode& definition) {
  // Found as VariableValue finds it, but not made: a missing entry is left
  // to the pull, which appends it (and so changes the plan's key).
  const std::int32_t index = FContext.Variables.IndexOf(VEUniqueID::ToString(definition.Id));
  if (index < 0) {
    FFailed = true;
    return false;
  }
  Push({.Kind = TVEFlowIntOp::Variable,
        .Node = &definition,
        .Value = FContext.Variables.Items(index),
        .Id = definition.Id});
  return !FFailed;
}

bool RunFlowIntProgramLoop(const TVEFlowIntOp* program, std::int64_t& value, TVEFlowRunContext* context) {
  for (const TVEFlowIntOp* op = program + 1; op->Kind != TVEFlowIntOp::End; ++op)
    if (!FlowIntOpHolds(*op)) return false;
  std::int64_t stack[TVEFlowIntPlanBuilder::kMaxStack];
  std::int32_t top = 0;
  for (const TVEFlowIntOp* op = program + 1; op->Kind != TVEFlowIntOp::End; ++op)
    if (op->Kind >= TVEFlowIntOp::Add) {
      --top;
      stack[top - 1] = FoldFlowIntOp(op->Kind, stack[top - 1], stack[top]);
    } else {
      stack[top++] = ReadFlowIntOp(*op, context);
    }
  value = stack[0];
  return true;
}

namespace {

TVEFlowIntOp::TShape ShapeOf(const TVEFlowIntOp* program) {
  const auto reading = [](const TVEFlowIntOp& op) { return op.Kind >= TVEFlowIntOp::Constant && op.Kind <= TVEFlowIntOp::Leaf; };
  if (program[2].Kind == TVEFlowIntOp::End) {
    if (program[1].Kind == TVEFlowIntOp::Constant) return TVEFlowIntOp::OneConstant;
    if (reading(program[1])) return TVEFlowIntOp::OneReading;
  } else if (reading(program[1]) && reading(program[2]) && program[3].Kind >= TVEFlowIntOp::Add &&
             program[4].Kind == TVEFlowIntOp::End) {
    return TVEFlowIntOp::OneFold;
  }
  return TVEFlowIntOp::General;
}

}  // namespace

const TVEFlowIntOp* TVEFlowRunContext::PlanInput(const TVEFlowNode& node, std::int32_t input, TVEFlowPlanUse use) {
  if (FPlan.Key != PlanKey()) {
    FPlan.Nodes.clear();
    FPlan.Ops.clear();
    FPlan.Key = PlanKey();
  }
  const auto slot = static_cast<std::size_t>(node.PlanSlot);
  if (slot >= FPlan.Nodes.size()) FPlan.Nodes.resize(slot + 1);
  TVEFlowStepPlan::TNode& entry = FPlan.Nodes[slot];
  if (entry.Node != &node) {
    entry = {&node};
    for (std::int32_t i = 0; i < std::min(node.Inputs.Count(), 32); ++i)
      if (node.IsInputConnected(i)) entry.LinkedInputs |= std::uint32_t{1} << i;
    for (std::int32_t i = 0; i < std::min(node.Outputs.Count(), 32); ++i)
      if (node.IsOutputLinked(i)) entry.LinkedOutputs |= std::uint32_t{1} << i;
  }
  std::int32_t& program = entry.Programs[input];
  if (program != TVEFlowStepPlan::kUnplanned) return nullptr;  // planned for the other use, or not at all
  program = TVEFlowStepPlan::kNoProgram;
  entry.Uses[input] = use;
  const std::size_t start = FPlan.Ops.size();
  FPlan.Ops.push_back({.Kind = TVEFlowIntOp::Begin});
  TVEFlowIntPlanBuilder builder(*this, FPlan.Ops);
  // An unlinked input leaves the caller's value as it is: nothing to plan.
  std::int32_t output = -1;
  TVEFlowNode* source = input < node.Inputs.Count() ? node.Inputs.begin()[input]->LinkedNode(true, output) : nullptr;
  // The definition "Set Variable" writes, when the input names an Integer one directly.
  TVEF_TypedVariable* written = use == TVEFlowPlanUse::Variable && source ? source->AsTypedVariable() : nullptr;
  const bool planned = use == TVEFlowPlanUse::Int
                           ? source && builder.AddInput(node, input)
                           : written && written->VariableType == fdtInteger && builder.AddVariable(*written);
  if (!planned || builder.Failed()) {
    FPlan.Ops.resize(start);
    return nullptr;
  }
  FPlan.Ops[start].Count = builder.Nesting();
  FPlan.Ops.push_back({.Kind = TVEFlowIntOp::End});
  FPlan.Ops[start].Shape = ShapeOf(&FPlan.Ops[start]);
  program = static_cast<std::int32_t>(start);
  return &FPlan.Ops[start];
}

}  // namespace vesk
