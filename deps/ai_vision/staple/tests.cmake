# Tests of the single-target tracker (label ai_detect_staple): FHOG against
# dlib's extractor and closed forms, the patch operations against OpenCV, the
# filters' and models' identities, and the tracker on a textured square that
# moves, grows, is covered and leaves the frame.
find_package(dlib QUIET)
set(_staple ${CMAKE_CURRENT_LIST_DIR})
cor_test(staple_tests MODULE ai_detect_staple
  SOURCES
    ${_staple}/tests/fhog_test.cpp
    ${_staple}/tests/image_ops_test.cpp
    ${_staple}/tests/filters_test.cpp
    ${_staple}/tests/tracker_test.cpp
  LIBS ai_vision opencv_imgproc)
if(TARGET staple_tests)
  target_include_directories(staple_tests PRIVATE ${_staple}/tests)
  if(TARGET dlib::dlib)
    target_link_libraries(staple_tests PRIVATE dlib::dlib)
    target_compile_definitions(staple_tests PRIVATE COR_HAVE_DLIB=1)
  endif()
endif()
