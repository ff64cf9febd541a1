# Sticker orientation against glm (label orxrender_objects_stickers).
cor_test(orxrender_sticker_orientation_tests MODULE orxrender_objects_stickers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sticker_orientation_test.cpp
  LIBS ORXRender)
