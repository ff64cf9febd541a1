# Tests of the offset text, the lens offset record and the lens model (label
# stitch_lens_model).
cor_test(stitch_lens_offset_tests MODULE stitch_lens_model
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lens_model_test.cpp
  LIBS ZedeVazurozaRer)

if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "FUZZ=ON needs clang; the offset text fuzz target is not built")
  else()
    add_executable(stitch_offset_text_fuzz ${CMAKE_CURRENT_LIST_DIR}/fuzz/offset_text_fuzz.cpp)
    target_compile_options(stitch_offset_text_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(stitch_offset_text_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(stitch_offset_text_fuzz PRIVATE ZedeVazurozaRer)
  endif()
endif()
