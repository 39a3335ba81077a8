/*
 * Implements the event handler, event definition, bind, unbind, call, macro result and class
 * instance nodes of the flow graph. Shared helpers find the node linked into an input and, when
 * that link comes from a class Instance node, follow it to the member node in the instance's class
 * and switch the run context to that instance. Each run context keeps its own event records,
 * created on first use under the definition's id. Bind and Unbind store a handler id together with
 * the context that ran them, and Call walks those bindings, copying the pulled parameter inputs
 * into node data before firing each handler. The UpdatePointTypes methods rebuild point lists from
 * parameter lists or public class members and return whether any point changed.
 */
#include "Engine/engine/scene/VEFlowEventNodes.h"

#include "Engine/engine/scene/VEFlowValueNodes.h"

namespace vesk {

namespace {

// Gives the source point of the first connection on a connected input, or nullptr when the input
// is unlinked.
const TVEFlowNodePoint* LinkedPoint(const TVEFlowNode& node, std::int32_t input) {
  if (!node.IsInputConnected(input)) return nullptr;
  return node.Inputs.Items(input)->Connections.Items(0);
}

// Input i + first becomes parameter i; the inputs beyond go.
bool MatchParameters(TVEFlowNodePointList& points, std::int32_t first, const TVEFlowEventParameterList* parameters,
                     bool single) {
  // Each SetPoint and the final Truncate are OR'ed in, so the caller learns of any edit. For
  // example, first=2 with three parameters sets points 2, 3 and 4, then Truncate(5) drops any
  // later point. A null list truncates at first.
  bool changed = false;
  std::int32_t index = first;
  if (parameters)
    for (const TVEFlowEventParameter* p : *parameters) changed |= points.SetPoint(index++, p->Name, single, p->DataType);
  changed |= points.Truncate(index);
  return changed;
}

// The definition behind the "Event" input of the Bind or Unbind node that a
// handler's "Reference" feeds.
const TVEF_EventDefinition* BoundDefinition(const TVEF_CustomEvent& handler) {
  // Output 1 is the Reference output only when HasReference is set. Its links are searched for a
  // Bind or Unbind node, and the first one whose input 1 holds a definition decides the result.
  if (!handler.HasReference() || handler.Outputs.Count() < 2) return nullptr;
  for (const TVEFlowNodePoint* link : handler.Outputs.Items(1)->Connections)
    if (dynamic_cast<const TVEF_AbstractEventModify*>(link->Node))
      if (const TVEF_EventDefinition* definition = LinkedEventDefinition(*link->Node, 1)) return definition;
  return nullptr;
}

// The public members in output order: variables, then events.
template <class Fn>
void ForPublicMembers(const TVEFlowClassDefinition& definition, Fn&& fn) {
  // index counts only public members, so private ones leave no gap. For example, public A, private
  // B and public event E give A=0 and E=1. The pointer for the other kind is passed as nullptr, so
  // callbacks test v to tell variables from events.
  std::int32_t index = 0;
  for (const TVEFlowClassVariable* v : definition.Variables)
    if (v->IsPublic) fn(index++, v->Id, v, static_cast<const TVEFlowClassEvent*>(nullptr));
  for (const TVEFlowClassEvent* e : definition.ClassEvents)
    if (e->IsPublic) fn(index++, e->Id, static_cast<const TVEFlowClassVariable*>(nullptr), e);
}

}  // namespace

// Finds the event stored in this context under the definition's id, or adds one with the
// definition's name. AddFlowEvent's result is then used as an index into FlowEvents.
TVEFlowEvent* GetOrCreateFlowEvent(const TVEF_EventDefinition& definition, TVEFlowRunContext& context) {
  if (TVEFlowEvent* event = FindFlowEvent(context.FlowEvents, definition.Id)) return event;
  return context.FlowEvents.Items(AddFlowEvent(context.FlowEvents, definition.Id, definition.Name));
}

// A link from a class Instance node is turned into that instance's public member, chosen by the
// linked output's index, and context may be switched to the instance. Any other link returns its
// node with context untouched. An unlinked input or a point without a node gives nullptr.
TVEFlowNode* ResolveEventSource(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext*& context) {
  const TVEFlowNodePoint* linked = LinkedPoint(node, input);
  if (!linked || !linked->Node) return nullptr;
  if (auto* instance = dynamic_cast<TVEF_FlowClass*>(linked->Node))
    return instance->ResolveMember(instance->Outputs.IndexOf(linked), context);
  return linked->Node;
}

// A copy of context is resolved, so the caller's pointer is never changed. The event is then kept
// in the context that owns the definition, which for a class member is the instance.
TVEFlowEvent* ResolveFlowEvent(TVEFlowNode& node, std::int32_t input, TVEFlowRunContext* context) {
  TVEFlowRunContext* eventContext = context;
  const auto* definition = dynamic_cast<TVEF_EventDefinition*>(ResolveEventSource(node, input, eventContext));
  return definition && eventContext ? GetOrCreateFlowEvent(*definition, *eventContext) : nullptr;
}

// Only the direct link is checked: no class member lookup and no context, so captions can use it
// at edit time.
const TVEF_EventDefinition* LinkedEventDefinition(const TVEFlowNode& node, std::int32_t input) {
  const TVEFlowNodePoint* linked = LinkedPoint(node, input);
  return linked ? dynamic_cast<const TVEF_EventDefinition*>(linked->Node) : nullptr;
}

// --- event handler and definition --------------------------------------------------------------

const TVEFlowEventParameterList& TVEF_CustomEvent::ParameterList() const {
  // A handler wired through its Reference into a Bind or Unbind takes the bound definition's
  // parameters. Otherwise it uses its own list.
  const TVEF_EventDefinition* definition = BoundDefinition(*this);
  return definition ? definition->Parameters : Parameters;
}

// With a reference, output 1 carries the handler id, so parameter outputs start at 2 instead of 1.
std::int32_t TVEF_CustomEvent::FirstParameterOutput() const { return HasReference() ? 2 : 1; }

bool TVEF_CustomEvent::UpdatePointTypes() {
  return MatchParameters(Outputs, FirstParameterOutput(), &ParameterList(), true);
}

void TVEF_CustomEvent::ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  // The Reference output is the handler's id as text. Bind and Unbind read it back with
  // VEUniqueID::FromString.
  if (HasReference() && output == 1) {
    destination.SetString(VEUniqueID::ToString(Id));
    return;
  }
  // Parameter values come from this node's data in the context, filled by
  // TVEF_EventCall::CopyParameters under the output names. A name that was never set leaves
  // destination as it was.
  if (!context || output < FirstParameterOutput() || output >= Outputs.Count()) return;
  TVEFlowVariables& data = TVEFlowNodeData(*context, this);
  const std::string& name = Outputs.Items(output)->Name;
  if (data.HasValue(name)) destination.AssignValue(data.Value(name));
}

