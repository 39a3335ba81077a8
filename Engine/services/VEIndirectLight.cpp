/*
 * Fills a 3D indirect-light grid through a generator, either at once (Update) or on a background
 * job thread (UpdateAsync), and uploads it into a colour and a normal 3D texture that Bind hands
 * to the active shader. A layer keeps raw pointers to its registered lights and tells each light
 * when it joins or leaves. On the async path the job refills the generator and stores its light
 * count. The next UpdateAsync call reads that count, uploads the finished grid and queues a new
 * job, so the textures trail the lights by one job. The library owns the layers, finds the layer
 * of a light, and reads and writes the layers as XML.
 */
#include "Engine/services/VEIndirectLight.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Engine/foundation/events/VEJobs.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/services/VEVolumetricData.h"
#include "Engine/services/VELight.h"
#include "Engine/services/VEServiceXML.h"
#include "Engine/foundation/util/VELogger.h"

namespace vesk {

namespace {
// Upper bound for each axis of the cell grid: SetVolumeSize refuses a larger value, and
// CheckVolumeSize resets any axis outside 1..256 to 16.
constexpr std::int32_t kMaxVolumeSide = 256;
}  // namespace

// Builds a by-value snapshot of one light, copying its placement, colour and indirect settings
// from the light and its properties.
TVEIndirectLightSource IndirectLightSourceOf(const TVELight& light) {
  const TVELightProperties& p = light.LightProp();
  TVEIndirectLightSource s;
  s.Name = light.Name();
  s.Position = light.Position;
  s.Direction = p.Direction;
  s.UpVector = light.UpVector;
  s.OrthoShadow = light.OrthoShadow;
  s.Diffuse = p.Diffuse;
  s.ColorIntensity = light.ColorIntensity;
  s.LinearAttenuation = p.LinearAttenuation;
  s.NormalFactor = p.NormalFactor;
  s.IndirectAttenuation = p.IndirectAttenuation;
  s.IndirectColorScale = p.IndirectColorScale;
  s.IndirectProbes = p.IndirectProbes;
  s.IndirectProbeScale = p.IndirectProbeScale;
  s.IndirectLightData = p.IndirectLightData;
  return s;
}

// One background computation: the lights as they were when it was queued.
class TVEUpdateJob : public TVEJob {
 public:
  // The tree and sectors are kept only as pointers, so they must stay alive until Execute has run;
  // the light snapshots are moved in and owned by the job.
  TVEUpdateJob(TVEIndirectLightLayer& layer, const TVECollisionTree* tree,
               const std::vector<TVEMapSector*>* sectors, std::vector<TVEIndirectLightSource> lights)
      : FLayer(layer), FTree(tree), FSectors(sectors), FLights(std::move(lights)) {}

  // Runs on the job thread and writes into the layer's generator, so nothing else may reinitialize
  // or replace that generator meanwhile; SetGenerator and Update wait for the job first.
  void Execute() override {
    TVEIndirectLightGenerator& generator = *FLayer.FGenerator;
    generator.ClearLightData();
    std::int32_t count = 0;
    for (const TVEIndirectLightSource& light : FLights) {
      generator.AddLight(FTree, light, false, false, true, FSectors, light.IndirectProbes);
      ++count;
    }
    // The release store pairs with the acquire load in UpdateAsync, so a thread that reads the
    // count also sees the grid that was written before it.
    FLayer.FJobLightCount.store(count, std::memory_order_release);
  }

