/*
 * Implements the flow node model declared alongside: a per-thread pool of scratch values for
 * pulls, text and data-type helpers, point lists and point links, node XML load and save, the
 * input pull, and the process-wide registry of node kinds. A node's Inputs and Outputs own their
 * points, and each point's Connections list holds the points linked to it without owning them.
 * Every change to a point list advances gFlowPointListVersion, which drops each point's cached
 * link answer. Pulls walk backwards along data links under a per-thread depth guard. Kinds are
 * registered once and looked up by name, newest first.
 */
#include "Engine/engine/scene/VEFlow.h"

#include <limits>

#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// Frees this thread's scratch values when the thread ends.
struct TScratchOwner {
  // Frees every value made on this thread, taken or not, then the array; zeroing the struct leaves
  // it as a thread that never pulled.
  ~TScratchOwner() {
    for (std::uint32_t i = 0; i < tFlowScratchValues.Count; ++i) delete tFlowScratchValues.Values[i];
    delete[] tFlowScratchValues.Values;
    tFlowScratchValues = {};
  }
};

}  // namespace

// Constant-initialised per thread, so it needs no dynamic initialisation; TScratchOwner in Grow
// frees its values.
constinit thread_local TVEFlowScratchValues tFlowScratchValues{};
constinit thread_local TVEFlowPullNesting tFlowPullNesting{};

// Called only when Top == Count, so the value appended here is the one handed out. Example: Count
// = Capacity = Top = 16 grows the array to 32, copies the 16 pointers, and the new value at index
// 16 leaves Count and Top at 17.
TVEFlowData* TVEFlowScratchValues::Grow() {
  // Made on a thread's first Grow, so its destructor runs when that thread ends; threads that
  // never pull register nothing.
  thread_local TScratchOwner owner;
  (void)owner;
  TVEFlowScratchValues& s = tFlowScratchValues;
  if (s.Count == s.Capacity) {
    const std::uint32_t capacity = s.Capacity ? s.Capacity * 2 : 16;
    auto* values = new TVEFlowData*[capacity];
    std::copy(s.Values, s.Values + s.Count, values);
    delete[] s.Values;
    s.Values = values;
    s.Capacity = capacity;
  }
  s.Values[s.Count++] = new TVEFlowData();
  return s.Values[s.Top++];
}

std::int32_t FlowTextToInt32(std::string_view text, std::int32_t def) {
  // The fallback is below every int32, so a text that is no number fails the range check and
  // yields def, just as "3000000000" does.
  const std::int64_t v = TVEConverter::TextToInt64(Trimmed(text), std::numeric_limits<std::int64_t>::min());
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return def;
  return static_cast<std::int32_t>(v);
}

std::string FlowDataTypeName(std::int32_t code) {
  switch (code) {
    case fdtExec: return "Exec";
    case fdtBoolean: return "Boolean";
    case fdtInteger: return "Integer";
    case fdtFloat: return "Float";
    case fdtVec2: return "Vec2";
    case fdtVec3: return "Vec3";
    case fdtVec4: return "Vec4";
    case fdtMat3: return "Mat3";
    case fdtMat4: return "Mat4";
    case fdtString: return "String";
    case fdtObject: return "Object";
    case fdtMaterial: return "Material";
    case fdtSound: return "Sound";
    case fdtShader: return "Shader";
    case fdtVariable: return "Variable";
    case fdtClass: return "Class";
    case fdtClassType: return "Class Type";
    // Codes without a name (the generic codes, fdtEventHandler, fdtEvent) give an empty string.
    default: return {};
  }
}

// An unnamed code gives "Variable " with its trailing space.
std::string FlowVariableCaption(std::int32_t code) { return "Variable " + FlowDataTypeName(code); }

bool FlowStoredKind(std::int32_t dataType, std::uint8_t& kind) {
  switch (dataType) {
    case fdtBoolean: kind = ptBool; return true;
    case fdtInteger: kind = ptInt; return true;
    case fdtFloat: kind = ptFloat; return true;
    case fdtVec2: kind = ptVec2; return true;
    case fdtVec3: kind = ptVec3; return true;
    case fdtVec4: kind = ptVec4; return true;
    case fdtString:
    case fdtObject:
    case fdtMaterial:
    case fdtSound:
    // References to objects, materials, sounds and shaders are stored as their text.
    case fdtShader: kind = ptString; return true;
    case fdtClass: kind = ptPointer; return true;
    default: return false;
  }
}

