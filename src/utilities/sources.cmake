# Application utilities: the path resolver with the footage file-name rules,
# the view, aspect-ratio, dewarp and accessory presets, and raw (DNG)
# pictures developed through LibRaw.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/path_resolver.h
  ${CMAKE_CURRENT_LIST_DIR}/src/path_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/footage_check.h
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/logo_picture.h
  ${CMAKE_CURRENT_LIST_DIR}/src/logo_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/app_version.h
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/presets.h
  ${CMAKE_CURRENT_LIST_DIR}/src/presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/frame_rate.h
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/highlight_points.h
  ${CMAKE_CURRENT_LIST_DIR}/src/highlight_points.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/raw_image_utils.h
  ${CMAKE_CURRENT_LIST_DIR}/src/raw_image_utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/hdr_file_processor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/frame_conversion.h
  ${CMAKE_CURRENT_LIST_DIR}/src/frame_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/pool_task.h
  ${CMAKE_CURRENT_LIST_DIR}/src/pool_task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/thread_end_gate.h
  ${CMAKE_CURRENT_LIST_DIR}/src/thread_end_gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/scaler_pool.h
  ${CMAKE_CURRENT_LIST_DIR}/src/scaler_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/validators.h
  ${CMAKE_CURRENT_LIST_DIR}/src/validators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/helpers.h
  ${CMAKE_CURRENT_LIST_DIR}/src/helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/helpers_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/helpers_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/offset_helper.h
  ${CMAKE_CURRENT_LIST_DIR}/src/offset_helper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/stitching_optimizer.h
  ${CMAKE_CURRENT_LIST_DIR}/src/stitching_optimizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/opencv_threads.h
  ${CMAKE_CURRENT_LIST_DIR}/src/opencv_threads.cpp)
if(WIN32)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/validators_win.cpp)
else()
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/validators_linux.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/src/helpers_linux.cpp)
endif()
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS ORXRender)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ATELIER_LIBRAW REQUIRED IMPORTED_TARGET libraw_r)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ATELIER_LIBRAW opencv_imgproc opencv_imgcodecs)
# OpenCV's parallel loops on TBB, with a bound for a thread's own loops.
find_package(TBB REQUIRED)
list(APPEND AREA_PRIVATE_LIBS TBB::tbb)
# DNG files through our reader and their developments; the raw bracket sum,
# the bracket merger, the night merger and raw stacker, and the AI raw path
# of the photo groups.
list(APPEND AREA_PUBLIC_LIBS dng)
list(APPEND AREA_PRIVATE_LIBS rir_isp rir_raw_hdr rir_hdr rir_super_night fcp)
# GPU images of frames: device memory through cumat where the CUDA toolkit is.
list(APPEND AREA_PRIVATE_LIBS cor_cuda hpc)
# Colour conversions of frames.
find_library(COR_LIBYUV yuv REQUIRED)
list(APPEND AREA_PRIVATE_LIBS ${COR_LIBYUV})
# Project files rewritten by the case-detection reset.
find_library(COR_TINYXML2 tinyxml2 REQUIRED)
list(APPEND AREA_PRIVATE_LIBS ${COR_TINYXML2})
if(WITH_CUDA)
  list(APPEND AREA_PRIVATE_LIBS cumat)
endif()

# Start-up services: the crash-report layer, the host identifier, the
# machine's inventory in the log, and the CUDA driver and runtime loaded by
# name. The inventory names the source revision the program was built from
# (made at every build, see src/CMakeLists.txt); the crash collector's host
# is a build setting (empty: no uploads).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/helpers.h
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/crash_handler.h
  ${CMAKE_CURRENT_LIST_DIR}/src/crash_handler_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/host_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/system_tool.h
  ${CMAKE_CURRENT_LIST_DIR}/src/system_tool_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/cuda_context.h
  ${CMAKE_CURRENT_LIST_DIR}/src/cuda_context_linux.cpp)
set(ATELIER_CRASH_COLLECTOR_HOST "" CACHE STRING "Crash collector host[:port] (empty: crash reports stay local)")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/crash_handler_linux.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_CRASH_COLLECTOR_HOST=\"${ATELIER_CRASH_COLLECTOR_HOST}\"")
find_package(CUDAToolkit QUIET)
if(CUDAToolkit_FOUND AND CUDAToolkit_VERSION_MAJOR)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/cuda_context_linux.cpp PROPERTIES
    COMPILE_DEFINITIONS "ATELIER_CUDART_SONAME=\"libcudart.so.${CUDAToolkit_VERSION_MAJOR}\"")
endif()
pkg_check_modules(ATELIER_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ATELIER_HTTPLIB ${CMAKE_DL_LIBS})

# Exif, GPS and panorama XMP of exported photos, through Exiv2; the Make text
# is a build setting.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/image_metadata.h
  ${CMAKE_CURRENT_LIST_DIR}/src/image_metadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/image_aside.h
  ${CMAKE_CURRENT_LIST_DIR}/src/image_aside.cpp)
pkg_check_modules(ATELIER_EXIV2 REQUIRED IMPORTED_TARGET exiv2)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ATELIER_EXIV2)
set(ATELIER_EXIF_MAKE "Corvana" CACHE STRING "Maker text of the Exif written into exported photos")
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/image_metadata.cpp PROPERTIES
  COMPILE_DEFINITIONS "ATELIER_EXIF_MAKE=\"${ATELIER_EXIF_MAKE}\"")
# The Final Cut Pro XML of video clips.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/fcpxml_generator.h
  ${CMAKE_CURRENT_LIST_DIR}/src/fcpxml_generator.cpp)