 private:
  TVEIndirectLightLayer& FLayer;
  const TVECollisionTree* FTree;
  const std::vector<TVEMapSector*>* FSectors;
  std::vector<TVEIndirectLightSource> FLights;
};

// --- TVEIndirectLightLayer ---------------------------------------------------------------

TVEIndirectLightLayer::TVEIndirectLightLayer(TVEIndirectLightLayerLib* parent)
    : Parent(parent),
      FLightData(std::make_unique<TVEVolumetricLightData>()),
      FGenerator(std::make_unique<TVEIndirectLightGenerator>()),
      FOutputColor(std::make_unique<TVETextureData>()),
      FOutputNormal(std::make_unique<TVETextureData>()) {}

TVEIndirectLightLayer::~TVEIndirectLightLayer() {
  // The thread ends after the job it runs: before the grids it writes go.
  if (FJobThread) {
    FJobThread->Terminate();
    FJobThread->WaitFor();
    FJobThread.reset();
  }
  // Runs only after the thread has ended, and calls LeftLayer on each light as it removes it.
  Clear();
}

// Waiting keeps a running job from writing into the generator being dropped. A null argument
// installs a fresh default generator, so FGenerator is never null.
void TVEIndirectLightLayer::SetGenerator(std::unique_ptr<TVEIndirectLightGenerator> generator) {
  WaitForJob();
  FGenerator = generator ? std::move(generator) : std::make_unique<TVEIndirectLightGenerator>();
}

// Null until the grid has at least one cell on every axis, that is, until CheckVolumeSize has
// initialized the generator.
const TVEIndirectLightVolume* TVEIndirectLightLayer::Volume() const {
  const TGLVectori3 size = FGenerator->GridSize();
  return size.x > 0 && size.y > 0 && size.z > 0 ? FGenerator.get() : nullptr;
}

// A light already in the list is not added twice, but JoinedLayer is still called again.
void TVEIndirectLightLayer::RegisterLight(TVELight* light) {
  if (!light) return;
  if (!HasLight(light)) FLights.push_back(light);
  light->LightProp().JoinedLayer(this);
}

// A light not in the list is a no-op, so LeftLayer is called only for lights that were really
// removed.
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

void TVEIndirectLightLayer::SetPosition(const TGLVectorf3& position) {
  FPosition = position;
  // While a job runs, only FPosition is stored; Update and UpdateAsync pass FPosition to the
  // generator before their next fill.
  if (!JobRunning()) FGenerator->SetCenter(position);
  if (auto handler = OnTransformChanged) handler(*this);
}

void TVEIndirectLightLayer::SetScale(const TGLVectorf3& scale) {
  FScale = scale;
  if (!JobRunning()) FGenerator->SetSize(scale);
  if (auto handler = OnTransformChanged) handler(*this);
}

// Each axis is rounded to the nearest whole number and checked before anything is stored, so one
// refused axis leaves all three unchanged. For example, {31.6, 0, 300} rounds to 32, then keeps
// the old y, then refuses z, so nothing changes. The negated test also refuses NaN.
bool TVEIndirectLightLayer::SetVolumeSize(const TGLVectorf3& size) {
  TGLVectori3 next = VolumeSize;
  for (int i = 0; i < 3; ++i) {
    const double v = std::nearbyint(static_cast<double>(size[i]));
    if (!(v <= kMaxVolumeSide)) {
      VEEventLog().Error("TVEIndirectLightLayer", "Layer \"" + Name() + "\": a volume size above " +
                                                      std::to_string(kMaxVolumeSide) + " cells is refused");
      return false;
    }
    // A grid of no cells has no cell to clamp an index to.
    if (v >= 1) next[i] = static_cast<std::int32_t>(v);
  }
  VolumeSize = next;
  return true;
}

// Float form for the shader uniform indirectBufferSize.
TGLVectorf3 TVEIndirectLightLayer::GetVolumeSize() const {
  return {static_cast<float>(VolumeSize.x), static_cast<float>(VolumeSize.y), static_cast<float>(VolumeSize.z)};
}

// Pads the box by one unit on every side, then uses the half extent as the scale and the middle as
// the centre. For example, min (0,0,0) and max (10,4,2) give lo (-1,-1,-1), hi (11,5,3), scale
// (6,3,2) and centre (5,2,1). OnTransformChanged fires twice, once in SetScale and once in
// SetPosition.
void TVEIndirectLightLayer::CalculateSize(const TGLVectorf3& min, const TGLVectorf3& max) {
  const TGLVectorf3 lo{min.x - 1, min.y - 1, min.z - 1};
  const TGLVectorf3 hi{max.x + 1, max.y + 1, max.z + 1};
  const TGLVectorf3 half{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
  SetScale(half);
  SetPosition({lo.x + half.x, lo.y + half.y, lo.z + half.z});
}

// True only while a thread exists and still has jobs queued or running.
bool TVEIndirectLightLayer::JobRunning() const { return FJobThread && FJobThread->HasJobs(); }

// Polls the job manager in waits of 20 ms until the thread has no jobs.
void TVEIndirectLightLayer::WaitForJob() {
  while (JobRunning()) FJobThread->Manager().WaitForIdle(std::chrono::milliseconds(20));
}

// Returns true only when the generator was reinitialized to a new grid size. Both callers get here
// only when no job runs: Update waits first, and UpdateAsync returns early while jobs remain.
// Example: (0, 300, 8) becomes (16, 16, 8).
bool TVEIndirectLightLayer::CheckVolumeSize() {
  // The editor writes the sizes directly: hold them to what SetVolumeSize takes.
  for (int i = 0; i < 3; ++i)
    if (VolumeSize[i] < 1 || VolumeSize[i] > kMaxVolumeSide) VolumeSize[i] = 16;
  const TGLVectori3 want = VolumeSize;
  // Textures of the wrong size are freed, so the next Upload creates them at the new size.
  if (FOutputColor->Created &&
      (FOutputColor->Width != want.x || FOutputColor->Height != want.y || FOutputColor->Depth != want.z)) {
    FOutputColor->FreeTexture();
    FOutputNormal->FreeTexture();
  }
  const TGLVectori3 have = FGenerator->GridSize();
  if (have.x == want.x && have.y == want.y && have.z == want.z) return false;
  FGenerator->Initialize(want.x, want.y, want.z);
  return true;
}

void TVEIndirectLightLayer::AddEnabledLights(const TVECollisionTree* tree, const std::vector<TVEMapSector*>* sectors) {
  for (TVELight* light : FLights) {
    if (!light->Enabled()) continue;
    // Set only by an enabled light; a layer whose lights are all disabled stays empty.
    IsEmpty = false;
    const TVEIndirectLightSource source = FGenerator->SourceOf(*light);
    FGenerator->AddLight(tree, source, false, false, true, sectors, source.IndirectProbes);
  }
}

// Writes the generator's grid into the colour texture and the normal texture.
void TVEIndirectLightLayer::Upload() { FGenerator->RenderToTexture(*FOutputColor, FOutputNormal.get()); }

void TVEIndirectLightLayer::Update(TVEMaterialLib* materials, const TVECollisionTree* tree,
                                   const std::vector<TVEMapSector*>* sectors) {
  (void)materials;  // scripts and the map hand in the material library; the grid needs none
  // Update fills the grid on the calling thread, so any queued job must finish first or it would
  // overwrite the result.
  WaitForJob();
  const bool wasEmpty = IsEmpty;
  IsEmpty = true;
  CheckVolumeSize();
  FGenerator->SetCenter(FPosition);
  FGenerator->SetSize(FScale);
  FGenerator->ClearLightData();
  AddEnabledLights(tree, sectors);
  // After CheckVolumeSize every axis is at least 1, so a zero width here means lights were added
  // but the generator holds no grid.
  if (!IsEmpty && FGenerator->GridSize().x == 0)
    FAbsent.Report("TVEIndirectLightLayer", "Update", "the indirect light computation");
  // The upload is skipped only when the layer was empty both before and after. Going from lit to
  // empty still uploads the cleared grid.
  if (!(wasEmpty && IsEmpty)) Upload();
  Changed = false;
  NeedsRefresh = false;
}

void TVEIndirectLightLayer::UpdateAsync(TVEMaterialLib* materials, const TVECollisionTree* tree,
                                        const std::vector<TVEMapSector*>* sectors) {
  // A layer with no lights queues nothing and leaves its textures as they are.
  if (FLights.empty()) return;
  if (!FJobThread) FJobThread = std::make_unique<TVEJobManagerThread>(false, "::IndirectAsync");
  // At most one job is queued at a time: while one runs, the call does nothing.
  if (FJobThread->HasJobs()) return;
  // A new grid size has just reinitialized the generator, so this call fills it at once instead of
  // uploading a grid the job has not filled.
  if (CheckVolumeSize()) {
    Update(materials, tree, sectors);
    return;
  }
  // The count of the last finished job. It decides IsEmpty and whether that job's grid is
  // uploaded. A grid that stays empty over two jobs is not uploaded again.
  const std::int32_t n = FJobLightCount.load(std::memory_order_acquire);
  IsEmpty = n == 0;
  if (n != FPrevJobLightCount || n > 0) Upload();
  FPrevJobLightCount = n;
  // No job runs at this point, so the transform can be set directly before the next job starts.
  FGenerator->SetCenter(FPosition);
  FGenerator->SetSize(FScale);
  std::vector<TVEIndirectLightSource> lights;
  // The light snapshots are taken on the calling thread; the job reads only these copies.
  for (TVELight* light : FLights)
    if (light->Enabled()) lights.push_back(FGenerator->SourceOf(*light));
  FJobThread->AddJob(new TVEUpdateJob(*this, tree, sectors, std::move(lights)));
}

// Uses two texture units from info.UsedTexUnits: colour on t and normal on t+1. The active unit is
// left at t+1. The textures are bound even without a shader, but the uniforms are set only when
// there is one.
void TVEIndirectLightLayer::Bind(TVERenderInfo& info) {
  const std::int32_t t = info.UsedTexUnits;
  TVERenderState& state = VERenderState();
  state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(t));
  FOutputColor->Bind(GL_TEXTURE_3D);
  state.SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(t + 1));
  FOutputNormal->Bind(GL_TEXTURE_3D);
  TVEShaderAccess* shader = info.ActiveShader;
  if (!shader) return;
  shader->SetUniform1i("indirectLight", t);
  shader->SetUniform1i("indirectNormal", t + 1);
  shader->SetUniform3f("indirectLightSize", FScale);
  shader->SetUniform3f("indirectLightCenter", FPosition);
  shader->SetUniform3f("indirectBufferSize", GetVolumeSize());
  shader->SetUniform1f("indirectColorScale", ColorScale);
  // The inverse camera matrices are sent only when TVELight::CurrentCamera finds a camera for this
  // render.
  if (const TVECamera* camera = TVELight::CurrentCamera(info)) {
    shader->SetUniformMatrix4fv("inverseModelMatrix", camera->GetInvertedMatrix());
    shader->SetUniformMatrix4fv("inverseRotateMatrix", camera->GetInvertedRotation());
  }
}

