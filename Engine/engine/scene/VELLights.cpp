/*
 * Wraps engine dynamic lights as level objects. TVELLight joins the level's light list, hands its
 * dynamic light to the engine's light library and frustum collection, and reaches it through
 * Light(), which gives null once the engine is gone or the library no longer lists it. Every
 * transform edit shown ends in the kind's UpdateLight, which derives the dynamic light's position,
 * axes and some parameters from the object's transform and run-time matrix. Light settings travel
 * as XML: as 8-bit code page text in records, and as a node in Assign. Runtime state travels as a
 * fixed block of values. TVELSpotLight and TVELPointLight add their editor pages, records and
 * selection drawing.
 */
#include "Engine/engine/scene/VELLights.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

#include "Engine/engine/VEEngineData.h"
#include "Engine/foundation/io/VEStreamHelper.h"
#include "Engine/view/VECamera.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/engine/VELightVolume.h"
#include "Engine/vbo/VEFrustumData.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/renderer/VEPrimitiveRenderer.h"
#include "Engine/passes/VERenderPass.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/engine/scene/VELObjects.h"
#include "Engine/engine/scene/VELevel.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"
#include "platform/codepage.h"

namespace vesk {

namespace {
using H = TVEStreamHelper;
using T = TVEEditorValueType;

// This name is looked up in the engine's render pass library when a light is adopted.
constexpr const char* kDepthPassName = "RenderPass:Depth:Lighting";


// UTF-8 to the 8-bit code page; a character it lacks becomes "?".
std::string ToAnsi(const std::string& utf8) {
  // The whole text is converted in one call first. Only when that fails is it converted one UTF-8
  // sequence at a time, with the length read from the lead byte: one byte below 0x80, two from
  // 0xC0, three from 0xE0, four from 0xF0, and a stray continuation byte alone. Each sequence the
  // code page lacks adds a single "?".
  if (std::optional<std::string> whole = platform::Utf8ToAnsi(utf8)) return *whole;
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const std::optional<std::string> one = platform::Utf8ToAnsi(std::string_view(utf8).substr(i, n));
    out += one ? *one : std::string("?");
    i += n;
  }
  return out;
}

void WriteStateValues(TStream& s, const TVEDynamicLight* light) {
  // A missing light writes default properties, intensity 1 and minimum distance 0. The block
  // therefore always has the same layout (three vec4, two floats, a vec3 and six floats), and
  // ReadStateValues stays aligned.
  const TVELightProperties* p = light ? &light->LightProp() : nullptr;
  const TVELightProperties defaults(nullptr);
  if (!p) p = &defaults;
  H::WriteVec4(s, p->Ambient);
  H::WriteVec4(s, p->Diffuse);
  H::WriteVec4(s, p->Specular);
  H::WriteSingle(s, light ? light->ColorIntensity : 1);
  H::WriteSingle(s, p->NormalFactor);
  H::WriteVec3(s, p->Direction);
  for (float v : {p->SpotExponent, p->SpotCutoff, p->ConstAttenuation, p->LinearAttenuation, p->QuadAttenuation})
    H::WriteSingle(s, v);
  H::WriteSingle(s, light ? light->MinLightDist : 0);
}

// Read whole before anything is stored, so a short block changes nothing.
void ReadStateValues(TStream& s, TVEDynamicLight* light) {
  const TGLVectorf4 ambient = H::ReadVec4(s), diffuse = H::ReadVec4(s), specular = H::ReadVec4(s);
  const float intensity = H::ReadSingle(s), normalFactor = H::ReadSingle(s);
  const TGLVectorf3 direction = H::ReadVec3(s);
  float spot[5];
  for (float& v : spot) v = H::ReadSingle(s);
  const float minDistance = H::ReadSingle(s);
  // With no light the values are still consumed, so whatever follows in the stream lines up.
  if (!light) return;
  TVELightProperties& p = light->LightProp();
  p.Ambient = ambient;
  p.Diffuse = diffuse;
  p.Specular = specular;
  light->ColorIntensity = intensity;
  p.NormalFactor = normalFactor;
  p.Direction = direction;
  p.SpotExponent = spot[0];
  p.SpotCutoff = spot[1];
  p.ConstAttenuation = spot[2];
  p.LinearAttenuation = spot[3];
  p.QuadAttenuation = spot[4];
  light->MinLightDist = minDistance;
}

// The light's settings as its record and copies keep them; the one-pass
// flag, which the reader takes, goes with them.
void SaveLightNode(const TVEDynamicLight& light, TVEXMLElement node) {
  light.SaveToNode(node);
  // The attribute is written only when the flag is set.
  if (light.OnlyOneLightPass()) XMLSetAttr(node, "OnlyOneLightPass", BoolToText(true));
}

// Turns about x and y (z kept) that take the spot light's forward axis
// (0, 0, -1) onto the unit vector d, as UpdateLight turns it.
TGLVectorf3 RotationFacing(const TGLVectorf3& d, const TGLVectorf3& current) {
  // Worked case: d = (0, 0, −1) with current z = 0 gives unz = d, x = asin(0) = 0, q = forward and
  // y = 0, so the rotation is (0, 0, 0).
  constexpr double kDegrees = 180.0 / std::numbers::pi;
  const auto turned = [](const TGLVectorf3& p, const TGLVectorf3& angles) {
    return TVector3::Rotate(p, {}, angles, false);
  };
  const TGLVectorf3 forward{0, 0, -1};
  // Where d was before the last turn, about z.
  const TGLVectorf3 unz = turned(d, {0, 0, -current.z});
  // The turn about x sets y (the turn about y keeps it); its sign is the rotation's.
  const float sign = turned(forward, {90, 0, 0}).y < 0 ? -1.0f : 1.0f;
  // x comes from the height of d once the z turn is undone, clamped into the domain of asin.
  const float x = static_cast<float>(std::asin(std::clamp(unz.y * sign, -1.0f, 1.0f)) * kDegrees);
  const TGLVectorf3 q = turned(forward, {x, 0, 0});
  // y is the angle in the xz plane from where the x turn alone leaves the forward axis to where d
  // lies.
  const float y = static_cast<float>((std::atan2(unz.x, unz.z) - std::atan2(q.x, q.z)) * kDegrees);
  // The turn about y goes one way or the other: the one that lands on d.
  const TGLVectorf3 a{x, y, current.z}, b{x, -y, current.z};
  // On a tie the +y candidate is kept.
  return Vec3Distance(turned(forward, a), d) <= Vec3Distance(turned(forward, b), d) ? a : b;
}

float CameraDistance(TVEEngineData* engine, const TGLVectorf3& p) {
  // Without engine data the distance counts as 1, so handles get size 0.005.
  return engine ? Vec3Distance(engine->ViewPos().Position, p) : 1.0f;
}

void DrawSphereLines(const TGLVectorf3& c, float radius, int slices, int stacks) {
  // Latitude runs from −π/2 to π/2 in `stacks` bands, each a quad strip of slices + 1 columns.
  // Callers set line polygon mode, so the strips show as a wire sphere.
  for (int i = 0; i < stacks; ++i) {
    const double a0 = std::numbers::pi * i / stacks - std::numbers::pi / 2;
    const double a1 = std::numbers::pi * (i + 1) / stacks - std::numbers::pi / 2;
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j <= slices; ++j) {
      const double b = 2 * std::numbers::pi * j / slices;
      for (double a : {a0, a1})
        glVertex3f(c.x + static_cast<float>(radius * std::cos(a) * std::cos(b)),
                   c.y + static_cast<float>(radius * std::sin(a)),
                   c.z + static_cast<float>(radius * std::cos(a) * std::sin(b)));
    }
    glEnd();
  }
}
}  // namespace

