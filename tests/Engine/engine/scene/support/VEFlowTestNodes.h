#pragma once
// Node kinds for tests and the graph fuzz target: a value source, a counter
// and a delay. Counters write their titles to a trace, so tests see the order
// in which nodes ran.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/engine/scene/VEFlowGraph.h"

namespace vesk::test {

// Output 0 "Value" (Integer): Value. Attribute "value".
class TVEF_TestValue : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestValue)
  void DeclarePoints() override;
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  std::int64_t Value = 0;
};

// Input 0 exec, input 1 "Amount" (Integer); output 0 exec. Executing it adds
// the amount (1 when unlinked) to Count, traces the title and fires output 0.
class TVEF_TestCounter : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestCounter)
  void DeclarePoints() override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
  std::int64_t Count = 0;
};

// Input 0 exec; output 0 exec, fired Seconds later. Attribute "seconds".
class TVEF_TestDelay : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_TestDelay)
  void DeclarePoints() override;
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
  float Seconds = 0;
};

// The graph as raw XML text, and read back from it (the document must parse).
std::string SaveFlowGraph(const TVEFlowGraph& graph);
void LoadFlowGraph(TVEFlowGraph& graph, const std::string& xml);

// Takes every link off the point, on both ends.
void UnlinkFlowPoint(TVEFlowNodePoint& point);

// Titles of the counters in the order they ran.
std::vector<std::string>& FlowTestTrace();

// Registers the kinds above after the engine's own; later calls do nothing.
void RegisterFlowTestNodes();

}  // namespace vesk::test
