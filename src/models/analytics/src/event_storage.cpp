#include "models/analytics/event_storage.h"

#include <sqlite3.h>

#include "llog/llog.h"
#include "utilities/helpers.h"

namespace atelier {
namespace {

constexpr const char* kTable = "events";
constexpr const char* kId = "id";
constexpr const char* kData = "data";

std::string joined(const std::vector<int64_t>& ids) {
  std::string text;
  for (const int64_t id : ids) {
    if (!text.empty()) text += ",";
    text += std::to_string(id);
  }
  return text;
}

}  // namespace

EventStorage::EventStorage(const std::string& path, int capacity)
    : path_(path), capacity_(capacity > 0 ? capacity : kDefaultCapacity) {
  if (path_.empty()) path_ = util::Helpers::eventCachePath().toUtf8().toStdString();
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    LLOG(ERROR) << "failed to open database: " << (db_ ? sqlite3_errmsg(db_) : "out of memory") << " (" << path_
                << ")";
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  char* error = nullptr;
  if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL;", nullptr, nullptr, &error) != SQLITE_OK) {
    LLOG(ERROR) << "failed to enable WAL: " << (error ? error : "");
    sqlite3_free(error);
    return;
  }
  const std::string table = std::string("CREATE TABLE IF NOT EXISTS ") + kTable + "(" + kId +
                            " INTEGER PRIMARY KEY AUTOINCREMENT, " + kData + " TEXT NOT NULL" + ");";
  if (sqlite3_exec(db_, table.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    LLOG(ERROR) << "failed to create events table: " << (error ? error : "");
    sqlite3_free(error);
    return;
  }
  const std::string insert = std::string("INSERT INTO ") + kTable + "(" + kData + ") values(?1);";
  const int prepared = sqlite3_prepare_v2(db_, insert.c_str(), -1, &insert_, nullptr);
  if (prepared != SQLITE_OK) {
    LLOG(ERROR) << "Failed to prepare event insertion statement: " << prepared;
    insert_ = nullptr;
  }
}

EventStorage::~EventStorage() {
  sqlite3_finalize(insert_);
  if (db_) sqlite3_close(db_);
}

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
  const int reset = sqlite3_reset(insert_);
  if (done && reset != SQLITE_OK) LLOG(ERROR) << "failed to reset add_stmt after insert: " << reset;
  sqlite3_clear_bindings(insert_);
  if (!done) return -1;
  const int64_t id = sqlite3_last_insert_rowid(db_);
  // The bound: every record older than the newest `capacity_` goes.
  const std::string trim = std::string("DELETE FROM ") + kTable + " WHERE " + kId + " <= (SELECT " + kId +
                           " FROM " + kTable + " ORDER BY " + kId + " DESC LIMIT 1 OFFSET " +
                           std::to_string(capacity_) + ");";
  execute(trim, "failed to drop the oldest records: ", ", ");
  return static_cast<int>(id);
}

int EventStorage::collectRow(void* list, int columns, char** values, char** names) {
  EventRecord record;
  for (int column = 0; column < columns; ++column) {
    const char* value = values[column];
    if (std::string(names[column]) == kId) {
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