// LoadFromXml overwrites this fresh id with the stored one.
TVEFlowIdEntity::TVEFlowIdEntity() { VEUniqueID::CreateNew(Id); }

// --- points ------------------------------------------------------------------------------------

TVEFlowNodePoint* TVEFlowNodePointList::AddPoint(std::string_view name, std::int32_t dataType, bool single) {
  auto point = std::make_unique<TVEFlowNodePoint>();
  point->Name = name;
  point->DataType = dataType;
  point->Single = single;
  point->Node = FNode;
  // Add runs Changed, which advances the version and so drops cached link answers.
  return Add(std::move(point));
}

bool TVEFlowNodePointList::SetPoint(std::int32_t index, std::string_view name, bool single, std::int32_t dataType) {
  // Any index past the end appends a single point: index 10 on a list of 3 points creates index 3.
  // A negative index reaches Items, which raises ERangeError.
  if (index >= Count()) {
    AddPoint(name, dataType, single);
    return true;
  }
  // An existing point is edited in place, leaving the list and its version unchanged.
  TVEFlowNodePoint* point = Items(index);
  const bool changed = point->Name != name || point->DataType != dataType || point->Single != single;
  point->Name = name;
  point->DataType = dataType;
  point->Single = single;
  return changed;
}

bool TVEFlowNodePointList::Truncate(std::int32_t count) {
  bool any = false;
  // A negative count deletes every point. An owning list frees each point, and the point's
  // destructor unlinks it.
  while (Count() > std::max(count, 0)) {
    Delete(Count() - 1);
    any = true;
  }
  return any;
}

void TVEFlowNodePointList::CopyFrom(const TVEFlowNodePointList& source) {
  // Without this guard, Clear would free the source points before they were copied.
  if (&source == this) return;
  Clear();
  for (const TVEFlowNodePoint* point : source) {
    std::unique_ptr<TVEFlowNodePoint> copy = point->Clone();
    // AssignFrom carries the source's node into the clone, so the clone is moved over to this
    // list's node. Clones get fresh ids and no links.
    copy->Node = FNode;
    Add(std::move(copy));
  }
}

TVEFlowNodePoint* TVEFlowNodePointList::LoadPoint(const TVEXMLElement& element) {
  auto point = std::make_unique<TVEFlowNodePoint>();
  // The node is set before loading; the id read from the element replaces the fresh one.
  point->Node = FNode;
  point->LoadFromXml(element);
  return Add(std::move(point));
}

TVEFlowNodePoint* TVEFlowNodePointList::GetItemById(const TGUID& id) const {
  // Searching backwards means the last point wins when ids repeat.
  for (std::int32_t i = Count() - 1; i >= 0; --i)
    if (VEUniqueID::Equal(Items(i)->Id, id)) return Items(i);
  return nullptr;
}

// Link does not skip pairs already linked, so the loop extracts every copy of this point. A
// self-link is passed over because extracting it would change the list being walked.
TVEFlowNodePoint::~TVEFlowNodePoint() {
  // Linked points would keep pointing here otherwise.
  for (TVEFlowNodePoint* other : Connections)
    if (other != this)
      while (other->Connections.Extract(this)) {
      }
}

void TVEFlowNodePoint::Link(TVEFlowNodePoint& from, TVEFlowNodePoint& to) {
  from.Connections.Add(&to);
  to.Connections.Add(&from);
}

TVEFlowNode* TVEFlowNodePoint::ResolveLink(std::uint64_t key, std::int32_t& index) const {
  // The version is read before the lists are: a change in between leaves a
  // stale key, so the next ask resolves again.
  TVEFlowNode* node = nullptr;
  index = -1;
  // Only the first linked point counts. The low bit of key picks the side: set means among the
  // linked node's outputs.
  if (Connections.Count() > 0)
    if (const TVEFlowNodePoint* linked = *Connections.begin(); linked->Node) {
      index = ((key & 1) ? linked->Node->Outputs : linked->Node->Inputs).IndexOf(linked);
      if (index >= 0) node = linked->Node;
    }
  // Node and index are stored before the key is released, so a reader whose acquire sees this key
  // also sees them. A failed resolve caches nil and -1 as well.
  FLinkNode.store(node, std::memory_order_relaxed);
  FLinkIndex.store(index, std::memory_order_relaxed);
  FLinkKey.store(key, std::memory_order_release);
  return node;
}

