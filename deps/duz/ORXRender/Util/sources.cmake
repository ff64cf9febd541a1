# The engine core's logger, the GPU sync event and the OpenCL helpers with
# the current-GL-context seam (one file per platform).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OryolLogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GPUSyncEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenCLUtil.cpp)
if(WIN32)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CurrentGLContext_win.cpp)
else()
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CurrentGLContext_linux.cpp)
  list(APPEND AREA_PRIVATE_LIBS ${CMAKE_DL_LIBS})
endif()
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
