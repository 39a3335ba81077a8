// The guide's program: docs/engine.md explains each step. The whole-scene
// test (tests/Engine/engine/scene_run_test.cpp) compiles and runs it.
#include "first_scene.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

#include <pugixml.hpp>

// Registration: each header declares the Register call named beside it.
#include "Engine/bindings/VeskScriptApi.h"          // VeskRegisterScriptApi
#include "Engine/engine/VEDeferredPasses.h"         // DeferredRenderPassKinds
#include "Engine/engine/VEEffectPasses.h"           // RegisterEngineRenderPasses
#include "Engine/engine/collision/VEWorldServices.h"  // RegisterWorldServices
#include "Engine/engine/scene/VEFlowNodes.h"        // RegisterFlowNodes
#include "Engine/engine/scene/VELLights.h"          // RegisterLevelLightClasses
#include "Engine/engine/scene/VELObject.h"          // RegisterLevelObjectClasses
#include "Engine/engine/scene/VELObjects.h"         // RegisterSceneObjectClasses
#include "Engine/gui/VEGUIBase.h"                   // RegisterGUIItemClasses
#include "Engine/scriptlib/QelScriptLibrary.h"      // QelRegisterScriptLibrary
// What the program uses.
#include "Engine/bindings/VeskApiEngineClasses.h"   // VeskApiClasses::Map
#include "Engine/component/VEScript.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/engine/VEEngineData.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/engine/models/VEObjImporter.h"
#include "Engine/engine/scene/VEFlowControlNodes.h"
#include "Engine/engine/scene/VEFlowGraph.h"
#include "Engine/engine/scene/VEFlowValueNodes.h"
#include "Engine/engine/scene/VEGameObject.h"
#include "Engine/engine/scene/VELParticle.h"
#include "Engine/engine/scene/VELPrimitives.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/foundation/io/VEStreams.h"
#include "Engine/foundation/util/VEDebug.h"           // VEEngineConfig
#include "Engine/foundation/util/VETimers.h"
#include "Engine/gui/VEGUIEvents.h"                 // GUIItemHostClass
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/passes/VEParticles.h"
#include "Engine/qel/QelHostReceiver.h"             // QelHostHandle
#include "Engine/qel/QelRunTime.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/view/VECamera.h"

