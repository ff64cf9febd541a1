# The file-name rules, accessory offsets and output geometry (label
# cormedia_boundary), linked to the library's code directly.
cor_test(cormedia_helpers_tests MODULE cormedia_boundary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/helpers_test.cpp
  LIBS cormedia_core ORXRender ExtraInfoTools ZedeVazurozaRer corv_sample_writer knife Qt5::Core)
