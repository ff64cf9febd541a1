# -DSANITIZE=address|thread|undefined builds the whole tree with that
# sanitizer. Every program of such a build also compiles a small file that
# hands the runtime its default options, among them the suppression files in
# cmake/sanitizers/ (reports that lie inside third-party libraries), so ctest
# and programs started by hand pick them up without any environment.

set(COR_SANITIZER_DIR "${CMAKE_CURRENT_LIST_DIR}/sanitizers")

if(SANITIZE)
  if(NOT SANITIZE MATCHES "^(address|thread|undefined)$")
    message(FATAL_ERROR "SANITIZE must be address, thread or undefined, not '${SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SANITIZE})
  # Debian's GCC links with --as-needed, except when a sanitizer is given.
  # Without it a program keeps every library on its link line, libev among
  # them (the engine core's looper), whose libevent emulation then binds the
  # calls meant for libevent (the export job's dispatcher): such a program
  # crashes in ev_timer_stop at the first event it adds. The runtime of the
  # sanitizer is linked with --no-as-needed by the compiler itself.
  add_link_options(-Wl,--as-needed)
endif()

# Fuzz targets stop at the first report of any sanitizer they carry, so that
# every report leaves its input behind.
if(FUZZ)
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize-recover=all>)
endif()

function(_cor_programs_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(programs)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _cor_programs_below("${sub}" below)
    list(APPEND programs ${below})
  endforeach()
  set(${out} ${programs} PARENT_SCOPE)
endfunction()

# Called once at the end of the root CMakeLists.txt.
function(cor_sanitize_programs)
  if(NOT SANITIZE)
    return()
  endif()
  set(options_source "${CMAKE_BINARY_DIR}/cor_sanitizer_options.cpp")
  configure_file("${COR_SANITIZER_DIR}/default_options.cpp.in" "${options_source}" @ONLY)
  _cor_programs_below("${CMAKE_SOURCE_DIR}" programs)
  foreach(t IN LISTS programs)
    target_sources(${t} PRIVATE "${options_source}")
  endforeach()
  # ThreadSanitizer builds run OpenCV's parallel loops on threads the
  # sanitizer sees (cmake/sanitizers/opencv_loops_tsan.cpp).
  if(SANITIZE STREQUAL "thread")
    find_package(OpenCV REQUIRED COMPONENTS core)
    set(loops_source "${COR_SANITIZER_DIR}/opencv_loops_tsan.cpp")
    foreach(t IN LISTS programs)
      target_sources(${t} PRIVATE "${loops_source}")
      # (the property, not target_link_libraries: programs use either form)
      set_property(TARGET ${t} APPEND PROPERTY LINK_LIBRARIES opencv_core)
    endforeach()
  endif()
endfunction()
