// "Vesk.System.Render": lights, light settings, light shafts, volumetric
// data and indirect light.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/engine/VEDynamicLight.h"
#include "Engine/renderer/VEFrustum.h"
#include "Engine/engine/VELightVolume.h"
#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/services/VEVolumetricData.h"
#include "Engine/engine/VEVolumetricIndirectLight.h"
#include "Engine/engine/scene/VELObject.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskRenderWorldRows.h"
#include "Engine/bindings/VeskScriptApiTypes.h"

namespace vesk {

namespace VeskRenderClasses {
// Each entry pairs the class name scripts see with its parent class, so DynamicSpotLight and
// DynamicPointLight sit under DynamicLight, which sits under Light, which sits under PointView.
// The remaining classes hang directly off the base Object class.
const TQelNativeClass Light{"TVELight", &PointView};
const TQelNativeClass LightProperties{"TVELightProperties", &QelHostClasses::Object};
const TQelNativeClass DynamicLight{"TVEDynamicLight", &Light};
const TQelNativeClass LightShaft{"TVELightShaft", &QelHostClasses::Object};
const TQelNativeClass DynamicSpotLight{"TVEDynamicSpotLight", &DynamicLight};
const TQelNativeClass DynamicPointLight{"TVEDynamicPointLight", &DynamicLight};
const TQelNativeClass LightLib{"TVELightLib", &QelHostClasses::Object};
const TQelNativeClass VolumetricData{"TVEVolumetricData", &QelHostClasses::Object};
const TQelNativeClass VolumetricLightData{"TVEVolumetricLightData", &QelHostClasses::Object};
const TQelNativeClass VolumetricIndirectLight{"TVEVolumetricIndirectLight", &QelHostClasses::Object};
const TQelNativeClass IndirectLightLayer{"TVEIndirectLightLayer", &QelHostClasses::Object};
const TQelNativeClass IndirectLightLayerLib{"TVEIndirectLightLayerLib", &QelHostClasses::Object};
}  // namespace VeskRenderClasses

// Each host type is paired with the class of the same short name declared above. The pair should
// change together with the table entry.
VX_RENDER_HOST_TYPE(TVELight, Light)
VX_RENDER_HOST_TYPE(TVELightProperties, LightProperties)
VX_RENDER_HOST_TYPE(TVEDynamicLight, DynamicLight)
VX_RENDER_HOST_TYPE(TVELightShaft, LightShaft)
VX_RENDER_HOST_TYPE(TVEDynamicSpotLight, DynamicSpotLight)
VX_RENDER_HOST_TYPE(TVEDynamicPointLight, DynamicPointLight)
VX_RENDER_HOST_TYPE(TVELightLib, LightLib)
VX_RENDER_HOST_TYPE(TVEVolumetricData, VolumetricData)
VX_RENDER_HOST_TYPE(TVEVolumetricLightData, VolumetricLightData)
VX_RENDER_HOST_TYPE(TVEVolumetricIndirectLight, VolumetricIndirectLight)
VX_RENDER_HOST_TYPE(TVEIndirectLightLayer, IndirectLightLayer)
VX_RENDER_HOST_TYPE(TVEIndirectLightLayerLib, IndirectLightLayerLib)

// A light read from a library or a setting presents as its own class.
template <>
struct render_row::TDynamicClass<TVELight> {
  // The tests run from the most specific class down. If the DynamicLight test came first, it would
  // also catch any spot or point light derived from it, and scripts would lose the spot and point
  // members. A light that matches none of the three presents as plain Light.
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
using FRenderInfo = TVeskWorldForeign<VeskRenderClasses::RenderInfo, TVERenderInfo>;

// Light settings -------------------------------------------------------------------------

namespace props {
using LP = TVELightProperties;
// The light handle is looked up with the same true flag that NewLayer uses for its library, where
// the lookup may yield null. The settings are built from that light and kept under the
// LightProperties class. The returned handle is the one KeepHostObject hands back.
U32 New(D& d, U32 light) {
  auto o = std::make_shared<TVeskKept<LP>>(VeskObject<TVELight>(d, light, true));
  o->HostClass = &VeskRenderClasses::LightProperties;
  return d.KeepHostObject(std::move(o));
}
// Returns a raw pointer to the data; the settings keep ownership of it.
TVEVolumetricLightData* IndirectLightData(LP& p) { return p.IndirectLightData.get(); }
// The settings own their data: the script's goes over to them (EInvalidPointer
// for data another owner holds); the data they held is freed.
void SetIndirectLightData(D& d, U32 self, U32 data) {
  LP& p = *VeskObject<LP>(d, self);
  // Setting the data the settings already hold returns before VeskTakeOwned, which is the step
  // that looks for an owner. Without this early return, the settings' own data would be treated as
  // held elsewhere.
  if (data && VeskObject<TVEVolumetricLightData>(d, data) == p.IndirectLightData.get()) return;
  // Handle 0 clears the slot. In both branches the assignment replaces the pointer the settings
  // held, which frees the old data.
  p.IndirectLightData = data ? VeskTakeOwned<TVEVolumetricLightData>(d, data) : nullptr;
}
// Both the layer getter and setter go through the settings' own methods rather than a field.
TVEIndirectLightLayer* IndirectLayer(LP& p) { return p.IndirectLayer(); }
void SetIndirectLayer(LP& p, TVEIndirectLightLayer* layer) { p.SetIndirectLayer(layer); }
}  // namespace props

// Lights -----------------------------------------------------------------------------------

namespace light {
using L = TVELight;
// In and Out convert between host pointers and the foreign wrappers declared above, so scripts see
// the shader as a ShaderAccess object.
FShader* LightShaftShader(L& l) { return In<FShader>(l.GetLightShaftShader()); }
FShader* Shader(L& l) { return In<FShader>(l.Shader()); }
// The wrapper is unwrapped with Out before it reaches the host setter.
void SetShader(L& l, FShader* s) { l.SetShader(Out(s)); }
bool Enabled(L& l) { return l.Enabled(); }
void SetEnabled(L& l, bool v) { l.SetEnabled(v); }
// The pass index goes to the host as given; no range check is made here.
bool RenderVisible(L& l, I32 pass) { return l.GetRenderPassVisible(pass); }
// Returns the light's own settings, not a copy, so writes through the result change the light.
TVELightProperties* LightProp(L& l) { return &l.LightProp(); }
// The frustum index is passed to the host as given.
FFrustum* Frustum(L& l, I32 i) { return In<FFrustum>(l.GetFrustum(i)); }

using DL = TVEDynamicLight;
// Reads the DepthPass field directly, whoever owns the pass.
FRenderPass* DepthPass(DL& l) { return In<FRenderPass>(l.DepthPass); }
// A light that owns its depth pass frees it: the script may not put another
// owner's pass in its place, nor make the light own a pass it was handed (nor
// one it has none yet: loading its settings takes a pass from the library).
void SetDepthPass(DL& l, FRenderPass* p) {
  // The ownership check runs before the setter. When the check raises, the light keeps its old
  // pass untouched.
  VeskCheckOwnedSlot(l.OwnsRenderPass, l.DepthPass, Out(p), "light", "depth pass");
  l.SetDepthPass(Out(p));
}
// Goes through the same helper and names that SetDepthPass uses, so any error names the light's
// depth pass.
void SetOwnsRenderPass(DL& l, bool v) { VeskSetOwnsFlag(l.OwnsRenderPass, v, true, "light", "depth pass"); }
// The table reads DepthTexSize as a plain field, but writes go through the host setter.
void SetDepthTexSize(DL& l, I32 v) { l.SetDepthTexSize(v); }

using LS = TVELightShaft;
FShader* ShaftShader(LS& s) { return In<FShader>(s.Shader()); }
void SetShaftShader(LS& s, FShader* v) { s.SetShader(Out(v)); }
// NoiseTexture is a plain field. The setter writes the unwrapped pointer straight into it, with no
// ownership step.
FTexture* NoiseTexture(LS& s) { return In<FTexture>(s.NoiseTexture); }
void SetNoiseTexture(LS& s, FTexture* t) { s.NoiseTexture = Out(t); }

using SL = TVEDynamicSpotLight;
// Returns the shaft held by the spot light, so scripts edit it in place.
TVELightShaft* Shaft(SL& l) { return &l.LightShaft(); }
FTexture* DepthTexture(SL& l) { return In<FTexture>(l.DepthTexture()); }
// SpotTexture holds a material wrapper, which is read and written as a plain field.
FMaterial* SpotTexture(SL& l) { return In<FMaterial>(l.SpotTexture); }
void SetSpotTexture(SL& l, FMaterial* m) { l.SpotTexture = Out(m); }

using PL = TVEDynamicPointLight;
// The six faces only: the host's array has no more.
TVEDynamicSpotLight* SpotLights(PL& l, I32 face) {
  // Valid faces are 0 to kFaceCount minus 1. With six faces, 6 or -1 raises an ERangeError whose
  // message carries the index, for example "(6)".
  if (face < 0 || face >= PL::kFaceCount) throw ERangeError("Face index out of range (" + std::to_string(face) + ")");
  return &l.SpotLights(face);
}
// On point lights the spot texture goes through host getter and setter methods, unlike the plain
// field on spot lights.
FMaterial* PointSpotTexture(PL& l) { return In<FMaterial>(l.SpotTexture()); }
void SetPointSpotTexture(PL& l, FMaterial* m) { l.SetSpotTexture(Out(m)); }

using LL = TVELightLib;
// Clear is registered as a GL row, since freeing lights frees their shadow maps.
void Clear(LL& l) { l.Clear(); }
// A light the library already lists gets its existing index back. It is not taken again, because
// taking it would meet a light the library already owns.
I32 Add0(D& d, U32 self, U32 item) {
  LL& l = *VeskObject<LL>(d, self);
  // The lookup is by pointer, so the same light added twice yields one entry.
  if (const I32 i = l.IndexOf(VeskObject<L>(d, item)); i >= 0) return i;
  // The script's light is handed over to the library. The index returned is whatever the host Add
  // returns.
  return l.Add(VeskTakeOwned<L>(d, item));
}
// A name the library holds leaves the light with the script.
I32 Add1(D& d, U32 self, std::u16string name, U32 item) {
  // Duplicates are found by pointer before any ownership moves, just as in Add0.
  LL& l = *VeskObject<LL>(d, self);
  if (const I32 i = l.IndexOf(VeskObject<L>(d, item)); i >= 0) return i;
  std::unique_ptr<L> owned = VeskTakeOwned<L>(d, item);
  // The UTF-16 script name is encoded to UTF-8 for the host. Add takes the owning pointer by
  // reference and may leave it filled.
  const I32 i = l.Add(EncodeUTF8(name), owned);
  // A still-filled pointer means the library did not keep the light. The light goes back to the
  // script, and the index from Add is still returned.
  if (owned) VeskGiveBack(d, item, std::move(owned));
  return i;
}
// Deletes by position; the boolean result comes from the host.
bool Delete0(LL& l, I32 i) { return l.Delete(i); }
// Deletes by name; the boolean result comes from the host.
bool Delete1(LL& l, std::string name) { return l.Delete(name); }
// Moves an entry between positions; the boolean result comes from the host.
bool Move(LL& l, I32 from, I32 to) { return l.Move(from, to); }
I32 IndexOf0(LL& l, std::string name) { return l.IndexOf(name); }
// This is the same pointer lookup that Add0 and Add1 use to spot duplicates.
I32 IndexOf1(LL& l, const L* light) { return l.IndexOf(light); }
// Looks up an item by name and returns the host's result as given.
L* Items(LL& l, std::string name) { return l.GetItemN(name); }
// Looks up an item by position and returns the host's result as given.
L* ItemByIndex(LL& l, I32 i) { return l.GetItemI(i); }
// Returns the number of lights in the library.
I32 Count(LL& l) { return l.Count(); }
}  // namespace light

// Volumetric data ----------------------------------------------------------------------

namespace volume {
using VD = TVEVolumetricData;
// The host result is narrowed to I32 for scripts.
I32 IndexToArray(VD& v, I32 x, I32 y, I32 z) { return static_cast<I32>(v.IndexToArray(x, y, z)); }
// Scripts receive the three cell coordinates through reference parameters rather than a vector.
void ArrayToIndex(VD& v, I32 index, I32& x, I32& y, I32& z) {
  const TGLVectori3 c = v.ArrayToIndex(index);
  x = c.x;
  y = c.y;
  z = c.z;
}
// Clears the grid through the host call.
void Clear(VD& v) { v.Clear(); }
// The three sizes go to the host unchanged.
void Initialize(VD& v, I32 w, I32 h, I32 dd) { v.Initialize(w, h, dd); }
// Adds a whole other grid into this one through the host.
void Increase0(VD& v, const VD& other) { v.Increase(other); }
// The three-component and four-component values go to separate host overloads, so both are
// registered as distinct overloads.
void Increase1(VD& v, I32 x, I32 y, I32 z, V3 value) { v.Increase(x, y, z, value); }
void Increase2(VD& v, I32 x, I32 y, I32 z, V4 value) { v.Increase(x, y, z, value); }
// Both flags are passed through; their effect is the host's.
void MakeZero(VD& v, bool build, bool data) { v.MakeZero(build, data); }
// The weight flag, offset and scale go to the host unchanged.
void BuildData(VD& v, bool withWeight, float offset, float scale) { v.BuildData(withWeight, offset, scale); }
bool RenderToTexture(VD& v, FTextureData& t) {
  // Requires a render context before the upload, because the call writes texture data.
  VeskRequireRenderContext();
  return v.RenderToTexture(*Out(&t));
}
// Asks the host whether the cell coordinates are valid.
bool IsValid(VD& v, I32 x, I32 y, I32 z) { return v.IsValid(x, y, z); }
V4 Data(VD& v, I32 x, I32 y, I32 z) { return v.GetData(x, y, z); }
// Cell coordinates and the value go to the host unchanged.
void SetData(VD& v, I32 x, I32 y, I32 z, V4 value) { v.SetData(x, y, z, value); }
// Returns the grid size as a float vector from the host.
V3 Size3f(VD& v) { return v.GetSize3f(); }
template <int I>
I32 Dimension(VD& v) {
  return static_cast<I32>(v.GetDimension(I));
}

using VL = TVEVolumetricLightData;
// Clears the light data through the host call.
void LightClear(VL& v) { v.Clear(); }
// Initialises the light data with the three sizes unchanged.
void LightInitialize(VL& v, I32 w, I32 h, I32 dd) { v.Initialize(w, h, dd); }
// Forwards the attribute size check to the host.
void CheckAttrSize(VL& v) { v.CheckAttrSize(); }
// Index mapping goes through the colour grid and reuses the plain-data ArrayToIndex.
void LightArrayToIndex(VL& v, I32 index, I32& x, I32& y, I32& z) { ArrayToIndex(v.Color(), index, x, y, z); }
// Scripts give the colour first; the host takes the normal first.
void LightIncrease0(VL& v, I32 x, I32 y, I32 z, V3 color, V3 normal) { v.Increase(x, y, z, normal, color); }
// Adds another light-data object into this one through the host.
void LightIncrease1(VL& v, const VL& other) { v.Increase(other); }
// Returns the colour grid held by the light data, not a copy.
VD* Color(VL& v) { return &v.Color(); }
// Returns the normal grid held by the light data, not a copy.
VD* Normal(VL& v) { return &v.Normal(); }
// Returns the size from the light data itself.
V3 LightSize3f(VL& v) { return v.GetSize3f(); }
template <int I>
I32 LightDimension(VL& v) {
  // Dimensions are read from the colour grid, using the same 0 to 3 mapping as Dimension.
  return static_cast<I32>(v.Color().GetDimension(I));
}
}  // namespace volume

// Indirect light ---------------------------------------------------------------------------

namespace indirect {
using VIL = TVEVolumetricIndirectLight;
using L = TVELight;
// The computation works on the script's light data, which it borrows.
U32 NewVolumetric(D& d, U32 data) {
  // No ownership is taken from the data handle. The data must therefore outlive this computation.
  auto o = std::make_shared<TVeskKept<VIL>>(VeskObject<TVEVolumetricLightData>(d, data));
  o->HostClass = &VeskRenderClasses::VolumetricIndirectLight;
  return d.KeepHostObject(std::move(o));
}
// Initialises the computation with the three sizes unchanged.
void Initialize(VIL& v, I32 w, I32 h, I32 dd) { v.Initialize(w, h, dd); }
// Position results come back through a reference parameter.
void IndexToPosition(VIL& v, I32 x, I32 y, I32 z, V3& out) { out = v.IndexToPosition(x, y, z); }
// Converts an array index to a position, returned through a reference parameter.
void ArrayToPosition(VIL& v, I32 index, V3& out) { out = v.ArrayToPosition(index); }
// Aligns the point against the reference and returns it through a reference parameter.
void AlignPointToGrid(VIL& v, V3 point, V3 reference, V3& out) { out = v.AlignPointToGrid(point, reference); }
// Visibility is computed against the collision tree passed in.
void CalculatePointVisibilities(VIL& v, const TVECollisionTree& tree) { v.CalculatePointVisibilities(tree); }
// Copies visibilities from another computation, passed as a pointer.
void CopyPointVisibilities(VIL& v, const VIL* other) { v.CopyPointVisibilities(other); }
// Clears the light data through the host call.
void ClearLightData(VIL& v) { v.ClearLightData(); }
void RenderToTexture0(VIL& v, FTextureData& color) {
  // Overload 0 renders colour only and passes no normal texture.
  VeskRequireRenderContext();
  v.RenderToTexture(*Out(&color), nullptr);
}
void RenderToTexture1(VIL& v, FTextureData& color, FTextureData* normal) {
  VeskRequireRenderContext();
  // A nil normal makes this overload behave like overload 0.
  v.RenderToTexture(*Out(&color), normal ? Out(normal) : nullptr);
}
// Returns the light data the computation works on.
TVEVolumetricLightData* Volume(VIL& v) { return v.Volume(); }
// Returns the inverse size from the host.
V3 InvSize(VIL& v) { return v.InvSize(); }
V3 TexelSize(VIL& v) { return v.TexelSize(); }
V3 InvTexelSize(VIL& v) { return v.InvTexelSize(); }
// The Initialized and Ready flags are read from the host.
bool Initialized(VIL& v) { return v.Initialized(); }
bool Ready(VIL& v) { return v.Ready(); }
bool HasNeighbour(VIL& v, I32 x, I32 y, I32 z, I32 direction) {
  // The direction is narrowed to 8 bits, so values outside 0 to 255 wrap; for example, 256 becomes
  // 0 and 257 becomes 1.
  return v.GetHasNeighbour(x, y, z, static_cast<std::uint8_t>(direction));
}
V3 Size(VIL& v) { return v.Size(); }
// The size goes through the host setter, while Center is bound as a plain field in the table.
void SetSize(VIL& v, V3 size) { v.SetSize(size); }

using IL = TVEIndirectLightLayer;
using ILL = TVEIndirectLightLayerLib;
// A layer of the library's making (its generator), which the script keeps.
U32 NewLayer(D& d, U32 lib) {
  // The library handle may be 0. In that case there is no parent.
  ILL* parent = VeskObject<ILL>(d, lib, true);
  auto o = std::make_shared<TVeskOwned<IL>>();
  // With a library, the layer comes from MakeLayer. Without one, it is a bare layer, which leaves
  // Generator nil.
  o->Owned = parent ? parent->MakeLayer() : std::make_unique<IL>();
  o->HostClass = &VeskRenderClasses::IndirectLightLayer;
  // The script owns the layer through the owned wrapper it is kept in.
  return d.KeepHostObject(std::move(o));
}
// Clears the layer through the host call.
void Clear(IL& l) { l.Clear(); }
// Registers the light with this layer; the pointer goes to the host as given.
void RegisterLight(IL& l, L* light) { l.RegisterLight(light); }
void RemoveLight(IL& l, L* light) { l.RemoveLight(light); }
// Checks by pointer whether this layer holds the light.
bool HasLight(IL& l, const L* light) { return l.HasLight(light); }
// The render-info wrapper is unwrapped before it reaches the host.
void Bind(IL& l, FRenderInfo& info) { l.Bind(*Out(&info)); }
// Unbinding unwraps the render info in the same way as Bind.
void Unbind(IL& l, FRenderInfo& info) { l.Unbind(*Out(&info)); }
// The box of the object's triangles in the tree (the object's own and its
// children's), widened by 1 on every side; the origin when the tree holds none.
bool Within(const TVELObject* o, const TVELObject& root) {
  // Walks up from o through its parents, so root matches itself or any ancestor of o. A null o
  // returns false.
  for (; o; o = o->Parent())
    if (o == &root) return true;
  return false;
}
void CalculateSize(IL& l, const TVELObject& object, const TVECollisionTree& tree) {
  constexpr float kMax = std::numeric_limits<float>::max();
  // The starting bounds are inverted extremes, so the first vertex sets both lo and hi.
  V3 lo{kMax, kMax, kMax}, hi{-kMax, -kMax, -kMax};
  bool any = false;
  // The tree is walked depth-first with an explicit stack. Visiting order does not affect a
  // min/max box.
  std::vector<const TVECollisionNode*> open{&tree.Root()};
  while (!open.empty()) {
    const TVECollisionNode* n = open.back();
    open.pop_back();
    // Children are pushed before this node's lists are read. Every node is visited once.
    for (const auto& child : n->Children) open.push_back(child.get());
    for (const auto& list : n->VertexLists) {
      // Lists without a primitive, or whose object is outside the given object's subtree, add
      // nothing.
      if (!list->Primitive || !Within(list->Object, object)) continue;
      const auto& vertices = list->Primitive->Vertices();
      // Each triangle contributes its vertex indices through the primitive's vertex array.
      for (const TVETriangleEntry& t : list->Triangles)
        for (const std::int32_t i : t.Index) {
          // Indices outside the vertex array are skipped rather than read.
          if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) continue;
          const V3& p = vertices[static_cast<std::size_t>(i)]->Position;
          // For vertices (1,2,3) and (-1,0,5), lo ends at (-1,0,3) and hi at (1,2,5).
          lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
          hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
          any = true;
        }
    }
  }
  // With no vertex found, lo and hi would stay inverted. Both are set to zero instead.
  if (!any) lo = hi = {0, 0, 0};
  // The host receives the raw bounds.
  l.CalculateSize(lo, hi);
}
// The number stands for the material library, which the computation never
// reads. The sector list narrows what cells see of each other: a script's
// linked list holds untyped items, and a background job would read it after
// the call, so the computation runs without one.
void Update(IL& l, I32 materials, const TVECollisionTree* tree, TVELinkedList* sectors) {
  (void)materials, (void)sectors;
  // Only the tree reaches the host; both other arguments are passed as nil.
  l.Update(nullptr, tree, nullptr);
}
void UpdateAsync(IL& l, I32 materials, const TVECollisionTree* tree, TVELinkedList* sectors) {
  (void)materials, (void)sectors;
  // Takes the same arguments as Update. The sector list is left out for the reason given above.
  l.UpdateAsync(nullptr, tree, nullptr);
}
// Position and scale are read and written through host methods.
V3 Position(IL& l) { return l.Position(); }
void SetPosition(IL& l, V3 v) { l.SetPosition(v); }
V3 Scale(IL& l) { return l.Scale(); }
void SetScale(IL& l, V3 v) { l.SetScale(v); }
// Returns the volume size from the host.
V3 VolumeSize(IL& l) { return l.GetVolumeSize(); }
// Rounded to the nearest integer, halves to even, and stored as it is: no
// change mark, no new grid. A value no 32-bit integer holds raises.
void SetVolumeSize(IL& l, V3 v) {
  TGLVectori3 size{};
  for (int i = 0; i < 3; ++i) {
    // nearbyint uses the current rounding mode; under round-to-nearest, 2.5 gives 2 and 3.5 gives
    // 4.
    const double r = std::nearbyint(static_cast<double>(v[i]));
    // The test is written as a negated range check so that NaN fails it and raises, as does a
    // value like 3e9.
    if (!(r >= std::numeric_limits<I32>::min() && r <= std::numeric_limits<I32>::max()))
      throw ERangeError("Volume size out of range");
    size[i] = static_cast<I32>(r);
  }
  // The field is written directly, bypassing any setter.
  l.VolumeSize = size;
}
// The lights list as a word: scripts compare it, nothing reads through it.
U32 Lights(IL& l) { return PointerWord(&l.Lights()); }
// Returns the layer's parent library field; the field may hold no library.
ILL* Parent(IL& l) { return l.Parent; }
// Reports whether the layer's size has been initialised.
bool SizeInitialized(IL& l) { return l.SizeInitialized(); }
// Wraps the layer's own output texture data, not a copy.
FTextureData* OutputColor(IL& l) { return In<FTextureData>(&l.OutputColor()); }
// Wraps the layer's own normal output in the same way.
FTextureData* OutputNormal(IL& l) { return In<FTextureData>(&l.OutputNormal()); }
// Nil while the layer computes nothing (no generator of the scene's library).
VIL* Generator(IL& l) { return dynamic_cast<VIL*>(l.Generator()); }

// Clearing is a GL row, since freeing layers frees their textures.
void LibClear(ILL& l) { l.Clear(); }
// Returns the new layer that the library's Add gives back.
IL* LibAdd(ILL& l) { return l.Add(); }
// Deleting by index is a GL row for the same reason as Clear.
void LibDelete(ILL& l, I32 i) { l.Delete(i); }
// Looks up a layer's index by name.
I32 LibIndexOf(ILL& l, std::string name) { return l.IndexOf(name); }
// Finds the layer that holds the given light.
I32 GetLayerIndex(ILL& l, const L* light) { return l.GetLayerIndex(light); }
IL* GetLayer(ILL& l, const L* light) { return l.GetLayer(light); }
// Registers the light under the named layer; the name goes to the host as given.
void LibRegisterLight(ILL& l, L* light, std::string layer) { l.RegisterLight(light, layer); }
void LibRemoveLight(ILL& l, L* light) { l.RemoveLight(light); }
// Removes a layer by pointer and reports the host's result.
bool RemoveLayer(ILL& l, IL* layer) { return l.RemoveLayer(layer); }
IL* LibItems(ILL& l, std::string name) { return l.GetItemN(name); }
IL* LibItemByIndex(ILL& l, I32 i) { return l.GetItemI(i); }
// Returns the number of layers through the host's GetCount.
I32 LibCount(ILL& l) { return l.GetCount(); }
}  // namespace indirect


using LP = TVELightProperties;
using L = TVELight;
using DL = TVEDynamicLight;
using LS = TVELightShaft;
using SL = TVEDynamicSpotLight;
using PL = TVEDynamicPointLight;
using VD = TVEVolumetricData;
using VL = TVEVolumetricLightData;

// Each row maps a script name of the form Class.Member[n] to a native; n is the overload, which
// matches the 0/1 suffixes on the functions. Names with a bar before Get or Set are property
// accessors. VX_FIELD rows bind host fields directly. VESK_GL_ROW wraps the rows the comments tie
// to GL work: clears, deletes, binds and updates.
const TQelMethodRow kLightRows[] = {
    // TVELightProperties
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
    VX_ROW(&props::IndirectLayer, "TVELightProperties.|GetIndirectLayer[0]", K::FieldRead),
    VX_ROW(&props::SetIndirectLayer, "TVELightProperties.|SetIndirectLayer[0]", K::Forward),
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
    // TVEVolumetricIndirectLight
    {u"TVEVolumetricIndirectLight.Create[0]", K::Constructor, &VeskNative<&indirect::NewVolumetric>},
    VX_ROW(&indirect::Initialize, "TVEVolumetricIndirectLight.Initialize[0]", K::Forward),
    VX_ROW(&indirect::IndexToPosition, "TVEVolumetricIndirectLight.IndexToPosition[0]", K::Forward),
    VX_ROW(&indirect::ArrayToPosition, "TVEVolumetricIndirectLight.ArrayToPosition[0]", K::Forward),
    VX_ROW(&indirect::AlignPointToGrid, "TVEVolumetricIndirectLight.AlignPointToGrid[0]", K::Forward),
    VX_ROW(&indirect::CalculatePointVisibilities, "TVEVolumetricIndirectLight.CalculatePointVisibilities[0]", K::Forward),
    VX_ROW(&indirect::CopyPointVisibilities, "TVEVolumetricIndirectLight.CopyPointVisibilities[0]", K::Forward),
    VX_ROW(&indirect::ClearLightData, "TVEVolumetricIndirectLight.ClearLightData[0]", K::Forward),
    VX_ROW(&indirect::RenderToTexture0, "TVEVolumetricIndirectLight.RenderToTexture[0]", K::Adapter),
    VX_ROW(&indirect::RenderToTexture1, "TVEVolumetricIndirectLight.RenderToTexture[1]", K::Forward),
    VX_ROW(&indirect::Volume, "TVEVolumetricIndirectLight.|GetVolume[0]", K::FieldRead),
    VX_ROW(&indirect::InvSize, "TVEVolumetricIndirectLight.|GetInvSize[0]", K::RecordValue),
    VX_ROW(&indirect::TexelSize, "TVEVolumetricIndirectLight.|GetTexelSize[0]", K::RecordValue),
    VX_ROW(&indirect::InvTexelSize, "TVEVolumetricIndirectLight.|GetInvTexelSize[0]", K::RecordValue),
    VX_ROW(&indirect::Initialized, "TVEVolumetricIndirectLight.|GetInitialized[0]", K::Forward),
    VX_ROW(&indirect::Ready, "TVEVolumetricIndirectLight.|GetReady[0]", K::Forward),
    VX_ROW(&indirect::HasNeighbour, "TVEVolumetricIndirectLight.|GetHasNeighbour[0]", K::Forward),
    VX_FIELD(TVEVolumetricIndirectLight, Center),
    VX_ROW(&indirect::Size, "TVEVolumetricIndirectLight.|GetSize[0]", K::RecordValue),
    VX_ROW(&indirect::SetSize, "TVEVolumetricIndirectLight.|SetSize[0]", K::Forward),
    // TVEIndirectLightLayer: uploads and binds reach GL
    {u"TVEIndirectLightLayer.Create[0]", K::Constructor, &VeskNative<&indirect::NewLayer>},
    VX_ROW(&indirect::Clear, "TVEIndirectLightLayer.Clear[0]", K::Forward),
    VX_ROW(&indirect::RegisterLight, "TVEIndirectLightLayer.RegisterLight[0]", K::Forward),
    VX_ROW(&indirect::RemoveLight, "TVEIndirectLightLayer.RemoveLight[0]", K::Forward),
    VX_ROW(&indirect::HasLight, "TVEIndirectLightLayer.HasLight[0]", K::Forward),
    VESK_GL_ROW(VX_ROW(&indirect::Bind, "TVEIndirectLightLayer.Bind[0]", K::Forward)),
    VESK_GL_ROW(VX_ROW(&indirect::Unbind, "TVEIndirectLightLayer.Unbind[0]", K::Forward)),
    VX_ROW(&indirect::CalculateSize, "TVEIndirectLightLayer.CalculateSize[0]", K::Forward),
    VESK_GL_ROW(VX_ROW(&indirect::Update, "TVEIndirectLightLayer.Update[0]", K::Forward)),
    VESK_GL_ROW(VX_ROW(&indirect::UpdateAsync, "TVEIndirectLightLayer.UpdateAsync[0]", K::Forward)),
    VX_FIELD(TVEIndirectLightLayer, ColorScale),
    VX_FIELD(TVEIndirectLightLayer, EditorUpdate),
    VX_FIELD(TVEIndirectLightLayer, Changed),
    VX_ROW(&indirect::Position, "TVEIndirectLightLayer.|GetPosition[0]", K::RecordValue),
    VX_ROW(&indirect::SetPosition, "TVEIndirectLightLayer.|SetPosition[0]", K::Forward),
    VX_ROW(&indirect::Scale, "TVEIndirectLightLayer.|GetScale[0]", K::RecordValue),
    VX_ROW(&indirect::SetScale, "TVEIndirectLightLayer.|SetScale[0]", K::Forward),
    VX_ROW(&indirect::VolumeSize, "TVEIndirectLightLayer.|GetVolumeSize[0]", K::Adapter),
    VX_ROW(&indirect::SetVolumeSize, "TVEIndirectLightLayer.|SetVolumeSize[0]", K::Adapter),
    VX_FIELD(TVEIndirectLightLayer, Local),
    VX_FIELD(TVEIndirectLightLayer, AutoUpdate),
    VX_ROW(&indirect::Lights, "TVEIndirectLightLayer.|GetLights[0]", K::FieldRead),
    VX_ROW(&indirect::Parent, "TVEIndirectLightLayer.|GetParent[0]", K::FieldRead),
    VX_ROW(&indirect::SizeInitialized, "TVEIndirectLightLayer.|GetSizeInitialized[0]", K::Forward),
    VX_GET("TVEIndirectLightLayer.|GetIsEmpty[0]", &TVEIndirectLightLayer::IsEmpty),
    VX_ROW(&indirect::OutputColor, "TVEIndirectLightLayer.|GetOutputColor[0]", K::FieldRead),
    VX_ROW(&indirect::OutputNormal, "TVEIndirectLightLayer.|GetOutputNormal[0]", K::FieldRead),
    VX_ROW(&indirect::Generator, "TVEIndirectLightLayer.|GetGenerator[0]", K::FieldRead),
    // TVEIndirectLightLayerLib: freeing layers frees their textures
    VeskConstructor<TVEIndirectLightLayerLib>(u"TVEIndirectLightLayerLib.Create[0]"),
    VESK_GL_ROW(VX_ROW(&indirect::LibClear, "TVEIndirectLightLayerLib.Clear[0]", K::Forward)),
    VX_ROW(&indirect::LibAdd, "TVEIndirectLightLayerLib.Add[0]", K::Forward),
    VESK_GL_ROW(VX_ROW(&indirect::LibDelete, "TVEIndirectLightLayerLib.Delete[0]", K::Forward)),
    VX_ROW(&indirect::LibIndexOf, "TVEIndirectLightLayerLib.IndexOf[0]", K::Forward),
    VX_ROW(&indirect::GetLayerIndex, "TVEIndirectLightLayerLib.GetLayerIndex[0]", K::Forward),
    VX_ROW(&indirect::GetLayer, "TVEIndirectLightLayerLib.GetLayer[0]", K::Forward),
    VX_ROW(&indirect::LibRegisterLight, "TVEIndirectLightLayerLib.RegisterLight[0]", K::Forward),
    VX_ROW(&indirect::LibRemoveLight, "TVEIndirectLightLayerLib.RemoveLight[0]", K::Forward),
    VESK_GL_ROW(VX_ROW(&indirect::RemoveLayer, "TVEIndirectLightLayerLib.RemoveLayer[0]", K::Forward)),
    VX_ROW(&indirect::LibItems, "TVEIndirectLightLayerLib.|GetItems[0]", K::Forward),
    VX_ROW(&indirect::LibItemByIndex, "TVEIndirectLightLayerLib.|GetItemByIndex[0]", K::Forward),
    VX_ROW(&indirect::LibCount, "TVEIndirectLightLayerLib.|GetCount[0]", K::Forward),
};


}  // namespace

// Registers the rows under kModule, with the two trailing lists left empty.
const TQelModuleTable LightTable{kModule, kLightRows, {}, {}};

}  // namespace veskScriptApiRenderer

}  // namespace vesk
