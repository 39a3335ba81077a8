/*
 * Implements lights: their fixed-function and shader settings, their membership in indirect light
 * layers, the glow sprite drawn over a visible light, light volumes, and a library that owns
 * lights. TVELightProperties keeps the light's layer and that layer's library in step with
 * TVEIndirectLightLayer: SetIndirectLayer moves the light, while JoinedLayer and LeftLayer are the
 * callbacks a layer uses as it lists or drops the light. BindLight picks its GL light from
 * info.ActiveLights; BindLightPass always uses GL_LIGHT0 and puts the real position and direction
 * into shader uniforms. The glow runs in order: UpdateGlow projects the light and reads the depth
 * buffer, then RenderGlow draws a quad in window coordinates. One process-wide camera source, set
 * by SetCameraSource, gives every light its camera.
 */
#include "Engine/services/VELight.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "Engine/foundation/io/VEStreams.h"
#include "Engine/view/VECamera.h"
#include "Engine/renderer/VEGLU.h"
#include "Engine/vbo/VEMaterial.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/services/VEVolumetricData.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VEServiceXML.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// One source shared by every light: SetCameraSource replaces it, and CurrentCamera calls it or
// yields nil while none is set.
TVELight::TCameraSource& CameraSource() {
  static TVELight::TCameraSource source;
  return source;
}

void SetFloat(TVEXMLElement& e, const char* name, float v, int digits) {
  XMLSetAttr(e, name, TVEConverter::FloatToText(v, digits));
}

// GL_MAX_LIGHTS of the context, asked once: every context of ours is Mesa's.
GLint MaxGLLights() {
  // The lambda runs only on the first call, so a GL context must be current then; a count of 0 or
  // less falls back to 8.
  static const GLint max = [] {
    GLint n = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &n);
    return n > 0 ? n : 8;
  }();
  return max;
}

// Maps glLight to an index from GL_LIGHT0. With 8 lights, GL_LIGHT0 + 8 gives index 8 and false;
// the warning is logged once per process, however many lights overflow.
bool FixedFunctionLight(GLenum glLight) {
  const GLint index = static_cast<GLint>(glLight) - static_cast<GLint>(GL_LIGHT0);
  if (index >= 0 && index < MaxGLLights()) return true;
  static bool logged = false;
  if (!logged) {
    logged = true;
    VEEventLog().Warning("TVELight", "More lights bound than OpenGL has fixed-function lights (" +
                                         std::to_string(MaxGLLights()) + "); the others set their uniforms only");
  }
  return false;
}

// Two uppercase digits per byte, high nibble first: the byte 60 becomes "3C", so the text is
// always twice the byte count.
std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Accepts both letter cases; -1 tells FromHex the character is no hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// False for an odd length or a character that is no hex digit.
bool FromHex(std::string_view text, std::string& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  out.reserve(text.size() / 2);
  // On failure out may hold the bytes decoded so far, since it was cleared first. Example: "4a"
  // gives hi 4 and lo 10, one byte of 74.
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

}  // namespace

// ---- settings

TVELightProperties::TVELightProperties(TVELight* owner) : FOwner(owner) {}

TVELightProperties::~TVELightProperties() = default;

// Copies the lighting, spot and attenuation values, and the script components when the other has
// any. The indirect settings, the layer and the light data stay as they were.
void TVELightProperties::Assign(const TVELightProperties& other) {
  if (&other == this) return;
  if (const TVEScriptComponentList* list = other.Components()) Components()->Assign(*list);
  Ambient = other.Ambient;
  Diffuse = other.Diffuse;
  Specular = other.Specular;
  Direction = other.Direction;
  SpotExponent = other.SpotExponent;
  SpotCutoff = other.SpotCutoff;
  ConstAttenuation = other.ConstAttenuation;
  LinearAttenuation = other.LinearAttenuation;
  QuadAttenuation = other.QuadAttenuation;
  NormalFactor = other.NormalFactor;
}

