# Tone-curve tables; histograms, automatic exposure, lens-shading gain maps,
# automatic curve parameters, gain and tone curves and their application;
# the multi-scale box filter's accumulation loops.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/curve.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/histogram.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/auto_exposure.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/gain_map.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/auto_curve.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/tone_curve.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/multi_scale_box_filter.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/pyramid.cpp
                         ${CMAKE_CURRENT_LIST_DIR}/src/local_tone_mapping.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
