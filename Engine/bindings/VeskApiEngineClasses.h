/*
 * Gives each engine class a script class descriptor. The engine classes are only declared here,
 * and each descriptor is an extern constant defined in the module source named above its group.
 * The VX_HOST_TYPE rows specialize TQelHostType<T> so that TQelHostType<T>::Class() returns that
 * descriptor. VeskObject in the bindings compares the class found behind a handle with this
 * descriptor. api_row::IsHost holds only for types that have a row, and that is what lets a
 * binding take one of these engine objects as a script handle.
 */
#pragma once
// Host classes of the Sound, Context, Game and level modules. They are
// declared in one place because those modules' members take and give each
// other's objects; each module's source file defines its own classes.
#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

// Declared only: TQelHostType<T> needs nothing but the name. Bindings that include this header
// therefore do not need the engine classes' definitions to name them in a specialization.
class TVESoundResource;
class TVESoundResources;
class TVESoundSettings;
class TVESoundEmitter;
class TVEStreamSoundEmitter;
class TVEStaticSoundEmitter;
class TVESoundEnvironment;
class TVESoundListener;
class TVESoundContext;
class TVESoundResourceLib;
// The Context, Game and level classes follow in the same order as their descriptors below. The
// order means nothing to the compiler, since each VX_HOST_TYPE row names its pair explicitly.
class TVERenderControl;
class TVEEngineData;
class TVERenderContext;
class TVEGameObject;
class TVEMap;
class TVELevelSettings;
class TVELevel;
class TVEMapRender;
class TVEAnimationKeyFrame;
class TVEMapObjectAnimation;
class TVEMapObjectAnimationLib;
class TVEStoryboardStep;
class TVEMapStoryboard;
class TVEMapStoryboardLib;
class TVEMapAnimationSequenceEntity;
class TVEMapDummyAnimationSequenceEntity;
class TVEMapBaseObjectAnimationSequenceEntity;
class TVEMapObjectAnimationSequenceEntity;
class TVEMapInlineObjectAnimationSequenceEntity;
class TVEMapEventAnimationSequenceEntity;
class TVEMapAnimationSequence;
class TVEMapAnimationSequenceLib;
// TVELObject pairs with the descriptor LevelObject, and TVELZone with LevelZone, while the other
// level classes keep their L prefix. Only the VX_HOST_TYPE rows tie an engine class to a
// descriptor, so the names on the two sides need not match.
class TVELObject;
class TVELevelCSGBoolean;
class TVELCamera;
class TVEDynamicDecal;
class TVEDynamicDecalLib;
class TVELLight;
class TVELSpotLight;
class TVELPointLight;
class TVELIndirectLightLayer;
class TVELSkipObject;
class TVELNullObject;
class TVELParticle;
class TVELPhysicBodyBase;
class TVELPhysicObject;
class TVELPhysicBox;
class TVELPhysicCylinder;
class TVELPhysicSphere;
class TVELPhysicConvexHull;
class TVELPhysicStaticObject;
class TVELPostEffectElement;
class TVELPostEffectLightGlow;
class TVELPostEffectLensflare;
class TVESectorPathNode;
class TVESectorPathTree;
class TVEMapSectorVisibility;
class TVESectorOctreeNode;
class TVESectorOctree;
class TVEMapSector;
class TVEMapPortal;
class TVELSound;
class TVELTrigger;
class TVELZone;
class TVELSphereZone;
class TVELCubeZone;
class TVELObjectAnimation;
class TVELObjectAnimationSequence;
class TVELNavMesh;