void TVELightProperties::SetIndirectLayer(TVEIndirectLightLayer* layer) {
  // Out of every layer, not only the last one found: a light must never stay
  // listed where it no longer belongs.
  // (Leaving the last layer forgets the library: hold it here.)
  if (TVEIndirectLightLayerLib* lib = FIndirectLib)
    while (lib->GetLayerIndex(FOwner) >= 0) lib->RemoveLight(FOwner);
  // Reaches a layer the held library cannot, such as a free layer with a nil Parent, which the
  // loop above never finds.
  if (FIndirectLayer && FIndirectLayer->HasLight(FOwner)) FIndirectLayer->RemoveLight(FOwner);
  FIndirectLayer = nullptr;
  if (!layer) return;
  // A free layer keeps the library held before. The layer's RegisterLight makes it the light's
  // layer, so FIndirectLayer is not set here.
  if (layer->Parent) FIndirectLib = layer->Parent;
  layer->RegisterLight(FOwner);
}

// Callback for a layer that now lists the light; a layer without a Parent leaves the held library
// unchanged.
void TVELightProperties::JoinedLayer(TVEIndirectLightLayer* layer) {
  FIndirectLayer = layer;
  if (layer->Parent) FIndirectLib = layer->Parent;
}

// Only the current layer's leaving matters; leaving any other layer changes nothing.
void TVELightProperties::LeftLayer(TVEIndirectLightLayer* layer) {
  if (FIndirectLayer != layer) return;
  // Another layer may still list the light; it becomes the light's layer.
  FIndirectLayer = FIndirectLib ? FIndirectLib->GetLayer(FOwner) : nullptr;
  // In case GetLayer still finds the leaving layer, for instance when this runs before that layer
  // drops the light from its list, so the light never points at a layer it left.
  if (FIndirectLayer == layer) FIndirectLayer = nullptr;
  // A light in no layer forgets the library, which may go before the light.
  if (!FIndirectLayer) FIndirectLib = nullptr;
}

// An index beyond the context's lights returns before any state changes. With a camera, the spot
// direction goes through its scale transform and linear attenuation is multiplied by its
// WorldScale.
void TVELightProperties::ApplyToGLLight(GLenum glLight, const TGLVectorf4& position, const TVECamera* camera) const {
  if (!FixedFunctionLight(glLight)) return;
  TVERenderState& state = VERenderState();
  state.SetEnabled(glLight, true);
  state.SetLightAmbient(glLight, Ambient);
  state.SetLightDiffuse(glLight, Diffuse);
  state.SetLightSpecular(glLight, Specular);
  state.SetLightPosition(glLight, position);
  const TGLVectorf3 direction = camera ? TMatrix4::Mul(camera->ScaleTransformMatrix(), Direction) : Direction;
  // w of 0 makes the spot direction a direction, not a point.
  state.SetLightSpotDirection(glLight, Vec3ToVec4(direction, 0));
  // OpenGL refuses values outside its ranges; a setting from a file never
  // leaves an error behind.
  state.SetLightSpotExponent(glLight, std::clamp(SpotExponent, 0.0f, 128.0f));
  // Cutoff 120 becomes 90 and -5 becomes 0; values from 0 up to 90 pass unchanged.
  state.SetLightSpotCutoff(glLight, SpotCutoff >= 90 ? 90.0f : std::max(SpotCutoff, 0.0f));
  state.SetLightConstantAttenuation(glLight, std::max(ConstAttenuation, 0.0f));
  const float worldScale = camera ? camera->WorldScale : 1.0f;
  // Example: Linear 2 and WorldScale 0.5 give 1; a negative product becomes 0.
  state.SetLightLinearAttenuation(glLight, std::max(LinearAttenuation * worldScale, 0.0f));
  state.SetLightQuadraticAttenuation(glLight, std::max(QuadAttenuation, 0.0f));
}

void TVELightProperties::DisableGLLight(GLenum glLight) const {
  if (!FixedFunctionLight(glLight)) return;
  VERenderState().SetEnabled(glLight, false);
}

