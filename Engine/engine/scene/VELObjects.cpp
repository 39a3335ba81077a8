/*
 * Implements the service kinds placed in a level: trigger, camera, sound and indirect light layer.
 * The camera, sound and layer kinds each drive an engine-side object that the engine may free
 * first. Every access to one goes through a getter that returns nil once the component library, or
 * the layer list, no longer holds it. Records write the base record first. The camera and sound
 * records then add a version byte and their own data. The layer instead puts its XML into the
 * attributes before the base record is written. Picking uses LineNearPoint against a single
 * position. The editor entries add groups, then strip the base categories that service objects do
 * not use.
 */
#include "Engine/engine/scene/VELObjects.h"

#include "Engine/engine/scene/VELNavMesh.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/view/VECamera.h"
#include "Engine/view/VEFBOPass.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VETexture.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/sound/VESoundBase.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {
using H = TVEStreamHelper;
using T = TVEEditorValueType;

// The key for the layer's XML, base64 encoded, in the object's attributes. SaveRecord sets it and
// LoadFromStream reads it back after the base record has filled the attributes.
constexpr const char* kLayerDataAttribute = "__LayerData";


// Serialises the document as raw UTF-8 with no declaration and no indentation. The camera record
// and the layer attribute both store this text.
std::string DocumentText(const pugi::xml_document& doc) {
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  } writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.text;
}

// Maps names in the camera XML to engine render passes and textures. A nil engine leaves every
// lookup empty. A pass that exists but is not a render-to-texture pass resolves to nil through the
// dynamic_cast.
TVECameraLookups CameraLookups(TVEEngineData* engine) {
  TVECameraLookups lookups;
  if (!engine) return lookups;
  lookups.RenderPass = [engine](const std::string& name) {
    return dynamic_cast<TVERenderToTexturePass*>(engine->RenderPass().Items(name));
  };
  lookups.Texture = [engine](const std::string& name) { return engine->Texture().GetItemN(name); };
  lookups.RenderPassName = [](const TVERenderToTexturePass* pass) { return pass->Name(); };
  return lookups;
}
}  // namespace

// ---- shared

bool LineNearPoint(const TGLVectorf3& start, const TGLVectorf3& end, const TGLVectorf3& point, TGLVectorf3& hit) {
  // The test covers the whole line through both ends, not just the segment between them. A zero or
  // NaN length never hits.
  TGLVectorf3 d = Vec3Sub(end, start);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(length > 0)) return false;
  d = Vec3Scale(d, 1.0 / length);
  const TGLVectorf3 a = Vec3Sub(start, point);
  const float ad = a.x * d.x + a.y * d.y + a.z * d.z;
  const float aa = a.x * a.x + a.y * a.y + a.z * a.z;
  // aa minus ad squared is the squared distance from the point to the line, so this passes when
  // that distance is under 0.1. For example, start (0,0,-5), end (0,0,5) and point (0.05,0,0) give
  // ad=-5 and aa=25.0025, so 25-25.0025+0.01 = 0.0075 > 0, a hit.
  if (!(ad * ad - (aa - 0.01f) > 0)) return false;
  // The hit is the point itself, not the nearest spot on the line.
  hit = point;
  return true;
}

// The editable translation plus the translation column of the run-time matrix; the matrix's
// rotation and scale are not applied to it. For example, t=(1,2,3) with a matrix translation of
// (10,0,0) gives (11,2,3).
TGLVectorf3 PlacedPosition(const TVELObject& object) {
  const TGLMatrixf4& m = object.RunTimeMatrix;
  const TGLVectorf3& t = object.Vertice.Transform.Translate;
  return {t.x + m[12], t.y + m[13], t.z + m[14]};
}

// Camera and trigger pass 0 as the transform flag; sound and layer pass 1.
void TVELServiceObject::RemoveServiceCategories(TVEPropertyEditor& editor, std::int32_t transformFlag) {
  editor.RemoveCategory("Rendering");
  editor.RemoveCategory("Collision");
  editor.RemoveCategory("Transform", transformFlag);
  editor.RemoveCategory("Texture");
}

// The three overrides let the base change the run-time matrix first, so PlacementChanged sees the
// new matrix.
void TVELServiceObject::MoveBy(const TGLVectorf3& v, bool withChildren) {
  TVELObject::MoveBy(v, withChildren);
  PlacementChanged();
}

