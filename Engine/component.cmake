# Component object model and script glue: typed properties and property
# lists, component objects, the engine's script holder and the level script
# project. On the foundation and the script machine, below the renderer, whose
# resources, passes and cameras derive from the component object.
add_library(vesk_component
  ${CMAKE_CURRENT_LIST_DIR}/script/VEProperty.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VEComponentPrefab.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VEComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VEScriptComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VEComponentQuery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VEScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VELevelScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/QelDLLMemoryManager.cpp
)
target_link_libraries(vesk_component PUBLIC vesk_foundation vesk_script PRIVATE platform)
vx_target_defaults(vesk_component)
