# DNG reading and writing against files written by tifffile (made once per
# run by the dng_fixtures test), checked again by exiftool, tiffinfo,
# raw-identify, unprocessed_raw and tifffile; cor_dng's commands.
find_package(nlohmann_json REQUIRED)
set(DNG_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/dng_fixtures)
if(COR_BUILD_TESTS)
  cor_launched_test(300 NAME dng_fixtures
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fixtures/make_dng_fixtures.py ${DNG_FIXTURE_DIR})
  set_tests_properties(dng_fixtures PROPERTIES FIXTURES_SETUP dng_files
    LABELS "photo_hdr_dng_files;dng")
endif()
cor_test(dng_tests MODULE photo_hdr_dng_files dng
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dng_test.cpp
  LIBS dng llog nlohmann_json::nlohmann_json opencv_imgproc
  ENV DNG_FIXTURES=${DNG_FIXTURE_DIR} COR_DNG=$<TARGET_FILE:cor_dng>)
if(COR_BUILD_TESTS)
  add_dependencies(dng_tests cor_dng)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/dng_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED dng_tests_TESTS)\n"
    "  set_tests_properties(\${dng_tests_TESTS} PROPERTIES FIXTURES_REQUIRED dng_files)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endif()

# Lossless-JPEG raws over the streams' variants (labels dng and user_media).
cor_test(dng_lossless_tests MODULE dng user_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/lossless_variants_test.cpp
  LIBS dng llog nlohmann_json::nlohmann_json opencv_core
  ENV DNG_FIXTURES=${DNG_FIXTURE_DIR})
if(COR_BUILD_TESTS)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/dng_lossless_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED dng_lossless_tests_TESTS)\n"
    "  set_tests_properties(\${dng_lossless_tests_TESTS} PROPERTIES FIXTURES_REQUIRED dng_files)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endif()
