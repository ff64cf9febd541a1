# The multi-frame denoiser on Vulkan, where hpc has its Vulkan layer.
if(TARGET hpc)
  get_target_property(_dn_hpc_dirs hpc INTERFACE_INCLUDE_DIRECTORIES)
  if(_dn_hpc_dirs MATCHES "hpc/vulkan/include")
    list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/sequenceDenoiseVk.cpp)
    list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/src)
    set(COR_DENOISE_VULKAN ON)
  endif()
endif()
