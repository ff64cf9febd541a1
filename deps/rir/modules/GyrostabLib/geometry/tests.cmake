# Tests of the view boundaries and lens models (label gyrostab_geometry),
# checked against OpenCV's projections and closed forms.
find_package(OpenCV REQUIRED COMPONENTS core calib3d ccalib)
cor_test(gyrostab_geometry_tests MODULE gyrostab_geometry
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/lens_projection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/project_boundary_test.cpp
  LIBS GyrostabLib opencv_calib3d opencv_ccalib)
