/*
 * Holds, for each material shader set, one shader pointer per pass slot and the shader currently
 * bound. It also keeps named sets in a library that can load a missing set from XML. Slots are
 * filled from a set element whose attributes name shaders in a shader library, or one at a time by
 * SetShader; OwnsShader decides whether clearing or reloading frees the old shaders. The library
 * tells its name index about each appended set and marks the index stale after removals. On a name
 * miss it asks LoadItem, which the path library answers by reading one XML file below its root URL
 * and loading the set from that file's root element.
 */
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/vbo/VEMaterialShader.h"

#include <algorithm>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {

// Wraps a name in double quotes for log messages, so an empty or space-padded name stays visible.
std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// One per slot: the XML attribute that names the slot's shader and the word error messages use for
// it.
struct TSlot {
  const char* Attribute;
  const char* Label;  // in the log
};
// Slot order = shader type - 1.
constexpr TSlot kSlots[kMaterialShaderSlots] = {
    {"Depth", "Depth"},
    {"ColorNoLight", "Ambient"},
    {"ColorOneLight", "Light"},
    {"Deferred", "Deferred geometry"},
    {"VolumetricLight", "Volumetric Light"},
    {"ProxyGeometry", "Proxy Geometry"},
};

// Maps a shader type to a slot index, or -1. The double modulo keeps negative input in 0..127, so
// 133 gives 5 (slot 4, volumetric light), -123 also gives 5, and 0 or 7 give -1.
int SlotOf(int type) {
  const int t = ((type % 128) + 128) % 128;
  return t >= 1 && t <= kMaterialShaderSlots ? t - 1 : -1;
}

}  // namespace

// The containment check runs before the name is resolved, so a name leaving the root never opens a
// file. FileText is filled before the open so the not-found message can show the resolved URL.
// Both failures return Parsed false.
TVELibraryDocument ReadLibraryDocument(const TVEURL& root, const std::string& name, std::string_view category,
                                       pugi::xml_document& document) {
  TVELibraryDocument result;
  if (!IsContainedResourcePath(name)) {
    VEEventLog().Error(category, "Could not append " + name + "; the name leaves the library root");
    return result;
  }
  const TVEURL file = TVEURLHelper::ResolveRelative(root, name);
  result.FileText = TVEURLHelper::ToString(file);
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, true, true);
  if (!stream) {
    VEEventLog().Error(category, "Could not append " + name + "; file \"" + result.FileText + "\" not found");
    return result;
  }
  result.Parsed = ReadXMLDocument(*stream, file, document);
  return result;
}

TVEMaterialShader::~TVEMaterialShader() { ClearShaders(); }

// An unknown type returns nil rather than indexing past the array.
TVEShader* TVEMaterialShader::GetShader(int type) const {
  const int slot = SlotOf(type);
  return slot < 0 ? nullptr : FShaders[static_cast<std::size_t>(slot)];
}

// An unknown type is ignored; a known one overwrites the old pointer without freeing it, whatever
// OwnsShader says.
void TVEMaterialShader::SetShader(int type, TVEShader* shader) {
  const int slot = SlotOf(type);
  if (slot >= 0) FShaders[static_cast<std::size_t>(slot)] = shader;
}

// The result is recorded as active even when nil, so a later Unbind then does nothing.
TVEShader* TVEMaterialShader::Bind(int type) {
  FActive = GetShader(type);
  if (FActive) FActive->Bind();
  return FActive;
}

void TVEMaterialShader::Unbind() {
  if (FActive) FActive->Unbind();
  FActive = nullptr;
}

// Empty slots are skipped, and a shader whose Program() is nonzero counts as compiled and is left
// alone, so repeated calls cost only the checks.
void TVEMaterialShader::CompileShadersIfNeeded(const TVEShaderDefines* defines) {
  // Volumetric light before deferred, as the engine always compiled them.
  for (int slot : {0, 1, 2, 4, 3, 5}) {
    TVEShader* shader = FShaders[static_cast<std::size_t>(slot)];
    if (shader && shader->Program() == 0) shader->CompileShader(defines);
  }
}

// Without OwnsShader the pointers are only forgotten, because their owner is elsewhere; with it,
// each non-nil one is freed.
void TVEMaterialShader::ClearShaders() {
  if (OwnsShader)
    for (TVEShader* s : FShaders) {
      // Whoever follows the active shader must not keep a freed one.
      if (s && s->Active()) s->Unbind();
      delete s;
    }
  FShaders.fill(nullptr);
  FActive = nullptr;
}

// Each of the six slots is rebuilt from its attribute. An absent or empty attribute leaves the
// slot nil without a log; a named shader that cannot be had, including when shaderLib is nil, is
// logged and also leaves the slot nil.
void TVEMaterialShader::LoadFromNode(const TVEXMLElement& element, TVEShaderLib* shaderLib) {
  SetName(XMLAttrText(element, "Name"));
  for (int slot = 0; slot < kMaterialShaderSlots; ++slot) {
    const std::string shaderName = XMLAttrText(element, kSlots[slot].Attribute);
    TVEShader* shader = shaderLib && !shaderName.empty() ? shaderLib->Items(shaderName) : nullptr;
    if (!shader && !shaderName.empty())
      VEEventLog().ErrorObject(*this, Name() + " " + kSlots[slot].Label + " shader not found: " + Quote(shaderName));
    // A set that owns its shaders keeps them only through its own slots.
    if (OwnsShader) delete FShaders[static_cast<std::size_t>(slot)];
    FShaders[static_cast<std::size_t>(slot)] = shader;
  }
  // The slots now hold the shader library's shaders, so later clears must not free them.
  OwnsShader = false;
  // The old active shader may be one just freed or replaced.
  FActive = nullptr;
}

