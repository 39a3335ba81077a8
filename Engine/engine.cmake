# The engine data that creates and owns every library, the engine version,
# the deferred render passes and the map renderer.
add_library(vesk_engine
  ${CMAKE_CURRENT_LIST_DIR}/engine/VEEngineData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/VEEngineVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/VEDeferredPasses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine/VEMapRender.cpp
)
# Meshes and models: the engine data uploads and updates them (docs/DESIGN.md).
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/models/VEMesh.cpp
)
# Animated models, their import configuration and the animated model library.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/models/VEModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEModelImportConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEAnimModelLib.cpp
)
target_link_libraries(vesk_engine PUBLIC vesk_services vesk_view vesk_effect_passes vesk_font vesk_sound)
vx_target_defaults(vesk_engine)

# Flow graphs (later the level and its objects): Engine/scene, compiled into
# vesk_engine, since the level and the engine data reach each other.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowGraph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowPlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEVertexList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEMapSector.cpp
)
# The services of collision, zones, physics objects, navigation and CSG that
# the scene calls: in the scene's library, completed there later.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collision/VECollision.cpp
)
# The triangle minimizer works on level objects: Engine/util, but in the
# scene's library.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/util/VETriangleMinimizer.cpp
)
# The CSG boolean modeller (Engine/collision), on level objects.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collision/VECSG.cpp
)
# Level objects of engine services: trigger, camera, sound, indirect light layer.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELObjects.cpp
)
# Collision records, the collision tree and the world services' start-up call.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collision/VECollisionBox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VECollisionRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VECollisionTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VEWorldServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VECollisionManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VELevelZone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VESectorOctree.cpp
)
# Navigation: the search's binary heap, navigation meshes, path finding and
# agents (Engine/collision), and the level object that builds a mesh.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collision/VEMinMaxHeap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VENavMesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collision/VENavPath.cpp
)
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELNavMesh.cpp
)
# Animations and animation sequences of the scene.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEAnimationSequence.cpp
)
# Model importers: the registry, the vskmodel format, Wavefront OBJ and MTL.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/models/VEModelImporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEVeskModelImporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEObjImporter.cpp
)
# The ANSI code page (Windows-1252) of collision tree object names,
# vskmodel names and OBJ/MTL text.
target_link_libraries(vesk_engine PRIVATE platform)
# The level container and its stream.
target_sources(vesk_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scene/VELevel.cpp)
# Level objects of the post-scene effects: light glow and lens flare.
target_sources(vesk_engine PRIVATE ${CMAKE_CURRENT_LIST_DIR}/scene/VELPostEffects.cpp)
# The game shell: game object, map loading and the render control.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEGameObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VERenderControl.cpp
)
# MD3 model parts, MD3 characters and the human MD3 model kind.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/models/VEMD3Model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEMD3Character.cpp
)
# Flow node kinds: value, control/object/state/debug, event and class nodes.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowTableNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowValueNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowControlNodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowEventNodes.cpp)
# Level lights and the engine lights they own (the lighting subsystem
# completes the engine lights in Engine/renderer).
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEDynamicLight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELLights.cpp
)
# Curve objects: the spline with its tube mesh.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELCurves.cpp
)
# Level physics objects (Engine/collision) on the physics world shell.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/collision/VEPhysicObjects.cpp
)
# Primitive creators and the CSG boolean object.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELPrimitives.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELCSG.cpp
)
# Dynamic decals and the level particle object.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/services/VEDecals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VELParticle.cpp
)
# Spot light volumes and light shafts.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VELightVolume.cpp
)
# The volumetric indirect light computation beside the collision tree it queries.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEVolumetricIndirectLight.cpp
)
