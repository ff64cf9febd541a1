# Tests of the images area (label zavavudi_clips_image).
cor_test(zavavudi_clips_image_tests MODULE zavavudi_clips_image
  SOURCES tests/clips_image_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife opencv_core opencv_imgproc opencv_imgcodecs PkgConfig::ZAVAVUDI_HTTPLIB
  TIMEOUT 300)
cor_test(zavavudi_clips_image_bounds_tests MODULE zavavudi_clips_image stitch_repairs
  SOURCES tests/clips_image_bounds_test.cpp
  LIBS zavavudi knife PkgConfig::ZAVAVUDI_HTTPLIB
  TIMEOUT 120)