namespace VeskApiClasses {
// "Vesk.System.Sound" (VeskScriptApiSound.cpp)
extern const TQelNativeClass SoundResource;
// Each descriptor is defined once, in the module source named in its group's comment. A const
// object at namespace scope has internal linkage unless it is declared extern, so the extern here
// is what lets every binding refer to that single definition.
extern const TQelNativeClass SoundResources;
extern const TQelNativeClass SoundSettings;
extern const TQelNativeClass SoundEmitter;
extern const TQelNativeClass StreamSoundEmitter;
extern const TQelNativeClass StaticSoundEmitter;
extern const TQelNativeClass SoundEnvironment;
extern const TQelNativeClass SoundListener;
extern const TQelNativeClass SoundContext;
extern const TQelNativeClass SoundResourceLib;
// "Vesk.System.Context" (VeskScriptApiContext.cpp)
extern const TQelNativeClass RenderControl;
extern const TQelNativeClass EngineData;
extern const TQelNativeClass RenderContext;
// "Vesk.System.Game" (VeskScriptApiGame.cpp)
extern const TQelNativeClass GameObject;
extern const TQelNativeClass Map;
// "Vesk.System.Map" (VeskScriptApiLevel.cpp)
extern const TQelNativeClass LevelSettings;
extern const TQelNativeClass Level;
extern const TQelNativeClass MapRender;
// "Vesk.System.Map.Animation" (VeskScriptApiLevel.cpp)
extern const TQelNativeClass AnimationKeyFrame;
extern const TQelNativeClass MapObjectAnimation;
extern const TQelNativeClass MapObjectAnimationLib;
extern const TQelNativeClass StoryboardStep;
extern const TQelNativeClass MapStoryboard;
extern const TQelNativeClass MapStoryboardLib;
extern const TQelNativeClass MapAnimationSequenceEntity;
extern const TQelNativeClass MapDummyAnimationSequenceEntity;
extern const TQelNativeClass MapBaseObjectAnimationSequenceEntity;
extern const TQelNativeClass MapObjectAnimationSequenceEntity;
extern const TQelNativeClass MapInlineObjectAnimationSequenceEntity;
extern const TQelNativeClass MapEventAnimationSequenceEntity;
extern const TQelNativeClass MapAnimationSequence;
extern const TQelNativeClass MapAnimationSequenceLib;
// "Vesk.System.Map.Objects" (VeskScriptApiLevelObjects.cpp)
extern const TQelNativeClass LevelObject;
extern const TQelNativeClass LevelCSGBoolean;
extern const TQelNativeClass LCamera;
extern const TQelNativeClass DynamicDecal;
extern const TQelNativeClass DynamicDecalLib;
extern const TQelNativeClass LLight;
extern const TQelNativeClass LSpotLight;
extern const TQelNativeClass LPointLight;
extern const TQelNativeClass LIndirectLightLayer;
extern const TQelNativeClass LSkipObject;
extern const TQelNativeClass LNullObject;
extern const TQelNativeClass LParticle;
extern const TQelNativeClass LPhysicBodyBase;
extern const TQelNativeClass LPhysicObject;
extern const TQelNativeClass LPhysicBox;
extern const TQelNativeClass LPhysicCylinder;
extern const TQelNativeClass LPhysicSphere;
extern const TQelNativeClass LPhysicConvexHull;
extern const TQelNativeClass LPhysicStaticObject;
extern const TQelNativeClass LPostEffectElement;
extern const TQelNativeClass LPostEffectLightGlow;
extern const TQelNativeClass LPostEffectLensflare;
extern const TQelNativeClass SectorPathNode;
extern const TQelNativeClass SectorPathTree;
extern const TQelNativeClass MapSectorVisibility;
extern const TQelNativeClass SectorOctreeNode;
extern const TQelNativeClass SectorOctree;
extern const TQelNativeClass MapSector;
extern const TQelNativeClass MapPortal;
extern const TQelNativeClass LSound;
extern const TQelNativeClass LTrigger;
// LSphereZone and LCubeZone have descriptors of their own. VeskObject first compares the found
// descriptor with the wanted one by address and calls QelCheckHostClass only on a mismatch.
// Whether a sphere zone is accepted where a LevelZone is wanted therefore rests on that check, not
// on anything declared here.
extern const TQelNativeClass LevelZone;
extern const TQelNativeClass LSphereZone;
extern const TQelNativeClass LCubeZone;
extern const TQelNativeClass LObjectAnimation;
extern const TQelNativeClass LObjectAnimationSequence;
extern const TQelNativeClass LNavMesh;
}  // namespace VeskApiClasses

// Expands to a full specialization of TQelHostType for T whose Class() returns a reference to the
// one extern descriptor C, so every call gives the same address. VeskObject's quick test
// ref.HostClass != &wanted relies on that identity. The trailing semicolon is part of the
// expansion, which is why the rows below have none.
#define VX_HOST_TYPE(T, C)                                              \
  template <>                                                           \
  struct TQelHostType<T> {                                              \
    static const TQelNativeClass& Class() { return VeskApiClasses::C; } \
  };
