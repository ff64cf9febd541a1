# Raw-data objects handed to the stabiliser (header only so far).
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
