#pragma once
// The node kinds the graph code itself recognises: variable definitions and
// event nodes become members of a graph's flow class, event nodes are kept in
// its Events list, message-listening event handlers receive SendEvent, and
// constructor and level-start events start a context. Here they carry their
// fields, points and attributes; the value, control and class nodes that use
// them build on these classes.
#include <cstdint>
#include <string>

#include "Engine/engine/scene/VEFlow.h"

namespace vesk {

struct TVEFlowEventParameter {
  std::string Name;
  std::int32_t DataType = 0;
};

class TVEFlowEventParameterList : public TVEObjectList<TVEFlowEventParameter> {
 public:
  TVEFlowEventParameterList() : TVEObjectList(true) {}
  // Exact name, from the last to the first.
  TVEFlowEventParameter* GetItemByName(std::string_view name) const;
};

class TVEF_VariableNode : public TVEFlowNode {
 public:
  std::int32_t DataType = 0;
};

// A variable definition: one member of the graph's flow class. Its stored
// value in a run context is Variables.Value(braced GUID text of Id).
class TVEF_AbstractVariable : public TVEF_VariableNode {
 public:
  // Output 0 (a reference to this definition), input 0 "Initial value".
  void DeclarePoints() override;
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void Assign(const TVEFlowNode& source) override;
  std::string GetCaption() const override { return Name; }

  virtual void ReadValue(TVEFlowRunContext* context, const TVEProperty& stored, TVEProperty& destination) = 0;
  // True when the stored value changed.
  virtual bool WriteValue(TVEFlowRunContext* context, const TVEProperty& value, TVEProperty& stored) = 0;

  bool IsPublic = false;
  bool IsReadonly = false;
  std::string Name;
};

// Every event node: executing it at an input fires the output of that index.
class TVEF_AbstractEvent : public TVEFlowNode {
 public:
  void Execute(std::int32_t input, TVEFlowRunContext* context) override;
};

class TVEF_AbstractConstructorEvent : public TVEF_AbstractEvent {
 public:
  // One execution output.
  void DeclarePoints() override;
};

// "Constructor": executed when a graph instance is made.
class TVEF_ClassConstructor : public TVEF_AbstractConstructorEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_ClassConstructor)
};

// "Level Start": executed when the level starts playing.
class TVEF_LevelStartEvent : public TVEF_AbstractConstructorEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_LevelStartEvent)
};

class TVEF_AbstractCustomEvent : public TVEF_AbstractEvent {
 public:
  virtual TVEEditorValueType NameTypeInfo() const { return TVEEditorValueType::FEventName; }
  std::string Name;
};

// "Event Handler".
class TVEF_CustomEvent : public TVEF_AbstractCustomEvent {
 public:
  VE_FLOW_NODE_KIND(TVEF_CustomEvent)
  // Output 0 exec, then "Reference" when HasReference.
  void DeclarePoints() override;
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void Assign(const TVEFlowNode& source) override;
  // The parameter outputs follow ParameterList.
  bool UpdatePointTypes() override;
  // "Reference": the braced id; a parameter: its value from the node data.
  void ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) override;
  // Name, else the name of the event definition it is bound to.
  std::string GetCaption() const override;
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  virtual bool HasReference() const { return true; }
  // Its own parameters, or those of the definition that a Bind or Unbind fed
  // by "Reference" names.
  const TVEFlowEventParameterList& ParameterList() const;
  std::int32_t FirstParameterOutput() const;

  bool IsPublic = false;
  bool IsMessageListener = false;
  TVEFlowEventParameterList Parameters;
};

// "Event Definition": declares an event of the graph's class; not an event node.
class TVEF_EventDefinition : public TVEFlowNode {
 public:
  VE_FLOW_NODE_KIND(TVEF_EventDefinition)
  // Output "Reference".
  void DeclarePoints() override;
  void LoadFromXml(const TVEXMLElement& element) override;
  void SaveToXml(TVEXMLElement element) const override;
  void Assign(const TVEFlowNode& source) override;
  std::string GetCaption() const override { return Name; }
  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;

  bool IsPublic = false;
  std::string Name;
  TVEFlowEventParameterList Parameters;
};

// Registers every flow node kind of the engine (value, control, object,
// state, event, debug and class nodes) in the editor's order; later calls do
// nothing.
void RegisterFlowNodes();
void RegisterFlowEventNodes();

}  // namespace vesk
