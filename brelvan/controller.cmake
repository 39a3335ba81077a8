# Brelvan's controller (simulator discovery, backups, integrity, apply,
# restore, cache) and the post-apply aircraft scan. No widgets: the window
# presents them; the scan runs on the threading module's background threads.

# The expected shader digests are data of the build: the text file is
# compiled in as it stands and parsed at run time.
set(_brelvan_digests ${CMAKE_CURRENT_LIST_DIR}/shader_digests.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_brelvan_digests})
file(READ ${_brelvan_digests} _brelvan_digests_text)
if(_brelvan_digests_text MATCHES "\\)vxdigests\"")
  message(FATAL_ERROR "shader_digests.txt must not contain the text )vxdigests\"")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/shader_digests_data.cpp
  CONTENT "// Generated from brelvan/shader_digests.txt; do not edit.\n#include <string_view>\nnamespace brelvan {\nextern const std::string_view kShaderDigestsData;\nconst std::string_view kShaderDigestsData = R\"vxdigests(@_brelvan_digests_text@)vxdigests\";\n}\n"
  @ONLY)

add_library(brelvan_controller
  ${CMAKE_CURRENT_LIST_DIR}/Logic.ShaderDigests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Logic.Controller.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Logic.AircraftScanner.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/shader_digests_data.cpp
)
target_include_directories(brelvan_controller PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brelvan_controller PUBLIC brelvan_logic brelvan_services content_shared platform)
vx_target_defaults(brelvan_controller)
