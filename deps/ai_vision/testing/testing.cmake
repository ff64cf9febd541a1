# Test helpers of the vision library (ai_vision_testing): a detector that
# answers programmed lists, one that sees scripted objects on the sphere
# through OpenCV's omnidirectional camera model, and flat views with walking
# figures with the detector that sees them. Built with the tests only.
include_guard(GLOBAL)
if(COR_BUILD_TESTS)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc ccalib)
  add_library(ai_vision_testing STATIC
    ${CMAKE_CURRENT_LIST_DIR}/scripted_detectors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/figure_scene.cpp)
  target_include_directories(ai_vision_testing PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(ai_vision_testing PUBLIC ai_vision opencv_ccalib opencv_imgproc)
endif()
