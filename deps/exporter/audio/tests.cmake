# Export audio and the photo-sequence exporter on ffmpeg-made inputs, against
# the ffmpeg program and ffprobe (label exporter_audio).
cor_test(exporter_audio_tests MODULE exporter_audio
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/audio_mixer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/audio_output_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sequence_export_test.cpp
  LIBS exporter exporter_testing)
