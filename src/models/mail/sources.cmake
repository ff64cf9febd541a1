# The problem-report mail account and the base64 texts of its sign-in.
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/base64.h
  ${CMAKE_CURRENT_LIST_DIR}/src/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/include/models/mail_user.h
  ${CMAKE_CURRENT_LIST_DIR}/src/mail_user.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
