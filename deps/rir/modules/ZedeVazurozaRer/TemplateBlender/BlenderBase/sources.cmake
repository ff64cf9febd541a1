# Template blender base: the interface with its shared set-up values, the CPU
# blender (maps, weights, blend variants, row kernels) and its samplers.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlenderBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlenderImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/template_maps.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/template_weights.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/template_points.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/template_blend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan_turn_lanes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan_turn_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan_turn_bound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan_turn_cells.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan_grid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/blend_plan_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/turned_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/plans_ahead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fisheye_luminance.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