std::string TVEF_CustomEvent::GetCaption() const {
  // An explicit Name wins, then the bound definition's name, and otherwise an empty caption.
  if (!Name.empty()) return Name;
  const TVEF_EventDefinition* definition = BoundDefinition(*this);
  return definition ? definition->Name : std::string();
}

void TVEF_CustomEvent::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEFlowNode::PublishProperties(parent, editor);
  TVEEditorHandle category = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", category, 1);
  // The fields are passed by address, so edits in the property editor write straight into this
  // node.
  editor.AddProperty(category, "Name", entry, {}, 0, &Name, NameTypeInfo());
  editor.AddProperty(category, "Is Public", entry, {}, 0, &IsPublic, TVEEditorValueType::Boolean);
  editor.AddProperty(category, "Is Message Listener", entry, {}, 0, &IsMessageListener, TVEEditorValueType::Boolean);
  editor.AddProperty(category, "Parameters", entry, {}, 0, &Parameters, TVEEditorValueType::FlowEventParameterList);
}

void TVEF_EventDefinition::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEFlowNode::PublishProperties(parent, editor);
  TVEEditorHandle category = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", category, 1);
  editor.AddProperty(category, "Name", entry, {}, 0, &Name, TVEEditorValueType::String);
  editor.AddProperty(category, "Is Public", entry, {}, 0, &IsPublic, TVEEditorValueType::Boolean);
  editor.AddProperty(category, "Parameters", entry, {}, 0, &Parameters, TVEEditorValueType::FlowEventParameterList);
}

