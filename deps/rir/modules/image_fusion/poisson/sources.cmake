# The screened-Poisson reconstruction of an image from a target intensity and
# a target gradient field by cosine transforms, with the cyclic shift it uses.
list(APPEND AREA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/screened_poisson_solver.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
