# Clips area: the player's clip records, decoder pool and clip frame caches,
# and the file clip frame reader with its frame output adapter.
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/player/Clip.cpp
  src/player/DecoderPool.cpp
  src/player/ClipFrameCacher.cpp
  src/editor2/preview2/SampleCache.cpp
  src/editor2/preview2/FrameOutputAdapter.cpp
  src/editor2/preview2/FileClipFrameReader.cpp)
