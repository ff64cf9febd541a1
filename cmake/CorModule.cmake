# Helpers shared by every module's CMakeLists.txt.
#
#   cor_module(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#     One library target per module folder. include/ is public, src/ private.
#
#   cor_test(NAME MODULE <label> SOURCES ... [LIBS ...] [ENV K=V ...] [TIMEOUT s] [NO_MAIN] [OWN_DISPLAY])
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
  # MODULE: the module's label, optionally followed by further labels.
  # SERIAL: tests (Suite.Name) that measure time on the real clock; CTest runs
  # each of them alone, so that no other test's load moves their figures.
  # WRAP: a command the program runs under (discovery and runs alike), its
  # arguments first, the program's path and arguments after them.
  # OWN_DISPLAY: under CTest each test runs on an X server of its own
  # (cmake/own_display.sh); by hand the program takes the DISPLAY it is given.
  cmake_parse_arguments(T "NO_MAIN;OWN_DISPLAY" "TIMEOUT" "MODULE;SOURCES;LIBS;ENV;SERIAL;WRAP" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY COR_CHECK_PROGRAMS ${name})
  # Some ninety test programs each link the engine: with their debug
  # information a build would take about 30 GB. A failing assertion names its
  # file and line without it; COR_TEST_DEBUG_INFO=ON keeps it for a debugger.
  if(NOT COR_TEST_DEBUG_INFO)
    target_link_options(${name} PRIVATE -Wl,-S)
  endif()
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  # The log capture every module's tests share.
  if(TARGET llog_testing)
    target_link_libraries(${name} PRIVATE llog_testing)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_OWN_DISPLAY)
    list(PREPEND T_WRAP "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/own_display.sh")
  endif()
  # Every test runs under the launcher (cmake/test_launcher.cpp), which ends
  # it once it has had its TIMEOUT of a quiet machine, weighing each second
  # by the load of that moment.
  cor_test_launcher_target()
  add_dependencies(${name} cor_test_launcher)
  list(PREPEND T_WRAP "${CMAKE_BINARY_DIR}/cmake/cor_test_launcher" ${T_TIMEOUT})
  # CTest's own TIMEOUT is a backstop behind it: a machine loaded sixteen
  # times beyond its processors for the whole run still ends a test by the
  # launcher's limit first.
  math(EXPR _backstop "${T_TIMEOUT} * 16")
  # The test environment wraps the program (discovery and runs alike), so any
  # number of ENV entries arrive intact.
  if(T_ENV)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${T_WRAP} ${CMAKE_COMMAND} -E env ${T_ENV})
  else()
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${T_WRAP})
  endif()
  # OpenCV keeps compiled OpenCL programs in one cache file per program in
  # the user's cache folder; test programs running side by side on a cold
  # cache can leave a truncated entry there, on which PoCL aborts in every
  # later run. Tests compile their programs afresh (PoCL's own kernel cache
  # still serves repeats).
  list(GET T_MODULE 0 _label)
  # Listing a program's tests takes well under a second on a quiet machine,
  # and one listing that fails ends the whole run: CTest's 5 s runs out under
  # load and under a sanitizer, so the limit only guards against a hang.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${_label}" TIMEOUT ${_backstop}
               ENVIRONMENT "OPENCV_OPENCL_CACHE_ENABLE=false")
  # Without a session bus, D-Bus starts one for a program that asks for it
  # (Qt's accessibility does, when a window is shown): it forks from its own
  # thread while others allocate, and under a sanitizer the child can hang
  # on the runtime's allocator lock before it execs, holding the program with
  # it. Sanitizer builds give their tests a bus address that answers at once
  # that there is none (a test's own ENV, or a bus it starts, still wins).
  if(SANITIZE)
    set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_bus.cmake")
    file(WRITE "${_script}"
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT\n"
      "    \"OPENCV_OPENCL_CACHE_ENABLE=false;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/atelier-no-session-bus\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  endif()
  # CTest's own hang guard, stretched by the load when ctest starts, is only
  # a backstop behind the launcher's limit.
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_timeout.cmake")
  file(WRITE "${_script}"
    "if(DEFINED ${name}_TESTS)\n"
    "  include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CorTestTimeout.cmake\")\n"
    "  cor_scaled_timeout(${_backstop} _timeout)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES TIMEOUT \${_timeout})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  # Further labels: discovery passes its properties on as a flat list, so the
  # whole label list is set once the discovered tests are known.
  list(LENGTH T_MODULE _labels)
  if(_labels GREATER 1)
    set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${_script}"
      "if(DEFINED ${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_MODULE}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  endif()
  if(T_SERIAL)
    set(_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_serial.cmake")
    # CTest reads the script without the project's policies: no IN_LIST here.
    file(WRITE "${_script}"
      "foreach(_t ${T_SERIAL})\n"
      "  list(FIND ${name}_TESTS \"\${_t}\" _at)\n"
      "  if(NOT _at EQUAL -1)\n"
      "    set_tests_properties(\${_t} PROPERTIES RUN_SERIAL TRUE)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  endif()
endfunction()

# cor_test_labels(<program> LABELS <label>... TESTS <Suite.Name>...)
#   Gives those tests of a cor_test program these labels (in place of the
#   program's own), once discovery knows them; names the program lacks are
#   passed over.
function(cor_test_labels program)
  cmake_parse_arguments(L "" "" "LABELS;TESTS" ${ARGN})
  if(NOT TARGET ${program})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${L_TESTS}" _id)
  string(MD5 _id "${_id}")
  string(SUBSTRING "${_id}" 0 8 _id)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/${program}_labels_${_id}.cmake")
  file(WRITE "${_script}"
    "if(DEFINED ${program}_TESTS)\n"
    "  foreach(_test ${L_TESTS})\n"
    "    list(FIND ${program}_TESTS \"\${_test}\" _at)\n"
    "    if(NOT _at EQUAL -1)\n"
    "      set_tests_properties(\${_test} PROPERTIES LABELS \"${L_LABELS}\")\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endfunction()

# The launcher every test runs under (cmake/test_launcher.cpp).
function(cor_test_launcher_target)
  if(NOT TARGET cor_test_launcher)
    add_executable(cor_test_launcher "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_launcher.cpp")
    set_target_properties(cor_test_launcher PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/cmake")
    target_include_directories(cor_test_launcher PRIVATE "${PROJECT_SOURCE_DIR}/deps/rir/modules/llog/testing/include"
                                                         "${PROJECT_SOURCE_DIR}/deps/rir/modules/llog/include")
  endif()
endfunction()

# cor_launched_test(<seconds on a quiet machine> NAME <test> COMMAND <command> [<arg>...])
# A test that is not a test program's (a script, a fixture maker) runs under
# the launcher too, so its limit follows the load while it runs, second by
# second, as a program's tests do; the launcher also gives it its own
# temporary and session folders. CTest's TIMEOUT is the same far larger
# backstop, stretched when ctest starts by the script of the last test
# directory (cmake/test_timeouts).
function(cor_launched_test quiet)
  cmake_parse_arguments(L "" "NAME" "COMMAND" ${ARGN})
  if(NOT L_NAME OR NOT L_COMMAND OR L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cor_launched_test(${quiet} ${ARGN}): give NAME and COMMAND only")
  endif()
  cor_test_launcher_target()
  add_test(NAME ${L_NAME} COMMAND "${CMAKE_BINARY_DIR}/cmake/cor_test_launcher" ${quiet} ${L_COMMAND})
  math(EXPR _backstop "${quiet} * 16")
  set_tests_properties(${L_NAME} PROPERTIES TIMEOUT ${_backstop})
  set_property(GLOBAL APPEND PROPERTY COR_STRETCHED_TESTS "${L_NAME}=${_backstop}")
endfunction()

function(cor_bench name)
  if(NOT COR_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_property(GLOBAL APPEND PROPERTY COR_CHECK_PROGRAMS ${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# cor_area_library(NAME [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#   A module made of area folders. Every <area>/sources.cmake at any depth below the
#   calling folder appends to AREA_SOURCES, AREA_INCLUDE_DIRS,
#   AREA_PUBLIC_LIBS and AREA_PRIVATE_LIBS; once the library exists, every
#   <area>/tests.cmake adds that area's tests (and <area>/bench.cmake its
#   benchmarks). A folder never includes its sub-areas: each is found on its
#   own. Areas that work side by side never edit one file.
macro(cor_area_library name)
  cmake_parse_arguments(AREA_ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  set(AREA_SOURCES)
  set(AREA_INCLUDE_DIRS)
  set(AREA_PUBLIC_LIBS ${AREA_ARG_PUBLIC_LIBS})
  set(AREA_PRIVATE_LIBS ${AREA_ARG_PRIVATE_LIBS})
  file(GLOB_RECURSE _cor_area_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/sources.cmake")
  list(SORT _cor_area_files)
  foreach(_f IN LISTS _cor_area_files)
    include("${_f}")
  endforeach()
  if(AREA_SOURCES)
    add_library(${name} STATIC ${AREA_SOURCES})
    target_include_directories(${name} PUBLIC ${AREA_INCLUDE_DIRS})
    target_link_libraries(${name} PUBLIC ${AREA_PUBLIC_LIBS} PRIVATE ${AREA_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${AREA_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${AREA_PUBLIC_LIBS})
  endif()
  foreach(_kind tests bench)
    file(GLOB_RECURSE _cor_area_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/${_kind}.cmake")
    list(SORT _cor_area_files)
    foreach(_f IN LISTS _cor_area_files)
      include("${_f}")
    endforeach()
  endforeach()
endmacro()

# cor_fuzz(NAME SOURCES ... [LIBS ...] [INCLUDES ...] [SANITIZE list])
#   One libFuzzer target of an input parser (only with -DFUZZ=ON and clang;
#   otherwise a warning names the target that is not built). SANITIZE is the
#   comma list given to -fsanitize besides "fuzzer" (default address,undefined).
function(cor_fuzz name)
  if(NOT FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "SANITIZE" "SOURCES;LIBS;INCLUDES" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(WARNING "FUZZ=ON needs clang; the fuzz target ${name} is not built")
    return()
  endif()
  if(NOT F_SANITIZE)
    set(F_SANITIZE address,undefined)
  endif()
  add_executable(${name} ${F_SOURCES})
  set_property(GLOBAL APPEND PROPERTY COR_CHECK_PROGRAMS ${name})
  target_include_directories(${name} PRIVATE ${F_INCLUDES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,${F_SANITIZE})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,${F_SANITIZE})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
