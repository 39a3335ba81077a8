/*
 * Builds and tears down every library the engine uses, fills them from XML documents and hands
 * shaders their shared uniforms. The constructor creates the libraries in dependency order, links
 * them to each other and to the render info, and makes the default camera current. Most loaders
 * read one document through ReadDocument: in XML mode the libraries parse the nodes themselves,
 * otherwise table builders fill the path libraries' routing. ConnectPasses gives the glow and
 * post-effect passes their pointers after loads, camera switches and Prepare. A process-wide live
 * registry lets ForgetLevel reach every instance.
 */
#include "Engine/engine/VEEngineData.h"

#include <epoxy/gl.h>


#include "Engine/engine/VEMapRender.h"
#include "Engine/engine/VEPathMaterialLibs.h"
#include "Engine/font/VEFont.h"
#include "Engine/foundation/io/VEProtocols.h"
#include "Engine/engine/models/VEMesh.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEEffectPasses.h"
#include "Engine/vbo/VEFrustumData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/vbo/VEMaterialShader.h"
#include "Engine/renderer/VEMatrixStack.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/view/VEPostRenderTask.h"
#include "Engine/context/VERenderContext.h"
#include "Engine/view/VERenderEventHandler.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/view/VERenderPassShader.h"
#include "Engine/media/VEResourceFile.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VEShaderProperty.h"
#include "Engine/renderer/VETableBuilders.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/vbo/VEVBO.h"
#include "Engine/vbo/VEVBOAdapter.h"
#include "Engine/vbo/VEVBOLib.h"
#include "Engine/qel/QelSymbols.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/engine/models/VEAnimModelLib.h"
#include "Engine/services/VENewtonWorld.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/component/VEComponent.h"
#include "Engine/component/VELevelScript.h"
#include "Engine/component/VEScript.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VEHostObjects.h"
#include "Engine/foundation/util/VELiveRegistry.h"
#include "Engine/sound/VESoundDriverNull.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VETimers.h"

