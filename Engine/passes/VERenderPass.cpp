/*
 * Reads and writes render-pass settings as XML, keeps a process-wide registry of pass factories by
 * type name, and runs a library of passes each frame. A library creates each pass from the factory
 * named by its Type attribute, gives it the shared particle-effect library, loads it and appends
 * it. RenderFrame walks the passes in list order and, for each enabled pass whose NeedsRender
 * holds, calls Prepare, Render and EndRender in that order. Prepare opens a statistics entry and a
 * time monitor that EndRender closes, and sets the colour, depth and polygon-offset state.
 */
#include "Engine/passes/VERenderPass.h"

#include <strings.h>

#include <algorithm>

#include "Engine/renderer/VEOpenGL.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/renderer/VETimeMonitor.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// A name's index is its bit in the set, so reordering these names changes what saved text loads
// as.
constexpr const char* kRenderElementNames[] = {"Material",    "RenderFixed", "RenderStatic",   "RenderDynamic",
                                               "RenderBlend", "RenderProxy", "Lighting",       "Models",
                                               "Particles",   "LightParticles", "Decals",      "LightShafts"};
// "Vertex" sits at index 8, which is the fallback bit VBOBindsFromText gives to unknown names.
constexpr const char* kVBOBindNames[] = {"Normal",   "Color",    "Index",  "TexCoord", "EdgeFlag",
                                         "SecColor", "FogCoord", "Weight", "Vertex"};

// Compares equal-length views without regard to case; passing the size means neither view needs a
// terminator.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Treats every byte at or below a space as blank, control characters included.
std::string_view TrimView(std::string_view s) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Each non-empty name sets the bit of its table index, and an unknown name sets the fallback bit.
// For example, "Models, Particles" sets bits 7 and 8 (0x180). Empty text gives 0.
template <std::size_t N>
std::uint16_t SetFromText(std::string_view text, const char* const (&names)[N], int fallback) {
  std::uint16_t set = 0;
  // Commas and line breaks both separate names.
  std::size_t start = 0;
  // Running while start equals the size keeps the piece after the last separator; the loop ends
  // once start passes the size.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(",\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view name = TrimView(text.substr(start, end - start));
    if (!name.empty()) {
      int bit = fallback;
      for (std::size_t i = 0; i < N; ++i)
        if (SameText(name, names[i])) bit = static_cast<int>(i);
      set = static_cast<std::uint16_t>(set | (1u << bit));
    }
    start = end + 1;
  }
  return set;
}

// Joins the names of the set bits in table order with ", ", which SetFromText reads back; bits at
// or above N are dropped.
template <std::size_t N>
std::string SetToText(std::uint16_t set, const char* const (&names)[N]) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) {
    if (!(set & (1u << i))) continue;
    if (!out.empty()) out += ", ";
    out += names[i];
  }
  return out;
}

struct TDepthFunc {
  const char* Name;
  GLenum Function;
};
// One table serves both directions, name to GL compare function and back.
constexpr TDepthFunc kDepthFuncs[] = {{"Less", GL_LESS},         {"LessEqual", GL_LEQUAL}, {"Equal", GL_EQUAL},
                                      {"GreaterEqual", GL_GEQUAL}, {"Greater", GL_GREATER}, {"NotEqual", GL_NOTEQUAL},
                                      {"Always", GL_ALWAYS}};

// A function-local static is built on first use, so registrations made from static initialisers in
// other files find it ready.
std::vector<std::pair<std::string, TVERenderPassFactory>>& Registry() {
  static std::vector<std::pair<std::string, TVERenderPassFactory>> registry;
  return registry;
}

const char* BoolText(bool b) { return b ? "true" : "false"; }

// Appends a new attribute on each call; it does not replace an existing one.
void SetAttr(TVEXMLElement element, const char* name, const std::string& value) {
  element.append_attribute(name).set_value(value.c_str());
}

}  // namespace

TVERenderElements RenderElementsFromText(std::string_view text) {
  // An unknown name becomes the static-geometry bit.
  return SetFromText(text, kRenderElementNames, reRenderStatic);
}
TVEVBOBinds VBOBindsFromText(std::string_view text) { return SetFromText(text, kVBOBindNames, 8); }
std::string RenderElementsToText(TVERenderElements set) { return SetToText(set, kRenderElementNames); }
std::string VBOBindsToText(TVEVBOBinds set) { return SetToText(set, kVBOBindNames); }

