# Input module tests (no display).
cor_test(orxoryol_input_tests MODULE orxoryol_scene
  SOURCES
    tests/input_velocity_test.cpp
    tests/input_events_test.cpp
  LIBS orxoryol)
if(TARGET orxoryol_input_tests)
  target_include_directories(orxoryol_input_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()

# Qt widget events into the input module: real widget under X (Xvfb), with
# a device-pixel ratio of 1.5 so that scaling and rounding show.
find_package(Qt5 COMPONENTS Test)
cor_test(orxoryol_input_qt_tests MODULE orxoryol_scene NO_MAIN TIMEOUT 120
  SOURCES
    tests/qt_main.cpp
    tests/input_qt_test.cpp
  LIBS orxoryol Qt5::Test
  ENV QT_SCALE_FACTOR=1.5)
if(TARGET orxoryol_input_qt_tests)
  target_include_directories(orxoryol_input_qt_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
endif()
