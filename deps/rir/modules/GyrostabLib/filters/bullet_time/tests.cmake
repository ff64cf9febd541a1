# The bullet-time detector's vote on accelerations of a known shape (label
# gyrostab_stabilizer).
cor_test(gyrostab_bullet_vote_tests MODULE gyrostab_stabilizer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/bullet_vote_test.cpp
  LIBS GyrostabLib)
