# Seamless blender on OpenCL 2 shared virtual memory (blender type 17).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/seamless_blender_cl2_svm.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
