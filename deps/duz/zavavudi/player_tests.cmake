# Tests of the player's timeline (label zavavudi_player_timeline): clip
# configurations, clips and their time maps, render tracks, the track builder.
cor_test(zavavudi_player_timeline_tests MODULE zavavudi_player_timeline
  SOURCES
    tests/player_clip_test.cpp
    tests/player_track_test.cpp
    tests/player_builder_test.cpp
  LIBS zavavudi)
