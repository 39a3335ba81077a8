/*
 * Each virtual member of a table node hands its work to the row the node was built from. The call
 * goes through only when the row has that function and the output index lies inside the node's
 * actual points; otherwise compute does nothing and the Integer and plan paths answer false. Point
 * types follow the row's rule: the first linked input inside the rule's span gives its link's type
 * to every input in that span and to the outputs declared as followers. The object helpers turn a
 * pulled pointer into a level object only after the component library reports it alive.
 */
#include "Engine/engine/scene/VEFlowTableNode.h"

#include "Engine/engine/scene/VEFlowComponent.h"
#include "Engine/engine/scene/VELObject.h"

namespace vesk {

void TVEFlowTableNode::DeclarePoints() {
  for (const TVEFlowPointDecl& p : Row.Inputs) Inputs.AddPoint(p.Name, p.DataType, p.DataType != fdtExec);
  // Follower outputs start with the row's unlinked output type. UpdatePointTypes replaces that
  // type once an input in the rule's span has a link.
  for (const TVEFlowPointDecl& p : Row.Outputs)
    Outputs.AddPoint(p.Name, p.DataType == fdtGenericOutput ? Row.UnlinkedOutputType : p.DataType, p.DataType == fdtExec);
}

bool TVEFlowTableNode::UpdatePointTypes() {
  if (Row.Rule == TVEFlowTypeRule::None) return false;
  const std::int32_t count = static_cast<std::int32_t>(Row.Inputs.size());
  // The span is inputs [first, last). With AfterFirst on the three-input Condition Value, first =
  // 1 and last = 3, so Condition stays Boolean. With AllButLast on Lerp, first = 0 and last = 2,
  // so Alpha keeps Float.
  const std::int32_t first = Row.Rule == TVEFlowTypeRule::AfterFirst ? 1 : 0;
  const std::int32_t last = Row.Rule == TVEFlowTypeRule::AllButLast ? count - 1 : count;
  std::int32_t type = fdtGenericInput;
  // The extra bound on Inputs.Count() keeps indexes inside the node's real points when it has
  // fewer than the row declares.
  for (std::int32_t i = first; i < last && i < Inputs.Count(); ++i)
    if (IsInputConnected(i)) {
      // The type comes from the first connection of the first connected input in the span.
      type = Inputs.Items(i)->Connections.Items(0)->DataType;
      break;
    }
  bool changed = false;
  for (std::int32_t i = first; i < last && i < Inputs.Count(); ++i) {
    TVEFlowNodePoint* point = Inputs.Items(i);
    // With no link in the span, every span input goes back to the generic input type. The method
    // reports whether any point's type differed.
    changed |= point->DataType != type;
    point->DataType = type;
  }
  if (Row.Rule == TVEFlowTypeRule::InputsOnly) return changed;
  // A generic result gives the followers the row's unlinked type. For Random that is Float, so an
  // unlinked Random still shows a Float output.
  const std::int32_t outputType = type == fdtGenericInput ? Row.UnlinkedOutputType : type;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(Row.Outputs.size()) && i < Outputs.Count(); ++i) {
    if (Row.Outputs[static_cast<std::size_t>(i)].DataType != fdtGenericOutput) continue;
    TVEFlowNodePoint* point = Outputs.Items(i);
    changed |= point->DataType != outputType;
    point->DataType = outputType;
  }
  return changed;
}

bool TVEFlowTableNode::AcceptsDataType(const TVEFlowNodePoint& point, std::int32_t dataType) const {
  const std::int32_t index = Inputs.IndexOf(&point);
  // Points outside the row's declared inputs, and inputs whose declared type is not generic,
  // accept any type. Only generic inputs consult the row's Accepted bit set.
  if (index < 0 || index >= static_cast<std::int32_t>(Row.Inputs.size())) return true;
  if (Row.Inputs[static_cast<std::size_t>(index)].DataType != fdtGenericInput) return true;
  // The 0..63 bounds keep the shift within the 64-bit set. A code of 70, for example, is refused
  // instead of being shifted.
  return dataType >= 0 && dataType < 64 && (Row.Accepted >> dataType & 1) != 0;
}

void TVEFlowTableNode::ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  if (Row.Compute && output >= 0 && output < Outputs.Count()) Row.Compute(*this, output, destination, context);
}

bool TVEFlowTableNode::ComputeInt(std::int32_t output, std::int64_t& value, TVEFlowRunContext* context) {
  return Row.ComputeInt && output >= 0 && output < Outputs.Count() && Row.ComputeInt(*this, output, value, context);
}

bool TVEFlowTableNode::PlanInt(std::int32_t output, TVEFlowIntPlanBuilder& plan) {
  return Row.PlanInt && output >= 0 && output < Outputs.Count() && Row.PlanInt(*this, output, plan);
}

void TVEFlowTableNode::Execute(std::int32_t input, TVEFlowRunContext* context) {
  // Run needs a context; without one the input is ignored.
  if (Row.Run && context) Row.Run(*this, input, context);
}

TVELObject* FlowLevelObject(const TVEProperty& value) {
  // A graph file may link any pointer to an Object input: only a live
  // component object is looked at.
  auto* object = static_cast<TVEComponentObject*>(value.AsObject());
  // Liveness is checked before the dynamic_cast, since the cast reads the object's type
  // information and a freed pointer has none to read.
  if (!TVEComponentLibrary::IsAlive(object)) return nullptr;
  return dynamic_cast<TVELObject*>(object);
}

void FlowSetObject(TVEProperty& destination, TVEComponentObject* object) { destination.SetObject(object); }

TVELObject* ReadObjectInput(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext* context) {
  TVEFlowData value;
  node.PullInput(input, value, context);
  return FlowLevelObject(value);
}

void RegisterFlowRows(const std::vector<TVEFlowNodeRow>& rows) {
  // Each row is registered under its TypeName with its own factory, category, caption, kind and
  // width.
  for (const TVEFlowNodeRow& row : rows)
    RegisterFlowNodeClass(row.Factory, row.TypeName, MakeFlowUIInfo(row.Category, row.Caption, row.Kind, row.WidthUnits, 0));
}

}  // namespace vesk
