# The benchmarks' hand on the programs they run (library cor_bench_runs):
# each program started as a child on the same processors, run whole for its
# wall and processor time and its peak, in interleaved rounds. Shared by the
# window's benchmarks (src/app) and the tools' (tools/cor_export).
if(COR_BUILD_BENCHMARKS)
  add_library(cor_bench_runs STATIC ${CMAKE_CURRENT_LIST_DIR}/bench/whole_runs.cpp)
  target_include_directories(cor_bench_runs PUBLIC ${CMAKE_CURRENT_LIST_DIR}/bench)
  target_link_libraries(cor_bench_runs PUBLIC benchmark::benchmark)
  set_target_properties(cor_bench_runs PROPERTIES AUTOMOC OFF)
endif()
