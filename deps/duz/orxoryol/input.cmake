# Input module: state, events, gestures, velocity tracking and the Qt layer.
list(APPEND ORXORYOL_AREA_SOURCES
  src/Input/Input.cpp
  src/Input/private/inputMgrBase.cpp
  src/Input/private/gestureDetectors.cpp
  src/Input/private/VelocityTracker.cpp
  src/Input/private/qt/qtInputMgr.cpp)
