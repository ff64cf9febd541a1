# The colour-table filters: the 3-D table filter, the generic 2-D look-up
# filter and the fixed look built on it (their programs are rows of the
# filter program table in Filters/FilterObject).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LutFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LookupFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MissEtikateFilter.cpp)
