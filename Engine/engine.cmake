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
target_link_libraries(vesk_engine PUBLIC vesk_services vesk_view vesk_effect_passes vesk_font vesk_sound)
vx_target_defaults(vesk_engine)

# Flow graphs (later the level and its objects): Engine/scene, compiled into
# vesk_engine, since the level and the engine data reach each other.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene/VEFlowGraph.cpp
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
# Model importers: the registry, the vskmodel format, Wavefront OBJ and MTL.
target_sources(vesk_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/models/VEModelImporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEVeskModelImporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/models/VEObjImporter.cpp
)
# The ANSI code page of vskmodel names and OBJ/MTL text.
target_link_libraries(vesk_engine PRIVATE platform)