// A Spot or Attenuation child, when present, resets each attribute it omits to the default given
// here; when absent the current values stay. Without IndirectLight, indirect attenuation follows
// LinearAttenuation, probes reset to 16, and the layer, colour scale, probe scale and data stay.
void TVELightProperties::LoadFromXML(const TVEXMLElement& element, TVEIndirectLightLayerLib* indirectLib) {
  if (!element) return;
  NormalFactor = XMLAttrFloat(element, "NormalFactor", 1);
  const TVEXMLElement spot = element.child("Spot");
  if (spot) {
    SpotExponent = XMLAttrFloat(spot, "Exponent", 2);
    SpotCutoff = XMLAttrFloat(spot, "Cutoff", 45);
  }
  if (auto e = element.child("Ambient")) Ambient = XMLReadVec4(e);
  if (auto e = element.child("Diffuse")) Diffuse = XMLReadVec4(e);
  if (auto e = element.child("Specular")) Specular = XMLReadVec4(e);
  if (auto e = element.child("Direction")) Direction = XMLReadVec3(e);
  if (auto e = element.child("Attenuation")) {
    ConstAttenuation = XMLAttrFloat(e, "Const", 1);
    LinearAttenuation = XMLAttrFloat(e, "Linear", 1);
    QuadAttenuation = XMLAttrFloat(e, "Quad", 0.01f);
  }
  const TVEXMLElement indirect = element.child("IndirectLight");
  if (!indirect) {
    IndirectAttenuation = LinearAttenuation;
    IndirectProbes = 16;
    return;
  }
  // Attenuation defaults to the LinearAttenuation just read; ColorScale defaults to the current
  // value, so an omitted attribute keeps it.
  IndirectAttenuation = XMLAttrFloat(indirect, "Attenuation", LinearAttenuation);
  IndirectColorScale = XMLAttrFloat(indirect, "ColorScale", IndirectColorScale);
  // Clamped to the int32 range, so 5000000000 becomes INT32_MAX and no conversion wraps.
  IndirectProbes = static_cast<std::int32_t>(std::clamp<std::int64_t>(XMLAttrInt(indirect, "Probes", 16), INT32_MIN, INT32_MAX));
  if (auto e = indirect.child("ProbeScale")) IndirectProbeScale = XMLReadVec2(e, "x", "y");
  const std::string layerName = XMLAttrText(indirect, "IndirectVolume");
  // An empty name keeps the light's layer. A name the library lacks, or a missing library, takes
  // the light out of every layer.
  if (!layerName.empty()) SetIndirectLayer(indirectLib ? indirectLib->GetItemN(layerName) : nullptr);
  if (const TVEXMLElement data = indirect.child("LightData")) {
    // Level files come from other people: a damaged grid keeps the data there is.
    std::string bytes;
    const char* problem = nullptr;
    // Read into a fresh object, so a failed decode or read leaves IndirectLightData as it was.
    auto loaded = std::make_unique<TVEVolumetricLightData>();
    if (!FromHex(data.text().get(), bytes)) {
      problem = "is not hexadecimal";
    } else {
      try {
        // Only an EVEException from the read becomes a warning; an exception of any other type
        // propagates out of LoadFromXML.
        TMemoryStream stream(std::move(bytes));
        loaded->LoadFromStream(stream);
      } catch (const EVEException& e) {
        problem = "holds no readable light data";
      }
    }
    if (problem) {
      const std::string name = FOwner ? FOwner->Name() : std::string();
      VEEventLog().Warning("TVELight", "Light \"" + name + "\": LightData " + problem + "; kept the light's data");
    } else {
      IndirectLightData = std::move(loaded);
    }
  }
}

