# CPU/GPU image buffers of the image-algorithm handles and filters: the
# facade, the common base and the OpenGL kind (the other platforms' kinds
# fail here).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AccelerationBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BufferWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenGLTextureWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVPixelBufferWrapper.cpp)
# The handles' frame pipeline and the image-algorithm handles that the
# colour, underwater, HDR and cartoon filters drive.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BufferItemQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandleStep.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HueliftHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColorRestorationUnderWaterHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CartoonHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HDRProHandle.cpp)
