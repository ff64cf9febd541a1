# Tests of the shared-memory OpenCL seamless blender (label seamless_svm_vulkan),
# on the machine's OpenCL runtime (PoCL here), against the CPU blender.
cor_test(seamless_cl2_svm_tests MODULE seamless_svm_vulkan
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_cl2_svm_test.cpp
  LIBS ZedeVazurozaRer synthcam opencv_imgproc)
if(TARGET seamless_cl2_svm_tests)
  # The CPU blender's test fixtures (offset, set-up, synthetic frames).
  target_include_directories(seamless_cl2_svm_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../SeamlessBlender/BlenderBase/tests)
endif()
# Without an OpenCL runtime: init fails and frames are refused.
cor_test(seamless_cl2_svm_noruntime_tests MODULE seamless_svm_vulkan
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/seamless_cl2_svm_noruntime_test.cpp
  LIBS ZedeVazurozaRer synthcam
  ENV RIR_OPENCL_RUNTIME=disabled)
if(TARGET seamless_cl2_svm_noruntime_tests)
  target_include_directories(seamless_cl2_svm_noruntime_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../SeamlessBlender/BlenderBase/tests)
endif()
