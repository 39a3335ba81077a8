# Component object model and script glue: typed properties and property
# lists, component objects, the engine's script holder and the level script
# project. On the foundation and the script machine, below the renderer, whose
# resources, passes and cameras derive from the component object.
add_library(vesk_component
  ${CMAKE_CURRENT_LIST_DIR}/script/VEProperty.cpp
)
target_link_libraries(vesk_component PUBLIC vesk_foundation vesk_script)
vx_target_defaults(vesk_component)
