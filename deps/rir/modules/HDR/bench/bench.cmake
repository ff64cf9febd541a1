# The single-image HDR at 1920 × 1080 and 5760 × 2880, both versions, analysis
# and colour step apart; the fusion beside cv::MergeMertens on the same three
# levels and the first version's colour step beside the same rule written as
# an OpenCV chain, at the same thread counts (ratios printed); where the
# Vulkan back ends are built, their colour step beside the CPU's; likewise
# the OpenCL back end's.
cor_bench(hdr_single_image_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hdr_single_image_bench.cpp
  LIBS rir_hdr opencv_imgproc opencv_photo TBB::tbb)
if(TARGET hdr_single_image_bench)
  target_include_directories(hdr_single_image_bench PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../hdr_single_image/src
    ${CMAKE_CURRENT_LIST_DIR}/../hdr_single_image/tests
    ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
  if(COR_HDR_VULKAN)
    target_compile_definitions(hdr_single_image_bench PRIVATE COR_HDR_VULKAN=1)
    target_link_libraries(hdr_single_image_bench PRIVATE hpc)
  endif()
  if(COR_HDR_OPENCL)
    target_compile_definitions(hdr_single_image_bench PRIVATE COR_HDR_OPENCL=1)
    target_link_libraries(hdr_single_image_bench PRIVATE hpc)
  endif()
endif()

# The bracket merge front end in its three modes on three 6000 × 3000
# brackets beside cv::createMergeMertens on the same brackets and threads
# (rates and ratio printed).
cor_bench(bracket_merge_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bracket_merge_bench.cpp
  LIBS rir_hdr opencv_photo TBB::tbb)
if(TARGET bracket_merge_bench)
  target_include_directories(bracket_merge_bench PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../mbb_hdr/merge/tests
    ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
endif()
