# The raw template blender against the BGR blend of the same frame.
cor_test(template_raw_tests MODULE template_formats
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/template_raw_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
