# Tests of the images area (label zavavudi_clips_image).
cor_test(zavavudi_clips_image_tests MODULE zavavudi_clips_image
  SOURCES tests/clips_image_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife opencv_core opencv_imgproc opencv_imgcodecs PkgConfig::ZAVAVUDI_HTTPLIB
  TIMEOUT 300)
cor_test(zavavudi_clips_image_bounds_tests MODULE zavavudi_clips_image stitch_repairs
  SOURCES tests/clips_image_bounds_test.cpp
  LIBS zavavudi knife PkgConfig::ZAVAVUDI_HTTPLIB
  TIMEOUT 120)
# Hostile photos as image clips, each loaded by a program of its own
# (zavavudi_image_load) whose peak memory the test measures.
if(COR_BUILD_TESTS)
  add_executable(zavavudi_image_load tests/image_load_main.cpp)
  target_link_libraries(zavavudi_image_load PRIVATE zavavudi)
endif()
cor_test(zavavudi_clips_image_hostile_tests MODULE zavavudi_clips_image hostile_inputs
  SOURCES tests/clips_image_hostile_test.cpp
  LIBS zavavudi knife hostile_camera_photos
  TIMEOUT 300)
if(TARGET zavavudi_clips_image_hostile_tests)
  add_dependencies(zavavudi_clips_image_hostile_tests zavavudi_image_load)
  target_compile_definitions(zavavudi_clips_image_hostile_tests PRIVATE
    "ZAVAVUDI_IMAGE_LOAD=\"$<TARGET_FILE:zavavudi_image_load>\"")
endif()
