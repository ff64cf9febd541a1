# The AI raw photo: a camera DNG developed through defect correction, the
# neural raw denoiser, the raw renderer and a colour look-up table file.
set(_fcp_algo ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES ${_fcp_algo}/src/algo_ai_raw.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_fcp_algo}/include)
list(APPEND AREA_PUBLIC_LIBS rir_isp dng rir_super_night ZedeVazurozaRer zavavudi)
