# The window's own 5760 x 2880 export beside cor_footage export of the same
# file by peak resident memory (-DCOR_BUILD_BENCHMARKS=ON, with the tests):
# window_export_peak drives the real window through the export (a test
# program, run as the benchmark's child under the X display) and
# window_memory_bench runs it and the tool in interleaved rounds.
if(COR_BUILD_BENCHMARKS AND TARGET atelier_test_main)
  add_executable(window_export_peak
    ${CMAKE_CURRENT_LIST_DIR}/bench/window_export_peak.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp)
  target_include_directories(window_export_peak PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests
                             ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
  target_link_libraries(window_export_peak PRIVATE atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
  target_compile_definitions(window_export_peak PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
  set_property(GLOBAL APPEND PROPERTY COR_CHECK_PROGRAMS window_export_peak)
  cor_bench(window_memory_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/window_memory_bench.cpp
    LIBS synthcam cor_bench_runs)
  target_compile_definitions(window_memory_bench PRIVATE WINDOW_EXPORT_PEAK="$<TARGET_FILE:window_export_peak>"
                                                         COR_FOOTAGE="$<TARGET_FILE:cor_footage>")
  add_dependencies(window_memory_bench window_export_peak cor_footage)
endif()