// The normal texture is unbound first, while the active unit is still t+1 as Bind left it. Then
// the unit switches to t for the colour texture.
void TVEIndirectLightLayer::Unbind(TVERenderInfo& info) {
  const std::int32_t t = info.UsedTexUnits;
  FOutputNormal->Unbind(GL_TEXTURE_3D);
  VERenderState().SetActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(t));
  FOutputColor->Unbind(GL_TEXTURE_3D);
}

namespace {
// A value that is not a finite number keeps the default: a box or scale of
// infinities has no cells to map, and would not read back as written.
float FiniteAttr(const TVEXMLElement& e, const char* name, float def) {
  const float v = XMLAttrFloat(e, name, def);
  return std::isfinite(v) ? v : def;
}
// Each axis falls back on its own, so one bad component keeps only that component's current value.
TGLVectorf3 ReadVec3Or(const TVEXMLElement& e, const TGLVectorf3& def) {
  return {FiniteAttr(e, "x", def.x), FiniteAttr(e, "y", def.y), FiniteAttr(e, "z", def.z)};
}
}  // namespace

// Missing position, scale or volumesize children keep the current values. colorscale, autoupdate
// and editorupdate are reset to 1, false and false when their attributes are absent. A missing
// volumesize axis reads as 0, which SetVolumeSize ignores, and an axis above 256 refuses all
// three.
void TVEIndirectLightLayer::LoadFromXML(const TVEXMLElement& element) {
  if (!element) return;
  SetName(XMLAttrText(element, "name", Name()));
  if (const TVEXMLElement position = element.child("position")) {
    FPosition = ReadVec3Or(position, FPosition);
    Local = XMLAttrBool(position, "local", true);
  }
  if (const TVEXMLElement scale = element.child("scale")) FScale = ReadVec3Or(scale, FScale);
  if (const TVEXMLElement size = element.child("volumesize")) {
    const auto side = [&](const char* name) { return static_cast<float>(XMLAttrInt(size, name, 0)); };
    SetVolumeSize({side("x"), side("y"), side("z")});
  }
  ColorScale = FiniteAttr(element, "colorscale", 1);
  AutoUpdate = XMLAttrBool(element, "autoupdate", false);
  EditorUpdate = XMLAttrBool(element, "editorupdate", false);
}

