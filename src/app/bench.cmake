# The window's benchmarks (-DCOR_BUILD_BENCHMARKS=ON, with the tests). Each
# runs a child that drives the real window under the X display (a test
# program, so that what it measures is its own process) in interleaved
# rounds beside its peer.
if(COR_BUILD_BENCHMARKS AND TARGET atelier_test_main)
  # A child program driving the window, from one source in bench/.
  function(atelier_window_bench_child name)
    add_executable(${name}
      ${CMAKE_CURRENT_LIST_DIR}/bench/${name}.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/player_fixture.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests
                               ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests)
    target_link_libraries(${name} PRIVATE atelier atelier_test_main Qt5::Test opencv_imgproc opencv_imgcodecs)
    target_compile_definitions(${name} PRIVATE
      SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" CORV_SAMPLE="$<TARGET_FILE:corv_sample>")
    set_property(GLOBAL APPEND PROPERTY COR_CHECK_PROGRAMS ${name})
  endfunction()

  # The window's own 5760 x 2880 export beside cor_footage export of the same
  # file by peak resident memory: window_export_peak exports in the window,
  # window_memory_bench runs it and the tool.
  atelier_window_bench_child(window_export_peak)
  cor_bench(window_memory_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/window_memory_bench.cpp
    LIBS synthcam cor_bench_runs)
  target_compile_definitions(window_memory_bench PRIVATE WINDOW_EXPORT_PEAK="$<TARGET_FILE:window_export_peak>"
                                                         COR_FOOTAGE="$<TARGET_FILE:cor_footage>")
  add_dependencies(window_memory_bench window_export_peak cor_footage)

  # A folder of many camera files opened in the window, beside the units' own
  # preparation by the footage loader alone: window_folder_open does either,
  # window_folder_bench makes the folder and runs both.
  atelier_window_bench_child(window_folder_open)
  cor_bench(window_folder_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/window_folder_bench.cpp
    LIBS synthcam cor_bench_runs)
  target_compile_definitions(window_folder_bench PRIVATE WINDOW_FOLDER_OPEN="$<TARGET_FILE:window_folder_open>")
  add_dependencies(window_folder_bench window_folder_open)
endif()
