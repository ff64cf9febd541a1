# Tests of the seamless blender facade, the CPU per-format blenders and
# cor_stitch (label seamless_cpu).
cor_test(seamless_facade_tests MODULE seamless_cpu
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_facade_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_formats_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/cor_stitch_test.cpp
  LIBS ZedeVazurozaRer cor_stitch_setup synthcam opencv_imgproc opencv_imgcodecs)
if(TARGET seamless_facade_tests)
  # cor_stitch is a program of tools/ (defined after this module).
  target_compile_definitions(seamless_facade_tests PRIVATE COR_STITCH="$<TARGET_FILE:cor_stitch>")
  add_dependencies(seamless_facade_tests cor_stitch)
endif()
# The map updaters against the CPU seamless blender's own map rewrite (label
# seamless_cuda; the CUDA updater's device case skips without a device).
cor_test(async_map_updater_tests MODULE seamless_cuda
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/async_map_updater_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
if(TARGET async_map_updater_tests)
  # The CPU blender tests' fixtures (offset, configuration, synthetic frames).
  target_include_directories(async_map_updater_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/BlenderBase/tests)
endif()
# Repairs of the facade and the tools' set-up (labels seamless_cpu and
# stitch_repairs).
cor_test(seamless_repairs_tests MODULE seamless_cpu stitch_repairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_repairs_test.cpp
  LIBS ZedeVazurozaRer cor_stitch_setup synthcam opencv_imgproc opencv_imgcodecs)
if(TARGET seamless_repairs_tests)
  # The template blender tests' log capture; the tools' test runner.
  target_include_directories(seamless_repairs_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../TemplateBlender/tests ${CMAKE_SOURCE_DIR}/deps/testing/tool_test)
  target_compile_definitions(seamless_repairs_tests PRIVATE COR_STITCH="$<TARGET_FILE:cor_stitch>")
  add_dependencies(seamless_repairs_tests cor_stitch)
endif()
# The stitch against a known truth: lens maps against the closed-form lens
# model, the seam step on an exactly registered frame, the stitched scene
# against its chart (label stitch_quality).
cor_test(stitch_quality_tests MODULE stitch_quality
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/stitch_quality_test.cpp
  LIBS ZedeVazurozaRer cor_stitch_setup synthcam opencv_imgproc opencv_imgcodecs)
if(TARGET stitch_quality_tests)
  target_compile_definitions(stitch_quality_tests PRIVATE COR_STITCH="$<TARGET_FILE:cor_stitch>")
  add_dependencies(stitch_quality_tests cor_stitch)
endif()
