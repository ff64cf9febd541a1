# The raw bracket sum (batch and incremental forms).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/raw_hdr.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