void TVELServiceObject::MatMultiply(const TGLMatrixf4& m) {
  TVELObject::MatMultiply(m);
  PlacementChanged();
}

void TVELServiceObject::MatReset() {
  TVELObject::MatReset();
  // Unlike MoveBy and MatMultiply, a reset also marks the object changed.
  SetHasChanged(true);
  PlacementChanged();
}

// Returns nil after the engine is torn down, so destructors and getters never reach into a freed
// engine.
TVEEngineData* TVELServiceObject::LiveEngineData() const {
  TVEEngineData* engine = EngineData();
  return TVEComponentLibrary::IsAlive(engine) ? engine : nullptr;
}

// ---- trigger

void TVELTrigger::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVELServiceObject::PublishProperties(parent, editor);
  RemoveServiceCategories(editor, 0);
}

// IntersectLine has already carried the line into local space, so the trigger is picked near its
// editable translation.
bool TVELTrigger::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  return LineNearPoint(start, end, Vertice.Transform.Translate, hit);
}

// ---- camera

TVELCamera::TVELCamera(TVEEngineData* engineData) : TVELServiceObject(engineData) {
  // Without engine data no camera exists, Camera() stays nil, and every camera step below is
  // skipped.
  if (!engineData) return;
  FCamera = new TVECamera();
  engineData->Camera().Add(FCamera);
}

// Nil once the library no longer reports the camera alive. Callers test the result rather than
// FCamera.
TVECamera* TVELCamera::Camera() const { return TVEComponentLibrary::IsAlive(FCamera) ? FCamera : nullptr; }

TVELCamera::~TVELCamera() {
  // With the engine gone the camera is left alone. Otherwise it is removed from the engine's list
  // by its index there.
  if (TVEEngineData* engine = LiveEngineData(); engine && FCamera) {
    TVECameraLib& cameras = engine->Camera();
    cameras.Delete(cameras.IndexOf(FCamera));
  }
}

void TVELCamera::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVECamera* const camera = Camera();
  TVEEditorHandle group = nullptr, entry = nullptr, reflection = nullptr;
  // The Camera group is added before the base entries so it comes first. Its Enabled entry has no
  // change callback.
  if (camera) {
    editor.AddGroup(parent, "Camera", group, 0);
    editor.AddProperty(group, "Enabled", entry, {}, 0, &camera->Enabled, T::Boolean);
  }
  TVELServiceObject::PublishProperties(parent, editor);
  if (camera) {
    const auto changed = [this] { Changed(); };
    // A two-value copy of near and far for the Vec2 editor, refreshed on every publish. Its
    // callback writes both values back and calls Changed.
    FDepthRange = {camera->DepthNear, camera->DepthFar};
    editor.AddVec2Property(group, "Depth Range", entry,
                           [this, camera] {
                             camera->DepthNear = FDepthRange.x;
                             camera->DepthFar = FDepthRange.y;
                             Changed();
                           },
                           0, &FDepthRange);
    editor.AddProperty(group, "Field of View", entry, changed, 0, &camera->FieldOfView, T::Double);
    editor.AddProperty(group, "RenderPass", entry, changed, 0, &camera->RenderPass, T::FBOPass);
    editor.AddProperty(group, "RenderTarget", entry, changed, 0, &camera->RenderTarget, T::Texture);
    editor.AddProperty(group, "InverseCullFace", entry, changed, 0, &camera->InverseCullFace, T::Boolean);
    editor.AddProperty(group, "UseClipPlane", entry, changed, 0, &camera->UseClipPlane, T::Boolean);
    editor.AddVec4Property(group, "ClipPlane", entry, changed, 0, &camera->ClipPlane);
    editor.AddGroup(group, "Reflection", reflection, 0);
    editor.AddProperty(reflection, "Reflection", entry, changed, 0, &camera->IsReflection, T::Boolean);
    editor.AddVec4Property(reflection, "Plane", entry, changed, 0, &camera->ReflectionPlane);
  }
  RemoveServiceCategories(editor, 0);
}