// Writes every group each time, even at default values. IndirectVolume appears only while the
// light has a layer, and LightData only while there is data, as hex that FromHex in LoadFromXML
// reads back.
void TVELightProperties::SaveToXML(TVEXMLElement element) const {
  SetFloat(element, "NormalFactor", NormalFactor, 4);
  TVEXMLElement spot = element.append_child("Spot");
  SetFloat(spot, "Exponent", SpotExponent, 8);
  SetFloat(spot, "Cutoff", SpotCutoff, 8);
  XMLWriteVec4(Ambient, element.append_child("Ambient"));
  XMLWriteVec4(Diffuse, element.append_child("Diffuse"));
  XMLWriteVec4(Specular, element.append_child("Specular"));
  XMLWriteVec3(Direction, element.append_child("Direction"));
  TVEXMLElement attenuation = element.append_child("Attenuation");
  SetFloat(attenuation, "Const", ConstAttenuation, 8);
  SetFloat(attenuation, "Linear", LinearAttenuation, 8);
  SetFloat(attenuation, "Quad", QuadAttenuation, 8);
  TVEXMLElement indirect = element.append_child("IndirectLight");
  SetFloat(indirect, "Attenuation", IndirectAttenuation, 8);
  SetFloat(indirect, "ColorScale", IndirectColorScale, 8);
  XMLSetAttr(indirect, "Probes", TVEConverter::IntToText(IndirectProbes));
  XMLWriteVec2(IndirectProbeScale, indirect.append_child("ProbeScale"), "x", "y");
  if (FIndirectLayer) XMLSetAttr(indirect, "IndirectVolume", FIndirectLayer->Name());
  if (IndirectLightData) {
    TMemoryStream stream;
    IndirectLightData->SaveToStream(stream);
    // Rewinds after writing, so the read below copies the whole stream from its first byte.
    stream.SetPosition(0);
    std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
    stream.ReadBuffer(bytes.data(), stream.GetSize());
    indirect.append_child("LightData").text().set(ToHex(bytes).c_str());
  }
}

// ---- glow

void TVELightGlow::LoadFromXML(const TVEXMLElement& element, TVEMaterialLib* materialLib) {
  if (!element) return;
  const std::string name = XMLAttrText(element, "Material");
  Material = materialLib && !name.empty() ? materialLib->GetItemN(name) : nullptr;
  // Enabled only when the attribute says so and the named material was found; no library or an
  // empty name gives a nil Material and a disabled glow.
  Enabled = XMLAttrBool(element, "Enabled", false) && Material;
  DistScale = XMLAttrFloat(element, "DistScale", 1);
  IntensitySpeed = XMLAttrFloat(element, "InstensitySpeed", 5);
  MaxGlowAlpha = XMLAttrFloat(element, "MaxGlowAlpha", 90);
  if (auto e = element.child("SizeScale")) SizeScale = XMLReadVec3(e);
}

void TVELightGlow::SaveToXML(TVEXMLElement element) const {
  XMLSetAttr(element, "Enabled", BoolToText(Enabled));
  if (Material) XMLSetAttr(element, "Material", Material->Name());
  SetFloat(element, "DistScale", DistScale, 8);
  SetFloat(element, "InstensitySpeed", IntensitySpeed, 8);
  SetFloat(element, "MaxGlowAlpha", MaxGlowAlpha, 8);
  XMLWriteVec3(SizeScale, element.append_child("SizeScale"));
}

// ---- light

TVELight::TVELight(std::string_view name)
    : TVEPointView(name),
      FLightProp(std::make_unique<TVELightProperties>(this)),
      FGlow(std::make_unique<TVELightGlow>()) {
  auto& log = VEEventLog();
  if (log.GetDebugEnabled()) log.Debug(ClassNameOf(typeid(*this)), "Creating light");
}

TVELight::~TVELight() {
  // Every layer listing the light lets it go, so none keeps a freed light.
  FLightProp->SetIndirectLayer(nullptr);
  // The shader's usage stays: the engine data frees its shaders before its
  // lights, so the shader may be gone already.
}

void TVELight::SetCameraSource(TCameraSource source) { CameraSource() = std::move(source); }

// Nil when no source is installed; callers then use the render info's camera position and matrix.
TVECamera* TVELight::CurrentCamera(const TVERenderInfo& info) {
  const TCameraSource& source = CameraSource();
  return source ? source(info) : nullptr;
}

void TVELight::CalcLightVectors() {
  // The -Z axis rotated by Rotation in XYZ order; a zero rotation leaves direction (0, 0, -1) and
  // up (0, 1, 0).
  FLightProp->Direction = Vec3RotateOrdered({0, 0, -1}, {}, Rotation, TVEVectorOrder::orderXYZ);
  UpVector = Vec3RotateOrdered({0, 1, 0}, {}, Rotation, TVEVectorOrder::orderXYZ);
}

