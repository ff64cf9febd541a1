# Offset calibration, direct strategy: the fisheye projector and seam
# unwrapper, the photometric direct stitcher and the candidate offset scoring.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/FisheyeProjector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DirectStitcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetScoring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dive_check.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
