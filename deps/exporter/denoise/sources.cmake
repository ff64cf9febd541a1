# The enhancement components (HDR and denoise, night video, cartoon,
# underwater correction) over their image algorithms, and the default
# factories of the render exporter.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/EnhancementAlgorithms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/QueuedEnhancement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DenoiseComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SuperNightComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CartoonComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/UnderwaterComponent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DefaultEnhancements.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS rir_hdr rir_denoise rir_super_night rir_special_effects rir_underwater)
