# The engine core's logger (label orxrender_lens_offset).
cor_test(orxrender_logger_tests MODULE orxrender_lens_offset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/oryol_logger_test.cpp
  LIBS ORXRender)
# Screen–sphere point mapping and the view camera controllers (label
# orxrender_models_view).
cor_test(orxrender_view_util_tests MODULE orxrender_models_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/screen_sphere_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/view_pose_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/camera_controller_test.cpp
  LIBS ORXRender)
