# The Seekline result store: the per-frame camera records of the tracked
# areas, in the SQLite database "seekline.db" of each footage's project folder.
find_package(SQLite3 REQUIRED)
list(APPEND AREA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/include/models/seekline/seekline_db.h
  ${CMAKE_CURRENT_LIST_DIR}/src/seekline_db.cpp)
list(APPEND AREA_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/include)
list(APPEND AREA_PRIVATE_LIBS SQLite::SQLite3)
