# The CPU stitch stage below the export road and cor_transcode, as a small
# library of its own (included from the root list before the export library,
# so that cor_transcode links it without the export library):
# cor_stitch_stage: decoded dual-fisheye frames in, equirectangular yuv420p
# frames out, turned frame by frame with the next frame's plans built ahead
# (cor_transcode and the export's plan road), over the blender set-up
# cor_stitch_setup of the stitching module
# (deps/rir/modules/ZedeVazurozaRer/SeamlessBlender/setup).
# The header is included by its name ("stitch_stage.h").
find_package(OpenCV REQUIRED COMPONENTS core imgproc)

set(_cor_stitch_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(cor_stitch_stage STATIC ${_cor_stitch_dir}/src/stitch_stage.cpp)
target_include_directories(cor_stitch_stage PUBLIC ${_cor_stitch_dir}/include)
target_link_libraries(cor_stitch_stage PUBLIC cor_stitch_setup zavavudi PRIVATE opencv_core)

# The stage turned frame by frame, its next frame's plans built ahead
# (label seamless_cpu).
cor_test(cor_transcode_stage_tests MODULE seamless_cpu
  SOURCES ${_cor_stitch_dir}/tests/stitch_stage_test.cpp
  LIBS cor_stitch_stage synthcam opencv_core opencv_imgproc)

# The stage's panoramas turned on the cheaper plan against the per-pixel turn
# at 5760 x 2880 (labels export_speed and seamless_cpu).
cor_test(stitch_turn_tests MODULE export_speed seamless_cpu
  SOURCES ${_cor_stitch_dir}/tests/stitch_turn_test.cpp
  LIBS cor_stitch_stage synthcam opencv_core opencv_imgproc)
