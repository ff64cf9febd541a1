# The filter base, the registry and the asset folder, the looks, the
# sharpen and Sobel filters and the colour-converter cache (label
# orxrender_filters_looks). GL tests under X (Xvfb).
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
if(COR_BUILD_TESTS)
  add_library(orxrender_filter_test_kit STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/filter_test_kit.cpp)
  target_include_directories(orxrender_filter_test_kit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests)
  target_link_libraries(orxrender_filter_test_kit PUBLIC orxrender_gl_test_support ORXRender opencv_imgcodecs llog_testing
                        opencv_imgproc)
endif()
cor_test(orxrender_filter_tests MODULE orxrender_filters_looks NO_MAIN TIMEOUT 600
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/filter_base_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/look_filter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sharpen_filter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/color_converter_cache_test.cpp
  LIBS orxrender_filter_test_kit orxrender_texture_kit)
cor_test(orxrender_filter_registry_tests MODULE orxrender_filters_looks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filter_registry_test.cpp
  LIBS ORXRender)
cor_test(orxrender_filter_index_tests MODULE orxrender_filters_looks
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filter_index_test.cpp
  LIBS ORXRender)
# The blend and mask, shape, motion-blur and watermark filters (label
# orxrender_filters_compose). GL tests under X (Xvfb).
cor_test(orxrender_compose_filter_tests MODULE orxrender_filters_compose NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/compose_filter_test.cpp
  LIBS orxrender_filter_test_kit)
