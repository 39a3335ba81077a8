// "Vesk.System.Render": lights, light settings, light shafts and volumetric
// data. The indirect light classes join through IndirectTable.
#include <cstdint>
#include <memory>
#include <string>

#include "Engine/renderer/VEDynamicLight.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/renderer/VELightVolume.h"
#include "Engine/renderer/VEVolumetricData.h"
#include "Engine/services/VELight.h"
#include "Engine/script/VeskRenderWorldRows.h"
#include "Engine/script/VeskScriptApiTypes.h"

namespace vesk {

namespace VeskRenderClasses {
// Light takes PointView, from the module's geometry family, as its parent; DynamicLight is under
// Light, and the spot and point lights are under DynamicLight, which the class lookup below
// follows.
const TQelNativeClass Light{"TVELight", &PointView};
const TQelNativeClass LightProperties{"TVELightProperties", &QelHostClasses::Object};
const TQelNativeClass DynamicLight{"TVEDynamicLight", &Light};
const TQelNativeClass LightShaft{"TVELightShaft", &QelHostClasses::Object};
const TQelNativeClass DynamicSpotLight{"TVEDynamicSpotLight", &DynamicLight};
const TQelNativeClass DynamicPointLight{"TVEDynamicPointLight", &DynamicLight};
// The library, the light settings, the light shaft and both volumetric classes take the plain host
// object class, so none of them is a PointView.
const TQelNativeClass LightLib{"TVELightLib", &QelHostClasses::Object};
const TQelNativeClass VolumetricData{"TVEVolumetricData", &QelHostClasses::Object};
const TQelNativeClass VolumetricLightData{"TVEVolumetricLightData", &QelHostClasses::Object};
}  // namespace VeskRenderClasses

VX_RENDER_HOST_TYPE(TVELight, Light)
VX_RENDER_HOST_TYPE(TVELightProperties, LightProperties)
VX_RENDER_HOST_TYPE(TVEDynamicLight, DynamicLight)
VX_RENDER_HOST_TYPE(TVELightShaft, LightShaft)
VX_RENDER_HOST_TYPE(TVEDynamicSpotLight, DynamicSpotLight)
VX_RENDER_HOST_TYPE(TVEDynamicPointLight, DynamicPointLight)
VX_RENDER_HOST_TYPE(TVELightLib, LightLib)
VX_RENDER_HOST_TYPE(TVEVolumetricData, VolumetricData)
VX_RENDER_HOST_TYPE(TVEVolumetricLightData, VolumetricLightData)

// A light read from a library or a setting presents as its own class.
template <>
struct render_row::TDynamicClass<TVELight> {
  // Tests run from the most derived class down: spot and point lights are also dynamic lights, so
  // checking TVEDynamicLight first would present them as the plain dynamic class. Anything
  // matching none of the three, a null pointer included since dynamic_cast of null yields null,
  // presents as Light.
  static const TQelNativeClass& Of(const TVELight* l) {
    namespace C = VeskRenderClasses;
    if (dynamic_cast<const TVEDynamicSpotLight*>(l)) return C::DynamicSpotLight;
    if (dynamic_cast<const TVEDynamicPointLight*>(l)) return C::DynamicPointLight;
    if (dynamic_cast<const TVEDynamicLight*>(l)) return C::DynamicLight;
    return C::Light;
  }
};

namespace veskScriptApiRenderer {

namespace {

using namespace world_row;
using FTexture = TVeskWorldForeign<VeskRenderClasses::Texture, TVETexture>;
using FTextureData = TVeskWorldForeign<VeskRenderClasses::TextureData, TVETextureData>;
using FShader = TVeskWorldForeign<VeskRenderClasses::ShaderAccess, TVEShaderAccess>;
using FRenderPass = TVeskWorldForeign<VeskRenderClasses::RenderPass, TVERenderPass>;
using FFrustum = TVeskWorldForeign<VeskApiClasses::Frustum, TVEFrustum>;

// Light settings -------------------------------------------------------------------------

namespace props {
using LP = TVELightProperties;
// Builds the settings from the light the script passes as a handle, wraps them in a kept object
// whose HostClass is set to LightProperties so the script sees that class, and returns the handle
// KeepHostObject gives for it.
U32 New(D& d, U32 light) {
  auto o = std::make_shared<TVeskKept<LP>>(VeskObject<TVELight>(d, light, true));
  o->HostClass = &VeskRenderClasses::LightProperties;
  return d.KeepHostObject(std::move(o));
}
// Hands the script a raw pointer to the held data; the settings keep ownership of it.
TVEVolumetricLightData* IndirectLightData(LP& p) { return p.IndirectLightData.get(); }
// The settings own their data: the script's goes over to them (EInvalidPointer
// for data another owner holds); the data they held is freed.
void SetIndirectLightData(D& d, U32 self, U32 data) {
  LP& p = *VeskObject<LP>(d, self);
  // Storing the data the settings already hold does nothing. Without this check the same object
  // would be taken from the script a second time, and the assignment would free the very object
  // just installed. A nil handle skips the lookup, and the next line clears the field.
  if (data && VeskObject<TVEVolumetricLightData>(d, data) == p.IndirectLightData.get()) return;
  p.IndirectLightData = data ? VeskTakeOwned<TVEVolumetricLightData>(d, data) : nullptr;
}
}  // namespace props

// Lights -----------------------------------------------------------------------------------

namespace light {
using L = TVELight;
// Host pointers from other families are recast to TVeskWorldForeign types, so each binds as the
// class another source registers (ShaderAccess, Texture, RenderPass, Frustum) without a second
// host-type specialisation of the real type here.
FShader* LightShaftShader(L& l) { return In<FShader>(l.GetLightShaftShader()); }
FShader* Shader(L& l) { return In<FShader>(l.Shader()); }
// Out recasts the script's object back to the host type before the light stores it.
void SetShader(L& l, FShader* s) { l.SetShader(Out(s)); }
bool Enabled(L& l) { return l.Enabled(); }
void SetEnabled(L& l, bool v) { l.SetEnabled(v); }
bool RenderVisible(L& l, I32 pass) { return l.GetRenderPassVisible(pass); }
TVELightProperties* LightProp(L& l) { return &l.LightProp(); }
FFrustum* Frustum(L& l, I32 i) { return In<FFrustum>(l.GetFrustum(i)); }

using DL = TVEDynamicLight;
FRenderPass* DepthPass(DL& l) { return In<FRenderPass>(l.DepthPass); }
// A light that owns its depth pass frees it: the script may not put another
// owner's pass in its place, nor make the light own a pass it was handed.
void SetDepthPass(DL& l, FRenderPass* p) {
  // While the light owns its pass, the only value accepted is the pass it already has; when it
  // owns none, any pass or nil is stored. Example: owning pass P, setting P passes, while setting
  // Q or nil throws.
  if (l.OwnsRenderPass && Out(p) != l.DepthPass) throw EVEException("The light owns its depth pass");
  l.SetDepthPass(Out(p));
}
void SetOwnsRenderPass(DL& l, bool v) {
  // Setting false always passes; setting true passes only when the flag is already true, so a
  // script can clear the flag but never raise it.
  if (v && !l.OwnsRenderPass) throw EVEException("The light cannot take over its depth pass");
  l.OwnsRenderPass = v;
}
void SetDepthTexSize(DL& l, I32 v) { l.SetDepthTexSize(v); }

using LS = TVELightShaft;
FShader* ShaftShader(LS& s) { return In<FShader>(s.Shader()); }
void SetShaftShader(LS& s, FShader* v) { s.SetShader(Out(v)); }
FTexture* NoiseTexture(LS& s) { return In<FTexture>(s.NoiseTexture); }
void SetNoiseTexture(LS& s, FTexture* t) { s.NoiseTexture = Out(t); }

using SL = TVEDynamicSpotLight;
// Returns a pointer to the shaft the spot light gives by reference, not a new object.
TVELightShaft* Shaft(SL& l) { return &l.LightShaft(); }
FTexture* DepthTexture(SL& l) { return In<FTexture>(l.DepthTexture()); }
FMaterial* SpotTexture(SL& l) { return In<FMaterial>(l.SpotTexture); }
void SetSpotTexture(SL& l, FMaterial* m) { l.SpotTexture = Out(m); }

using PL = TVEDynamicPointLight;
// The six faces only: the host's array has no more.
TVEDynamicSpotLight* SpotLights(PL& l, I32 face) {
  // Both ends are checked before the host array is read: -1 and kFaceCount each throw ERangeError
  // with the index in the message, as in "Face index out of range (-1)".
  if (face < 0 || face >= PL::kFaceCount) throw ERangeError("Face index out of range (" + std::to_string(face) + ")");
  return &l.SpotLights(face);
}
FMaterial* PointSpotTexture(PL& l) { return In<FMaterial>(l.SpotTexture()); }
void SetPointSpotTexture(PL& l, FMaterial* m) { l.SetSpotTexture(Out(m)); }

using LL = TVELightLib;
void Clear(LL& l) { l.Clear(); }
I32 Add0(D& d, U32 self, U32 item) {
  LL& l = *VeskObject<LL>(d, self);
  // A light the library already lists returns its existing index and is not taken again; otherwise
  // VeskTakeOwned moves it from the script into the library, and Add returns the new index.
  // Looking it up first keeps one library from owning the same light twice.
  if (const I32 i = l.IndexOf(VeskObject<L>(d, item)); i >= 0) return i;
  return l.Add(VeskTakeOwned<L>(d, item));
}
// A name the library holds leaves the light with the script.
I32 Add1(D& d, U32 self, std::u16string name, U32 item) {
  LL& l = *VeskObject<LL>(d, self);
  if (const I32 i = l.IndexOf(VeskObject<L>(d, item)); i >= 0) return i;
  std::unique_ptr<L> owned = VeskTakeOwned<L>(d, item);
  const I32 i = l.Add(EncodeUTF8(name), owned);
  // Add receives the owner by reference and takes it only when it accepts the light. If the
  // pointer is still set afterwards, VeskGiveBack returns the light to the script's handle, so it
  // is not freed when owned goes out of scope.
  if (owned) VeskGiveBack(d, item, std::move(owned));
  return i;
}
bool Delete0(LL& l, I32 i) { return l.Delete(i); }
bool Delete1(LL& l, std::string name) { return l.Delete(name); }
bool Move(LL& l, I32 from, I32 to) { return l.Move(from, to); }
I32 IndexOf0(LL& l, std::string name) { return l.IndexOf(name); }
I32 IndexOf1(LL& l, const L* light) { return l.IndexOf(light); }
// Items and ItemByIndex return TVELight pointers, which present as their own class through the
// TDynamicClass specialisation above.
L* Items(LL& l, std::string name) { return l.GetItemN(name); }
L* ItemByIndex(LL& l, I32 i) { return l.GetItemI(i); }
I32 Count(LL& l) { return l.Count(); }
}  // namespace light

// Volumetric data ----------------------------------------------------------------------

namespace volume {
using VD = TVEVolumetricData;
// Narrows the host's flat index to a script integer.
I32 IndexToArray(VD& v, I32 x, I32 y, I32 z) { return static_cast<I32>(v.IndexToArray(x, y, z)); }
void ArrayToIndex(VD& v, I32 index, I32& x, I32& y, I32& z) {
  // The host returns the coordinate triple, which is copied into the three reference parameters.
  const TGLVectori3 c = v.ArrayToIndex(index);
  x = c.x;
  y = c.y;
  z = c.z;
}
void Clear(VD& v) { v.Clear(); }
void Initialize(VD& v, I32 w, I32 h, I32 dd) { v.Initialize(w, h, dd); }
// There are three overloads: another whole grid, or one cell with a three-component or
// four-component value. The table binds them as Increase[0] to Increase[2].
void Increase0(VD& v, const VD& other) { v.Increase(other); }
void Increase1(VD& v, I32 x, I32 y, I32 z, V3 value) { v.Increase(x, y, z, value); }
void Increase2(VD& v, I32 x, I32 y, I32 z, V4 value) { v.Increase(x, y, z, value); }
void MakeZero(VD& v, bool build, bool data) { v.MakeZero(build, data); }
void BuildData(VD& v, bool withWeight, float offset, float scale) { v.BuildData(withWeight, offset, scale); }
bool RenderToTexture(VD& v, FTextureData& t) {
  // A current render context is required before any texture work; the TVeskWorldForeign texture
  // data is recast to the host type and passed by reference.
  VeskRequireRenderContext();
  return v.RenderToTexture(*Out(&t));
}
bool IsValid(VD& v, I32 x, I32 y, I32 z) { return v.IsValid(x, y, z); }
V4 Data(VD& v, I32 x, I32 y, I32 z) { return v.GetData(x, y, z); }
void SetData(VD& v, I32 x, I32 y, I32 z, V4 value) { v.SetData(x, y, z, value); }
V3 Size3f(VD& v) { return v.GetSize3f(); }
// The template argument picks the axis: the rows bind 0 as GetWidth, 1 as GetHeight, 2 as GetDepth
// and 3 as GetLength, each narrowed to a script integer.
template <int I>
I32 Dimension(VD& v) {
  return static_cast<I32>(v.GetDimension(I));
}

using VL = TVEVolumetricLightData;
void LightClear(VL& v) { v.Clear(); }
void LightInitialize(VL& v, I32 w, I32 h, I32 dd) { v.Initialize(w, h, dd); }
void CheckAttrSize(VL& v) { v.CheckAttrSize(); }
// Light data has no index mapping of its own here; it uses its colour grid's.
void LightArrayToIndex(VL& v, I32 index, I32& x, I32& y, I32& z) { ArrayToIndex(v.Color(), index, x, y, z); }
// Scripts give the colour first; the host takes the normal first.
void LightIncrease0(VL& v, I32 x, I32 y, I32 z, V3 color, V3 normal) { v.Increase(x, y, z, normal, color); }
void LightIncrease1(VL& v, const VL& other) { v.Increase(other); }
// Color and Normal expose the grids inside the light data by pointer, not as copies.
VD* Color(VL& v) { return &v.Color(); }
VD* Normal(VL& v) { return &v.Normal(); }
V3 LightSize3f(VL& v) { return v.GetSize3f(); }
template <int I>
I32 LightDimension(VL& v) {
  // Dimensions come from the colour grid alone, the same grid LightArrayToIndex uses.
  return static_cast<I32>(v.Color().GetDimension(I));
}
}  // namespace volume


using LP = TVELightProperties;
using L = TVELight;
using DL = TVEDynamicLight;
using LS = TVELightShaft;
using SL = TVEDynamicSpotLight;
using PL = TVEDynamicPointLight;
using VD = TVEVolumetricData;
using VL = TVEVolumetricLightData;

// There is one row per script member: the name is the interface name, with | marking property
// accessors and [n] the overload, matching the 0, 1 and 2 suffixes of the functions above (Add[1]
// is Add1). Rows wrapped in VeskNative take the execution data and raw handles (New,
// SetIndirectLightData, Add0, Add1), the ones where ownership moves between script and host.
const TQelMethodRow kLightRows[] = {
    // TVELightProperties (IndirectLayer joins with the indirect light classes)
    {u"TVELightProperties.Create[0]", K::Constructor, &VeskNative<&props::New>},
    VeskMember<&LP::Assign>(u"TVELightProperties.Assign[0]"),
    VX_FIELD(TVELightProperties, Ambient),
    VX_FIELD(TVELightProperties, Diffuse),
    VX_FIELD(TVELightProperties, Specular),
    VX_FIELD(TVELightProperties, Direction),
    VX_FIELD(TVELightProperties, SpotExponent),
    VX_FIELD(TVELightProperties, SpotCutoff),
    VX_FIELD(TVELightProperties, ConstAttenuation),
    VX_FIELD(TVELightProperties, LinearAttenuation),
    VX_FIELD(TVELightProperties, QuadAttenuation),
    VX_FIELD(TVELightProperties, NormalFactor),
    VX_FIELD(TVELightProperties, IndirectAttenuation),
    VX_FIELD(TVELightProperties, IndirectColorScale),
    VX_FIELD(TVELightProperties, IndirectProbes),
    VX_FIELD(TVELightProperties, IndirectProbeScale),
    VX_ROW(&props::IndirectLightData, "TVELightProperties.|GetIndirectLightData[0]", K::FieldRead),
    {u"TVELightProperties.|SetIndirectLightData[0]", K::FieldWrite, &VeskNative<&props::SetIndirectLightData>},
    // TVELight
    VeskMember<&L::CalcViewMatrix>(u"TVELight.CalcViewMatrix[0]", K::VirtualCall),
    VeskMember<&L::CalcLightVectors>(u"TVELight.CalcLightVectors[0]"),
    VX_ROW(&light::LightShaftShader, "TVELight.GetLightShaftShader[0]", K::VirtualCall),
    VX_FIELD(TVELight, IsVisible),
    VX_FIELD(TVELight, MinLightDist),
    VX_FIELD(TVELight, NeedUpdate),
    VX_ROW(&light::Shader, "TVELight.|GetShader[0]", K::FieldRead),
    VX_ROW(&light::SetShader, "TVELight.|SetShader[0]", K::Forward),
    VX_FIELD(TVELight, NeedLightPass),
    VX_ROW(&light::Enabled, "TVELight.|GetEnabled[0]", K::FieldRead),
    VX_ROW(&light::SetEnabled, "TVELight.|SetEnabled[0]", K::VirtualCall),
    VX_FIELD(TVELight, LightPasses),
    VX_FIELD(TVELight, UseClipPlane),
    VX_FIELD(TVELight, ColorIntensity),
    VX_FIELD(TVELight, OrthoShadow),
    VX_FIELD(TVELight, DepthUsePoly),
    VX_FIELD(TVELight, DepthPolyOff),
    VX_ROW(&light::RenderVisible, "TVELight.|GetIsRenderVisible[0]", K::VirtualCall),
    VX_ROW(&light::LightProp, "TVELight.|GetLightProp[0]", K::FieldRead),
    VX_ROW(&light::Frustum, "TVELight.|GetFrustum[0]", K::VirtualCall),
    // TVEDynamicLight
    VX_FIELD(TVEDynamicLight, MaxDepthSize),
    VX_FIELD(TVEDynamicLight, MinDepthSize),
    VX_ROW(&light::DepthPass, "TVEDynamicLight.|GetDepthPass[0]", K::FieldRead),
    VX_ROW(&light::SetDepthPass, "TVEDynamicLight.|SetDepthPass[0]", K::VirtualCall),
    VX_GET("TVEDynamicLight.|GetOwnsRenderPass[0]", &DL::OwnsRenderPass),
    VX_ROW(&light::SetOwnsRenderPass, "TVEDynamicLight.|SetOwnsRenderPass[0]", K::FieldWrite),
    VX_GET("TVEDynamicLight.|GetDepthTexSize[0]", &DL::DepthTexSize),
    VX_ROW(&light::SetDepthTexSize, "TVEDynamicLight.|SetDepthTexSize[0]", K::Forward),
    VX_FIELD(TVEDynamicLight, ShadowFilter),
    // TVELightShaft
    VX_FIELD(TVELightShaft, NumRenderingParts),
    VX_FIELD(TVELightShaft, LoDScale),
    VX_FIELD(TVELightShaft, Intensity),
    VX_ROW(&light::ShaftShader, "TVELightShaft.|GetShader[0]", K::FieldRead),
    VX_ROW(&light::SetShaftShader, "TVELightShaft.|SetShader[0]", K::Forward),
    VX_FIELD(TVELightShaft, Enabled),
    VX_FIELD(TVELightShaft, Length),
    VX_FIELD(TVELightShaft, StartLength),
    VX_ROW(&light::NoiseTexture, "TVELightShaft.|GetNoiseTexture[0]", K::FieldRead),
    VX_ROW(&light::SetNoiseTexture, "TVELightShaft.|SetNoiseTexture[0]", K::FieldWrite),
    VX_FIELD(TVELightShaft, Scale),
    // TVEDynamicSpotLight
    VeskOwnedConstructor<SL, L>(u"TVEDynamicSpotLight.Create[0]"),
    VX_ROW(&light::Shaft, "TVEDynamicSpotLight.|GetLightShaft[0]", K::FieldRead),
    VX_ROW(&light::DepthTexture, "TVEDynamicSpotLight.|GetDepthTexture[0]", K::FieldRead),
    VX_ROW(&light::SpotTexture, "TVEDynamicSpotLight.|GetSpotTexture[0]", K::FieldRead),
    VX_ROW(&light::SetSpotTexture, "TVEDynamicSpotLight.|SetSpotTexture[0]", K::FieldWrite),
    VX_FIELD(TVEDynamicSpotLight, DepthFOV),
    VX_FIELD(TVEDynamicSpotLight, TextureFOV),
    VX_FIELD(TVEDynamicSpotLight, LightScale),
    VX_FIELD(TVEDynamicSpotLight, VolumeScale),
    // TVEDynamicPointLight
    VeskOwnedConstructor<PL, L>(u"TVEDynamicPointLight.Create[0]"),
    VX_ROW(&light::SpotLights, "TVEDynamicPointLight.|GetSpotLights[0]", K::FieldRead),
    VX_ROW(&light::PointSpotTexture, "TVEDynamicPointLight.|GetSpotTexture[0]", K::FieldRead),
    VX_ROW(&light::SetPointSpotTexture, "TVEDynamicPointLight.|SetSpotTexture[0]", K::Forward),
    // TVELightLib: Add hands the script's light to the library; freeing
    // lights frees their shadow maps
    VeskConstructor<TVELightLib>(u"TVELightLib.Create[0]"),
    VESK_GL_ROW(VX_ROW(&light::Clear, "TVELightLib.Clear[0]", K::Forward)),
    {u"TVELightLib.Add[0]", K::Forward, &VeskNative<&light::Add0>},
    {u"TVELightLib.Add[1]", K::Forward, &VeskNative<&light::Add1>},
    VESK_GL_ROW(VX_ROW(&light::Delete0, "TVELightLib.Delete[0]", K::Forward)),
    VESK_GL_ROW(VX_ROW(&light::Delete1, "TVELightLib.Delete[1]", K::Forward)),
    VX_ROW(&light::Move, "TVELightLib.Move[0]", K::Forward),
    VX_ROW(&light::IndexOf0, "TVELightLib.IndexOf[0]", K::Forward),
    VX_ROW(&light::IndexOf1, "TVELightLib.IndexOf[1]", K::Forward),
    VX_ROW(&light::Items, "TVELightLib.|GetItems[0]", K::Forward),
    VX_ROW(&light::ItemByIndex, "TVELightLib.|GetItemByIndex[0]", K::Forward),
    VX_ROW(&light::Count, "TVELightLib.|GetCount[0]", K::Forward),
    // TVEVolumetricData
    VeskConstructor<VD>(u"TVEVolumetricData.Create[0]"),
    VX_ROW(&volume::IndexToArray, "TVEVolumetricData.IndexToArray[0]", K::Forward),
    VX_ROW(&volume::ArrayToIndex, "TVEVolumetricData.ArrayToIndex[0]", K::Forward),
    VX_ROW(&volume::Clear, "TVEVolumetricData.Clear[0]", K::Forward),
    VX_ROW(&volume::Initialize, "TVEVolumetricData.Initialize[0]", K::Forward),
    VX_ROW(&volume::Increase0, "TVEVolumetricData.Increase[0]", K::Forward),
    VX_ROW(&volume::Increase1, "TVEVolumetricData.Increase[1]", K::Forward),
    VX_ROW(&volume::Increase2, "TVEVolumetricData.Increase[2]", K::Forward),
    VX_ROW(&volume::MakeZero, "TVEVolumetricData.MakeZero[0]", K::Forward),
    VX_ROW(&volume::BuildData, "TVEVolumetricData.BuildData[0]", K::Forward),
    VX_ROW(&volume::RenderToTexture, "TVEVolumetricData.RenderToTexture[0]", K::Forward),
    VX_ROW(&volume::IsValid, "TVEVolumetricData.IsValid[0]", K::Forward),
    VX_ROW(&volume::Data, "TVEVolumetricData.|GetData[0]", K::Forward),
    VX_ROW(&volume::SetData, "TVEVolumetricData.|SetData[0]", K::Forward),
    VX_ROW(&volume::Size3f, "TVEVolumetricData.|GetSize3f[0]", K::Forward),
    VX_ROW(&volume::Dimension<0>, "TVEVolumetricData.|GetWidth[0]", K::Adapter),
    VX_ROW(&volume::Dimension<1>, "TVEVolumetricData.|GetHeight[0]", K::Adapter),
    VX_ROW(&volume::Dimension<2>, "TVEVolumetricData.|GetDepth[0]", K::Adapter),
    VX_ROW(&volume::Dimension<3>, "TVEVolumetricData.|GetLength[0]", K::Adapter),
    // TVEVolumetricLightData
    VeskOwnedConstructor<VL>(u"TVEVolumetricLightData.Create[0]"),
    VX_ROW(&volume::LightClear, "TVEVolumetricLightData.Clear[0]", K::Forward),
    VX_ROW(&volume::LightInitialize, "TVEVolumetricLightData.Initialize[0]", K::Forward),
    VX_ROW(&volume::CheckAttrSize, "TVEVolumetricLightData.CheckAttrSize[0]", K::Forward),
    VX_ROW(&volume::LightArrayToIndex, "TVEVolumetricLightData.ArrayToIndex[0]", K::Forward),
    VX_ROW(&volume::LightIncrease0, "TVEVolumetricLightData.Increase[0]", K::Forward),
    VX_ROW(&volume::LightIncrease1, "TVEVolumetricLightData.Increase[1]", K::Forward),
    VX_ROW(&volume::Color, "TVEVolumetricLightData.|GetColor[0]", K::FieldRead),
    VX_ROW(&volume::Normal, "TVEVolumetricLightData.|GetNormal[0]", K::FieldRead),
    VX_ROW(&volume::LightSize3f, "TVEVolumetricLightData.|GetSize3f[0]", K::Forward),
    VX_ROW(&volume::LightDimension<0>, "TVEVolumetricLightData.|GetWidth[0]", K::Adapter),
    VX_ROW(&volume::LightDimension<1>, "TVEVolumetricLightData.|GetHeight[0]", K::Adapter),
    VX_ROW(&volume::LightDimension<2>, "TVEVolumetricLightData.|GetDepth[0]", K::Adapter),
    VX_ROW(&volume::LightDimension<3>, "TVEVolumetricLightData.|GetLength[0]", K::Adapter),
};


}  // namespace

// Binds kLightRows under the module name kModule, with the two trailing lists left empty.
const TQelModuleTable LightTable{kModule, kLightRows, {}, {}};

}  // namespace veskScriptApiRenderer

}  // namespace vesk