// ---- base

TVELLight::TVELLight(TVEEngineData* engineData) : TVELObject(engineData) {
  // Only a light made with engine data that has a level joins that level's light list. The node is
  // kept so the destructor can remove exactly this entry.
  if (engineData && engineData->Level) {
    FLightLevel = engineData->Level;
    FLightListNode = FLightLevel->Lights.Add(this);
  }
}

TVELLight::~TVELLight() {
  // The object leaves the level list first, then takes its dynamic light out of the engine.
  if (FLightListNode && FLightLevel) FLightLevel->Lights.RemoveEntity(FLightListNode);
  Unregister();
}

TVEEngineData* TVELLight::LiveEngineData() const {
  TVEEngineData* engine = EngineData();
  // This gives null once the component library no longer counts the engine as alive, so callers
  // going through it skip a freed engine.
  return TVEComponentLibrary::IsAlive(engine) ? engine : nullptr;
}

TVEDynamicLight* TVELLight::Light() const {
  TVEEngineData* engine = LiveEngineData();
  // FLight is returned only while the engine is alive and its light library still lists it. Most
  // members go through this, so a light removed elsewhere reads as none.
  return engine && FLight && engine->Light().IndexOf(FLight) >= 0 ? FLight : nullptr;
}

void TVELLight::AdoptLight(TVEDynamicLight* light) {
  TVEEngineData* engine = EngineData();
  // The light is owned from the first line, so it is deleted if a step before the hand-over
  // throws; the library takes ownership at Add. Engine data is required, which both light kinds
  // check before calling.
  std::unique_ptr<TVEDynamicLight> owned(light);
  light->SetDepthPassByName(kDepthPassName, &engine->RenderPass());
  light->OwnsRenderPass = false;
  light->SetDepthTexSize(512);
  light->SetEnabled(true);
  light->InitShadowMap();
  engine->Light().Add(std::move(owned));
  FLight = light;
  // Each pass frustum of the light is registered with the engine's frustum collection; Unregister
  // removes them again.
  for (int i = 0; i < light->LightPasses; ++i)
    if (const TVEFrustum* f = light->GetFrustum(i)) engine->FrustumCollection().AddFrustum(const_cast<TVEFrustum*>(f));
}

void TVELLight::Unregister() {
  TVEDynamicLight* light = Light();
  // FLight is cleared before the early return, so a light the engine already dropped is forgotten
  // too. Frustums are removed only if the collection still holds them, and then the light is
  // deleted from the library.
  FLight = nullptr;
  if (!light) return;
  TVEEngineData& engine = *EngineData();
  TVEFrustumCollection& frustums = engine.FrustumCollection();
  for (int i = 0; i < light->LightPasses; ++i)
    if (auto* f = const_cast<TVEFrustum*>(light->GetFrustum(i)); f && frustums.Contains(f)) frustums.RemoveFrustum(f);
  engine.Light().Delete(engine.Light().IndexOf(light));
}

TVELightLibraries TVELLight::Libraries() const {
  // With the engine gone, the result stays as a default-made TVELightLibraries.
  TVELightLibraries libraries;
  if (TVEEngineData* engine = LiveEngineData()) {
    libraries.Shaders = &engine->Shader();
    libraries.Materials = &engine->Material();
    libraries.IndirectLayers = &engine->IndirectLayer();
    libraries.RenderPasses = &engine->RenderPass();
    libraries.Textures = &engine->Texture();
  }
  return libraries;
}

