# Keyframe animators and interpolators (no display).
cor_test(orxoryol_animation_tests MODULE orxoryol_scene orxrender_models_view
  SOURCES tests/animation_test.cpp
  LIBS orxoryol)
