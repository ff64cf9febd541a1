# Lens circle finder: edge filters, the circle search of one region and the
# two-worker finder.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(Threads REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/CircleEdgeFilters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CircleFinderImpl.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_imgcodecs Threads::Threads)
