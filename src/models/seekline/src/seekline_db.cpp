/*
 * Stores camera records in an SQLite table and reads them back, one connection per store object.
 * open() must succeed first; without a connection, reading and deleting fail with SQLITE_MISUSE.
 * Inserting first reads the id's rows and writes only when there are none, inside a transaction
 * that is rolled back on failure. Prepared statements live in a small scope guard, so they are
 * finalised before the connection closes.
 */
#include "models/seekline/seekline_db.h"

#include <sqlite3.h>

#include <QString>
#include <charconv>
#include <cstring>
#include <system_error>

#include "llog/llog.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// A prepared statement that is finalised however its scope ends.
class Statement {
 public:
  // A failed prepare leaves statement_ null, and sqlite3_finalize accepts null, so the destructor
  // needs no check.
  Statement(sqlite3* db, const char* sql) { code_ = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The null check matters because SQLite reports SQLITE_OK with no statement for SQL that is
  // empty or only a comment.
  bool ok() const { return code_ == SQLITE_OK && statement_ != nullptr; }
  int code() const { return code_; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int code_ = SQLITE_ERROR;
};

// Runs a statement without results; SQLite's result code.
int execute(sqlite3* db, const char* sql) {
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  // The message is allocated by SQLite and must be freed with its own function; callers get just
  // the code.
  sqlite3_free(error);
  return code;
}

}  // namespace

SeeklineDB::~SeeklineDB() { close(); }

// Goes through text to round in decimal: 0.1 narrows to about 0.10000000149, is written as
// "0.100000" and reads back as 0.1. Even the largest float needs only 46 characters, so the buffer
// suffices.
double SeeklineDB::storedValue(double value) {
  const float narrowed = static_cast<float>(value);
  char text[64];
  const auto written = std::to_chars(text, text + sizeof(text), static_cast<double>(narrowed),
                                     std::chars_format::fixed, 6);
  if (written.ec != std::errc()) return static_cast<double>(narrowed);
  double rounded = 0.0;
  const auto read = std::from_chars(text, written.ptr, rounded);
  return read.ec == std::errc() ? rounded : static_cast<double>(narrowed);
}

bool SeeklineDB::open(const std::string& footagePath) {
  // Drops an earlier connection, so opening twice does not leak it.
  close();
  if (footagePath.empty()) {
    LLOG(ERROR) << "failed to open database: no footage path";
    return false;
  }
  const std::string file = util::PathResolver::getSeeklineDatabasePath(QString::fromUtf8(footagePath.c_str()));
  const int opened = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands out a handle even when opening fails, and it must still be closed. The
  // handle is null only when memory ran out, hence the fallback to sqlite3_errstr.
  if (opened != SQLITE_OK) {
    LLOG(ERROR) << "failed to open database: " << (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened));
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  char* error = nullptr;
  const int created = sqlite3_exec(db_, kCreateTable, nullptr, nullptr, &error);
  if (created != SQLITE_OK) {
    // Without the table every operation would fail again: the store is not
    // usable, and the caller skips its operation.
    LLOG(ERROR) << "failed to create table seekline_areas: " << created << " (" << (error ? error : "") << ")";
    sqlite3_free(error);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

bool SeeklineDB::insert(const std::vector<KeyFrame>& records, int databaseId) {
  std::vector<KeyFrame> existing;
  // A failed read does not end the insert here; a missing connection is reported below, unless
  // there are no records to write.
  if (getByDatabaseId(existing, databaseId) && !existing.empty()) return true;
  if (records.empty()) return true;
  if (!db_) {
    LLOG(ERROR) << "insert seekline records error: " << SQLITE_MISUSE;
    return false;
  }
  // Set before BEGIN because SQLite does not allow this setting to change inside a transaction.
  execute(db_, "PRAGMA synchronous = OFF; ");
  int code = execute(db_, "BEGIN TRANSACTION;");
  if (code == SQLITE_OK) {
    Statement insert(db_,
                     "INSERT INTO seekline_areas (databaseid,time,distance,fov,roll,pan,tilt) "
                     "VALUES (?1,?2,?3,?4,?5,?6,?7);");
    code = insert.code();
    for (auto it = records.begin(); code == SQLITE_OK && it != records.end(); ++it) {
      const CameraTransform& view = it->transform;
      sqlite3_stmt* s = insert.get();
      sqlite3_bind_int(s, 1, databaseId);
      sqlite3_bind_int64(s, 2, it->time);
      sqlite3_bind_double(s, 3, storedValue(view.distance));
      sqlite3_bind_double(s, 4, storedValue(view.fov.toRadians()));
      sqlite3_bind_double(s, 5, storedValue(view.roll.toRadians()));
      sqlite3_bind_double(s, 6, storedValue(view.pan.toRadians()));
      sqlite3_bind_double(s, 7, storedValue(view.tilt.toRadians()));
      const int stepped = sqlite3_step(s);
      // The reset makes the statement ready for the next record; all seven parameters are bound
      // anew each time.
      code = stepped == SQLITE_DONE ? sqlite3_reset(s) : stepped;
    }
    if (code == SQLITE_OK) code = execute(db_, "COMMIT;");
    // Also covers a failed COMMIT, so either all records are stored or none.
    if (code != SQLITE_OK) execute(db_, "ROLLBACK;");
  }
  if (code != SQLITE_OK) {
    LLOG(ERROR) << "insert seekline records error: " << code;
    return false;
  }
  return true;
}

bool SeeklineDB::getByDatabaseId(std::vector<KeyFrame>& out, int databaseId) {
  // Rows are gathered here first and reach out only after the whole query succeeded.
  result_.clear();
  int code = SQLITE_MISUSE;
  if (db_) {
    Statement query(db_, "SELECT * FROM seekline_areas WHERE databaseid = ?1;");
    code = query.code();
    if (query.ok()) {
      sqlite3_stmt* s = query.get();
      sqlite3_bind_int(s, 1, databaseId);
      const int columns = sqlite3_column_count(s);
      while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        KeyFrame record(std::string(), 0, defaultCameraTransform());
        CameraTransform& view = record.transform;
        // Matching by name makes the column order irrelevant; id and databaseid match no branch
        // and are skipped.
        for (int column = 0; column < columns; ++column) {
          const char* name = sqlite3_column_name(s, column);
          const auto single = [&] { return static_cast<double>(static_cast<float>(sqlite3_column_double(s, column))); };
          if (std::strcmp(name, "time") == 0)
            record.time = sqlite3_column_int64(s, column);
          else if (std::strcmp(name, "distance") == 0)
            view.distance = single();
          else if (std::strcmp(name, "fov") == 0)
            view.fov = Angle::radians(single());
          else if (std::strcmp(name, "pan") == 0)
            view.pan = Angle::radians(single());
          else if (std::strcmp(name, "tilt") == 0)
            view.tilt = Angle::radians(single());
          else if (std::strcmp(name, "roll") == 0)
            view.roll = Angle::radians(single());
        }
        result_.push_back(std::move(record));
      }
      // SQLITE_DONE is the normal end of the rows; any other code that left the loop is an error.
      if (code == SQLITE_DONE) code = SQLITE_OK;
    }
  }
  if (code != SQLITE_OK) {
    LLOG(ERROR) << "getByDatabaseId error: " << code;
    result_.clear();
    return false;
  }
  out.insert(out.end(), result_.begin(), result_.end());
  return true;
}

bool SeeklineDB::deleteByDatabaseId(int databaseId) {
  int code = SQLITE_MISUSE;
  if (db_) {
    Statement remove(db_, "DELETE FROM seekline_areas WHERE databaseid = ?1;");
    code = remove.code();
    if (remove.ok()) {
      sqlite3_bind_int(remove.get(), 1, databaseId);
      code = sqlite3_step(remove.get());
      // Deleting an id without rows also ends in SQLITE_DONE and counts as success.
      if (code == SQLITE_DONE) code = SQLITE_OK;
    }
  }
  if (code != SQLITE_OK) {
    LLOG(ERROR) << "deleteByDatabaseId error: " << code;
    return false;
  }
  return true;
}

bool SeeklineDB::close() {
  // sqlite3_close refuses while statements are still open, so each Statement must have left its
  // scope by now.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  return true;
}

}  // namespace atelier
