/*
 * Materials read from XML: blend function, face colours, polygon-offset and decal settings,
 * textures, forward and deferred shader sets and per-material override shaders, plus libraries
 * that hold materials by name and load missing ones from one file each. LoadFromNode fills the
 * parts, CompileAllNeededShaders and LoadDataIfNeeded prepare GPU data, and Bind then Unbind set
 * and restore render state around a draw, Unbind reading the polygon-offset flag Bind saved.
 * Shader sets are usage-counted through MoveUsage, so they must change only through the setters;
 * override shaders win over both sets.
 */
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/vbo/VEMaterial.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/shading/VETexture.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/vbo/VEVBO.h"

namespace vesk {

namespace {

// A blend function stores the index of its entry in the table below, not the GL enum.
struct TBlendFactor {
  const char* Name;
  GLenum Factor;
};
// The order fixes the stored indices: 0 is "Zero" and 1 is "One", the TVEBlendFunc defaults and
// the fallback of both lookups.
constexpr TBlendFactor kBlendFactors[] = {
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"SourceColor", GL_SRC_COLOR},
    {"OneMinusSourceColor", GL_ONE_MINUS_SRC_COLOR},
    {"DestColor", GL_DST_COLOR},
    {"OneMinusDestColor", GL_ONE_MINUS_DST_COLOR},
    {"SourceAlpha", GL_SRC_ALPHA},
    {"OneMinusSourceAlpha", GL_ONE_MINUS_SRC_ALPHA},
    {"DestAlpha", GL_DST_ALPHA},
    {"OneMinusDestAlpha", GL_ONE_MINUS_DST_ALPHA},
};

// Element name of each override kind in "CustomShaders" and the suffix of
// the shader built from it.
constexpr const char* kOverrideKindNames[kShaderOverrideKinds] = {"Depth",    "Ambient",    "Lighting",
                                                                  "Deferred", "Volumetric", "Proxy"};

// Compiling "without defines" means no lines at all, not the engine's defaults.
const TVEShaderDefines& NoDefines() {
  // Built once on first call and kept until exit, so the pointer handed to CompileShader stays
  // valid.
  static const TVEShaderDefines none;
  return none;
}

}  // namespace

// Exact, case-insensitive match: the length check stops "One" matching the start of
// "OneMinusSourceColor", then strncasecmp compares that many bytes. Example: "sourcealpha" gives
// 6; an unknown or empty name gives 1, "One".
std::uint8_t BlendFactorFromName(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kBlendFactors); ++i) {
    const std::string_view known = kBlendFactors[i].Name;
    if (known.size() == name.size() && strncasecmp(known.data(), name.data(), name.size()) == 0)
      return static_cast<std::uint8_t>(i);
  }
  return 1;
}

GLenum BlendFactorToGL(std::uint8_t index) {
  // Indices 10 and up map to GL_ONE, as unknown names do.
  return index < std::size(kBlendFactors) ? kBlendFactors[index].Factor : GL_ONE;
}

void TVEBlendFunc::LoadFromNode(const TVEXMLElement& element) {
  // Without an "Enabled" attribute blending is on, unlike the member default of false.
  Enabled = XMLAttrBool(element, "Enabled", true);
  BlendSrc = BlendFactorFromName(XMLAttrText(element, "Source"));
  BlendDst = BlendFactorFromName(XMLAttrText(element, "Dest"));
}

void TVEBlendFunc::Bind() const {
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_BLEND, Enabled);
  // When disabled the factors already in the render state are left as they were.
  if (Enabled) state.SetBlendFunc(BlendFactorToGL(BlendSrc), BlendFactorToGL(BlendDst));
}

void TVEFaceProperties::LoadFromNode(const TVEXMLElement& element) {
  DoColor = XMLAttrBool(element, "UseColor", true);
  DoLighting = XMLAttrBool(element, "UseLighting", false);
  UseColorMat = XMLAttrBool(element, "UseColorMat", false);
  // Clamped to 0..255 before narrowing, so 300 stores 255 and -5 stores 0 instead of wrapping.
  Shininess = static_cast<std::uint8_t>(std::clamp<std::int64_t>(XMLAttrInt(element, "Shininess", 0), 0, 255));
  const std::pair<const char*, TGLVectorf4*> colours[] = {
      {"Color", &Color}, {"Ambient", &Ambient}, {"Diffuse", &Diffuse}, {"Specular", &Specular}, {"Emission", &Emission}};
  // Each colour child present overwrites its field; absent ones keep their earlier value.
  for (const auto& [name, target] : colours)
    if (const TVEXMLElement child = element.child(name)) *target = XMLReadVec4(child);
  // Without an "Illumination" child it is rebuilt from the Diffuse just read, weight 0.4 in the
  // fourth component, so this step must follow the colour loop.
  if (const TVEXMLElement child = element.child("Illumination"))
    Illumination = XMLReadVec4(child);
  else
    Illumination = {Diffuse[0], Diffuse[1], Diffuse[2], 0.4f};
}

