# Tests of the lens offset text (label steadix_models) and its fuzz target.
set(_offset ${CMAKE_CURRENT_LIST_DIR})
cor_test(gyrostab_offset_tests MODULE steadix_models
  SOURCES ${_offset}/tests/lens_offset_test.cpp ${_offset}/tests/lens_type_tables_test.cpp
  LIBS GyrostabLib)

cor_fuzz(gyrostab_offset_fuzz SOURCES ${_offset}/fuzz/parse_offset_fuzz.cpp LIBS GyrostabLib)

# Repairs found by review (label stitch_repairs beside the module's own).
cor_test(gyrostab_offset_repair_tests MODULE steadix_models stitch_repairs
  SOURCES ${_offset}/tests/offset_round_trip_test.cpp
  LIBS GyrostabLib)
