/*
 * Builds a spot light's volume, a four-sided pyramid from the light's position along its
 * direction, and draws its 18 vertices either from a vertex buffer or in immediate mode. The
 * vertex buffer is made lazily on the first draw while a context is current. Rebuild must run
 * before Draw, IsCameraInside or EnableClipPlanes, because Corners, Apex and Planes come only from
 * it. TVELightShaft owns one such volume and a usage-counted shader, loads and saves its settings
 * as XML, and renders by rebuilding and drawing a stack of slices whose cone angle grows up to the
 * light's DepthFOV.
 */
#include "Engine/engine/VELightVolume.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Engine/view/VECamera.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/renderer/VEGL.h"
#include "Engine/renderer/VEOpenGL.h"
#include "Engine/context/VERenderInfo.h"
#include "Engine/shading/VEShader.h"
#include "Engine/shading/VEShaderLib.h"
#include "Engine/shading/VETexture.h"
#include "Engine/shading/VETextureData.h"
#include "Engine/services/VEServiceXML.h"
#include "Engine/foundation/util/VELogger.h"
#include "Engine/foundation/util/VEStrings.h"

namespace vesk {

namespace {

// The vertex stride and the offsets in Draw assume TexCoord sits at offset 0 and Position follows
// it with no padding; the texture pointer is passed as a null offset for that reason.
static_assert(sizeof(TVESpotLightVolume::TRow) == 5 * sizeof(float), "rows are five packed floats");

// Through three points, the normal of unit length so the plane gives true
// distances; inside is on the normal's side.
TGLVectord4 VolumePlane(const TGLVectorf3& p0, const TGLVectorf3& p1, const TGLVectorf3& p2) {
  // The normal is (p0-p1) x (p2-p1). For example, p0=(1,0,0), p1=(0,0,0) and p2=(0,1,0) give
  // (0,0,1) and w=0, so +z is inside.
  const double ax = p0.x - p1.x, ay = p0.y - p1.y, az = p0.z - p1.z;
  const double bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
  double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Collinear points give a zero normal, which is left unscaled; that plane then reports distance
  // 0 for every point.
  if (length > 0) {
    nx /= length;
    ny /= length;
    nz /= length;
  }
  return {nx, ny, nz, -(nx * p0.x + ny * p0.y + nz * p0.z)};
}

// Falls back to the render info's camera position when no camera is current for this render.
TGLVectorf3 ShaftCameraPosition(const TVERenderInfo& info) {
  const TVECamera* camera = TVELight::CurrentCamera(info);
  return camera ? camera->Position : info.CameraPosition;
}

}  // namespace

// ---- spot light volume

TVESpotLightVolume::TVESpotLightVolume(TVEDynamicSpotLight* light) : FLight(light) {}

TVESpotLightVolume::~TVESpotLightVolume() {
  // The buffer is deleted through the share group recorded when Draw generated it.
  TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::Buffer, FBuffer);
}

void TVESpotLightVolume::SetUseVBO(bool value) {
  if (value == FUseVBO) return;
  FUseVBO = value;
  // Turning VBO use off frees the buffer and zeroes FBuffer so Draw falls back to immediate mode.
  // Turning it on makes no buffer here; Draw makes it.
  if (!value && FBuffer) {
    TVEEGLContext::DeleteObject(FShareGroup, TVEGLObjectKind::Buffer, FBuffer);
    FBuffer = 0;
  }
}

std::array<TVESpotLightVolume::TRow, TVESpotLightVolume::kRowCount> TVESpotLightVolume::Rows() const {
  const TGLVectorf3 &c0 = Corners[0], &c1 = Corners[1], &c2 = Corners[2], &c3 = Corners[3];
  const TGLVectorf2 tip{1, 0.5f}, mid{0.5f, 0.5f};
  // There are four side triangles, with texture u=0 at the base corners and (1, 0.5) at the apex,
  // then two base triangles all at (0.5, 0.5). Six triangles times three vertices is kRowCount.
  return {{{{0, 0}, c0}, {{0, 1}, c1}, {tip, Apex},
           {{0, 0}, c0}, {tip, Apex}, {{0, 1}, c3},
           {tip, Apex}, {{0, 1}, c2}, {{0, 0}, c3},
           {tip, Apex}, {{0, 1}, c1}, {{0, 0}, c2},
           {mid, c0}, {mid, c3}, {mid, c2},
           {mid, c2}, {mid, c1}, {mid, c0}}};
}

