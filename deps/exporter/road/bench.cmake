# The blend plan's road with a new project's dynamic stitching and image
# fusion against the plan without them, on the same synthcam frames at
# 1920 x 960, 3840 x 1920 and 5760 x 2880, unstabilised and stabilised in
# the same rounds (-DCOR_BUILD_BENCHMARKS=ON).
cor_bench(plan_road_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/plan_road_bench.cpp
  LIBS exporter ORXRender synthcam zavavudi cor_stitch_stage opencv_core opencv_imgproc)
if(TARGET plan_road_bench)
  target_include_directories(plan_road_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../stitch/tests)
endif()
