// "Vesk.System.Render", lights and effects: the light, volumetric data,
// particle and post-scene effect keys as scripts call them through a built
// image (no render context: none of these calls draws).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/VEDynamicLight.h"
#include "Engine/passes/VEParticleEffects.h"
#include "Engine/passes/VEParticles.h"
#include "Engine/services/VEPostEffectKinds.h"
#include "Engine/view/VEStandardPasses.h"
#include "Engine/services/VEVolumetricData.h"
#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/services/VEIndirectLight.h"
#include "Engine/services/VELight.h"
#include "Engine/foundation/util/VETimers.h"
#include "tests/Engine/engine/collision/support/VECollisionTestLevel.h"
#include "QelImageBuilder.h"
#include "RenderMediaMachine.h"

using namespace render_media_test;

namespace {

namespace C = VeskRenderClasses;
const P D{qvDouble};

// The particles a script's OnNewParticle saw, with their senders.
std::vector<std::pair<std::uint32_t, std::uint32_t>>& NewParticles() {
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  return seen;
}
void OnNewParticle(std::uint32_t sender, std::uint32_t particle) { NewParticles().emplace_back(sender, particle); }
constexpr std::u16string_view kWorldEvents = u"Test.Render.WorldEvents";
constexpr TQelMethodRow kWorldEventRows[] = {QelRoutine<&OnNewParticle>(u"OnNewParticle[0]")};
const TQelModuleTable kWorldEventTable{kWorldEvents, kWorldEventRows, {}, {}};

std::int64_t New(Machine& m, const S& key) { return m.Call(key).Int; }
// Takes the last error (empty for none).
std::string TakeError(Machine& m) {
  std::string e = m.LastError();
  m.errors.clear();
  return e;
}
bool Raised(Machine& m, const std::string& what) { return TakeError(m).find(what) != std::string::npos; }

}  // namespace

