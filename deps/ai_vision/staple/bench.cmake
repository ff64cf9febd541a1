# The tracker's per-frame update on a 640 x 320 sequence beside OpenCV's CSRT
# tracker on the same frames and start box, at the same thread count.
find_package(OpenCV REQUIRED COMPONENTS core imgproc tracking)
cor_bench(staple_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/staple_bench.cpp
  LIBS ai_vision opencv_tracking opencv_imgproc)
if(TARGET staple_bench)
  target_include_directories(staple_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
endif()
