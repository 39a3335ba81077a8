/*
 * Lets a component object own flow graph instances and ties its place in the level's list of flow
 * components to that list: the instance list's add and delete hooks call RegisterInLevel when the
 * first instance arrives and UnregisterFromLevel when the list empties. The level kept at
 * registration is the one later removed from. Events sent to the component reach the base
 * component handlers first, then every instance. AddGraphInstance builds each instance's run
 * context, seeds its variables and queues its constructor events; PublishProperties hands the
 * public writable variables to the property editor.
 */
#include "Engine/engine/scene/VEFlowComponent.h"

#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/scene/VEFlowNodes.h"
#include "Engine/engine/scene/VELevel.h"

namespace vesk {

namespace {

// The value converted to the kind the variable stores.
void StoreAs(TVEProperty& stored, const TVEProperty& value, std::uint8_t kind) {
  // Each known kind reads the value through its matching accessor before storing, so the slot
  // keeps the variable's own type whatever type the value came with; any other kind copies the
  // value with its own type.
  switch (kind) {
    case ptBool: stored.SetBool(value.AsBool()); break;
    case ptInt: stored.SetInt(value.AsInt()); break;
    case ptFloat: stored.SetFloat(value.AsFloat()); break;
    case ptVec2: stored.SetVec2(value.AsVec2()); break;
    case ptVec3: stored.SetVec3(value.AsVec3()); break;
    case ptVec4: stored.SetVec4(value.AsVec4()); break;
    case ptString: stored.SetString(value.AsString()); break;
    case ptPointer: stored.SetPointer(value.AsPointer()); break;
    default: stored.AssignValue(value);
  }
}

}  // namespace

TVEFlowComponent::TVEFlowComponent(TVEEngineData* engineData) : FEngineData(engineData) {
  // The hooks tie level registration to the instance list: an added instance registers the
  // component when it has no entry, and a removal that empties the list unregisters it.
  Instances.OnAdded = [this](TVEObjectList<TVEFlowGraphInstance>&, TVEFlowGraphInstance* instance) {
    InstanceAdded(instance);
  };
  Instances.OnDeleted = [this](TVEObjectList<TVEFlowGraphInstance>&, TVEFlowGraphInstance* instance) {
    InstanceRemoved(instance);
  };
}

TVEFlowComponent::~TVEFlowComponent() {
  // Unregistering first leaves the level no entry for a component that is being destroyed.
  UnregisterFromLevel();
  // The hooks are detached before Clear, so freeing the instances does not call InstanceRemoved on
  // this object while it is being destroyed.
  Instances.OnAdded = nullptr;
  Instances.OnDeleted = nullptr;
  Instances.Clear();
}

bool TVEFlowComponent::SendToInstances(std::string_view event, bool inherited) {
  // Instances.SendEvent is evaluated before the ||, so every instance gets the event even when the
  // components already handled it; the base handlers already ran while the argument was computed.
  return Instances.SendEvent(event) || inherited;
}

bool TVEFlowComponent::SendEvent(std::string_view event) {
  return SendToInstances(event, TVEComponentObject::SendEvent(event));
}

bool TVEFlowComponent::SendEvent(std::string_view event, TVEComponentObject* argument) {
  return SendToInstances(event, TVEComponentObject::SendEvent(event, argument));
}

bool TVEFlowComponent::SendEvent(std::string_view event, TVEComponentObject* first, TVEComponentObject* second) {
  return SendToInstances(event, TVEComponentObject::SendEvent(event, first, second));
}

bool TVEFlowComponent::SendEvent(std::string_view event, const TVEEventObject& argument) {
  return SendToInstances(event, TVEComponentObject::SendEvent(event, argument));
}

void TVEFlowComponent::InstanceAdded(TVEFlowGraphInstance*) {
  // Only an unregistered component registers; later instances find an entry and change nothing.
  if (!FLevelEntry) RegisterInLevel();
}

void TVEFlowComponent::InstanceRemoved(TVEFlowGraphInstance*) {
  if (Instances.Count() == 0 && FLevelEntry) UnregisterFromLevel();
}

void TVEFlowComponent::RegisterInLevel() {
  // Without engine data or a current level the component stays unregistered, and the next added
  // instance tries again.
  if (FLevelEntry || !FEngineData || !FEngineData->Level) return;
  // The level is kept so that unregistering removes from this level's list even after the current
  // level changes.
  FLevel = FEngineData->Level;
  FLevelEntry = FLevel->FlowComponents.Add(this);
}

void TVEFlowComponent::UnregisterFromLevel() {
  // The entry belongs to the level registered with, whichever level is current now.
  if (FLevelEntry && FLevel) FLevel->FlowComponents.RemoveEntity(FLevelEntry);
  // Both are cleared even when nothing was registered, so a second call does nothing.
  FLevelEntry = nullptr;
  FLevel = nullptr;
}

TVEFlowGraphInstance* TVEFlowComponent::AddGraphInstance(TVEFlowGraph& graph, const TVEPropertyList* values) {
  auto context = std::make_unique<TVEFlowRunContext>();
  context->ClassDefinition = &graph.GetClassDefinition();
  context->EngineData = FEngineData;
  context->Owner = this;
  auto instance = std::make_unique<TVEFlowGraphInstance>(graph, std::move(context));
  if (values) instance->Variables.Assign(*values);
  instance->PrepareVariables();
  TVEFlowRunContext& run = *instance->Context;
  for (TVEFlowNode* node : graph.Nodes) {
    auto* variable = dynamic_cast<TVEF_AbstractVariable*>(node);
    if (!variable) continue;
    // Each variable node's runtime slot is keyed by its node Id as a string, not by its name; the
    // name is used only to find an entry in values.
    TVEProperty& stored = run.Variables.Value(VEUniqueID::ToString(variable->Id));
    std::uint8_t kind = 0;
    // Data types without a storage kind get no typed slot and no initial value.
    if (!FlowStoredKind(variable->DataType, kind)) continue;
    stored.SetValueType(kind);
    TVEFlowData initial;
    // A linked Initial value (input 0) is pulled through the new context.
    bool given = variable->IsInputConnected(0);
    if (given) variable->PullInput(0, initial, &run);
    // Values given for the instance win over the linked initial value.
    if (values && values->HasValue(variable->Name)) {
      initial.AssignValue(*values->Items(values->IndexOf(variable->Name)));
      given = true;
    }
    // With neither a link nor a given value the slot keeps the default of the type set above.
    if (given) StoreAs(stored, initial, kind);
  }
  // Constructor events are queued on the context before the instance joins the list; adding it
  // then may register the component with the level.
  run.ExecuteEvents<TVEF_ClassConstructor>();
  return Instances.Add(std::move(instance));
}

void TVEFlowComponent::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  for (TVEFlowGraphInstance* instance : Instances) {
    TVEEditorHandle group = nullptr;
    editor.AddGroup(parent, instance->Graph->GetShortName(), group, 1);
    // Variables are prepared before pointers into them are handed to the editor.
    instance->PrepareVariables();
    const TVEFlowClassDefinition& definition = instance->Graph->GetClassDefinition();
    for (const TVEFlowClassVariable* variable : definition.Variables) {
      if (!variable->IsPublic || variable->IsReadonly) continue;
      // The editor gets a pointer into this property, so edits write straight into the instance's
      // variable; the value type is set first so the pointer matches the editor's value type.
      TVEProperty& value = instance->Variables.Value(variable->Name);
      TVEEditorHandle entry = nullptr;
      const auto add = [&](std::uint8_t kind, TVEEditorValueType type) {
        value.SetValueType(kind);
        editor.AddProperty(group, variable->Name, entry, {}, 0, value.GetValuePointer(), type);
      };
      switch (variable->DataType) {
        case fdtBoolean: add(ptBool, TVEEditorValueType::Boolean); break;
        case fdtInteger: add(ptInt, TVEEditorValueType::Int64); break;
        case fdtFloat: add(ptFloat, TVEEditorValueType::Float); break;
        case fdtString: add(ptString, TVEEditorValueType::String); break;
        // Object and material variables are held as strings, an object id or a material name, and
        // shown with editors that pick one.
        case fdtObject: add(ptString, TVEEditorValueType::LObjectId); break;
        case fdtMaterial: add(ptString, TVEEditorValueType::FlowMaterialName); break;
        case fdtVec2:
          value.SetValueType(ptVec2);
          editor.AddVec2Property(group, variable->Name, entry, {}, 0, value.GetValuePointer());
          break;
        case fdtVec3:
          value.SetValueType(ptVec3);
          editor.AddVec3Property(group, variable->Name, entry, {}, 0, value.GetValuePointer());
          break;
        case fdtVec4:
          value.SetValueType(ptVec4);
          editor.AddVec4Property(group, variable->Name, entry, {}, 0, value.GetValuePointer());
          break;
        default: break;  // Sound, Shader, Class, Mat3, Mat4: no editor entry
      }
    }
  }
}

}  // namespace vesk