namespace vesk {

// Empty until a render control installs it; Activate calls it only when it is set.
std::function<void(TVEEngineData&)> TVEEngineData::ActivationHook;

namespace {

// A listing document, read whole; false (and the open failure logged when
// asked) when the URL has no scheme or cannot be opened. One that is there
// but does not parse is always an Error, and nothing of it is taken: a
// half-read listing would pass for the whole one.
bool ReadDocument(const TVEURL& url, bool logErrors, pugi::xml_document& doc) {
  // An empty scheme returns false without logging anything, even when logErrors is set.
  if (url.Scheme.empty()) return false;
  std::unique_ptr<TStream> stream = TVEFileManager::OpenRead(url, true, logErrors);
  if (!stream) {
    TVELoggerPool& log = VEEventLog();
    if (logErrors && log.GetErrorEnabled()) log.Error("Loading", "Could not open file: " + url.ToString());
    return false;
  }
  return ReadXMLDocument(*stream, url, doc);
}

// The engine data alive, for ForgetLevel.
TVELiveRegistry<TVEEngineData>& Live() { return TVELiveRegistry<TVEEngineData>::Instance(); }

}  // namespace

// Visits only the instances between Join in the constructor and Leave in the destructor.
void TVEEngineData::ForgetLevel(const TVELevel* level) {
  Live().ForEach([level](TVEEngineData& e) {
    // Matches by address only and never dereferences the level, so a level that is being freed can
    // be passed in.
    if (e.Level == level) e.Level = nullptr;
  });
}

TVEEngineData::TVEEngineData(TVERenderContext* renderContext, bool xmlMode)
    : FRenderContext(renderContext), FXMLMode(xmlMode) {
  // Registered so that ForgetLevel can clear Level; the destructor leaves the registry as its
  // first step.
  Live().Join(this);
  FScript = std::make_unique<TVEScript>();
  // Must come before the lines below that read FShader and FMaterial. It relies on FRenderContext
  // and FXMLMode, which the initializer list has already set.
  CreateResourceLibraries();
  FAnimModel = std::make_unique<TVEAnimModelLib>();
  FVBO = std::make_unique<TVEVBOLib>();
  // The adapter library holds the VBO library by reference, so FVBO is made before it and reset
  // after it in the destructor.
  FVBOAdapterLib = std::make_unique<TVEVBOAdapterLib>(*FVBO);
  FGUIRenderer = std::make_unique<TVERenderEventHandlerLib>();
  FMeshLib = std::make_unique<TVEMeshLib>();
  FViewPos = std::make_unique<TVECamera>();
  FLight = std::make_unique<TVELightLib>();
  FIndirectLayer = std::make_unique<TVEIndirectLightLayerLib>();
  // Lights sit below the engine data and find its current camera through this.
  TVELight::SetCameraSource(
      [](const TVERenderInfo& info) { return info.EngineData ? info.EngineData->CurrentCamera() : nullptr; });
  FCamera = std::make_unique<TVECameraLib>();
  FRenderShaderLib = std::make_unique<TVERenderShaderLib>();
  FRenderPass = std::make_unique<TVERenderPassLib>();
  FRenderPass->Parent = this;
  FParticle = std::make_unique<TVEParticleEffectLib>();
  FRenderPass->SetParticleEffects(FParticle.get());
  FPostRenderTasks = std::make_unique<TVEPostRenderTaskLib>();
  FRotationStack = std::make_unique<TVEMatrixStack>();
  FTranslationStack = std::make_unique<TVEMatrixStack>();
  FCameraStack = std::make_unique<TVEMatrixStack>();
  // Without a render context the fonts start with no font context; SetRenderContext supplies one
  // later.
  FFont = std::make_unique<TVEFontLib>(renderContext ? renderContext->FontContext() : nullptr);
  FLevelScript = std::make_unique<TVELevelScript>();
  FUnitCacheMngr = std::make_unique<TQelUnitCacheMngr>();
  FPostEffects = std::make_unique<TVEPostSceneEffectLib>();
  FPostEffects->ShaderLib = FShader.get();
  FFrustumCollection = std::make_unique<TVEFrustumCollection>();
  FPerfTimer = CreateEngineTimer();
  // The render info points back at this object, which is how the light camera source above reaches
  // CurrentCamera.
  FRenderInfo = std::make_unique<TVERenderInfo>(renderContext);
  FRenderInfo->EngineData = this;
  // With no context yet, SetRenderContext makes this link later.
  if (renderContext) renderContext->RenderInfo = FRenderInfo.get();
  // A camera is current from the start, so SetCommonUniforms can dereference FCurrentCamera before
  // any switch.
  FCurrentCamera = FViewPos.get();
  FRenderPass->MaterialLib = FMaterial.get();
}

TVEEngineData::~TVEEngineData() {
  // Once this object has left the registry, a ForgetLevel call during the teardown below no longer
  // writes to it.
  Live().Leave(this);
  VEForgetHostObject(this);
  // Clear calls into every library, so it runs while they all still exist.
  Clear();
  // Detaches only if the context still shows this object's render info, because another engine
  // data may have taken the context since.
  if (FRenderContext && FRenderContext->RenderInfo == FRenderInfo.get()) FRenderContext->RenderInfo = nullptr;
  FPhysics.reset();
  FScript.reset();
  FFont.reset();
  FRotationStack.reset();
  FTranslationStack.reset();
  FRenderPass.reset();
  FParticle.reset();
  FPostEffects.reset();
  FRenderShaderLib.reset();
  FRenderInfo.reset();
  FLight.reset();
  FIndirectLayer.reset();
  FCamera.reset();
  FCurrentCamera = nullptr;
  // The current-camera pointer is dropped before the default camera it may point at.
  FViewPos.reset();
  FPerfTimer.reset();
  FPostRenderTasks.reset();
  // Materials refer to textures and material shader sets, textures to their
  // data: the referring library goes first.
  FMaterial.reset();
  FTexture.reset();
  FTextureData.reset();
  FSoundResource.reset();
  // The material shader sets were built over the shader library, so the shader library is freed
  // after them.
  FMaterialShader.reset();
  FCameraStack.reset();
  FShader.reset();
  FAnimModel.reset();
  FGUIRenderer.reset();
  FVBOAdapterLib.reset();
  FVBO.reset();
  FMeshLib.reset();
  FLevelScript.reset();
  FUnitCacheMngr.reset();
  FFrustumCollection.reset();
  FOwnSoundContext.reset();
}

// Uses the same order as the destructor: materials before the textures and shader sets they refer
// to, and shaders last.
void TVEEngineData::FreeResourceLibraries() {
  FMaterial.reset();
  FTexture.reset();
  FTextureData.reset();
  FSoundResource.reset();
  FMaterialShader.reset();
  FShader.reset();
}

void TVEEngineData::CreateResourceLibraries() {
  FreeResourceLibraries();
  TVESoundContext* sound = FRenderContext ? FRenderContext->SoundContext() : nullptr;
  if (!sound) {
    // The sound library needs a context to make its resources in; without a
    // render context the engine data brings the null driver's.
    if (!FOwnSoundContext) {
      // Made once and kept. It is reset only at the very end of the destructor, after the sound
      // library that uses it.
      FOwnSoundContext = std::make_unique<TVENullSoundContext>();
      FOwnSoundContext->Initialize();
    }
    sound = FOwnSoundContext.get();
  }
  // The XML-mode libraries take no root URL; LoadMaterials, LoadShaders and LoadSounds fill them
  // from listing documents.
  if (FXMLMode) {
    FShader = std::make_unique<TVEXMLShaderLib>();
    // Each library is built over the one it refers to: shader, then material shader, texture data,
    // texture and material.
    FMaterialShader = std::make_unique<TVEXMLMaterialShaderLib>(FShader.get());
    FTextureData = std::make_unique<TVEXMLTextureDataLib>();
    FTexture = std::make_unique<TVEXMLTextureLib>();
    FTexture->TextureDataLib = FTextureData.get();
    FMaterial = std::make_unique<TVEXMLMaterialLib>(FTexture.get(), FMaterialShader.get());
    FSoundResource = std::make_unique<TVEXMLSoundResourceLib>(*sound);
    return;
  }
  // Every path library shares this single root.
  const TVEURL root = TVEURLHelper::DefaultURL();
  FShader = std::make_unique<TVEPathShaderLib>(root);
  FMaterialShader = std::make_unique<TVEPathMaterialShaderLib>(FShader.get(), root);
  FTextureData = std::make_unique<TVEPathTextureDataLib>(root);
  FTexture = std::make_unique<TVEPathTextureLib>(root);
  FTexture->TextureDataLib = FTextureData.get();
  FMaterial = std::make_unique<TVEPathMaterialLib>(FTexture.get(), FMaterialShader.get(), root);
  FSoundResource = std::make_unique<TVEPathSoundResourceLib>(*sound, root);
}

void TVEEngineData::Clear() {
  // Buffer adapters are emptied before the buffers they wrap.
  FVBOAdapterLib->Clear();
  FVBO->Clear();
  FGUIRenderer->Clear();
  FAnimModel->Clear();
  // Passes count their use of shaders and may hold materials: they go before
  // the libraries whose items they refer to.
  FRenderShaderLib->Clear();
  FRenderPass->Clear();
  FMaterial->Clear();
  FSoundResource->Clear();
  FMaterialShader->Clear();
  FTexture->Clear();
  FTextureData->Clear();
  FShader->Clear();
  FPostRenderTasks->Clear();
  FMeshLib->Clear();
  FLight->Clear();
  FIndirectLayer->Clear();
  FCamera->Clear();
  // The frame timer is started again in the middle of the clear.
  FPerfTimer->Start();
  FParticle->Clear();
  FPostEffects->Clear();
  FRotationStack->Clear();
  FCameraStack->Clear();
  FTranslationStack->Clear();
  FFont->Clear();
  // The collection is replaced rather than emptied. A reference taken from FrustumCollection()
  // before this call does not refer to the new object.
  FFrustumCollection = std::make_unique<TVEFrustumCollection>();
  FLevelScript->Clear();
  FUnitCacheMngr->Clear();
  FScript->Clear();
  // A camera of the cleared library may have been current.
  if (FCurrentCamera != FViewPos.get()) FCurrentCamera = FViewPos.get();
  // The default camera goes back to the origin without rotation; MatrixDirty marks its matrix for
  // recomputation.
  FViewPos->Position = {0, 0, 0};
  FViewPos->Rotation = {0, 0, 0};
  FViewPos->MatrixDirty = true;
}

void TVEEngineData::Activate() {
  // The hook receives this object and runs before the fonts activate.
  if (ActivationHook) ActivationHook(*this);
  FFont->Activate();
}

void TVEEngineData::SetRenderContext(TVERenderContext* context) {
  // A nil context only detaches; the font context then stays as it was.
  if (FRenderContext && FRenderContext->RenderInfo == FRenderInfo.get()) FRenderContext->RenderInfo = nullptr;
  FRenderContext = context;
  if (!context) return;
  FFont->Context = context->FontContext();
  context->RenderInfo = FRenderInfo.get();
}

void TVEEngineData::SwitchToCamera(TVECamera* camera) {
  // Because nil falls back to the default camera, FCurrentCamera is never nil after a switch.
  if (!camera) camera = FViewPos.get();
  FCurrentCamera = camera;
  TVERenderInfo& info = *FRenderInfo;
  info.FieldOfView = camera->FieldOfView;
  info.MinZValue = camera->DepthNear;
  info.MaxZValue = camera->DepthFar;
  // Stores the address of the camera's frustum, which therefore refers into that camera.
  info.CameraFrustum = &camera->Frustum();
  info.CameraPosition = camera->Position;
  info.CameraTwoSideRendering = camera->TwoSideRendering;
  // Post-effect passes receive the new camera through this call.
  ConnectPasses();
}

void TVEEngineData::ConnectPasses() {
  FRenderPass->MaterialLib = FMaterial.get();
  for (int i = 0; i < FRenderPass->Count(); ++i) {
    TVERenderPass* pass = FRenderPass->ItemByIndex(i);
    // Passes are matched by dynamic type, so subclasses of either kind are connected too; every
    // other pass is left untouched.
    if (auto* glow = dynamic_cast<TVELightGlowPass*>(pass)) {
      glow->Lights = FLight.get();
      glow->Timer = FPerfTimer.get();
    } else if (auto* post = dynamic_cast<TVEPostEffectPass*>(pass)) {
      post->Effects = FPostEffects.get();
      post->Level = Level;
      // A pass takes the camera that is current at this call; StoreCurrentCamera alone does not
      // reach it.
      post->Camera = FCurrentCamera;
      post->Timer = FPerfTimer.get();
    }
  }
}

TVENewtonWorld* TVEEngineData::GetPhysics() {
  // Created on the first call and kept until the destructor; Clear leaves it in place.
  if (!FPhysics) FPhysics = std::make_unique<TVENewtonWorld>();
  return FPhysics.get();
}

void TVEEngineData::PublishObjectsToComponents() {
  // Material properties read from records hold only a name until now.
  TVEComponentLibrary::GetInstance().LockedCall(
      [this](void*, TVELinkedList& list) {
        // Each node's Data is taken to be a TVEComponentObject.
        for (TVELinkedListNode* n = list.Head(); n; n = n->Next) {
          // Through a const object: no list is made for objects without one.
          const TVEScriptComponentList* components = static_cast<const TVEComponentObject*>(n->Data)->Components();
          for (std::int32_t c = 0; components && c < components->Count(); ++c) {
            TVEPropertyList& properties = components->Items(c)->Properties();
            for (std::int32_t i = 0; i < properties.Count(); ++i) {
              TVEProperty& p = *properties.Items(i);
              // Skips properties of other types and ones that already hold a material, so a later
              // call does not replace a material set earlier.
              if (p.ValueType() != ptMaterial || p.AsMaterial()) continue;
              const std::string name = p.GetAsMaterialName();
              if (name.empty()) continue;
              // A name the material library does not know stays unresolved and is tried again on
              // the next call.
              if (TVEMaterial* material = FMaterial->GetItemN(name)) p.SetMaterial(material);
            }
          }
        }
      },
      nullptr);
}

void TVEEngineData::Prepare(TVEMapRender* mapRenderer) {
  // The passes are connected before the map renderer sets them up.
  ConnectPasses();
  if (mapRenderer)
    for (int i = 0; i < FRenderPass->Count(); ++i) mapRenderer->SetupPass(*FRenderPass->ItemByIndex(i));
  // Buffers that the upload adds are counted in the loop below, because Count() is read after it.
  FMeshLib->UploadToVBO(*FVBO);
  for (int i = 0; i < FVBO->Count(); ++i) {
    TVEVBO* vbo = FVBO->GetVBOi(i);
    if (!vbo) continue;
    // A buffer that was uploaded and dropped its memory copy would come back
    // empty from a re-creation: it stays as it is. One left for a context
    // (sector geometry read with none current) is made as its first draw
    // would, with the texture sets and usage it was asked with.
    if (vbo->IsUploadPending())
      vbo->UploadPending();
    else if (vbo->ID() == 0 || vbo->Capacity() > 0)
      vbo->MakeVBO(0, TVEVBOUsage::Static, true, false);
    // Every buffer gets these handlers, whichever branch ran above.
    vbo->SetActivateElementHandler(&BindTexCoordArrays);
    vbo->SetDeactivateElementHandler(&UnbindTexCoordArrays);
  }
}

bool TVEEngineData::LoadMaterials(const TVEURL& url, bool logErrors) {
  pugi::xml_document doc;
  if (!ReadDocument(url, logErrors, doc)) return false;
  const TVEXMLElement root = doc.document_element();
  const TVEXMLElement textureData = root.child("TextureData");
  const TVEXMLElement texture = root.child("Texture");
  const TVEXMLElement material = root.child("Material");
  // The sections are optional and load in dependency order: texture data, then textures, then
  // materials.
  if (FXMLMode) {
    if (textureData) FTextureData->LoadFromXML(textureData, true);
    if (texture) FTexture->LoadFromXML(texture, true);
    if (material) FMaterial->LoadFromNode(material, true);
  } else {
    if (textureData) TVETextureDataTableBuilder(textureData, FTextureData->Routing()).Build();
    if (texture) TVETextureTableBuilder(texture, FTexture->Routing(), FTextureData->Routing()).Build();
    if (material) {
      // CreateResourceLibraries builds a TVEPathMaterialLib outside XML mode, and this cast
      // depends on that.
      auto& materials = static_cast<TVEPathMaterialLib&>(*FMaterial);
      TVEMaterialTableBuilder builder(material, materials.Routing(), FTexture->Routing(), FMaterialShader->Routing());
      // Names from this branch get the prefix; the XML branch adds none.
      builder.NamePrefix = "textures/simple/";
      builder.Build();
    }
  }
  // Example: a document with only TextureData and Texture loads both sections and still returns
  // false.
  return textureData && texture && material;
}

bool TVEEngineData::LoadMaterialShaders(const TVEURL& url, bool logErrors) {
  pugi::xml_document doc;
  if (!ReadDocument(url, logErrors, doc)) return false;
  // The document is still read, and open failures are logged, before false comes back.
  if (!FXMLMode) return false;  // the path variant reads each set from its own file
  const TVEXMLElement child = doc.document_element().child("MaterialShader");
  // Without the section nothing is loaded.
  if (!child) return false;
  FMaterialShader->LoadFromNode(child);
  return true;
}

bool TVEEngineData::LoadRenderPasses(const TVEURL& url, TVEMapRender* mapRenderer, bool clearFirst, bool logErrors) {
  pugi::xml_document doc;
  if (!ReadDocument(url, logErrors, doc)) return false;
  const TVEXMLElement root = doc.document_element();
  const TVEXMLElement passes = root.child("RenderPasses");
  if (passes) {
    // clearFirst applies only when the document has a RenderPasses node; otherwise the existing
    // passes stay.
    if (clearFirst) FRenderPass->Clear();
    FRenderPass->LoadFromNode(passes, FShader.get());
    // Newly loaded glow and post-effect passes get their pointers right away.
    ConnectPasses();
  }
  if (mapRenderer) {
    // The map renderer section loads whether or not RenderPasses exists, and the result ignores
    // it.
    if (const TVEXMLElement map = root.child("MapRenderer")) mapRenderer->LoadFromNode(map);
  }
  return static_cast<bool>(passes);
}

bool TVEEngineData::LoadLevelScript(const TVEURL& baseURL) {
  // A base given without a trailing "/" names its folder as the file name.
  TVEURL folder = baseURL;
  // Example: Path "levels" with FileName "one" gives "levels/one/script"; Path "levels" with no
  // file name gives "levels/script"; both empty give "script".
  std::string base = baseURL.Path;
  if (!baseURL.FileName.empty()) base += (base.empty() ? "" : "/") + baseURL.FileName;
  folder.Path = base.empty() ? "script" : base + "/script";
  folder.FileName = "map.sproject";
  // Query parameters of the base do not carry over to the script files.
  folder.Params.clear();
  // A failed project load does not stop the program from loading.
  const bool project = FLevelScript->LoadFromURL(folder);
  folder.FileName = "map.run";
  // A program that does not load leaves the script with an empty run time.
  bool program = false;
  // Only the program load is guarded; an exception from the project load above reaches the caller.
  try {
    program = FScript->LoadFromURL(folder);
  } catch (const std::exception& e) {
    TVELoggerPool& log = VEEventLog();
    if (log.GetErrorEnabled()) log.Error("Loading", "Could not load script program " + folder.ToString() + ": " + e.what());
  }
  // True only when both files loaded.
  return project && program;
}

bool TVEEngineData::LoadShaders(const TVEURL& url, bool logErrors) {
  pugi::xml_document doc;
  if (!ReadDocument(url, logErrors, doc)) return false;
  const TVEXMLElement lib = doc.document_element().child("ShaderLib");
  if (!lib) return false;
  if (FXMLMode)
    FShader->LoadFromXML(lib);
  else
    TVEShaderTableBuilder(lib, FShader->Routing()).Build();
  return true;
}

bool TVEEngineData::LoadSounds(const TVEURL& url, bool logErrors) {
  pugi::xml_document doc;
  if (!ReadDocument(url, logErrors, doc)) return false;
  // The whole root element goes to the sound library, not a named child as in the other loaders.
  static_cast<TVEXMLSoundResourceLib&>(*FSoundResource).LoadFromXML(doc.document_element());
  return true;
}

void TVEEngineData::SetCommonUniforms(TVEShaderAccess* shader, bool usePosition) {
  if (!shader) return;
  shader->SetUniform1f("totalTime", static_cast<float>(FPerfTimer->TotalTime()));
  shader->SetUniform1f("deltaTime", static_cast<float>(FPerfTimer->DeltaTime()));
  // Needs a current camera; the constructor, Clear and SwitchToCamera each leave one set.
  shader->SetUniform1f("fieldOfView", static_cast<float>(FCurrentCamera->FieldOfView));
  shader->SetUniform1f("zNear", static_cast<float>(FRenderInfo->MinZValue));
  shader->SetUniform1f("zFar", static_cast<float>(FRenderInfo->MaxZValue));
  // BindUniforms passes true for the world position, SetMatrixUniforms false for the eye-space
  // one.
  shader->SetUniform3f("cameraPos", usePosition ? FCurrentCamera->Position : FCurrentCamera->EyeSpacePosition);
}

void TVEEngineData::SetMaterialUniforms(TVEShaderAccess* shader, TVEMaterial* material,
                                        TVEShaderProperties* properties) {
  if (!shader || !material) return;
  // The material's face properties are the defaults; given properties override each value they
  // contain.
  TGLVectorf4 specular = material->FaceProperties->Specular;
  TGLVectorf4 emission = material->FaceProperties->Emission;
  std::int32_t shininess = material->FaceProperties->Shininess;
  if (properties) {
    specular = FindMaterialColor(properties, GL_SPECULAR, specular);
    emission = FindMaterialColor(properties, GL_EMISSION, emission);
    shininess = FindMaterialInt(properties, GL_SHININESS, shininess);
  }
  shader->SetUniform3f("specularColor", Vec4ToVec3(specular));
  shader->SetUniform3f("emissionColor", Vec4ToVec3(emission));
  // The material id travels in the emission's w component, while the colours send only xyz.
  shader->SetUniform1f("materialId", emission.w);
  shader->SetUniform1f("shinines", static_cast<float>(shininess));
  shader->SetUniform1f("receiveShadows", material->ReceiveShadows ? 1.0f : 0.0f);
}

void TVEEngineData::BindUniforms(TVEShaderAccess* shader, TVEMaterial* material, TVEShaderProperties* properties) {
  if (!shader) return;
  // Sends the world-space camera position, then the material values.
  SetCommonUniforms(shader, true);
  SetMaterialUniforms(shader, material, properties);
}

void TVEEngineData::SetMatrixUniforms(TVEShaderAccess* shader) {
  if (!shader) return;
  SetCommonUniforms(shader, false);
  // Sends the current matrix of each stack.
  shader->SetUniformMatrix4fv("cameraMatrix", FCameraStack->Current);
  shader->SetUniformMatrix4fv("translationMatrix", FTranslationStack->Current);
  shader->SetUniformMatrix4fv("rotationMatrix", FRotationStack->Current);
}

}  // namespace vesk
