# The sphere rotate controller on its own, with a test owner (label
# orxrender_objects_stickers).
cor_test(orxrender_sphere_rotate_tests MODULE orxrender_objects_stickers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sphere_rotate_controller_test.cpp
  LIBS ORXRender)
