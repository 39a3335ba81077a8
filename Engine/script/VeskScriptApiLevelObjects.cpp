// Host classes only for now: the module's tables come with its bindings.
#include "Engine/script/VeskApiEngineClasses.h"
#include "Engine/script/VEScript.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Map.Objects"
const TQelNativeClass LevelObject{"TVELObject", &H::Object};
// Most map object classes name LevelObject as their parent; CSG booleans, cameras, lights,
// indirect light layers, particles, post effects, sounds, triggers, zones, animations and nav
// meshes hang off it directly.
const TQelNativeClass LevelCSGBoolean{"TVELevelCSGBoolean", &LevelObject};
const TQelNativeClass LCamera{"TVELCamera", &LevelObject};
// The dynamic decal and its library are the only classes in this list parented to the script
// component object class rather than to LevelObject or the plain host object class.
const TQelNativeClass DynamicDecal{"TVEDynamicDecal", &TVEScript::ComponentObjectClass()};
const TQelNativeClass DynamicDecalLib{"TVEDynamicDecalLib", &TVEScript::ComponentObjectClass()};
const TQelNativeClass LLight{"TVELLight", &LevelObject};
// Spot and point lights both sit under LLight, so they are two levels below LevelObject.
const TQelNativeClass LSpotLight{"TVELSpotLight", &LLight};
const TQelNativeClass LPointLight{"TVELPointLight", &LLight};
const TQelNativeClass LIndirectLightLayer{"TVELIndirectLightLayer", &LevelObject};
const TQelNativeClass LSkipObject{"TVELSkipObject", &LevelObject};
const TQelNativeClass LNullObject{"TVELNullObject", &LevelObject};
const TQelNativeClass LParticle{"TVELParticle", &LevelObject};
// Physics bodies descend from LSkipObject, not directly from LevelObject: box, cylinder, sphere
// and convex hull sit under LPhysicObject, and the static object sits beside LPhysicObject under
// LPhysicBodyBase.
const TQelNativeClass LPhysicBodyBase{"TVELPhysicBodyBase", &LSkipObject};
const TQelNativeClass LPhysicObject{"TVELPhysicObject", &LPhysicBodyBase};
const TQelNativeClass LPhysicBox{"TVELPhysicBox", &LPhysicObject};
const TQelNativeClass LPhysicCylinder{"TVELPhysicCylinder", &LPhysicObject};
const TQelNativeClass LPhysicSphere{"TVELPhysicSphere", &LPhysicObject};
const TQelNativeClass LPhysicConvexHull{"TVELPhysicConvexHull", &LPhysicObject};
const TQelNativeClass LPhysicStaticObject{"TVELPhysicStaticObject", &LPhysicBodyBase};
const TQelNativeClass LPostEffectElement{"TVELPostEffectElement", &LevelObject};
const TQelNativeClass LPostEffectLightGlow{"TVELPostEffectLightGlow", &LPostEffectElement};
const TQelNativeClass LPostEffectLensflare{"TVELPostEffectLensflare", &LPostEffectElement};
// The sector, portal, path tree and octree classes take the plain host object class, so unlike the
// map objects above they are not LevelObject descendants.
const TQelNativeClass SectorPathNode{"TVESectorPathNode", &H::Object};
const TQelNativeClass SectorPathTree{"TVESectorPathTree", &H::Object};
const TQelNativeClass MapSectorVisibility{"TVEMapSectorVisibility", &H::Object};
const TQelNativeClass SectorOctreeNode{"TVESectorOctreeNode", &H::Object};
const TQelNativeClass SectorOctree{"TVESectorOctree", &H::Object};
const TQelNativeClass MapSector{"TVEMapSector", &H::Object};
const TQelNativeClass MapPortal{"TVEMapPortal", &H::Object};
const TQelNativeClass LSound{"TVELSound", &LevelObject};
const TQelNativeClass LTrigger{"TVELTrigger", &LevelObject};
const TQelNativeClass LevelZone{"TVELZone", &LevelObject};
// Sphere and cube zones share LevelZone as their parent.
const TQelNativeClass LSphereZone{"TVELSphereZone", &LevelZone};
const TQelNativeClass LCubeZone{"TVELCubeZone", &LevelZone};
const TQelNativeClass LObjectAnimation{"TVELObjectAnimation", &LevelObject};
const TQelNativeClass LObjectAnimationSequence{"TVELObjectAnimationSequence", &LevelObject};
const TQelNativeClass LNavMesh{"TVELNavMesh", &LevelObject};
}  // namespace VeskApiClasses
}  // namespace vesk
