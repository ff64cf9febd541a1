# The night photo: nine burst frames denoised, lifted and merged into one.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/superNight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/night_chroma.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
