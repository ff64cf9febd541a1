# The library's boundary through the built libCorMedia.so (label
# cormedia_boundary): exports, slots, records, the C functions and the client.
cor_test(cormedia_boundary_tests MODULE cormedia_boundary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/boundary_test.cpp
  LIBS CorMedia cormedia_headers knife Qt5::Core)
if(TARGET cormedia_boundary_tests)
  add_dependencies(cormedia_boundary_tests cormedia_client)
  target_compile_definitions(cormedia_boundary_tests PRIVATE
    "CORMEDIA_LIBRARY=\"$<TARGET_FILE:CorMedia>\""
    "CORMEDIA_CLIENT=\"$<TARGET_FILE:cormedia_client>\""
    "CORMEDIA_PLUGIN_DIR=\"${COR_PLUGIN_DIR}\"")
endif()
