# The engine binding modules (Engine/script): on the script library and the
# engine libraries whose classes they bind, which vesk_script_lib lies below.
add_library(vesk_script_api
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiTypes.cpp
)
target_link_libraries(vesk_script_api PUBLIC vesk_script_lib vesk_engine)
vx_target_defaults(vesk_script_api)
# The script XML document classes.
target_sources(vesk_script_api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptXML.cpp)
# "Vesk.System.Gui".
target_sources(vesk_script_api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiGui.cpp)
target_link_libraries(vesk_script_api PUBLIC vesk_gui)
# The Render module: its GL natives' context check.
target_sources(vesk_script_api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script/VeskRenderContextGuard.cpp)
# The Render module ("Vesk.System.Render"): registration, passes and shaders,
# textures and geometry, lights, particles and post-scene effects. Its sources
# keep their file-local helpers apart.
target_sources(vesk_script_api PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRendererMedia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRendererLights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRendererEffects.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRendererMedia.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRendererLights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiRendererEffects.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The collision and physics modules.
target_sources(vesk_script_api PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiCollision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiPhysics.cpp)
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiCollision.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiPhysics.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The navigation classes and the debug draw manager of "Vesk.System.Types".
target_sources(vesk_script_api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiTypes2.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiTypes2.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Typed properties, component objects, queries and resources of "Vesk.System.Types".
target_sources(vesk_script_api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiTypes3.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiTypes3.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The Sound, Context, Game and level modules; their host classes are declared
# together in VeskApiEngineClasses.h.
set(vx_engine_api_sources
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiGame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiLevelObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiLevelAnim.cpp)
target_sources(vesk_script_api PRIVATE ${vx_engine_api_sources})
set_source_files_properties(${vx_engine_api_sources} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The world services' objects of "Vesk.System.Map.Objects".
target_sources(vesk_script_api PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiLevelObjects2.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/script/VeskScriptApiLevelObjects2.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Under the sanitizers the binding modules compile without optimisation: they
# are mostly natives made per signature, not hot in the tests, and compile a
# fifth faster at -O0 (the library's later flag wins over -O1).
if(VX_SANITIZE)
  target_compile_options(vesk_script_api PRIVATE -O0)
endif()
