# The raw night stacker and the development of stacked or merged raws.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/hdr_plus.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
