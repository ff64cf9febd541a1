# Underwater scene classifier: cube strips of both lenses, one HOG window and a
# linear SVM regression, with its model files and training tools.
find_package(OpenCV REQUIRED COMPONENTS core imgproc imgcodecs videoio objdetect ml)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/DiveClassify.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_imgcodecs opencv_videoio opencv_objdetect opencv_ml)
