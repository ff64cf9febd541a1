// atelier::EventStorage: the persistent queue of usage-event records, the
// SQLite file "cache.db" of the event folder (write-ahead log), table
// "events" (id INTEGER PRIMARY KEY AUTOINCREMENT, data TEXT NOT NULL). Rows
// are inserted by the recording threads and read and deleted by the sender
// thread, every operation under the store's one mutex. Record texts travel
// only as bound parameters; statements hold constants and numbers the store
// formats itself.
//
// The queue keeps at most a bounded number of records (10 000 unless the
// constructor says otherwise): an insert beyond it removes the oldest ones,
// so a program that stays offline does not grow the file without end.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace atelier {

// One record text on its way into the store.
struct EventPayload {
  std::string data;
};

// One record as read back.
struct EventRecord {
  int64_t id = -1;
  std::string data;
};
using EventRecords = std::vector<EventRecord>;

class EventStorage {
 public:
  static constexpr int kDefaultCapacity = 10000;

  // Opens (creating when missing) the database at path; an empty path means
  // the event folder's "cache.db". A file there that is no sound queue (not
  // a database, a cut one, a folder, a table without its columns) is moved
  // aside to "<path>.damaged" (or "<path>.damaged-N") and a new queue made,
  // with one W line. Failures beyond that are logged and leave a store whose
  // operations fail.
  explicit EventStorage(const std::string& path = std::string(), int capacity = kDefaultCapacity);
  ~EventStorage();
  EventStorage(const EventStorage&) = delete;
  EventStorage& operator=(const EventStorage&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  int capacity() const { return capacity_; }

  // The new record's id, or -1 on failure.
  int insertRecord(const std::shared_ptr<EventPayload>& payload);
  // Appends every record, in the order the database returns them.
  void selectAllRecordsToSend(EventRecords& records);
  // Appends the records with the smallest ids, at most limit, ascending.
  void selectRecordsWithLimit(EventRecords& records, int limit);
  void deleteAllRecords();
  // An empty list runs no statement.
  void deleteRecordsWithIds(const std::vector<int64_t>& ids);
  void deleteRecordWithId(int64_t id);
  int count() const;

 private:
  // Opens the database and its table and statement; false with the reason,
  // and whether the file is damaged (not busy, locked or unwritable).
  bool openDatabase(std::string& why, bool& damaged);
  void closeDatabase();
  // Renames the file (and its log) aside; the new name, or empty.
  std::string moveAside();
  // The row handler of both selects (an sqlite3_exec callback; `list` is the
  // caller's EventRecords).
  static int collectRow(void* list, int columns, char** values, char** names);
  // Runs a whole statement; false (with the message, the code and SQLite's
  // text logged at E) when it fails. Expects the mutex to be held.
  bool execute(const std::string& sql, const char* message, const char* separator, EventRecords* rows = nullptr);

  std::string path_;
  int capacity_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  mutable std::mutex mutex_;
};

}  // namespace atelier