void TVELight::CalcViewMatrix() {
  const TGLMatrixf4 look = LookAtMatrix(Position, Vec3Add(Position, FLightProp->Direction), UpVector);
  TGLMatrixf4 translation = TMatrix4::Identity();
  TMatrix4::Translate(translation, {-Position.x, -Position.y, -Position.z});
  ViewMatrix = TMatrix4::Mul(translation, look);
  // The volume is rebuilt only when the matrix was marked dirty and a volume exists; the flag is
  // cleared in either case.
  if (MatrixDirty && FLightVolume) UpdateVolume();
  MatrixDirty = false;
}

TVEShaderAccess* TVELight::SetShader(TVEShaderAccess* shader) {
  // Usage counts follow the pointer: the old shader loses one and the new gains one, while setting
  // the same shader changes no count.
  if (shader != FShader) {
    TVEShaderObject::DecUsage(FShader);
    FShader = shader;
    TVEShaderObject::IncUsage(FShader);
  }
  return FShader;
}

void TVELight::SetEnabled(bool value) {
  // Enabling marks the matrix dirty so the next CalcViewMatrix rebuilds the volume; enabling or
  // disabling marks the light's layer Changed for its grid computation.
  FEnabled = value;
  if (value) MatrixDirty = true;
  if (TVEIndirectLightLayer* layer = FLightProp->IndirectLayer()) layer->Changed = true;
}

void TVELight::UpdateVisibility(TVERenderInfo& info, TVEMapSectorVisibility* sectorVisibility) {
  (void)info;
  (void)sectorVisibility;
  // The plain light counts as visible whatever the info and sectors say.
  IsVisible = true;
}

// Reads the current GL matrices and viewport, so it must run with the scene's transforms in place.
// WindowPos updates whenever projection succeeds, even off screen, but the glow is active only on
// screen.
void TVELight::UpdateGlowVisibility(TVERenderInfo& info) {
  (void)info;
  FGlowActive = false;
  if (!IsVisible) return;
  glu::TMatrixd model{}, projection{};
  glGetDoublev(GL_MODELVIEW_MATRIX, model.data());
  glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
  std::array<int, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  double x = 0, y = 0, z = 0;
  if (!glu::Project(Position.x, Position.y, Position.z, model, projection, viewport, x, y, z)) return;
  FGlow->WindowPos = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (!(x >= 0 && x < viewport[2] && y >= 0 && y < viewport[3])) return;
  GLfloat depth = 0;
  glReadPixels(static_cast<GLint>(std::lround(x)), static_cast<GLint>(std::lround(y)), 1, 1, GL_DEPTH_COMPONENT,
               GL_FLOAT, &depth);
  // The stored depth at the light's pixel is at or beyond the light's own window depth, so nothing
  // drawn lies in front of it.
  FGlowActive = depth >= z;
}

void TVELight::UpdateGlow(TVERenderInfo& info, double frameTime) {
  UpdateGlowVisibility(info);
  // Example: IntensitySpeed 5 and frameTime 0.1 give a step of 0.5, so a glow rises from 0 to 0.5
  // in one frame while visible.
  const float step = static_cast<float>(frameTime) * FGlow->IntensitySpeed;
  FGlow->Intensity += FGlowActive ? step : -step;
  // Tested before clamping, so a fading glow keeps drawing until it reaches 0: 0.2 minus 0.5 gives
  // -0.3, inactive, then clamped to 0.
  FGlowActive = FGlow->Intensity > 0;
  FGlow->Intensity = std::clamp(FGlow->Intensity, 0.0f, 1.0f);
}