void TVEFaceProperties::Bind() const {
  TVERenderState& state = VERenderState();
  // With DoColor off the colour is white, leaving textures and vertex colours unchanged.
  state.SetColor4fv(DoColor ? Color : TGLVectorf4{1, 1, 1, 1});
  state.SetEnabled(GL_COLOR_MATERIAL, UseColorMat);
  // Material colours are sent only with lighting on and colour-material tracking off.
  if (UseColorMat || !DoLighting) return;
  state.SetMaterialAmbient(Ambient);
  state.SetMaterialDiffuse(Diffuse);
  state.SetMaterialEmission(Emission);
  state.SetMaterialSpecular(Specular);
  state.SetMaterialShininess(Shininess);
}

// The set is marked as owning its shaders, so those handed over in Update are its to release.
TVEShaderOverride::TVEShaderOverride(TVEMaterial* owner)
    : FOwner(owner), FSet(std::make_unique<TVEMaterialShader>()) {
  FSet->OwnsShader = true;
}

// Script handles to this override are dropped before its members are destroyed.
TVEShaderOverride::~TVEShaderOverride() { VEForgetHostObject(this); }

void TVEShaderOverride::LoadFromNode(const TVEXMLElement& element) {
  // A missing "CustomShaders" element leaves every source and NeedsUpdate as they were.
  if (!element) return;
  for (int kind = 0; kind < kShaderOverrideKinds; ++kind) {
    const TVEXMLElement child = element.child(kOverrideKindNames[kind]);
    // Only the first child node's text is read; a kind whose element is absent or has no child
    // keeps its previous source.
    if (!child || !child.first_child()) continue;
    TVEShaderSource& source = FSources[static_cast<std::size_t>(kind)];
    source = SplitTextLines(child.first_child().value());
    // Only raised here, never cleared: a text that splits to no lines leaves the flag as it was.
    NeedsUpdate = NeedsUpdate || !source.empty();
  }
}

void TVEShaderOverride::SetSource(TVEShaderOverrideKind kind, std::string_view text) {
  FSources[static_cast<std::size_t>(kind)] = SplitTextLines(text);
  NeedsUpdate = true;
  // With NoAutoUpdate set, the rebuild waits for CompileAllNeededShaders, which checks
  // NeedsUpdate.
  if (!NoAutoUpdate) Update();
}

void TVEShaderOverride::Update() {
  // All old shaders go first, so a kind whose source no longer has both sections ends with no
  // shader and RenderShader falls back to the material's sets.
  FSet->ClearShaders();
  // Without an owner the names become "/Depth", "/Ambient" and so on.
  const std::string base = FOwner ? FOwner->Name() : std::string();
  TVEShaderPreprocessor preprocessor;
  for (int kind = 0; kind < kShaderOverrideKinds; ++kind) {
    std::string vertex, fragment;
    // Sources without both a vertex and a fragment section are skipped.
    if (!SplitShaderSections(&FSources[static_cast<std::size_t>(kind)], vertex, fragment)) continue;
    auto shader = std::make_unique<TVEShader>();
    shader->SetName(base);
    shader->SetName(base + "/" + kOverrideKindNames[kind]);
    shader->SetSources(preprocessor.PreprocessText(vertex, TVEURL{}), preprocessor.PreprocessText(fragment, TVEURL{}));
    // Compiled with no define lines at all, not the engine's defaults.
    shader->CompileShader(&NoDefines());
    // Kind k goes to set slot k + 1: Depth is slot 1, Proxy slot 6; release passes ownership to
    // the set.
    FSet->SetShader(kind + 1, shader.release());
  }
  // Cleared even when some kinds produced no shader.
  NeedsUpdate = false;
}

