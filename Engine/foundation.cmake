# Engine foundation: maths, text, identifiers, logging, URLs, streams, protocols,
# stream coders and the asset pack.
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(VX_UUID REQUIRED IMPORTED_TARGET uuid)

add_library(vesk_foundation
  ${CMAKE_CURRENT_LIST_DIR}/util/VEVectors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEXML.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEFormatSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEStringBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEBuffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEUniqueId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEDebug.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VELogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEDictionary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VELists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEAttributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEColorSpace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VETimers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VESmoothAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VECubicSpline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VERandom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/util/VEFloatFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/events/VEJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/events/VEEventHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEURL.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEZLibStreams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEStreamReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEStreamHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEStreamCoders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEProtocols.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io/VEVFS.cpp
)
# Headers are included from the repository root: "Engine/util/VEVectors.h".
target_include_directories(vesk_foundation PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vesk_foundation
  PUBLIC pugixml::pugixml Threads::Threads
  PRIVATE PkgConfig::VX_UUID ZLIB::ZLIB platform)
vx_target_defaults(vesk_foundation)
