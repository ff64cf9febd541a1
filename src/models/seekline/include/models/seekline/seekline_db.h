// atelier::SeeklineDB: the per-frame camera records of the Seekline areas of
// one footage, kept in "seekline.db" in the footage's project folder (table
// "seekline_areas", one row per record, keyed by the area's database id).
//
// A store object serves one operation: open it for a footage path, insert,
// read or delete the records of one database id, close it and drop it. It is
// never shared between threads; SQLite's own file locking keeps the
// connections of different callers apart.
//
// Records are written in radians (angles that carry the degrees flag are
// converted), the distance and the angles narrowed to single precision and
// rounded to six decimals; they are read back as key frames with an empty
// id and every degrees flag clear. Every operation returns true on success
// and logs its failure at severity E; none throws.
#pragma once

#include <string>
#include <vector>

#include "models/timeline/key_frame.h"

struct sqlite3;

namespace atelier {

class SeeklineDB {
 public:
  // The table's statement, exactly as the file format fixes it.
  static constexpr const char* kCreateTable =
      "CREATE TABLE IF NOT EXISTS seekline_areas(id INTEGER PRIMARY KEY AUTOINCREMENT,databaseid INT NOT "
      "NULL,time INT NOT NULL,distance FLOAT NOT NULL,fov  FLOAT NOT NULL,roll FLOAT NOT NULL,pan  FLOAT NOT "
      "NULL,tilt FLOAT NOT NULL);";

  SeeklineDB() = default;
  ~SeeklineDB();
  SeeklineDB(const SeeklineDB&) = delete;
  SeeklineDB& operator=(const SeeklineDB&) = delete;

  // Opens (or creates) the database of the footage (its path as local 8-bit
  // bytes) and makes sure the table exists. False, with the connection
  // closed, when the file cannot be opened or the table cannot be made.
  bool open(const std::string& footagePath);
  // Writes the records under the id in one transaction, unless the id
  // already has rows (then nothing is written and the answer is true).
  bool insert(const std::vector<KeyFrame>& records, int databaseId);
  // Appends the id's rows, in table order, to out; out is left as it was
  // when the query fails.
  bool getByDatabaseId(std::vector<KeyFrame>& out, int databaseId);
  bool deleteByDatabaseId(int databaseId);
  // Closes the connection, if any; always true.
  bool close();

  bool isOpen() const { return db_ != nullptr; }
  // The value a distance or angle is stored as: single precision, rounded to
  // six decimals (locale-free).
  static double storedValue(double value);

 private:
  std::vector<KeyFrame> result_;
  sqlite3* db_ = nullptr;
};

}  // namespace atelier