namespace vesk::first_scene {

namespace {

TVEURL UrlOf(const fs::path& path) { return TVEURLHelper::FromPath(path); }

// Users' files are replaced whole: written beside the target, then renamed.
bool WriteFileAtomically(const fs::path& file, const std::string& bytes) {
  // A bare name has no parent: it goes into the working folder.
  if (file.has_parent_path()) fs::create_directories(file.parent_path());
  const fs::path temp = fs::path(file).concat(".tmp");
  {
    std::ofstream out(temp, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(temp, file, error);
  return !error;
}

// The OBJ as its importer reads it: positions, normals and the material's name.
struct TImported {
  std::vector<std::pair<TGLVectorf3, TGLVectorf3>> Vertices;
  std::string Material;
};

TImported ImportObj(const fs::path& file) {
  TVEXMLTextureDataLib textureData;
  TVEXMLTextureLib textures;
  TVEXMLMaterialShaderLib sets(nullptr);
  TVEXMLMaterialLib materials(&textures, &sets);
  TVEMeshLib meshes;
  TVEObjModelImporter importer;
  importer.MaterialLib = &materials;
  importer.TextureLib = &textures;
  importer.TextureDataLib = &textureData;
  importer.MeshLib = &meshes;
  // No shader sets: only the material's name is used, to take the map's
  // material of that name; an empty library would warn about each set.
  importer.SourceURL = UrlOf(file);  // the MTL is looked for beside it
  std::ifstream in(file, std::ios::binary);
  TMemoryStream stream(std::string(std::istreambuf_iterator<char>(in), {}));
  importer.Import(stream, importer.Options);
  TImported model;
  for (int m = 0; m < meshes.GetCount(); ++m)
    for (const auto& primitive : meshes.GetItemI(m)->Primitives()) {
      for (const TVEVertex* v : primitive->Vertices()) model.Vertices.push_back({v->Position, v->Normal});
      if (primitive->Material) model.Material = primitive->Material->Name();
    }
  return model;
}

}  // namespace

TVELObject* FindByName(TVELObject& root, const std::string& name) {
  for (int i = 0; i < root.Count(); ++i) {
    if (root.Items(i)->Name() == name) return root.Items(i);
    if (TVELObject* found = FindByName(*root.Items(i), name)) return found;
  }
  return nullptr;
}

void RegisterEverything() {
  RegisterEngineRenderPasses(DeferredRenderPassKinds());
  RegisterLevelObjectClasses();
  RegisterSceneObjectClasses();
  RegisterLevelLightClasses();
  RegisterWorldServices();
  RegisterFlowNodes();
  RegisterGUIItemClasses();
  // The script's external routines bind to the modules registered when the
  // image loads.
  QelRegisterScriptLibrary();
  VeskRegisterScriptApi();
}

void Configure() {
  TVEEngineConfig& config = VEEngineConfig();
  config.DeferredRendering = false;  // shaders_Forward.xml, Renderer_Forward.xml
  config.Illumination = false;
  config.PostProcessing = false;
  config.ShadowMapQuality = 1;  // 512 texels a side
}

void UseProgramFolder(const fs::path& program) {
  VEResourceRoots().Clear();
  VEResourceRoots().Add(TVEURLHelper::Parse("file:///*"));
  TVEFileManager::SetBaseDir(program);
}

bool BuildLevel(const fs::path& map) {
  // Engine data of its own, with no render context: only its libraries are
  // used. The level stores materials and the light's depth pass by name, so
  // the map's documents are loaded first.
  TVEEngineData engine(nullptr, true);
  if (!engine.LoadShaders(UrlOf(map / "shaders_Forward.xml"), true) ||
      !engine.LoadMaterialShaders(UrlOf(map / "MaterialShader.xml"), true) ||
      !engine.LoadMaterials(UrlOf(map / "Materials.xml"), true) ||
      !engine.LoadRenderPasses(UrlOf(map / "Renderer_Forward.xml"), nullptr, true))
    return false;
  TVELevel level(&engine);
  level.Settings.AmbientColor = {0.3f, 0.3f, 0.3f};

  // A primitive creator makes an object; its transform places it and Apply
  // bakes the transform into the vertices.
  const auto place = [&](TVELPrimitiveCreator& creator, const char* name, const TGLVectorf3& at,
                         const TGLVectorf3& rotate = {}) {
    std::unique_ptr<TVELObject> o = creator.CreateObject();
    if (!o) return false;
    o->SetName(name);
    o->Vertice.Transform.Translate = at;
    o->Vertice.Transform.Rotate = rotate;  // degrees about x, y, z
    o->SetMaterial(engine.Material().GetItemN(name));  // each material is named as its object
    o->Apply(false, true);
    level.Geometry().AdoptChild(std::move(o));
    return true;
  };
  TVELPrimitivePlane ground(&engine, {});
  ground.Width = ground.Height = 12;
  TVELPrimitiveCube cube(&engine, {});
  TVELPrimitiveSphere sphere(&engine, {});
  sphere.Radius = kSphereRadius;
  TVELPrimitiveTorus torus(&engine, {});
  torus.OuterRadius = 0.45f;
  torus.InnerRadius = 0.2f;
  if (!place(ground, "ground", {0, 0, 0}, {-90, 0, 0}) || !place(cube, "cube", kCube) ||
      !place(sphere, "sphere", kSphere) || !place(torus, "torus", kTorus, {90, 0, 0}))
    return false;

  // An imported model: its vertices into an object of the level.
  const TImported model = ImportObj(map / "models" / "crate.obj");
  if (model.Vertices.empty()) return false;
  auto crate = std::make_unique<TVELObject>(&engine);
  crate->SetName("crate");
  for (const auto& [p, n] : model.Vertices) crate->Vertice.Add(p, n);
  crate->Vertice.Transform.Translate = kModel;
  crate->SetMaterial(engine.Material().GetItemN(model.Material));
  crate->Apply(false, true);
  level.Geometry().AdoptChild(std::move(crate));

  // A spot light looks along its -z: turned -90 degrees about x it points
  // down. Its scale is the light itself: x the cone (x 45 degrees), y the
  // intensity, z the reach. It draws its shadow map with the depth pass of
  // Renderer_Forward.xml.
  auto light = std::make_unique<TVELSpotLight>(&engine);
  light->SetName("spot");
  light->Vertice.Transform.Translate = kLight;
  light->Vertice.Transform.Rotate = {-90, 0, 0};
  light->Vertice.Transform.Scale = {2, 1, 10};  // 90 degrees, intensity 1, reaching 10
  light->Apply(false, true);
  level.Geometry().AdoptChild(std::move(light));

  // Sparks rising from the emitter, orange, for 1.5 seconds each.
  auto particles = std::make_unique<TVELParticle>(&engine);
  particles->SetName("sparks");
  particles->Vertice.Transform.Translate = kEmitter;
  auto emitter = std::make_unique<TVEParticleEmitter>();
  emitter->PositionSpread = emitter->VelocitySpread = {0, 0, 0};
  emitter->LifeTimeSpread = emitter->EmissionSpread = 0;
  emitter->Gravity = {0, 0, 0};
  emitter->StartVelocity = {0, 1, 0};
  emitter->StartLifeTime = 1.5f;
  emitter->EmissionsPerSec = 30;
  emitter->Appearance().Add({1, 0.55f, 0, 1}, {0.25f, 0.25f}, 0, 0);  // colour, size at life 0
  emitter->Appearance().Add({1, 0.55f, 0, 1}, {0.25f, 0.25f}, 0, 1);  // and at its end
  particles->Effect->AddEmitter(std::move(emitter));
  particles->Apply(false, true);
  level.Geometry().AdoptChild(std::move(particles));

  TMemoryStream out;
  level.SaveToStream(out, false);
  return WriteFileAtomically(map / "level.dat", out.Bytes());
}

TScene::TScene(TVERenderContext& context, const fs::path& map, int width, int height)
    : FWidth(width), FHeight(height) {
  FMap = std::make_unique<TVEMap>(&context);
  context.Resize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));

