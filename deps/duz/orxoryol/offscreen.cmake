# Offscreen environment: an AppContext with Core and Gfx on an own offscreen
# GL context, for work without a window (export, thumbnails, analysis).
list(APPEND ORXORYOL_AREA_SOURCES
  src/Engine/Offscreen/OffscreenEnv.cpp)
