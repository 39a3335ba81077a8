#pragma once
// The step plan of a run context: Integer readings of node inputs compiled
// into short postfix programs once per graph version (point lists, the
// context's variable entries and their names), so that a loop's step reads
// its inputs without resolving links, guarding pulls or finding variable
// entries by key. Whatever a program cannot express is read as before.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/scene/VEFlow.h"

namespace vesk {

// Integer folds wrap at 64 bits through unsigned values, never signed
// overflow; Div by 0 raises the division error, and the lowest value
// divided by -1 stays itself.
enum class TVEFlowFold : std::uint8_t { Add, Sub, Mul, Div };

template <TVEFlowFold Op>
std::int64_t FlowFoldInt(std::int64_t a, std::int64_t b) {
  const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
  switch (Op) {
    case TVEFlowFold::Add: return static_cast<std::int64_t>(ua + ub);
    case TVEFlowFold::Sub: return static_cast<std::int64_t>(ua - ub);
    case TVEFlowFold::Mul: return static_cast<std::int64_t>(ua * ub);
    case TVEFlowFold::Div:
      if (b == 0) throw EVEDivByZero();
      if (b == -1) return static_cast<std::int64_t>(0 - ua);
      return a / b;
  }
  return a;
}

// A node's Integer answer for an output that pulls nothing and always
// answers (a loop's index).
using TVEFlowIntLeaf = bool (*)(TVEFlowNode& node, std::int32_t output, std::int64_t& value,
                                TVEFlowRunContext* context);

// One step of a program. A program starts with its Begin (Count: the pull
// nesting it stands for) and ends with End.
struct TVEFlowIntOp {
  enum TKind : std::uint8_t { Begin, End, Constant, Variable, Leaf, Add, Sub, Mul, Div };
  TKind Kind = End;
  std::int32_t Count = 0;  // Begin: nesting; Leaf: the output
  const std::int32_t* ConstantValue = nullptr;
  // Variable: the definition, its stored value in the context and the id it
  // was found by; Leaf: the node; a fold: the point whose type must stay Integer.
  TVEFlowNode* Node = nullptr;
  TVEProperty* Value = nullptr;
  TGUID Id{};
  const TVEFlowNodePoint* TypePoint = nullptr;
  TVEFlowIntLeaf LeafFn = nullptr;
};

// What an input is planned as: read as an Integer, or the variable
// definition it names (for a write).
enum class TVEFlowPlanUse : std::uint8_t { Int, Variable };

// Compiles one input's program; nodes append their part through it.
class TVEFlowIntPlanBuilder {
 public:
  TVEFlowIntPlanBuilder(TVEFlowRunContext& context, std::vector<TVEFlowIntOp>& ops) : FContext(context), FOps(ops) {}

  // The reading of the node's input as its Integer pull has it (0 when
  // unlinked); false when it cannot be compiled.
  bool AddInput(const TVEFlowNode& node, std::int32_t input);
  void AddConstant(const std::int32_t& value) { Push({.Kind = TVEFlowIntOp::Constant, .ConstantValue = &value}); }
  // An Integer definition's stored value; false while the context has no entry for it yet.
  bool AddVariable(TVEFlowNode& definition);
  void AddLeaf(TVEFlowIntLeaf leaf, TVEFlowNode& node, std::int32_t output) {
    Push({.Kind = TVEFlowIntOp::Leaf, .Count = output, .Node = &node, .LeafFn = leaf});
  }
  // Folds the two values on top; its node's first input must stay Integer.
  template <TVEFlowFold Op>
  void AddFold(const TVEFlowNodePoint& typePoint) {
    constexpr TVEFlowIntOp::TKind kinds[] = {TVEFlowIntOp::Add, TVEFlowIntOp::Sub, TVEFlowIntOp::Mul,
                                             TVEFlowIntOp::Div};
    Push({.Kind = kinds[static_cast<int>(Op)], .TypePoint = &typePoint});
  }

