# Screen–sphere point mapping and the view camera controllers (label
# orxrender_models_view).
cor_test(orxrender_view_util_tests MODULE orxrender_models_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/screen_sphere_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/view_pose_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/camera_controller_test.cpp
  LIBS ORXRender)
# The controller across threads, in a program of its own that needs only the
# controller's sources and the engine core, so that a ThreadSanitizer build
# (-DSANITIZE=thread) builds little besides it.
cor_test(orxrender_camera_controller_thread_tests MODULE orxrender_models_view
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/camera_controller_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CameraController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BaseCameraController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SphereViewMode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScreenSphere.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../RenderModel/CameraPose.cpp
  LIBS orxoryol llog)
if(TARGET orxrender_camera_controller_thread_tests)
  target_include_directories(orxrender_camera_controller_thread_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

# The engine core's logger (label orxrender_lens_offset).
cor_test(orxrender_logger_tests MODULE orxrender_lens_offset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/oryol_logger_test.cpp
  LIBS ORXRender)