void TVELCamera::LoadFromStream(TVELoadContext& context) {
  TVELServiceObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  // Only version 1 is accepted.
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  std::string text;
  // The text is read even without a camera, so the stream stays aligned for whatever follows.
  H::ReadAnsiString(s, text);
  TVECamera* const camera = Camera();
  if (!camera || text.empty()) return;
  pugi::xml_document doc;
  // A parse failure only logs a warning; the record has already been consumed.
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto)) {
    VEEventLog().Warning(ClassName(), "Camera settings of \"" + Name() + "\" do not parse; kept as they were");
    return;
  }
  // A document without "Camera" leaves the camera as it is.
  if (const TVEXMLElement node = doc.document_element().child("Camera"))
    camera->LoadFromNode(node, CameraLookups(LiveEngineData()));
}

void TVELCamera::SaveRecord(TStream& s, bool vertexMode) const {
  TVECamera* const camera = Camera();
  // Write order is base record, version 1, then the XML text. The text is empty without a camera,
  // and LoadFromStream reads the same order.
  TVELServiceObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  std::string text;
  if (camera) {
    pugi::xml_document doc;
    // The root element is named root and holds Camera, which matches the loader's
    // document_element().child("Camera").
    camera->SaveToNode(doc.append_child("root").append_child("Camera"), CameraLookups(LiveEngineData()));
    text = DocumentText(doc);
  }
  H::WriteAnsiString(s, text);
}

void TVELCamera::Assign(const TVELObject& source) {
  TVECamera* const camera = Camera();
  TVELServiceObject::Assign(source);
  // Settings are copied only when both objects still have live cameras.
  if (const auto* other = dynamic_cast<const TVELCamera*>(&source); other && camera && other->Camera())
    camera->AssignFrom(*other->Camera());
}

void TVELCamera::UpdateCamera() {
  TVECamera* const camera = Camera();
  if (!camera) return;
  camera->Position = PlacedPosition(*this);
  const TGLVectorf3& r = Vertice.Transform.Rotate;
  // The Euler angles go through the run-time matrix as a direction (w=0), so only its rotation and
  // scale act on them. The result is then negated: with an identity matrix, Rotate (0,90,0) gives
  // Rotation (0,-90,0).
  const TGLVectorf4 turned = TMatrix4::Mul(TGLVectorf4{r.x, r.y, r.z, 0}, RunTimeMatrix);
  camera->Rotation = {-turned.x, -turned.y, -turned.z};
  // The view matrix is recomputed now and also flagged dirty.
  camera->CalcViewMatrix();
  camera->MatrixDirty = true;
}

void TVELCamera::Apply(bool keepVertices, bool updateVertices) {
  // The camera is updated before the base Apply runs.
  UpdateCamera();
  TVELServiceObject::Apply(keepVertices, updateVertices);
}

void TVELCamera::Changed() {
  TVELServiceObject::Changed();
  // Changed re-runs Apply with keepVertices set and updateVertices cleared, so each editor edit
  // reaches the camera.
  Apply(true, false);
}

bool TVELCamera::IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  // The camera is tested in world space at its placed position, bypassing IntersectLocal.
  return LineNearPoint(start, end, PlacedPosition(*this), hit);
}

// The drawing frame: the run-time matrix with the editable translation added to its translation
// column. The editable rotation is not part of it.
TGLMatrixf4 TVELCamera::GizmoMatrix() const {
  TGLMatrixf4 m = RunTimeMatrix;
  const TGLVectorf3& t = Vertice.Transform.Translate;
  m[12] += t.x;
  m[13] += t.y;
  m[14] += t.z;
  return m;
}

