#pragma once
// A property editor that writes down what an object describes of itself:
// categories, groups, entries with their flags and value kinds, actions and
// removals, one line each, so tests compare descriptions as text.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/component/VEPropertyEditor.h"

namespace vesk::test {

struct TRecordedEntry {
  std::string Line;          // "property door/Speed 0 Float"
  void* Value = nullptr;     // the value address handed over
  TVEEditorSetter Setter;    // the change routine
  TVEEditorAction Action;    // the routine of an action
};

class TVERecordingPropertyEditor : public TVEPropertyEditor {
 public:
  void RemoveCategory(std::string_view caption, std::int32_t flag = 0) override;
  void AddCategory(TVEEditorHandle parent, std::string_view name, TVEEditorHandle& group, std::int32_t flag) override;
  void AddGroup(TVEEditorHandle parent, std::string_view name, TVEEditorHandle& group, std::int32_t flag) override;
  void AddProperty(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle, TVEEditorSetter setter,
                   std::int32_t flag, void* value, TVEEditorValueType type) override;
  void AddVec2Property(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle, TVEEditorSetter setter,
                       std::int32_t flag, void* value) override;
  void AddVec3Property(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle, TVEEditorSetter setter,
                       std::int32_t flag, void* value) override;
  void AddVec4Property(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle, TVEEditorSetter setter,
                       std::int32_t flag, void* value) override;
  void AddAction(TVEEditorHandle group, std::string_view caption, TVEEditorHandle& handle,
                 TVEEditorAction routine) override;

  static std::string TypeName(TVEEditorValueType type);
  // The lines in call order.
  std::vector<std::string> Lines() const;
  // The lines without those of the categories the description removed again.
  std::vector<std::string> ShownLines() const;
  // The entry whose path ("group/name") is given; nil when none.
  const TRecordedEntry* Find(std::string_view path) const;

  std::vector<TRecordedEntry> Entries;

 private:
  // Handles are 1-based positions in Paths; nil is the root.
  TVEEditorHandle NewHandle(TVEEditorHandle parent, std::string_view name);
  std::string PathOf(TVEEditorHandle parent, std::string_view name) const;
  void Record(std::string line, void* value, TVEEditorSetter setter, TVEEditorAction action = {});
  std::vector<std::string> FPaths;
};

}  // namespace vesk::test
