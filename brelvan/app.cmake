# Brelvan's windows (Qt Widgets) and the program itself.
if(NOT VX_BUILD_GUI)
  return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(brelvan_window STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ui/UIManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/ParameterEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/Frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/FormPostApply.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/FormMain.cpp
)
target_include_directories(brelvan_window PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(brelvan_window PUBLIC brelvan_controller brelvan_services brelvan_logic content_shared
  platform platform_widgets Qt6::Widgets)
vx_target_defaults(brelvan_window)

add_executable(Brelvan ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
set_target_properties(Brelvan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(Brelvan PRIVATE brelvan_window)
vx_target_defaults(Brelvan)
