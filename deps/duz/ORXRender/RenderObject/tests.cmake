# The texture render object and the plane object on real GL (under X; Xvfb
# here), label orxrender_objects_base: frames from BGR pictures uploaded as
# RGB, NV12 and I420 through the loaders (planes made by libyuv), against
# OpenCV's conversions, flips, rotations, resizing and the blend formula.
find_library(COR_LIBYUV yuv REQUIRED)
cor_test(orxrender_texture_object_tests MODULE orxrender_objects_base NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/texture_render_object_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ${COR_LIBYUV} opencv_imgproc)
# The equirectangular sphere, plane and Mercator objects on real GL (label
# orxrender_objects_sphere): against cv::remap, cv::resize and closed forms.
cor_test(orxrender_equi_object_tests MODULE orxrender_objects_sphere NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/equi_object_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender ${COR_LIBYUV} opencv_imgproc)
