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
# The image modules behind the handles: single-image HDR and the multi-frame
# denoiser (Huelift), the underwater correction, the cartoon style, and the
# vision library's network pipeline for the neural HDR grid model.
list(APPEND AREA_PUBLIC_LIBS rir_hdr rir_denoise rir_underwater rir_special_effects ai_vision)
# The vision utilities of the render side (lens maps, YUV planes to BGR,
# the CUDA availability test and context calls); a CUDA frame's context is
# read through FFmpeg's CUDA header where the toolkit is there.
include(${CMAKE_CURRENT_LIST_DIR}/../../../rir/modules/hpc/cuda/cuda_config.cmake)
find_library(COR_LIBYUV yuv REQUIRED)
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CvUtil.cpp)
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CudaFrameContext_cuda.cpp)
  list(APPEND AREA_PUBLIC_LIBS cor_cuda)
else()
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CudaFrameContext_none.cpp)
endif()
list(APPEND AREA_PRIVATE_LIBS ${COR_LIBYUV})
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc)
# The dynamic stitcher: the seamless blender's flow seams and the Steadix
# stabilised lens maps turned into each frame's look-up maps.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DynamicStitcher.cpp)
list(APPEND AREA_PRIVATE_LIBS Steadix)
# Its CUDA blender's device side where the toolkit is.
if(WITH_CUDA)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StitchDevice_cuda.cpp)
  list(APPEND AREA_PRIVATE_LIBS cumat)
else()
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StitchDevice_none.cpp)
endif()
