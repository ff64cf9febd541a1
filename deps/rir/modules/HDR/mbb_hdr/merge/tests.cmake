# Tests of the bracket mergers (label photo_hdr_bracket_merge): the records and
# their identities, merges of a linear scene with known truth in every mode and
# bracket count, ghosts, panoramas, the crop and the alignment of synthcam
# brackets, the gradient-domain fusion, the single-frame look, refused inputs
# and thread counts.
set(_mbm ${CMAKE_CURRENT_LIST_DIR})
cor_test(mbb_hdr_merge_tests MODULE photo_hdr_bracket_merge
  SOURCES
    ${_mbm}/tests/bracket_merge_test.cpp
    ${_mbm}/tests/bracket_crop_test.cpp
    ${_mbm}/tests/gradient_fusion_test.cpp
    ${_mbm}/tests/synthetic_bracket_test.cpp
  LIBS rir_hdr rir_image_fusion rir_isp synthcam opencv_core opencv_imgproc TBB::tbb)
