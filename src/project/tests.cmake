# Footage units and the services under them (label atelier_project_groups):
# the stabiliser cache, render models, stereo layouts, highlights, source
# groups and per-file defaults, on camera files of our sample writer.
cor_test(atelier_project_groups_tests MODULE atelier_project_groups NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_groups_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer)
if(TARGET atelier_project_groups_tests)
  target_compile_definitions(atelier_project_groups_tests PRIVATE
    MAKE_LINEAR_DNG="${CMAKE_CURRENT_LIST_DIR}/../meta_data/tests/fixtures/make_linear_dng.py")
endif()
