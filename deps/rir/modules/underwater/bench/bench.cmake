# The CPU and SSE4.1 streams beside OpenCV's grey-world balance and a
# per-channel min-max normalisation, on 1920 × 1080 and 3840 × 2160 BGRA;
# the Vulkan stream beside the SSE4.1 one where it is built.
cor_bench(underwater_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/underwater_bench.cpp
  LIBS rir_underwater opencv_imgproc opencv_xphoto TBB::tbb)
if(TARGET underwater_bench AND COR_UNDERWATER_VULKAN)
  target_compile_definitions(underwater_bench PRIVATE COR_UNDERWATER_VULKAN=1)
endif()
