# Tests of the path resolver, the footage file-name rules and the presets
# (label atelier_shell_paths). The file-name rules run on camera files made
# by our own sample writer.
cor_test(atelier_paths_tests MODULE atelier_shell_paths NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/path_resolver_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/footage_names_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/presets_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer)
if(TARGET atelier_paths_tests)
  # A program folder of its own: the detector test puts model files into its
  # data folder.
  set_target_properties(atelier_paths_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/src/paths_program")
endif()
# Names made from the clock under an Arabic system locale (label
# atelier_shell_paths).
cor_test(atelier_clock_names_tests MODULE atelier_shell_paths NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/clock_names_test.cpp
  LIBS atelier atelier_test_main
  ENV LC_ALL=ar_EG.UTF-8 LANG=ar_EG.UTF-8)
# A stored project location that takes no file (labels atelier_shell_paths
# and damaged_inputs).
cor_test(atelier_project_root_tests MODULE atelier_shell_paths damaged_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_root_test.cpp
  LIBS atelier atelier_test_main)
# A stored project location that no file system holds (labels
# hostile_inputs and atelier_shell_paths).
cor_test(atelier_project_root_bound_tests MODULE hostile_inputs atelier_shell_paths NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/project_root_bound_test.cpp
  LIBS atelier atelier_test_main)
# Tests of the application helpers: frames and images, validators, footage
# facts, snapshots, the case-detection reset, the render set-up and work on
# the global thread pool (label atelier_shell_helpers).
cor_test(atelier_helpers_tests MODULE atelier_shell_helpers NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/frame_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/helpers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/pool_task_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/thread_end_gate_test.cpp
  LIBS atelier atelier_test_main cor_cuda hpc $<$<BOOL:${WITH_CUDA}>:cumat> swscale corv_sample_writer synthcam
       ZedeVazurozaRer opencv_imgcodecs hostile_camera_photos)
# The snapshots of hostile photos are among the photo roads' hostile inputs.
cor_test_labels(atelier_helpers_tests LABELS atelier_shell_helpers hostile_inputs
  TESTS HelperSnapshots.HostilePhotosGiveNoSnapshotWithinAMemoryBound)
# OpenCV's loops under the program's back end and a thread's bound
# (label atelier_shell_helpers).
cor_test(atelier_opencv_threads_tests MODULE atelier_shell_helpers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/opencv_threads_test.cpp
  LIBS atelier opencv_imgproc)

# Tests of the start-up services (label atelier_shell_startup): crash
# reports of crashing children sent to a loopback HTTPS collector, the host
# identifier, the inventory against /proc, and the CUDA loader against
# stand-in driver and runtime libraries made here.
if(COR_BUILD_TESTS)
  set(_fake_cuda ${CMAKE_CURRENT_LIST_DIR}/tests/fake_cuda)
  add_library(atelier_fake_cuda MODULE ${_fake_cuda}/fake_driver.c)
  add_library(atelier_fake_cuda_no_get_device MODULE ${_fake_cuda}/fake_driver.c)
  target_compile_definitions(atelier_fake_cuda_no_get_device PRIVATE FAKE_WITHOUT_CTX_GET_DEVICE)
  add_library(atelier_fake_cuda_init_fails MODULE ${_fake_cuda}/fake_driver.c)
  target_compile_definitions(atelier_fake_cuda_init_fails PRIVATE FAKE_INIT_FAILS)
  add_library(atelier_fake_cudart MODULE ${_fake_cuda}/fake_runtime.c)
endif()
cor_test(atelier_startup_services_tests MODULE atelier_shell_startup NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/crash_reports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/startup_services_test.cpp
  LIBS atelier atelier_test_main atelier_https_test_server ${CMAKE_DL_LIBS})
if(TARGET atelier_startup_services_tests)
  add_dependencies(atelier_startup_services_tests atelier_fake_cuda atelier_fake_cuda_no_get_device
                   atelier_fake_cuda_init_fails atelier_fake_cudart)
  target_compile_definitions(atelier_startup_services_tests PRIVATE
    ATELIER_FAKE_CUDA="$<TARGET_FILE:atelier_fake_cuda>"
    ATELIER_FAKE_CUDA_NO_GET_DEVICE="$<TARGET_FILE:atelier_fake_cuda_no_get_device>"
    ATELIER_FAKE_CUDA_INIT_FAILS="$<TARGET_FILE:atelier_fake_cuda_init_fails>"
    ATELIER_FAKE_CUDART="$<TARGET_FILE:atelier_fake_cudart>"
    ATELIER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
# The offset rewrites for accessories and raw photos and the stitching
# optimiser on synthcam footage (label atelier_footage_loader, beside the
# import they serve).
cor_test(atelier_offset_rewrite_tests MODULE atelier_footage_loader NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/offset_helper_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/stitching_optimizer_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam ZedeVazurozaRer opencv_imgcodecs Qt5::Test)

# Exported photos' Exif, GPS and panorama XMP, read back by the exiv2
# program and exiftool, and the Final Cut Pro XML of clips, read by xmllint
# (label atelier_export_photo).
cor_test(atelier_image_metadata_tests MODULE atelier_export_photo NO_MAIN
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_metadata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fcpxml_generator_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer ${COR_TINYXML2})
# The exported photos' Exif (labels atelier_export_photo and
# raw_photo_roads): orientation and size of what was written, no raw tags in
# a JPEG, the comment and maker note in the Exif directory, a DNG written
# again; read back by exiftool, exiv2, raw-identify and our DNG reader.
cor_test(atelier_export_exif_repairs_tests MODULE atelier_export_photo raw_photo_roads NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_exif_repairs_test.cpp
  LIBS atelier atelier_test_main dng)
if(TARGET atelier_export_exif_repairs_tests)
  target_compile_definitions(atelier_export_exif_repairs_tests PRIVATE
    MAKE_MOSAIC_DNG="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/make_mosaic_dng.py")
endif()
# Exported JPEGs validate without warning; exported DNGs name this program
# (labels atelier_export_photo and user_media).
cor_test(atelier_export_exif_validate_tests MODULE atelier_export_photo user_media NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/export_exif_validate_test.cpp
  LIBS atelier atelier_test_main dng)
if(TARGET atelier_export_exif_validate_tests)
  target_compile_definitions(atelier_export_exif_validate_tests PRIVATE
    MAKE_MOSAIC_DNG="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/make_mosaic_dng.py")
endif()
# The host identifier's one owner: two threads on a first run, damaged and
# empty files (labels atelier_shell_startup and damaged_inputs).
cor_test(atelier_host_id_tests MODULE atelier_shell_startup damaged_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/host_id_owner_test.cpp
  LIBS atelier atelier_test_main)
# Photo groups and DNG utilities (label photo_hdr_dng_groups): DNGs written
# by tifffile from synthcam mosaics, HDR brackets and night bursts of synthcam
# frames with the sample writer's photo trailer, made once per run by the
# photo_group_fixtures test; dcraw_emu, raw-identify, unprocessed_raw and
# exiftool read the results.
set(PHOTO_GROUP_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/photo_group_fixtures)
cor_test(atelier_photo_groups_tests MODULE photo_hdr_dng_groups NO_MAIN TIMEOUT 900
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/raw_image_utils_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hdr_file_processor_test.cpp
  LIBS atelier atelier_test_main corv_sample_writer synthcam dng rir_hdr ZedeVazurozaRer opencv_imgcodecs Qt5::Test
  ENV PHOTO_GROUP_FIXTURES=${PHOTO_GROUP_FIXTURE_DIR})
if(TARGET atelier_photo_groups_tests)
  target_compile_definitions(atelier_photo_groups_tests PRIVATE
    MAKE_MOSAIC_DNG="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/make_mosaic_dng.py")
  cor_launched_test(600 NAME photo_group_fixtures
    COMMAND ${CMAKE_COMMAND} -E env PHOTO_GROUP_FIXTURES=${PHOTO_GROUP_FIXTURE_DIR}
            $<TARGET_FILE:atelier_photo_groups_tests> --gtest_also_run_disabled_tests
            --gtest_filter=Fixtures.DISABLED_Make)
  set_tests_properties(photo_group_fixtures PROPERTIES FIXTURES_SETUP photo_group_files
    LABELS photo_hdr_dng_groups)
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/atelier_photo_groups_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED atelier_photo_groups_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_photo_groups_tests_TESTS} PROPERTIES FIXTURES_REQUIRED photo_group_files)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endif()
cor_test_labels(atelier_photo_groups_tests LABELS photo_hdr_dng_groups user_media
  TESTS DngUtilities.APictureStandingPortraitAfterItsTurnIsNotSplit)