// Every part is created here, and the methods below dereference them without checks.
TVEMaterial::TVEMaterial()
    : BlendFunc(std::make_unique<TVEBlendFunc>()),
      FaceProperties(std::make_unique<TVEFaceProperties>()),
      ShaderProperty(std::make_unique<TVEShaderProperties>()),
      Attributes(std::make_unique<TVEAttributeList>()),
      ShaderOverride(std::make_unique<TVEShaderOverride>(this)) {}

// Passing null to both setters gives back the usage counts taken when the sets were assigned.
TVEMaterial::~TVEMaterial() {
  SetForwardMatShader(nullptr);
  SetDeferredMatShader(nullptr);
  Clear();
}

void TVEMaterial::Clear() {
  FTextures.clear();
  Attributes->Clear();
}

// A texture already held is not added twice; its existing index comes back.
int TVEMaterial::Add(TVETexture* texture) {
  const int existing = IndexOf(texture);
  if (existing >= 0) return existing;
  FTextures.push_back(texture);
  return Count() - 1;
}

// Out-of-range indices, including the -1 of a failed IndexOf, return false, so the name and
// pointer overloads return false for unknown textures.
bool TVEMaterial::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  FTextures.erase(FTextures.begin() + index);
  return true;
}

bool TVEMaterial::Delete(const std::string& name) { return Delete(IndexOf(name)); }
bool TVEMaterial::Delete(TVETexture* texture) { return Delete(IndexOf(texture)); }

// Searches from the end, so with repeats (possible through SetTexture) the highest index wins.
int TVEMaterial::IndexOf(const TVETexture* texture) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FTextures[static_cast<std::size_t>(i)] == texture) return i;
  return -1;
}

// Null entries are skipped; with repeated names the highest index wins.
int TVEMaterial::IndexOf(const std::string& name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FTextures[static_cast<std::size_t>(i)] && FTextures[static_cast<std::size_t>(i)]->Name() == name) return i;
  return -1;
}

TVETexture* TVEMaterial::Texture(int index) const {
  return index >= 0 && index < Count() ? FTextures[static_cast<std::size_t>(index)] : nullptr;
}

// Null textures and indices out of range are ignored; unlike Add, this can leave a texture in two
// slots.
void TVEMaterial::SetTexture(int index, TVETexture* texture) {
  if (texture && index >= 0 && index < Count()) FTextures[static_cast<std::size_t>(index)] = texture;
}

// The override's shader of a type is used whether or not deferred is asked for.
TVEShader* TVEMaterial::RenderShader(bool deferred, int shaderType) const {
  if (TVEShader* custom = ShaderOverride->MaterialShader().GetShader(shaderType)) return custom;
  const TVEMaterialShader* set = MaterialShader(deferred);
  return set ? set->GetShader(shaderType) : nullptr;
}

// With no shader of that type nothing is bound and null comes back.
TVEShader* TVEMaterial::BindRenderShader(bool deferred, int shaderType, TVEShaderLib* shaderLib) {
  TVEShader* shader = RenderShader(deferred, shaderType);
  if (!shader) return nullptr;
  // The override's shaders are not in the library; it still has to see them
  // become active so that textures find their sampler uniforms.
  if (shaderLib && shader == ShaderOverride->MaterialShader().GetShader(shaderType)) shaderLib->AttachEvents(shader);
  shader->Bind();
  return shader;
}

// A deferred set equal to the forward one is compiled once; pending override sources are rebuilt
// before the override set is compiled.
void TVEMaterial::CompileAllNeededShaders(const TVEShaderDefines* defines) {
  if (FForward) FForward->CompileShadersIfNeeded(defines);
  if (FDeferred && FDeferred != FForward) FDeferred->CompileShadersIfNeeded(defines);
  if (ShaderOverride->NeedsUpdate) ShaderOverride->Update();
  ShaderOverride->MaterialShader().CompileShadersIfNeeded(defines);
}

void TVEMaterial::LoadDataIfNeeded(const TVEShaderDefines* defines) {
  CompileAllNeededShaders(defines);
  // Null texture entries are skipped.
  for (TVETexture* texture : FTextures)
    if (texture) texture->LoadTextureDataIfNeeded();
}

// For each slot 1..kMaterialShaderSlots the old set's shader loses a use and the new set's gains
// one; a null side is skipped, and an unchanged set returns early without touching counts.
void TVEMaterial::MoveUsage(TVEMaterialShader*& slot, TVEMaterialShader* set) {
  if (slot == set) return;
  for (int type = 1; type <= kMaterialShaderSlots; ++type) {
    if (slot) TVEShaderObject::DecUsage(slot->GetShader(type));
    if (set) TVEShaderObject::IncUsage(set->GetShader(type));
  }
  slot = set;
}

