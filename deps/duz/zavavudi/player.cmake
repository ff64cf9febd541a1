# Player area: the preview track builder.
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/player/PreviewTracksBuilder.cpp)
# The play clock and the video queue, the video and the audio track readers,
# the audio player.
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/editor2/preview2/VideoQueue.cpp
  src/editor2/preview2/VideoTrackReader.cpp
  src/editor2/preview2/AudioTrackReader.cpp
  src/editor2/preview2/PreviewAudioPlayer.cpp)
# The player actor over them.
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/editor2/preview2/Previewer2.cpp)
