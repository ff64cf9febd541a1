// The HDR merge warnings: per footage unit (its source path), whether the
// merge of its bracket reported that the camera moved too much. Written on
// the threads that merge, read, removed and cleared on the GUI thread: every
// call takes the registry's mutex.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>

namespace atelier::util {

class HdrMergeErrors {
 public:
  void set(const QString& key, bool flag);
  bool has(const QString& key) const;
  void remove(const QStringList& paths);
  void clear();
  int size() const;

 private:
  mutable std::mutex mutex_;
  QHash<QString, bool> flags_;
};

// The process-wide registry (made on the first call).
HdrMergeErrors& hdrMergeErrors();
// An empty key is ignored.
void setHdrMergeError(HdrMergeErrors& map, const QString& key, bool flag);
// False for an empty or unknown key.
bool hasHdrMergeError(const HdrMergeErrors& map, const QString& key);
void removeHdrMergeErrors(HdrMergeErrors& map, const QStringList& paths);
void clearHdrMergeErrors(HdrMergeErrors& map);

}  // namespace atelier::util
