# The single-target tracker: FHOG features, the patch operations, the
# translation and scale correlation filters, the colour histogram model, the
# colour check and the tracker that combines them.
set(_staple ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_staple}/src/fhog.cpp
  ${_staple}/src/image_ops.cpp
  ${_staple}/src/translation_filter.cpp
  ${_staple}/src/histogram_model.cpp
  ${_staple}/src/scale_filter.cpp
  ${_staple}/src/colour_check.cpp
  ${_staple}/src/staple_tracker.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_staple}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc opencv_highgui)
