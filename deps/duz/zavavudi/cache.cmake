# Cache area: cut-scene cache files (motion-JPEG encoder and decoder), the
# cut-scene cache index of the preview, the sample group decoder and the
# clip frame cacher's file reading.
find_library(ZAVAVUDI_YUV_LIBRARY yuv REQUIRED)
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/editor2/preview2/cutscenes/CutscenesFileHead.cpp
  src/editor2/preview2/cutscenes/CutscenesEncoder.cpp
  src/editor2/preview2/cutscenes/CutscenesDecoder.cpp
  src/editor2/preview2/cutscenes/CutscenesCacher.cpp
  src/editor2/preview2/SampleGroupDecoder.cpp
  src/editor2/preview2/clipcacher/CacheFileReader.cpp)
list(APPEND ZAVAVUDI_AREA_PRIVATE_LIBS ${ZAVAVUDI_YUV_LIBRARY})
