# Our own host of the importer plug-in, the library the plug-in's tests and
# the importer_host program (tools/importer_host) drive it through: the
# host's memory functions, basic suite, frame and time suites, raw records and
# the selector script ("importer_host/importer_host.h",
# "importer_host/host_script.h"). Included where it stands from the
# top-level module list.
find_package(OpenCV REQUIRED COMPONENTS core imgcodecs)
add_library(importer_host STATIC
  ${CMAKE_CURRENT_LIST_DIR}/importer_host/src/importer_host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/importer_host/src/host_script.cpp)
target_include_directories(importer_host PUBLIC ${CMAKE_CURRENT_LIST_DIR}/importer_host/include)
target_link_libraries(importer_host PUBLIC importer_sdk PRIVATE knife opencv_core opencv_imgcodecs)
