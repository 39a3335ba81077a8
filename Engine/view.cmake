# Viewers and frame hooks: point views, cameras and their library, render
# event handlers, post-render tasks and the render-pass shader table.
add_library(vesk_view
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEPointView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VECamera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VERenderEventHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEPostRenderTask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VERenderPassShader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEFBOPass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEStandardPasses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEPostPasses.cpp
)
target_link_libraries(vesk_view PUBLIC vesk_context vesk_passes vesk_vbo)
vx_target_defaults(vesk_view)

# Passes that draw through the lighting and effects services.
add_library(vesk_effect_passes
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEEffectPasses.cpp
)
target_link_libraries(vesk_effect_passes PUBLIC vesk_services)
vx_target_defaults(vesk_effect_passes)
