# The night photo: nine burst frames denoised, lifted and merged into one;
# the burst's frames read only when whole (the whole-picture readers of
# rir_jpeg_whole, which its public header offers to its callers).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/superNight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/night_chroma.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/burst_frame.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
find_package(OpenCV REQUIRED COMPONENTS imgcodecs)
list(APPEND AREA_PUBLIC_LIBS rir_jpeg_whole)
list(APPEND AREA_PRIVATE_LIBS opencv_imgcodecs)
