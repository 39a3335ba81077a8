# The libraries of the script, scene, lighting and effects subsystems as the
# rendering core uses them: lights, indirect light, post-scene effects, the
# physics shell, sectors, models and meshes.
add_library(vesk_services
  ${CMAKE_CURRENT_LIST_DIR}/services/VEServiceLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEVolumetricData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/VELight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/VEMapSector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/VEIndirectLight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/VEPostSceneEffects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/services/VENewtonWorld.cpp
)
target_link_libraries(vesk_services PUBLIC vesk_view vesk_script)
vx_target_defaults(vesk_services)
# The post-scene effect kinds (light glow, lens flare) on their base.
target_sources(vesk_services PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEPostEffectKinds.cpp
)
