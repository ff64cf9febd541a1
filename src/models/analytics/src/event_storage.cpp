/*
 * Keeps serialized usage events in a SQLite table that serves as a bounded queue and outlives the
 * process. The constructor opens and checks the database, and replaces it once if it proves
 * damaged. insertRecord then appends at the new end and trims the old one, while the sender reads
 * batches from the old end and deletes records by id. One mutex guards the connection and the
 * prepared insert between recording threads and the sender's thread. When no database could be
 * opened the object stays usable: inserts return -1, selects add nothing and count gives 0.
 */
#include "models/analytics/event_storage.h"

#include <sqlite3.h>

#include <filesystem>

#include "llog/llog.h"
#include "utilities/helpers.h"

namespace atelier {
namespace {

constexpr const char* kTable = "events";
constexpr const char* kId = "id";
constexpr const char* kData = "data";

// Ids 3 and 7 give "3,7", the inside of an SQL "in (...)" list. Only integers go in, so the text
// needs no quoting.
std::string joined(const std::vector<int64_t>& ids) {
  std::string text;
  for (const int64_t id : ids) {
    if (!text.empty()) text += ",";
    text += std::to_string(id);
  }
  return text;
}

}  // namespace

// An empty path means the default cache file, and a capacity of 0 or less the default bound. No
// lock is taken, since no other thread can know the object yet.
EventStorage::EventStorage(const std::string& path, int capacity)
    : path_(path), capacity_(capacity > 0 ? capacity : kDefaultCapacity) {
  if (path_.empty()) path_ = util::Helpers::eventCachePath().toUtf8().toStdString();
  std::string why;
  bool damaged = false;
  if (openDatabase(why, damaged)) return;
  // A failed openDatabase may leave a handle behind. It has to go before the file is renamed or
  // the second attempt overwrites db_.
  closeDatabase();
  // A queue that cannot be opened as one (another file, a cut or foreign
  // database, a folder) is moved aside once and a new one made, so that the
  // events from now on are kept. A sound queue that is only busy (another
  // run holds it) or cannot be written stays as it is.
  if (!damaged) {
    LLOG(ERROR) << "failed to open database: " << why << " (" << path_ << ")";
    return;
  }
  const std::string aside = moveAside();
  if (aside.empty()) {
    LLOG(ERROR) << "usage-event queue " << path_ << " cannot be used (" << why << ") nor moved aside";
    return;
  }
  std::string again;
  if (openDatabase(again, damaged)) {
    LLOG(WARNING) << "usage-event queue " << path_ << " was damaged (" << why << "): moved aside to " << aside
                  << ", a new one is made";
    return;
  }
  LLOG(ERROR) << "usage-event queue " << path_ << " was damaged (" << why << ") and moved aside to " << aside
              << ", and a new one cannot be made: " << again;
  closeDatabase();
}

// Returns true only with db_ open and insert_ prepared. On failure `why` holds the reason, and
// `damaged` tells the constructor whether replacing the file is warranted; cleaning up is left to
// the caller.
bool EventStorage::openDatabase(std::string& why, bool& damaged) {
  why.clear();
  damaged = false;
  // What tells of a damaged file rather than of a busy, locked or full one.
  const auto damage = [](int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; };
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and the message is read from it;
    // a null handle means it could not be allocated.
    why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    std::error_code error;
    damaged = std::filesystem::is_directory(path_, error);  // a folder in the file's place
    return false;
  }
  const auto run = [this, &why, &damaged, &damage](const std::string& sql, const char* what, bool schema) {
    char* error = nullptr;
    const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (code == SQLITE_OK) return true;
    why = std::string(what) + ": " + (error ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    // The low byte of an extended code is its primary code: SQLITE_CORRUPT_INDEX, 779, gives 779 &
    // 0xff = 11, SQLITE_CORRUPT. A plain SQLITE_ERROR is too general to condemn a file, so it
    // counts only with `schema` set, where it means that the columns are not there.
    damaged = damage(sqlite3_extended_errcode(db_) & 0xff) || damage(code) || (schema && code == SQLITE_ERROR);
    return false;
  };
  // Opening does not yet read the file, so one that is no database is first noticed at this
  // statement.
  if (!run("PRAGMA journal_mode=WAL;", "failed to enable WAL", false)) return false;
  // A usage record is kept whole through a crash of the program without a
  // disk flush at every insert (WAL's normal mode flushes at checkpoints): an
  // import of thousands of files records one event each on the GUI thread.
  if (!run("PRAGMA synchronous=NORMAL;", "failed to set the synchronous mode", false)) return false;
  // The whole file is read once: a cut or overwritten database shows here
  // rather than at the first insert.
  sqlite3_stmt* check = nullptr;
  // The argument 1 stops the check at the first problem. A sound file yields one row with the text
  // "ok".
  int code = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1);", -1, &check, nullptr);
  if (code == SQLITE_OK) code = sqlite3_step(check);
  if (code == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    // Copied because SQLite's text dies with the statement, which is finalized below before `why`
    // is used.
    const std::string verdict = text ? reinterpret_cast<const char*>(text) : "";
    if (verdict != "ok") {
      why = "integrity check: " + verdict;
      damaged = true;
    }
  } else {
    why = std::string("integrity check: ") + sqlite3_errmsg(db_);
    damaged = damage(code);
  }
  sqlite3_finalize(check);
  if (!why.empty()) return false;
  // AUTOINCREMENT never hands out an id twice, even after deletions. Ascending ids are therefore
  // the order of insertion, and an id the sender still holds cannot come to mean a newer record.
  const std::string table = std::string("CREATE TABLE IF NOT EXISTS ") + kTable + "(" + kId +
                            " INTEGER PRIMARY KEY AUTOINCREMENT, " + kData + " TEXT NOT NULL" + ");";
  if (!run(table, "failed to create events table", false)) return false;
  // A table of that name made otherwise (without its columns) is no queue.
  if (!run(std::string("SELECT ") + kId + ", " + kData + " FROM " + kTable + " LIMIT 0;", "the events table", true))
    return false;
  const std::string insert = std::string("INSERT INTO ") + kTable + "(" + kData + ") values(?1);";
  // Prepared last, so a non-null insert_ implies that the steps before it succeeded; insertRecord
  // relies on that.
  const int prepared = sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr);
  if (prepared != SQLITE_OK) {
    why = "failed to prepare event insertion statement: " + std::to_string(prepared);
    insert_ = nullptr;
    return false;
  }
  return true;
}

