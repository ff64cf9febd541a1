# Camera-file fixtures: `corv_sample_writer` builds .corv/.corp sample files
# with our own trailer writer, for the tests and the fixture programs
# (tools/corv_sample, tools/synthcam). Included where it stands from the
# top-level module list; headers by their bare name ("sample_writer.h").
add_library(corv_sample_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/sample_writer.cpp)
target_include_directories(corv_sample_writer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(corv_sample_writer PUBLIC ExtraInfoTools llog knife)
