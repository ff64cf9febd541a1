# Audio area: single-input filter graphs and their chain, the weighted mixer
# and the noise suppression of clip audio.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZAVAVUDI_AVFILTER REQUIRED IMPORTED_TARGET libavfilter)
pkg_check_modules(ZAVAVUDI_SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/editor2/utils/audio_graph.cpp
  src/editor2/utils/SisoFilter.cpp
  src/editor2/utils/AudioMixer.cpp
  src/editor2/utils/AudioDenoise.cpp
  src/editor2/utils/AudioSampleDenoise.cpp)
list(APPEND ZAVAVUDI_AREA_PUBLIC_LIBS PkgConfig::ZAVAVUDI_AVFILTER)
list(APPEND ZAVAVUDI_AREA_PRIVATE_LIBS PkgConfig::ZAVAVUDI_SPEEXDSP)
