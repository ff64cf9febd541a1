# Image fusion on the CPU: geometry and map operations, the screened-Poisson
# solve, the seam correction of a pair with a known gain, the facade.
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(image_fusion_cpu_tests MODULE photo_fusion_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fusion_test.cpp
  LIBS rir_image_fusion opencv_imgproc
  ENV RIR_DEVICE_KIND=real)
# The screened-Poisson solver against its equation, a sparse direct solve and
# the closed form of its eigenvalue map; the cyclic shift.
cor_test(image_fusion_solver_tests MODULE photo_fusion_solvers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screened_poisson_test.cpp
  LIBS rir_image_fusion opencv_imgproc Eigen3::Eigen)
# The seam colour harmonisation: mesh geometry, the solve against a direct
# one, a pair with a known offset, the refusals.
cor_test(image_fusion_mgp2_tests MODULE photo_fusion_solvers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mgp2_test.cpp
  LIBS rir_image_fusion opencv_imgproc Eigen3::Eigen)
# The band-solver back end on the CPU (the render engine's), the OpenCL back
# end against the CPU's screened-Poisson method on PoCL, the CUDA back end's
# host rules against their references, and the facade's choices of the GPU
# back ends.
# Its automatic lists in the facade's own order: the devices count as real ones.
cor_test(image_fusion_backend_tests MODULE photo_fusion_backends
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/image_fusion_mgp_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_fusion_cl_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/image_fusion_cuda_test.cpp
  LIBS rir_image_fusion opencv_imgproc
  ENV RIR_DEVICE_KIND=real)
