#include "Engine/services/VEIndirectLight.h"

#include <algorithm>

#include "Engine/services/VELight.h"
#include "Engine/services/VEServiceXML.h"

namespace vesk {

TVEIndirectLightLayer::~TVEIndirectLightLayer() { Clear(); }

void TVEIndirectLightLayer::RegisterLight(TVELight* light) {
  if (!light) return;
  if (!HasLight(light)) FLights.push_back(light);
  light->LightProp().JoinedLayer(this);
}

void TVEIndirectLightLayer::RemoveLight(TVELight* light) {
  const auto at = std::find(FLights.begin(), FLights.end(), light);
  if (at == FLights.end()) return;
  FLights.erase(at);
  light->LightProp().LeftLayer(this);
}

bool TVEIndirectLightLayer::HasLight(const TVELight* light) const {
  return std::find(FLights.begin(), FLights.end(), light) != FLights.end();
}

void TVEIndirectLightLayer::Clear() {
  while (!FLights.empty()) RemoveLight(FLights.back());
}

void TVEIndirectLightLayer::Bind(TVERenderInfo& info) {
  (void)info;
  FAbsent.Report("TVEIndirectLightLayer", "Bind", "an indirect-light volume");
}

void TVEIndirectLightLayer::SetPosition(const TGLVectorf3& position) {
  if (Vec3Equal(position, FPosition)) return;
  FPosition = position;
  Change();
}

void TVEIndirectLightLayer::SetScale(const TGLVectorf3& scale) {
  if (Vec3Equal(scale, FScale)) return;
  FScale = scale;
  Change();
}

namespace {
TGLVectorf3 ReadVec3Or(const TVEXMLElement& e, const TGLVectorf3& def) {
  if (!e) return def;
  return {XMLAttrFloat(e, "x", def.x), XMLAttrFloat(e, "y", def.y), XMLAttrFloat(e, "z", def.z)};
}
std::int32_t VolumeSide(const TVEXMLElement& e, const char* name, std::int32_t def) {
  // A texture side: 1 to 1024 cells.
  const std::int64_t v = XMLAttrInt(e, name, def);
  return v < 1 || v > 1024 ? def : static_cast<std::int32_t>(v);
}
}  // namespace

void TVEIndirectLightLayer::LoadFromNode(const TVEXMLElement& element) {
  if (!element) return;
  SetName(XMLAttrText(element, "name", Name()));
  LayerColorScale = XMLAttrFloat(element, "colorscale", LayerColorScale);
  AutoUpdate = XMLAttrBool(element, "autoupdate", AutoUpdate);
  EditorUpdate = XMLAttrBool(element, "editorupdate", EditorUpdate);
  const TVEXMLElement position = element.child("position");
  LocalGrid = XMLAttrBool(position, "local", LocalGrid);
  FPosition = ReadVec3Or(position, FPosition);
  FScale = ReadVec3Or(element.child("scale"), FScale);
  const TVEXMLElement size = element.child("volumesize");
  VolumeWidth = VolumeSide(size, "width", VolumeWidth);
  VolumeHeight = VolumeSide(size, "height", VolumeHeight);
  VolumeDepth = VolumeSide(size, "depth", VolumeDepth);
  Change();
}

void TVEIndirectLightLayer::SaveToNode(TVEXMLElement element) const {
  XMLSetAttr(element, "name", Name());
  XMLSetAttr(element, "colorscale", TVEConverter::FloatToText(LayerColorScale, 8));
  XMLSetAttr(element, "autoupdate", AutoUpdate ? "1" : "0");
  XMLSetAttr(element, "editorupdate", EditorUpdate ? "1" : "0");
  TVEXMLElement position = element.append_child("position");
  XMLWriteVec3(FPosition, position);
  XMLSetAttr(position, "local", LocalGrid ? "1" : "0");
  XMLWriteVec3(FScale, element.append_child("scale"));
  TVEXMLElement size = element.append_child("volumesize");
  XMLSetAttr(size, "width", TVEConverter::IntToText(VolumeWidth));
  XMLSetAttr(size, "height", TVEConverter::IntToText(VolumeHeight));
  XMLSetAttr(size, "depth", TVEConverter::IntToText(VolumeDepth));
}

void TVEIndirectLightLayerLib::Clear() {
  while (!FItems.empty()) {
    std::unique_ptr<TVEIndirectLightLayer> gone = std::move(FItems.back());
    FItems.pop_back();
  }
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::Add(std::string_view name) {
  auto layer = std::make_unique<TVEIndirectLightLayer>();
  layer->SetName(name);
  TVEIndirectLightLayer* const made = layer.get();
  Add(std::move(layer));
  return made;
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetItemN(std::string_view name) const {
  return GetItemI(IndexOfComponentByName(name, FItems));
}

int TVEIndirectLightLayerLib::GetLayerIndex(const TVELight* light) const {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->HasLight(light)) return i;
  return -1;
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetLayer(const TVELight* light) const {
  return GetItemI(GetLayerIndex(light));
}

void TVEIndirectLightLayerLib::RegisterLight(TVELight* light, std::string_view layerName) {
  if (!light) return;
  RemoveLight(light);
  if (TVEIndirectLightLayer* layer = GetItemN(layerName)) layer->RegisterLight(light);
}

void TVEIndirectLightLayerLib::RemoveLight(TVELight* light) {
  if (TVEIndirectLightLayer* layer = GetLayer(light)) layer->RemoveLight(light);
}

int TVEIndirectLightLayerLib::Add(std::unique_ptr<TVEIndirectLightLayer> layer) {
  if (!layer) return -1;
  layer->Parent = this;
  FItems.push_back(std::move(layer));
  return static_cast<int>(FItems.size()) - 1;
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetItemI(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

int TVEIndirectLightLayerLib::IndexOf(const TVEIndirectLightLayer* layer) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == layer) return static_cast<int>(i);
  return -1;
}

bool TVEIndirectLightLayerLib::RemoveLayer(TVEIndirectLightLayer* layer) {
  const int index = IndexOf(layer);
  if (index < 0) return false;
  std::unique_ptr<TVEIndirectLightLayer> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return true;
}

bool TVEIndirectLightLayerLib::IsIlluminated() const {
  for (const auto& layer : FItems)
    if (!layer->SwitchedOff && (layer->ColorScale.x != 0 || layer->ColorScale.y != 0 || layer->ColorScale.z != 0))
      return true;
  return false;
}

}  // namespace vesk

#include "Engine/io/VEProtocols.h"
#include "Engine/renderer/VEResourceFile.h"

namespace vesk {

void TVEIndirectLightLayer::CalculateSize(const TGLVectorf3& min, const TGLVectorf3& max) {
  const TGLVectorf3 lo{min.x - 1, min.y - 1, min.z - 1};
  const TGLVectorf3 hi{max.x + 1, max.y + 1, max.z + 1};
  const TGLVectorf3 half{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
  SetScale(half);
  SetPosition({lo.x + half.x, lo.y + half.y, lo.z + half.z});
}

void TVEIndirectLightLayer::Update(TVEMaterialLib* materials, const TVECollisionTree* tree,
                                   const std::vector<TVEMapSector*>* sectors) {
  (void)materials;
  (void)tree;
  (void)sectors;
  const bool lit = std::any_of(FLights.begin(), FLights.end(), [](const TVELight* l) { return l->Enabled(); });
  if (lit) FAbsent.Report("TVEIndirectLightLayer", "Update", "the indirect light computation");
  IsEmpty = true;
  Changed = false;
  NeedsRefresh = false;
}

void TVEIndirectLightLayer::UpdateAsync(TVEMaterialLib* materials, const TVECollisionTree* tree,
                                        const std::vector<TVEMapSector*>* sectors) {
  if (FLights.empty()) return;
  Update(materials, tree, sectors);
}

bool TVEIndirectLightLayerLib::LoadFromURL(const TVEURL& url) {
  if (url.Scheme.empty()) return false;
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, false);
  if (!stream) return false;
  pugi::xml_document doc;
  LoadXMLDocument(*stream, doc);
  LoadFromXML(doc.document_element());
  return true;
}

void TVEIndirectLightLayerLib::LoadFromXML(const TVEXMLElement& element) {
  Clear();
  for (TVEXMLElement e = element ? element.first_child() : TVEXMLElement{}; e; e = e.next_sibling()) {
    if (std::string_view(e.name()) != "entity") continue;
    TVEIndirectLightLayer* layer = Add(XMLAttrText(e, "name"));
    layer->LoadFromNode(e);
  }
  if (GetCount() == 0) Add(".default");
}

}  // namespace vesk
