# Embeds GLSL text files of an area into a generated header at build time.
#
#   orxrender_embed_glsl(HEADER <out.h> NAMESPACE <ns> FILES <a.glsl> ...)
#     Adds a build step that writes <out.h>: one `inline constexpr char
#     <stem>[]` per file (the file name without ".glsl", '-' and '.' as '_')
#     in namespace <ns>, holding the file's text. The header is appended to
#     AREA_SOURCES so that the library waits for it.
#
# Run as a script (cmake -P) with OUT, NS and FILES ('|'-separated) it writes
# the header itself.
if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "|" ";" FILES "${FILES}")
  set(_text "// Generated from the GLSL files of the area; do not edit.\n#pragma once\n\nnamespace ${NS} {\n")
  foreach(_f IN LISTS FILES)
    get_filename_component(_stem "${_f}" NAME_WE)
    string(REGEX REPLACE "[-.]" "_" _stem "${_stem}")
    file(READ "${_f}" _body)
    string(APPEND _text "\ninline constexpr char ${_stem}[] = R\"GLSL(${_body})GLSL\";\n")
  endforeach()
  string(APPEND _text "\n}  // namespace ${NS}\n")
  file(WRITE "${OUT}.tmp" "${_text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
  file(REMOVE "${OUT}.tmp")
  return()
endif()

set(_orxrender_embed_script "${CMAKE_CURRENT_LIST_FILE}")
function(orxrender_embed_glsl)
  cmake_parse_arguments(E "" "HEADER;NAMESPACE" "FILES" ${ARGN})
  get_filename_component(_dir "${E_HEADER}" DIRECTORY)
  file(MAKE_DIRECTORY "${_dir}")
  string(REPLACE ";" "|" _files "${E_FILES}")
  add_custom_command(OUTPUT "${E_HEADER}"
    COMMAND ${CMAKE_COMMAND} "-DOUT=${E_HEADER}" "-DNS=${E_NAMESPACE}" "-DFILES=${_files}"
            -P "${_orxrender_embed_script}"
    DEPENDS ${E_FILES} "${_orxrender_embed_script}"
    COMMENT "Embedding GLSL into ${E_HEADER}"
    VERBATIM)
  set(AREA_SOURCES ${AREA_SOURCES} "${E_HEADER}" PARENT_SCOPE)
endfunction()
