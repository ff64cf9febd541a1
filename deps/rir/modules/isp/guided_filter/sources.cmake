# The fast guided filter: the linear model estimated on a subsampled copy,
# applied at full resolution.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/guided_filter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
