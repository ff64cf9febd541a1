# The job interface, media units and export clips (label exporter_timing).
cor_test(exporter_interface_tests MODULE exporter_timing
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/exporter_interface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/exporter_clip_test.cpp
  LIBS exporter exporter_testing)
# What a timeline export decides at prepare: output timing, forced frame
# quotas, the music fade, the position filter, decoding notices (label exporter_render).
cor_test(exporter_render_timing_tests MODULE exporter_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_exporter_timing_test.cpp
  LIBS exporter exporter_testing)
# The shared job plumbing: its end when the last reference drops on one of
# its own threads, and the first-error slots.
cor_test(export_job_tests MODULE exporter_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_job_test.cpp
  LIBS exporter exporter_testing)
# The decoder-info hook on readers of ffmpeg-made H.264 and HEVC files.
cor_test(exporter_decoder_notice_tests MODULE exporter_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/decoder_notice_test.cpp
  LIBS exporter exporter_testing knife nlohmann_json::nlohmann_json)
# The timeline export job on ffmpeg-made clips with the test frame render,
# its files read back by ffprobe and decoded.
cor_test(render_exporter_tests MODULE exporter_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_exporter_test.cpp
  LIBS exporter exporter_component_testing exporter_testing knife nlohmann_json::nlohmann_json)
# Mended faults of the timeline export: frame rates that round to 0, the
# clip index of the writer's lines (labels exporter_render, damaged_inputs).
cor_test(render_exporter_repairs_tests MODULE exporter_render damaged_inputs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_exporter_repairs_test.cpp
  LIBS exporter exporter_component_testing exporter_testing knife nlohmann_json::nlohmann_json)