void EventStorage::closeDatabase() {
  // The statement goes first: sqlite3_close refuses to close a connection that still has one.
  // Finalizing null does nothing, so this may run repeatedly.
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Tries path.damaged, then path.damaged-2 up to path.damaged-100, and returns the name used, or
// the empty text when none is free or the rename fails. The database must be closed by then.
std::string EventStorage::moveAside() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (int n = 1; n <= 100; ++n) {
    const std::string aside = path_ + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
    // symlink_status looks at the name itself, so even a dangling link counts as taken.
    if (fs::exists(fs::symlink_status(aside, error))) continue;
    fs::rename(path_, aside, error);
    if (error) return std::string();
    // The write-ahead log and its index belong to the old file.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::error_code ignored;
      if (fs::exists(fs::symlink_status(path_ + suffix, ignored))) fs::rename(path_ + suffix, aside + suffix, ignored);
    }
    return aside;
  }
  return std::string();
}

EventStorage::~EventStorage() { closeDatabase(); }

// Returns the new record's id, or -1 when nothing was stored. The insert and the trim are separate
// statements: a failed trim is logged, but the record stays and its id is returned.
int EventStorage::insertRecord(const std::shared_ptr<EventPayload>& payload) {
  if (!payload) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  if (insert_ == nullptr) {
    LLOG(ERROR) << "failed to bind payload to statement: " << SQLITE_MISUSE;
    return -1;
  }
  const std::string& text = payload->data;
  int code = sqlite3_bind_text(insert_, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) {
    LLOG(ERROR) << "failed to bind payload to statement: " << code;
    sqlite3_reset(insert_);
    return -1;
  }
  code = sqlite3_step(insert_);
  const bool done = code == SQLITE_DONE;
  if (!done) LLOG(ERROR) << "failed to execute add_stmt: " << code;
  // The statement must be reset before it can be bound again. After a failed step the reset
  // repeats that step's error, so it is logged only when the step succeeded.
  const int reset = sqlite3_reset(insert_);
  if (done && reset != SQLITE_OK) LLOG(ERROR) << "failed to reset add_stmt after insert: " << reset;
  sqlite3_clear_bindings(insert_);
  if (!done) return -1;
  // Read under the same lock as the insert; otherwise another thread's insert could replace the
  // value.
  const int64_t id = sqlite3_last_insert_rowid(db_);
  // The bound: every record older than the newest `capacity_` goes.
  const std::string trim = std::string("DELETE FROM ") + kTable + " WHERE " + kId + " <= (SELECT " + kId +
                           " FROM " + kTable + " ORDER BY " + kId + " DESC LIMIT 1 OFFSET " +
                           std::to_string(capacity_) + ");";
  // With a capacity of 3 and ids 1 to 4, the subquery skips 4, 3 and 2 and finds 1, so id 1 goes.
  // With only three rows it finds nothing, the comparison is with NULL and no row is deleted.
  execute(trim, "failed to drop the oldest records: ", ", ");
  return static_cast<int>(id);
}

