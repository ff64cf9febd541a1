# The night video's gain step beside the same formula in OpenCV calls, and the
# whole night video a frame at a time (denoiser included) on the CPU, OpenCL
# and Vulkan in BGR24 and YUV420, at 1920 x 1080 (rates and ratios printed).
find_package(TBB REQUIRED)
cor_bench(super_night_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/super_night_bench.cpp
  LIBS rir_super_night opencv_imgproc TBB::tbb)
if(TARGET super_night_bench)
  target_include_directories(super_night_bench PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../night_video/src
    ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
endif()
# The raw night stack's accumulation beside cv::accumulateProduct, and the
# whole AddImage split into demosaic, flow and the rest, at 4000 x 3000.
cor_bench(super_night_raw_stack_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_stack_bench.cpp
  LIBS rir_super_night opencv_imgproc TBB::tbb)
if(TARGET super_night_raw_stack_bench)
  target_include_directories(super_night_raw_stack_bench PRIVATE
    ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
endif()
