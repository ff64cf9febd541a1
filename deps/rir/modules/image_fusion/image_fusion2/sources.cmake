# The fusion facade, the back-end base with the shared image operations, and
# the screened-Poisson (MLP), band-solver (MGP) and membrane (MVC) back ends on
# the CPU.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion_base.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion_mgp_cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion_mlp_cpu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/image_fusion_mvc_cpu.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
