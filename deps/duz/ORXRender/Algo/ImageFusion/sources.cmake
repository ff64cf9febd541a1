# Image fusion of the dynamic-stitch objects: both lenses dewarped on the
# GPU, ratio maps by the image fusion module, float maps for the textures.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageFusion.cpp)
list(APPEND AREA_PUBLIC_LIBS rir_image_fusion)
list(APPEND AREA_PRIVATE_LIBS opencv_imgcodecs)
