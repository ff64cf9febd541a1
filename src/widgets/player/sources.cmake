# The player area: the canvas with its engine widget, the toolbar with the
# volume popup, the mode switcher, and the player widget that wires them.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/rendering_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/rendering_widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/player_canvas.h
  ${CMAKE_CURRENT_LIST_DIR}/src/player_canvas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/player_switcher.h
  ${CMAKE_CURRENT_LIST_DIR}/src/player_switcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/player_tool_bar.h
  ${CMAKE_CURRENT_LIST_DIR}/src/player_tool_bar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/widgets/player_widget.h
  ${CMAKE_CURRENT_LIST_DIR}/src/player_widget.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
