#pragma once
// The sink through which components, level objects, flow nodes and shader
// properties describe their editable values. The engine has no editor of its
// own; an editor (or a test) implements it.
#include <cstdint>
#include <functional>
#include <string_view>

namespace vesk {

// What an editor knows of a category, group or entry it made; nil is "none".
using TVEEditorHandle = void*;

// The value behind an entry: a plain type of the run time, or one of the
// engine's named types for which an editor offers a picker.
enum class TVEEditorValueType : std::uint8_t {
  Boolean,
  Int32,
  Int64,
  Float,
  String,
  LObjectId,               // a level object chosen by its braced GUID text
  FlowMaterialName,        // a material name
  FEventName,              // an event name
  FlowEventParameterList,  // an event's parameter list
  FlowClassId,             // a flow class (a graph's GUID)
  ScriptComponents,        // a component object's script component list
  ComponentPrefabs,        // its list of attached prefab objects
  AttributeList,           // a level object's attributes
  Material,                // a material pointer, picked from the material library
  CollisionTypes,          // a 32-bit collision type set
  VectorOrder,             // a rotate order, one byte
  Double,                  // a 64-bit float
  FBOPass,                 // a render-to-texture pass pointer, picked from the pass library
  Texture,                 // a texture pointer, picked from the texture library
  SoundResource,           // a sound resource pointer, picked from the sound library
  TextureSize,             // a texture side (int32), picked from the powers of two
  MapObjectAnimation,      // a TVEMapObjectAnimation, edited in place
  MapAnimationSequence,    // a TVEMapAnimationSequence, edited in place
  LensflareElements,       // a lens flare's element set, one byte (bit n = element n)
  Shader,                  // a shader pointer, picked from the shader library
  RenderPass,              // a render pass pointer, picked from the pass library
  IndirectLightLayer,      // a layer pointer, picked from the indirect layer library
  CSGType,                 // a CSG operation, one byte
  PostEffectType,          // a post effect kind, one byte
  MapSector,               // a sector pointer, picked from the level's sectors (nil for none)
};

// Called after the user changed the value in place; empty for none.
using TVEEditorSetter = std::function<void()>;
using TVEEditorAction = std::function<void()>;

class TVEPropertyEditor {
 public:
  virtual ~TVEPropertyEditor() = default;

  // Removes a category, by caption, from the description; the flag is the
  // editor's (kinds that keep a transform gizmo pass 1 for "Transform").
  virtual void RemoveCategory(std::string_view caption, std::int32_t flag = 0) = 0;
  virtual void AddCategory(TVEEditorHandle parent, std::string_view name, TVEEditorHandle& group,
                           std::int32_t flag) = 0;
  // A group inside a category or under the parent.
  virtual void AddGroup(TVEEditorHandle parent, std::string_view name, TVEEditorHandle& group, std::int32_t flag) = 0;
  // value points at the value of the given type, owned by the describing object.
  virtual void AddProperty(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle,
                           TVEEditorSetter setter, std::int32_t flag, void* value, TVEEditorValueType type) = 0;
  // value points at 2, 3 or 4 floats; the last also edits colours.
  virtual void AddVec2Property(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle,
                               TVEEditorSetter setter, std::int32_t flag, void* value) = 0;
  virtual void AddVec3Property(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle,
                               TVEEditorSetter setter, std::int32_t flag, void* value) = 0;
  virtual void AddVec4Property(TVEEditorHandle group, std::string_view name, TVEEditorHandle& handle,
                               TVEEditorSetter setter, std::int32_t flag, void* value) = 0;
  // An entry that runs the routine when the user activates it.
  virtual void AddAction(TVEEditorHandle group, std::string_view caption, TVEEditorHandle& handle,
                         TVEEditorAction routine) = 0;
};

}  // namespace vesk
