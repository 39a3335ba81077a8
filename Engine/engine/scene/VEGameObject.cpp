/*
 * A game object owns engine data built on the render context, and its Update and Render only
 * activate that data. TVEMap adds a command interface, a map renderer, a level and a decal
 * manager. LoadFromURL fills the engine from a map folder in a fixed order: shaders, material
 * shaders, materials and render passes come from the default folder and then the map folder,
 * followed by sounds, level geometry, collision trees, lights with the level script, and indirect
 * light layers. Initialize reloads textures, compiles shaders and points particles at the detail
 * collision tree. Each frame, Update advances decals, the level and indirect layers, and Render
 * redraws stale shadow maps before drawing the level; TVEMapStepLog times and logs each loading
 * step.
 */
#include "Engine/engine/scene/VEGameObject.h"

#include <limits>
#include <vector>

#include "Engine/engine/collision/VECollisionManager.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/VEMapRender.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/view/VECamera.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/renderer/VETimeMonitor.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/engine/scene/VEVertexList.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/engine/VEDecals.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VEDebug.h"
#include "Engine/foundation/util/VEFloatFormat.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

// ---- game object

TVEGameObject::TVEGameObject(TVERenderContext* renderContext)
    : FEngineData(std::make_unique<TVEEngineData>(renderContext, true)), FRenderContext(renderContext) {
  // The call is qualified, so this constructor always stores the base folder; TVEMap's constructor
  // calls TakeDefaultUrl once this one has finished.
  DefaultUrl = TVEGameObject::GetDefaultUrl();
}

TVEGameObject::~TVEGameObject() = default;

TVEURL TVEGameObject::GetDefaultUrl() const { return TVEURLHelper::Parse("resource:///data/.default/*"); }

void TVEGameObject::Update() { FEngineData->Activate(); }

void TVEGameObject::Render() { FEngineData->Activate(); }

// A plain game object cannot load anything: it reports failure and leaves its state unchanged.
bool TVEGameObject::LoadFromURL(std::string_view url) {
  (void)url;
  return false;
}

// ---- map

