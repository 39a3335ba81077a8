# Engine foundation: maths, text, identifiers, logging, URLs.
find_package(pugixml REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VX_UUID REQUIRED IMPORTED_TARGET uuid)

add_library(vesk_foundation
  ${CMAKE_CURRENT_LIST_DIR}/util/VEVectors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEXML.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEStringBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEBuffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEUniqueId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEDebug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VELogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEURL.cpp
)
# Headers are included from the repository root: "Engine/util/VEVectors.h".
target_include_directories(vesk_foundation PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vesk_foundation PUBLIC pugixml::pugixml PRIVATE PkgConfig::VX_UUID)
vx_target_defaults(vesk_foundation)