void TVELCamera::RenderSelection() {
  TVECamera* const camera = Camera();
  if (!camera) return;
  const double far = camera->DepthFar;
  // Half the field of view spans from the axis to the edge; the full angle
  // would make a 90 degree camera infinitely wide.
  const double c = std::tan(camera->FieldOfView * std::numbers::pi / 360.0) * far;
  // A zero or negative far plane, or a field of view that makes c non-finite, draws nothing.
  if (!(c > 0) || !std::isfinite(c)) return;
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_BLEND, false);
  state.SetEnabled(GL_CULL_FACE, false);
  state.SetColor4f(1, 1, 0, 1);
  state.SetLineWidth(1);
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const TGLMatrixf4 frame = GizmoMatrix();
  glMultMatrixf(frame.data());
  glBegin(GL_TRIANGLES);
  // Four triangles from the origin to points on a circle of radius c at z = -far. The points sit
  // at 45, 135, 225 and 315 degrees.
  for (int k = 0; k < 4; ++k) {
    const double a0 = std::numbers::pi / 4 + k * std::numbers::pi / 2;
    const double a1 = a0 + std::numbers::pi / 2;
    glVertex3f(0, 0, 0);
    glVertex3f(static_cast<float>(c * std::cos(a0)), static_cast<float>(c * std::sin(a0)), static_cast<float>(-far));
    glVertex3f(static_cast<float>(c * std::cos(a1)), static_cast<float>(c * std::sin(a1)), static_cast<float>(-far));
  }
  glEnd();
  glPopMatrix();
  // Only the polygon mode is restored. Blend, culling, colour and line width stay as set above.
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// ---- sound

TVELSound::TVELSound(TVEEngineData* engineData) : TVELServiceObject(engineData) {
  // A sound joins the level that is current when it is made, and keeps the node so it can leave
  // that same level.
  if (engineData && engineData->Level) {
    FLevel = engineData->Level;
    FLevelNode = FLevel->Sounds.Add(this);
  }
}

TVELSound::~TVELSound() {
  // The node belongs to the level joined, whichever level is current now.
  if (FLevelNode && FLevel) FLevel->Sounds.RemoveEntity(FLevelNode);
  // Drops the emitter through SetResource, which does nothing once the engine's sound context is
  // gone.
  SetResource(nullptr);
}

TVESoundContext* TVELSound::Context() const {
  TVEEngineData* engine = LiveEngineData();
  return engine ? &engine->SoundResource().SoundContext() : nullptr;
}

TVESoundResource* TVELSound::Resource() const { return TVEComponentLibrary::IsAlive(FResource) ? FResource : nullptr; }

TVESoundEmitter* TVELSound::Emitter() const { return TVEComponentLibrary::IsAlive(FEmitter) ? FEmitter : nullptr; }

void TVELSound::SetResource(TVESoundResource* resource) {
  TVESoundContext* context = Context();
  // Without a live context nothing changes, not even FResource.
  if (!context) return;
  std::lock_guard lock(context->EmitterLock());
  // The old emitter is freed only if it is still alive, and always under the emitter lock.
  delete Emitter();
  FEmitter = nullptr;
  FResource = resource;
  if (Resource()) {
    // Each sound object owns its own emitter, made from the resource.
    FEmitter = FResource->NewSoundEmitter();
    UpdateEmitter();
  }
}

void TVELSound::UpdateEmitter() {
  TVESoundEmitter* emitter = Emitter();
  TVESoundContext* context = Context();
  if (!emitter || !context) return;
  std::lock_guard lock(context->EmitterLock());
  TVESoundSettings& settings = emitter->Settings();
  // A global emitter plays without a position.
  settings.SetUsePosition(!FGlobalEmitter);
  settings.SetPosition(PlacedPosition(*this));
  settings.SetGain(FGain);
  settings.SetRolloffFactor(FRolloffFactor);
  settings.SetMaxDistance(FMaxDistance);
  settings.SetReferenceDistance(FReferenceDistance);
  settings.SetPitch(FPitch);
  // Plays only when both active and enabled; otherwise it stops. The state checks keep a playing
  // sound from restarting on every update.
  if (FActive && FEnabled) {
    if (emitter->State() != TVESoundState::Playing) emitter->Play();
  } else if (emitter->State() != TVESoundState::Stopped) {
    emitter->Stop();
  }
}

void TVELSound::SetEnabled(bool value) { Store(FEnabled, value); }
void TVELSound::SetActive(bool value) { Store(FActive, value); }
void TVELSound::SetGlobalEmitter(bool value) { Store(FGlobalEmitter, value); }
void TVELSound::SetGain(float value) { Store(FGain, value); }
void TVELSound::SetRolloffFactor(float value) { Store(FRolloffFactor, value); }
void TVELSound::SetMaxDistance(float value) { Store(FMaxDistance, value); }
void TVELSound::SetReferenceDistance(float value) { Store(FReferenceDistance, value); }
void TVELSound::SetPitch(float value) { Store(FPitch, value); }

