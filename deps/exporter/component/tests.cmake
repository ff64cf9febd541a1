# The test frame render and the BGR frame mapper: a small library the
# exporter's tests link.
if(COR_BUILD_TESTS AND NOT TARGET exporter_component_testing)
  find_library(COR_LIBYUV yuv REQUIRED)
  add_library(exporter_component_testing STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/support/test_frame_render.cpp)
  target_include_directories(exporter_component_testing PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests/support)
  target_link_libraries(exporter_component_testing PUBLIC exporter opencv_core PRIVATE ${COR_LIBYUV})
endif()
# The render and image components and the enhancement interface's shared
# operations, on the test frame render (label exporter_component).
cor_test(exporter_component_tests MODULE exporter_component
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_frame_render_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/render_component_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_component_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_enhancement_factory_test.cpp
  LIBS exporter exporter_component_testing exporter_testing)