void TVESpotLightVolume::WriteBuffer() {
  const auto rows = Rows();
  glBindBuffer(GL_ARRAY_BUFFER, FBuffer);
  // The data is marked dynamic because Rebuild rewrites the whole array whenever the buffer
  // exists. Unbinding afterwards keeps later client-array draws from reading this buffer.
  glBufferData(GL_ARRAY_BUFFER, sizeof(rows), rows.data(), GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TVESpotLightVolume::Rebuild(const TGLVectorf2& s) {
  const TVELightProperties& p = FLight->LightProp();
  // An override above zero wins over the light's own values. Any value of zero or below, such as
  // the -1 that SetUniforms sets, falls back to the light.
  const double a = ConeAngleOverride > 0 ? ConeAngleOverride : FLight->DepthFOV;
  const float length = LengthOverride > 0 ? LengthOverride : p.LinearAttenuation;
  // This is the tangent of half the cone angle given in degrees. For example, 90 degrees gives
  // pi/4 and t=1.
  const float t = static_cast<float>(std::tan(a / 180 * std::numbers::pi * 0.5));
  const TGLVectorf3 axis = Vec3Scale(p.Direction, length);
  const TGLVectorf3 side = Vec3Cross(p.Direction, FLight->UpVector);
  const auto corner = [&](float u, float v) {
    // s.y scales the offset along UpVector and s.x scales it along side. With t=1, length 10 and
    // s=(1,1), each corner lies 10 units up or down and 10 units sideways from the point 10 units
    // along the axis.
    const TGLVectorf3 offset = Vec3Add(Vec3Scale(FLight->UpVector, t * u), Vec3Scale(side, t * v));
    return Vec3Add(Vec3Add(FLight->Position, axis), Vec3Scale(offset, length));
  };
  Corners[0] = corner(s.y, -s.x);
  Corners[1] = corner(-s.y, -s.x);
  Corners[2] = corner(-s.y, s.x);
  Corners[3] = corner(s.y, s.x);
  Apex = FLight->Position;
  Planes[0] = VolumePlane(Corners[0], Corners[1], Apex);
  Planes[1] = VolumePlane(Corners[0], Apex, Corners[3]);
  Planes[2] = VolumePlane(Corners[3], Apex, Corners[2]);
  Planes[3] = VolumePlane(Apex, Corners[1], Corners[2]);
  Planes[4] = VolumePlane(Corners[1], Corners[0], Corners[3]);
  // Only an existing buffer is refreshed; before the first VBO draw the vertices are produced on
  // demand by Rows.
  if (FBuffer) WriteBuffer();
}

void TVESpotLightVolume::Draw(TVERenderInfo& info, bool texCoords) {
  // GL buffer names need a current context, so the buffer is generated here on first use, and the
  // share group is recorded for later deletion.
  if (FUseVBO && !FBuffer) {
    glGenBuffers(1, &FBuffer);
    FShareGroup = TVEEGLContext::CurrentShareGroup();
    WriteBuffer();
  }
  if (FBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, FBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TRow), reinterpret_cast<const void*>(offsetof(TRow, Position)));
    // The VBO path sends texture coordinates per TexCoordFlag; the immediate path below uses the
    // texCoords argument instead.
    if (TexCoordFlag) {
      glClientActiveTexture(GL_TEXTURE0);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, sizeof(TRow), nullptr);
    }
    glDrawArrays(GL_TRIANGLES, 0, kRowCount);
    if (TexCoordFlag) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Returning here keeps the immediate-mode batch below from drawing the volume a second time.
    return;
  }
  info.Statistics().AddImmediateBatch();
  glBegin(GL_TRIANGLES);
  for (const TRow& row : Rows()) {
    if (texCoords) glMultiTexCoord2f(GL_TEXTURE0, row.TexCoord.x, row.TexCoord.y);
    glVertex3f(row.Position.x, row.Position.y, row.Position.z);
  }
  glEnd();
}