bool TVELLight::ReadLightText(const std::string& ansiText) {
  TVEDynamicLight* light = Light();
  // Empty text or a missing light leaves everything unchanged and returns false.
  if (!light || ansiText.empty()) return false;
  // The record stores 8-bit code page text, which is widened to UTF-8 before parsing. Text that
  // does not parse is logged, and the light is kept as it was.
  const std::string text = platform::AnsiToUtf8(ansiText);
  pugi::xml_document doc;
  if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
    VEEventLog().Warning(ClassName(), "Light settings of \"" + Name() + "\" do not parse; kept as they were");
    return false;
  }
  // The settings sit in a Light element under the document element, as LightText writes them;
  // without that element nothing is read.
  const TVEXMLElement node = doc.document_element().child("Light");
  if (!node) return false;
  light->LoadFromXML(node, Libraries());
  // A depth pass name that did not resolve leaves DepthPass null. The light still loads, with a
  // warning.
  if (!light->DepthPass)
    VEEventLog().Warning(ClassName(), "Light \"" + Name() + "\": depth pass \"" + light->DepthPassName +
                                          "\" not found; the light casts no shadow");
  return true;
}

std::string TVELLight::LightText() const {
  TVEDynamicLight* light = Light();
  if (!light) return {};
  pugi::xml_document doc;
  // This uses the same root/Light nesting that ReadLightText expects, includes the one-pass flag,
  // and is then narrowed to the code page.
  SaveLightNode(*light, doc.append_child("root").append_child("Light"));
  return ToAnsi(RecordDocumentText(doc, pugi::encoding_utf8));
}

void TVELLight::Move(float x, float y, float z) {
  // The position is set absolutely, not as an offset, and the light is then recomputed.
  Vertice.Transform.Translate = {x, y, z};
  UpdateLight();
}

bool TVELLight::IntersectLocal(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  // Hit tests go against the light's translate point alone, not a mesh.
  return LineNearPoint(start, end, Vertice.Transform.Translate, hit);
}

void TVELLight::ApplyMatrix(const TGLMatrixf4& m) {
  // The matrix is multiplied onto the accumulated run-time matrix; UpdateLight then reads the
  // combined result.
  RunTimeMatrix = TMatrix4::Mul(RunTimeMatrix, m);
  SetHasChanged(true);
  UpdateLight();
}

void TVELLight::ApplyMatrix(const TVETransform& transform, const TGLMatrixf4& m) {
  AnimationTransform = transform;
  ApplyMatrix(m);
}

void TVELLight::MatRotate(const TGLVectorf3& centre, float x, float y, float z) {
  TVELObject::MatRotate(centre, x, y, z);
  SetHasChanged(true);
  UpdateLight();
}

void TVELLight::MoveBy(const TGLVectorf3& v, bool withChildren) {
  TVELObject::MoveBy(v, withChildren);
  UpdateLight();
}

void TVELLight::MatMultiply(const TGLMatrixf4& m) {
  TVELObject::MatMultiply(m);
  SetHasChanged(true);
  UpdateLight();
}

void TVELLight::MatReset() {
  TVELObject::MatReset();
  SetHasChanged(true);
  AnimationTransform = TVETransform::Identity();
  UpdateLight();
}

bool TVELLight::GetVisible() const {
  // Visibility is the dynamic light's enabled flag; no light reads as hidden.
  const TVEDynamicLight* light = Light();
  return light && light->Enabled();
}

void TVELLight::SetVisible(bool value) {
  TVELObject::SetVisible(value);
  if (TVEDynamicLight* light = Light()) light->SetEnabled(value);
}

void TVELLight::SaveStateToStream(TStream& s) const {
  TVELObject::SaveStateToStream(s);
  // The base state comes first, then the fixed light block; LoadStateFromStream reads them in the
  // same order.
  WriteStateValues(s, Light());
}

void TVELLight::LoadStateFromStream(TStream& s) {
  TVELObject::LoadStateFromStream(s);
  ReadStateValues(s, Light());
}

void TVELLight::Apply(bool keepVertices, bool updateVertices) {
  UpdateLight();
  TVELObject::Apply(keepVertices, updateVertices);
}

void TVELLight::Changed() {
  TVELObject::Changed();
  // The dynamic light is marked for update, and Apply then recomputes it through UpdateLight
  // before the base Apply.
  if (TVEDynamicLight* light = Light()) light->NeedUpdate = true;
  Apply(false, true);
}

void TVELLight::Assign(const TVELObject& source) {
  const auto* other = dynamic_cast<const TVELLight*>(&source);
  // Settings are copied only between lights of the same dynamic type that both have a dynamic
  // light, through the same XML node a record uses. The shadow map is then rebuilt for the copied
  // size. Base Assign runs in every case, after the light settings.
  if (other && typeid(*other) == typeid(*this) && other->Light() && Light()) {
    pugi::xml_document doc;
    const TVEXMLElement node = doc.append_child("Root").append_child("Light");
    SaveLightNode(*other->Light(), node);
    Light()->LoadFromXML(node, Libraries());
    Light()->InitShadowMap();
  }
  TVELObject::Assign(source);
}

void TVELLight::SetFromPointView(const TVEPointView& view) {
  Vertice.Transform.Translate = view.Position;
  Vertice.Transform.Rotate = view.Rotation;
  // Position and rotation are taken straight from the view, and the light is then recomputed.
  UpdateLight();
}

