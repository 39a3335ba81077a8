/*
 * Owns a list of shaders, finds them by name through an index, and loads missing ones on demand.
 * Add wires each shader's activation events, so FActive follows whichever shader was bound or
 * unbound last. Delete keeps FActive from pointing at a removed shader and invalidates the name
 * index, since positions shift. Items falls back on name routing and then on the virtual LoadItem,
 * which TVEPathShaderLib implements by reading an XML file under its root URL. CompileShaders
 * compiles all shaders with the library's defines.
 */
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/shading/VEShaderLib.h"

#include <typeinfo>

#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {
std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }
}  // namespace

TVEShaderLib::~TVEShaderLib() {
  Clear();
  VEForgetHostObject(this);
}

std::string TVEShaderLib::ClassName() const { return ClassNameOf(typeid(*this)); }

void TVEShaderLib::Add(std::unique_ptr<TVEShader> shader) {
  AttachEvents(shader.get());
  FItems.push_back(std::move(shader));
  // The index is told the new position, Count() - 1.
  FIndex.Appended(*FItems.back(), Count() - 1);
}

void TVEShaderLib::AttachEvents(TVEShader* shader) {
  shader->OnActivated = [this](TVEShaderObject* s) { FActive = static_cast<TVEShader*>(s); };
  shader->OnDeactivated = [this](TVEShaderObject*) { FActive = nullptr; };
}

bool TVEShaderLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // Cleared before the erase, so FActive never points at a freed shader.
  if (FActive == FItems[static_cast<std::size_t>(index)].get()) FActive = nullptr;
  FItems.erase(FItems.begin() + index);
  FIndex.Invalidate();
  return true;
}

bool TVEShaderLib::Delete(const std::string& name) { return Delete(IndexOf(name)); }

void TVEShaderLib::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
  FShaderDefines.Clear();
  FRouting.Clear();
}

int TVEShaderLib::IndexOf(const TVEShader* shader) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == shader) return i;
  return -1;
}

int TVEShaderLib::IndexOf(const std::string& name) const { return FIndex.Find(name, FItems); }

TVEShader* TVEShaderLib::ItemByIndex(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

TVEShader* TVEShaderLib::Items(const std::string& name) {
  if (TVEShader* found = ItemByIndex(IndexOf(name))) return found;
  // An empty name fails without logging or loading.
  if (name.empty()) return nullptr;
  const std::string resolved = FRouting.Resolve(name);
  TVEShader* item = ItemByIndex(IndexOf(resolved));
  if (!item) {
    // A shader loaded here is not compiled; its first Bind compiles it with the default defines.
    if (std::unique_ptr<TVEShader> loaded = LoadItem(resolved)) {
      item = loaded.get();
      Add(std::move(loaded));
    }
  }
  // The error names what the caller asked for, not the routed name.
  if (!item) VEEventLog().Error(ClassName(), "Shader not found: " + Quoted(name));
  return item;
}

void TVEShaderLib::BuildDefines() { BuildQualityDefines(Quality, FShaderDefines); }

bool TVEShaderLib::CompileShaders() {
  bool result = true;
  TVELoggerPool& log = VEEventLog();
  for (const std::unique_ptr<TVEShader>& shader : FItems) {
    if (shader->CompileShader(&FShaderDefines)) {
      // The log level is tested first, so GetInfoLog runs only when its text is used.
      if (log.GetDebugEnabled())
        log.Debug("Shader", Quoted(shader->Name()) + " Compiled successful: " + shader->GetInfoLog());
    } else if (shader->CompilePending()) {
      continue;  // no context: compiled at its first bind, nothing failed yet
    } else {
      if (log.GetFatalEnabled())
        log.Fatal("Shader", "Error compiling " + Quoted(shader->Name()) + ": " + shader->GetInfoLog());
      result = false;
    }
  }
  return result;
}

void TVEShaderLib::LoadShaders() {
  for (const std::unique_ptr<TVEShader>& shader : FItems) {
    // Copied because LoadFromURLs assigns the shader's own URL members from its arguments.
    const TVEURL vertex = shader->VertexURL(), fragment = shader->FragmentURL();
    shader->LoadFromURLs(vertex, fragment);
  }
}

void TVEShaderLib::LoadFromXML(const TVEXMLElement& element) {
  const TVEXMLElement shaders = element.child("Shaders");
  if (!shaders) return;
  const std::string urlRoot = XMLAttrText(shaders, "UrlRoot");
  for (TVEXMLElement child = shaders.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string name = XMLAttrText(child, "Name");
    // Children without a Name are skipped; a duplicate name is still added, after a warning.
    if (name.empty()) continue;
    auto shader = std::make_unique<TVEShader>();
    shader->LoadFromXML(child, urlRoot);
    if (IndexOf(name) >= 0) VEEventLog().Warning(ClassName(), "Shader name is already in the list: " + name);
    Add(std::move(shader));
  }
}

// --- Path variant ----------------------------------------------------------

bool TVEPathShaderLib::Fill(const std::string& name, TVEShader& target) {
  if (!IsContainedResourcePath(name)) {
    VEEventLog().Error("ShaderLib", "Could not append " + Quoted(name) + "; the name leaves the library root");
    return false;
  }
  std::string urlRoot = TVEURLHelper::ToString(FRootURL);
  // A trailing '*' is dropped so the root can serve as a prefix for source paths.
  if (!urlRoot.empty() && urlRoot.back() == '*') urlRoot.pop_back();
  const TVEURL file = TVEURLHelper::ResolveRelative(FRootURL, name);
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, true, true);
  if (!stream) {
    VEEventLog().Error("ShaderLib", "Could not append " + Quoted(name) + "; file " +
                                        Quoted(TVEURLHelper::ToString(file)) + " not found");
    return false;
  }
  pugi::xml_document doc;
  if (!ReadXMLDocument(*stream, file, doc)) return false;
  target.LoadFromXML(doc.document_element(), urlRoot);
  // Set after loading, so the shader's name matches the key it was looked up by, whatever the XML
  // holds.
  target.SetName(name);
  return true;
}

std::unique_ptr<TVEShader> TVEPathShaderLib::LoadItem(const std::string& name) {
  auto shader = std::make_unique<TVEShader>();
  if (!Fill(name, *shader)) return nullptr;
  return shader;
}

void TVEPathShaderLib::ReloadItem(const std::string& name) {
  TVEShader* shader = ItemByIndex(IndexOf(name));
  // Refilled in place so pointers to the shader stay valid, then recompiled with the library's
  // defines.
  if (shader && Fill(name, *shader)) shader->CompileShader(&ShaderDefines());
}

}  // namespace vesk
