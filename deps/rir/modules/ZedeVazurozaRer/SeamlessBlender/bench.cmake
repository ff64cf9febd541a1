# The YUV420P seamless blender beside ffmpeg's v360 on the same frames
# (-DCOR_BUILD_BENCHMARKS=ON). cor_stitch_setup (setup/ beside this file) is
# the blender set-up the programs use.
cor_bench(seamless_yuv420p_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/seamless_yuv420p_bench.cpp
  LIBS cor_stitch_setup synthcam ZedeVazurozaRer opencv_imgproc)
if(TARGET seamless_yuv420p_bench)
  # The OpenCV road of the template benchmarks.
  target_include_directories(seamless_yuv420p_bench PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../TemplateBlender/bench)
endif()
