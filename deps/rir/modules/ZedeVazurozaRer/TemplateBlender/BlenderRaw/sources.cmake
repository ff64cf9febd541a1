# Per-format CPU template blender for raw Bayer frames: defect pixels,
# demosaicing and re-mosaicing come from the raw pipeline core (rir_isp).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/TemplateBlenderRaw.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS rir_isp)
