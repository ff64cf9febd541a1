# Tests of the lens offset text (label steadix_models) and its fuzz target.
set(_offset ${CMAKE_CURRENT_LIST_DIR})
cor_test(gyrostab_offset_tests MODULE steadix_models
  SOURCES ${_offset}/tests/lens_offset_test.cpp ${_offset}/tests/lens_type_tables_test.cpp
  LIBS GyrostabLib)

if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "FUZZ=ON needs clang; the offset fuzz target is not built")
  else()
    add_executable(gyrostab_offset_fuzz ${_offset}/fuzz/parse_offset_fuzz.cpp)
    target_compile_options(gyrostab_offset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(gyrostab_offset_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(gyrostab_offset_fuzz PRIVATE GyrostabLib)
  endif()
endif()
