# The engine core's logger, the GPU sync event and the OpenCL helpers with
# the current-GL-context seam (one file per platform).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OryolLogger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GPUSyncEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenCLUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CudaLibraries.cpp)
# The CUDA runtime's versioned name of the toolkit the tree builds with.
if(WITH_CUDA AND CMAKE_CUDA_COMPILER_VERSION)
  string(REGEX MATCH "^[0-9]+" _orxrender_cudart_major "${CMAKE_CUDA_COMPILER_VERSION}")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/CudaLibraries.cpp PROPERTIES
    COMPILE_DEFINITIONS "ORXRENDER_CUDART_SONAME=\"libcudart.so.${_orxrender_cudart_major}\"")
endif()
if(WIN32)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CurrentGLContext_win.cpp)
else()
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/CurrentGLContext_linux.cpp)
  list(APPEND AREA_PRIVATE_LIBS ${CMAKE_DL_LIBS})
endif()
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/..)
# Screen–sphere point mapping and the view camera controllers.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ScreenSphere.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SphereViewMode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BaseCameraController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraController.cpp)
# Image decoding (Debian's stb carries stb_image's implementation; a JPEG's
# claims judged first by the whole-picture check's header read) and the
# texture utilities.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORXRENDER_STB REQUIRED IMPORTED_TARGET stb)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ImageUtils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextureUtils.cpp)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ORXRENDER_STB rir_jpeg_whole)
# The static meshes of the render objects (sphere, lens spheres, plane, patch).
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/GeometryBuilder.cpp)
# The mesh importer (OBJ texts over Debian's tinyobjloader and packed binary
# meshes, in files or buffers).
pkg_check_modules(ORXRENDER_TINYOBJ REQUIRED IMPORTED_TARGET tinyobjloader)
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshImporter.cpp)
list(APPEND AREA_PRIVATE_LIBS PkgConfig::ORXRENDER_TINYOBJ)
