# The render models' feature objects without GL (label
# orxrender_objects_stickers).
cor_test(orxrender_model_feature_tests MODULE orxrender_objects_stickers
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/stabilizer_feature_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sticker_feature_test.cpp
  LIBS ORXRender)
