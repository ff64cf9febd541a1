# Application utilities: the path resolver with the footage file-name rules,
# the view, aspect-ratio, dewarp and accessory presets, and raw (DNG)
# pictures developed through LibRaw.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/path_resolver.h
  ${CMAKE_CURRENT_LIST_DIR}/src/path_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/footage_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/app_version.h
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/presets.h
  ${CMAKE_CURRENT_LIST_DIR}/src/presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/frame_rate.h
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/highlight_points.h
  ${CMAKE_CURRENT_LIST_DIR}/src/highlight_points.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/raw_image_utils.h
  ${CMAKE_CURRENT_LIST_DIR}/src/raw_image_utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/frame_conversion.h
  ${CMAKE_CURRENT_LIST_DIR}/src/frame_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/scaler_pool.h
  ${CMAKE_CURRENT_LIST_DIR}/src/scaler_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/validators.h
  ${CMAKE_CURRENT_LIST_DIR}/src/validators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/helpers.h
  ${CMAKE_CURRENT_LIST_DIR}/src/helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/helpers_snapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/helpers_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/utilities/offset_helper.h
  ${CMAKE_CURRENT_LIST_DIR}/src/offset_helper.cpp)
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
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ATELIER_LIBRAW opencv_imgproc)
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
