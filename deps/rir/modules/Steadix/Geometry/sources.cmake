# Steadix geometry: the fisheye lens model with its offset texts, and the remap
# of lens images through lens maps.
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/fisheye_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/fisheye_offset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/warp.cpp)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/fisheye_model_cuda.cpp)
endif()
