# The cartoon style on the CPU: tables and look, steps, the stream protocol
# and a stylised scene.
cor_test(cartoon_style_cpu_tests MODULE photo_effects_cartoon_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cartoon_style_test.cpp
  LIBS rir_special_effects knife opencv_imgproc)
if(TARGET cartoon_style_cpu_tests)
  target_compile_definitions(cartoon_style_cpu_tests PRIVATE
    "CARTOON_LUT_SCRIPT=\"${CMAKE_CURRENT_LIST_DIR}/make_color_lut.py\""
    "CARTOON_LUT_FILE=\"${CMAKE_CURRENT_LIST_DIR}/src/cartoon_color_lut.inc\"")
endif()
