# Tests of the cache area (label zavavudi_cache_files).
cor_test(zavavudi_cache_files_tests MODULE zavavudi_cache_files
  SOURCES tests/cache_files_test.cpp tests/cache_decoder_test.cpp tests/cache_index_test.cpp tests/cache_test_util.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife
  TIMEOUT 180)

# The cache file header and the database loader, compiled with coverage.
cor_fuzz(zavavudi_cutscenes_cache_fuzzer
  SOURCES fuzz/cutscenes_cache_fuzzer.cpp src/editor2/preview2/cutscenes/CutscenesFileHead.cpp
          src/editor2/preview2/cutscenes/CutscenesCacher.cpp
  INCLUDES include src
  LIBS llog knife PkgConfig::ZAVAVUDI_FFMPEG
  SANITIZE address)

# Tests of the clip caches (label zavavudi_cache_clip): the decoder pool, the
# sample group decoder, the clip frame cacher and the file clip frame reader
# over them.
cor_test(zavavudi_cache_clip_tests MODULE zavavudi_cache_clip
  SOURCES tests/cache_clip_pool_test.cpp tests/cache_clip_decoder_test.cpp
          tests/cache_clip_cacher_test.cpp tests/cache_clip_reader_test.cpp
          tests/cache_clip_fixtures.cpp tests/cache_test_util.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife
  TIMEOUT 300)

# The per-folder cacher on a fresh folder (labels zavavudi_cache_files and
# thread_lifetimes).
cor_test(zavavudi_cache_instance_tests MODULE zavavudi_cache_files thread_lifetimes
  SOURCES tests/cache_instance_test.cpp tests/cache_test_util.cpp
  LIBS zavavudi knife)

# Writers that replace a file go through a file of their own beside it: two
# media writers of one path, the cut-scene database (labels hostile_inputs
# and zavavudi_mux).
cor_test(zavavudi_aside_writer_tests MODULE hostile_inputs zavavudi_mux
  SOURCES tests/aside_writers_test.cpp tests/cache_test_util.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife)