// Draws in window space: an orthographic projection centred on the viewport, so subtracting half
// the viewport from WindowPos centres the quad on the light. Depth test and depth writes are off
// while drawing and turned on again afterwards, whatever they were before.
void TVELight::RenderGlow(TVERenderInfo& info) {
  TVELightGlow& glow = *FGlow;
  if (!FGlowActive || !glow.Material) return;
  TVERenderState& state = VERenderState();
  state.SetEnabled(GL_DEPTH_TEST, false);
  state.SetDepthMask(false);
  const float halfW = static_cast<float>(info.ViewPortX) / 2, halfH = static_cast<float>(info.ViewPortY) / 2;
  const TGLVectorf3 p{glow.WindowPos.x - halfW, glow.WindowPos.y - halfH, glow.WindowPos.z};
  state.SetMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, info.ViewPortX, info.ViewPortY);
  glOrtho(-halfW, halfW, -halfH, halfH, -2, 2);
  state.SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const TVECamera* camera = CurrentCamera(info);
  const TGLVectorf3 eye = camera ? camera->Position : info.CameraPosition;
  const float d = Vec3Length(Vec3Sub(eye, Position)) * glow.DistScale;
  // The sprite shrinks with distance as 1/d; a zero distance uses 1 to avoid dividing by zero.
  const float f = d > 0 ? 1 / d : 1;
  // Scales x and y with the viewport width: an 800-pixel-wide viewport gives halfW 400 and k 2; z
  // is not scaled by k.
  const float k = halfW / 200;
  const TGLVectorf3 size{glow.SizeScale.x * f * glow.SizeFactor * k, glow.SizeScale.y * f * glow.SizeFactor * k,
                         glow.SizeScale.z * f * glow.SizeFactor};
  glTranslatef(p.x, p.y, 0);
  glow.Material->Bind(nullptr, false, info.UsedTexUnits, false);
  const float i = glow.Intensity;
  const TGLVectorf4& diffuse = FLightProp->Diffuse;
  // Colour is the light's diffuse times intensity, with intensity as alpha clamped to 0..1.
  state.SetColor4f(diffuse.x * i, diffuse.y * i, diffuse.z * i, std::clamp(i, 0.0f, 1.0f));
  info.Statistics().AddImmediateBatch();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1); glVertex2f(-size.x, size.y);
  glTexCoord2f(0, 0); glVertex2f(-size.x, -size.y);
  glTexCoord2f(1, 0); glVertex2f(size.x, -size.y);
  glTexCoord2f(1, 1); glVertex2f(size.x, size.y);
  glEnd();
  glow.Material->Unbind(nullptr, false, info.UsedTexUnits, false);
  glPopMatrix();
  state.SetMatrixMode(GL_PROJECTION);
  glPopMatrix();
  state.SetMatrixMode(GL_MODELVIEW);
  state.SetEnabled(GL_DEPTH_TEST, true);
  state.SetDepthMask(true);
}

// Picks cull face and depth function by whether the camera is inside the volume. The caller's
// cullFace and depthFunc track the current state, so only changes reach GL, and they come back
// updated for the caller to restore.
void TVELightVolume::Render(TVERenderInfo& info, GLenum& cullFace, bool texCoords, GLenum& depthFunc) {
  Prepare(info);
  const bool inside = IsCameraInside(info);
  CameraOutside = !inside;
  const GLenum cull = inside ? InsideCullFace : OutsideCullFace;
  const GLenum depth = inside ? InsideDepthFunc : OutsideDepthFunc;
  TVERenderState& state = VERenderState();
  if (cull != cullFace) {
    state.SetCullFace(cull);
    cullFace = cull;
  }
  if (depth != depthFunc) {
    state.SetDepthFunc(depth);
    depthFunc = depth;
  }
  Draw(info, texCoords);
}

void TVELight::RenderVolume(TVERenderInfo& info) {
  if (!FLightVolume) return;
  // Starts from GL_BACK and GL_LEQUAL as the assumed state and restores just what the volume
  // changed.
  GLenum cull = GL_BACK, depth = GL_LEQUAL;
  FLightVolume->Render(info, cull, false, depth);
  TVERenderState& state = VERenderState();
  if (depth != GL_LEQUAL) state.SetDepthFunc(GL_LEQUAL);
  if (cull != GL_BACK) state.SetCullFace(GL_BACK);
}

