# The facade, the back-end base with the tone tables and the stretch rules,
# the CPU back end and the SSE4.1 back end (its one file built for SSE4.1).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/underwater_correction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/underwater_correction_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/underwater_correction_cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/underwater_correction_simd.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/underwater_correction_simd.cpp
  PROPERTIES COMPILE_OPTIONS "-msse4.1")
