# The seam colour harmonisation back end (a sparse least-squares solve for
# luma and chroma offsets in a strip around the seam) and its mesh geometry.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/mgp2.cpp ${CMAKE_CURRENT_LIST_DIR}/src/mgp2_mesh.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PUBLIC_LIBS Eigen3::Eigen)
