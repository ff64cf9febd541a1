# Keyframe animators and their time interpolators.
list(APPEND ORXORYOL_AREA_SOURCES
  include/Engine/Animation/Animator.h
  src/Engine/Animation/TimeInterpolator.cpp)
