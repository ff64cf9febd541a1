// atelier::EventStorage: the persistent queue of usage-event records, the
// SQLite file "cache.db" of the event folder (write-ahead log), table
// "events" (id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT NOT NULL). Rows
// are inserted by the recording threads under the store's mutex; only the
// sender removes them.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace atelier {

class EventStorage {
 public:
  // Opens (creating when missing) the database at path; an empty path means
  // the event folder's "cache.db".
  explicit EventStorage(const std::string& path = std::string());
  ~EventStorage();
  EventStorage(const EventStorage&) = delete;
  EventStorage& operator=(const EventStorage&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  // True when the row was stored.
  bool insert(const std::string& record);
  int count() const;

 private:
  mutable std::mutex mutex_;
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace atelier
