# Underwater classifier: geometry of the cube image, model files, the tools'
# files and training end to end on videos of the synthetic camera.
cor_test(stitch_dive_classify_tests MODULE stitch_support_dive
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/dive_geometry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dive_model_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dive_tools_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dive_training_test.cpp
  LIBS ZedeVazurozaRer synthcam)
# Refused model files (labels stitch_support_dive and stitch_repairs).
cor_test(stitch_dive_classify_repairs_tests MODULE stitch_support_dive stitch_repairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dive_repairs_test.cpp
  LIBS ZedeVazurozaRer)