// Unknown or empty names give GL_LEQUAL.
GLenum DepthFuncFromName(std::string_view name) {
  for (const TDepthFunc& f : kDepthFuncs)
    if (SameText(TrimView(name), f.Name)) return f.Function;
  return GL_LEQUAL;
}

// An unlisted function is written as "LessEqual", so it loads back as GL_LEQUAL.
std::string DepthFuncName(GLenum function) {
  for (const TDepthFunc& f : kDepthFuncs)
    if (f.Function == function) return f.Name;
  return "LessEqual";
}

TVERenderPass::TVERenderPass() = default;

// Clears the per-object hooks and copies this pass's stereo fields into the caller's settings.
// Without an OnDrawScene handler nothing is drawn.
void TVERenderPass::DrawScene(TVERenderSettings& settings) {
  settings.BeforeObject = nullptr;
  settings.AfterObject = nullptr;
  settings.Stereo = Stereo;
  settings.StereoPerspective = StereoPerspective;
  settings.StereoExtra = StereoExtra;
  if (OnDrawScene) OnDrawScene(*this, settings);
}

// Builds the element, binding, octree and frustum choices from this pass's own fields, then defers
// to DrawScene.
void TVERenderPass::DrawSceneWithOwnSettings() {
  TVERenderSettings settings;
  settings.RenderElements = RenderElements;
  settings.VBOBinds = VBOBinds;
  settings.UseOctree = UseOctree;
  settings.FrustumUpdate = FrustumUpdate;
  DrawScene(settings);
}

// The lit-particle bit is tested first, so a pass with both particle bits only asks about lit
// particles. A pass with either bit is skipped when no effect library is set. Any other pass
// always renders.
bool TVERenderPass::NeedsRender(TVERenderInfo&) {
  if (RenderElements & (1u << reLightParticles)) return ParticleEffects && ParticleEffects->HasLitParticles();
  if (RenderElements & (1u << reParticles)) return ParticleEffects && ParticleEffects->HasUnlitParticles();
  return true;
}

void TVERenderPass::Prepare(TVERenderInfo& info) {
  info.Statistics().BeginRenderPass(Name(), this);
  // The monitor is looked up by name only at the first Prepare, so a later rename keeps timing
  // under the old name.
  if (!FTimeMonitor) FTimeMonitor = &TVETimeMonitor::GetMonitor(Name());
  FTimeMonitor->Start();
  TVERenderState& state = VERenderState();
  state.SetColorMask(ColorMask[0], ColorMask[1], ColorMask[2], ColorMask[3]);
  state.SetDepthMask(DepthMask);
  state.SetDepthFunc(DepthFunc);
  state.SetEnabled(GL_DEPTH_TEST, DepthTest);
  // Offset values are sent only when the offset is enabled, but the fill-offset switch is set
  // either way, turning it off otherwise.
  if (PolygonOffset) state.SetPolygonOffset(OffsetValues[0], OffsetValues[1]);
  state.SetEnabled(GL_POLYGON_OFFSET_FILL, PolygonOffset);
}

void TVERenderPass::EndRender(TVERenderInfo& info) {
  if (FTimeMonitor) FTimeMonitor->Stop();
  info.Statistics().EndRenderPass();
  // Unbinding the program keeps a pass's shader from leaking into the next pass.
  VERenderState().UseProgram(0);
}