// Writes every value that LoadFromXML reads, using "1"/"0" for the flags and 8 digits for the
// colour scale.
void TVEIndirectLightLayer::SaveToXML(TVEXMLElement element) const {
  XMLSetAttr(element, "name", Name());
  TVEXMLElement position = element.append_child("position");
  XMLWriteVec3(FPosition, position);
  XMLSetAttr(position, "local", Local ? "1" : "0");
  XMLWriteVec3(FScale, element.append_child("scale"));
  TVEXMLElement size = element.append_child("volumesize");
  XMLSetAttr(size, "x", TVEConverter::IntToText(VolumeSize.x));
  XMLSetAttr(size, "y", TVEConverter::IntToText(VolumeSize.y));
  XMLSetAttr(size, "z", TVEConverter::IntToText(VolumeSize.z));
  XMLSetAttr(element, "colorscale", TVEConverter::FloatToText(ColorScale, 8));
  XMLSetAttr(element, "autoupdate", AutoUpdate ? "1" : "0");
  XMLSetAttr(element, "editorupdate", EditorUpdate ? "1" : "0");
}

// --- TVEIndirectLightLayerLib ------------------------------------------------------------

TVEIndirectLightLayerLib::TLayerFactory& TVEIndirectLightLayerLib::LayerFactory() {
  // One function-local factory shared by every library; it is empty until someone assigns it.
  static TLayerFactory factory;
  return factory;
}