void TVELSound::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEEditorHandle sound = nullptr, emitter = nullptr, entry = nullptr;
  editor.AddGroup(parent, "Sound", sound, 0);
  // The editor writes FResource directly. The callback then rebuilds the emitter for the new
  // value.
  editor.AddProperty(sound, "Resource", entry, [this] { SetResource(FResource); }, 0, &FResource, T::SoundResource);
  TVELServiceObject::PublishProperties(parent, editor);
  editor.AddGroup(parent, "Emitter", emitter, 0);
  const auto update = [this] { UpdateEmitter(); };
  editor.AddProperty(emitter, "Active", entry, update, 0, &FActive, T::Boolean);
  editor.AddProperty(emitter, "Global Emitter", entry, update, 0, &FGlobalEmitter, T::Boolean);
  editor.AddProperty(emitter, "Reference Distance", entry, update, 0, &FReferenceDistance, T::Float);
  editor.AddProperty(emitter, "Max Distance", entry, update, 0, &FMaxDistance, T::Float);
  editor.AddProperty(emitter, "Rolloff Factor", entry, update, 0, &FRolloffFactor, T::Float);
  editor.AddProperty(emitter, "Gain", entry, update, 0, &FGain, T::Float);
  editor.AddProperty(emitter, "Pitch", entry, update, 0, &FPitch, T::Float);
  RemoveServiceCategories(editor, 1);
}

void TVELSound::LoadFromStream(TVELoadContext& context) {
  TVELServiceObject::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  // Record order: two flag bytes, then pitch, reference distance, max distance, gain and rolloff,
  // then the resource name.
  FActive = H::ReadByte(s) != 0;
  FGlobalEmitter = H::ReadByte(s) != 0;
  FPitch = H::ReadSingle(s);
  FReferenceDistance = H::ReadSingle(s);
  FMaxDistance = H::ReadSingle(s);
  FGain = H::ReadSingle(s);
  FRolloffFactor = H::ReadSingle(s);
  std::string name;
  H::ReadString(s, name);
  TVEEngineData* engine = LiveEngineData();
  if (!engine) return;
  // Enabled is not stored in the record; it follows the sound context, and only when the engine is
  // live.
  FEnabled = engine->SoundResource().SoundContext().Enabled();
  SetResource(name.empty() ? nullptr : engine->SoundResource().GetItemByName(name));
}

void TVELSound::SaveRecord(TStream& s, bool vertexMode) const {
  TVELServiceObject::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  H::WriteByte(s, FActive ? 1 : 0);
  H::WriteByte(s, FGlobalEmitter ? 1 : 0);
  // The same float order LoadFromStream reads.
  for (float v : {FPitch, FReferenceDistance, FMaxDistance, FGain, FRolloffFactor}) H::WriteSingle(s, v);
  const TVESoundResource* resource = Resource();
  H::WriteString(s, resource ? resource->Name() : std::string());
}

void TVELSound::SaveStateToStream(TStream& s) const {
  TVELServiceObject::SaveStateToStream(s);
  H::WriteByte(s, FActive ? 1 : 0);
  H::WriteByte(s, FGlobalEmitter ? 1 : 0);
  // The state block orders the floats differently from the record: reference, max, rolloff, gain,
  // pitch. Enabled and the resource are left out.
  for (float v : {FReferenceDistance, FMaxDistance, FRolloffFactor, FGain, FPitch}) H::WriteSingle(s, v);
}

void TVELSound::LoadStateFromStream(TStream& s) {
  TVELServiceObject::LoadStateFromStream(s);
  const bool active = H::ReadByte(s) != 0;
  const bool global = H::ReadByte(s) != 0;
  // The flags go through their setters only when they differ; every float goes through its setter.
  if (active != FActive) SetActive(active);
  if (global != FGlobalEmitter) SetGlobalEmitter(global);
  SetReferenceDistance(H::ReadSingle(s));
  SetMaxDistance(H::ReadSingle(s));
  SetRolloffFactor(H::ReadSingle(s));
  SetGain(H::ReadSingle(s));
  SetPitch(H::ReadSingle(s));
}

