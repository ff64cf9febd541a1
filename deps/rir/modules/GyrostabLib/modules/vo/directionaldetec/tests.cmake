# Tests of the direction detection (label steadix_direction): frame records
# and observations, the detector's windows and masks, the system's lookups and
# history buffer, and whole runs on a synthetic two-lens sequence.
find_package(OpenCV QUIET COMPONENTS core imgproc features2d)
if(OpenCV_FOUND)
  set(_directionaldetec ${CMAKE_CURRENT_LIST_DIR})
  cor_test(gyrostab_direction_tests MODULE steadix_direction
    SOURCES
      ${_directionaldetec}/tests/detector_test.cpp
      ${_directionaldetec}/tests/system_test.cpp
      ${_directionaldetec}/tests/synthetic_sequence_test.cpp
    LIBS GyrostabLib gyrostab_test_support opencv_imgproc)
endif()
