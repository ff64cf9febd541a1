# Two filter chains at 5760 x 2880 against their bare GL passes
# (-DCOR_BUILD_BENCHMARKS=ON; needs an X display, Xvfb).
find_package(Qt5 REQUIRED COMPONENTS Gui)
cor_bench(orxrender_filter_chain_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/filter_chain_bench.cpp
  LIBS orxrender_gl_draw ORXRender opencv_imgcodecs opencv_imgproc Qt5::Gui)