void TVELLight::RemoveEditorCategories(TVEPropertyEditor& editor) {
  // Callers run this after the base publish, which drops the object pages these lights do not use.
  editor.RemoveCategory("Rendering");
  editor.RemoveCategory("Collision");
  editor.RemoveCategory("Transform");
  editor.RemoveCategory("Texture");
}

void TVELLight::PublishGlow(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEDynamicLight* light = Light();
  // A dynamic light must exist here; both callers reach this only inside their light check.
  TVELightGlow& glow = light->Glow();
  TVEEditorHandle group = nullptr, entry = nullptr;
  editor.AddGroup(parent, "Glow Settings", group, 0);
  editor.AddProperty(group, "Enabled", entry, {}, 0, &glow.Enabled, T::Boolean);
  editor.AddProperty(group, "Material", entry, [this] { MaterialChanged(); }, 0, &glow.Material, T::Material);
  editor.AddVec3Property(group, "SizeScale", entry, {}, 0, &glow.SizeScale);
  editor.AddProperty(group, "DistScale", entry, {}, 0, &glow.DistScale, T::Float);
  editor.AddProperty(group, "Intensity", entry, {}, 0, &glow.Intensity, T::Float);
  editor.AddProperty(group, "IntensitySpeed", entry, {}, 0, &glow.IntensitySpeed, T::Float);
}

void TVELLight::PublishShader(TVEEditorHandle category, TVEPropertyEditor& editor) {
  TVEDynamicLight* light = Light();
  // FShaderEdit holds the value shown at publish time, and the setter passes an edit on through
  // SetShader.
  FShaderEdit = light->Shader();
  TVEEditorHandle entry = nullptr;
  editor.AddProperty(category, "Shader", entry, [this, light] { light->SetShader(FShaderEdit); }, 0, &FShaderEdit,
                     T::Shader);
}

// ---- spot light

TVELSpotLight::TVELSpotLight(TVEEngineData* engineData) : TVELLight(engineData) {
  // Without engine data no dynamic light is made, so every accessor then finds none.
  if (engineData) AdoptLight(new TVEDynamicSpotLight());
}

TVEDynamicSpotLight* TVELSpotLight::SpotLight() const { return static_cast<TVEDynamicSpotLight*>(Light()); }

void TVELSpotLight::UpdateLight() {
  TVEDynamicSpotLight* light = SpotLight();
  if (!light) return;
  const TVETransform& t = Vertice.Transform;
  light->Rotation = t.Rotate;
  // The design rotation turns the forward axis (0, 0, −1) and the up axis (0, 1, 0). The run-time
  // matrix then places the position as a point and turns both axes as directions (w = 0), which
  // are normalised afterwards.
  const TGLVectorf3 f = TVector3::Rotate({0, 0, -1}, {}, t.Rotate, false);
  const TGLVectorf3 u = TVector3::Rotate({0, 1, 0}, {}, t.Rotate, false);
  light->Position = Matrix4TransformPoint(RunTimeMatrix, t.Translate);
  const TGLVectorf4 d = TMatrix4::Mul(TGLVectorf4{f.x, f.y, f.z, 0}, RunTimeMatrix);
  const TGLVectorf4 up = TMatrix4::Mul(TGLVectorf4{u.x, u.y, u.z, 0}, RunTimeMatrix);
  light->LightProp().Direction = Vec3Normalize(TGLVectorf3{d.x, d.y, d.z});
  light->UpVector = Vec3Normalize(TGLVectorf3{up.x, up.y, up.z});
  light->CalcViewMatrix();
  light->NeedUpdate = true;
  light->ShadowRefresh = true;
  // Scale carries three light values, each multiplied by the animation scale: x × 45 is the shadow
  // FOV, y the colour intensity and z the linear attenuation. A scale of (2, 1, 10) under an
  // animation scale of 1 gives FOV 90, intensity 1 and attenuation 10.
  const TGLVectorf3& s = AnimationTransform.Scale;
  light->DepthFOV = 45.0 * t.Scale.x * s.x;
  light->ColorIntensity = t.Scale.y * s.y;
  light->LightProp().LinearAttenuation = t.Scale.z * s.z;
  // The indirect layer is refreshed only when its EditorUpdate flag is set; the light's frustum is
  // reset whenever the engine is alive.
  if (TVEIndirectLightLayer* layer = light->LightProp().IndirectLayer(); layer && layer->EditorUpdate)
    layer->NeedsRefresh = true;
  if (TVEEngineData* engine = LiveEngineData())
    engine->FrustumCollection().ResetFrustum(light->Frustum());
}

void TVELSpotLight::ScaleFromLight() {
  const TVEDynamicSpotLight* light = SpotLight();
  if (!light) return;
  // An animation that scales an axis to 0 leaves nothing to divide by.
  const auto unanimated = [](double value, float animation) {
    // This undoes the animation factor so that UpdateLight gives back the light's present values:
    // FOV 90 under an animation x of 1 gives scale.x 2.
    return static_cast<float>(animation != 0 && std::isfinite(animation) ? value / animation : value);
  };
  const TGLVectorf3& a = AnimationTransform.Scale;
  Vertice.Transform.Scale = {unanimated(light->DepthFOV / 45.0, a.x), unanimated(light->ColorIntensity, a.y),
                             unanimated(light->LightProp().LinearAttenuation, a.z)};
}

