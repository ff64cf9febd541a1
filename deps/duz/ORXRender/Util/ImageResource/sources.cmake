# Engine textures that the CPU fills (the handles' images, the render
# objects' tables).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageResource.cpp)