  // An offscreen context draws into a 1x1 pbuffer: the frame goes to a
  // framebuffer of our own, bound through the engine's state cache.
  glGenRenderbuffers(1, &FColor);
  glBindRenderbuffer(GL_RENDERBUFFER, FColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &FDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, FDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glGenFramebuffers(1, &FFramebuffer);
  VERenderState().BindFramebuffer(FFramebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FDepth);
  VERenderState().SetViewportSize(width, height);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return;

  // The map folder with its documents, level.dat and script; then textures
  // and shaders.
  try {
    FLoaded = FMap->LoadFromURL(UrlOf(map / "*").ToString());
  } catch (const EVEMapLoadingException&) {
    return;  // no level.dat
  }
  FMap->Initialize();
  TVEEngineData& engine = FMap->EngineData();

  pugi::xml_document fonts;
  if (!fonts.load_file((map / "gui" / "fonts.xml").c_str())) FLoaded = false;
  engine.Font().LoadFromNode(fonts.child("Fonts"));
  FGui = std::make_unique<TVEGUIManager>();
  FGuiRenderer = std::make_unique<TVEGUIRenderer>(&engine);
  FGuiRenderer->GUIRoot = FGui.get();  // the render pass of type GUI draws it
  if (!TVEGUIItem::LoadFromURL(UrlOf(map / "gui" / "panel.xml"), FGui.get(), FThemes, &engine)) FLoaded = false;

  TVECamera& camera = *engine.CurrentCamera();
  camera.Position = {0, 2.5f, 7};
  camera.Rotation = {15, 0, 0};  // degrees: looking down a little
  camera.FieldOfView = 60;
  // The frame clock is ours to tick. Every tick is one 60th of a second: any
  // time that passed is scaled far beyond the cap, and the cap is the frame time.
  engine.PerfTimer().Scale = 1e12;
  engine.PerfTimer().MaxDelta = 1.0 / 60;
  for (int i = 0; i < 4; ++i) engine.PerfTimer().Tick();
}

TScene::~TScene() {
  FGuiRenderer.reset();
  FGui.reset();
  FMap->Close();
  FMap.reset();
  VERenderState().BindFramebuffer(0);
  glDeleteFramebuffers(1, &FFramebuffer);
  glDeleteRenderbuffers(1, &FColor);
  glDeleteRenderbuffers(1, &FDepth);
}

void TScene::Frame() {
  FMap->EngineData().PerfTimer().Tick();
  FMap->Update();  // flow graphs, GUI, particles, animations, collision
  FMap->Render();  // shadow maps, then the render passes
  glFinish();
}

TVEFlowGraph* TScene::AddMover(const std::string& name, const TGLVectorf3& step) {
  TVELevel& level = FMap->Level();
  TVELObject* object = FindByName(level.Geometry(), name);
  if (!object) return nullptr;
  // The constructor event starts the chain once; Translate moves the object
  // and a Delay of 0 waits for the next frame before it runs again.
  auto graph = std::make_unique<TVEFlowGraph>();
  graph->SetName("mover");
  const auto add = [&](auto node) { return graph->Nodes.Add(std::move(node)); };
  auto* start = add(NewFlowNode<TVEF_ClassConstructor>());
  auto* target = add(NewFlowNode<TVEF_ObjectConstant>());
  target->Guid = object->GUID();
  auto* by = add(NewFlowNode<TVEF_Vec3Constant>());
  by->Vec3Value = step;
  auto* translate = add(NewFlowNode<TVEF_ObjectTranslate>());
  auto* wait = add(NewFlowNode<TVEF_Delay>());
  const auto link = [](TVEFlowNode* from, int output, TVEFlowNode* to, int input) {
    TVEFlowNodePoint::Link(*from->Outputs.Items(output), *to->Inputs.Items(input));
  };
  link(start, 0, translate, 0);   // flow out -> Translate's flow in
  link(target, 0, translate, 1);  // the object -> "Object"
  link(by, 0, translate, 2);      // the vector -> "Delta"
  link(translate, 0, wait, 0);    // flow on -> Delay's flow in ("Delay" input 1 stays 0)
  link(wait, 1, translate, 0);    // "Done" -> Translate again
  TVEFlowGraph* added = level.FlowPackage()->Graphs.Add(std::move(graph));
  object->AddGraphInstance(*added);
  return added;
}

bool TScene::Start() {
  TVEScript& script = FMap->EngineData().Script();
  // procedure Start(Map: TVEMap; Button: TVEGUIButton) in unit Scene.
  const TQelParamMode modes[] = {TQelParamMode::pmIn, TQelParamMode::pmIn};
  const std::uint8_t types[] = {qvObject, qvObject};
  const TQelMetaEntry* start = script.FindMethod(u"Start", u"Scene", modes, types);
  TVEGUIItem* button = FGui->FindItem("button");
  if (!start || !button) return false;
  // Host objects go over as handles of this run time, tagged as objects.
  TQelExecutionData& data = *script.RunTime().Data();
  TQelCallResult none;
  script.Call(start,
              {TQelCallArg::Tagged(TQelCallArg::Object, QelHostHandle(data, FMap.get(), VeskApiClasses::Map)),
               TQelCallArg::Tagged(TQelCallArg::Object, QelHostHandle(data, button, GUIItemHostClass()))},
              none);
  return true;
}

bool TScene::Click(const std::string& name) {
  TVEGUIItem* item = FGui->FindItem(name);
  if (!item) return false;
  // Screen pixels from the top left, as a window reports them.
  const TGLVectorf3 middle = item->ClientToScreen({item->Size().x / 2, item->Size().y / 2, 0});
  TMouseEventData mouse;
  mouse.X = static_cast<std::int32_t>(middle.x);
  mouse.Y = static_cast<std::int32_t>(middle.y);
  FGui->DoMouseMove(mouse);
  mouse.Buttons = 1;  // left held
  FGui->DoMouseDown(mouse);
  mouse.Buttons = 0;
  FGui->DoMouseUp(mouse);
  return true;
}

std::vector<TRGBA> TScene::Pixels() const {
  std::vector<TRGBA> pixels(static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight));
  VERenderState().BindFramebuffer(FFramebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, FWidth, FHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

namespace {
void AppendChunk(std::string& png, const char* type, const std::string& data) {
  const auto be32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) png += static_cast<char>((v >> s) & 0xFF);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}
}  // namespace

bool WritePng(const fs::path& file, const std::vector<TRGBA>& pixels, int width, int height) {
  std::string raw;
  for (int y = height - 1; y >= 0; --y) {  // GL's rows are bottom first
    raw += '\0';                           // no filter
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        raw += static_cast<char>(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(x)][static_cast<std::size_t>(c)]);
  }
  uLongf packed = compressBound(static_cast<uLong>(raw.size()));
  std::string z(packed, '\0');
  if (compress(reinterpret_cast<Bytef*>(z.data()), &packed, reinterpret_cast<const Bytef*>(raw.data()),
               static_cast<uLong>(raw.size())) != Z_OK)
    return false;
  z.resize(packed);
  std::string header;
  for (int v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header += static_cast<char>((v >> s) & 0xFF);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png = "\x89PNG\r\n\x1a\n";
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", z);
  AppendChunk(png, "IEND", "");
  return WriteFileAtomically(file, png);
}

int Run(const fs::path& program, const fs::path& png, int width, int height) {
  RegisterEverything();
  Configure();
  UseProgramFolder(program);
  const fs::path map = program / kMapFolder;
  // Offscreen: no window, no display server.
  TVEEGLRenderContext context(0, nullptr);
  context.CreateContext();
  int result = 0;
  {
    // Built on the current context: shader materials compile as they are set.
    if (!BuildLevel(map)) {
      result = 1;
    } else {
      TScene scene(context, map, width, height);
      TVELObject& geometry = scene.Map().Level().Geometry();
      const int objects = geometry.Count();
      if (!scene.Loaded() || !scene.AddMover("torus", {kTorusStep, 0, 0})) {
        result = 2;
      } else {
        scene.Frames(kFrames);
        // The script copies the cube; the click moves the copy.
        if (!scene.Start() || geometry.Count() != objects + 1 || !scene.Click("button")) result = 3;
        scene.Frame();
        if (!WritePng(png, scene.Pixels(), width, height)) result = 4;
      }
    }  // the scene's GL objects go here, before the context
  }
  context.FreeContext();
  return result;
}

}  // namespace vesk::first_scene