void TVELSpotLight::DirectionChanged() {
  TVEDynamicSpotLight* light = SpotLight();
  if (!light) return;
  // Typed in the world: back through the run-time matrix into the design.
  const TGLVectorf3 typed = light->LightProp().Direction;
  const TGLVectorf4 local =
      TMatrix4::Mul(TGLVectorf4{typed.x, typed.y, typed.z, 0}, Matrix4InverseOrIdentity(RunTimeMatrix));
  const TGLVectorf3 d{local.x, local.y, local.z};
  const float length = Vec3Length(d);
  // A zero or non-finite local vector keeps the old rotation. UpdateLight then rebuilds Direction
  // from the rotation, so the typed vector is replaced by its normalised, rotation-derived form.
  if (length > 0 && std::isfinite(length))
    Vertice.Transform.Rotate = RotationFacing(Vec3Scale(d, 1 / length), Vertice.Transform.Rotate);
  UpdateLight();
}

void TVELSpotLight::MaterialChanged() { Apply(false, true); }

void TVELSpotLight::CheckMaterial() {
  TVELLight::CheckMaterial();
  if (TVEDynamicSpotLight* light = SpotLight()) {
    // Besides the base check, the projected texture and the glow material are checked.
    UpdateMaterial(light->SpotTexture);
    UpdateMaterial(light->Glow().Material);
  }
}

void TVELSpotLight::EnabledChanged() {
  TVEDynamicSpotLight* light = SpotLight();
  if (!light) return;
  light->SetEnabled(FEnabledEdit);
  // Re-enabling forces a shadow refresh; the indirect layer, if there is one, refreshes on either
  // change.
  if (FEnabledEdit) light->ShadowRefresh = true;
  if (TVEIndirectLightLayer* layer = light->LightProp().IndirectLayer()) layer->NeedsRefresh = true;
}

void TVELSpotLight::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEDynamicSpotLight* light = SpotLight();
  // Without a dynamic light, only the base pages are published.
  if (light) {
    TVELightProperties& p = light->LightProp();
    const auto needUpdate = [light] { light->NeedUpdate = true; };
    // Values UpdateLight derives from Scale are typed through it.
    const auto toScale = [this, light] {
      ScaleFromLight();
      light->NeedUpdate = true;
    };
    TVEEditorHandle c = nullptr, e = nullptr;
    // FEnabledEdit holds the value shown, and EnabledChanged pushes an edit into the light.
    FEnabledEdit = light->Enabled();
    editor.AddCategory(parent, "Base", c, 1);
    editor.AddProperty(c, "Enabled", e, [this] { EnabledChanged(); }, 0, &FEnabledEdit, T::Boolean);
    PublishShader(c, editor);
    editor.AddCategory(parent, "Components", c, 1);
    editor.AddCategory(parent, "Light Colors", c, 0);
    editor.AddVec4Property(c, "Ambient", e, {}, 1, &p.Ambient);
    editor.AddVec4Property(c, "Diffuse", e, {}, 1, &p.Diffuse);
    editor.AddVec4Property(c, "Specular", e, {}, 1, &p.Specular);
    editor.AddProperty(c, "Intensity", e, toScale, 0, &light->ColorIntensity, T::Float);
    editor.AddProperty(c, "Normal Factor", e, {}, 0, &p.NormalFactor, T::Float);
    PublishGlow(c, editor);
    editor.AddCategory(parent, "Light Rendering", c, 0);
    // UpdateLight derives the direction from the rotation: typed, it turns the light.
    editor.AddVec3Property(c, "Direction", e, [this] { DirectionChanged(); }, 0, &p.Direction);
    editor.AddProperty(c, "SpotExponent", e, {}, 0, &p.SpotExponent, T::Float);
    editor.AddProperty(c, "SpotCutoff", e, {}, 0, &p.SpotCutoff, T::Float);
    editor.AddProperty(c, "ConstAttenuation", e, {}, 0, &p.ConstAttenuation, T::Float);
    editor.AddProperty(c, "LinearAttenuation", e, toScale, 0, &p.LinearAttenuation, T::Float);
    editor.AddProperty(c, "QuadAttenuation", e, {}, 0, &p.QuadAttenuation, T::Float);
    editor.AddProperty(c, "Minimum Distance", e, {}, 0, &light->MinLightDist, T::Float);
    editor.AddVec2Property(c, "Scale", e, needUpdate, 0, &light->VolumeScale);
    editor.AddCategory(parent, "Indirect Lighting", c, 0);
    editor.AddProperty(c, "Attenuation", e, {}, 0, &p.IndirectAttenuation, T::Float);
    editor.AddProperty(c, "Color Scale", e, {}, 0, &p.IndirectColorScale, T::Float);
    editor.AddProperty(c, "Probes", e, {}, 0, &p.IndirectProbes, T::Int32);
    editor.AddVec2Property(c, "ProbeScale", e, {}, 0, &p.IndirectProbeScale);
    FLayerEdit = p.IndirectLayer();
    // An edit removes the light through the engine's layer library and registers it with the
    // chosen layer; choosing none leaves it unregistered.
    editor.AddProperty(c, "Volume Layer", e,
                       [this, light] {
                         TVEEngineData* engine = LiveEngineData();
                         if (!engine) return;
                         engine->IndirectLayer().RemoveLight(light);
                         if (FLayerEdit) FLayerEdit->RegisterLight(light);
                       },
                       0, &FLayerEdit, T::IndirectLightLayer);
    editor.AddCategory(parent, "Shadows", c, 0);
    // A new size re-initialises the shadow map at once.
    editor.AddProperty(c, "Shadow Size", e,
                       [light] {
                         light->InitShadowMap();
                         light->NeedUpdate = true;
                       },
                       0, &light->DepthTexSize, T::TextureSize);
    editor.AddProperty(c, "Max Shadow Size", e, {}, 0, &light->MaxDepthSize, T::TextureSize);
    editor.AddProperty(c, "Min Shadow Size", e, {}, 0, &light->MinDepthSize, T::TextureSize);
    editor.AddProperty(c, "Depth Pass", e, needUpdate, 0, &light->DepthPass, T::RenderPass);
    editor.AddProperty(c, "Shadow FOV", e, toScale, 0, &light->DepthFOV, T::Double);
    editor.AddProperty(c, "Polygon offset", e, needUpdate, 0, &light->DepthUsePoly, T::Boolean);
    editor.AddVec2Property(c, "Offset", e, needUpdate, 0, &light->DepthPolyOff);
    editor.AddProperty(c, "Ortho Shadow", e, needUpdate, 0, &light->OrthoShadow, T::Boolean);
    editor.AddProperty(c, "Need Light Pass", e, needUpdate, 0, &light->NeedLightPass, T::Boolean);
    FOnlyOneEdit = light->OnlyOneLightPass();
    // The one-pass flag goes through SetOnlyOneLightPass; FOnlyOneEdit only holds the value shown.
    editor.AddProperty(c, "Only 1 light pass", e,
                       [this, light] {
                         light->SetOnlyOneLightPass(FOnlyOneEdit);
                         light->NeedUpdate = true;
                       },
                       0, &FOnlyOneEdit, T::Boolean);
    editor.AddCategory(parent, "Projection", c, 0);
    editor.AddProperty(c, "Material", e, [this] { MaterialChanged(); }, 0, &light->SpotTexture, T::Material);
    editor.AddProperty(c, "Scaling", e, needUpdate, 0, &light->LightScale, T::Double);
    editor.AddProperty(c, "Texture FOV", e, {}, 0, &light->TextureFOV, T::Double);
    TVELightShaft& shaft = light->LightShaft();
    FShaftShaderEdit = shaft.Shader();
    editor.AddCategory(parent, "Light Shaft", c, 0);
    editor.AddProperty(c, "Enabled", e, {}, 0, &shaft.Enabled, T::Boolean);
    // The shaft shader is edited through FShaftShaderEdit and applied with the shaft's own
    // SetShader.
    editor.AddProperty(c, "Shader", e, [this, &shaft] { shaft.SetShader(FShaftShaderEdit); }, 0, &FShaftShaderEdit,
                       T::Shader);
    editor.AddProperty(c, "Noise Texture", e, {}, 0, &shaft.NoiseTexture, T::Texture);
    editor.AddProperty(c, "Intensity", e, {}, 0, &shaft.Intensity, T::Float);
    editor.AddProperty(c, "Length", e, {}, 0, &shaft.Length, T::Float);
    editor.AddProperty(c, "Start Length", e, {}, 0, &shaft.StartLength, T::Float);
    editor.AddProperty(c, "Quality", e, {}, 0, &shaft.NumRenderingParts, T::Int32);
    editor.AddProperty(c, "LoD Scale", e, {}, 0, &shaft.LoDScale, T::Float);
    editor.AddVec2Property(c, "Scale", e, {}, 0, &shaft.Scale);
  }
  TVELLight::PublishProperties(parent, editor);
  RemoveEditorCategories(editor);
}