  // Nesting, size and stack height a program may reach.
  static constexpr std::int32_t kMaxOps = 64;
  static constexpr std::int32_t kMaxStack = 16;
  std::int32_t Nesting() const { return FMaxNesting; }
  bool Failed() const { return FFailed; }

 private:
  void Push(const TVEFlowIntOp& op);
  TVEFlowRunContext& FContext;
  std::vector<TVEFlowIntOp>& FOps;
  std::int32_t FNesting = 0;
  std::int32_t FMaxNesting = 0;
  std::int32_t FStack = 0;
  std::int32_t FCount = 0;
  bool FFailed = false;
};

// A run context's plan: programs per node (by the slot its graph gave it)
// and input, valid while the key holds.
struct TVEFlowStepPlan {
  static constexpr std::int32_t kPlannedInputs = 4;
  static constexpr std::int32_t kUnplanned = -2;  // not compiled yet
  static constexpr std::int32_t kNoProgram = -1;  // read the input as before
  struct TNode {
    const TVEFlowNode* Node = nullptr;
    std::int32_t Programs[kPlannedInputs] = {kUnplanned, kUnplanned, kUnplanned, kUnplanned};
    TVEFlowPlanUse Uses[kPlannedInputs] = {};
  };
  // Point-list version + Variables version + rename count when made.
  std::uint64_t Key = 0;
  std::vector<TNode> Nodes;
  std::vector<TVEFlowIntOp> Ops;
};

// Runs a program: true with its value, or false, having changed nothing,
// when a fold's type or a definition's id no longer holds or the pulls it
// stands for would nest past the cycle limit (the caller pulls as before).
// Reads have no effects, so the checks come first and the folds run in the
// order of the pulls they replace.
[[gnu::always_inline]] inline bool RunFlowIntProgram(const TVEFlowIntOp* program, std::int64_t& value,
                                                     TVEFlowRunContext* context) {
  if (tFlowPullNesting.Depth + program->Count > kMaxFlowPullDepth) return false;
  for (const TVEFlowIntOp* op = program + 1; op->Kind != TVEFlowIntOp::End; ++op)
    if (op->Kind >= TVEFlowIntOp::Add ? op->TypePoint->DataType != fdtInteger
                                      : op->Kind == TVEFlowIntOp::Variable && std::memcmp(&op->Node->Id, &op->Id, sizeof op->Id) != 0)
      return false;
  const TVEFlowIntOp& first = program[1];
  if (program[2].Kind == TVEFlowIntOp::End) {
    // One reading, checked above: most inputs are a constant or a variable.
    if (first.Kind == TVEFlowIntOp::Constant) {
      value = *first.ConstantValue;
      return true;
    }
    if (first.Kind == TVEFlowIntOp::Variable) {
      value = first.Value->AsInt();
      return true;
    }
  }
  std::int64_t stack[TVEFlowIntPlanBuilder::kMaxStack];
  std::int32_t top = 0;
  for (const TVEFlowIntOp* op = program + 1;; ++op) {
    switch (op->Kind) {
      case TVEFlowIntOp::Constant: stack[top++] = *op->ConstantValue; break;
      case TVEFlowIntOp::Variable: stack[top++] = op->Value->AsInt(); break;
      case TVEFlowIntOp::Leaf:
        stack[top] = 0;
        op->LeafFn(*op->Node, op->Count, stack[top], context);
        ++top;
        break;
      case TVEFlowIntOp::Add: --top, stack[top - 1] = FlowFoldInt<TVEFlowFold::Add>(stack[top - 1], stack[top]); break;
      case TVEFlowIntOp::Sub: --top, stack[top - 1] = FlowFoldInt<TVEFlowFold::Sub>(stack[top - 1], stack[top]); break;
      case TVEFlowIntOp::Mul: --top, stack[top - 1] = FlowFoldInt<TVEFlowFold::Mul>(stack[top - 1], stack[top]); break;
      case TVEFlowIntOp::Div: --top, stack[top - 1] = FlowFoldInt<TVEFlowFold::Div>(stack[top - 1], stack[top]); break;
      default: value = stack[0]; return true;
    }
  }
}

}  // namespace vesk
