# Geometry of boxes on an equirectangular panorama (distances across the seam,
# areas on the sphere, directions) and the ring of wide-angle views that
# detectors run on.
set(_bvg ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_bvg}/src/box_geometry.cpp
  ${_bvg}/src/pano_view_projection.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_bvg}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc opencv_calib3d)
