# Colour matching between the lenses on OpenCV's OpenCL layer: the shared
# kernel step (also used by the colour conversion), the ten operations and
# their four program texts.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/ocl_kernel_step.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclColorAdjustmentImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mask_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/mean_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/gain_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sampling_program.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
