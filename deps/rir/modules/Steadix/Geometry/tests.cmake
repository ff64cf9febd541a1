# Steadix lens model, offset texts and remap (label steadix_maps).
find_package(Eigen3 REQUIRED NO_MODULE)
cor_test(steadix_geometry_tests MODULE steadix_maps
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/warp_test.cpp
  LIBS Steadix opencv_imgproc Eigen3::Eigen)
# Repairs found by review (label stitch_repairs beside the module's own): the
# offset readers of the stitching library, the gyro library and Steadix.
cor_test(steadix_offset_repair_tests MODULE steadix_maps stitch_repairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offset_readers_test.cpp
  LIBS Steadix)