// --- bind, unbind, call ------------------------------------------------------------------------

void TVEF_AbstractEventModify::DeclarePoints() {
  // Input 1 (Event) and input 2 (Handler) are the indices that Execute and GetCaption read.
  Inputs.AddPoint("", fdtExec, false);
  Inputs.AddPoint("Event", fdtEvent, true);
  Inputs.AddPoint("Handler", fdtEventHandler, true);
  Outputs.AddPoint("", fdtExec, true);
}

void TVEF_AbstractEventModify::Execute(std::int32_t, TVEFlowRunContext* context) {
  if (!context) return;
  // Firing only queues the exec output, so Modify below still runs before the following nodes. The
  // output is fired even when the inputs are missing or invalid.
  context->Fire(this, 0);
  if (!IsInputConnected(1) || !IsInputConnected(2)) return;
  TVEFlowData handler;
  PullInput(2, handler, context);
  // The Handler value must be a string, namely the id text from a handler's Reference output.
  if (handler.ValueType() != ptString) return;
  TVEFlowEvent* event = ResolveFlowEvent(*this, 1, context);
  if (!event) return;
  TGUID id;
  VEUniqueID::FromString(handler.AsString(), id);
  // The binding names the context that ran the node.
  Modify(*event, id, context);
}

std::string TVEF_AbstractEventModify::GetCaption() const {
  const TVEF_EventDefinition* definition = LinkedEventDefinition(*this, 1);
  // The caption is the subclass prefix plus the definition name, or empty when the definition is
  // unlinked or unnamed.
  return definition && !definition->Name.empty() ? CaptionPrefix() + definition->Name : std::string();
}

void TVEF_EventBind::Modify(TVEFlowEvent& event, const TGUID& handler, TVEFlowRunContext* context) {
  // Records the handler id together with the context that ran Bind.
  AddFlowEventHandler(event.Handlers, handler, context);
}

void TVEF_EventUnbind::Modify(TVEFlowEvent& event, const TGUID& handler, TVEFlowRunContext* context) {
  // Removes the binding for this handler id and context.
  RemoveFlowEventHandler(event.Handlers, handler, context);
}

void TVEF_EventUnbindAll::DeclarePoints() {
  Inputs.AddPoint("", fdtExec, false);
  Inputs.AddPoint("Event", fdtEvent, true);
  Outputs.AddPoint("", fdtExec, true);
}

void TVEF_EventUnbindAll::Execute(std::int32_t, TVEFlowRunContext* context) {
  if (!context) return;
  context->Fire(this, 0);
  // Clears every binding of the resolved event, whichever context made it.
  if (TVEFlowEvent* event = ResolveFlowEvent(*this, 1, context)) event->Handlers.Clear();
}

std::string TVEF_EventUnbindAll::GetCaption() const {
  const TVEF_EventDefinition* definition = LinkedEventDefinition(*this, 1);
  return definition && !definition->Name.empty() ? "Unbind all " + definition->Name : std::string();
}

bool TVEF_AbstractSetEvent::UpdatePointTypes() {
  // Inputs from FirstParameterInput onward follow the subclass's parameter list, and a null list
  // removes them all.
  return MatchParameters(Inputs, FirstParameterInput(), GetParameterList(), true);
}

void TVEF_EventCall::DeclarePoints() {
  Inputs.AddPoint("", fdtExec, false);
  Inputs.AddPoint("Event", fdtGenericInput, true);
  Outputs.AddPoint("", fdtExec, true);
}