// Only filled slots get an attribute, so loading the element back reproduces the same empty slots.
void TVEMaterialShader::SaveToNode(TVEXMLElement& element) const {
  element.append_attribute("Name").set_value(Name().c_str());
  for (int slot = 0; slot < kMaterialShaderSlots; ++slot)
    if (const TVEShader* shader = FShaders[static_cast<std::size_t>(slot)])
      element.append_attribute(kSlots[slot].Attribute).set_value(shader->Name().c_str());
}

// Only filled slots are listed.
void TVEMaterialShader::GetLinkedResources(TVEResourceList& list) const {
  for (TVEShader* shader : FShaders)
    if (shader) list.push_back(shader);
}

// Clear destroys every set and marks the name index stale before the host-object entry is dropped.
TVEMaterialShaderLib::~TVEMaterialShaderLib() {
  Clear();
  VEForgetHostObject(this);
}

// Nil returns -1. Only pointer identity is checked here, so a different set with a taken name is
// still appended.
int TVEMaterialShaderLib::Add(std::unique_ptr<TVEMaterialShader> set) {
  if (!set) return -1;
  const int existing = IndexOf(set.get());
  if (existing >= 0) {
    // The same object handed in twice: the list already owns it.
    (void)set.release();
    return existing;
  }
  Append(std::move(set));
  return Count() - 1;
}

// The index learns the new set's name and position (Count()-1 after the push) without a rebuild.
void TVEMaterialShaderLib::Append(std::unique_ptr<TVEMaterialShader> set) {
  FItems.push_back(std::move(set));
  FIndex.Appended(*FItems.back(), Count() - 1);
}

// Unlike the pointer overload, this refuses a taken name; the returned set stays owned by the
// library.
TVEMaterialShader* TVEMaterialShaderLib::Add(const std::string& name) {
  if (IndexOf(name) >= 0) return nullptr;
  auto set = std::make_unique<TVEMaterialShader>();
  set->SetName(name);
  TVEMaterialShader* result = set.get();
  Append(std::move(set));
  return result;
}

int TVEMaterialShaderLib::IndexOf(const std::string& name) const { return FIndex.Find(name, FItems); }

// Compares pointers only, scanning from the end; -1 when absent.
int TVEMaterialShaderLib::IndexOf(const TVEMaterialShader* set) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == set) return i;
  return -1;
}

// Later sets shift down one place, so the name index is marked invalid rather than patched.
bool TVEMaterialShaderLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  FItems.erase(FItems.begin() + index);
  FIndex.Invalidate();
  return true;
}

// Sets are destroyed from the last one back.
void TVEMaterialShaderLib::Clear() {
  while (!FItems.empty()) FItems.pop_back();
  FIndex.Invalidate();
}

// An unknown name makes IndexOf give an index that GetItemByIndex turns into nil, so the lookup
// falls through. An empty name stops there, without loading or logging.
TVEMaterialShader* TVEMaterialShaderLib::GetItemByName(const std::string& name) {
  if (TVEMaterialShader* found = GetItemByIndex(IndexOf(name))) return found;
  if (name.empty()) return nullptr;
  if (std::unique_ptr<TVEMaterialShader> loaded = LoadItem(FRouting.Resolve(name))) {
    // Under the routed file's name the next lookup would miss and read again.
    loaded->SetName(name);
    TVEMaterialShader* item = loaded.get();
    // Add cannot find this fresh pointer in the list, so it appends.
    Add(std::move(loaded));
    return item;
  }
  VEEventLog().WarningObject(*this, "Item not found: " + Quote(name));
  return nullptr;
}

// Out-of-range indexes, including -1, return nil.
TVEMaterialShader* TVEMaterialShaderLib::GetItemByIndex(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

// Only element children of the Items child count; text and comments between them are skipped. A
// duplicate name is warned about but the set is still appended.
void TVEMaterialShaderLib::LoadFromNode(const TVEXMLElement& element) {
  for (TVEXMLElement child : element.child("Items").children()) {
    if (child.type() != pugi::node_element) continue;
    auto set = std::make_unique<TVEMaterialShader>();
    set->LoadFromNode(child, FShaderLib);
    if (IndexOf(set->Name()) >= 0)
      VEEventLog().WarningObject(*this, "Material shader name is already in the list: " + set->Name());
    Append(std::move(set));
  }
}

// The root's Name attribute is overwritten with setName before loading, so the set takes the name
// it was asked for, not the one in the file.
bool TVEPathMaterialShaderLib::Fill(const std::string& fileName, const std::string& setName,
                                    TVEMaterialShader& set) {
  pugi::xml_document doc;
  const TVELibraryDocument file = ReadLibraryDocument(FRootURL, fileName, "ShaderLib", doc);
  if (!file.Parsed) return false;
  TVEXMLElement root = doc.document_element();
  XMLSetAttr(root, "Name", setName);
  set.LoadFromNode(root, ShaderLib());
  return true;
}

// The name serves as both file name and set name; GetItemByName passes the routed name and renames
// the set afterwards.
std::unique_ptr<TVEMaterialShader> TVEPathMaterialShaderLib::LoadItem(const std::string& name) {
  auto set = std::make_unique<TVEMaterialShader>();
  if (!Fill(name, name, *set)) return nullptr;
  return set;
}

// The file name is routed again but the set keeps its asked name. A set not in the list, or a file
// that fails to open or parse, leaves everything as it was. Compiles with one empty define set
// shared by all calls.
void TVEPathMaterialShaderLib::ReloadItem(const std::string& name) {
  TVEMaterialShader* set = GetItemByIndex(IndexOf(name));
  if (!set || !Fill(Routing().Resolve(name), name, *set)) return;
  static const TVEShaderDefines none;
  set->CompileShadersIfNeeded(&none);
}

}  // namespace vesk
