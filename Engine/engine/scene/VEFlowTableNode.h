#pragma once
// Node kinds that are one row of a table: their points, how generic points
// take the type of their links, which types they accept, and two functions
// for computing an output and executing an input. The maths, comparison,
// conversion, object and state families are written once this way; each
// kind is still its own class, named like its registered type.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "Engine/engine/scene/VEFlow.h"

namespace vesk {

class TVEComponentObject;
class TVEFlowTableNode;
class TVELObject;

// How generic points follow the first linked input.
enum class TVEFlowTypeRule : std::uint8_t {
  None,
  All,           // every input and the "follows" outputs
  AllButLast,    // as All, the last input keeps its declared type
  InputsOnly,    // every input; outputs keep their declared type
  AfterFirst,    // as All, over inputs 1 and on
};

struct TVEFlowPointDecl {
  const char* Name;
  std::int32_t DataType;  // -2 generic input, -1 an output that follows
};

// Accepted data types as a bit set over the type codes below 64.
constexpr std::uint64_t FlowTypes(std::initializer_list<std::int32_t> codes) {
  std::uint64_t set = 0;
  for (const std::int32_t c : codes) set |= std::uint64_t{1} << c;
  return set;
}
constexpr std::uint64_t FlowTypeRange(std::int32_t first, std::int32_t last) {
  std::uint64_t set = 0;
  for (std::int32_t c = first; c <= last; ++c) set |= std::uint64_t{1} << c;
  return set;
}
inline constexpr std::uint64_t kFlowAnyType = ~std::uint64_t{0};

struct TVEFlowNodeRow {
  using TCompute = void (*)(TVEFlowTableNode& node, std::int32_t output, TVEProperty& destination,
                            TVEFlowRunContext* context);
  using TRun = void (*)(TVEFlowTableNode& node, std::int32_t input, TVEFlowRunContext* context);
  // ComputeInt of the row: Compute's Integer path, or false having done nothing.
  using TComputeInt = bool (*)(TVEFlowTableNode& node, std::int32_t output, std::int64_t& value,
                               TVEFlowRunContext* context);
  // PlanInt of the row: ComputeInt's program, or false.
  using TPlanInt = bool (*)(TVEFlowTableNode& node, std::int32_t output, TVEFlowIntPlanBuilder& plan);

  const char* TypeName;
  TVEFlowNodeFactory Factory;
  const char* Category;
  const char* Caption;
  std::uint8_t Kind;
  std::int32_t WidthUnits;
  std::vector<TVEFlowPointDecl> Inputs;
  std::vector<TVEFlowPointDecl> Outputs;
  TVEFlowTypeRule Rule = TVEFlowTypeRule::None;
  std::uint64_t Accepted = kFlowAnyType;
  TCompute Compute = nullptr;
  TRun Run = nullptr;
  // Type of the "follows" outputs while no input has a link.
  std::int32_t UnlinkedOutputType = fdtGenericOutput;
  TComputeInt ComputeInt = nullptr;
  TPlanInt PlanInt = nullptr;
};

template <class T>
std::unique_ptr<TVEFlowNode> FlowFactory() {
  return NewFlowNode<T>();
}

class TVEFlowTableNode : public TVEFlowNode {
 public:
  explicit TVEFlowTableNode(const TVEFlowNodeRow& row) : Row(row) {}

  // Exec inputs are not single and exec outputs are; data the other way round.
  void DeclarePoints() override;
  bool UpdatePointTypes() override;
  bool AcceptsDataType(const TVEFlowNodePoint& point, std::int32_t dataType) const override;
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  bool ComputeInt(std::int32_t output, std::int64_t& value, TVEFlowRunContext* context) override;
  bool PlanInt(std::int32_t output, TVEFlowIntPlanBuilder& plan) override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;

  // The input pulled into a fresh value (Int 0 when unlinked).
  void Pull(std::int32_t input, TVEFlowData& value, TVEFlowRunContext* context) { PullInput(input, value, context); }
  // Generic for an input a graph file left out.
  std::int32_t InputType(std::int32_t input) const {
    return input >= 0 && input < Inputs.Count() ? Inputs.begin()[input]->DataType : fdtGenericInput;
  }

  const TVEFlowNodeRow& Row;
};

// Object values hold TVEComponentObject pointers (level objects and plain
// flow components alike). The level object, or nil for none, a freed object
// or another kind.
TVELObject* FlowLevelObject(const TVEProperty& value);
void FlowSetObject(TVEProperty& destination, TVEComponentObject* object);
// Pulls the input and answers its level object.
TVELObject* ReadObjectInput(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext* context);

void RegisterFlowRows(const std::vector<TVEFlowNodeRow>& rows);

// A table kind: its class body names the row it is built from.
#define VE_FLOW_TABLE_KIND(Class, Base) \
  class Class : public Base {           \
   public:                              \
    VE_FLOW_NODE_KIND(Class)            \
    Class();                            \
  };

// In a source file: the kind's constructor, built from row Index of Table().
#define VE_FLOW_TABLE_ROW(Class, Base, Table, Index) \
  Class::Class() : Base(Table()[Index]) {}

}  // namespace vesk