// Attributes fall back to their defaults, but an absent child element or empty text leaves that
// field unchanged, except DepthMask.
void TVERenderPass::LoadFromNode(const TVEXMLElement& element, TVERenderPassLib*, TVEShaderLib*) {
  Enabled = XMLAttrBool(element, "Enabled", true);
  SetName(XMLAttrText(element, "Name"));
  UseOctree = XMLAttrBool(element, "UseOctree", true);
  FrustumUpdate = XMLAttrBool(element, "FrustumUpdate", false);
  Stereo = XMLAttrBool(element, "Stereo", false);
  StereoPerspective = XMLAttrBool(element, "StereoPerspective", true);
  if (const std::string text = XMLChildText(element, "VBOBinds"); !text.empty()) VBOBinds = VBOBindsFromText(text);
  if (const std::string text = XMLChildText(element, "RenderElements"); !text.empty())
    RenderElements = RenderElementsFromText(text);
  if (const TVEXMLElement mask = element.child("ColorMask")) ColorMask = XMLReadVec4Bool(mask);
  IsAmbient = XMLAttrBool(element, "IsAmbient", false);
  const TVEXMLElement depthMask = element.child("DepthMask");
  // A missing DepthMask element resets the mask to true.
  DepthMask = depthMask ? TextToBool(depthMask.text().get()) : true;
  if (const TVEXMLElement depth = element.child("DepthFunc")) {
    // DepthTest is read only when a DepthFunc element is present.
    DepthTest = XMLAttrBool(depth, "DepthTest", true);
    DepthFunc = DepthFuncFromName(depth.text().get());
  }
  if (const TVEXMLElement offset = element.child("PolygonOffset")) {
    PolygonOffset = XMLAttrBool(offset, "Enabled", false);
    OffsetValues = {NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(offset, "Factor"), 0)),
                    NumberToFloat(TVEConverter::TextToFloat(XMLAttrText(offset, "Units"), 0))};
  }
  if (const TVEXMLElement ambient = element.child("GlobalAmbient")) {
    GlobalAmbient = XMLReadVec3(ambient);
    UseGlobalAmbient = XMLAttrBool(ambient, "overwrite", false);
  }
  if (const TVEXMLElement shadow = element.child("ShadowCaster")) {
    RenderShadowItems = XMLAttrBool(shadow, "RenderShadowCaster", true);
    RenderNoShadowItems = XMLAttrBool(shadow, "RenderNoShadowCaster", true);
  }
}

void TVERenderPass::SaveToNode(TVEXMLElement& element) const {
  SetAttr(element, "Type", GetTypeName());
  SetAttr(element, "Name", Name());
  SetAttr(element, "Enabled", BoolText(Enabled));
  SetAttr(element, "UseOctree", BoolText(UseOctree));
  SetAttr(element, "FrustumUpdate", BoolText(FrustumUpdate));
  SetAttr(element, "IsAmbient", BoolText(IsAmbient));
  // Stereo is written only when true and StereoPerspective only when false, which matches the
  // defaults LoadFromNode applies when they are absent.
  if (Stereo) SetAttr(element, "Stereo", "true");
  if (!StereoPerspective) SetAttr(element, "StereoPerspective", "false");
  element.append_child("VBOBinds").text().set(VBOBindsToText(VBOBinds).c_str());
  element.append_child("RenderElements").text().set(RenderElementsToText(RenderElements).c_str());
  XMLWriteVec4b({static_cast<std::uint8_t>(ColorMask[0]), static_cast<std::uint8_t>(ColorMask[1]),
                 static_cast<std::uint8_t>(ColorMask[2]), static_cast<std::uint8_t>(ColorMask[3])},
                element.append_child("ColorMask"));
  element.append_child("DepthMask").text().set(BoolText(DepthMask));
  TVEXMLElement depth = element.append_child("DepthFunc");
  depth.text().set(DepthFuncName(DepthFunc).c_str());
  SetAttr(depth, "DepthTest", BoolText(DepthTest));
  TVEXMLElement offset = element.append_child("PolygonOffset");
  SetAttr(offset, "Enabled", BoolText(PolygonOffset));
  // Eight digits keep the offset factor and units close to their stored floats.
  SetAttr(offset, "Factor", TVEConverter::FloatToText(OffsetValues[0], 8));
  SetAttr(offset, "Units", TVEConverter::FloatToText(OffsetValues[1], 8));
  TVEXMLElement ambient = element.append_child("GlobalAmbient");
  SetAttr(ambient, "overwrite", BoolText(UseGlobalAmbient));
  XMLWriteVec3(GlobalAmbient, ambient);
  TVEXMLElement shadow = element.append_child("ShadowCaster");
  SetAttr(shadow, "RenderShadowCaster", BoolText(RenderShadowItems));
  SetAttr(shadow, "RenderNoShadowCaster", BoolText(RenderNoShadowItems));
}

