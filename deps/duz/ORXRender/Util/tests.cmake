# The engine core's logger (label orxrender_lens_offset).
cor_test(orxrender_logger_tests MODULE orxrender_lens_offset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/oryol_logger_test.cpp
  LIBS ORXRender)
