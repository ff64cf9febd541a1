# The window pool and the GLFW display back end (label cormedia_objects):
# X tests (Xvfb).
find_package(X11 REQUIRED)
cor_test(cormedia_window_pool_tests MODULE cormedia_objects
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/window_pool_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/x11_windows.cpp
  LIBS cormedia_core glfw X11::X11 orxoryol)
