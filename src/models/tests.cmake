# Tests of the workspace settings store (label atelier_shell_paths).
cor_test(atelier_settings_tests MODULE atelier_shell_paths NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/workspace_settings_test.cpp
  LIBS atelier atelier_test_main)

# Tests of the footage records (label atelier_footage_records); the file
# group is read back by Python's XML reader.
cor_test(atelier_footage_records_tests MODULE atelier_footage_records NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_records_test.cpp
  LIBS atelier atelier_test_main)

# Tests of the project document and its XML project file (label
# atelier_project_file): xmllint reads what is written; a child process of
# the test program is killed while it saves; projects of footage made by the
# sample writer are loaded.
cor_test(atelier_project_file_tests MODULE atelier_project_file NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_settings_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer)

# Hostile project files made by the test (labels atelier_project_file,
# damaged_inputs and hostile_inputs): the whole program within 60 s.
cor_test(atelier_project_hostile_tests MODULE atelier_project_file damaged_inputs hostile_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_hostile_test.cpp
  LIBS atelier atelier_test_main llog_testing
  TIMEOUT 60)

# Tests of the footage units and their registry (label atelier_source_groups).
cor_test(atelier_source_groups_tests MODULE atelier_source_groups NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/source_group_test.cpp
  LIBS atelier atelier_test_main)

# Tests of the footage import and the metadata reload (label
# atelier_footage_loader), on files made by the sample writer and ffmpeg.
cor_test(atelier_footage_loader_tests MODULE atelier_footage_loader NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/footage_loader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/metadata_reloader_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer Qt5::Test)

# Tests of the export record (label atelier_export_jobs) on synthcam footage.
cor_test(atelier_export_record_tests MODULE atelier_export_jobs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_param_test.cpp
  LIBS atelier atelier_test_main)
if(TARGET atelier_export_record_tests)
  target_compile_definitions(atelier_export_record_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_export_record_tests synthcam_program)
endif()

# Tests of the export thread (label atelier_export_jobs; offscreen GL under
# X) with a private settings folder.
cor_test(atelier_export_thread_tests MODULE atelier_export_jobs NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/runnable_exporter_test.cpp
  LIBS atelier orxoryol_qt_test_main
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_export_thread_config)
if(TARGET atelier_export_thread_tests)
  target_compile_definitions(atelier_export_thread_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(atelier_export_thread_tests synthcam_program)
endif()

# Tests of the photo paths of the export thread (label atelier_export_photo;
# offscreen GL under X): tags read by exiv2 and exiftool, pictures against
# cor_stitch.
cor_test(atelier_export_photo_job_tests MODULE atelier_export_photo NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/photo_export_test.cpp
  LIBS atelier orxoryol_qt_test_main atelier_test_main corv_sample_writer opencv_core opencv_imgcodecs
       rir_jpeg_whole_testing
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_export_photo_config)
if(TARGET atelier_export_photo_job_tests)
  target_compile_definitions(atelier_export_photo_job_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>" COR_STITCH="$<TARGET_FILE:cor_stitch>"
    COR_FOOTAGE="$<TARGET_FILE:cor_footage>" COR_SINGLE_HDR="$<TARGET_FILE:cor_single_hdr>"
    COR_EFFECTS="$<TARGET_FILE:cor_effects>")
  add_dependencies(atelier_export_photo_job_tests synthcam_program cor_stitch cor_footage cor_single_hdr cor_effects)
endif()
# The tests of the files users bring carry user_media too.
cor_test_labels(atelier_export_photo_job_tests LABELS atelier_export_photo user_media
  TESTS PhotoExport.AnExportToAFullDestinationSaysWhy PhotoExport.AnExportedPhotoValidates
        PhotoExport.AStaticTimeLapseExportsTheFramesItRecorded PhotoExport.OnlyTheQuillsStaticTimeLapseBoundsItsReader)

# A photo and a DNG of the longest legal name, cut, damaged and hostile
# photos on every photo road, a series with a damaged member (labels of their
# programs and hostile_inputs).
cor_test_labels(atelier_export_photo_job_tests LABELS atelier_export_photo hostile_inputs
  TESTS PhotoExport.APhotoNamed255BytesLongExports PhotoExport.ACutOrDamagedCameraPhotoIsRefusedWithItsCause
        PhotoExport.HostilePhotosAreRefusedOnEveryRoadWithinAMemoryBound PhotoExport.AnIntervalSeries
        PhotoExport.APhotoAtTheChecksLimitStaysWithinEachRoadsBound)
cor_test_labels(atelier_raw_export_tests LABELS atelier_export_raw hostile_inputs
  TESTS RawExport.ADngNamed255BytesLongExports RawExport.ACutDngIsRefusedWithItsCauseOnEveryRoad)

# The single-fisheye view of a photo export from a camera's lens record
# (labels atelier_export_photo, raw_photo_roads; offscreen GL under X).
cor_test(atelier_photo_lens_view_tests MODULE atelier_export_photo raw_photo_roads NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/photo_lens_view_test.cpp
  LIBS atelier orxoryol_qt_test_main atelier_test_main corv_sample_writer opencv_core opencv_imgcodecs
       opencv_imgproc opencv_features2d opencv_calib3d
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_photo_lens_view_config)
if(TARGET atelier_photo_lens_view_tests)
  target_compile_definitions(atelier_photo_lens_view_tests PRIVATE
    MAKE_LINEAR_DNG="${CMAKE_CURRENT_SOURCE_DIR}/meta_data/tests/fixtures/make_linear_dng.py")
endif()

# Tests of the secret store (label atelier_analytics_report: it keeps the
# problem-report mail password) against gnome-keyring-daemon on a private
# session bus; secret-tool reads the keyring back.
cor_test(atelier_secret_store_tests MODULE atelier_analytics_report NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/secret_store_test.cpp
  LIBS atelier atelier_test_main
  WRAP ${ATELIER_WITH_SECRET_SERVICE})

# The merged photo groups of the export thread (label atelier_export_raw;
# offscreen GL under X) on the photo-group fixtures of the utilities' tests.
cor_test(atelier_group_export_tests MODULE atelier_export_raw NO_MAIN TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/group_export_test.cpp
  LIBS atelier orxoryol_qt_test_main atelier_test_main opencv_core opencv_imgcodecs opencv_imgproc
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_group_export_config
      PHOTO_GROUP_FIXTURES=${CMAKE_CURRENT_BINARY_DIR}/photo_group_fixtures)
if(TARGET atelier_group_export_tests)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/atelier_group_export_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED atelier_group_export_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_group_export_tests_TESTS} PROPERTIES FIXTURES_REQUIRED photo_group_files)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
  add_dependencies(atelier_group_export_tests atelier_photo_groups_tests)