void TVELSound::Assign(const TVELObject& source) {
  TVELServiceObject::Assign(source);
  const auto* other = dynamic_cast<const TVELSound*>(&source);
  if (!other) return;
  FEnabled = other->FEnabled;
  FGlobalEmitter = other->FGlobalEmitter;
  FReferenceDistance = other->FReferenceDistance;
  FActive = other->FActive;
  FPitch = other->FPitch;
  FMaxDistance = other->FMaxDistance;
  FGain = other->FGain;
  FRolloffFactor = other->FRolloffFactor;
  // Both objects share the resource, but this one builds its own emitter from it.
  SetResource(other->Resource());
}

void TVELSound::Apply(bool keepVertices, bool updateVertices) {
  TVELServiceObject::Apply(keepVertices, updateVertices);
  // Runs after the base Apply, so the emitter gets the new placed position.
  UpdateEmitter();
}

bool TVELSound::IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  return LineNearPoint(start, end, PlacedPosition(*this), hit);
}

// ---- indirect light layer

TVELIndirectLightLayer::TVELIndirectLightLayer(TVEEngineData* engineData) : TVELServiceObject(engineData) {
  // Scale starts at zero, with or without engine data.
  Vertice.Transform.Scale = {0, 0, 0};
  if (!engineData) return;
  // The engine's layer list keeps the layer. FLayer is only a raw pointer, checked through Layer()
  // on every use.
  std::unique_ptr<TVEIndirectLightLayer> layer = engineData->IndirectLayer().MakeLayer();
  FLayer = layer.get();
  engineData->IndirectLayer().Add(std::move(layer));
  BindLayer();
}

TVELIndirectLightLayer::~TVELIndirectLightLayer() {
  // The sphere list is freed in the share group where RenderSelection compiled it.
  TVEEGLContext::DeleteObject(FSphereShareGroup, TVEGLObjectKind::DisplayList, FSphereList);
  if (TVEEngineData* engine = LiveEngineData(); engine && FLayer) engine->IndirectLayer().RemoveLayer(FLayer);
}

TVEIndirectLightLayer* TVELIndirectLightLayer::Layer() const {
  TVEEngineData* engine = LiveEngineData();
  // Nil unless the engine is live and its list still holds the pointer, so a layer removed
  // elsewhere is never touched.
  return FLayer && engine && engine->IndirectLayer().IndexOf(FLayer) >= 0 ? FLayer : nullptr;
}

void TVELIndirectLightLayer::BindLayer() {
  TVEIndirectLightLayer* const layer = Layer();
  // Changes to the layer's own transform are copied back into this object's editable transform.
  if (layer) layer->OnTransformChanged = [this](TVEIndirectLightLayer&) { SyncFromLayer(); };
}

void TVELIndirectLightLayer::SetName(std::string_view name) {
  TVEIndirectLightLayer* const layer = Layer();
  // The layer takes the same name, keeping the two in step.
  TVELServiceObject::SetName(name);
  if (layer) layer->SetName(name);
}

void TVELIndirectLightLayer::NameChanged() {
  TVEIndirectLightLayer* const layer = Layer();
  TVELServiceObject::NameChanged();
  if (layer) layer->SetName(Name());
}

void TVELIndirectLightLayer::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEIndirectLightLayer* const layer = Layer();
  if (layer) {
    TVEEditorHandle category = nullptr, size = nullptr, entry = nullptr;
    // The layer category is added before the base entries.
    editor.AddCategory(parent, "Light Layer", category, 1);
    editor.AddProperty(category, "Local Grid", entry, {}, 0, &layer->Local, T::Boolean);
    editor.AddProperty(category, "Color Scale", entry, {}, 0, &layer->ColorScale, T::Float);
    editor.AddCategory(category, "3D Texture Size", size, 1);
    const auto resize = [this] { ResizeLayerVolume(); };
    editor.AddProperty(size, "Width", entry, resize, 0, &layer->VolumeSize.x, T::TextureSize);
    editor.AddProperty(size, "Height", entry, resize, 0, &layer->VolumeSize.y, T::TextureSize);
    editor.AddProperty(size, "Depth", entry, resize, 0, &layer->VolumeSize.z, T::TextureSize);
    editor.AddProperty(category, "Auto Refresh", entry, {}, 0, &layer->EditorUpdate, T::Boolean);
  }
  TVELServiceObject::PublishProperties(parent, editor);
  RemoveServiceCategories(editor, 1);
}

