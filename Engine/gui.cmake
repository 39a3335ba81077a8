# The engine's GUI toolkit: colour functions, faces, the item model, the
# manager with its input dispatch, and the renderer hook. Above the engine
# data (materials bind with its shader library); nothing below links it.
add_library(vesk_gui
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIFaceColor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIFace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUITheme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIXML.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIListControls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gui/VEGUIEvents.cpp
)
target_link_libraries(vesk_gui PUBLIC vesk_engine)
vx_target_defaults(vesk_gui)
