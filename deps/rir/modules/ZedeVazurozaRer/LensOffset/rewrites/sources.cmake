# Offset rewrites: conversion codes, crop modes and sizes, two-lens layouts,
# turns and lens-angle rebasing, rig tables, and the panorama-tool and
# omnidirectional lens fits (least squares on Ceres).
find_package(Ceres REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetRewrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetConversions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetRotations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/RigTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/LensFits.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS Ceres::ceres)
