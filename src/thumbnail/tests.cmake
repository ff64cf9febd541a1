# Tests of the thumbnails (label atelier_footage_thumbnails): the frame reader
# and extractor against ffmpeg's decoding of ffmpeg-made files, the cache,
# the square crop; the service on its worker thread drawing under X (Xvfb)
# with the synthetic camera's files, against OpenCV's resizing.
set(_thumbnail_fixtures "${CMAKE_CURRENT_BINARY_DIR}/thumbnail_fixtures")
# The loopback server of a file that stops answering is the render engine
# tests' range server.
find_package(PkgConfig REQUIRED)
pkg_check_modules(THUMBNAIL_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
cor_test(atelier_thumbnail_reader_tests MODULE atelier_footage_thumbnails NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_extractor_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_fixtures.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgcodecs PkgConfig::THUMBNAIL_HTTPLIB)
if(TARGET atelier_thumbnail_reader_tests)
  target_include_directories(atelier_thumbnail_reader_tests PRIVATE
                             ${PROJECT_SOURCE_DIR}/deps/duz/ORXRender/Source/tests)
endif()
cor_test(atelier_thumbnail_service_tests MODULE atelier_footage_thumbnails NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_service_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_fixtures.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs Qt5::Test
  ENV QT_QPA_PLATFORM=xcb
  TIMEOUT 600)
# The bullet-time, raw photo and photo-group roads (labels
# atelier_footage_thumbnails, raw_photo_roads).
cor_test(atelier_thumbnail_paths_tests MODULE atelier_footage_thumbnails raw_photo_roads NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_paths_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_fixtures.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/thumbnail_test_application.cpp
  LIBS atelier atelier_test_main synthcam opencv_core opencv_imgproc opencv_imgcodecs Qt5::Test
  ENV QT_QPA_PLATFORM=xcb
  TIMEOUT 600)
if(TARGET atelier_thumbnail_paths_tests)
  target_compile_definitions(atelier_thumbnail_paths_tests PRIVATE CORV_SAMPLE="$<TARGET_FILE:corv_sample>"
    MAKE_LINEAR_DNG="${CMAKE_CURRENT_SOURCE_DIR}/meta_data/tests/fixtures/make_linear_dng.py")
  add_dependencies(atelier_thumbnail_paths_tests corv_sample)
  target_link_libraries(atelier_thumbnail_paths_tests PRIVATE corv_sample_writer)
endif()
foreach(_t atelier_thumbnail_reader_tests atelier_thumbnail_service_tests atelier_thumbnail_paths_tests)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE THUMBNAIL_FIXTURES="${_thumbnail_fixtures}")
    target_include_directories(${_t} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
  endif()
endforeach()
# The service's stop while a file's open stalls (labels
# atelier_footage_thumbnails and hostile_inputs).
cor_test_labels(atelier_thumbnail_service_tests LABELS atelier_footage_thumbnails hostile_inputs
  TESTS ThumbnailServiceTest.TheStopEndsWhileAFilesOpenStalls)
