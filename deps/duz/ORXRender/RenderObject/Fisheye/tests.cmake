# The fisheye object base and the factories (label orxrender_objects_sphere).
cor_test(orxrender_fisheye_object_tests MODULE orxrender_objects_sphere
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_object_test.cpp
  LIBS ORXRender)
