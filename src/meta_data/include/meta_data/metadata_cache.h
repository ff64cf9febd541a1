// The one process-wide map from a file path (exact text) to its camera
// metadata. GUI callers cache; background work reads through it with
// cache = false and adds nothing.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <mutex>

#include "meta_data/corva_metadata.h"

namespace atelier {

class MetadataCache : public QObject {
 public:
  static MetadataCache& instance();
  // Empty for an empty path. The object is created under the lock, so two
  // callers never create two objects of one cached path.
  std::shared_ptr<CorvaMetaData> getMetadata(const QString& path, bool cache);
  void remove(const QString& path);
  void clear();
  int size() const;

 private:
  MetadataCache() = default;
  mutable std::mutex mutex_;
  QHash<QString, std::shared_ptr<CorvaMetaData>> entries_;
};

}  // namespace atelier
