# cor_stitch_setup: a seamless blender of a type code made ready for one
# lens-image size and one panorama size, and the planes of the pixel formats
# fed to it. A small library of its own in the stitching module (not one of
# its areas), included from the root list after the module, so that the
# stitching module's own tests and benchmarks, the stitching tools
# (cor_stitch, cor_transcode), the render engine's benchmarks and the export
# library's stitch stage all stand on it. Its header is included by its name
# ("stitch_setup.h").
find_package(OpenCV REQUIRED COMPONENTS core imgproc)

add_library(cor_stitch_setup STATIC ${CMAKE_CURRENT_LIST_DIR}/src/stitch_setup.cpp)
target_include_directories(cor_stitch_setup PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(cor_stitch_setup PUBLIC ZedeVazurozaRer opencv_core PRIVATE opencv_imgproc)