bool TVESpotLightVolume::IsCameraInside(TVERenderInfo& info) {
  const TGLVectorf3 camera = ShaftCameraPosition(info);
  // NearestOutside starts at the distance to the apex and shrinks to the smallest amount by which
  // the camera lies outside any plane. FarthestOutside keeps the largest such amount.
  NearestOutside = Vec3Distance(camera, FLight->Position);
  FarthestOutside = 0;
  // The camera still counts as inside when it lies at most this far outside a plane. For example,
  // MinZValue 0.1 and NearFactor 2 give 0.2, so d=-0.15 stays inside.
  const double margin = info.MinZValue * NearFactor;
  bool inside = true;
  for (const TGLVectord4& plane : Planes) {
    const double d = plane.x * camera.x + plane.y * camera.y + plane.z * camera.z + plane.w;
    if (d < 0) {
      NearestOutside = std::min(NearestOutside, static_cast<float>(-d));
      FarthestOutside = std::max(FarthestOutside, static_cast<float>(-d));
    }
    if (d < -margin) inside = false;
  }
  return inside;
}

void TVESpotLightVolume::EnableClipPlanes() {
  for (int i = 0; i < 5; ++i) {
    const GLenum plane = GL_CLIP_PLANE0 + static_cast<GLenum>(i);
    VERenderState().SetEnabled(plane, true);
    // The four doubles of the plane are read contiguously from x. glClipPlane transforms the
    // equation by the modelview matrix current at this call, so that matrix decides which space
    // these planes are read in.
    gl::ClipPlane(plane, &Planes[static_cast<std::size_t>(i)].x);
  }
}

void TVESpotLightVolume::DisableClipPlanes() {
  for (int i = 0; i < 5; ++i) VERenderState().SetEnabled(GL_CLIP_PLANE0 + static_cast<GLenum>(i), false);
}

// ---- light shaft

TVELightShaft::TVELightShaft(TVEDynamicSpotLight* light) : FLight(light), FVolume(light) {
  // The shaft's volume uses a tighter inside margin than the default of 2, a less-or-equal depth
  // test, front-face culling when inside, and texture coordinates in its buffer draws.
  FVolume.NearFactor = 0.2f;
  FVolume.InsideDepthFunc = GL_LEQUAL;
  FVolume.InsideCullFace = GL_FRONT;
  FVolume.TexCoordFlag = true;
}

// The shader's usage stays, as with the light's own shader: the engine data
// frees its shaders before its lights.
TVELightShaft::~TVELightShaft() = default;

TVEShaderAccess* TVELightShaft::SetShader(TVEShaderAccess* shader) {
  // Assigning the same shader again is a no-op, so its usage count does not change. Otherwise the
  // old shader is released before the new one is counted.
  if (shader != FShader) {
    TVEShaderObject::DecUsage(FShader);
    FShader = shader;
    TVEShaderObject::IncUsage(FShader);
  }
  return FShader;
}

void TVELightShaft::LoadFromXML(const TVEXMLElement& element, const TVELightLibraries& libraries) {
  // A null element leaves every field as it was.
  if (!element) return;
  Enabled = XMLAttrBool(element, "Enabled", false);
  Intensity = XMLAttrFloat(element, "Intensity", 0.5f);
  Length = XMLAttrFloat(element, "Length", 5);
  StartLength = XMLAttrFloat(element, "StartLength", 0);
  const std::string shader = XMLAttrText(element, "Shader");
  // A missing library or an empty name clears the shader.
  SetShader(libraries.Shaders && !shader.empty() ? libraries.Shaders->Items(shader) : nullptr);
  const std::string noise = XMLAttrText(element, "Noise");
  NoiseTexture = libraries.Textures && !noise.empty() ? libraries.Textures->GetItemN(noise) : nullptr;
  const std::int64_t quality = XMLAttrInt(element, "Quality", 50);
  if (quality > kMaxParts) {
    VEEventLog().Warning("TVELightShaft", "Light shaft Quality " + std::to_string(quality) + " is more than " +
                                              std::to_string(kMaxParts) + " slices; using " +
                                              std::to_string(kMaxParts));
  }
  // Values above kMaxParts are capped, so 5000 becomes 1024. The lower bound only makes the cast
  // fit: zero or negative values are kept, PartsAt returns them, and Render then draws nothing.
  NumRenderingParts = static_cast<std::int32_t>(std::clamp<std::int64_t>(quality, INT32_MIN, kMaxParts));
  // A missing "lod" or "Scale" child keeps the current value.
  if (const TVEXMLElement lod = element.child("lod")) LoDScale = XMLAttrFloat(lod, "Scale", 0.5f);
  if (const TVEXMLElement scale = element.child("Scale")) Scale = XMLReadVec2(scale, "x", "y");
}

