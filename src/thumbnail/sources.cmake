# Thumbnails: the service's worker thread (task preparation, render models,
# square crop), the frame extractor with its per-file reader threads, the
# single frame reader and the in-memory thumbnail cache.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/thumbnail/thumbnail_task.h
  ${CMAKE_CURRENT_LIST_DIR}/include/thumbnail/single_frame_reader.h
  ${CMAKE_CURRENT_LIST_DIR}/src/single_frame_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/thumbnail/frame_extractor.h
  ${CMAKE_CURRENT_LIST_DIR}/src/frame_extractor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/thumbnail/thumbnail_cache_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/src/thumbnail_cache_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/thumbnail/async_thumbnail_service.h
  ${CMAKE_CURRENT_LIST_DIR}/src/async_thumbnail_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/thumbnail_task_preparation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/thumbnail_render_models.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
