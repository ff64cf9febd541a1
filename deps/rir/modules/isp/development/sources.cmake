# Raw development: the automatic chains (curves or local tone mapping), the
# quick raw-to-picture chain and the Lab finishing step. The Lab step's
# denoiser is the single-image DCT denoiser of rir_denoise, which sits beside
# this library on llog, knife, hpc and OpenCV only (no edge back to rir_isp).
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/lab_process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/development_stages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/auto_isp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/simple_raw_to_jpg.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS rir_denoise)