namespace {
constexpr std::string_view kCategory = "TVEMap";

// Keeps the scheme and folder of the URL, replaces the file name and drops the parameters, so
// sibling files of a map URL can be reached.
TVEURL WithFile(const TVEURL& folder, std::string_view name) {
  TVEURL url = folder;
  url.FileName = name;
  url.Params.clear();
  return url;
}

// Only the fixed names of a map folder are opened; an empty map URL opens nothing.
std::unique_ptr<TStream> OpenMapFile(const TVEURL& folder, std::string_view name) {
  // An empty scheme is how LoadFromURL marks "no map folder". A null stream makes the caller's if
  // skip that file.
  if (folder.Scheme.empty()) return nullptr;
  return TVEFileManager::OpenRead(WithFile(folder, name), true, false);
}

// Formats a time for the %delta% and %total% placeholders, with " sec" appended.
std::string Seconds(double value) {
  return VEFloatToText(value, TVEFloatFormat::ffNumber, 8, 2, *VEFormatSettings()) + " sec";
}

std::string ReplaceAll(std::string text, std::string_view what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Walks the tree depth-first in pre-order with an explicit stack instead of recursion. Children
// are pushed in reverse, so they are visited in index order.
template <class F>
void ForEachObject(TVELObject& root, F f) {
  std::vector<TVELObject*> stack{&root};
  while (!stack.empty()) {
    TVELObject* o = stack.back();
    stack.pop_back();
    f(*o);
    for (int i = o->Count() - 1; i >= 0; --i) stack.push_back(o->Items(i));
  }
}
}  // namespace

// When empty, each step log falls back to the engine timer.
TVEMap::TTimerFactory TVEMap::TimerFactory;

TVEMapStepLog::TVEMapStepLog()
    : FTimer(TVEMap::TimerFactory ? TVEMap::TimerFactory() : CreateEngineTimer()) {
  // A step's time is its own, never capped or averaged with other steps.
  FTimer->MaxDelta = 0;
  FTimer->Start();
}

TVEMapStepLog::~TVEMapStepLog() = default;

// The message is logged before Tick, so the next Done measures only the work between this Step and
// it.
void TVEMapStepLog::Step(std::string_view text) {
  TVELoggerPool& log = VEEventLog();
  if (log.GetDebugEnabled()) log.Debug(kCategory, text);
  FTimer->Tick();
}

// Tick comes first, so %delta% covers the time since the last Step and %total% the time since
// construction. Text without '%' skips both replacements.
void TVEMapStepLog::Done(std::string_view text) {
  FTimer->Tick();
  std::string line(text);
  if (line.find('%') != std::string::npos) {
    line = ReplaceAll(std::move(line), "%delta%", Seconds(FTimer->ExactDeltaTime()));
    line = ReplaceAll(std::move(line), "%total%", Seconds(FTimer->TotalTime()));
  }
  TVELoggerPool& log = VEEventLog();
  if (log.GetInfoEnabled()) log.Info(kCategory, line);
}

TVEMap::TVEMap(TVERenderContext* renderContext) : TVEGameObject(renderContext) {
  TakeDefaultUrl();
  FCommandInterface = std::make_unique<TVECommandInterface>();
  FMapRender = std::make_unique<TVEMapRender>();
  FMapRender->EngineData = &EngineData();
  FLevel = std::make_unique<TVELevel>(&EngineData());
  FDecalManager = std::make_unique<TVEDynamicDecalLib>(&EngineData());
}

// The indirect light worker uses the level's collision tree and sectors, so it is waited for
// before the level is freed.
TVEMap::~TVEMap() {
  FLevel->WaitForIndirectLight();
  FCommandInterface.reset();
  FDecalManager.reset();
  FLevel.reset();
  FMapRender.reset();
}

TVEURL TVEMap::GetDefaultUrl() const { return TVEURLHelper::Parse("resource:///data/.default/map/*"); }

void TVEMap::Progress(std::int32_t step) {
  // The handler is copied, so a handler that reassigns OnProgress does not destroy the callable
  // that is running.
  if (auto handler = OnProgress) handler(*this, step);
}

bool TVEMap::LoadFromURL(std::string_view urlText) {
  TVEMapStepLog log;
  TVEEngineData& engine = EngineData();
  // Decals and the level are cleared before anything loads, so a failed load leaves no old map
  // geometry behind.
  FDecalManager->Clear();
  FLevel->Clear();
  engine.Activate();
  // A text without a scheme names no map folder.
  const TVEURL mapUrl = urlText.find("://") == std::string_view::npos ? TVEURL{} : TVEURLHelper::Parse(urlText);
  const TVEURL defaults = DefaultUrl;
  // Used for every map file, so with no map folder each map step gets an empty URL.
  const auto inMap = [&](std::string_view name) { return mapUrl.Scheme.empty() ? TVEURL{} : WithFile(mapUrl, name); };
  Progress(0);

  const TVEEngineConfig& config = VEEngineConfig();
  const char* shaders = config.DeferredRendering ? "shaders_Deferred.xml" : "shaders_Forward.xml";
  log.Step("Loading shaders");
  engine.LoadShaders(WithFile(defaults, shaders), false);
  engine.LoadShaders(inMap(shaders), false);
  log.Done("Shaders loaded in %delta%");

  log.Step("Loading material shaders");
  engine.LoadMaterialShaders(WithFile(defaults, "MaterialShader.xml"), false);
  engine.LoadMaterialShaders(inMap("MaterialShader.xml"), false);
  log.Done("Material shaders loaded in %delta%");
  Progress(2);

  log.Step("Loading materials");
  engine.LoadMaterials(WithFile(defaults, "Materials.xml"), false);
  engine.LoadMaterials(inMap("Materials.xml"), false);
  log.Done("Materials loaded in %delta%");

  const char* renderer = config.DeferredRendering ? "Renderer_Deferred.xml" : "Renderer_Forward.xml";
  engine.RenderPass().Clear();
  log.Step("Loading renderer");
  engine.LoadRenderPasses(WithFile(defaults, renderer), FMapRender.get(), false, false);
  // The map folder's renderer file is requested only when a map folder exists.
  if (!mapUrl.Scheme.empty()) engine.LoadRenderPasses(inMap(renderer), FMapRender.get(), false, false);
  // Either folder may lack the document; lacking passes altogether, nothing draws.
  if (engine.RenderPass().Count() == 0)
    VEEventLog().Warning("Loading", std::string("No render passes: neither the default folder nor the map folder has ") +
                                       renderer);
  log.Done("Renderer loaded in %delta%");

  engine.IndirectLayer().LoadFromURL(inMap("lightvolume.xml"), false);

  // The debug callback pass gets handlers that do nothing, so it runs without drawing.
  if (auto* debug = dynamic_cast<TVECallBackPass*>(engine.RenderPass().Items("RenderPass:Debug:Callback"))) {
    debug->OnPrepare = [](TVERenderPass&, TVERenderInfo&) {};
    debug->OnRenderCall = [](TVERenderPass&, TVERenderInfo&) {};
    debug->OnEndRender = [](TVERenderPass&, TVERenderInfo&) {};
  }
  // Every loaded pass is set up by the map renderer before post-processing can be switched off
  // below.
  for (int i = 0; i < engine.RenderPass().Count(); ++i) FMapRender->SetupPass(*engine.RenderPass().ItemByIndex(i));
  // With post-processing off, the post pass's child passes are enabled and the post pass itself is
  // disabled.
  if (!config.PostProcessing) {
    if (auto* post = dynamic_cast<TVEFBOPass*>(engine.RenderPass().Items("RenderPass:Normal:Post"))) {
      for (int i = 0; i < post->ChildPasses().GetCount(); ++i)
        if (TVERenderPass* child = post->ChildPasses().Items(i)->Pass) child->Enabled = true;
      post->Enabled = false;
    }
  }

  log.Step("Loading sounds");
  if (!mapUrl.Scheme.empty()) engine.LoadSounds(inMap("sounds.xml"), false);
  log.Done("Sounds loaded in %delta%");
  Progress(3);

  log.Step("Loading map vertice");
  // Throws EVEMapLoadingException when the folder has no level file; everything loaded before this
  // step stays loaded.
  LoadLevel(mapUrl, urlText);
  log.Done("Map vertice loaded in %delta%");
  Progress(4);

  log.Step("Loading detail collision tree");
  // The collision trees are built over the level geometry, so they must load after LoadLevel. A
  // missing file leaves its tree untouched.
  if (std::unique_ptr<TStream> s = OpenMapFile(mapUrl, "detailCollision.dat"))
    FLevel->DetailColl->LoadFromStream(*s, FLevel->Geometry());
  log.Done("Detail collision tree loaded in %delta%");
  log.Step("Loading simple collision tree");
  if (std::unique_ptr<TStream> s = OpenMapFile(mapUrl, "simpleCollision.dat"))
    FLevel->SimpleColl->LoadFromStream(*s, FLevel->Geometry());
  log.Done("Simple collision tree loaded in %delta%");

  // The camera is put at the origin before lights and the level script are initialized.
  if (TVECamera* camera = engine.CurrentCamera()) {
    camera->Position = {0, 0, 0};
    camera->CalcViewMatrix();
  }
  log.Step("Initializing map");
  InitializeLights(mapUrl);
  log.Done("Map initialized in %delta%");
  Progress(9);

  log.Step("Updating indirect lights");
  UpdateIndirectLights();
  log.Done("Map loaded in %delta%");
  return true;
}

void TVEMap::LoadLevel(const TVEURL& mapUrl, std::string_view urlText) {
  TVEEngineData& engine = EngineData();
  // "level.map" is preferred over "level.dat"; the last LoadFromStream flag is the only difference
  // between the two calls.
  if (std::unique_ptr<TStream> s = OpenMapFile(mapUrl, "level.map")) {
    FLevel->LoadFromStream(*s, &engine, true, true);
  } else if ((s = OpenMapFile(mapUrl, "level.dat"))) {
    FLevel->LoadFromStream(*s, &engine, true, false);
  } else {
    throw EVEMapLoadingException("Unable to load map data: file not found [" + std::string(urlText) + "]");
  }
  // The final vertices are what is drawn and what the collision files and
  // navigation meshes refer to; the base ones are not needed any more.
  ForEachObject(FLevel->Geometry(), [](TVELObject& o) { o.Vertice.Base().Clear(); });
}

void TVEMap::InitializeLights(const TVEURL& mapUrl) {
  TVEEngineData& engine = EngineData();
  TVELightLib& lights = engine.Light();
  std::int32_t size = 0;
  // Quality 0 to 3 selects a depth map of 256, 512, 1024 or 2048 pixels, so quality 2 gives 1024.
  // Any other value leaves size at 0, and each light keeps its own size.
  switch (VEEngineConfig().ShadowMapQuality) {
    case 0: size = 256; break;
    case 1: size = 512; break;
    case 2: size = 1024; break;
    case 3: size = 2048; break;
    default: break;
  }
  for (std::int32_t i = 0; i < lights.GetCount(); ++i) {
    // Only dynamic lights get a depth size and are initialized here.
    auto* light = dynamic_cast<TVEDynamicLight*>(lights.GetItemI(i));
    if (!light) continue;
    if (size) light->SetDepthTexSize(size);
    light->Initialize(engine.RenderInfo());
  }
  // The level script is loaded from the bare folder URL, without a file name or parameters.
  TVEURL folder = mapUrl;
  folder.FileName.clear();
  folder.Params.clear();
  if (!folder.Scheme.empty()) engine.LoadLevelScript(folder);
  // Flagging every light makes the next Render recompute its matrix and redraw its shadow map.
  for (std::int32_t i = 0; i < lights.GetCount(); ++i) lights.GetItemI(i)->MatrixDirty = true;
}

void TVEMap::UpdateIndirectLights() {
  TVEEngineData& engine = EngineData();
  TVEIndirectLightLayerLib& layers = engine.IndirectLayer();
  // Lights without a layer are given the first layer; when no layer exists, no light is assigned
  // one.
  if (TVEIndirectLightLayer* first = layers.GetItemI(0)) {
    TVELightLib& lights = engine.Light();
    for (std::int32_t i = 0; i < lights.GetCount(); ++i) {
      TVELightProperties& p = lights.GetItemI(i)->LightProp();
      if (!p.IndirectLayer()) p.SetIndirectLayer(first);
    }
  }
  // The box of the level's drawn geometry sizes a layer that has none.
  bool any = false;
  constexpr float kMax = std::numeric_limits<float>::max();
  // The bounds start inverted, so the first vertex sets both corners.
  TGLVectorf3 lo{kMax, kMax, kMax}, hi{-kMax, -kMax, -kMax};
  ForEachObject(FLevel->Geometry(), [&](TVELObject& o) {
    for (int i = 0; i < o.Vertice.FinalCount(); ++i) {
      const TGLVectorf3& p = o.Vertice.GetFinalItem(i)->Position;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      any = true;
    }
  });
  // A level with no final vertices gives a zero-size box at the origin.
  if (!any) lo = hi = {0, 0, 0};
  for (std::int32_t i = 0; i < layers.GetCount(); ++i) {
    TVEIndirectLightLayer* layer = layers.GetItemI(i);
    // Layers that already have a size keep it.
    if (!layer->SizeInitialized()) layer->CalculateSize(lo, hi);
  }
  PrepareIndirectLightData();
}

void TVEMap::PrepareIndirectLightData() {
  TVEEngineData& engine = EngineData();
  TVEIndirectLightLayerLib& layers = engine.IndirectLayer();
  // Each layer is updated synchronously against the detail collision tree and the sectors; Update
  // starts asynchronous updates instead.
  for (std::int32_t i = 0; i < layers.GetCount(); ++i)
    layers.GetItemI(i)->Update(&engine.Material(), FLevel->DetailColl.get(), &FLevel->Sectors);
}

void TVEMap::Initialize() {
  TVEMapStepLog log;
  TVEEngineData& engine = EngineData();
  engine.Activate();
  const TVEEngineConfig& config = VEEngineConfig();
  Progress(7);
  log.Step("Loading textures");
  engine.TextureData().ReloadAll(config.Anisotropy);
  log.Done("Textures loaded in %delta%");
  Progress(8);
  log.Step("Compiling shaders");
  engine.Shader().Quality = config.ShaderQuality;
  engine.Shader().BuildDefines();
  engine.Shader().CompileShaders();
  log.Done("Shaders compiled in %delta%");
  TVELightLib& lights = engine.Light();
  // Every light is flagged, so each shadow map is redrawn on the next Render.
  for (std::int32_t i = 0; i < lights.GetCount(); ++i) lights.GetItemI(i)->NeedUpdate = true;
  TVEParticleEffectLib& effects = engine.Particle();
  for (std::int32_t e = 0; e < effects.GetCount(); ++e) {
    TVEParticleEffect& effect = *effects.GetItem(e);
    // Every particle emitter collides against the map's detail collision tree.
    for (std::int32_t i = 0; i < effect.GetCount(); ++i) effect.GetItem(i)->CollisionTree = FLevel->DetailColl.get();
  }
  log.Done("Initialization done in %total%");
}

void TVEMap::Update() {
  TVEEngineData& engine = EngineData();
  engine.Activate();
  FAccumulatedTime += static_cast<float>(engine.PerfTimer().DeltaTime());
  FDecalManager->Process(engine.PerfTimer());
  FLevel->Process();
  // With illumination off, the indirect layers are never refreshed here.
  if (!VEEngineConfig().Illumination) return;
  TVEIndirectLightLayerLib& layers = engine.IndirectLayer();
  for (std::int32_t i = 0; i < layers.GetCount(); ++i) {
    TVEIndirectLightLayer* layer = layers.GetItemI(i);
    // Only layers marked AutoUpdate refresh, and each one refreshes asynchronously.
    if (layer->AutoUpdate) layer->UpdateAsync(&engine.Material(), FLevel->DetailColl.get(), &FLevel->Sectors);
  }
}

void TVEMap::Render() {
  TVEEngineData& engine = EngineData();
  engine.Activate();
  // Without a current camera, the render info keeps the values from the previous frame.
  if (TVECamera* camera = engine.CurrentCamera()) {
    TVERenderInfo& info = engine.RenderInfo();
    info.FieldOfView = camera->FieldOfView;
    info.MinZValue = camera->DepthNear;
    info.MaxZValue = camera->DepthFar;
    info.CameraPosition = camera->Position;
    camera->CalcViewMatrix();
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();

  // The shadow maps drawn here count with the frame.
  FMapRender->ResetStatistics();
  TVELightLib& lights = engine.Light();
  // While the collision manager holds any entry, every light is flagged for update on each frame.
  const bool entries = FLevel->CollisionMngr->Entries().Count() > 0;
  std::int32_t active = 0;
  for (std::int32_t i = 0; i < lights.GetCount(); ++i) {
    TVELight& light = *lights.GetItemI(i);
    // A flag that is already set stays set until a depth map is drawn, so a disabled or invisible
    // light redraws once it becomes visible.
    if (!light.NeedUpdate) light.NeedUpdate = light.MatrixDirty || entries;
    light.CalcViewMatrix();
    light.MatrixDirty = false;
    if (light.NeedUpdate && light.Enabled() && light.IsVisible) {
      light.RenderDepthMap(engine.RenderInfo());
      light.NeedUpdate = false;
      ++active;
      ++FMapRender->LightUpdates;
    }
  }
  TVEDebugState::GetInstance().SetActiveLightCount(active);

  FMapRender->AmbientColor = FLevel->Settings.AmbientColor;
  FMapRender->ClearColor = FLevel->Settings.ClearColor;
  FMapRender->SectorList = &FLevel->Sectors;
  FMapRender->PortalList = &FLevel->Portals;
  // The monitor is looked up once and cached for later frames.
  if (!FRenderMonitor) FRenderMonitor = &TVETimeMonitor::GetMonitor("Game:Map:Render");
  FRenderMonitor->Start();
  FMapRender->RenderCounted();
  FRenderMonitor->Stop();
}

void TVEMap::Close() {
  FLevel->WaitForIndirectLight();
  FMapRender->Clear();
  TVECollisionEntries& entries = FLevel->CollisionMngr->Entries();
  // Each entry leaves the list as it is freed.
  while (entries.Count() > 0) delete entries.Items(entries.Count() - 1);
  FDecalManager->Clear();
  FLevel->Clear();
  // The engine data is cleared last, after the level and the decals that were created over it.
  EngineData().Clear();
}

// These read the map renderer's counters, which Render resets before it draws the shadow maps.
std::int32_t TVEMap::DrawCalls() const { return FMapRender->DrawCalls; }
std::int64_t TVEMap::DrawnVertice() const { return FMapRender->VerticeRendered; }
std::int32_t TVEMap::LightUpdates() const { return FMapRender->LightUpdates; }
std::int32_t TVEMap::ModelsRendered() const { return FMapRender->ModelsRendered; }

}  // namespace vesk