// Called by sqlite3_exec once per row, with the values as text. Returning anything but 0 would
// abort the query.
int EventStorage::collectRow(void* list, int columns, char** values, char** names) {
  EventRecord record;
  for (int column = 0; column < columns; ++column) {
    const char* value = values[column];
    if (std::string(names[column]) == kId) {
      // std::stoi throws on text it cannot convert, and that exception must not travel through
      // SQLite's C code.
      try {
        record.id = value ? std::stoi(value) : -1;
      } catch (const std::exception&) {
        record.id = -1;
      }
    } else {
      record.data = value ? value : "";
    }
  }
  static_cast<EventRecords*>(list)->push_back(std::move(record));
  return 0;
}

// The caller must hold mutex_, which is not taken here. Rows are appended to `rows` when it is
// given. The error text can be null, as when there is no connection, hence the fallbacks in the
// log line.
bool EventStorage::execute(const std::string& sql, const char* message, const char* separator, EventRecords* rows) {
  char* error = nullptr;
  const int code = sqlite3_exec(db_, sql.c_str(), rows ? &EventStorage::collectRow : nullptr, rows, &error);
  if (code == SQLITE_OK) return true;
  LLOG(ERROR) << message << code << separator << (error ? error : (db_ ? sqlite3_errmsg(db_) : "no database"));
  sqlite3_free(error);
  return false;
}

void EventStorage::selectAllRecordsToSend(EventRecords& records) {
  std::lock_guard<std::mutex> lock(mutex_);
  execute(std::string("SELECT * FROM ") + kTable + ";", "failed to execute select_all_query: ", "; ", &records);
}

// Oldest records first, so the sender works through the queue in the order of recording. The list
// is appended to, not cleared.
void EventStorage::selectRecordsWithLimit(EventRecords& records, int limit) {
  std::lock_guard<std::mutex> lock(mutex_);
  execute(std::string("SELECT * FROM ") + kTable + " " + "ORDER BY " + kId + " ASC LIMIT " + std::to_string(limit) +
              ";",
          "failed to execute select_limit_query: ", "; ", &records);
}

void EventStorage::deleteAllRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  execute(std::string("DELETE FROM ") + kTable + ";", "failed to execute delete_all_query", ", ");
}

void EventStorage::deleteRecordsWithIds(const std::vector<int64_t>& ids) {
  if (ids.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  execute(std::string("DELETE FROM ") + kTable + " " + "WHERE " + kId + " in (" + joined(ids) + ");",
          "failed to execute delete_query: ", ", ");
}

// Goes through the list form, which takes mutex_, so it must not be called with that lock held.
void EventStorage::deleteRecordWithId(int64_t id) { deleteRecordsWithIds({id}); }

int EventStorage::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return 0;
  sqlite3_stmt* statement = nullptr;
  int rows = 0;
  const std::string sql = std::string("SELECT COUNT(*) FROM ") + kTable + ";";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    rows = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace atelier
