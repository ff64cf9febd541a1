# Helpers shared by every module's CMakeLists.txt.
#
#   cor_module(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#     One library target per module folder. include/ is public, src/ private.
#
#   cor_test(NAME MODULE <label> SOURCES ... [LIBS ...] [ENV K=V ...] [NO_MAIN])
#     One GoogleTest program, registered with CTest under the module's label,
#     so `ctest -L <label>` runs one module's tests.
#
#   cor_bench(NAME SOURCES ... [LIBS ...])
#     One Google Benchmark program (only with -DCOR_BUILD_BENCHMARKS=ON).

include(GoogleTest)

function(cor_module name)
  cmake_parse_arguments(M "INTERFACE" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(M_INTERFACE OR NOT M_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${M_PUBLIC_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name}
    PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
endfunction()

function(cor_test name)
  if(NOT COR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "NO_MAIN" "MODULE;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # The test environment wraps the program (discovery and runs alike), so any
  # number of ENV entries arrive intact.
  if(T_ENV)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${T_ENV})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_MODULE}" TIMEOUT ${T_TIMEOUT})
endfunction()

function(cor_bench name)
  if(NOT COR_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
