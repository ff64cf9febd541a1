// atelier::ThumbnailCacheManager: the process-wide in-memory store of the
// thumbnails the widgets took from the thumbnail service, by footage path and
// clip id. Nothing is written to disk; the pictures of a path are dropped
// when its footage leaves the library (removeThumbnails). GUI thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

struct AVFrame;

namespace atelier {

struct ThumbnailCacheEntry {
  int64_t clipId = 0;       // 0 for whole files
  int64_t timeStampMs = 0;  // timeline frames' time; stored, never compared
  std::shared_ptr<AVFrame> image;
};

class ThumbnailCacheManager {
 public:
  static ThumbnailCacheManager& instance();

  // The first entry of the path with entry.clipId: its image goes into
  // entry (shared) and the hit is logged. False, entry untouched, otherwise.
  bool getThumbnail(const QString& filePath, ThumbnailCacheEntry& entry) const;
  // Appends the entry (an empty path is ignored).
  void addThumbnail(const QString& filePath, const ThumbnailCacheEntry& entry);
  void removeThumbnails(const QString& filePath);
  // Replaces the image of the path's first entry with entry.clipId.
  void updateThumbnail(const QString& filePath, const ThumbnailCacheEntry& entry);

 private:
  ThumbnailCacheManager() = default;
  const ThumbnailCacheEntry* find(const QString& filePath, int64_t clipId) const;

  QMap<QString, QVector<ThumbnailCacheEntry>> cache_;
};

}  // namespace atelier
