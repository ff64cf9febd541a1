# The raw bracket sum (label photo_hdr_raw_sum).
cor_test(raw_hdr_tests MODULE photo_hdr_raw_sum raw_HDR
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw_hdr_test.cpp
  LIBS rir_raw_hdr rir_super_night opencv_imgproc)
