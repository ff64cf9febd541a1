# The neural HDR grid model's description and configuration (header only).
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
