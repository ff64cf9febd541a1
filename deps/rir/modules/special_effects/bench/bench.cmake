# The cartoon style's CPU pipeline beside cv::stylization on a 1920 × 1080
# BGR stream.
cor_bench(cartoon_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cartoon_bench.cpp
  LIBS rir_special_effects opencv_imgproc opencv_photo TBB::tbb)
if(TARGET cartoon_bench AND HPC_VULKAN_ENABLED)
  target_compile_definitions(cartoon_bench PRIVATE COR_CARTOON_VULKAN=1)
endif()
