# Reading area: event dispatcher, OpenAL output, the noise suppressor and its
# frame-synchronous state, and the preview sources.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAVAVUDI_LIBEVENT REQUIRED IMPORTED_TARGET libevent libevent_pthreads)
pkg_check_modules(ZAVAVUDI_OPENAL REQUIRED IMPORTED_TARGET openal)
set(_zv_reading_sources
  src/eventloop/Event.cpp
  src/eventloop/EventDispatcher.cpp
  src/av_toolbox/al_audio_render.cpp
  src/rnnoise/denoise.cpp
  src/av_toolbox/rnn_denoise_sync/rnn_denoise_sync.cpp
  src/player/RenderTrack.cpp
  src/editor2/preview2/SimpleAssetCache.cpp
  src/editor2/preview2/FileSource.cpp
  src/editor2/preview2/SourceManager.cpp
  src/editor2/preview2/PreviewerAssetReader.cpp
  src/editor2/preview2/PreviewerReaderSeekPolicy.cpp)
foreach(_src IN LISTS _zv_reading_sources)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${_src}")
    list(APPEND ZAVAVUDI_AREA_SOURCES ${_src})
  endif()
endforeach()
list(APPEND ZAVAVUDI_AREA_PRIVATE_LIBS PkgConfig::ZAVAVUDI_LIBEVENT PkgConfig::ZAVAVUDI_OPENAL)
