# The documentation check (label "docs"): the root README and every module
# guide name only paths, programs, options and labels that exist, every
# module folder has a guide, every program under tools/ and CorvanaAtelier
# answer --help, every program under tools/ and the importer's answer bad
# arguments with status 2 and their usage and a missing input with the
# status of the tools guide's table, and the programs that draw end with
# that table's status for no display and a message where no display opens
# (scripts/check-docs.py).

function(cor_docs_tests)
  if(NOT COR_BUILD_TESTS OR NOT EXISTS "${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt")
    return()
  endif()
  # The programs built under tools/ (CorSanitize's walk), without the test,
  # benchmark and fuzz programs.
  _cor_programs_below("${CMAKE_SOURCE_DIR}/tools" _all)
  get_property(_checks GLOBAL PROPERTY COR_CHECK_PROGRAMS)
  set(_programs)
  foreach(_p IN LISTS _all)
    if(NOT _p IN_LIST _checks)
      list(APPEND _programs ${_p})
    endif()
  endforeach()
  if(TARGET CorvanaAtelier)
    list(APPEND _programs CorvanaAtelier)
  endif()
  set(_args)
  foreach(_p IN LISTS _programs)
    list(APPEND _args --program $<TARGET_FILE:${_p}>)
  endforeach()
  # The importer's programs answer --help as well; they are not tools.
  file(GLOB _plugin_lists "${CMAKE_SOURCE_DIR}/corplugin/*/CMakeLists.txt")
  foreach(_list IN LISTS _plugin_lists)
    get_filename_component(_dir "${_list}" DIRECTORY)
    _cor_programs_below("${_dir}" _plugin)
    foreach(_p IN LISTS _plugin)
      if(NOT _p IN_LIST _checks)
        list(APPEND _args --other-program $<TARGET_FILE:${_p}>)
      endif()
    endforeach()
  endforeach()
  set(_script "${CMAKE_SOURCE_DIR}/scripts/check-docs.py")
  cor_launched_test(600 NAME docs_guides
    COMMAND /usr/bin/python3 ${_script} guides --root ${CMAKE_SOURCE_DIR} --build ${CMAKE_BINARY_DIR}
            --ctest ${CMAKE_CTEST_COMMAND} ${_args})
  cor_launched_test(600 NAME docs_help COMMAND /usr/bin/python3 ${_script} help ${_args})
  # Every program answers bad arguments with status 2 and its usage. These
  # three run the programs in a temporary folder of their own (also their
  # home), removed when the check ends.
  cor_launched_test(600 NAME docs_args COMMAND /usr/bin/python3 ${_script} args ${_args})
  # A missing input, on an X server of its own so that the programs that
  # draw reach their inputs.
  cor_launched_test(600 NAME docs_inputs COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/own_display.sh
           /usr/bin/python3 ${_script} inputs ${_args})
  # The programs that draw end with their own message where no display opens.
  cor_launched_test(600 NAME docs_display COMMAND /usr/bin/python3 ${_script} display ${_args})
  # The guides' rules held to a table of lines they must and must not find.
  cor_launched_test(60 NAME docs_rows COMMAND /usr/bin/python3 ${_script} rows)
  set_tests_properties(docs_guides docs_help docs_args docs_inputs docs_display docs_rows PROPERTIES LABELS docs)
endfunction()
