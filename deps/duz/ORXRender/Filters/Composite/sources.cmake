# The transition filter of the composite model (its program is a row of the
# filter program table in Filters/FilterObject).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LottieFilter.cpp)
