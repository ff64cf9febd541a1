# Camera metadata of footage files: the layout types, the metadata object with
# its video and photo variants (offsets, accessories, offset listeners) and
# the one shared metadata cache.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/meta_data/media_type.h
  ${CMAKE_CURRENT_LIST_DIR}/include/meta_data/corva_metadata.h
  ${CMAKE_CURRENT_LIST_DIR}/src/corva_metadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/meta_data/video_meta_data.h
  ${CMAKE_CURRENT_LIST_DIR}/src/video_meta_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/meta_data/image_meta_data.h
  ${CMAKE_CURRENT_LIST_DIR}/src/image_meta_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/meta_data/metadata_cache.h
  ${CMAKE_CURRENT_LIST_DIR}/src/metadata_cache.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
