# Render offset, lens parameters, fisheye resolution and offset converters
# (label orxrender_lens_offset).
cor_test(orxrender_lens_offset_tests MODULE orxrender_lens_offset
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/render_offset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/lens_predefine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/fisheye_resolve_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/offset_converter_test.cpp
  LIBS ORXRender)
if(TARGET orxrender_lens_offset_tests)
  add_executable(orxrender_offset_echo ${CMAKE_CURRENT_LIST_DIR}/tests/offset_echo.cpp)
  add_dependencies(orxrender_lens_offset_tests orxrender_offset_echo)
  target_compile_definitions(orxrender_lens_offset_tests PRIVATE
    "OFFSET_ECHO_PROGRAM=\"$<TARGET_FILE:orxrender_offset_echo>\"")
endif()

# Asset interface, extra-info asset, raw-data buffers and byte sources
# (label orxrender_assets_trailer).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORXRENDER_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
cor_test(orxrender_assets_trailer_tests MODULE orxrender_assets_trailer
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/raw_data_buffer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/extra_info_asset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/extra_info_raw_data_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/extra_info_http_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/byte_source_test.cpp
  LIBS ORXRender corv_sample_writer PkgConfig::ORXRENDER_HTTPLIB)
if(TARGET orxrender_assets_trailer_tests)
  target_compile_definitions(orxrender_assets_trailer_tests PRIVATE
    EIT_PROTO_DIR="${CMAKE_SOURCE_DIR}/deps/duz/ExtraInfoTools/proto"
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(orxrender_assets_trailer_tests synthcam_program)
endif()

# The interrupt of a file-backed buffer, in a program of its own that needs
# only the buffers and the media toolbox, so that a ThreadSanitizer build
# (-DSANITIZE=thread) builds little besides it.
cor_test(orxrender_raw_data_interrupt_tests MODULE orxrender_assets_trailer
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/raw_data_interrupt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RawDataBuffer.cpp
  LIBS zavavudi ExtraInfoTools llog PkgConfig::ORXRENDER_HTTPLIB)
if(TARGET orxrender_raw_data_interrupt_tests)
  target_include_directories(orxrender_raw_data_interrupt_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

# libFuzzer target of the extra-info asset over trailer bytes (-DFUZZ=ON, clang).
cor_fuzz(orxrender_extra_info_asset_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/extra_info_asset_fuzz.cpp
  LIBS ORXRender)

find_package(nlohmann_json REQUIRED)
# Video and photo assets against ffprobe, exiftool and exiv2 on files the
# tests make (label orxrender_assets_media).
cor_test(orxrender_assets_media_tests MODULE orxrender_assets_media
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/video_asset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/image_asset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_http_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/plane_rotation_test.cpp
  LIBS ORXRender corv_sample_writer PkgConfig::ORXRENDER_HTTPLIB nlohmann_json::nlohmann_json)
if(TARGET orxrender_assets_media_tests)
  target_compile_definitions(orxrender_assets_media_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(orxrender_assets_media_tests synthcam_program)
endif()

# libFuzzer target of the photo asset over whole-file bytes (-DFUZZ=ON, clang).
cor_fuzz(orxrender_image_asset_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/image_asset_fuzz.cpp
  LIBS ORXRender)

# Frame sources and the model-type resolution of an asset's facts
# (label orxrender_textures_io).
cor_test(orxrender_source_resolve_tests MODULE orxrender_textures_io
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/model_type_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/stabilizer_resolve_test.cpp
  LIBS ORXRender)
# The frame sources on the GL fixture (label orxrender_textures_io): GL tests
# under X (Xvfb).
cor_test(orxrender_frame_source_tests MODULE orxrender_textures_io NO_MAIN TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_source_test.cpp
  LIBS orxrender_texture_kit orxrender_gl_test_support ORXRender opencv_imgcodecs opencv_imgproc)
# The model type of files made by the synthetic camera, our muxer and ffmpeg
# (label orxrender_textures_io).
cor_test(orxrender_model_type_files_tests MODULE orxrender_textures_io
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/media_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/model_type_files_test.cpp
  LIBS ORXRender nlohmann_json::nlohmann_json)
if(TARGET orxrender_model_type_files_tests)
  target_compile_definitions(orxrender_model_type_files_tests PRIVATE
    SYNTHCAM_PROGRAM="$<TARGET_FILE:synthcam_program>")
  add_dependencies(orxrender_model_type_files_tests synthcam_program)
endif()