const TVEFlowEventParameterList* TVEF_EventCall::GetParameterList() const {
  // Accepts either a definition, whose bound handlers are all run, or a handler node, which is run
  // directly.
  const TVEFlowNodePoint* linked = LinkedPoint(*this, 1);
  if (!linked) return nullptr;
  if (const auto* definition = dynamic_cast<const TVEF_EventDefinition*>(linked->Node)) return &definition->Parameters;
  if (const auto* handler = dynamic_cast<const TVEF_CustomEvent*>(linked->Node)) return &handler->Parameters;
  return nullptr;
}

bool TVEF_EventCall::UpdatePointTypes() {
  bool changed = TVEF_AbstractSetEvent::UpdatePointTypes();
  const TVEFlowNodePoint* linked = LinkedPoint(*this, 1);
  // The Event input takes on the data type of whatever is plugged in, and goes back to generic
  // when unlinked.
  const std::int32_t type = linked ? linked->DataType : fdtGenericInput;
  if (Inputs.Count() < 2) return changed;
  changed |= Inputs.Items(1)->DataType != type;
  Inputs.Items(1)->DataType = type;
  return changed;
}

void TVEF_EventCall::CopyParameters(const TVEFlowEventParameterList& parameters, TVEFlowRunContext* pullContext,
                                    TVEFlowRunContext& dataContext, const TVEFlowNode* handler) {
  // Inputs are pulled in pullContext, the caller's context, while values are written to the
  // handler's node data in dataContext. Parameter i reads input FirstParameterInput()+i.
  TVEFlowVariables& data = TVEFlowNodeData(dataContext, handler);
  for (std::int32_t i = 0; i < parameters.Count(); ++i) {
    TVEFlowData value;
    PullInput(FirstParameterInput() + i, value, pullContext);
    data.Value(parameters.Items(i)->Name).AssignValue(value);
  }
}

void TVEF_EventCall::Execute(std::int32_t, TVEFlowRunContext* context) {
  if (!context) return;
  // Like the bind nodes, the exec output is queued first, and the handlers fired below are queued
  // after it.
  context->Fire(this, 0);
  TVEFlowRunContext* eventContext = context;
  TVEFlowNode* source = ResolveEventSource(*this, 1, eventContext);
  if (!eventContext) return;
  if (auto* definition = dynamic_cast<TVEF_EventDefinition*>(source)) {
    TVEFlowEvent* event = GetOrCreateFlowEvent(*definition, *eventContext);
    // Last bound first: the ready stack then runs the first bound first.
    for (std::int32_t i = event->Handlers.Count() - 1; i >= 0; --i) {
      const TVEFlowEventHandler* binding = event->Handlers.Items(i);
      TVEFlowRunContext* handlerContext = binding->HandlerContext;
      // A binding may outlive the context that made it.
      if (!TVEFlowRunContext::IsLive(handlerContext) || !handlerContext->ClassDefinition ||
          !handlerContext->ClassDefinition->Nodes)
        continue;
      // The handler is looked up by id in its binding context's class nodes, so a handler node
      // removed since binding is skipped.
      TVEFlowNode* handler = handlerContext->ClassDefinition->Nodes->GetItemById(binding->HandlerId);
      if (!handler) continue;
      // Inputs are pulled again for each binding, so each handler gets freshly pulled values.
      CopyParameters(definition->Parameters, context, *eventContext, handler);
      handlerContext->Fire(handler, 0);
    }
  } else if (auto* handler = dynamic_cast<TVEF_CustomEvent*>(source)) {
    // A direct handler call needs no binding: the values are copied and the handler fires in the
    // resolved context.
    CopyParameters(handler->Parameters, context, *eventContext, handler);
    eventContext->Fire(handler, 0);
  }
}

std::string TVEF_EventCall::GetCaption() const {
  const TVEF_EventDefinition* definition = LinkedEventDefinition(*this, 1);
  return definition && !definition->Name.empty() ? "Call " + definition->Name : std::string();
}

// Only an exec input; the returned values are described by Parameters.
void TVEF_MacroResult::DeclarePoints() { Inputs.AddPoint("", fdtExec, false); }

