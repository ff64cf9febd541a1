# The export's cut-scene cache: units held on disk as motion-JPEG cache
# files, their writer and reader, and the frame converter.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/FrameConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cutsceneWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cutsceneReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cutsceneCacheMgr.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
