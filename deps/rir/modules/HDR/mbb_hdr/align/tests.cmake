# Tests of the bracket alignment (label photo_hdr_bracket_align): the lens
# model against its closed form and the lens-type table, the rotation fit and
# its robust search on rays with a known rotation, and whole alignments of
# synthetic-camera frames of a turning rig with known truth.
set(_mba ${CMAKE_CURRENT_LIST_DIR})
cor_test(mbb_hdr_align_tests MODULE photo_hdr_bracket_align
  SOURCES
    ${_mba}/tests/lens_rotation_model_test.cpp
    ${_mba}/tests/bracket_align_test.cpp
  LIBS rir_hdr orxrender_lens synthcam opencv_core opencv_imgproc opencv_calib3d)
cor_fuzz(hdr_bracket_offset_fuzz SOURCES ${_mba}/fuzz/read_lens_fuzz.cpp LIBS rir_hdr)
