# CPU/GPU image buffers of the image-algorithm handles and filters: the
# facade, the common base and the OpenGL kind (the other platforms' kinds
# fail here).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AccelerationBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BufferWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenGLTextureWrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVPixelBufferWrapper.cpp)
# The handles' frame pipeline and what the image-algorithm handles share.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BufferItemQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandleStep.cpp)