void TVELight::BindLight(TVERenderInfo& info) {
  // The GL light index is the count of lights already active: with 2 active this uses GL_LIGHT2
  // and the uniform "normalFactor2". w of 1 makes the position a point.
  const std::int32_t n = info.ActiveLights;
  FLightProp->ApplyToGLLight(GL_LIGHT0 + static_cast<GLenum>(n), Vec3ToVec4(Position, 1), CurrentCamera(info));
  if (info.ActiveShader) info.ActiveShader->SetUniform1f("normalFactor" + std::to_string(n), FLightProp->NormalFactor);
}

void TVELight::UnbindLight(TVERenderInfo& info) {
  // The plain light counts no lights of its own: nothing bound below index 0.
  if (info.ActiveLights <= 0) return;
  // Disables the GL light at ActiveLights - 1, the one BindLight used when the count was one
  // lower.
  FLightProp->DisableGLLight(GL_LIGHT0 + static_cast<GLenum>(info.ActiveLights - 1));
}

void TVELight::BindLightPass(TVERenderInfo& info) {
  const TVECamera* camera = CurrentCamera(info);
  const TVELightProperties& p = *FLightProp;
  // The GL light gets a zero position; the real position reaches the shader as a uniform in view
  // space below.
  p.ApplyToGLLight(GL_LIGHT0, {0, 0, 0, 0}, camera);
  TVEShaderAccess* shader = info.ActiveShader;
  if (!shader) return;
  const float worldScale = camera ? camera->WorldScale : 1.0f;
  shader->SetUniform1f("lightSpotExponent", p.SpotExponent);
  shader->SetUniform3f("lightAttenuation", {p.ConstAttenuation, p.LinearAttenuation * worldScale, p.QuadAttenuation});
  const TGLMatrixf4 view = camera ? camera->GetViewMatrix() : info.CameraMatrix;
  TGLVectorf4 position = TMatrix4::Mul(Vec3ToVec4(Position, 1), view);
  // An orthographic shadow turns the position into a direction by setting w to 0.
  if (OrthoShadow) position.w = 0;
  shader->SetUniform4f("lightPosition", position);
  const TGLMatrixf4 rotation = camera ? camera->RotationMatrix() : TMatrix4::Identity();
  // Rotated into the camera's frame when there is a camera, otherwise unchanged;
  // lightOriginalDirection keeps the unrotated direction.
  const TGLVectorf4 direction = TMatrix4::Mul(Vec3ToVec4(p.Direction, 1), rotation);
  shader->SetUniform3f("lightDirection", {direction.x, direction.y, direction.z});
  shader->SetUniform3f("lightOriginalDirection", p.Direction);
  shader->SetUniform3f("lightDiffuse", {p.Diffuse.x, p.Diffuse.y, p.Diffuse.z});
  shader->SetUniform3f("lightSpecular", {p.Specular.x, p.Specular.y, p.Specular.z});
  shader->SetUniform1f("lightIntensity", ColorIntensity);
  shader->SetUniform1f("lightMinDistance", MinLightDist);
  shader->SetUniform1f("normalFactor", p.NormalFactor);
}

void TVELight::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  if (!element) return;
  TVEPointView::LoadFromNode(element);
  if (element.attribute("Name")) SetName(XMLAttrText(element, "Name"));
  // SetEnabled also marks the light's current layer Changed, and enabling marks the matrix dirty.
  SetEnabled(XMLAttrBool(element, "Enabled", true));
  NeedLightPass = XMLAttrBool(element, "NeedLightPass", false);
  OrthoShadow = XMLAttrBool(element, "OrthoShadow", false);
  FOnlyOneLightPass = XMLAttrBool(element, "OnlyOneLightPass", false);
  ColorIntensity = XMLAttrFloat(element, "Intensity", 1);
  const std::string shader = XMLAttrText(element, "Shader");
  // No name, or no shader library, sets a nil shader, which drops the usage of the shader held
  // before.
  SetShader(libraries.Shaders && !shader.empty() ? libraries.Shaders->Items(shader) : nullptr);
  if (auto e = element.child("LightSettings")) FLightProp->LoadFromXML(e, libraries.IndirectLayers);
  if (auto e = element.child("Glow")) FGlow->LoadFromXML(e, libraries.Materials);
  const TVEXMLElement depth = element.child("DepthMapMode");
  DepthUsePoly = XMLAttrBool(depth, "UsePolyOffset", false);
  if (auto e = depth.child("PolyOffset")) DepthPolyOff = XMLReadVec2(e, "x", "y");
  MinLightDist = XMLAttrFloat(element, "MinLightDistance", 0);
}

