# The file-name rules, accessory offsets and output geometry (helpers.h).
find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpers.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_PUBLIC_LIBS cormedia_headers llog Qt5::Core)
list(APPEND AREA_PRIVATE_LIBS ORXRender ExtraInfoTools)
