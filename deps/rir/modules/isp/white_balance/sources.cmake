# Black level, the raw development step, manual, automatic and underwater
# white balance and the simple estimators; the raw mappings' CUDA kernels
# (their per-site rules are plain C++ in include/isp/white_balance_rules.h).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/black_level.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/manual_white_balance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/auto_white_balance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/underwater_white_balance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simple_balance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/black_level_fix.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The raw-image parameter record.
list(APPEND AREA_PUBLIC_LIBS dng)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/white_balance_cuda.cu)
  # Without contracted multiply-adds the device computes the host's values.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/white_balance_cuda.cu PROPERTIES COMPILE_OPTIONS "-fmad=false")
endif()
# The row loops are written to vectorise (with AVX2 twins chosen at run
# time); GCC's default cost model at -O2 declines them. The option is GCC's
# own (clang, for the fuzz build, knows no such option).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/black_level.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/src/manual_white_balance.cpp
                              PROPERTIES COMPILE_OPTIONS "-fvect-cost-model=dynamic")
endif()
