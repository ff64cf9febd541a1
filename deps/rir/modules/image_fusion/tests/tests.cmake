# Image fusion on the CPU: geometry and map operations, the screened-Poisson
# solve, the seam correction of a pair with a known gain, the facade.
cor_test(image_fusion_cpu_tests MODULE photo_fusion_cpu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_fusion_test.cpp
  LIBS rir_image_fusion opencv_imgproc)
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
