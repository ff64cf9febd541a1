# The library's boundary through the built libCorMedia.so (label
# cormedia_boundary): exports, slots, records, the C functions and the client.
cor_test(cormedia_boundary_tests MODULE cormedia_boundary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/boundary_test.cpp
  LIBS CorMedia cormedia_headers knife Qt5::Core)
if(TARGET cormedia_boundary_tests)
  add_dependencies(cormedia_boundary_tests cormedia_client)
  target_compile_definitions(cormedia_boundary_tests PRIVATE
    "CORMEDIA_LIBRARY=\"$<TARGET_FILE:CorMedia>\""
    "CORMEDIA_CLIENT=\"$<TARGET_FILE:cormedia_client>\""
    "CORMEDIA_PLUGIN_DIR=\"${COR_PLUGIN_DIR}\"")
endif()
# The hub's start-up through the built library (label cormedia_worker): the
# log's lines in order under X (Xvfb), and without a display.
cor_test(cormedia_startup_tests MODULE cormedia_worker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/startup_test.cpp
  LIBS CorMedia cormedia_headers knife)
# The settings dialog's start (label cormedia_worker): stand-in dialog
# programs written by the test at its install location.
cor_test(cormedia_dialog_tests MODULE cormedia_worker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test.cpp
  LIBS cormedia_core importer_menu_request knife)
# The render worker through the hub (label cormedia_worker): frames into the
# caller's buffers against ffmpeg's decode, audio, requests that answer -1,
# two threads sharing the worker, the settings' effects, and cormedia_client's
# frame and audio files. X tests (Xvfb).
cor_test(cormedia_render_worker_tests MODULE cormedia_worker TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/render_worker_test.cpp
  LIBS cormedia_core knife synthcam corv_sample_writer opencv_imgproc opencv_imgcodecs)
if(TARGET cormedia_render_worker_tests)
  add_dependencies(cormedia_render_worker_tests cormedia_client CorMedia)
  target_compile_definitions(cormedia_render_worker_tests PRIVATE
    "CORMEDIA_LIBRARY=\"$<TARGET_FILE:CorMedia>\""
    "CORMEDIA_CLIENT=\"$<TARGET_FILE:cormedia_client>\"")
endif()