void TVELight::SaveToXML(TVEXMLElement element) const {
  // OrthoShadow and MinLightDistance are written only when not at their defaults; LoadFromXML
  // reads their absence as false and 0.
  XMLSetAttr(element, "Type", GetXMLTypeName());
  XMLSetAttr(element, "Name", Name());
  TVEPointView::SaveToNode(element);
  XMLSetAttr(element, "Enabled", BoolToText(FEnabled));
  XMLSetAttr(element, "NeedLightPass", BoolToText(NeedLightPass));
  if (OrthoShadow) XMLSetAttr(element, "OrthoShadow", BoolToText(true));
  SetFloat(element, "Intensity", ColorIntensity, 8);
  if (FShader) XMLSetAttr(element, "Shader", FShader->Name());
  FLightProp->SaveToXML(element.append_child("LightSettings"));
  FGlow->SaveToXML(element.append_child("Glow"));
  TVEXMLElement depth = element.append_child("DepthMapMode");
  XMLSetAttr(depth, "UsePolyOffset", BoolToText(DepthUsePoly));
  XMLWriteVec2(DepthPolyOff, depth.append_child("PolyOffset"), "x", "y");
  if (MinLightDist != 0) SetFloat(element, "MinLightDistance", MinLightDist, 3);
}

// ---- library

int TVELightLib::Add(std::unique_ptr<TVELight> light) {
  // A null light gives -1; otherwise the index of the new last item.
  if (!light) return -1;
  FItems.push_back(std::move(light));
  return static_cast<int>(FItems.size()) - 1;
}

int TVELightLib::Add(std::string_view name, std::unique_ptr<TVELight>& light) {
  // A name already in the library gives -1 and leaves the light with the caller, since it is
  // passed by reference; on success it is moved in and the caller's pointer becomes null.
  if (!light || IndexOf(name) >= 0) return -1;
  light->SetName(name);
  return Add(std::move(light));
}

bool TVELightLib::Delete(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  // Moved out before the erase, so the light is destroyed at scope end, once the list no longer
  // holds it; its destructor takes it out of its layers.
  std::unique_ptr<TVELight> gone = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return true;
}

void TVELightLib::Clear() {
  for (std::int32_t i = GetCount() - 1; i >= 0; --i) Delete(i);
}

TVELight* TVELightLib::GetItemI(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return FItems[static_cast<std::size_t>(index)].get();
}

std::int32_t TVELightLib::IndexOf(std::string_view name) const { return IndexOfComponentByName(name, FItems); }

std::int32_t TVELightLib::IndexOf(const TVELight* light) const {
  // Searches from the end; -1 when the light is absent.
  for (std::int32_t i = GetCount() - 1; i >= 0; --i)
    if (FItems[static_cast<std::size_t>(i)].get() == light) return i;
  return -1;
}

bool TVELightLib::Move(std::int32_t curIndex, std::int32_t newIndex) {
  // Both indices are checked against the count before removal. Example: Move(0, 2) on [a, b, c]
  // erases a to give [b, c], then inserts it at 2, giving [b, c, a].
  if (curIndex < 0 || curIndex >= GetCount() || newIndex < 0 || newIndex >= GetCount()) return false;
  std::unique_ptr<TVELight> item = std::move(FItems[static_cast<std::size_t>(curIndex)]);
  FItems.erase(FItems.begin() + curIndex);
  FItems.insert(FItems.begin() + newIndex, std::move(item));
  return true;
}

}  // namespace vesk
