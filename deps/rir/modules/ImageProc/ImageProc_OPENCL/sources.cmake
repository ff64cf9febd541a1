# The photo adjustments on cv::UMat images: OpenCL kernels run through
# OpenCV's OpenCL layer, on hpc's program cache. The OpenCL programs are
# built from the kernel file and the per-pixel rules header of the CUDA area
# (one text of the rules for both back ends), embedded here at configure
# time.
set(_ip_rules ${CMAKE_CURRENT_LIST_DIR}/../ImageProc_CUDA/include/imageProc/adjust_pixel_rules.h)
set(_ip_kernels ${CMAKE_CURRENT_LIST_DIR}/src/imageProc_opencl_kernels.cl)
file(READ ${_ip_rules} COR_IP_RULES_TEXT)
file(READ ${_ip_kernels} COR_IP_KERNELS_TEXT)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/imageProc_opencl_text/imageProc_opencl_text.h
     CONTENT "// Generated from adjust_pixel_rules.h and imageProc_opencl_kernels.cl.\n#pragma once\nnamespace rir::openclImageProc::text {\ninline constexpr const char* kRules = R\"CORIPTEXT(@COR_IP_RULES_TEXT@)CORIPTEXT\";\ninline constexpr const char* kKernels = R\"CORIPTEXT(@COR_IP_KERNELS_TEXT@)CORIPTEXT\";\n}\n"
     @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_ip_rules} ${_ip_kernels})
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/imageProc_opencl.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include ${CMAKE_CURRENT_BINARY_DIR}/imageProc_opencl_text)
list(APPEND AREA_PRIVATE_LIBS hpc)
