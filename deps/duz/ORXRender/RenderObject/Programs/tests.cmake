# The render, stitch, plane and utility programs (label
# orxrender_filters_programs): table and generator, compilation, reflection,
# variants, fisheye and map-driven stitches, planes. GL tests under X (Xvfb).
if(COR_BUILD_TESTS)
  # The independent GLSL compiler of the compile tests (glslang-tools).
  find_program(ORXRENDER_GLSLANG_VALIDATOR glslangValidator REQUIRED)
endif()
cor_test(orxrender_programs_tests MODULE orxrender_filters_programs NO_MAIN TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/program_compile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/variant_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_program_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/map_stitch_program_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/plane_program_test.cpp
  LIBS orxrender_gl_test_support ORXRender synthcam opencv_imgproc)
if(TARGET orxrender_programs_tests)
  target_compile_definitions(orxrender_programs_tests PRIVATE
    "GLSLANG_VALIDATOR=\"${ORXRENDER_GLSLANG_VALIDATOR}\"")
endif()
