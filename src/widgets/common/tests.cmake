# Tests of the widget kit (label atelier_player_kit), real widgets on the
# offscreen platform driven with QTest; icons from a resource set the tests
# make themselves; a failing check saves the visible windows as pictures.
cor_test(atelier_widget_kit_tests MODULE atelier_player_kit NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/kit_icons.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_buttons_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/message_boxes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/switch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/overlays_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/toast_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/small_controls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/item_delegates_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/built_in_icons_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
# The QML items in a real QQuickWidget, drawn by Qt Quick's software renderer.
find_package(Qt5 5.15 REQUIRED COMPONENTS QuickWidgets Qml)
cor_test(atelier_widget_kit_qml_tests MODULE atelier_player_kit NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/qml_items_test.cpp
  LIBS atelier atelier_test_main Qt5::Test Qt5::QuickWidgets Qt5::Qml
  ENV QT_QUICK_BACKEND=software)
# The single-lens export forms of the batch export dialog (label
# atelier_player_docks), real widgets on the offscreen platform.
cor_test(atelier_single_lens_forms_tests MODULE atelier_player_docks NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../tests/grab_on_failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/single_lens_forms_test.cpp
  LIBS atelier atelier_test_main Qt5::Test)