void TVELightShaft::SaveToXML(TVEXMLElement element) const {
  // The optional attributes are written only when they differ from LoadFromXML's defaults of
  // false, 0 and (1,1). "lod" is always appended.
  if (Enabled) XMLSetAttr(element, "Enabled", BoolToText(true));
  XMLSetAttr(element, "Intensity", TVEConverter::FloatToText(Intensity, 8));
  XMLSetAttr(element, "Length", TVEConverter::FloatToText(Length, 8));
  if (StartLength != 0) XMLSetAttr(element, "StartLength", TVEConverter::FloatToText(StartLength, 8));
  if (FShader) XMLSetAttr(element, "Shader", FShader->Name());
  if (NoiseTexture) XMLSetAttr(element, "Noise", NoiseTexture->Name());
  XMLSetAttr(element, "Quality", TVEConverter::IntToText(NumRenderingParts));
  TVEXMLElement lod = element.append_child("lod");
  XMLSetAttr(lod, "Scale", TVEConverter::FloatToText(LoDScale, 8));
  if (Scale.x != 1 || Scale.y != 1) XMLWriteVec2(Scale, element.append_child("Scale"), "x", "y");
}

void TVELightShaft::SetUniforms() {
  // Resetting the overrides makes the next Rebuild use the light's own cone angle and length
  // instead of the last slice's values from Render.
  FVolume.ConeAngleOverride = -1;
  FVolume.LengthOverride = -1;
  if (!FShader) return;
  FShader->SetUniform1f("lightScatteringLength", Length);
  FShader->SetUniform1f("lightScatteringStartLength", StartLength);
  if (FLight) FShader->SetUniform1f("lightScatteringMinDistance", FLight->MinLightDist);
}

std::int32_t TVELightShaft::PartsAt(float distance) const {
  const std::int32_t all = NumRenderingParts;
  const double scaled = static_cast<double>(distance) * LoDScale;
  // Zero or negative distances, a non-positive or NaN scaled value, or fewer than one part all
  // return NumRenderingParts unchanged.
  if (distance <= 0 || !(scaled > 0) || all < 1) return all;
  // The slice count falls with the square root of the distance. For example, 50 parts with
  // LoDScale 0.5 give 25 slices at distance 8, and 50 at distance 2. At distance 0.5 the result is
  // 100, which is clamped to 50.
  const double parts = std::round(all / std::sqrt(scaled));
  return static_cast<std::int32_t>(std::clamp(parts, 1.0, static_cast<double>(all)));
}

std::int32_t TVELightShaft::Render(TVERenderInfo& info, float distance) {
  const std::int32_t parts = PartsAt(distance);
  if (parts <= 0) return 0;
  if (FShader) {
    // The intensity is split across the slices. For example, Intensity 1 over 4 slices gives 0.25
    // per slice.
    FShader->SetUniform1f("lightScatteringIntensity", Intensity / static_cast<float>(parts));
    const TVECamera* camera = TVELight::CurrentCamera(info);
    FShader->SetUniform3f("cameraDirection", camera ? camera->GetDirection() : TGLVectorf3{0, 0, -1});
  }
  GLenum cull = GL_BACK, depth = GL_LEQUAL;
  const TGLVectorf2 scale{FLight->VolumeScale.x * Scale.x, FLight->VolumeScale.y * Scale.y};
  for (std::int32_t i = 1; i <= parts; ++i) {
    // Slice i of parts has cone angle DepthFOV*i/parts. For example, 60 degrees over 4 slices
    // gives 15, 30, 45 and 60.
    FVolume.ConeAngleOverride = static_cast<float>(FLight->DepthFOV * i / parts);
    FVolume.Rebuild(scale);
    FVolume.LengthOverride = 128;
    FVolume.Render(info, cull, false, depth);
  }
  TVERenderState& state = VERenderState();
  // cull and depth are passed to each slice's Render. The defaults are restored only if the slices
  // left them different from GL_BACK and GL_LEQUAL.
  if (depth != GL_LEQUAL) state.SetDepthFunc(GL_LEQUAL);
  if (cull != GL_BACK) state.SetCullFace(GL_BACK);
  return parts;
}

}  // namespace vesk
