/*
 * Holds the graph-level node kinds' own code: parameter lookup by name, XML load and save, copying
 * between nodes of the same family, and point declaration for variable definitions, event handlers
 * and event definitions. Event nodes run by firing the output that matches the input they were
 * executed at. RegisterFlowNodes registers every node family once, in a fixed order.
 */
#include "Engine/engine/scene/VEFlowNodes.h"

#include "Engine/engine/scene/VEFlowControlNodes.h"
#include "Engine/engine/scene/VEFlowEventNodes.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

TVEFlowEventParameter* TVEFlowEventParameterList::GetItemByName(std::string_view name) const {
  // Walking from the end means that of two parameters with the same name, the later one is
  // returned.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (Items(i)->Name == name) return Items(i);
  return nullptr;
}

// --- variable definitions ----------------------------------------------------------------------

void TVEF_AbstractVariable::DeclarePoints() {
  Outputs.AddPoint("", fdtVariable, false);
  Inputs.AddPoint("Initial value", DataType, true);
}

void TVEF_AbstractVariable::LoadFromXml(const TVEXMLElement& element) {
  TVEFlowNode::LoadFromXml(element);
  // Missing reads as 0, anything but a number as -1.
  const pugi::xml_attribute type = element.attribute("dataType");
  DataType = type ? FlowTextToInt32(type.value(), -1) : 0;
  Name = XMLAttrText(element, "name");
  // Missing "public" or "readonly" attributes read as "false", so older files load as private and
  // writable.
  IsPublic = TextToBool(XMLAttrText(element, "public", "false"));
  IsReadonly = TextToBool(XMLAttrText(element, "readonly", "false"));
}

void TVEF_AbstractVariable::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  // Written as decimal text, which LoadFromXml reads back with the same parser.
  XMLSetAttr(element, "dataType", std::to_string(DataType));
  XMLSetAttr(element, "name", Name);
  XMLSetAttr(element, "public", BoolToText(IsPublic));
  XMLSetAttr(element, "readonly", BoolToText(IsReadonly));
}

void TVEF_AbstractVariable::Assign(const TVEFlowNode& source) {
  TVEFlowNode::Assign(source);
  // Name and flags come only from another variable definition; DataType is not copied here.
  if (const auto* variable = dynamic_cast<const TVEF_AbstractVariable*>(&source)) {
    Name = variable->Name;
    IsPublic = variable->IsPublic;
    IsReadonly = variable->IsReadonly;
  }
}

// --- events ------------------------------------------------------------------------------------

void TVEF_AbstractEvent::Execute(std::int32_t input, TVEFlowRunContext* context) {
  // Executing at input 0, as ExecuteEvents does, fires output 0, the execution output; Fire pushes
  // nothing when that output has no link.
  if (context) context->Fire(this, input);
}

void TVEF_AbstractConstructorEvent::DeclarePoints() { Outputs.AddPoint("", fdtExec, true); }

void TVEF_CustomEvent::DeclarePoints() {
  Outputs.AddPoint("", fdtExec, true);
  // When present, "Reference" is output 1, right after the execution output.
  if (HasReference()) Outputs.AddPoint("Reference", fdtEventHandler, false);
}

void TVEF_CustomEvent::LoadFromXml(const TVEXMLElement& element) {
  TVEFlowNode::LoadFromXml(element);
  Name = XMLAttrText(element, "name");
  IsPublic = TextToBool(XMLAttrText(element, "public", "false"));
  IsMessageListener = TextToBool(XMLAttrText(element, "messageListener", "false"));
}

void TVEF_CustomEvent::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  XMLSetAttr(element, "name", Name);
  XMLSetAttr(element, "public", BoolToText(IsPublic));
  XMLSetAttr(element, "messageListener", BoolToText(IsMessageListener));
}

void TVEF_CustomEvent::Assign(const TVEFlowNode& source) {
  TVEFlowNode::Assign(source);
  // Parameters are not copied here, only the name and the two flags.
  if (const auto* handler = dynamic_cast<const TVEF_CustomEvent*>(&source)) {
    Name = handler->Name;
    IsPublic = handler->IsPublic;
    IsMessageListener = handler->IsMessageListener;
  }
}

void TVEF_EventDefinition::DeclarePoints() { Outputs.AddPoint("Reference", fdtEvent, false); }

void TVEF_EventDefinition::LoadFromXml(const TVEXMLElement& element) {
  TVEFlowNode::LoadFromXml(element);
  Name = XMLAttrText(element, "name");
  IsPublic = TextToBool(XMLAttrText(element, "public", "false"));
}

void TVEF_EventDefinition::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  XMLSetAttr(element, "name", Name);
  XMLSetAttr(element, "public", BoolToText(IsPublic));
}

void TVEF_EventDefinition::Assign(const TVEFlowNode& source) {
  TVEFlowNode::Assign(source);
  if (const auto* definition = dynamic_cast<const TVEF_EventDefinition*>(&source)) {
    Name = definition->Name;
    IsPublic = definition->IsPublic;
  }
}

void RegisterFlowNodes() {
  // The families interleave across the node modules: an editor lists the
  // kinds in registration order.
  static const bool registered = [] {
    RegisterFlowValueNodes();
    RegisterFlowControlNodes();
    RegisterFlowConvertNodes();
    RegisterFlowObjectNodes();
    RegisterFlowEventCallNodes();
    RegisterFlowDebugNodes();
    RegisterFlowDeclarationNodes();
    return true;
  }();
  (void)registered;
}

// Registers every family through RegisterFlowNodes, so calling this, RegisterFlowNodes, or both
// has the same effect.
void RegisterFlowEventNodes() { RegisterFlowNodes(); }

}  // namespace vesk
