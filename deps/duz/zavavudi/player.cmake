# Player area: the preview track builder.
list(APPEND ZAVAVUDI_AREA_SOURCES
  src/player/PreviewTracksBuilder.cpp)
