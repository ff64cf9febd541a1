# The bracket mergers: the merge front end with its ordering, alignment and
# common crop; the exposure-fusion merger (three-bracket and N-bracket paths,
# ghost suppression); the ghost-aware gradient-domain merger with its grey
# fusion; and the synthetic-bracket fusion of one frame.
set(_mbm ${CMAKE_CURRENT_LIST_DIR})
list(APPEND AREA_SOURCES
  ${_mbm}/src/BracketHdrMerger.cpp
  ${_mbm}/src/MBB_HDR.cpp
  ${_mbm}/src/GhostSuppression.cpp
  ${_mbm}/src/GradientDomainFusion.cpp
  ${_mbm}/src/GradientFusionHdr.cpp
  ${_mbm}/src/SyntheticBracketFusion.cpp)
list(APPEND AREA_INCLUDE_DIRS ${_mbm}/include)
list(APPEND AREA_PUBLIC_LIBS opencv_core opencv_imgproc)
