# The multi-frame denoiser on Vulkan, where hpc has its Vulkan layer.
set(COR_DENOISE_VULKAN ${HPC_VULKAN_ENABLED})
if(COR_DENOISE_VULKAN)
  list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoiseVk.cpp)
  list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/src)
endif()