void TVELSpotLight::LoadFromStream(TVELoadContext& context) {
  TVELLight::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  // The XML text is only kept here; it is applied later, in ResolveReferences.
  H::ReadAnsiString(s, PendingLightXml);
}

void TVELSpotLight::SaveRecord(TStream& s, bool vertexMode) const {
  TVELLight::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  // A light whose XML is still pending writes that text back unchanged.
  H::WriteAnsiString(s, PendingLightXml.empty() ? LightText() : PendingLightXml);
}

void TVELSpotLight::ResolveReferences(TVELObject& root) {
  TVELLight::ResolveReferences(root);
  if (PendingLightXml.empty()) return;
  // The pending text is dropped whether or not it parsed, so a failed parse is not tried again. On
  // success, Scale is derived from the loaded light so the next UpdateLight reproduces its FOV,
  // intensity and attenuation, and the shadow map is rebuilt for the loaded size.
  const bool read = ReadLightText(PendingLightXml);
  PendingLightXml.clear();
  TVEDynamicSpotLight* light = SpotLight();
  if (!read || !light) return;
  ScaleFromLight();
  light->InitShadowMap();
}

void TVELSpotLight::SaveStateToStream(TStream& s) const {
  TVELLight::SaveStateToStream(s);
  const TVEDynamicSpotLight* light = SpotLight();
  // One byte follows the base block: 1 when the light exists and is enabled.
  H::WriteByte(s, light && light->Enabled() ? 1 : 0);
}

void TVELSpotLight::LoadStateFromStream(TStream& s) {
  TVELLight::LoadStateFromStream(s);
  const bool enabled = H::ReadByte(s) != 0;
  TVEDynamicSpotLight* light = SpotLight();
  // Only a change goes through EnabledChanged, so the shadow and indirect refreshes happen just
  // when the state flips.
  if (!light || light->Enabled() == enabled) return;
  FEnabledEdit = enabled;
  EnabledChanged();
}