std::unique_ptr<TVEIndirectLightLayer> TVEIndirectLightLayerLib::MakeLayer() {
  // The custom factory is used only when it is set and returns a layer; otherwise a default layer
  // is built.
  if (const TLayerFactory& factory = LayerFactory())
    if (auto layer = factory(this)) return layer;
  return std::make_unique<TVEIndirectLightLayer>(this);
}

// Deletes from the end, so every index passed to Delete is valid.
void TVEIndirectLightLayerLib::Clear() {
  while (!FItems.empty()) Delete(GetCount() - 1);
}

void TVEIndirectLightLayerLib::Delete(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  // Moved out of the list so the layer outlives its erase. It is destroyed when the function
  // returns, and its destructor stops its job thread.
  std::unique_ptr<TVEIndirectLightLayer> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  // Out of the list first, so the lights find no way back to it.
  gone->Clear();
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::Add(std::string_view name) {
  std::unique_ptr<TVEIndirectLightLayer> layer = MakeLayer();
  layer->SetName(name);
  // The pointer is owned by the library and stays valid until Delete, RemoveLayer or Clear. Names
  // are not checked for duplicates.
  TVEIndirectLightLayer* const made = layer.get();
  Add(std::move(layer));
  return made;
}

// A null layer returns -1. Otherwise Parent is set, even for layers built elsewhere, and the new
// index is returned.
int TVEIndirectLightLayerLib::Add(std::unique_ptr<TVEIndirectLightLayer> layer) {
  if (!layer) return -1;
  layer->Parent = this;
  FItems.push_back(std::move(layer));
  return static_cast<int>(FItems.size()) - 1;
}

// Out-of-range indices give null; GetItemN relies on this when IndexOf returns -1 for an unknown
// name.
TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetItemI(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

int TVEIndirectLightLayerLib::IndexOf(std::string_view name) const { return IndexOfComponentByName(name, FItems); }

TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetItemN(std::string_view name) const {
  return GetItemI(IndexOf(name));
}

// Searches from the last layer, so a light listed in several layers reports the highest index.
int TVEIndirectLightLayerLib::GetLayerIndex(const TVELight* light) const {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)]->HasLight(light)) return i;
  return -1;
}

