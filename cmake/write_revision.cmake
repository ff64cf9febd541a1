# Writes the source revision header (run by the atelier_source_revision target at
# every build): OUT gets the git HEAD of SOURCE_DIR as ATELIER_BUILD_REVISION
# and ATELIER_SOURCE_REVISION, or no definition when there is no git or no
# repository (the sources keep their own fallbacks then). The file is only
# replaced when its text changes, so an unchanged revision recompiles nothing.
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE _rev RESULT_VARIABLE _result
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(_text "// Made at build time from git; do not edit.\n#pragma once\n")
if(_result EQUAL 0 AND _rev MATCHES "^[0-9a-f]+$")
  string(APPEND _text "#define ATELIER_BUILD_REVISION \"${_rev}\"\n#define ATELIER_SOURCE_REVISION \"${_rev}\"\n")
endif()
file(WRITE "${OUT}.new" "${_text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
