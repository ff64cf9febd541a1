# The export jobs' contract: the job interface, its events and error codes,
# the export configuration and what the program supplies (frame render,
# frame mapper, callbacks); the media units; the export clips; the job
# plumbing both jobs share, the pace of a running export, the timeline
# exporter and the photo-sequence exporter.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/Exporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ExporterErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ExporterClip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MediaUnit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ExportJob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ExportPace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/sequenceExporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/renderExporterTiming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/renderExporterRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/WrittenPictureCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/renderExporter.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
