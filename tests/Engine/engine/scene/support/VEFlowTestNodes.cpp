/*
 * Implements the test node kinds and the graph helpers. The value and delay nodes each save and
 * load one XML attribute after the base class's own, and the counter reads its amount before it
 * fires on. Graphs travel as pugixml text, and RegisterFlowTestNodes registers the engine's event
 * nodes ahead of the test kinds, once per process.
 */
#include "VEFlowTestNodes.h"

#include <pugixml.hpp>

#include <sstream>
#include <stdexcept>

#include "Engine/engine/scene/VEFlowNodes.h"

namespace vesk::test {

void TVEF_TestValue::DeclarePoints() { Outputs.AddPoint("Value", fdtInteger, false); }

void TVEF_TestValue::LoadFromXml(const TVEXMLElement& element) {
  TVEFlowNode::LoadFromXml(element);
  Value = XMLAttrInt(element, "value", 0);
}

void TVEF_TestValue::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  XMLSetAttr(element, "value", std::to_string(Value));
}

void TVEF_TestValue::ComputeOutput(std::int32_t, TVEProperty& destination, TVEFlowRunContext*) {
  destination.SetInt(Value);
}

void TVEF_TestCounter::DeclarePoints() {
  Inputs.AddPoint("", fdtExec, false);
  Inputs.AddPoint("Amount", fdtInteger, true);
  Outputs.AddPoint("", fdtExec, true);
}

void TVEF_TestCounter::Execute(std::int32_t input, TVEFlowRunContext* context) {
  if (input != 0) return;
  TVEFlowData amount;
  // The 1 set first is what gets counted when the Amount input is unlinked; PullInput then reads
  // input 1 into it.
  amount.SetInt(1);
  PullInput(1, amount, context);
  Count += amount.AsInt();
  // The title goes into the trace before output 0 fires, so no counter further down the chain can
  // be traced ahead of this one.
  FlowTestTrace().push_back(Title);
  if (context) context->Fire(this, 0);
}

void TVEF_TestDelay::DeclarePoints() {
  Inputs.AddPoint("", fdtExec, false);
  Outputs.AddPoint("", fdtExec, true);
}

void TVEF_TestDelay::LoadFromXml(const TVEXMLElement& element) {
  TVEFlowNode::LoadFromXml(element);
  Seconds = static_cast<float>(TVEConverter::TextToFloat(XMLAttrText(element, "seconds"), 0));
}

void TVEF_TestDelay::SaveToXml(TVEXMLElement element) const {
  TVEFlowNode::SaveToXml(element);
  XMLSetAttr(element, "seconds", TVEConverter::FloatToText(Seconds, 8));
}

void TVEF_TestDelay::Execute(std::int32_t input, TVEFlowRunContext* context) {
  // Only exec input 0 with a run context schedules output 0, Seconds later; without a context the
  // delay does nothing.
  if (input == 0 && context) context->FireDelayed(this, 0, Seconds);
}

void UnlinkFlowPoint(TVEFlowNodePoint& point) {
  while (point.Connections.Count() > 0) {
    TVEFlowNodePoint* other = point.Connections.Items(0);
    // The link is taken off this point before the back-link is removed at the other end, and the
    // loop repeats until no link is left.
    point.Connections.Delete(0);
    other->Connections.Remove(&point);
  }
}

std::vector<std::string>& FlowTestTrace() {
  // A function-local static, so one trace is shared by every test in the process; nothing here
  // clears it.
  static std::vector<std::string> trace;
  return trace;
}

std::string SaveFlowGraph(const TVEFlowGraph& graph) {
  pugi::xml_document doc;
  graph.SaveToXml(doc.append_child("graph"));
  std::ostringstream text;
  doc.save(text, "", pugi::format_raw);
  return text.str();
}

void LoadFlowGraph(TVEFlowGraph& graph, const std::string& xml) {
  pugi::xml_document doc;
  // A text that fails to parse throws before LoadFromXml runs, so the graph is left untouched.
  if (!doc.load_string(xml.c_str())) throw std::invalid_argument("not XML: " + xml);
  graph.LoadFromXml(doc.document_element());
}

void RegisterFlowTestNodes() {
  // The static's initialiser runs only on the first call, and the event nodes are registered
  // before the test kinds.
  static const bool registered = [] {
    RegisterFlowEventNodes();
    RegisterFlowNodeClass<TVEF_TestValue>(MakeFlowUIInfo("Test", "Value", 0, 8, 0));
    RegisterFlowNodeClass<TVEF_TestCounter>(MakeFlowUIInfo("Test", "Counter", 1, 8, 0));
    RegisterFlowNodeClass<TVEF_TestDelay>(MakeFlowUIInfo("Test", "Delay", 1, 8, 0));
    return true;
  }();
  (void)registered;
}

}  // namespace vesk::test
