#pragma once
// The step plan of a run context: Integer readings of node inputs compiled
// into short postfix programs once per graph version (point lists, the
// context's variable entries and their names), so that a loop's step reads
// its inputs without resolving links, guarding pulls or finding variable
// entries by key. Whatever a program cannot express is read as before.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Engine/engine/scene/VEFlow.h"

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
// nesting it stands for; Shape: how it is run) and ends with End.
struct TVEFlowIntOp {
  enum TKind : std::uint8_t { Begin, End, Constant, Variable, Leaf, Add, Sub, Mul, Div };
  // Most inputs are one reading ("x") or one fold of two readings ("x + 1",
  // "sum + index"): those run without the general loop's dispatch.
  enum TShape : std::uint8_t { General, OneConstant, OneReading, OneFold };
  TKind Kind = End;
  TShape Shape = General;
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
    // Bit i: input i, output i has a link (the first 32 of each); point
    // lists are part of the key, so a node asks these in place of its lists.
    std::uint32_t LinkedInputs = 0;
    std::uint32_t LinkedOutputs = 0;
    bool InputLinked(std::int32_t input) const { return LinkedInputs >> input & 1; }
    bool OutputLinked(std::int32_t output) const { return LinkedOutputs >> output & 1; }
  };
  // Point-list version + Variables version + rename count when made.
  std::uint64_t Key = 0;
  std::vector<TNode> Nodes;
  std::vector<TVEFlowIntOp> Ops;
};

// Two ids compared as two words: a memcmp of them may become a library call.
[[gnu::always_inline]] inline bool FlowSameId(const TGUID& a, const TGUID& b) {
  static_assert(sizeof(TGUID) == 16);
  std::uint64_t x[2], y[2];
  std::memcpy(x, &a, sizeof x);
  std::memcpy(y, &b, sizeof y);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

// Whether what no plan key covers still holds for the step: a definition's
// id, a fold's first input type.
[[gnu::always_inline]] inline bool FlowIntOpHolds(const TVEFlowIntOp& op) {
  if (op.Kind >= TVEFlowIntOp::Add) return op.TypePoint->DataType == fdtInteger;
  return op.Kind != TVEFlowIntOp::Variable || FlowSameId(op.Node->Id, op.Id);
}

// A reading (Constant, Variable or Leaf), pushed by value.
[[gnu::always_inline]] inline std::int64_t ReadFlowIntOp(const TVEFlowIntOp& op, TVEFlowRunContext* context) {
  if (op.Kind == TVEFlowIntOp::Constant) return *op.ConstantValue;
  if (op.Kind == TVEFlowIntOp::Variable) return op.Value->AsInt();
  std::int64_t value = 0;
  op.LeafFn(*op.Node, op.Count, value, context);
  return value;
}

[[gnu::always_inline]] inline std::int64_t FoldFlowIntOp(TVEFlowIntOp::TKind kind, std::int64_t a, std::int64_t b) {
  switch (kind) {
    case TVEFlowIntOp::Add: return FlowFoldInt<TVEFlowFold::Add>(a, b);
    case TVEFlowIntOp::Sub: return FlowFoldInt<TVEFlowFold::Sub>(a, b);
    case TVEFlowIntOp::Mul: return FlowFoldInt<TVEFlowFold::Mul>(a, b);
    default: return FlowFoldInt<TVEFlowFold::Div>(a, b);
  }
}

// The general form of RunFlowIntProgram, out of line.
bool RunFlowIntProgramLoop(const TVEFlowIntOp* program, std::int64_t& value, TVEFlowRunContext* context);

// Runs a program: true with its value, or false, having changed nothing,
// when a fold's type or a definition's id no longer holds or the pulls it
// stands for would nest past the cycle limit (the caller pulls as before).
// Reads have no effects, so the checks come first and the folds run in the
// order of the pulls they replace.
[[gnu::always_inline]] inline bool RunFlowIntProgram(const TVEFlowIntOp* program, std::int64_t& value,
                                                     TVEFlowRunContext* context) {
  if (tFlowPullNesting.Depth + program->Count > kMaxFlowPullDepth) return false;
  const TVEFlowIntOp& first = program[1];
  switch (program->Shape) {
    case TVEFlowIntOp::OneConstant: value = *first.ConstantValue; return true;
    case TVEFlowIntOp::OneReading:
      if (!FlowIntOpHolds(first)) return false;
      value = ReadFlowIntOp(first, context);
      return true;
    case TVEFlowIntOp::OneFold: {
      const TVEFlowIntOp& second = program[2];
      const TVEFlowIntOp& fold = program[3];
      if (!FlowIntOpHolds(first) || !FlowIntOpHolds(second) || !FlowIntOpHolds(fold)) return false;
      const std::int64_t a = ReadFlowIntOp(first, context);
      value = FoldFlowIntOp(fold.Kind, a, ReadFlowIntOp(second, context));
      return true;
    }
    default: return RunFlowIntProgramLoop(program, value, context);
  }
}

}  // namespace vesk