bool TVELIndirectLightLayer::IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  return LineNearPoint(start, end, Vertice.Transform.Translate, hit);
}

void TVELIndirectLightLayer::ResizeLayerVolume() {
  TVEIndirectLightLayer* const layer = Layer();
  // The volume is rebuilt at the new size on the layer's next update.
  if (layer) layer->NeedsRefresh = true;
}

void TVELIndirectLightLayer::LoadFromStream(TVELoadContext& context) {
  // The layer is looked up before the base record fills Attributes with the stored layer data.
  TVEIndirectLightLayer* const layer = Layer();
  TVELServiceObject::LoadFromStream(context);
  const std::string data = Attributes.AsString(kLayerDataAttribute, "");
  // Without stored data or a live layer, the layer is left as it is.
  if (data.empty() || !layer) return;
  const std::string text = Base64::Decode(data);
  pugi::xml_document doc;
  const TVEXMLElement root =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto) ? doc.document_element()
                                                                                          : TVEXMLElement{};
  // A failed parse yields an empty element whose name does not match, so it takes the same warning
  // path as a wrong root.
  if (std::string_view(root.name()) != "layer") {
    VEEventLog().Warning(ClassName(), "Layer data of \"" + Name() + "\" does not parse; the layer is kept as it was");
    return;
  }
  layer->LoadFromXML(root);
  // The layer's position and scale then overwrite the editable transform the base record loaded.
  SyncFromLayer();
}

void TVELIndirectLightLayer::SaveRecord(TStream& s, bool vertexMode) const {
  TVEIndirectLightLayer* const layer = Layer();
  if (layer) {
    pugi::xml_document doc;
    layer->SaveToXML(doc.append_child("layer"));
    // The layer travels in the object's attributes, which the record carries.
    const_cast<TVEAttributeList&>(Attributes).SetAsString(kLayerDataAttribute, Base64::Encode(DocumentText(doc)));
  }
  TVELServiceObject::SaveRecord(s, vertexMode);
}

void TVELIndirectLightLayer::SaveStateToStream(TStream& s) const {
  const TVEIndirectLightLayer* const layer = Layer();
  TVELServiceObject::SaveStateToStream(s);
  // State order: Local byte, ColorScale (1.0 without a layer), AutoUpdate byte.
  H::WriteByte(s, layer && layer->Local ? 1 : 0);
  H::WriteSingle(s, layer ? layer->ColorScale : 1.0f);
  H::WriteByte(s, layer && layer->AutoUpdate ? 1 : 0);
}

void TVELIndirectLightLayer::LoadStateFromStream(TStream& s) {
  TVEIndirectLightLayer* const layer = Layer();
  TVELServiceObject::LoadStateFromStream(s);
  // All three values are read even without a layer, so the stream stays aligned.
  const bool local = H::ReadByte(s) != 0;
  const float scale = H::ReadSingle(s);
  const bool autoUpdate = H::ReadByte(s) != 0;
  if (!layer) return;
  layer->Local = local;
  layer->ColorScale = scale;
  layer->AutoUpdate = autoUpdate;
}

namespace {
// A sphere of radius 0.05 in 8 stacks of 8 slices.
void DrawGizmoSphere() {
  constexpr int kSteps = 8;
  constexpr double kRadius = 0.05;
  for (int stack = 0; stack < kSteps; ++stack) {
    // t is the polar angle from +Y and p the azimuth; each strip has 9 slices × 2 rings = 18
    // vertices.
    const double t0 = std::numbers::pi * stack / kSteps, t1 = std::numbers::pi * (stack + 1) / kSteps;
    // A triangle strip, not a quad strip: Mesa leaks a quad strip compiled into a list.
    glBegin(GL_TRIANGLE_STRIP);
    for (int slice = 0; slice <= kSteps; ++slice) {
      const double p = 2 * std::numbers::pi * slice / kSteps;
      for (double t : {t0, t1})
        glVertex3f(static_cast<float>(kRadius * std::sin(t) * std::cos(p)),
                   static_cast<float>(kRadius * std::cos(t)),
                   static_cast<float>(kRadius * std::sin(t) * std::sin(p)));
    }
    glEnd();
  }
}

// One bit of GetHasNeighbour for each of the six axis directions, from +X as 1 to -Z as 32.
constexpr struct {
  std::uint8_t Flag;
  TGLVectorf3 Direction;
} kNeighbours[] = {{1, {1, 0, 0}},  {2, {-1, 0, 0}}, {4, {0, 1, 0}},
                   {8, {0, -1, 0}}, {16, {0, 0, 1}}, {32, {0, 0, -1}}};
}  // namespace

