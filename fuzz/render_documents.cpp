// Render-pass, material and material-shader-set documents: any text loads without a
// crash, and what a loaded pass or set saves loads back to the same form.
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShaderLib.h"
#include "fuzz_support.h"

namespace {

// A pass type that draws nothing, registered under "Fuzz", so documents naming that type still
// load a pass and go through the save checks.
class TFuzzPass : public vesk::TVERenderPass {
 public:
  std::string GetTypeName() const override { return "Fuzz"; }
  void Render(vesk::TVERenderInfo&) override {}
};

// Prints a node raw, with no indentation, so two saved nodes compare as plain strings.
std::string Text(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// Passes with a non-finite offset or ambient value are kept out of the save and reload check
// below.
bool Finite(const vesk::TVERenderPass& pass) {
  for (float v : {pass.OffsetValues[0], pass.OffsetValues[1], pass.GlobalAmbient[0], pass.GlobalAmbient[1],
                  pass.GlobalAmbient[2]})
    if (!std::isfinite(v)) return false;
  return true;
}

// Built once and never freed, so every input resolves shader names against the same three shaders,
// "depth", "ambient" and "light".
vesk::TVEXMLShaderLib& Shaders() {
  static vesk::TVEXMLShaderLib* lib = [] {
    auto* l = new vesk::TVEXMLShaderLib;
    for (const char* name : {"depth", "ambient", "light"}) {
      auto shader = std::make_unique<vesk::TVEShader>();
      shader->SetName(name);
      l->Add(std::move(shader));
    }
    return l;
  }();
  return *lib;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static's initializer runs once per process, so the "Fuzz" type is registered a single time
  // for all inputs.
  static const bool registered = [] {
    vesk::TVERenderPassList::RegisterRenderPass("Fuzz", [] { return std::make_unique<TFuzzPass>(); });
    return true;
  }();
  (void)registered;
  pugi::xml_document doc;
  // Only text that pugixml cannot parse ends the run early; any parsed document goes to all three
  // loaders with the same root.
  if (!doc.load_buffer(data, size)) return 0;
  const pugi::xml_node root = doc.document_element();

  vesk::TVERenderPassLib passes;
  passes.LoadFromNode(root, nullptr);
  for (int i = 0; i < passes.Count(); ++i) {
    const vesk::TVERenderPass& pass = *passes.ItemByIndex(i);
    if (!Finite(pass)) continue;
    pugi::xml_document out;
    // The pass is wrapped in RenderPasses, Items and Pass so the library loader finds it where it
    // finds passes in a document; the check then expects exactly one.
    pugi::xml_node saved = out.append_child("RenderPasses").append_child("Items").append_child("Pass");
    pass.SaveToNode(saved);
    vesk::TVERenderPassLib again;
    again.LoadFromNode(out.document_element(), nullptr);
    vxfuzz::Check(again.Count() == 1, "a saved pass did not load back");
    pugi::xml_document second;
    pugi::xml_node resaved = second.append_child("Pass");
    again.ItemByIndex(0)->SaveToNode(resaved);
    // The first save comes from the input, the second from its reload, so equal text means a
    // second load and save changes nothing.
    vxfuzz::Check(Text(saved) == Text(resaved), "a saved pass loads back to another form");
  }

  vesk::TVEXMLMaterialShaderLib sets(&Shaders());
  sets.LoadFromNode(root);
  for (int i = 0; i < sets.Count(); ++i) {
    const vesk::TVEMaterialShader& set = *sets.GetItemByIndex(i);
    pugi::xml_document out;
    pugi::xml_node saved = out.append_child("Set");
    set.SaveToNode(saved);
    vesk::TVEMaterialShader again;
    again.LoadFromNode(saved, &Shaders());
    // Shader types 1 to 6 are compared by pointer, so the reloaded set must pick the very same
    // library shaders.
    for (int type = 1; type <= 6; ++type)
      vxfuzz::Check(again.GetShader(type) == set.GetShader(type), "a saved material shader set loads other shaders");
  }

  // Materials read whatever they find; a material element answers true,
  // anything else false, and the library keeps every read material.
  vesk::TVEXMLMaterialLib materials(nullptr, &sets);
  materials.LoadFromNode(root, false);
  int elements = 0;
  for (const pugi::xml_node child : root.child("Materials").children())
    if (child.type() == pugi::node_element) ++elements;
  // Only element children of Materials are counted, so text and comment nodes there do not affect
  // the expected count.
  vxfuzz::Check(materials.Count() == elements, "a material element was lost");
  for (const pugi::xml_node child : root.child("Materials").children()) {
    if (child.type() != pugi::node_element) continue;
    vesk::TVEMaterial material;
    const bool valid = material.LoadFromNode(child, nullptr, &sets);
    vxfuzz::Check(valid == (std::string_view(child.name()) == "Material"), "a material read answered wrongly");
  }
  return 0;
}
