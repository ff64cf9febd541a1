#include "models/analytics/event_storage.h"

#include <QDir>
#include <sqlite3.h>

#include "llog/llog.h"
#include "utilities/path_resolver.h"

namespace atelier {

EventStorage::EventStorage(const std::string& path) : path_(path) {
  if (path_.empty())
    path_ = QDir(util::PathResolver::getEventFolder()).filePath(QStringLiteral("cache.db")).toUtf8().toStdString();
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    LLOG(ERROR) << "failed to open event database " << path_ << ": " << (db_ ? sqlite3_errmsg(db_) : "no memory");
    sqlite3_close(db_);
    db_ = nullptr;
    return;
  }
  char* error = nullptr;
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT NOT NULL);";
  if (sqlite3_exec(db_, setup, nullptr, nullptr, &error) != SQLITE_OK) {
    LLOG(ERROR) << "failed to set up event database " << path_ << ": " << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

EventStorage::~EventStorage() {
  if (db_) sqlite3_close(db_);
}

bool EventStorage::insert(const std::string& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "INSERT INTO events (data) VALUES (?);", -1, &statement, nullptr) != SQLITE_OK) {
    LLOG(ERROR) << "failed to store usage event: " << sqlite3_errmsg(db_);
    return false;
  }
  sqlite3_bind_text(statement, 1, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
  const bool ok = sqlite3_step(statement) == SQLITE_DONE;
  if (!ok) LLOG(ERROR) << "failed to store usage event: " << sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  return ok;
}

int EventStorage::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!db_) return 0;
  sqlite3_stmt* statement = nullptr;
  int rows = 0;
  if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM events;", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    rows = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace atelier