void TVEMaterial::SetForwardMatShader(TVEMaterialShader* set) { MoveUsage(FForward, set); }
void TVEMaterial::SetDeferredMatShader(TVEMaterialShader* set) { MoveUsage(FDeferred, set); }

bool TVEMaterial::LoadFromNode(const TVEXMLElement& element, TVETextureLib* textures, TVEMaterialShaderLib* shaders) {
  TVELoggerPool& log = VEEventLog();
  SetName(XMLAttrText(element, "Name"));
  const std::string poly = XMLAttrText(element, "PolyOffset");
  // Compared case-insensitively; any other text, empty included, means Inherit.
  PolyOffset = strcasecmp(poly.c_str(), "Enable") == 0    ? TVEPolyOffset::Enable
               : strcasecmp(poly.c_str(), "Disable") == 0 ? TVEPolyOffset::Disable
                                                          : TVEPolyOffset::Inherit;
  const std::string forwardName = XMLAttrText(element, "Shader");
  // A named set that is not found is logged, and the material then has no forward set.
  TVEMaterialShader* forward = shaders && !forwardName.empty() ? shaders->GetItemByName(forwardName) : nullptr;
  if (!forward && !forwardName.empty())
    log.WarningObject(*this, "Forward Material Shader for [" + Name() + "] not found: \"" + forwardName + "\"");
  SetForwardMatShader(forward);
  const std::string deferredName = XMLAttrText(element, "DeferredShader");
  // Without "DeferredShader" the forward set serves both; a named but missing deferred set leaves
  // null and is not logged.
  SetDeferredMatShader(deferredName.empty() ? forward : (shaders ? shaders->GetItemByName(deferredName) : nullptr));
  // Without a "Settings" element these fields keep their earlier values.
  if (const TVEXMLElement settings = element.child("Settings")) {
    CastShadows = XMLAttrBool(settings, "CastShadows", true);
    ReceiveShadows = XMLAttrBool(settings, "ReceiveShadows", true);
    IsFixed = XMLAttrBool(settings, "IsFixed", false);
    IsProxy = XMLAttrBool(settings, "IsProxy", false);
    IsDecal = XMLAttrBool(settings, "IsDecal", false);
    ForceBind = XMLAttrBool(settings, "ForceBind", false);
    if (const TVEXMLElement decal = settings.child("DecalOffset")) {
      DecalPolyOffset = XMLReadVec2(decal, "x", "y");
      DecalUsePolyOffset = XMLAttrBool(decal, "Enabled", false);
      // Clamped to the int32 range so large document values saturate rather than wrap.
      DecalLayer = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(XMLAttrInt(decal, "Layer", 0), INT32_MIN, INT32_MAX));
    }
  }
  if (const TVEXMLElement blending = element.child("Blending")) BlendFunc->LoadFromNode(blending);
  if (const TVEXMLElement face = element.child("Face")) FaceProperties->LoadFromNode(face);
  // Textures are appended to any already held; Add ignores repeats, and names not found are logged
  // and skipped.
  if (const TVEXMLElement list = element.child("Textures")) {
    for (const TVEXMLElement child : list.children()) {
      if (child.type() != pugi::node_element) continue;
      const std::string name = child.text().get();
      TVETexture* texture = textures ? textures->GetItemN(name) : nullptr;
      if (texture)
        Add(texture);
      else
        log.ErrorObject(*this, "Could not find texture: \"" + name + "\"");
    }
    TVETexture* first = Texture(0);
    // Replaced only when the illumination weight is about 0, as from an explicit zero in the
    // document, since the derived default is 0.4; the first texture's average colour is then used
    // with weight 0.6.
    if (FaceProperties->Illumination[3] < 1e-7f && textures && textures->GetCount() > 0 && first && first->TexData) {
      const TGLVectorf3 average = first->TexData->GetAverageColor();
      FaceProperties->Illumination = {average[0], average[1], average[2], 0.6f};
    }
  }
  if (const TVEXMLElement props = element.child("ShaderProperty")) ShaderProperty->LoadFromNode(props);
  Attributes->LoadFromXML(element.child("Attributes"));  // absent: cleared
  ShaderOverride->LoadFromNode(element.child("CustomShaders"));
  ComponentInstanceNames.clear();
  ComponentPrefabNames.clear();
  TVEXMLElement components = element.child("Components");
  // "Actors" is read only when "Components" is absent; with neither the loop has no children.
  if (!components) components = element.child("Actors");
  for (const TVEXMLElement child : components.children()) {
    const std::string text = child.text().get();
    if (text.empty()) continue;
    // Only "Instance" and "Prefab" children with text count; the lists were cleared above, so a
    // reload replaces them.
    if (std::string_view(child.name()) == "Instance") ComponentInstanceNames.push_back(text);
    if (std::string_view(child.name()) == "Prefab") ComponentPrefabNames.push_back(text);
  }
  // The material is filled even when this returns false.
  return std::string_view(element.name()) == "Material";
}

