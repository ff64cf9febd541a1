# MergeRaw of three 4000 x 3000 RGGB frames beside OpenCV's Debevec merge of
# three 8-bit frames of that size (ratio printed, goal at least 1).
find_package(OpenCV REQUIRED COMPONENTS core imgproc photo)
cor_bench(raw_hdr_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/raw_hdr_bench.cpp
  LIBS rir_raw_hdr opencv_imgproc opencv_photo TBB::tbb)
if(TARGET raw_hdr_bench)
  target_include_directories(raw_hdr_bench PRIVATE ${CMAKE_SOURCE_DIR}/deps/rir/modules/isp/bench)
endif()
