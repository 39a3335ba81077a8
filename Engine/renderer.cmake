# Engine rendering core: OpenGL through libepoxy, the EGL platform context, the
# render-state cache, the engine's view geometry, resources and their
# libraries, and the frame statistics.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VX_EPOXY REQUIRED IMPORTED_TARGET epoxy)

add_library(vesk_renderer
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEGL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEEGLContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEOpenGLStateMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEOpenGL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEGLU.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEFrustum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEMatrixStack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VECollisionInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEResourceLib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VETableBuilders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VERenderStatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VETimeMonitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEPrimitiveRenderer.cpp
)
# The component objects the resources derive from come from vesk_component.
target_link_libraries(vesk_renderer PUBLIC vesk_foundation vesk_component PkgConfig::VX_EPOXY)
vx_target_defaults(vesk_renderer)
