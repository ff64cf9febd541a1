# Readers of clips: file clips (one file, or a pair of lens files) and clips
# with no stream (photos, generated frames).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/VideoReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ImageReader.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
