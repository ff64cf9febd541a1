# Export audio: the filter-graph mixer and the audio file reader, the audio
# outputs (background music) and the export audio mixer.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/AudioSampleMixer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/AudioOutput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/BgmMixer.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
