# The fisheye object base and the factories (label orxrender_objects_sphere).
cor_test(orxrender_fisheye_object_tests MODULE orxrender_objects_sphere
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_object_test.cpp
  LIBS ORXRender)
# The two-lens dynamic-vertex sphere and stitch objects on real GL (label
# orxrender_objects_dualfisheye): synthetic camera frames against cv::remap
# over the camera's own projection, culling against frustum planes taken in
# the test, orientations against single stabiliser queries. The stabilised
# turning clip takes about 100 s alone on Mesa's software renderer and passed
# 300 s in a full parallel run at a load of about 200.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(orxrender_dualfisheye_object_tests MODULE orxrender_objects_dualfisheye NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dual_fisheye_object_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender synthcam ZedeVazurozaRer ${COR_LIBYUV}
       opencv_imgproc)
# The one-lens dynamic-vertex sphere and the built-in icospheres through the
# mesh importer (label orxrender_objects_singlelens): synthetic camera frames
# against cv::remap over the camera's own projection of one lens. The
# stabilised turning clip takes about 90 s alone on Mesa's software renderer
# and passed 300 s once in a full parallel run on a crowded host.
cor_test(orxrender_singlelens_object_tests MODULE orxrender_objects_singlelens NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/single_lens_object_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender synthcam ZedeVazurozaRer ${COR_LIBYUV}
       opencv_imgproc)
# The two-lens dynamic-stitch sphere and panorama on real GL (label
# orxrender_objects_dynstitch): external maps made from synthcam's
# projection against the blend computed in the test, map addressing and
# content rotation, the map checks, and the objects' own stitcher.
cor_test(orxrender_dynstitch_object_tests MODULE orxrender_objects_dynstitch NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dynamic_stitch_object_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender synthcam ZedeVazurozaRer ${COR_LIBYUV}
       opencv_imgproc)
