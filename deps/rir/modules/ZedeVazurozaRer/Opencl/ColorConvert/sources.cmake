# BGR / YUV 4:2:0 conversion on OpenCV's OpenCL layer: twelve members over one
# table and shared host routines, four program texts.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OpenclColorConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/yuv420sp_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/yuvj420sp_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/yuv420p_program.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/yuvj420p_program.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