// One row per engine class. A second row for the same T would redefine the specialization. A class
// with no row is not a host type to api_row::IsHost, so Slot's engine-object forms never apply to
// it, and VeskConstructor<T> cannot name its Class().
VX_HOST_TYPE(TVESoundResource, SoundResource)
VX_HOST_TYPE(TVESoundResources, SoundResources)
VX_HOST_TYPE(TVESoundSettings, SoundSettings)
VX_HOST_TYPE(TVESoundEmitter, SoundEmitter)
VX_HOST_TYPE(TVEStreamSoundEmitter, StreamSoundEmitter)
VX_HOST_TYPE(TVEStaticSoundEmitter, StaticSoundEmitter)
VX_HOST_TYPE(TVESoundEnvironment, SoundEnvironment)
VX_HOST_TYPE(TVESoundListener, SoundListener)
VX_HOST_TYPE(TVESoundContext, SoundContext)
VX_HOST_TYPE(TVESoundResourceLib, SoundResourceLib)
VX_HOST_TYPE(TVERenderControl, RenderControl)
VX_HOST_TYPE(TVEEngineData, EngineData)
VX_HOST_TYPE(TVERenderContext, RenderContext)
VX_HOST_TYPE(TVEGameObject, GameObject)
VX_HOST_TYPE(TVEMap, Map)
VX_HOST_TYPE(TVELevelSettings, LevelSettings)
VX_HOST_TYPE(TVELevel, Level)
VX_HOST_TYPE(TVEMapRender, MapRender)
VX_HOST_TYPE(TVEAnimationKeyFrame, AnimationKeyFrame)
VX_HOST_TYPE(TVEMapObjectAnimation, MapObjectAnimation)
VX_HOST_TYPE(TVEMapObjectAnimationLib, MapObjectAnimationLib)
VX_HOST_TYPE(TVEStoryboardStep, StoryboardStep)
VX_HOST_TYPE(TVEMapStoryboard, MapStoryboard)
VX_HOST_TYPE(TVEMapStoryboardLib, MapStoryboardLib)
VX_HOST_TYPE(TVEMapAnimationSequenceEntity, MapAnimationSequenceEntity)
VX_HOST_TYPE(TVEMapDummyAnimationSequenceEntity, MapDummyAnimationSequenceEntity)
VX_HOST_TYPE(TVEMapBaseObjectAnimationSequenceEntity, MapBaseObjectAnimationSequenceEntity)
VX_HOST_TYPE(TVEMapObjectAnimationSequenceEntity, MapObjectAnimationSequenceEntity)
VX_HOST_TYPE(TVEMapInlineObjectAnimationSequenceEntity, MapInlineObjectAnimationSequenceEntity)
VX_HOST_TYPE(TVEMapEventAnimationSequenceEntity, MapEventAnimationSequenceEntity)
VX_HOST_TYPE(TVEMapAnimationSequence, MapAnimationSequence)
VX_HOST_TYPE(TVEMapAnimationSequenceLib, MapAnimationSequenceLib)
VX_HOST_TYPE(TVELObject, LevelObject)
VX_HOST_TYPE(TVELevelCSGBoolean, LevelCSGBoolean)
VX_HOST_TYPE(TVELCamera, LCamera)
VX_HOST_TYPE(TVEDynamicDecal, DynamicDecal)
VX_HOST_TYPE(TVEDynamicDecalLib, DynamicDecalLib)
VX_HOST_TYPE(TVELLight, LLight)
VX_HOST_TYPE(TVELSpotLight, LSpotLight)
VX_HOST_TYPE(TVELPointLight, LPointLight)
VX_HOST_TYPE(TVELIndirectLightLayer, LIndirectLightLayer)
VX_HOST_TYPE(TVELSkipObject, LSkipObject)
VX_HOST_TYPE(TVELNullObject, LNullObject)
VX_HOST_TYPE(TVELParticle, LParticle)
VX_HOST_TYPE(TVELPhysicBodyBase, LPhysicBodyBase)
VX_HOST_TYPE(TVELPhysicObject, LPhysicObject)
VX_HOST_TYPE(TVELPhysicBox, LPhysicBox)
VX_HOST_TYPE(TVELPhysicCylinder, LPhysicCylinder)
VX_HOST_TYPE(TVELPhysicSphere, LPhysicSphere)
VX_HOST_TYPE(TVELPhysicConvexHull, LPhysicConvexHull)
VX_HOST_TYPE(TVELPhysicStaticObject, LPhysicStaticObject)
VX_HOST_TYPE(TVELPostEffectElement, LPostEffectElement)
VX_HOST_TYPE(TVELPostEffectLightGlow, LPostEffectLightGlow)
VX_HOST_TYPE(TVELPostEffectLensflare, LPostEffectLensflare)
VX_HOST_TYPE(TVESectorPathNode, SectorPathNode)
VX_HOST_TYPE(TVESectorPathTree, SectorPathTree)
VX_HOST_TYPE(TVEMapSectorVisibility, MapSectorVisibility)
VX_HOST_TYPE(TVESectorOctreeNode, SectorOctreeNode)
VX_HOST_TYPE(TVESectorOctree, SectorOctree)
VX_HOST_TYPE(TVEMapSector, MapSector)
VX_HOST_TYPE(TVEMapPortal, MapPortal)
VX_HOST_TYPE(TVELSound, LSound)
VX_HOST_TYPE(TVELTrigger, LTrigger)
VX_HOST_TYPE(TVELZone, LevelZone)
VX_HOST_TYPE(TVELSphereZone, LSphereZone)
VX_HOST_TYPE(TVELCubeZone, LCubeZone)
VX_HOST_TYPE(TVELObjectAnimation, LObjectAnimation)
VX_HOST_TYPE(TVELObjectAnimationSequence, LObjectAnimationSequence)
VX_HOST_TYPE(TVELNavMesh, LNavMesh)
#undef VX_HOST_TYPE

}  // namespace vesk
