# Tests of the player's timeline (label zavavudi_player_timeline): clip
# configurations, clips and their time maps, render tracks, the track builder.
cor_test(zavavudi_player_timeline_tests MODULE zavavudi_player_timeline
  SOURCES
    tests/player_clip_test.cpp
    tests/player_track_test.cpp
    tests/player_builder_test.cpp
  LIBS zavavudi)

# Tests of the video path (label zavavudi_player_video): the play clock, the
# video queue and the video track reader.
cor_test(zavavudi_player_video_tests MODULE zavavudi_player_video
  SOURCES tests/player_video_queue_test.cpp tests/player_video_reader_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife
  SERIAL VideoQueueTest.PacingOnTheSteadyClock
  TIMEOUT 300)

# Tests of the audio path (label zavavudi_player_audio): the audio track reader
# and the audio player.
cor_test(zavavudi_player_audio_tests MODULE zavavudi_player_audio
  SOURCES tests/player_audio_reader_test.cpp tests/player_audio_player_test.cpp
          tests/audio_test_util.cpp
  LIBS zavavudi knife
  TIMEOUT 300)

# The audio player through OpenAL Soft's wave-file back end; each program
# writes its own configuration before the library reads it (once per process).
cor_test(zavavudi_player_audio_openal_tests MODULE zavavudi_player_audio
  SOURCES tests/player_audio_openal_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi
  SERIAL PreviewAudioPlayerOpenAL.ToneIsWrittenWithoutGapsAtItsLevel PreviewAudioPlayerOpenAL.VolumeAndMute
  TIMEOUT 120)
cor_test(zavavudi_player_audio_nodevice_tests MODULE zavavudi_player_audio
  SOURCES tests/player_audio_openal_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi
  TIMEOUT 60)
if(TARGET zavavudi_player_audio_nodevice_tests)
  target_compile_definitions(zavavudi_player_audio_nodevice_tests PRIVATE COR_WAVE_WITHOUT_FILE)
endif()

# Tests of the player actor (label zavavudi_player_actor): lifecycle, prepare,
# pump, seeks, steps, settings and buffering notices on ffmpeg-made clips.
cor_test(zavavudi_player_actor_tests MODULE zavavudi_player_actor
  SOURCES tests/player_actor_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi knife corv_sample_writer
  SERIAL Previewer2Test.PlaysVideoWithAudioToTheEndOnce
  TIMEOUT 300)

# The player end to end on sample camera files, audio through OpenAL Soft's
# wave-file back end (its configuration is per process): A/V sync over a
# minute, play rates, pause. Each measures time on the real clock.
cor_test(zavavudi_player_actor_av_tests MODULE zavavudi_player_actor
  SOURCES tests/player_actor_av_test.cpp tests/media_fixtures.cpp
  LIBS zavavudi ExtraInfoTools corv_sample_writer
  SERIAL Previewer2AvTest.BurstsAreHeardWithTheirFramesOverAMinute
         Previewer2AvTest.RatesFollowTheClockWithoutDrift
         Previewer2AvTest.PauseHoldsTheFrameAndSilencesTheAudio
  TIMEOUT 300)
