list(APPEND HPC_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
# Automatic back-end lists with the host first where the GPU is a software
# one, and the device facts kept between runs.
list(APPEND HPC_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/software_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/device_facts.cpp)
