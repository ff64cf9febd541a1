# Lens offsets: the offset text, the lens offset record, the check of its
# lenses, its lens model, and the lens-type polynomial with its inverse.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetNumbers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/LensOffset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/OffsetCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/LensOffsetQueries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/LensModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/LensPolynomial.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
