# Brelvan's logic: tweak model, catalogue, apply run and presets. No Qt.
# Every catalogue module in logic/ is part of the library.
file(GLOB BRELVAN_LOGIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/logic/*.cpp)
add_library(brelvan_logic ${BRELVAN_LOGIC_SOURCES})
target_include_directories(brelvan_logic PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brelvan_logic PUBLIC platform)
vx_target_defaults(brelvan_logic)
