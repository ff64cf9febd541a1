# The scale map against its worked example and its closed form in long
# double (label orxrender_objects_singlelens, beside the point-of-view object
# that uses it).
cor_test(isp_scale_map_tests MODULE orxrender_objects_singlelens
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/scale_map_test.cpp
  LIBS rir_isp)
