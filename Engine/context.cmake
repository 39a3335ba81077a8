# Sound layer with its null driver; the render info, VR layer and render
# context on top of the shading library.
add_library(vesk_sound
  ${CMAKE_CURRENT_LIST_DIR}/sound/VESoundBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sound/VESoundDriverNull.cpp
)
target_link_libraries(vesk_sound PUBLIC vesk_renderer)
vx_target_defaults(vesk_sound)

add_library(vesk_context
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEOpenVR.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VERenderInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VERenderContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script/QelScriptInvokation.cpp
)
target_link_libraries(vesk_context PUBLIC vesk_shading vesk_sound ${CMAKE_DL_LIBS})
vx_target_defaults(vesk_context)

# Fonts and text output: FreeType faces found through fontconfig.
find_package(Freetype REQUIRED)
pkg_check_modules(VX_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
add_library(vesk_font ${CMAKE_CURRENT_LIST_DIR}/font/VEFont.cpp)
target_link_libraries(vesk_font PUBLIC vesk_shading PRIVATE Freetype::Freetype PkgConfig::VX_FONTCONFIG)
vx_target_defaults(vesk_font)
target_link_libraries(vesk_context PUBLIC vesk_font)