// Appends without checking for a repeated name.
void TVERenderPassList::RegisterRenderPass(std::string typeName, TVERenderPassFactory factory) {
  Registry().emplace_back(std::move(typeName), std::move(factory));
}

TVERenderPassFactory TVERenderPassList::FindClass(std::string_view typeName) {
  const auto& registry = Registry();
  // Searching from the back makes the latest registration of a name win. An unknown name gives an
  // empty factory.
  for (auto it = registry.rbegin(); it != registry.rend(); ++it)
    if (it->first == typeName) return it->second;
  return {};
}

std::vector<std::string> TVERenderPassList::RegisteredNames() {
  std::vector<std::string> names;
  for (const auto& entry : Registry()) names.push_back(entry.first);
  return names;
}

// A null pass gives -1. Otherwise the pass gets the library's effect list and the name index is
// updated in place, not rebuilt.
int TVERenderPassLib::Add(std::unique_ptr<TVERenderPass> pass) {
  if (!pass) return -1;
  pass->ParticleEffects = FParticleEffects;
  FItems.push_back(std::move(pass));
  FIndex.Appended(*FItems.back(), Count() - 1);
  return Count() - 1;
}

std::unique_ptr<TVERenderPass> TVERenderPassLib::Add(const std::string& name, std::unique_ptr<TVERenderPass> pass) {
  // A null pass or a taken name hands the pass back to the caller; null means the library kept it.
  if (!pass || IndexOf(name) >= 0) return pass;
  pass->SetName(name);
  Add(std::move(pass));
  return nullptr;
}

TVERenderPass* TVERenderPassLib::AddByClass(const std::string& name, const TVERenderPassFactory& factory) {
  // Returns null for a missing factory, a taken name or a factory that makes nothing.
  if (!factory || IndexOf(name) >= 0) return nullptr;
  std::unique_ptr<TVERenderPass> pass = factory();
  if (!pass) return nullptr;
  VEEventLog().DebugObject(*pass, "Creating render pass");
  pass->SetName(name);
  return ItemByIndex(Add(std::move(pass)));
}

bool TVERenderPassLib::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  FItems.erase(FItems.begin() + index);
  // Erasing shifts later positions, so the name index must be rebuilt.
  FIndex.Invalidate();
  return true;
}

void TVERenderPassLib::Clear() {
  while (!FItems.empty()) FItems.pop_back();
  FIndex.Invalidate();
}

int TVERenderPassLib::IndexOf(const std::string& name) const { return FIndex.Find(name, FItems); }

TVERenderPass* TVERenderPassLib::ItemByIndex(int index) const {
  return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TVERenderPassLib::LoadFromNode(const TVEXMLElement& element, TVEShaderLib* shaderLib) {
  const TVEXMLElement items = element.child("Items");
  if (!items) return;
  for (TVEXMLElement child : items.children()) {
    if (child.type() != pugi::node_element) continue;
    const TVERenderPassFactory factory = TVERenderPassList::FindClass(XMLAttrText(child, "Type"));
    // Unknown type names are skipped without a message.
    if (!factory) continue;
    std::unique_ptr<TVERenderPass> pass = factory();
    if (!pass) continue;
    VEEventLog().DebugObject(*pass, "Creating render pass");
    // The effect list is set before loading so the pass's own loader can use it.
    pass->ParticleEffects = FParticleEffects;
    pass->LoadFromNode(child, this, shaderLib);
    // A duplicate name is only warned about; the pass is still appended.
    if (IndexOf(pass->Name()) >= 0)
      VEEventLog().WarningObject(*this, "Render pass name is already in the list: " + pass->Name());
    Add(std::move(pass));
  }
}

void TVERenderPassLib::RenderFrame(TVERenderInfo& info) {
  // List order is draw order.
  for (const auto& pass : FItems) {
    if (!pass->Enabled || !pass->NeedsRender(info)) continue;
    pass->Prepare(info);
    pass->Render(info);
    pass->EndRender(info);
  }
}

void TVERenderPassLib::SetParticleEffects(const TVEParticleEffectLib* effects) {
  FParticleEffects = effects;
  // Existing passes are updated here; passes added later get the list in Add.
  for (const auto& pass : FItems) pass->ParticleEffects = effects;
}

}  // namespace vesk