void TVEFlowNodePoint::LoadFromXml(const TVEXMLElement& element) {
  VEUniqueID::FromString(XMLAttrText(element, "id"), Id);
  // A missing or bad type reads as 0 (Exec), and a missing single flag as false.
  DataType = FlowTextToInt32(XMLAttrText(element, "dataType"), 0);
  Single = TextToBool(XMLAttrText(element, "single", "false"));
  Name = XMLAttrText(element, "name");
}

void TVEFlowNodePoint::SaveToXml(TVEXMLElement element) const {
  XMLSetAttr(element, "id", VEUniqueID::ToString(Id));
  XMLSetAttr(element, "dataType", std::to_string(DataType));
  // Default values are left out; the reader's defaults restore them.
  if (Single) XMLSetAttr(element, "single", "true");
  if (!Name.empty()) XMLSetAttr(element, "name", Name);
}

void TVEFlowNodePoint::AssignFrom(const TVEFlowNodePoint& source) {
  DataType = source.DataType;
  Single = source.Single;
  Name = source.Name;
  Node = source.Node;
}

std::unique_ptr<TVEFlowNodePoint> TVEFlowNodePoint::Clone() const {
  auto copy = std::make_unique<TVEFlowNodePoint>();
  copy->AssignFrom(*this);
  return copy;
}

// A point that is in neither list, or has no node, gives -1.
std::int32_t TVEFlowNodePoint::IndexInNode() const {
  if (!Node) return -1;
  const std::int32_t output = Node->Outputs.IndexOf(this);
  return output >= 0 ? output : Node->Inputs.IndexOf(this);
}

// --- nodes -------------------------------------------------------------------------------------

TVEFlowNodeEntity::TVEFlowNodeEntity() : Inputs(nullptr, true), Outputs(nullptr, true) {}

// The base constructor ran before this object was a node, so the lists get their node only here.
TVEFlowNode::TVEFlowNode() {
  Inputs.SetNode(this);
  Outputs.SetNode(this);
}

void TVEFlowNode::LoadFromXml(const TVEXMLElement& element) {
  VEUniqueID::FromString(XMLAttrText(element, "id"), Id);
  const std::string designer = XMLAttrText(element, "designer");
  // "x;y;width"; missing fields read as 0, 0 and 256, so "10;20" keeps the width at 256.
  DesignerX = FlowTextToInt32(ExtractField(designer, ';', 0), 0);
  DesignerY = FlowTextToInt32(ExtractField(designer, ';', 1), 0);
  DesignerWidth = FlowTextToInt32(ExtractField(designer, ';', 2), 256);
  // Clearing frees the old points, which unlinks them. The points loaded below carry no links.
  Inputs.Clear();
  Outputs.Clear();
  for (const TVEXMLElement& child : element.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    if (name == "in")
      Inputs.LoadPoint(child);
    else if (name == "out")
      Outputs.LoadPoint(child);
  }
  Title = XMLAttrText(element, "title");
}

void TVEFlowNode::SaveToXml(TVEXMLElement element) const {
  // The type is the class name that the registry lookup matches.
  XMLSetAttr(element, "type", ClassName());
  XMLSetAttr(element, "id", VEUniqueID::ToString(Id));
  XMLSetAttr(element, "designer",
             std::to_string(DesignerX) + ";" + std::to_string(DesignerY) + ";" + std::to_string(DesignerWidth));
  for (const TVEFlowNodePoint* point : Inputs) point->SaveToXml(element.append_child("in"));
  for (const TVEFlowNodePoint* point : Outputs) point->SaveToXml(element.append_child("out"));
  XMLSetAttr(element, "title", Title);
}

// The id and PlanSlot are not copied, so the copy stays a distinct node.
void TVEFlowNode::Assign(const TVEFlowNode& source) {
  if (&source == this) return;
  DesignerX = source.DesignerX;
  DesignerY = source.DesignerY;
  DesignerWidth = source.DesignerWidth;
  Inputs.CopyFrom(source.Inputs);
  Outputs.CopyFrom(source.Outputs);
  Title = source.Title;
}

void TVEFlowNode::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle category = nullptr;
  editor.AddCategory(parent, "Base", category, 1);
  TVEEditorHandle entry = nullptr;
  // The editor writes Title directly through the pointer.
  editor.AddProperty(category, "Type", entry, {}, 1, &Title, TVEEditorValueType::String);
}