TVEIndirectLightLayer* TVEIndirectLightLayerLib::GetLayer(const TVELight* light) const {
  return GetItemI(GetLayerIndex(light));
}

// The light is removed first, so registering moves it; an unknown layer name leaves it in no
// layer.
void TVEIndirectLightLayerLib::RegisterLight(TVELight* light, std::string_view layerName) {
  if (!light) return;
  RemoveLight(light);
  if (TVEIndirectLightLayer* layer = GetItemN(layerName)) layer->RegisterLight(light);
}

void TVEIndirectLightLayerLib::RemoveLight(TVELight* light) {
  if (TVEIndirectLightLayer* layer = GetLayer(light)) layer->RemoveLight(light);
}

int TVEIndirectLightLayerLib::IndexOf(const TVEIndirectLightLayer* layer) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == layer) return static_cast<int>(i);
  return -1;
}

bool TVEIndirectLightLayerLib::RemoveLayer(TVEIndirectLightLayer* layer) {
  const int index = IndexOf(layer);
  if (index < 0) return false;
  const std::vector<TVELight*> lights = layer->Lights();
  // Walks a copy of the light list, so the loop is not affected if SetIndirectLayer changes the
  // layer's own list.
  for (auto it = lights.rbegin(); it != lights.rend(); ++it) (*it)->LightProp().SetIndirectLayer(nullptr);
  // Delete then removes any lights still listed and destroys the layer.
  Delete(index);
  return true;
}

// True when any layer has had enabled lights and a nonzero colour scale.
bool TVEIndirectLightLayerLib::IsIlluminated() const {
  for (const auto& layer : FItems)
    if (!layer->IsEmpty && layer->ColorScale != 0) return true;
  return false;
}

void TVEIndirectLightLayerLib::WaitForJobs() const {
  for (const auto& layer : FItems) layer->WaitForJob();
}

bool TVEIndirectLightLayerLib::LoadFromURL(const TVEURL& url, bool logErrors) {
  // An empty scheme is treated like a file that cannot be opened.
  std::unique_ptr<TStream> stream = url.Scheme.empty() ? nullptr : TVEFileManager::OpenRead(url, true, false);
  if (!stream) {
    if (logErrors)
      VEEventLog().Error("TVEIndirectLightLayerLib", "Cannot open the light layers \"" + url.ToString() + "\"");
    return false;
  }
  pugi::xml_document doc;
  // Existing layers survive a failed open or parse, because Clear runs only inside LoadFromXML.
  if (!ReadXMLDocument(*stream, url, doc)) return false;
  LoadFromXML(doc.document_element());
  return true;
}

void TVEIndirectLightLayerLib::LoadFromXML(const TVEXMLElement& element) {
  // Clears the layers even when the element is null. Only "entity" children become layers, and the
  // library always ends with at least one layer, named ".default" when none were read.
  Clear();
  for (TVEXMLElement e = element ? element.first_child() : TVEXMLElement{}; e; e = e.next_sibling()) {
    if (std::string_view(e.name()) != "entity") continue;
    Add()->LoadFromXML(e);
  }
  if (GetCount() == 0) Add(".default");
}

}  // namespace vesk
