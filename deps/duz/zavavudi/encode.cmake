# Encode area: encoders (FFmpeg, ProRes library layer), audio resampler, the
# media asset writer, the muxer and our MP4 box additions.
set(_zv_encode_sources
  src/av_toolbox/encoder.cpp
  src/av_toolbox/prores_library.cpp
  src/av_toolbox/audio_resampler.cpp
  src/av_toolbox/muxer.cpp
  src/av_toolbox/mp4_box_writer.cpp
  src/av_toolbox/mp4_box_output.cpp
  src/editor2/codec/ffmpeg_encoder.cpp
  src/editor2/writer/media_asset_writer.cpp)
foreach(_src IN LISTS _zv_encode_sources)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${_src}")
    list(APPEND ZAVAVUDI_AREA_SOURCES ${_src})
  endif()
endforeach()
