/*
 * Loads library items from XML files kept under a library root. OpenItemFile refuses any path that
 * leaves the root, resolves it against the root URL, opens it and parses it into a document owned
 * by the caller. Each LoadItem then reads that document's element into a new material or
 * material-shader set and names the item after the requested name.
 */
#include "Engine/engine/VEPathMaterialLibs.h"

#include "Engine/io/VEProtocols.h"
#include "Engine/renderer/VEResourceFile.h"
#include "Engine/util/VELogger.h"

namespace vesk {

namespace {

// The routed file's document element; null (logged) when the path leaves the
// root or the file cannot be opened.
TVEXMLElement OpenItemFile(const TVEURL& root, const std::string& path, pugi::xml_document& doc,
                           std::string_view category) {
  if (!IsContainedResourcePath(path)) {
    VEEventLog().Error(category, "Could not load \"" + path + "\"; the name leaves the library root");
    return {};
  }
  const TVEURL file = TVEURLHelper::ResolveRelative(root, path);
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(file, true, false);
  if (!stream) {
    VEEventLog().Error(category, "Could not load \"" + path + "\"; file \"" + TVEURLHelper::ToString(file) +
                                     "\" not found");
    return {};
  }
  // The returned element points into doc, which is why the caller owns the document: it must
  // outlive the element.
  LoadXMLDocument(*stream, doc);
  return doc.document_element();
}

}  // namespace

// The name is routed to a path before the file is opened. A file whose node the material rejects
// yields null. The loaded material takes the requested name, not the routed path.
std::unique_ptr<TVEMaterial> TVEPathMaterialLib::LoadItem(const std::string& name) {
  pugi::xml_document doc;
  const TVEXMLElement root = OpenItemFile(Root, FRouting.Resolve(name), doc, "TVEPathMaterialLib");
  if (!root) return nullptr;
  auto material = std::make_unique<TVEMaterial>();
  if (!material->LoadFromNode(root, FTextures, FShaders)) {
    VEEventLog().Error("TVEPathMaterialLib", "Not a material file: \"" + FRouting.Resolve(name) + "\"");
    return nullptr;
  }
  material->SetName(name);
  return material;
}

// The name is used directly as the path. Any file that opens yields a set, named after the
// request.
std::unique_ptr<TVEMaterialShader> TVEPathMaterialShaderLib::LoadItem(const std::string& name) {
  pugi::xml_document doc;
  const TVEXMLElement root = OpenItemFile(Root, name, doc, "TVEPathMaterialShaderLib");
  if (!root) return nullptr;
  auto set = std::make_unique<TVEMaterialShader>();
  set->LoadFromNode(root, ShaderLib());
  set->SetName(name);
  return set;
}

}  // namespace vesk
