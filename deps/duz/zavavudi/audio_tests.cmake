# Tests of the audio area (label zavavudi_audio): filters and mixer against the
# ffmpeg program, the denoisers against speexdsp run directly.
cor_test(zavavudi_audio_filter_tests MODULE zavavudi_audio
  SOURCES tests/audio_test_util.cpp tests/audio_filter_test.cpp tests/audio_mixer_test.cpp
  LIBS zavavudi
  TIMEOUT 120)
cor_test(zavavudi_audio_denoise_tests MODULE zavavudi_audio
  SOURCES tests/audio_test_util.cpp tests/audio_denoise_test.cpp
  LIBS zavavudi PkgConfig::ZAVAVUDI_SPEEXDSP
  TIMEOUT 120)
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/bench/audio_denoise_bench.cpp")
  cor_bench(zavavudi_audio_denoise_bench
    SOURCES bench/audio_denoise_bench.cpp
    LIBS zavavudi)
endif()