void TVEF_MacroResult::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEFlowNode::PublishProperties(parent, editor);
  TVEEditorHandle category = nullptr, entry = nullptr;
  editor.AddCategory(parent, "Base", category, 1);
  editor.AddProperty(category, "Parameter", entry, {}, 0, &Parameters, TVEEditorValueType::FlowEventParameterList);
}

// --- classes -----------------------------------------------------------------------------------

TVEFlowClassDefinition* TVEF_FlowClassSystem::ClassOf() const {
  // The class comes only from a Class Type constant linked into input 0. Any other source means no
  // class.
  const TVEFlowNodePoint* linked = LinkedPoint(*this, 0);
  const auto* type = linked ? dynamic_cast<const TVEF_ClassDefConstant*>(linked->Node) : nullptr;
  return type ? type->GetClassDefinition() : nullptr;
}

void TVEF_FlowClass::DeclarePoints() {
  Inputs.AddPoint("Type", fdtClassType, true);
  Inputs.AddPoint("Self", fdtClass, true);
}

bool TVEF_FlowClass::UpdatePointTypes() {
  const TVEFlowClassDefinition* definition = ClassOf();
  // With no class, every output is removed.
  if (!definition) return Outputs.Truncate(0);
  bool changed = false;
  std::int32_t count = 0;
  ForPublicMembers(*definition, [&](std::int32_t index, const TGUID&, const TVEFlowClassVariable* v,
                                    const TVEFlowClassEvent* e) {
    // A writable variable goes out as a reference, for Get and Set Variable.
    const std::int32_t type = v ? (v->IsReadonly ? v->DataType : fdtVariable) : (e->IsHandler ? fdtEventHandler : fdtEvent);
    changed |= Outputs.SetPoint(index, v ? v->Name : e->Name, false, type);
    // count ends one past the last public member, so Truncate drops outputs for members now
    // removed or made private.
    count = index + 1;
  });
  changed |= Outputs.Truncate(count);
  return changed;
}

std::int32_t TVEF_FlowClass::MemberType(std::int32_t output) const {
  const TVEFlowClassDefinition* definition = ClassOf();
  // Unlike UpdatePointTypes, a variable reports its DataType even when writable, and every event
  // reports fdtEvent. An unknown index or no class gives fdtGenericOutput.
  std::int32_t type = fdtGenericOutput;
  if (definition)
    ForPublicMembers(*definition, [&](std::int32_t index, const TGUID&, const TVEFlowClassVariable* v,
                                      const TVEFlowClassEvent*) {
      if (index == output) type = v ? v->DataType : fdtEvent;
    });
  return type;
}

TVEFlowNode* TVEF_FlowClass::ResolveMember(std::int32_t output, TVEFlowRunContext*& context) {
  TVEFlowData self;
  // When Self is unlinked or not a live context, the member is taken from the calling context's
  // own class. Output indices then follow that context's class definition, not the Type input.
  PullInput(1, self, context);
  // A Class value naming a freed context reads as nil.
  auto* instance = TVEFlowRunContext::IsLive(self.AsPointer()) ? static_cast<TVEFlowRunContext*>(self.AsPointer())
                                                               : context;
  if (!instance || !instance->ClassDefinition || !instance->ClassDefinition->Nodes) return nullptr;
  TVEFlowNode* found = nullptr;
  ForPublicMembers(*instance->ClassDefinition, [&](std::int32_t index, const TGUID& id, const TVEFlowClassVariable*,
                                                   const TVEFlowClassEvent*) {
    if (index == output) found = instance->ClassDefinition->Nodes->GetItemById(id);
  });
  // context is switched only on success, so a failed lookup leaves the caller's context in place.
  if (found) context = instance;
  return found;
}

void TVEF_FlowClass::ComputeOutput(std::int32_t output, TVEProperty& destination, TVEFlowRunContext* context) {
  TVEFlowRunContext* instance = context;
  // The member's output 0 is computed in the instance's context, so its values come from that
  // instance.
  if (TVEFlowNode* member = ResolveMember(output, instance)) member->ComputeOutput(0, destination, instance);
}

