/*
 * Records each editor call as one line of text and keeps the value address, setter or action
 * beside it. Handles are small integers cast to pointers: NewHandle appends the full slash-joined
 * path and returns its 1-based position, so PathOf can rebuild a child's path from its parent's
 * handle. ShownLines filters the recorded lines by their top category, and Find locates an entry
 * by path once each kind's trailing fields are stripped.
 */
#include "VERecordingPropertyEditor.h"

#include <algorithm>

namespace vesk::test {

// Each value kind maps to the type name tests compare against; a value outside the listed cases
// gives "?".
std::string TVERecordingPropertyEditor::TypeName(TVEEditorValueType type) {
  switch (type) {
    case TVEEditorValueType::Boolean: return "Boolean";
    case TVEEditorValueType::Int32: return "Int32";
    case TVEEditorValueType::Int64: return "Int64";
    case TVEEditorValueType::Float: return "Float";
    case TVEEditorValueType::String: return "String";
    case TVEEditorValueType::LObjectId: return "TVELObjectIdType";
    case TVEEditorValueType::FlowMaterialName: return "TVEFlowMaterialName";
    case TVEEditorValueType::FEventName: return "TVEFEventName";
    case TVEEditorValueType::FlowEventParameterList: return "TVEFlowEventParameterList";
    case TVEEditorValueType::FlowClassId: return "TVEFlowClassId";
    case TVEEditorValueType::ScriptComponents: return "TVEScriptComponentList";
    case TVEEditorValueType::ComponentPrefabs: return "TVEComponentPrefabObjectList";
    case TVEEditorValueType::AttributeList: return "TVEAttributeList";
    case TVEEditorValueType::Material: return "TVEMaterial";
    case TVEEditorValueType::CollisionTypes: return "TVECollisionTypes";
    case TVEEditorValueType::VectorOrder: return "TVEVectorOrder";
    case TVEEditorValueType::Double: return "Double";
    case TVEEditorValueType::FBOPass: return "TVEFBOPass";
    case TVEEditorValueType::Texture: return "TVETexture";
    case TVEEditorValueType::SoundResource: return "TVESoundResource";
    case TVEEditorValueType::TextureSize: return "TVETextureSize";
    case TVEEditorValueType::MapObjectAnimation: return "TVEMapObjectAnimation";
    case TVEEditorValueType::MapAnimationSequence: return "TVEMapAnimationSequence";
    case TVEEditorValueType::LensflareElements: return "TVELensflareElements";
    case TVEEditorValueType::Shader: return "TVEShader";
    case TVEEditorValueType::RenderPass: return "TVERenderPass";
    case TVEEditorValueType::IndirectLightLayer: return "TVEIndirectLightLayer";
    case TVEEditorValueType::CSGType: return "TVECSGType";
    case TVEEditorValueType::PostEffectType: return "TVELPrimitivePostEffectType";
    case TVEEditorValueType::MapSector: return "TVEMapSector";
  }
  return "?";
}

std::vector<std::string> TVERecordingPropertyEditor::ShownLines() const {
  const std::vector<std::string> lines = Lines();
  std::vector<std::string> removed, shown;
  // "remove Door [3]" yields "Door"; with no flag, find returns npos, and substr then takes the
  // rest of the line.
  for (const std::string& line : lines)
    if (line.rfind("remove ", 0) == 0) removed.push_back(line.substr(7, line.find(" [") - 7));
  for (const std::string& line : lines) {
    if (line.rfind("remove ", 0) == 0) continue;
    // The path is the second word: for "property door/Speed 0 Float", start is 9, the path is
    // "door/Speed" and its category "door".
    const std::size_t start = line.find(' ') + 1;
    const std::string path = line.substr(start, line.find(' ', start) - start);
    const std::string category = path.substr(0, path.find('/'));
    // All removals are gathered first, so a remove line drops matching lines wherever it stands in
    // the call order.
    if (std::find(removed.begin(), removed.end(), category) == removed.end()) shown.push_back(line);
  }
  return shown;
}

std::string TVERecordingPropertyEditor::PathOf(TVEEditorHandle parent, std::string_view name) const {
  const auto index = reinterpret_cast<std::uintptr_t>(parent);
  // Handle 0, or one past the stored paths, counts as the root and gives the bare name; handle 2
  // with paths {"a", "a/b"} gives "a/b/name".
  if (index == 0 || index > FPaths.size()) return std::string(name);
  return FPaths[index - 1] + "/" + std::string(name);
}

TVEEditorHandle TVERecordingPropertyEditor::NewHandle(TVEEditorHandle parent, std::string_view name) {
  // The path is stored before the size is read, so the first handle is 1 and nil stays free for
  // the root.
  FPaths.push_back(PathOf(parent, name));
  return reinterpret_cast<TVEEditorHandle>(static_cast<std::uintptr_t>(FPaths.size()));
}

void TVERecordingPropertyEditor::Record(std::string line, void* value, TVEEditorSetter setter,
                                        TVEEditorAction action) {
  Entries.push_back({std::move(line), value, std::move(setter), std::move(action)});
}

void TVERecordingPropertyEditor::RemoveCategory(std::string_view caption, std::int32_t flag) {
  // A zero flag writes no bracket, so the lines take the two shapes "remove Door" and "remove Door
  // [2]".
  Record("remove " + std::string(caption) + (flag != 0 ? " [" + std::to_string(flag) + "]" : std::string()), nullptr,
         {});
}

void TVERecordingPropertyEditor::AddCategory(TVEEditorHandle parent, std::string_view name, TVEEditorHandle& group,
                                             std::int32_t flag) {
  // PathOf is given the parent, so the recorded line holds the same path that was just stored for
  // the new handle, e.g. "category door 1".
  group = NewHandle(parent, name);
  Record("category " + PathOf(parent, name) + " " + std::to_string(flag), nullptr, {});
}

void TVERecordingPropertyEditor::AddGroup(TVEEditorHandle parent, std::string_view name, TVEEditorHandle& group,
                                          std::int32_t flag) {
  group = NewHandle(parent, name);
  Record("group " + PathOf(parent, name) + " " + std::to_string(flag), nullptr, {});
}

void TVERecordingPropertyEditor::AddProperty(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle,
                                             TVEEditorSetter setter, std::int32_t flag, void* value,
                                             TVEEditorValueType type) {
  handle = NewHandle(group, name);
  // A property line reads "property <path> <flag> <type name>", the two trailing fields Find
  // strips.
  Record("property " + PathOf(group, name) + " " + std::to_string(flag) + " " + TypeName(type), value,
         std::move(setter));
}

void TVERecordingPropertyEditor::AddVec2Property(TVEEditorHandle group, std::string_view name,
                                                 TVEEditorHandle& handle, TVEEditorSetter setter, std::int32_t flag,
                                                 void* value) {
  // The vector variants record the same shape, with Vec2, Vec3 or Vec4 where the type name would
  // be.
  handle = NewHandle(group, name);
  Record("property " + PathOf(group, name) + " " + std::to_string(flag) + " Vec2", value, std::move(setter));
}

void TVERecordingPropertyEditor::AddVec3Property(TVEEditorHandle group, std::string_view name,
                                                 TVEEditorHandle& handle, TVEEditorSetter setter, std::int32_t flag,
                                                 void* value) {
  handle = NewHandle(group, name);
  Record("property " + PathOf(group, name) + " " + std::to_string(flag) + " Vec3", value, std::move(setter));
}

void TVERecordingPropertyEditor::AddVec4Property(TVEEditorHandle group, std::string_view name,
                                                 TVEEditorHandle& handle, TVEEditorSetter setter, std::int32_t flag,
                                                 void* value) {
  handle = NewHandle(group, name);
  Record("property " + PathOf(group, name) + " " + std::to_string(flag) + " Vec4", value, std::move(setter));
}

void TVERecordingPropertyEditor::AddAction(TVEEditorHandle group, std::string_view caption, TVEEditorHandle& handle,
                                           TVEEditorAction routine) {
  handle = NewHandle(group, caption);
  // An action line is just "action <path>", and only actions store a routine.
  Record("action " + PathOf(group, caption), nullptr, {}, std::move(routine));
}

std::vector<std::string> TVERecordingPropertyEditor::Lines() const {
  std::vector<std::string> lines;
  for (const TRecordedEntry& entry : Entries) lines.push_back(entry.Line);
  return lines;
}

const TRecordedEntry* TVERecordingPropertyEditor::Find(std::string_view path) const {
  // Names may hold spaces: the path ends before the line's trailing fields
  // (flag and type of a property, flag of a category or group).
  for (const TRecordedEntry& entry : Entries) {
    const std::string& line = entry.Line;
    const std::size_t start = line.find(' ') + 1;
    const std::string_view kind(line.data(), start - 1);
    // Property lines carry two trailing fields and action lines none; category, group and remove
    // lines carry one.
    int fields = kind == "property" ? 2 : kind == "action" ? 0 : 1;
    std::size_t end = line.size();
    while (fields-- > 0 && end != std::string::npos && end > start) end = line.rfind(' ', end - 1);
    // The compared span must equal the whole path, so "door" does not match "door/Speed".
    if (end != std::string::npos && end >= start && line.compare(start, end - start, path) == 0) return &entry;
  }
  return nullptr;
}

}  // namespace vesk::test