# Night bursts with frames cut short, through cor_night and the night group
# (labels photo_night_modes and damaged_inputs; cor_night's folder names the
# program).
cor_test(atelier_night_cut_frames_tests MODULE photo_night_modes damaged_inputs NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/night_cut_frames_test.cpp
  LIBS atelier atelier_test_main knife opencv_imgcodecs opencv_imgproc)
if(TARGET atelier_night_cut_frames_tests)
  target_include_directories(atelier_night_cut_frames_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/deps/rir/modules/super_night/night_photo/tests)
endif()

# The DNG preview and thumbnail through our DNG reader (labels
# photo_hdr_dng_groups and raw_photo_roads), on DNGs tifffile writes.
cor_test(atelier_dng_preview_reader_tests MODULE photo_hdr_dng_groups raw_photo_roads NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dng_preview_reader_test.cpp
  LIBS atelier atelier_test_main dng)
if(TARGET atelier_dng_preview_reader_tests)
  target_compile_definitions(atelier_dng_preview_reader_tests PRIVATE
    CAMERA_DNG_DIR="${PROJECT_SOURCE_DIR}/scripts/fixtures")
endif()
# The raw roads (labels photo_hdr_dng_groups and raw_photo_roads): every TIFF orientation on every road against dcraw_emu,
# lossless-JPEG DNGs against their uncompressed twins and unprocessed_raw, an
# HDR JPEG group without a lens offset, the cropped HDR merge and the night
# JPEG burst's order (the last two on the photo-group fixtures).
cor_test(atelier_raw_repairs_tests MODULE photo_hdr_dng_groups raw_photo_roads NO_MAIN TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/raw_repairs_test.cpp
  LIBS atelier atelier_test_main dng rir_hdr rir_super_night opencv_imgcodecs opencv_features2d opencv_calib3d Qt5::Test
  ENV PHOTO_GROUP_FIXTURES=${PHOTO_GROUP_FIXTURE_DIR})
if(TARGET atelier_raw_repairs_tests)
  target_include_directories(atelier_raw_repairs_tests PRIVATE ${PROJECT_SOURCE_DIR}/deps/rir/modules/dng/testing)
  target_compile_definitions(atelier_raw_repairs_tests PRIVATE
    MAKE_MOSAIC_DNG="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/make_mosaic_dng.py")
  set(_script "${CMAKE_CURRENT_BINARY_DIR}/atelier_raw_repairs_tests_fixture.cmake")
  file(WRITE "${_script}"
    "if(DEFINED atelier_raw_repairs_tests_TESTS)\n"
    "  set_tests_properties(\${atelier_raw_repairs_tests_TESTS} PROPERTIES FIXTURES_REQUIRED photo_group_files)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_script}")
endif()