// Lights, their settings and libraries, indirect light layers and volumetric grids, each reached
// only through the externals declared below; errors are checked after each step, so an error left
// uncleared by one block fails a later block's empty-errors check.
TEST(ScriptApiRenderWorld, LightsAndVolumetricData) {
  TVEIndirectLightLayer layer;  // outlives the machine's lights
  Image image(kModule);
  // Each External names a script key, its argument descriptors and, where present, its result
  // type; only TExternalObject.Free is declared under the System unit rather than the default
  // module.
  image.External(u"TVEDynamicSpotLight.Create[0]", {}, qvObject)
      .External(u"TVEDynamicPointLight.Create[0]", {}, qvObject)
      .External(u"TVELight.|SetEnabled[0]", {O, B})
      .External(u"TVELight.|GetEnabled[0]", {O}, qvByte)
      .External(u"TVELight.|SetIsVisible[0]", {O, B})
      .External(u"TVELight.|GetIsVisible[0]", {O}, qvByte)
      .External(u"TVELight.|GetLightProp[0]", {O}, qvObject)
      .External(u"TVELight.|GetFrustum[0]", {O, I}, qvObject)
      .External(u"TVEPointView.|GetMatrixDirty[0]", {O}, qvByte)
      .External(u"TVEPointView.|SetMatrixDirty[0]", {O, B})
      .External(u"TVEDynamicPointLight.|GetSpotLights[0]", {O, I}, qvObject)
      .External(u"TVEDynamicLight.|SetOwnsRenderPass[0]", {O, B})
      .External(u"TVEDynamicLight.|SetDepthPass[0]", {O, O})
      .External(u"TVEDynamicLight.|GetDepthPass[0]", {O}, qvObject)
      .External(u"TVENormalPass.Create[0]", {}, qvObject)
      .External(u"TVELightLib.Create[0]", {}, qvObject)
      .External(u"TVELightLib.Add[0]", {O, O}, qvInteger)
      .External(u"TVELightLib.Add[1]", {O, T, O}, qvInteger)
      .External(u"TVELightLib.|GetCount[0]", {O}, qvInteger)
      .External(u"TVELightLib.Clear[0]", {O})
      .External(u"TVELightLib.|GetItemByIndex[0]", {O, I}, qvObject)
      .External(u"TVELightProperties.|SetIndirectLightData[0]", {O, O})
      .External(u"TVELightProperties.|GetIndirectLightData[0]", {O}, qvObject)
      .External(u"TVELightProperties.|SetIndirectLayer[0]", {O, O})
      .External(u"TVELightProperties.|GetIndirectLayer[0]", {O}, qvObject)
      .External(u"TVEIndirectLightLayer.Create[0]", {O}, qvObject)
      .External(u"TVEIndirectLightLayer.HasLight[0]", {O, O}, qvByte)
      .External(u"TVEIndirectLightLayer.|SetVolumeSize[0]", {O, V3})
      .External(u"TVEIndirectLightLayer.|GetVolumeSize[0]", {O, V3})
      .External(u"TVEIndirectLightLayer.CalculateSize[0]", {O, O, O})
      .External(u"TVEIndirectLightLayer.|GetParent[0]", {O}, qvObject)
      .External(u"TVEIndirectLightLayer.|GetGenerator[0]", {O}, qvObject)
      .External(u"TVEIndirectLightLayerLib.Create[0]", {}, qvObject)
      .External(u"TVEIndirectLightLayerLib.Add[0]", {O}, qvObject)
      .External(u"TVEIndirectLightLayerLib.RegisterLight[0]", {O, O, T})
      .External(u"TVEIndirectLightLayerLib.GetLayer[0]", {O, O}, qvObject)
      .External(u"TVEIndirectLightLayerLib.RemoveLayer[0]", {O, O}, qvByte)
      .External(u"TVEVolumetricData.Create[0]", {}, qvObject)
      .External(u"TVEVolumetricData.Initialize[0]", {O, I, I, I})
      .External(u"TVEVolumetricLightData.Create[0]", {}, qvObject)
      .External(u"TVEVolumetricLightData.Initialize[0]", {O, I, I, I})
      .External(u"TVEVolumetricLightData.Increase[0]", {O, I, I, I, V3, V3})
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System");
  // Adds eight more keys, Get Width, Height, Depth and Length on both grid classes, each taking
  // the object and returning an integer.
  for (const S cls : {u"TVEVolumetricData", u"TVEVolumetricLightData"})
    for (const S size : {u"Width", u"Height", u"Depth", u"Length"})
      image.External(cls + u".|Get" + size + u"[0]", {O}, qvInteger);
  Machine m(image);

  // Enabled goes through the light's SetEnabled; IsVisible only stores.
  const std::int64_t spot = New(m, u"TVEDynamicSpotLight.Create[0]");
  ASSERT_NE(spot, 0) << m.LastError();
  // The handle carries the concrete spot-light class, not a base class, which the Host lookups
  // below depend on.
  EXPECT_EQ(m.rt.Data()->HostRef(static_cast<std::uint32_t>(spot)).HostClass, &C::DynamicSpotLight);
  auto* light = Host<TVEDynamicSpotLight>(m, spot, C::DynamicSpotLight);
  // Registering makes this local layer the light's indirect layer, so its Changed mark shows which
  // writes reach the layer.
  layer.RegisterLight(light);
  ASSERT_EQ(light->LightProp().IndirectLayer(), &layer);
  // One row per write: the key, the value written, then the expected matrix-dirty mark, layer
  // change mark, Enabled and IsVisible afterwards. Row three, for example, disables the light: the
  // layer is marked changed but the matrix stays clean, and visibility set by row two stays true.
  struct Write {
    const char16_t* Key;
    bool Value, Dirty, LayerChanged, Enabled, Visible;
  } writes[] = {
      {u"TVELight.|SetEnabled[0]", true, true, true, true, false},
      {u"TVELight.|SetIsVisible[0]", true, false, false, true, true},
      {u"TVELight.|SetEnabled[0]", false, false, true, false, true},
      {u"TVELight.|SetIsVisible[0]", false, false, false, false, false},
  };
  for (const Write& w : writes) {
    // Both marks are reset before every write so each row sees only the effects of its own call.
    m.Call(u"TVEPointView.|SetMatrixDirty[0]", {Obj(spot), A::Int32(0)});
    layer.Changed = false;
    m.Call(w.Key, {Obj(spot), A::Int32(w.Value)});
    SCOPED_TRACE(EncodeUTF8(w.Key) + " " + std::to_string(w.Value));
    EXPECT_EQ(m.Call(u"TVEPointView.|GetMatrixDirty[0]", {Obj(spot)}).Int != 0, w.Dirty);
    EXPECT_EQ(layer.Changed, w.LayerChanged);
    EXPECT_EQ(m.Call(u"TVELight.|GetEnabled[0]", {Obj(spot)}).Int != 0, w.Enabled);
    EXPECT_EQ(m.Call(u"TVELight.|GetIsVisible[0]", {Obj(spot)}).Int != 0, w.Visible);
  }
  // Detaches the light from the local layer before the layer tests below move it into script-made
  // layers.
  layer.RemoveLight(light);
  // A virtual read: the spot light's own frustum, none past it.
  const std::int64_t frustum = m.Call(u"TVELight.|GetFrustum[0]", {Obj(spot), A::Int32(0)}).Int;
  EXPECT_EQ(m.rt.Data()->HostRef(static_cast<std::uint32_t>(frustum)).Object, light->Frustum());
  EXPECT_EQ(m.Call(u"TVELight.|GetFrustum[0]", {Obj(spot), A::Int32(1)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // The six faces of a new point light, as spot lights; no seventh.
  const std::int64_t point = New(m, u"TVEDynamicPointLight.Create[0]");
  auto* pointLight = Host<TVEDynamicPointLight>(m, point, C::DynamicPointLight);
  // Collecting the handles in a set proves the six faces are six distinct objects.
  std::set<std::int64_t> faces;
  for (int i = 0; i < 6; ++i) {
    const std::int64_t face = m.Call(u"TVEDynamicPointLight.|GetSpotLights[0]", {Obj(point), A::Int32(i)}).Int;
    // Each face handle resolves to the point light's own SpotLights(i) member, not to a separate
    // object.
    EXPECT_EQ(Host<TVEDynamicSpotLight>(m, face, C::DynamicSpotLight), &pointLight->SpotLights(i));
    EXPECT_EQ(m.rt.Data()->HostRef(static_cast<std::uint32_t>(face)).HostClass, &C::DynamicSpotLight);
    faces.insert(face);
  }
  EXPECT_EQ(faces.size(), 6u);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Both one past the end and a negative index raise the same range error; Raised clears it each
  // time.
  for (const int outside : {6, -1}) {
    m.Call(u"TVEDynamicPointLight.|GetSpotLights[0]", {Obj(point), A::Int32(outside)});
    EXPECT_TRUE(Raised(m, "ERangeError: Face index out of range")) << outside;
  }

  // Volumetric sizes: the host's dimensions 0 to 3.
  const std::int64_t grid = New(m, u"TVEVolumetricData.Create[0]"), lightGrid = New(m, u"TVEVolumetricLightData.Create[0]");
  // Length is the product of the three sizes: 2×3×4 gives 24 here and 5×1×2 gives 10 for the light
  // grid.
  m.Call(u"TVEVolumetricData.Initialize[0]", {Obj(grid), A::Int32(2), A::Int32(3), A::Int32(4)});
  m.Call(u"TVEVolumetricLightData.Initialize[0]", {Obj(lightGrid), A::Int32(5), A::Int32(1), A::Int32(2)});
  const struct {
    std::int64_t Grid;
    S Class;
    std::vector<std::int64_t> Sizes;
  } grids[] = {{grid, u"TVEVolumetricData", {2, 3, 4, 24}}, {lightGrid, u"TVEVolumetricLightData", {5, 1, 2, 10}}};
  for (const auto& g : grids) {
    std::vector<std::int64_t> sizes;
    for (const S size : {u"Width", u"Height", u"Depth", u"Length"})
      sizes.push_back(m.Call(g.Class + u".|Get" + size + u"[0]", {Obj(g.Grid)}).Int);
    EXPECT_EQ(sizes, g.Sizes) << EncodeUTF8(g.Class);
  }
  // The light data's Increase takes the colour before the normal.
  TQelAddr colour = m.Record(Vec3(1, 0, 0)), normal = m.Record(Vec3(0, 0, 1));
  // Cell (1, 0, 1) lies inside the 5×1×2 light grid set up above.
  m.Call(u"TVEVolumetricLightData.Increase[0]",
         {Obj(lightGrid), A::Int32(1), A::Int32(0), A::Int32(1), A::Ref(&colour), A::Ref(&normal)});
  auto* data = Host<TVEVolumetricLightData>(m, lightGrid, C::VolumetricLightData);
  EXPECT_EQ(data->Color().GetData(1, 0, 1).x, 1.0f);
  EXPECT_EQ(data->Normal().GetData(1, 0, 1).z, 1.0f);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // The settings take the script's light data over; nil frees it.
  const std::int64_t props = m.Call(u"TVELight.|GetLightProp[0]", {Obj(spot)}).Int;
  EXPECT_EQ(m.Call(u"TVELightProperties.|GetIndirectLightData[0]", {Obj(props)}).Int, 0);
  // After the write, the host's owning pointer holds the very object behind lightGrid, and the
  // getter returns the same handle.
  m.Call(u"TVELightProperties.|SetIndirectLightData[0]", {Obj(props), Obj(lightGrid)});
  EXPECT_EQ(light->LightProp().IndirectLightData.get(), data);
  EXPECT_EQ(m.Call(u"TVELightProperties.|GetIndirectLightData[0]", {Obj(props)}).Int, lightGrid);
  // The settings now own the grid, so a script Free is refused with EInvalidPointer and the object
  // stays alive until the nil write below.
  m.Call(u"TExternalObject.Free[0]", {Obj(lightGrid)});
  EXPECT_TRUE(Raised(m, "EInvalidPointer"));
  m.Call(u"TVELightProperties.|SetIndirectLightData[0]", {Obj(props), Obj(0)});
  EXPECT_EQ(light->LightProp().IndirectLightData, nullptr);

  // The settings' layer: nil in none; the write moves the light through SetIndirectLayer.
  EXPECT_EQ(m.Call(u"TVELightProperties.|GetIndirectLayer[0]", {Obj(props)}).Int, 0);
  // Made with a nil parent, so the script holds this layer.
  const std::int64_t own = m.Call(u"TVEIndirectLightLayer.Create[0]", {Obj(0)}).Int;
  ASSERT_NE(own, 0) << m.LastError();
  auto* ownLayer = Host<TVEIndirectLightLayer>(m, own, C::IndirectLightLayer);
  // The setter moves the light into this layer, as HasLight then shows from the layer's side.
  m.Call(u"TVELightProperties.|SetIndirectLayer[0]", {Obj(props), Obj(own)});
  EXPECT_EQ(Host<TVEIndirectLightLayer>(m, m.Call(u"TVELightProperties.|GetIndirectLayer[0]", {Obj(props)}).Int,
                                       C::IndirectLightLayer),
            ownLayer);
  EXPECT_NE(m.Call(u"TVEIndirectLightLayer.HasLight[0]", {Obj(own), Obj(spot)}).Int, 0);
  // VolumeSize: rounded halves to even and stored, with no change mark and no new grid.
  const TGLVectori3 grid0 = ownLayer->Generator()->GridSize();
  // Traced through the rounding: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0, each half going to the
  // even neighbour.
  TQelAddr size = m.Record(Vec3(2.5f, 3.5f, -0.5f)), sizeBack = m.Record(TGLVectorf3{});
  m.Call(u"TVEIndirectLightLayer.|SetVolumeSize[0]", {Obj(own), A::Ref(&size)});
  EXPECT_EQ(ownLayer->VolumeSize.x, 2);
  EXPECT_EQ(ownLayer->VolumeSize.y, 4);
  EXPECT_EQ(ownLayer->VolumeSize.z, 0);
  // The getter writes the stored integers back as floats into sizeBack.
  m.Call(u"TVEIndirectLightLayer.|GetVolumeSize[0]", {Obj(own), A::Ref(&sizeBack)});
  const TGLVectorf3 back = m.Read<TGLVectorf3>(sizeBack);
  EXPECT_EQ(back.x, 2.0f);
  EXPECT_EQ(back.y, 4.0f);
  EXPECT_EQ(back.z, 0.0f);
  EXPECT_FALSE(ownLayer->Changed);
  EXPECT_FALSE(ownLayer->NeedsRefresh);
  const TGLVectori3 grid1 = ownLayer->Generator()->GridSize();
  EXPECT_TRUE(grid1.x == grid0.x && grid1.y == grid0.y && grid1.z == grid0.z);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // No 32-bit integer holds it: raised, the size kept (mended).
  TQelAddr huge = m.Record(Vec3(1, 3e9f, 1));
  m.Call(u"TVEIndirectLightLayer.|SetVolumeSize[0]", {Obj(own), A::Ref(&huge)});
  EXPECT_TRUE(Raised(m, "ERangeError"));
  EXPECT_EQ(ownLayer->VolumeSize.y, 4);
  // CalculateSize: the box of the object's triangles in the tree (children's
  // included), widened by 1.
  const std::unique_ptr<TVELObject> level = test::MakeCollisionTestLevel();
  TVECollisionTree tree;
  // The level's collision tree, built host-side and then handed to the script as a handle.
  tree.BuildTree(*level, 1, 4, 8, false);
  TQelExecutionData& exec = *m.rt.Data();
  // HandleOfHostObject wraps host objects the script did not create, so CalculateSize can receive
  // the tree and the level objects.
  const std::uint32_t treeHandle = exec.HandleOfHostObject(&tree, &VeskApiClasses::CollisionTree);
  const struct {
    const TVELObject* Object;
    TGLVectorf3 Position, Scale;
  } boxes[] = {{level->Items(1), {0, 2, 0}, {2, 2, 2}}, {level.get(), {0, 1.35f, 0}, {5, 2.65f, 5}}};
  for (const auto& b : boxes) {
    // The const_cast is needed only because HandleOfHostObject takes a non-const pointer.
    const std::uint32_t object = exec.HandleOfHostObject(const_cast<TVELObject*>(b.Object), &VeskApiClasses::LevelObject);
    m.Call(u"TVEIndirectLightLayer.CalculateSize[0]", {Obj(own), Obj(object), Obj(treeHandle)});
    EXPECT_TRUE(Near(ownLayer->Position(), b.Position)) << b.Object->Name();
    EXPECT_TRUE(Near(ownLayer->Scale(), b.Scale)) << b.Object->Name();
  }
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // A nil write takes the light out of ownLayer, which the empty Lights() check further down
  // relies on.
  m.Call(u"TVELightProperties.|SetIndirectLayer[0]", {Obj(props), Obj(0)});
  EXPECT_EQ(m.Call(u"TVELightProperties.|GetIndirectLayer[0]", {Obj(props)}).Int, 0);
  // The library's layers: registered by name; freeing one needs a render context.
  const std::int64_t layers = New(m, u"TVEIndirectLightLayerLib.Create[0]");
  // Add creates a layer owned by the library and returns its handle.
  const std::int64_t held = m.Call(u"TVEIndirectLightLayerLib.Add[0]", {Obj(layers)}).Int;
  auto* heldLayer = Host<TVEIndirectLightLayer>(m, held, C::IndirectLightLayer);
  // Named host-side so that RegisterLight can find the layer by the text "hall".
  heldLayer->SetName("hall");
  EXPECT_EQ(Host<TVEIndirectLightLayerLib>(m, m.Call(u"TVEIndirectLightLayer.|GetParent[0]", {Obj(held)}).Int,
                                          C::IndirectLightLayerLib),
            Host<TVEIndirectLightLayerLib>(m, layers, C::IndirectLightLayerLib));
  EXPECT_EQ(m.Call(u"TVEIndirectLightLayer.|GetGenerator[0]", {Obj(held)}).Int, 0);  // the plain one
  m.Call(u"TVEIndirectLightLayerLib.RegisterLight[0]", {Obj(layers), Obj(spot), A::Text(u"hall")});
  // Registering by name puts the spot light into the held layer, seen both through GetLayer and on
  // the host's settings.
  EXPECT_EQ(m.Call(u"TVEIndirectLightLayerLib.GetLayer[0]", {Obj(layers), Obj(spot)}).Int, held);
  EXPECT_EQ(light->LightProp().IndirectLayer(), heldLayer);
  // Without a render context the removal raises and leaves the layer and its light in place, so
  // the light is detached host-side afterwards.
  m.Call(u"TVEIndirectLightLayerLib.RemoveLayer[0]", {Obj(layers), Obj(held)});
  EXPECT_TRUE(Raised(m, "No render context on this thread"));
  EXPECT_TRUE(heldLayer->HasLight(light));
  heldLayer->RemoveLight(light);
  EXPECT_TRUE(ownLayer->Lights().empty());

  // A made light is in no library until Add; then Free raises.
  const std::int64_t lib = New(m, u"TVELightLib.Create[0]");
  EXPECT_EQ(m.Call(u"TVELightLib.|GetCount[0]", {Obj(lib)}).Int, 0);
  // Add returns the light's index; adding the same light again returns that index, 0, and adds
  // nothing, as the count of 2 after the next named Add shows.
  EXPECT_EQ(m.Call(u"TVELightLib.Add[0]", {Obj(lib), Obj(spot)}).Int, 0);
  EXPECT_EQ(m.Call(u"TVELightLib.|GetItemByIndex[0]", {Obj(lib), A::Int32(0)}).Int, spot);
  EXPECT_EQ(m.Call(u"TVELightLib.Add[0]", {Obj(lib), Obj(spot)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // The library now owns the spot light, so the script's Free is refused.
  m.Call(u"TExternalObject.Free[0]", {Obj(spot)});
  EXPECT_TRUE(Raised(m, "EInvalidPointer"));
  // A name the library holds leaves the light with the script, which frees it.
  const std::int64_t named = New(m, u"TVEDynamicSpotLight.Create[0]"), again = New(m, u"TVEDynamicSpotLight.Create[0]");
  // A fresh name is added at index 1; a name already held returns -1 and the light stays the
  // script's, so Free on it raises nothing.
  EXPECT_EQ(m.Call(u"TVELightLib.Add[1]", {Obj(lib), A::Text(u"Lamp"), Obj(named)}).Int, 1);
  EXPECT_EQ(m.Call(u"TVELightLib.Add[1]", {Obj(lib), A::Text(u"Lamp"), Obj(again)}).Int, -1);
  EXPECT_EQ(m.Call(u"TVELightLib.|GetCount[0]", {Obj(lib)}).Int, 2);
  m.Call(u"TExternalObject.Free[0]", {Obj(again)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Freeing lights frees their shadow maps: not without a render context.
  m.Call(u"TVELightLib.Clear[0]", {Obj(lib)});
  EXPECT_TRUE(Raised(m, "No render context on this thread"));
  EXPECT_EQ(m.Call(u"TVELightLib.|GetCount[0]", {Obj(lib)}).Int, 2);

  // A light that owns its depth pass keeps it: no other pass in its place,
  // and a handed pass never becomes the light's to free.
  const std::int64_t pass = New(m, u"TVENormalPass.Create[0]");
  // The point light does not own a pass yet, so the handed pass is simply stored.
  m.Call(u"TVEDynamicLight.|SetDepthPass[0]", {Obj(point), Obj(pass)});
  // Resolves the getter's handle to the host object so it can be compared with the light's field.
  const auto depthPass = [&] {
    return m.rt.Data()->HostRef(static_cast<std::uint32_t>(m.Call(u"TVEDynamicLight.|GetDepthPass[0]", {Obj(point)}).Int)).Object;
  };
  TVERenderPass* const handed = pointLight->DepthPass;
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(depthPass(), handed);
  // Taking ownership of a handed pass is refused and the flag stays false, so the script's pass is
  // never freed by the light.
  m.Call(u"TVEDynamicLight.|SetOwnsRenderPass[0]", {Obj(point), A::Int32(1)});
  EXPECT_TRUE(Raised(m, "The light cannot take over its depth pass"));
  EXPECT_FALSE(pointLight->OwnsRenderPass);
  // Host-side the light gets a pass of its own and owns it, which sets up the refused replacement
  // below.
  pointLight->SetDepthPass(new TVENormalPass);
  pointLight->OwnsRenderPass = true;
  m.Call(u"TVEDynamicLight.|SetDepthPass[0]", {Obj(point), Obj(pass)});
  EXPECT_TRUE(Raised(m, "The light owns its depth pass"));
  EXPECT_NE(pointLight->DepthPass, handed);
  // Setting ownership on a light that already owns its pass succeeds with no error.
  m.Call(u"TVEDynamicLight.|SetOwnsRenderPass[0]", {Obj(point), A::Int32(1)});
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}

// Particle emitters, effects, libraries and controllers, then lens-flare gradients and post-scene
// effect flags, all driven through the externals declared below.
TEST(ScriptApiRenderWorld, ParticlesAndPostSceneEffects) {
  // Registers the event unit under kWorldEvents so the OnNewParticle[0] external, declared last,
  // binds to the native recorder.
  vesk::test::RegisterTestUnit(S(kWorldEvents), [](TQelRunAccess& a) { QelBindMethodTable(a, kWorldEventTable); });
  Image image(kModule);
  // Its 32 matches the byte size of one gradient as compared with memcmp below.
  const P Gradient{0, 32};
  image.External(u"TVEParticleEmitter.Create[0]", {}, qvObject)
      .External(u"TVECustomParticleEmitter.Create[0]", {}, qvObject)
      .External(u"TVEParticleEmitter.NewParticle[0]", {O}, qvObject)
      .External(u"TVEParticleEmitter.Process[0]", {O, O})
      .External(u"TVEParticleEmitter.|SetVisible[0]", {O, B})
      .External(u"TVEParticleEmitter.|SetSmearFactor[0]", {O, F})
      .External(u"TVEParticleEmitter.|GetSmearFactor[0]", {O}, qvSingle)
      .External(u"TVEParticleEmitter.|GetContainer[0]", {O}, qvObject)
      .External(u"TVEParticleContainer.|GetSmearFactor[0]", {O}, qvSingle)
      .External(u"TVEParticleContainer.|GetCount[0]", {O}, qvInteger)
      .External(u"TVEParticle.|GetPosition[0]", {O, V3})
      .External(u"TVEParticleEffect.Create[0]", {}, qvObject)
      .External(u"TVEParticleEffect.AddEmitter[0]", {O, O}, qvObject)
      .External(u"TVEParticleEffect.Process[0]", {O, O, O, O})
      .External(u"TVEParticleEffectLib.Create[0]", {}, qvObject)
      .External(u"TVEParticleEffectLib.AddEffect[0]", {O, O}, qvInteger)
      .External(u"TVEParticleEffectLib.Process[0]", {O, O, O, O})
      .External(u"TVEParticleEffectLib.IndexOf[0]", {O, O, P{qvInteger | 0x80}, P{qvInteger | 0x80}})
      .External(u"TVEParticleEffectLib.|GetController[0]", {O}, qvObject)
      .External(u"TVEParticleControllerLib.Add[0]", {O, O, D, V3, V3}, qvObject)
      .External(u"TVEParticleController.Create[0]", {O, D, V3, V3}, qvObject)
      .External(u"TVEParticleController.|SetRunTimeMatrix[0]", {O, I})
      .External(u"TVEPostSceneLensflare.Create[0]", {}, qvObject)
      .External(u"TVEPostSceneLensflare.|GetGradients[0]", {O, I, Gradient})
      .External(u"TVEPostSceneLensflare.|SetGradients[0]", {O, I, Gradient})
      .External(u"TVEPostSceneEffect.|SetEnabled[0]", {O, B})
      .External(u"TVEPostSceneEffect.|GetIsVisible[0]", {O}, qvByte)
      .External(u"TExternalObject.Free[0]", {O}, 0, u"System")
      .External(u"OnNewParticle[0]", {O, O}, 0, S(kWorldEvents));
  Machine m(image);

  // The custom emitter is made as its own class by the emitter's constructor.
  const std::int64_t custom = New(m, u"TVECustomParticleEmitter.Create[0]");
  // The handle carries the custom class, and the dynamic_cast confirms the host object really is
  // the derived emitter.
  EXPECT_EQ(m.rt.Data()->HostRef(static_cast<std::uint32_t>(custom)).HostClass, &C::CustomParticleEmitter);
  EXPECT_NE(dynamic_cast<TVECustomParticleEmitter*>(Host<TVEParticleEmitter>(m, custom, C::ParticleEmitter)), nullptr);

  // The emitter goes to an effect, the effect to a library.
  const std::int64_t emitter = New(m, u"TVEParticleEmitter.Create[0]"), fx = New(m, u"TVEParticleEffect.Create[0]"),
                     lib = New(m, u"TVEParticleEffectLib.Create[0]");
  auto* host = Host<TVEParticleEmitter>(m, emitter, C::ParticleEmitter);
  const auto indexOf = [&](std::int64_t e) {
    // Seeded with 7 so that a result of -1 proves the call wrote both indices.
    std::int32_t effectIndex = 7, emitterIndex = 7;
    m.Call(u"TVEParticleEffectLib.IndexOf[0]", {Obj(lib), Obj(e), A::Ref(&effectIndex), A::Ref(&emitterIndex)});
    return std::make_pair(effectIndex, emitterIndex);
  };
  // An emitter in no effect is reported as -1 for both indices.
  EXPECT_EQ(indexOf(emitter), std::make_pair(-1, -1));
  // AddEmitter hands back the same emitter handle it was given.
  EXPECT_EQ(m.Call(u"TVEParticleEffect.AddEmitter[0]", {Obj(fx), Obj(emitter)}).Int, emitter);
  EXPECT_EQ(m.Call(u"TVEParticleEffectLib.AddEffect[0]", {Obj(lib), Obj(fx)}).Int, 0);
  EXPECT_EQ(indexOf(emitter), std::make_pair(0, 0));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Once added, the effect owns the emitter and the library owns the effect, so each script Free
  // is refused.
  for (const std::int64_t owned : {emitter, fx}) {
    m.Call(u"TExternalObject.Free[0]", {Obj(owned)});
    EXPECT_TRUE(Raised(m, "EInvalidPointer"));
  }

  // The empty natives move and emit nothing.
  const std::int64_t particle = m.Call(u"TVEParticleEmitter.NewParticle[0]", {Obj(emitter)}).Int;
  const std::int64_t container = m.Call(u"TVEParticleEmitter.|GetContainer[0]", {Obj(emitter)}).Int;
  ASSERT_NE(particle, 0) << m.LastError();
  TVEWinPerfTimer timer;
  const std::int64_t timerHandle = m.rt.Data()->HandleOfHostObject(&timer, &VeskApiClasses::PerfTimer);
  // A velocity is set so that any process step that moved particles would change the position
  // compared below.
  host->Container().Particle(0)->Velocity = Vec3(1, 2, 3);
  const TGLVectorf3 before = host->Container().Particle(0)->Position;
  // Each Process call gets the timer and nil for its other object arguments; none moves the
  // particle or changes the count of 1.
  m.Call(u"TVEParticleEffectLib.Process[0]", {Obj(lib), Obj(0), Obj(timerHandle), Obj(0)});
  m.Call(u"TVEParticleEffect.Process[0]", {Obj(fx), Obj(0), Obj(timerHandle), Obj(0)});
  m.Call(u"TVEParticleEmitter.Process[0]", {Obj(emitter), Obj(timerHandle)});
  EXPECT_EQ(m.Call(u"TVEParticleContainer.|GetCount[0]", {Obj(container)}).Int, 1);
  TQelAddr position = m.Record(TGLVectorf3{});
  m.Call(u"TVEParticle.|GetPosition[0]", {Obj(particle), A::Ref(&position)});
  EXPECT_TRUE(Near(m.Read<TGLVectorf3>(position), before));
  EXPECT_TRUE(m.errors.empty()) << m.LastError();

  // Visible stores only; SmearFactor reaches the emitter's container.
  const TVEParticleContainer& hostContainer = host->Container();
  // Hiding the emitter leaves Enabled and automatic emission untouched.
  m.Call(u"TVEParticleEmitter.|SetVisible[0]", {Obj(emitter), A::Int32(0)});
  EXPECT_FALSE(host->Visible);
  EXPECT_TRUE(host->Enabled);
  EXPECT_TRUE(host->AutoEmission());
  m.Call(u"TVEParticleEmitter.|SetSmearFactor[0]", {Obj(emitter), A::Real(0.25)});
  EXPECT_EQ(hostContainer.SmearFactor, 0.25f);
  // Exact comparison is sound because 0.25 is exactly representable in both single and double
  // precision.
  EXPECT_EQ(m.Call(u"TVEParticleContainer.|GetSmearFactor[0]", {Obj(container)}).Float, 0.25);
  EXPECT_EQ(m.Call(u"TVEParticleEmitter.|GetSmearFactor[0]", {Obj(emitter)}).Float, 0.25);

  // A script's OnNewParticle runs when the host emits.
  VeskRenderEvents::SetEmitterEvent(
      *m.rt.Data(), static_cast<std::uint32_t>(emitter), 0,
      {static_cast<std::uint32_t>(m.metas.at(u"OnNewParticle[0]") + 1),
       m.rt.GetMethodPointer(m.pe->Metas().GetItem(m.metas.at(u"OnNewParticle[0]")), 0)->Handle});
  NewParticles().clear();
  // A host-side emission runs the script routine at once, reporting the emitter's handle and a
  // handle that maps back to the emitted particle.
  TVEParticle* emitted = host->NewParticle();
  ASSERT_EQ(NewParticles().size(), 1u);
  EXPECT_EQ(NewParticles()[0].first, emitter);
  EXPECT_EQ(m.rt.Data()->HostRef(NewParticles()[0].second).Object, emitted);
  EXPECT_EQ(VeskRenderEvents::GetEmitterEvent(*m.rt.Data(), static_cast<std::uint32_t>(emitter), 0).Code,
            static_cast<std::uint32_t>(m.metas.at(u"OnNewParticle[0]") + 1));
  // Slot 1 was never set, so its code reads 0.
  EXPECT_EQ(VeskRenderEvents::GetEmitterEvent(*m.rt.Data(), static_cast<std::uint32_t>(emitter), 1).Code, 0u);

  // Controllers: control object, emission time, position, velocity.
  const std::int64_t controllers = m.Call(u"TVEParticleEffectLib.|GetController[0]", {Obj(lib)}).Int;
  TQelAddr at = m.Record(Vec3(1, 2, 3)), speed = m.Record(Vec3(4, 5, 6));
  // Both construction paths, through the library and directly, must fill the same fields from the
  // same arguments.
  for (const bool inLibrary : {true, false}) {
    const std::int64_t made =
        inLibrary ? m.Call(u"TVEParticleControllerLib.Add[0]",
                           {Obj(controllers), Obj(emitter), A::Real(2.5), A::Ref(&at), A::Ref(&speed)})
                        .Int
                  : m.Call(u"TVEParticleController.Create[0]", {Obj(emitter), A::Real(2.5), A::Ref(&at), A::Ref(&speed)})
                        .Int;
    const auto* c = Host<TVEParticleController>(m, made, C::ParticleController);
    ASSERT_NE(c, nullptr) << m.LastError();
    EXPECT_EQ(c->Control, host);
    EXPECT_EQ(c->EmissionTime, 2.5);
    EXPECT_TRUE(Near(c->Position, Vec3(1, 2, 3)));
    EXPECT_TRUE(Near(c->Velocity, Vec3(4, 5, 6)));
    // A pointer the host would follow: only nil or what was read.
    m.Call(u"TVEParticleController.|SetRunTimeMatrix[0]", {Obj(made), A::Int32(0x1000)});
    EXPECT_TRUE(Raised(m, "Only a value read from this property can be stored"));
    EXPECT_EQ(c->RunTimeMatrix, nullptr);
  }

  // A new lens flare's five gradients; writing one leaves the others; no sixth.
  const std::int64_t flare = New(m, u"TVEPostSceneLensflare.Create[0]");
  // The static_cast is needed because the handle is resolved through the post-scene effect class.
  const auto& hostFlare = *static_cast<TVEPostSceneLensflare*>(Host<TVEPostSceneEffect>(m, flare, C::PostSceneEffect));
  const TVELensflareGradients defaults = DefaultLensflareGradients();
  // One scratch record reused for every gradient read.
  TQelAddr g = m.Record(TVELensflareGradient{});
  for (int kind = 0; kind < 5; ++kind) {
    m.Call(u"TVEPostSceneLensflare.|GetGradients[0]", {Obj(flare), A::Int32(kind), A::Ref(&g)});
    // Compares the 32 bytes the getter wrote into the heap with the default for that kind.
    EXPECT_EQ(std::memcmp(m.Heap().Ptr(g, 32), &defaults[kind], 32), 0) << kind;
  }
  const TVELensflareGradient written{Vec4(1, 2, 3, 4), Vec4(5, 6, 7, 8)};
  TQelAddr w = m.Record(written);
  // Only kind 2 is written; the loop after it checks that the other four keep their defaults.
  m.Call(u"TVEPostSceneLensflare.|SetGradients[0]", {Obj(flare), A::Int32(2), A::Ref(&w)});
  for (int kind = 0; kind < 5; ++kind)
    EXPECT_EQ(std::memcmp(&hostFlare.Gradients[kind], kind == 2 ? &written : &defaults[kind], 32), 0) << kind;
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
  // Five, -1 and 130 all raise: the setter with the full message, the getter at least with
  // ERangeError.
  for (const int outside : {5, -1, 130}) {
    m.Call(u"TVEPostSceneLensflare.|SetGradients[0]", {Obj(flare), A::Int32(outside), A::Ref(&w)});
    EXPECT_TRUE(Raised(m, "ERangeError: Lens flare element out of range")) << outside;
    m.Call(u"TVEPostSceneLensflare.|GetGradients[0]", {Obj(flare), A::Int32(outside), A::Ref(&g)});
    EXPECT_TRUE(Raised(m, "ERangeError")) << outside;
  }
  // Enabled written through the effect's virtual setter; a new flare is not visible.
  m.Call(u"TVEPostSceneEffect.|SetEnabled[0]", {Obj(flare), A::Int32(0)});
  EXPECT_FALSE(hostFlare.Enabled());
  // A new flare reads as not visible here, with no error raised.
  EXPECT_EQ(m.Call(u"TVEPostSceneEffect.|GetIsVisible[0]", {Obj(flare)}).Int, 0);
  EXPECT_TRUE(m.errors.empty()) << m.LastError();
}
