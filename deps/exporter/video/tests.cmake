# Clip readers on ffmpeg-made files (label exporter_media).
find_package(nlohmann_json REQUIRED)
cor_test(exporter_reader_tests MODULE exporter_media
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_reader_test.cpp
  LIBS exporter exporter_testing knife nlohmann_json::nlohmann_json)

# Clips cut by stream copy (an edit list hiding stored samples) beside the
# same cuts damaged (labels exporter_media and user_media).
cor_test(exporter_cut_clip_tests MODULE exporter_media user_media
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cut_clip_reader_test.cpp
  LIBS exporter exporter_testing knife nlohmann_json::nlohmann_json)
if(TARGET exporter_cut_clip_tests)
  target_compile_definitions(exporter_cut_clip_tests PRIVATE
    COR_DAMAGE_MEDIA="${CMAKE_SOURCE_DIR}/tools/cor_footage/tests/damage_media.py")
endif()
# The readers' leaving-out of frames on files other programs write, made by
# ffmpeg from a synthcam camera file.
if(TARGET exporter_reader_tests)
  target_compile_definitions(exporter_reader_tests PRIVATE SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(exporter_reader_tests synthcam_program)
endif()
