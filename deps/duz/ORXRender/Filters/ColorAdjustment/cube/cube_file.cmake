# `cor_cube_file`: the .cube colour-table reader and writer ("CubeFile.h") of
# the look-up filter, used by cor_filter and the filter tests. Included where
# it stands from the top-level module list.
add_library(cor_cube_file STATIC ${CMAKE_CURRENT_LIST_DIR}/CubeFile.cpp)
target_include_directories(cor_cube_file PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(cor_cube_file PRIVATE knife)