void TVEMaterial::Bind(TVEShaderLib* shaderLib, bool skipState, int firstUnit, bool noBlend) {
  // With skipState nothing changes here, while Unbind still unbinds the shader properties.
  if (skipState) return;
  TVERenderState& state = VERenderState();
  if (PolyOffset != TVEPolyOffset::Inherit || DecalUsePolyOffset) {
    // Saved only when the material changes the flag; Unbind restores it under the same condition,
    // so PolyOffset and DecalUsePolyOffset must not change between the two calls.
    FSavedPolyOffset = state.IsEnabled(GL_POLYGON_OFFSET_FILL);
    // A decal offset turns fill offset on even when PolyOffset is Disable.
    state.SetEnabled(GL_POLYGON_OFFSET_FILL, PolyOffset == TVEPolyOffset::Enable || DecalUsePolyOffset);
  }
  if (DecalUsePolyOffset) state.SetPolygonOffset(DecalPolyOffset[0], DecalPolyOffset[1]);
  // Texture i goes to unit firstUnit + i and the active shader's "texture<unit>" uniform gets that
  // unit: with firstUnit 2 and two textures, texture3 = 3 then texture2 = 2. A null entry still
  // enables 2D texturing on its unit.
  for (int i = Count() - 1; i >= 0; --i) {
    const int unit = firstUnit + i;
    state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    state.SetEnabled(GL_TEXTURE_2D, true);
    if (TVETexture* texture = FTextures[static_cast<std::size_t>(i)]) texture->Bind(GL_TEXTURE_2D);
    if (shaderLib && shaderLib->Active()) shaderLib->Active()->SetUniform1i("texture" + std::to_string(unit), unit);
  }
  FaceProperties->Bind();
  // noBlend leaves the blending state untouched.
  if (!noBlend) BlendFunc->Bind();
}

void TVEMaterial::Unbind(TVEShaderLib*, bool skipState, int firstUnit, bool) {
  if (!skipState) {
    if (PolyOffset != TVEPolyOffset::Inherit || DecalUsePolyOffset)
      VERenderState().SetEnabled(GL_POLYGON_OFFSET_FILL, FSavedPolyOffset);
    for (int i = Count() - 1; i >= 0; --i) {
      VERenderState().SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + i));
      if (TVETexture* texture = FTextures[static_cast<std::size_t>(i)]) texture->Unbind(GL_TEXTURE_2D);
    }
  }
  // Runs whether or not skipState is set.
  ShaderProperty->Unbind();
}

// A taken name returns null and nothing is created.
TVEMaterial* TVEMaterialLib::Add(const std::string& name) {
  if (IndexOf(name) >= 0) return nullptr;
  auto material = std::make_unique<TVEMaterial>();
  material->SetName(name);
  return GetItemI(Add(std::move(material)));
}

// Null is rejected with -1; names are not checked here, so a duplicate can be added.
int TVEMaterialLib::Add(std::unique_ptr<TVEMaterial> material) {
  if (!material) return -1;
  FItems.push_back(std::move(material));
  FIndex.Appended(*FItems.back(), Count() - 1);
  return Count() - 1;
}

int TVEMaterialLib::IndexOf(const std::string& name) const { return FIndex.Find(name, FItems); }

int TVEMaterialLib::IndexOf(const TVEMaterial* material) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == material) return i;
  return -1;
}

// Materials are destroyed one by one from the back before the name index is invalidated.
void TVEMaterialLib::Clear() {
  while (!FItems.empty()) FItems.pop_back();
  FIndex.Invalidate();
}

