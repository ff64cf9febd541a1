# The export's road: which drawer makes the frames (the CPU blend plan on a
# software OpenGL where it can draw the picture, the render engine
# otherwise), chosen once from the renderer's facts and logged, and the blend
# plan's road itself (the turned plan built ahead on its own pool, the frame
# clock that tells the next frame's time), and the remap plan of an
# equirectangular clip (PanoramaRoad: its whole panorama or a flat view). Both the window's export job and
# cor_export take their road from here.
find_package(Qt5 REQUIRED COMPONENTS Gui)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/ExportRoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/PlanRoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/PlanFusion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/PanoramaRoad.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The blend plan's stitch stage is cor_transcode's (deps/exporter/stitch);
# its image fusion is the render engine's fusion module.
list(APPEND AREA_PRIVATE_LIBS ORXRender cor_stitch_stage rir_image_fusion opencv_imgproc Qt5::Gui)
