#pragma once
// Event, macro and class nodes: binding, unbinding and calling events, the
// macro nodes, and the class instance nodes "Instance" and "Create Instance".
// The event handler, event definition and system events themselves are in
// VEFlowNodes.h, since the graph code reads them.
#include <cstdint>
#include <string>

#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowNodes.h"

namespace vesk {

// The event record of the definition in the context, made when missing.
TVEFlowEvent* GetOrCreateFlowEvent(const TVEF_EventDefinition& definition, TVEFlowRunContext& context);
// The node behind the input; a member of a class instance switches context
// to the instance's. Nil when unlinked or unresolved.
TVEFlowNode* ResolveEventSource(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext*& context);
TVEFlowEvent* ResolveFlowEvent(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext* context);
// The "Event Definition" linked to the input, without running anything.
const TVEF_EventDefinition* LinkedEventDefinition(const TVEFlowNode& node, std::int32_t input);

// Inputs exec, "Event" (52), "Handler" (51); output exec.
class TVEF_AbstractEventModify : public TVEF_AbstractEvent {
 public:
  void DeclarePoints() override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
  std::string GetCaption() const override;

 protected:
  virtual void Modify(TVEFlowEvent& event, const TGUID& handler, TVEFlowRunContext* context) = 0;
  virtual const char* CaptionPrefix() const = 0;
};

class TVEF_EventBind : public TVEF_AbstractEventModify {
 public:
  VE_FLOW_NODE_KIND(TVEF_EventBind)

 protected:
  void Modify(TVEFlowEvent& event, const TGUID& handler, TVEFlowRunContext* context) override;
  const char* CaptionPrefix() const override { return "Bind "; }
};

class TVEF_EventUnbind : public TVEF_AbstractEventModify {
 public:
  VE_FLOW_NODE_KIND(TVEF_EventUnbind)

 protected:
  void Modify(TVEFlowEvent& event, const TGUID& handler, TVEFlowRunContext* context) override;
  const char* CaptionPrefix() const override { return "Unbind "; }
};

class TVEF_EventUnbindAll : public TVEF_AbstractEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_EventUnbindAll)
  void DeclarePoints() override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
  std::string GetCaption() const override;
};

// Input 0 exec, then one input per parameter from FirstParameterInput.
class TVEF_AbstractSetEvent : public TVEF_AbstractEvent {
 public:
  virtual const TVEFlowEventParameterList* GetParameterList() const = 0;
  virtual std::int32_t FirstParameterInput() const { return 1; }
  bool UpdatePointTypes() override;
};

class TVEF_EventCall : public TVEF_AbstractSetEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_EventCall)
  void DeclarePoints() override;
  const TVEFlowEventParameterList* GetParameterList() const override;
  std::int32_t FirstParameterInput() const override { return 2; }
  bool UpdatePointTypes() override;
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
  std::string GetCaption() const override;

 private:
  // Pulls parameter inputs into the node data of the handler node.
  void CopyParameters(const TVEFlowEventParameterList& parameters, TVEFlowRunContext* pullContext,
                      TVEFlowRunContext& dataContext, const TVEFlowNode* handler);
};

// "Macro Start": an event handler without "Reference".
class TVEF_MacroDefinition : public TVEF_CustomEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_MacroDefinition)
  bool HasReference() const override { return false; }
  TVEEditorValueType NameTypeInfo() const override { return TVEEditorValueType::String; }
};

class TVEF_MacroResult : public TVEF_AbstractSetEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_MacroResult)
  void DeclarePoints() override;
  const TVEFlowEventParameterList* GetParameterList() const override { return &Parameters; }
  // Nothing to fire: it has no outputs.
  void Execute(std::int32_t, TVEFlowRunContext*) override {}
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

  TVEFlowEventParameterList Parameters;
};

class TVEF_FlowClassSystem : public TVEFlowNode {
 public:
  // The class of the "Class Type" constant linked to input 0; nil otherwise.
  TVEFlowClassDefinition* ClassOf() const;
};

// "Instance": the public members of a class instance as outputs.
class TVEF_FlowClass : public TVEF_FlowClassSystem {
 public:
  VE_FLOW_NODE_KIND(TVEF_FlowClass)
  void DeclarePoints() override;
  bool UpdatePointTypes() override;
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  std::string GetCaption() const override;
  std::int32_t MemberType(std::int32_t output) const;
  // The member node behind the output; context becomes the instance's.
  TVEFlowNode* ResolveMember(std::int32_t output, TVEFlowRunContext*& context);
};

// "Create Instance": a new run context of the class on every pull, owned by
// the context that pulled it.
class TVEF_CreateFlowClassInstance : public TVEF_FlowClassSystem {
 public:
  VE_FLOW_NODE_KIND(TVEF_CreateFlowClassInstance)
  void DeclarePoints() override;
  bool UpdatePointTypes() override;
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  std::string GetCaption() const override;
};

// Constructor to Macro Result: after the state nodes.
void RegisterFlowEventCallNodes();
// Event Definition, Event Handler, Instance, Create Instance: last of all.
void RegisterFlowDeclarationNodes();

}  // namespace vesk
