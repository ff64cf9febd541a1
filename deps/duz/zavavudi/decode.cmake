# Decode area: hardware inventory, codec contexts, decoders, scaler, video
# screenshot, the pull reader and its outputs, frame times.
set(_zv_decode_sources
  src/av_toolbox/frame_copy.cpp
  src/av_toolbox/cuda_loader_linux.cpp
  src/av_toolbox/hwaccel_util.cpp
  src/av_toolbox/gpu_adapters_linux.cpp
  src/av_toolbox/codec_util.cpp
  src/av_toolbox/sound_codec.cpp
  src/av_toolbox/h26x_param_sets.cpp
  src/av_toolbox/decoder.cpp
  src/av_toolbox/scaler.cpp
  src/av_toolbox/video_parser.cpp
  src/editor2/codec/FFmpegDecoder.cpp
  src/editor2/reader/MediaAssetReader.cpp
  src/editor2/reader/MediaAssetReaderOutput.cpp
  src/editor2/preview2/VideoTimeParser.cpp)
if(WIN32)
  list(TRANSFORM _zv_decode_sources REPLACE "_linux\\.cpp$" "_win.cpp")
endif()
foreach(_src IN LISTS _zv_decode_sources)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${_src}")
    list(APPEND ZAVAVUDI_AREA_SOURCES ${_src})
  endif()
endforeach()
find_library(ZAVAVUDI_LIBYUV_LIBRARY NAMES yuv REQUIRED)
list(APPEND ZAVAVUDI_AREA_PRIVATE_LIBS ${ZAVAVUDI_LIBYUV_LIBRARY} ${CMAKE_DL_LIBS})
