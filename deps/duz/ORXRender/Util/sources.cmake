# The engine core's logger.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OryolLogger.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
# Screen–sphere point mapping and the view camera controllers.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ScreenSphere.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SphereViewMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BaseCameraController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraController.cpp)
