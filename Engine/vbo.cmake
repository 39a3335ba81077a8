# Vertex buffers, their library and adapters, and the material fields they
# order by, on the shading library.
add_library(vesk_vbo
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEVBO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEVBOLib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEVBOAdapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEMaterial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEFrustumData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEMaterialShader.cpp
)
target_link_libraries(vesk_vbo PUBLIC vesk_shading)
vx_target_defaults(vesk_vbo)

# Render passes and their library, on the render info.
add_library(vesk_passes
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VERenderPass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEParticleEffects.cpp
)
target_link_libraries(vesk_passes PUBLIC vesk_context)
vx_target_defaults(vesk_passes)
target_sources(vesk_passes PRIVATE ${CMAKE_CURRENT_LIST_DIR}/renderer/VEParticles.cpp)
target_link_libraries(vesk_passes PUBLIC vesk_vbo)