void TVELSpotLight::RenderSelection() {
  TVEDynamicSpotLight* light = SpotLight();
  if (!light) return;
  const double d = light->LightProp().LinearAttenuation;
  // The cone's length is the linear attenuation d and its rim radius is tan(FOV / 2) × d, so FOV
  // 90 with d = 10 gives a rim of radius 10. A radius that is not positive or not finite draws
  // nothing.
  const double r = std::tan(light->DepthFOV * std::numbers::pi / 360.0) * d;
  if (!(r > 0) || !std::isfinite(r)) return;
  const TGLVectorf2 sc = light->VolumeScale;
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_BLEND, false);
  state.SetEnabled(GL_CULL_FACE, false);
  state.SetColor4f(1, 1, 0.3f, 1);
  state.SetLineWidth(1);
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The light's frame: its view matrix turned back into world space.
  light->CalcViewMatrix();
  const TGLMatrixf4 frame = Matrix4InverseOrIdentity(light->ViewMatrix);
  glMultMatrixf(frame.data());
  // Rim points lie at z = −d, with their x and y scaled by VolumeScale.
  const auto rim = [&](double theta) {
    return TGLVectorf3{static_cast<float>(r * std::cos(theta) * sc.x), static_cast<float>(r * std::sin(theta) * sc.y),
                       static_cast<float>(-d)};
  };
  glBegin(GL_LINE_LOOP);
  // A 42-point loop outlines the rim, and four lines join the apex to the rim at 45, 135, 225 and
  // 315 degrees.
  for (int i = 0; i < 42; ++i) {
    const TGLVectorf3 p = rim(2 * std::numbers::pi * i / 42);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
  glBegin(GL_LINES);
  for (int k = 0; k < 4; ++k) {
    const TGLVectorf3 p = rim(std::numbers::pi / 4 + k * std::numbers::pi / 2);
    glVertex3f(0, 0, 0);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  state.SetEnabled(GL_CULL_FACE, true);
  // Cubes mark the tip and the four rim points, sized 0.005 × the camera distance to the light.
  const float half = 0.005f * CameraDistance(LiveEngineData(), light->Position);
  TVECubeRenderer::DrawCube({0, 0, static_cast<float>(-d)}, half);
  for (int k = 0; k < 4; ++k) TVECubeRenderer::DrawCube(rim(std::numbers::pi / 4 + k * std::numbers::pi / 2), half);
  glPopMatrix();
}

// ---- point light

TVELPointLight::TVELPointLight(TVEEngineData* engineData) : TVELLight(engineData) {
  if (engineData) AdoptLight(new TVEDynamicPointLight());
}

TVEDynamicPointLight* TVELPointLight::PointLight() const { return static_cast<TVEDynamicPointLight*>(Light()); }

bool TVELPointLight::IntersectLine(const TGLVectorf3& start, const TGLVectorf3& end, TGLVectorf3& hit) {
  // Picking uses PlacedPosition, where UpdateLight also puts the light.
  return LineNearPoint(start, end, PlacedPosition(*this), hit);
}

void TVELPointLight::UpdateLight() {
  TVEDynamicPointLight* light = PointLight();
  if (!light) return;
  const TVETransform& t = Vertice.Transform;
  light->Position = PlacedPosition(*this);
  const TGLVectorf3 u = TVector3::Rotate({0, 1, 0}, {}, t.Rotate, false);
  // The up vector is turned by the design rotation and then by the upper 3 × 3 part of the
  // run-time matrix.
  light->UpVector = TMatrix3::Mul(u, TMatrix4Helper::ToMatrix3(RunTimeMatrix));
  light->Rotation = t.Rotate;
  light->NeedUpdate = true;
  light->ShadowRefresh = true;
  // Every face frustum is reset, kFaceCount in all.
  if (TVEEngineData* engine = LiveEngineData())
    for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i)
      engine->FrustumCollection().ResetFrustum(light->Frustum(i));
}

void TVELPointLight::MaterialChanged() {
  TVELLight::MaterialChanged();
  CheckMaterial();
  Apply(false, true);
}

void TVELPointLight::CheckMaterial() {
  TVELLight::CheckMaterial();
  TVEDynamicPointLight* light = PointLight();
  if (!light) return;
  // The object's own material becomes the light's projected texture; each face texture, the
  // material and the glow material are then checked.
  light->SetSpotTexture(Vertice.Material());
  for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) UpdateMaterial(light->SpotLights(i).SpotTexture);
  UpdateMaterial(Vertice.Material());
  UpdateMaterial(light->Glow().Material);
}

void TVELPointLight::CopyPropertiesToFaces() {
  TVEDynamicPointLight* light = PointLight();
  if (!light) return;
  // Each face takes a full copy of the parent's properties. The colour and rendering setters below
  // call this after every edit, so the faces follow the parent.
  for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) light->SpotLights(i).LightProp().Assign(light->LightProp());
}

