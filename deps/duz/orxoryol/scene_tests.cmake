# Scene graph, cameras, frustum, fling, dispatcher (no display).
cor_test(orxoryol_scene_tests MODULE orxoryol_scene
  SOURCES
    tests/scene_object3d_test.cpp
    tests/scene_camera_test.cpp
    tests/scene_fling_test.cpp
    tests/scene_dispatcher_test.cpp
    tests/scene_mesh_test.cpp
  LIBS orxoryol)
if(TARGET orxoryol_scene_tests)
  target_include_directories(orxoryol_scene_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# Packed vertex formats read back through OpenGL (Xvfb).
find_package(Qt5 COMPONENTS Test)
cor_test(orxoryol_scene_vertex_gl_tests MODULE orxoryol_scene NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/scene_vertex_gl_test.cpp
  LIBS orxoryol)

# Render objects, scenes and the render-pass pool on a real graphics module (Xvfb).
cor_test(orxoryol_scene_gl_tests MODULE orxoryol_scene NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/scene_render_gl_test.cpp
  LIBS orxoryol Qt5::Test)