// By default an output leaves destination as it was, and ComputeInt and PlanInt report no Integer
// path.
void TVEFlowNode::ComputeOutput(std::int32_t, TVEProperty&, TVEFlowRunContext*) {}

bool TVEFlowNode::ComputeInt(std::int32_t, std::int64_t&, TVEFlowRunContext*) { return false; }

bool TVEFlowNode::PlanInt(std::int32_t, TVEFlowIntPlanBuilder&) { return false; }

void TVEFlowNode::Execute(std::int32_t, TVEFlowRunContext*) {}

bool TVEFlowNode::AcceptsDataType(const TVEFlowNodePoint&, std::int32_t) const { return true; }

// Logged once for each outermost pull; the depth guard clears the flag when the depth returns to
// 0.
void TVEFlowNode::LogPullCycle(TVEFlowRunContext* context) {
  if (tFlowPullNesting.CycleLogged) return;
  tFlowPullNesting.CycleLogged = true;
  VEEventLog().Error("Flow", "Flow graph \"" + (context ? context->GraphName() : std::string()) +
                                 "\": data links form a cycle; the value is left as it was");
}

void TVEFlowNode::PullInput(std::int32_t index, TVEProperty& destination, TVEFlowRunContext* context) {
  // A bad index, an unlinked input or a cycle leaves destination untouched.
  GuardedPull(index, context, false, [&](TVEFlowNode& node, std::int32_t output) {
    node.ComputeOutput(output, destination, context);
    return true;
  });
}

std::int64_t TVEFlowNode::PullAsIntThroughValue(std::int32_t index, TVEFlowRunContext* context) {
  // The scratch starts as Int 0, so an unlinked input reads 0. It returns to the pool when this
  // function returns.
  const TVEFlowScratch pulled;
  PullInput(index, *pulled, context);
  return pulled->AsInt();
}

void TVEFlowNode::DropNodeData(TVEFlowRunContext* context) {
  if (context) context->DropNodeData(this);
}

// --- registry ----------------------------------------------------------------------------------

void TVEFlowNodeClasses::Register(TVEFlowNodeFactory nodeClass, std::string_view typeName,
                                  const TVEFlowUIInfo& info) {
  auto record = std::make_unique<TVEFlowNodeClassInfo>();
  record->NodeClass = nodeClass;
  record->TypeName = typeName;
  // The hash is computed once here so a lookup compares numbers before comparing strings.
  record->NameHash = StringHash(typeName, true);
  record->UIInfo = info;
  FItems.push_back(std::move(record));
}

const TVEFlowNodeClassInfo* TVEFlowNodeClasses::GetItemByName(std::string_view typeName) const {
  const std::uint32_t hash = StringHash(typeName, true);
  // Searching from the newest entry lets a later registration of a name override an earlier one.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if ((*it)->NameHash == hash && StringEquals((*it)->TypeName, typeName, false)) return it->get();
  return nullptr;
}

const TVEFlowNodeClassInfo* TVEFlowNodeClasses::GetItemByIndex(std::int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

void TVEFlowNodeClasses::Delete(std::int32_t index) {
  // Unlike GetItemByIndex, a bad index raises instead of giving nil.
  if (index < 0 || index >= Count()) throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
  FItems.erase(FItems.begin() + index);
}

TVEFlowNodeClasses& FlowNodeClasses() {
  // A function-local static, created once even when first called from several threads.
  static TVEFlowNodeClasses classes;
  return classes;
}

TVEFlowUIInfo MakeFlowUIInfo(std::string_view category, std::string_view caption, std::uint8_t kind,
                             std::int32_t widthUnits, std::uint8_t flag) {
  TVEFlowUIInfo info;
  info.Category = category;
  info.Caption = caption;
  info.Kind = kind;
  // Width is counted in units of 16: 4 units give 64.
  info.Width = widthUnits * 16;
  info.Flag = flag;
  return info;
}

TVEFlowUIInfo MakeConstantUIInfo(std::int32_t dataType, std::int32_t widthUnits) {
  // Constant nodes share one category and are captioned with their type's name.
  return MakeFlowUIInfo("Constant", FlowDataTypeName(dataType), 0, widthUnits, 1);
}

void RegisterFlowNodeClass(TVEFlowNodeFactory nodeClass, std::string_view typeName, const TVEFlowUIInfo& info) {
  FlowNodeClasses().Register(nodeClass, typeName, info);
}

}  // namespace vesk
