#include "Engine/engine/collision/VEWorldServices.h"

#include <mutex>

#include "Engine/engine/collision/VECollisionTree.h"
#include "Engine/engine/collision/VELevelZone.h"
#include "Engine/engine/scene/VELPostEffects.h"
#include "Engine/engine/collision/VEPhysicObjects.h"
#include "Engine/engine/scene/VEMapSector.h"
#include "Engine/services/VEPostSceneEffects.h"
#include "Engine/passes/VEParticles.h"
#include "Engine/engine/VEVolumetricIndirectLight.h"
#include "Engine/engine/scene/VELParticle.h"

namespace vesk {

void RegisterWorldServices() {
  // Level object kinds in the order of zones, sector and portal, particle
  // object, light glow and lens flare, and the physics objects. The registry
  // ignores names it holds, so a call after its Clear restores them.
  RegisterLObjectClass<TVELSphereZone>();
  RegisterLObjectClass<TVELCubeZone>();
  RegisterLObjectClass<TVEMapSector>();
  RegisterLObjectClass<TVEMapPortal>();
  RegisterLObjectClass<TVELParticle>();
  RegisterLObjectClass<TVELPostEffectLightGlow>();
  RegisterLObjectClass<TVELPostEffectLensflare>();
  RegisterPhysicObjectClasses();
  // Code below the scene's library asks the portal graph through this hook.
  PointMightSeePointHook() = &TVEMapSector::PointMightSeePoint;
  // Post-scene effects are hidden by level geometry between them and the camera.
  EffectOcclusionHook() = [](const TVECollisionTree& tree, const TGLVectorf3& start, const TGLVectorf3& end) {
    TVECollisionQuery query;
    query.StartPoint = start;
    query.EndPoint = end;
    query.AbortOnFirst = true;
    query.UseCulling = true;
    TVECollisionInfo info;
    return tree.LineIntersection(query, info);
  };
  // Emitters sit below the tree and collide through this hook.
  ParticleMoveIntersectionHook() = [](const TVECollisionTree& tree, const TGLVectorf3& start, const TGLVectorf3& end,
                                      TGLVectorf3& hit, TGLVectorf3& normal) {
    return tree.MoveIntersection(start, end, hit, normal);
  };
  // Indirect light layers compute their grids against the collision tree.
  TVEIndirectLightLayerLib::LayerFactory() = [](TVEIndirectLightLayerLib* library) {
    auto layer = std::make_unique<TVEIndirectLightLayer>(library);
    layer->SetGenerator(std::make_unique<TVEVolumetricIndirectLight>(&layer->LightData()));
    return layer;
  };
  static std::once_flag once;
  std::call_once(once, [] {
    // Factories for code below the scene's library go here. The collision
    // entries and tree are plain classes and register nothing.
  });
}

}  // namespace vesk
