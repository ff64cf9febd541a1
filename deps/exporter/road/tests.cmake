# The photo facades' automatic back ends with the device told to be a
# software one and a real one (label export_speed; OpenCL on PoCL, Vulkan on
# lavapipe).
cor_test(auto_backend_tests MODULE export_speed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/auto_backend_test.cpp
  LIBS hpc rir_image_fusion rir_hdr rir_special_effects rir_underwater rir_denoise rir_super_night
  ENV OPENCV_OPENCL_DEVICE=:CPU:)
# The export's sharpening of the plan's luma against OpenCV's filter2D of
# the same kernel (label export_speed).
cor_test(sharpen_luma_tests MODULE export_speed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sharpen_luma_test.cpp
  LIBS exporter opencv_imgproc)
# The blend plan's image fusion evens the lenses' colours across the seams,
# its colour change's vector path as its scalar twin, its dewarp beside
# the seam step as the whole dewarp after it, and its ratios made every
# third frame (label export_speed).
cor_test(plan_fusion_tests MODULE export_speed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/plan_fusion_test.cpp
  LIBS exporter cor_stitch_stage ZedeVazurozaRer synthcam zavavudi opencv_core opencv_imgproc)
if(TARGET plan_fusion_tests)
  target_include_directories(plan_fusion_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../stitch/tests)
endif()
# The stabilised plan with the dynamic seam: its turned plans turn a row at
# a time as without it and follow the seam step's rewrites in part, giving
# the bytes of plans built again whole; the stabilised 1920 x 960 export's
# plans take the cheap turn on most of their pixels, and the luma's most of
# the seam zone's pixels on the grid (its zone's grid cells decided each on
# its own), within the cheaper turn's bounds of the per-pixel turn; on 3840 and 5760 cameras whose seam
# keeps moving, the luma plans follow the rewrites by grid cells, the
# chroma on their grids built again after them, the bytes of plans built
# again whole (label export_speed).
cor_test(plan_turn_tests MODULE export_speed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/plan_turn_test.cpp
  LIBS exporter ORXRender cor_stitch_stage ZedeVazurozaRer synthcam zavavudi opencv_core opencv_imgproc)
if(TARGET plan_turn_tests)
  target_include_directories(plan_turn_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../stitch/tests)
endif()
# The equirectangular clip's remap plan: a flat view's points on the grid
# against every pixel worked out in full, over the longitude's seam, at a
# pole, seen from behind the centre and from outside the sphere, and its
# picture black where the rays miss (label export_speed).
cor_test(panorama_road_tests MODULE export_speed
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/panorama_road_test.cpp
  LIBS exporter zavavudi opencv_imgproc)
