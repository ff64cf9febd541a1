# The clip readers: one track of one clip part.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SingleFrameReader.cpp ${CMAKE_CURRENT_LIST_DIR}/FrameExtractor.cpp)
list(APPEND AREA_PRIVATE_LIBS zavavudi)
