# The colour-table filters: the 3-D table filter, the generic 2-D look-up
# filter and the fixed look built on it (their programs are rows of the
# filter program table in Filters/FilterObject).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LutFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LookupFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MissEtikateFilter.cpp)
# The filters that drive an image-algorithm handle (Algo/): colour
# enhancement, underwater restoration, neural HDR and cartoon.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HandleFilterSupport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HueliftFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorRestorationUnderWaterFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CartoonFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HDRProFilter.cpp)
