#pragma once
// Flow control, object, state and debug nodes. Execution goes through the
// run context's Fire, Reenter and FireDelayed: the item queued last runs
// first, after the current Execute returns.
#include <cstdint>
#include <string>

#include "Engine/engine/scene/VEFlowTableNode.h"

namespace vesk {

// The for loops: the counter lives in the context's node data as "i".
class TVEF_AbstractForLoop : public TVEFlowTableNode {
 public:
  using TVEFlowTableNode::TVEFlowTableNode;
  virtual const char* StepName() const { return "Increment"; }
};

class TVEF_AbstractObjectNode : public TVEFlowTableNode {
 public:
  using TVEFlowTableNode::TVEFlowTableNode;
};

class TVEF_AbstractMessageNode : public TVEF_AbstractObjectNode {
 public:
  using TVEF_AbstractObjectNode::TVEF_AbstractObjectNode;
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void Assign(const TVEFlowNode& source) override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  std::string GetCaption() const override;

  std::string Message;
};

class TVEF_AbstractObjectShaderNode : public TVEF_AbstractObjectNode {
 public:
  using TVEF_AbstractObjectNode::TVEF_AbstractObjectNode;
  std::int32_t NameInputIndex() const;
  // The "Name" input: a linked "String" constant's text even without a
  // context (captions), else the pulled text when there is a context.
  std::string GetPropertyName(TVEFlowRunContext* context);
  std::string GetCaption() const override;
};

VE_FLOW_TABLE_KIND(TVEF_If, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_Branch, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_FlowCompare, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_Delay, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_Sequence, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_FlowWhile, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_FlowRepeat, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_ForLoopAscending, TVEF_AbstractForLoop)

class TVEF_ForLoopDescending : public TVEF_AbstractForLoop {
 public:
  VE_FLOW_NODE_KIND(TVEF_ForLoopDescending)
  TVEF_ForLoopDescending();
  const char* StepName() const override { return "Decrement"; }
};

VE_FLOW_TABLE_KIND(TVEF_ObjectGetVisible, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectSetVisible, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectToggleVisible, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectGetPosition, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectGetDirection, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectGetFlow, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectResetTranslate, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectTranslate, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectGetName, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectGetMaterial, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectSetMaterial, TVEF_AbstractObjectNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectSendEvent, TVEF_AbstractMessageNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectBroadcastEvent, TVEF_AbstractMessageNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectGetShaderPropertyActive, TVEF_AbstractObjectShaderNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectSetShaderPropertyActive, TVEF_AbstractObjectShaderNode)
VE_FLOW_TABLE_KIND(TVEF_ObjectToggleShaderPropertyActive, TVEF_AbstractObjectShaderNode)

VE_FLOW_TABLE_KIND(TVEF_StateGetTime, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_StateGetTimeScale, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_StateGetSelf, TVEFlowTableNode)
VE_FLOW_TABLE_KIND(TVEF_StateOwnerObject, TVEFlowTableNode)

VE_FLOW_TABLE_KIND(TVEF_DebugOutput, TVEFlowTableNode)

// The text "Output" logs for a value: Int in decimal, Float as the shortest
// text that reads back the same (with the locale's separator), "True" or
// "False", "Pointer ($...)" with at least 8 upper-case hex digits, String as is.
std::string FlowDebugText(const TVEProperty& value);

// Flow control: after the comparison nodes.
void RegisterFlowControlNodes();
// Object nodes, then state nodes: after the conversion nodes.
void RegisterFlowObjectNodes();
// "Output": after the event call nodes.
void RegisterFlowDebugNodes();

}  // namespace vesk