bool TVEMaterialLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  // Erasing shifts later indices, so the name index is invalidated rather than patched.
  FItems.erase(FItems.begin() + index);
  FIndex.Invalidate();
  return true;
}

TVEMaterial* TVEMaterialLib::GetItemN(const std::string& name) {
  if (TVEMaterial* found = GetItemI(IndexOf(name))) return found;
  // An empty name is never loaded.
  if (name.empty()) return nullptr;
  if (std::unique_ptr<TVEMaterial> loaded = LoadItem(FRouting.Resolve(name))) {
    // Under the routed file's name the next lookup would miss and read again.
    loaded->SetName(name);
    return GetItemI(Add(std::move(loaded)));
  }
  return nullptr;
}

TVEMaterial* TVEMaterialLib::GetItemI(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

// Each child is fully loaded before the duplicate check; a duplicate is always logged, then
// dropped with skipDuplicates or otherwise added beside the first.
void TVEMaterialLib::LoadFromNode(const TVEXMLElement& element, bool skipDuplicates) {
  for (const TVEXMLElement child : element.child("Materials").children()) {
    if (child.type() != pugi::node_element) continue;
    auto material = std::make_unique<TVEMaterial>();
    material->LoadFromNode(child, FTextures, FShaders);
    if (IndexOf(material->Name()) >= 0) {
      VEEventLog().WarningObject(*this, "Material name is already in the list: " + material->Name());
      if (skipDuplicates) continue;
    }
    Add(std::move(material));
  }
}

bool TVEPathMaterialLib::Fill(const std::string& name, TVEMaterial& material) {
  pugi::xml_document doc;
  const TVELibraryDocument file = ReadLibraryDocument(FRootURL, name, "MaterialLib", doc);
  if (!file.Parsed) return false;
  // A document of something else is no material, however empty.
  if (std::string_view(doc.document_element().name()) != "Material") {
    VEEventLog().ErrorObject(*this, "Invalid material data file for " + file.FileText);
    return false;
  }
  // Cleared first, because loading appends textures to those already held.
  material.Clear();
  material.LoadFromNode(doc.document_element(), FTextures, FShaders);
  return true;
}

std::unique_ptr<TVEMaterial> TVEPathMaterialLib::LoadItem(const std::string& name) {
  // Names may come with Windows separators; here they name folders too.
  std::string own = name;
  // The material's name takes the slashed form, though GetItemN then sets the asked name.
  std::replace(own.begin(), own.end(), '\\', '/');
  auto material = std::make_unique<TVEMaterial>();
  if (!Fill(own, *material)) return nullptr;
  material->SetName(own);
  return material;
}

void TVEPathMaterialLib::ReloadItem(const std::string& name) {
  TVEMaterial* material = GetItemI(IndexOf(name));
  // Unknown names and failed reads leave the material unchanged; the routed file is read but the
  // asked name is kept.
  if (!material || !Fill(Routing().Resolve(name), *material)) return;
  material->SetName(name);
  // Data is loaded with no define lines.
  material->LoadDataIfNeeded(&NoDefines());
}

int CompareMaterials(const TVEMaterial* a, const TVEMaterial* b) {
  // Lower layer first: layers 0 and 1 give -1. Within a layer unblended comes before blended; all
  // else compares equal.
  if (a->DecalLayer != b->DecalLayer) return a->DecalLayer < b->DecalLayer ? -1 : 1;
  const bool blendA = a->BlendFunc->Enabled;
  const bool blendB = b->BlendFunc->Enabled;
  if (blendA != blendB) return blendA ? 1 : -1;
  return 0;
}

void BindTexCoordArrays(TVEVBO& vbo, TVEShaderLib* shaderLib, GLint size, GLenum type, GLsizei stride,
                        std::uintptr_t offset, int firstUnit, int textureSets) {
  // Same steps as the vertex buffer's own default; kept apart so materials
  // can change them without touching every buffer.
  TVEVBO::DefaultActivateTexCoords(vbo, shaderLib, size, type, stride, offset, firstUnit, textureSets);
}

void UnbindTexCoordArrays(TVEVBO&, TVEShaderLib*, GLint, GLenum, GLsizei, std::uintptr_t, int firstUnit,
                          int textureSets) {
  // One texture unit per set from firstUnit on; the other arguments are not used, and the client
  // active unit is left at the last one.
  for (int s = 0; s < textureSets; ++s) {
    glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(firstUnit + s));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

}  // namespace vesk