void TVELPointLight::PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) {
  TVEDynamicPointLight* light = PointLight();
  if (light) {
    TVELightProperties& p = light->LightProp();
    const auto toFaces = [this] { CopyPropertiesToFaces(); };
    TVEEditorHandle c = nullptr, e = nullptr;
    FEnabledEdit = light->Enabled();
    FMaterialEdit = Vertice.Material();
    // Scaling shows face 0's value; an edit writes it to every face and recomputes each face's
    // view matrix.
    FScalingEdit = light->SpotLights(0).LightScale;
    editor.AddCategory(parent, "Base", c, 1);
    editor.AddProperty(c, "Enabled", e,
                       [this, light] {
                         light->SetEnabled(FEnabledEdit);
                         if (FEnabledEdit) light->NeedUpdate = true;
                       },
                       0, &FEnabledEdit, T::Boolean);
    editor.AddProperty(c, "Material", e,
                       [this] {
                         Vertice.SetMaterial(FMaterialEdit);
                         MaterialChanged();
                       },
                       0, &FMaterialEdit, T::Material);
    editor.AddProperty(c, "Scaling", e,
                       [this, light] {
                         for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) {
                           light->SpotLights(i).LightScale = FScalingEdit;
                           light->SpotLights(i).CalcViewMatrix();
                         }
                       },
                       0, &FScalingEdit, T::Double);
    PublishShader(c, editor);
    editor.AddCategory(parent, "Light Colors", c, 0);
    editor.AddVec4Property(c, "Ambient", e, toFaces, 1, &p.Ambient);
    editor.AddVec4Property(c, "Diffuse", e, toFaces, 1, &p.Diffuse);
    editor.AddVec4Property(c, "Specular", e, toFaces, 1, &p.Specular);
    editor.AddProperty(c, "Intensity", e, {}, 0, &light->ColorIntensity, T::Float);
    PublishGlow(c, editor);
    editor.AddCategory(parent, "Light Rendering", c, 0);
    editor.AddProperty(c, "SpotExponent", e, toFaces, 0, &p.SpotExponent, T::Float);
    editor.AddProperty(c, "SpotCutoff", e, toFaces, 0, &p.SpotCutoff, T::Float);
    editor.AddProperty(c, "ConstAttenuation", e, toFaces, 0, &p.ConstAttenuation, T::Float);
    editor.AddProperty(c, "LinearAttenuation", e, toFaces, 0, &p.LinearAttenuation, T::Float);
    editor.AddProperty(c, "QuadAttenuation", e, toFaces, 0, &p.QuadAttenuation, T::Float);
    editor.AddCategory(parent, "Shadows", c, 0);
    // The size is copied to every face before each face's shadow map is rebuilt.
    editor.AddProperty(c, "Shadow Size", e,
                       [light] {
                         for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) {
                           light->SpotLights(i).SetDepthTexSize(light->DepthTexSize);
                           light->SpotLights(i).InitShadowMap();
                         }
                         light->NeedUpdate = true;
                       },
                       0, &light->DepthTexSize, T::TextureSize);
    editor.AddProperty(c, "Max Shadow Size", e, {}, 0, &light->MaxDepthSize, T::TextureSize);
    editor.AddProperty(c, "Min Shadow Size", e, {}, 0, &light->MinDepthSize, T::TextureSize);
    editor.AddProperty(c, "Depth Pass", e,
                       [light] {
                         light->SetDepthPass(light->DepthPass);
                         light->NeedUpdate = true;
                       },
                       0, &light->DepthPass, T::RenderPass);
    // The polygon offset settings are kept on the parent and copied to every face when either one
    // is edited.
    const auto offsetToFaces = [light] {
      for (int i = 0; i < TVEDynamicPointLight::kFaceCount; ++i) {
        light->SpotLights(i).DepthUsePoly = light->DepthUsePoly;
        light->SpotLights(i).DepthPolyOff = light->DepthPolyOff;
      }
      light->NeedUpdate = true;
    };
    editor.AddProperty(c, "Polygon offset", e, offsetToFaces, 0, &light->DepthUsePoly, T::Boolean);
    editor.AddVec2Property(c, "Offset", e, offsetToFaces, 0, &light->DepthPolyOff);
  }
  TVELLight::PublishProperties(parent, editor);
  RemoveEditorCategories(editor);
}

void TVELPointLight::LoadFromStream(TVELoadContext& context) {
  TVELLight::LoadFromStream(context);
  TStream& s = *context.Stream;
  if (H::ReadVersion(s) != 1) H::RaiseVersionError();
  std::string text;
  H::ReadAnsiString(s, text);
  // Unlike the spot light, the text is applied at once, and when it does not read, the rest is
  // skipped. After a successful read, face 0's projected texture becomes the light's, and the
  // shadow map is rebuilt.
  if (!ReadLightText(text)) return;
  TVEDynamicPointLight* light = PointLight();
  light->SetSpotTexture(light->SpotLights(0).SpotTexture);
  light->InitShadowMap();
}

void TVELPointLight::SaveRecord(TStream& s, bool vertexMode) const {
  TVELLight::SaveRecord(s, vertexMode);
  H::WriteVersion(s, 1);
  H::WriteAnsiString(s, LightText());
}

void TVELPointLight::RenderSelection() {
  TVEDynamicPointLight* light = PointLight();
  if (!light) return;
  // The sphere's radius is the linear attenuation, and one that is not positive or not finite
  // draws nothing; the sphere is drawn as 10 slices by 10 stacks in line mode.
  const float radius = light->LightProp().LinearAttenuation;
  if (!(radius > 0) || !std::isfinite(radius)) return;
  TVERenderState& state = VERenderState();
  state.SetColor4f(1, 1, 0, 1);
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  state.SetEnabled(GL_CULL_FACE, false);
  DrawSphereLines(light->Position, radius, 10, 10);
  state.SetEnabled(GL_CULL_FACE, true);
  state.SetPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void RegisterLevelLightClasses() {
  RegisterLObjectClass<TVELSpotLight>();
  RegisterLObjectClass<TVELPointLight>();
}

}  // namespace vesk
