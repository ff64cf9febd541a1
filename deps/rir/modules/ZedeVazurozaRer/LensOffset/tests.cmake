# Tests of the offset text, the lens offset record and the lens model (label
# stitch_lens_model).
cor_test(stitch_lens_offset_tests MODULE stitch_lens_model
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lens_model_test.cpp
  LIBS ZedeVazurozaRer)

cor_fuzz(stitch_offset_text_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/offset_text_fuzz.cpp LIBS ZedeVazurozaRer)

# Infinite reals in offset texts (labels stitch_lens_model and stitch_repairs).
cor_test(stitch_lens_offset_repairs_tests MODULE stitch_lens_model stitch_repairs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offset_repairs_test.cpp
  LIBS ZedeVazurozaRer)
