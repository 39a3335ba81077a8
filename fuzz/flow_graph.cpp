// Flow graph XML with the test node kinds and the engine's event nodes
// registered. Any input loads or raises the flow exception, and a graph that
// fails leaves the graph it was read into as it was; what loads saves into a
// document that loads again and saves the same; the loaded graph runs (every
// node executed and every message sent) without touching freed memory.
#include <sstream>
#include <string>

#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/foundation/util/VETimers.h"
#include "VEFlowTestNodes.h"
#include "fuzz_support.h"

namespace {

class TFixedTimer : public vesk::TVEPerfTimer {
 public:
  TFixedTimer() {
    for (int i = 0; i < 4; ++i) Update(0.1);
  }
  void Tick() override {}
  std::int64_t Counter() const override { return 0; }
  std::int64_t ToMicroseconds(std::int64_t count) const override { return count; }
};

std::string Save(const vesk::TVEFlowGraph& graph) {
  pugi::xml_document doc;
  graph.SaveToXml(doc.append_child("graph"));
  std::ostringstream text;
  doc.save(text, "", pugi::format_raw);
  return text.str();
}

// False when the document does not parse or the graph refuses it.
bool Load(vesk::TVEFlowGraph& graph, const std::string& text) {
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size())) return false;
  try {
    graph.LoadFromXml(doc.document_element());
  } catch (const vesk::EVEFlowException&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::test::RegisterFlowTestNodes();
  const std::string input(vxfuzz::AsText(data, size));
  vesk::TVEFlowGraph graph;
  graph.Nodes.Add(vesk::NewFlowNode<vesk::test::TVEF_TestCounter>());
  const std::string before = Save(graph);
  if (!Load(graph, input)) {
    vxfuzz::Check(Save(graph) == before, "a graph that failed to load changed");
    return 0;
  }
  const std::string first = Save(graph);
  vesk::TVEFlowGraph again;
  vxfuzz::Check(Load(again, first), "a saved graph does not load");
  vxfuzz::Check(Save(again) == first, "a reloaded graph saves differently");

  vesk::TVEFlowRunContext context;
  context.ClassDefinition = &graph.GetClassDefinition();
  context.MaxItemsPerProcess = 10000;
  for (vesk::TVEFlowNode* node : graph.Nodes)
    for (std::int32_t i = 0; i < node->Inputs.Count() && i < 4; ++i) context.Reenter(node, i);
  for (vesk::TVEFlowNode* node : graph.Events)
    if (auto* handler = dynamic_cast<vesk::TVEF_CustomEvent*>(node)) vesk::SendEventToGraph(graph, handler->Name, &context);
  const TFixedTimer timer;
  for (int frame = 0; frame < 4; ++frame) {
    // A node may raise its documented error (an integer division by zero)
    // out of Process; the next frame goes on with what is left.
    try {
      context.Process(timer);
    } catch (const vesk::EVEException&) {
    }
  }
  vesk::test::FlowTestTrace().clear();
  return 0;
}
