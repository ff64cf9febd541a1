# The GLFW display back end and the pool of hidden windows (the engine's
# off-screen contexts inside the host); only this library links GLFW.
find_package(glfw3 3.3 REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OffscreenWindowPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlfwDisplayMgr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlatformSetup_linux.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_PUBLIC_LIBS orxoryol)
list(APPEND AREA_PRIVATE_LIBS glfw)
