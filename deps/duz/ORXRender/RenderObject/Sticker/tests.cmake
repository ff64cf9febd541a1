# Sticker orientation against glm (label orxrender_objects_stickers).
cor_test(orxrender_sticker_orientation_tests MODULE orxrender_objects_stickers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sticker_orientation_test.cpp
  LIBS ORXRender)
# The sticker render object on real GL (under X; Xvfb here): the sphere patch
# against a pinhole projection of its corners, mirroring against cv::flip,
# the blend formula, and the flattened sticker against its equirectangular
# place and a cv::remap view of the panorama; a program that cannot be made.
cor_test(orxrender_sticker_object_tests MODULE orxrender_objects_stickers NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sticker_object_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender opencv_imgproc opencv_imgcodecs)
