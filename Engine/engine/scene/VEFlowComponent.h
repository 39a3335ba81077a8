#pragma once
// The flow component: a component object that runs graph instances and
// registers with the current level while it has any, so that the level
// advances them every frame. Every level object is one.
#include <memory>
#include <string_view>

#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/component/VEComponent.h"

namespace vesk {

class TVELevel;
struct TVELinkedListNode;

class TVEFlowComponent : public TVEComponentObject {
 public:
  explicit TVEFlowComponent(TVEEngineData* engineData);
  // Unregisters, then frees the instances with the hooks detached.
  ~TVEFlowComponent() override;

  // The script components first, then the graph instances (without the
  // arguments); true when the instances handled it, else the components' answer.
  bool SendEvent(std::string_view event) override;
  bool SendEvent(std::string_view event, TVEComponentObject* argument) override;
  bool SendEvent(std::string_view event, TVEComponentObject* first, TVEComponentObject* second) override;
  bool SendEvent(std::string_view event, const TVEEventObject& argument) override;

  virtual void InstanceAdded(TVEFlowGraphInstance* instance);
  virtual void InstanceRemoved(TVEFlowGraphInstance* instance);
  // Per instance, a group named by the graph's short name with its public
  // writable variables.
  virtual void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor);

  // A new instance of the graph: its context runs the graph's class with this
  // engine data and this component as owner; each variable starts at its
  // linked "Initial value", then at the value of that name in `values`; the
  // constructor events are executed, so their chains run in the next Process.
  TVEFlowGraphInstance* AddGraphInstance(TVEFlowGraph& graph, const TVEPropertyList* values = nullptr);

  void RegisterInLevel();
  void UnregisterFromLevel();

  TVEEngineData* EngineData() const { return FEngineData; }
  TVELinkedListNode* LevelEntry() const { return FLevelEntry; }
  // The level this component registered with; nil when not registered.
  TVELevel* RegisteredLevel() const { return FLevel; }

  TVEFlowGraphInstanceList Instances{true};

 private:
  friend class TVELevel;
  bool SendToInstances(std::string_view event, bool inherited);
  TVEEngineData* FEngineData;
  TVELinkedListNode* FLevelEntry = nullptr;
  TVELevel* FLevel = nullptr;
};

}  // namespace vesk
