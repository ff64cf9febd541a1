# Application models: the workspace settings store and its secret store, the project-file part
# interface and its attribute readers, and the footage records (type and
# badge codes, the preview request, the project file's file group, the HDR
# merge warnings), and the project document with its parts (stitching
# preferences, timeline, auto-framing settings) and XML project file, and
# the footage units with their registry.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/workspace_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/hybrid_batch_export_params.h
  ${CMAKE_CURRENT_LIST_DIR}/src/workspace_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/secret_store.h
  ${CMAKE_CURRENT_LIST_DIR}/src/secret_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/serializable.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/xml_attributes.h
  ${CMAKE_CURRENT_LIST_DIR}/src/xml_attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/footage_type.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_type.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/preview_file_path.h
  ${CMAKE_CURRENT_LIST_DIR}/src/preview_file_path.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/source_file_group.h
  ${CMAKE_CURRENT_LIST_DIR}/src/source_file_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/hdr_merge_errors.h
  ${CMAKE_CURRENT_LIST_DIR}/src/hdr_merge_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/xml_fields.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/stitching_prefs.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stitching_prefs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/timeline_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/timeline_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/farsight_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/farsight_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/i_project_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/include/models/project_settings.h
  ${CMAKE_CURRENT_LIST_DIR}/src/project_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/source_group.h
  ${CMAKE_CURRENT_LIST_DIR}/src/source_group.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/source_group_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/source_group_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/footage_loader.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/metadata_reloader.h
  ${CMAKE_CURRENT_LIST_DIR}/src/metadata_reloader.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# The secrets of the settings (the problem-report mail password) live in the
# desktop's secret store, through libsecret.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ATELIER_LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ATELIER_LIBSECRET)
# The export parameter record.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/include/models/persistent_export_param.h
                         ${CMAKE_CURRENT_LIST_DIR}/src/persistent_export_param.cpp)
# The export thread of one job.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/include/models/runnable_exporter.h
                         ${CMAKE_CURRENT_LIST_DIR}/src/runnable_exporter.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/runnable_exporter_photo.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/runnable_exporter_groups.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/runnable_exporter_dng.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/include/models/wide_angle_raw_exporter.h
                         ${CMAKE_CURRENT_LIST_DIR}/src/wide_angle_raw_exporter.cpp)
# The raw road: the raw template blender, the DNG writer and the black levels.
list(APPEND AREA_PRIVATE_LIBS ZedeVazurozaRer dng rir_isp)