endif()
cor_test_labels(atelier_group_export_tests LABELS atelier_export_raw user_media
  TESTS GroupExport.TurnedJpegGroupsMergeAsTheirUntaggedTwins)
cor_test_labels(atelier_group_export_tests LABELS atelier_export_raw hostile_inputs
  TESTS GroupExport.ADamagedBracketIsNamedWithItsCauseAndNotMerged)

# The raw road of the export thread (label atelier_export_raw; offscreen GL
# under X): DNGs of synthcam mosaics written by our script with the camera
# trailer, stitched in the raw domain, groups merged, wide-angle developed.
cor_test(atelier_raw_export_tests MODULE atelier_export_raw NO_MAIN TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw_export_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests/dialog_test_support.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/widgets/player/tests/gl_test_application.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam dng rir_isp ZedeVazurozaRer
       opencv_core opencv_imgcodecs opencv_imgproc opencv_features2d opencv_calib3d Qt5::Test
  ENV XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/atelier_raw_export_config)
if(TARGET atelier_raw_export_tests)
  target_include_directories(atelier_raw_export_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/widgets/tests)
  target_compile_definitions(atelier_raw_export_tests PRIVATE
    MAKE_MOSAIC_DNG="${PROJECT_SOURCE_DIR}/src/utilities/tests/fixtures/make_mosaic_dng.py"
    RAW_EXPORT_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/atelier_raw_export_fixtures_v1"
    COR_FOOTAGE="$<TARGET_FILE:cor_footage>")
  add_dependencies(atelier_raw_export_tests cor_footage)
  # Its tests of camera DNGs turned or losslessly compressed also carry the
# label raw_photo_roads.
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/atelier_raw_export_tests_repairs.cmake")
  file(WRITE "${_script}"
    "if(DEFINED atelier_raw_export_tests_TESTS)\n"
    "  foreach(_test RawExport.ATurnedCameraDngExportsUpright RawExport.ALosslessCameraDngExportsAsItsUncompressedTwin)\n"
    "    list(FIND atelier_raw_export_tests_TESTS \${_test} _at)\n"
    "    if(NOT _at EQUAL -1)\n"
    "      set_tests_properties(\${_test} PROPERTIES LABELS \"atelier_export_raw;raw_photo_roads\")\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endif()
cor_test_labels(atelier_raw_export_tests LABELS atelier_export_raw user_media
  TESTS RawExport.TheBlendValueOfTheTwoValueCameraFollowsTheAccessory
        RawExport.AWideAngleExposureOfAGroupKeepsTheSourcesExif
        RawExport.EveryOrientationOfACameraDngExportsItsTwinsPicture
        RawExport.TurnedDngGroupsMergeAsTheirUntaggedTwins)
# The wide-angle DNG turned by its orientation and by the camera's posture
# also carries the label raw_photo_roads.
cor_test_labels(atelier_raw_export_tests LABELS atelier_export_raw user_media raw_photo_roads
  TESTS RawExport.EveryOrientationOfAWideAngleDngIsItsTwinsPictureTurned
        RawExport.EveryPostureOfAWideAngleDngTurnsItsPicture
        RawExport.TurnedWideAngleDngGroupsMergeAsTheUnturnedMergeTurned
        RawExport.EveryWideAngleGroupDngDevelopsInLibRawAsTheJobsJpeg)

# Project-file numbers that parse but are not finite (labels
# atelier_project_file and damaged_inputs).
cor_test(atelier_project_non_finite_tests MODULE atelier_project_file damaged_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_non_finite_test.cpp
  LIBS atelier atelier_test_main)
