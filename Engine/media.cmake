# Shader text preprocessing and picture decoders: the parts of the rendering
# core that need no OpenGL context.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(vesk_media
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEShaderText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEResourceFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEImageBMP.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEImageTGA.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEImageDDS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEImagePNG.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEImageJPEG.cpp
)
target_link_libraries(vesk_media PUBLIC vesk_foundation PRIVATE PNG::PNG JPEG::JPEG)
vx_target_defaults(vesk_media)

# Shaders, shader libraries and shader properties, on the rendering core.
add_library(vesk_shading
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEShader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEShaderLib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEShaderProperty.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VETextureData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VETexture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer/VEFBO.cpp
)
target_link_libraries(vesk_shading PUBLIC vesk_media vesk_renderer)
vx_target_defaults(vesk_shading)