void TVELIndirectLightLayer::RenderSelection() {
  TVEIndirectLightLayer* const layer = Layer();
  const TVEIndirectLightVolume* const cells = layer ? layer->Volume() : nullptr;
  // A volume with a zero cell step draws nothing.
  if (!cells || Vec3Equal(cells->CellStep(), TGLVectorf3{0, 0, 0})) return;
  const TVEIndirectLightVolume& volume = *cells;
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_BLEND, false);
  state.SetMatrixMode(GL_MODELVIEW);
  // The sphere is compiled once, on the first draw, and its share group is recorded for the
  // destructor.
  if (FSphereList == 0) {
    FSphereList = glGenLists(1);
    FSphereShareGroup = TVEEGLContext::CurrentShareGroup();
    glNewList(FSphereList, GL_COMPILE);
    DrawGizmoSphere();
    glEndList();
  }
  // Colour bytes scale by ColorScale/255, so ColorScale 1 maps a byte of 255 to 1.0.
  const float scale = layer->ColorScale / 255.0f;
  const TGLVectorf3 step = volume.CellStep();
  for (int i = 0; i < layer->VolumeSize.x; ++i)
    for (int j = 0; j < layer->VolumeSize.y; ++j)
      for (int k = 0; k < layer->VolumeSize.z; ++k) {
        // Leaves only the k loop: the first invalid cell ends its column, and the next j goes on.
        if (!volume.IsValid(i, j, k)) break;
        const std::uint32_t rgb = volume.GetBuildValue(i, j, k);
        // Red is the low byte, then green, then blue.
        const std::uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
        const TGLVectorf3 at = volume.IndexToPosition(i, j, k);
        state.SetColor4f(r * scale, g * scale, b * scale, 1);
        glPushMatrix();
        glTranslatef(at.x, at.y, at.z);
        glCallList(FSphereList);
        glPopMatrix();
        // Links are drawn dark, and their blue rises to 0.4 only when all three channels are
        // nonzero.
        state.SetColor4f(0.1f, 0.1f, r != 0 && g != 0 && b != 0 ? 0.4f : 0.1f, 1);
        const std::uint8_t neighbours = volume.GetHasNeighbour(i, j, k);
        glBegin(GL_LINES);
        for (const auto& n : kNeighbours) {
          if ((neighbours & n.Flag) == 0) continue;
          glVertex3f(at.x, at.y, at.z);
          glVertex3f(at.x + n.Direction.x * step.x, at.y + n.Direction.y * step.y, at.z + n.Direction.z * step.z);
        }
        glEnd();
      }
}

void TVELIndirectLightLayer::Apply(bool keepVertices, bool updateVertices) {
  TVEIndirectLightLayer* const layer = Layer();
  TVELServiceObject::Apply(keepVertices, updateVertices);
  if (!layer) return;
  // The callback is cleared so a change raised by SetPosition or SetScale cannot write back into
  // the transform being pushed. BindLayer restores it afterwards.
  layer->OnTransformChanged = nullptr;
  layer->SetPosition(Vertice.Transform.Translate);
  layer->SetScale(Vertice.Transform.Scale);
  BindLayer();
}

void TVELIndirectLightLayer::SyncFromLayer() {
  TVEIndirectLightLayer* const layer = Layer();
  if (!layer) return;
  Vertice.Transform.Translate = layer->Position();
  Vertice.Transform.Scale = layer->Scale();
}

// Registers the four scene kinds and then the nav mesh. The registry keeps the first registration
// for each name.
void RegisterSceneObjectClasses() {
  RegisterLObjectClass<TVELTrigger>();
  RegisterLObjectClass<TVELCamera>();
  RegisterLObjectClass<TVELSound>();
  RegisterLObjectClass<TVELIndirectLightLayer>();
  RegisterNavMeshObjectClass();
}

}  // namespace vesk
