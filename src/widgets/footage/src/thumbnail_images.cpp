/*
 * Turns decoded frames from the thumbnail cache and the asynchronous service into QImages that
 * share the frames' pixels, and takes tiles off a list without deleting them at once.
 */
#include "widgets/footage/thumbnail_images.h"

#include <QWidget>

extern "C" {
#include <libavutil/frame.h>
}

#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "thumbnail/thumbnail_task.h"

namespace atelier {

QImage wrapThumbnailFrame(const std::shared_ptr<AVFrame>& frame) {
  if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) return QImage();
  // The QImage copies no pixels, so this heap copy of the shared pointer keeps the frame alive
  // until the last image using the data is gone and Qt calls the cleanup function.
  auto* keep = new std::shared_ptr<AVFrame>(frame);
  return QImage(frame->data[0], frame->width, frame->height, frame->linesize[0], QImage::Format_RGBA8888,
                [](void* info) { delete static_cast<std::shared_ptr<AVFrame>*>(info); }, keep);
}

QImage cachedThumbnail(const QString& path, int64_t clipId) {
  ThumbnailCacheEntry entry;
  entry.clipId = clipId;
  if (!ThumbnailCacheManager::instance().getThumbnail(path, entry)) return QImage();
  return wrapThumbnailFrame(entry.image);
}

// A null result means a miss: the task is now queued, and the picture can be fetched later with
// takeFinishedThumbnail().
QImage cachedThumbnailOrRequest(const ThumbnailTask& task) {
  QImage image = cachedThumbnail(task.filePath, task.clipId);
  if (image.isNull()) AsyncThumbnailService::instance().addTask(task);
  return image;
}

QImage takeFinishedThumbnail(const QString& path, int clipId, int width, int height, qint64 timeStampMs) {
  std::shared_ptr<AVFrame> frame =
      AsyncThumbnailService::instance().takeThumbnail(path, clipId, width, height, timeStampMs);
  if (!frame) return QImage();
  ThumbnailCacheEntry entry;
  entry.clipId = clipId;
  entry.timeStampMs = timeStampMs;
  entry.image = frame;
  // Cached at once, so that cachedThumbnail() can find this frame later.
  ThumbnailCacheManager::instance().addThumbnail(path, entry);
  return wrapThumbnailFrame(frame);
}

void retireTile(QWidget* tile) {
  if (tile == nullptr) return;
  // Out of the list's children at once, as if it were gone; alive until the
  // event loop takes the deletion up.
  tile->hide();
  tile->setParent(nullptr);
  tile->deleteLater();
}

}  // namespace atelier