std::string TVEF_FlowClass::GetCaption() const {
  const TVEFlowClassDefinition* definition = ClassOf();
  return definition ? definition->ShortName() : std::string();
}

void TVEF_CreateFlowClassInstance::DeclarePoints() {
  Inputs.AddPoint("Type", fdtClassType, true);
  Outputs.AddPoint("Instance", fdtClass, false);
}

bool TVEF_CreateFlowClassInstance::UpdatePointTypes() {
  const TVEFlowClassDefinition* definition = ClassOf();
  // Input 0 is Type, so members start at 1: writable public variables first, then public
  // non-handler events. For example, public X, public readonly Y and public event E give X=1 and
  // E=2, then Truncate(3).
  std::int32_t index = 1;
  bool changed = false;
  if (definition) {
    for (const TVEFlowClassVariable* v : definition->Variables)
      if (v->IsPublic && !v->IsReadonly) changed |= Inputs.SetPoint(index++, v->Name, true, v->DataType);
    for (const TVEFlowClassEvent* e : definition->ClassEvents)
      if (e->IsPublic && !e->IsHandler) changed |= Inputs.SetPoint(index++, e->Name, false, fdtEventHandler);
  }
  changed |= Inputs.Truncate(index);
  return changed;
}

void TVEF_CreateFlowClassInstance::ComputeOutput(std::int32_t, TVEProperty& destination,
                                                 TVEFlowRunContext* context) {
  TVEFlowClassDefinition* definition = ClassOf();
  if (!definition || !context) {
    destination.SetPointer(nullptr);
    return;
  }
  // The pulling context owns what it makes, so nothing outlives it unseen.
  std::unique_ptr<TVEFlowRunContext> instance = context->Create();
  // The new instance shares the puller's EngineData and runs the linked class's nodes.
  instance->EngineData = context->EngineData;
  instance->ClassDefinition = definition;
  // The raw pointer stays valid after the move into OwnedContexts, because the object itself
  // doesn't move. Each call makes a new instance.
  destination.SetPointer(instance.get());
  context->OwnedContexts.push_back(std::move(instance));
}

std::string TVEF_CreateFlowClassInstance::GetCaption() const {
  const TVEFlowClassDefinition* definition = ClassOf();
  return definition ? "New " + definition->ShortName() : std::string();
}

// --- registration ------------------------------------------------------------------------------

void RegisterFlowEventCallNodes() {
  // The flow control header asks that RegisterFlowDebugNodes run after this function.
  RegisterFlowNodeClass<TVEF_ClassConstructor>(MakeFlowUIInfo("Event/System", "Constructor", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_LevelStartEvent>(MakeFlowUIInfo("Event/System", "Level Start", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_EventBind>(MakeFlowUIInfo("Event/Custom", "Bind Event Handler", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_EventUnbind>(MakeFlowUIInfo("Event/Custom", "Unbind Event Handler", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_EventUnbindAll>(MakeFlowUIInfo("Event/Custom", "Unbind All Event Handler", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_EventCall>(MakeFlowUIInfo("Event/Custom", "Call Event", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_MacroDefinition>(MakeFlowUIInfo("Macro", "Macro Start", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_MacroResult>(MakeFlowUIInfo("Macro", "Macro Result", 3, 11, 0));
}

void RegisterFlowDeclarationNodes() {
  // Event Definition is the only one here registered with a last argument of 1 instead of 0.
  RegisterFlowNodeClass<TVEF_EventDefinition>(MakeFlowUIInfo("Event", "Event Definition", 3, 11, 1));
  RegisterFlowNodeClass<TVEF_CustomEvent>(MakeFlowUIInfo("Event", "Event Handler", 3, 11, 0));
  RegisterFlowNodeClass<TVEF_FlowClass>(MakeFlowUIInfo("Classes", "Instance", 2, 16, 0));
  RegisterFlowNodeClass<TVEF_CreateFlowClassInstance>(MakeFlowUIInfo("Classes", "Create Instance", 2, 16, 0));
}

}  // namespace vesk
