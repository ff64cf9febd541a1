/*
 * Supplies timeline thumbnails from memory, then from disk, and asks a requester for those found
 * in neither. Until a frame arrives the view gets the empty image; storing the frame caches it,
 * writes it to the project's thumbnail folder and notifies a listener. The cache and the pending
 * list share one lock, which is released before either callback runs. The playhead marker is
 * painted here too.
 */
#include "widgets/timeline/thumbnail_view_provider.h"

#include <QPainter>
#include <QPolygonF>
#include <QSaveFile>
#include <cstdio>

#include "app/atelier_application.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

QString currentPreviewName() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentPreview().name : QString();
}

}  // namespace

ThumbnailViewprovider::ThumbnailViewprovider(const QImage& emptyImage)
    : QQuickImageProvider(QQuickImageProvider::Image), empty_image_(emptyImage) {}

QString ThumbnailViewprovider::thumbnailFile(qint64 timeStamp, int width, int height) {
  const QString folder = util::PathResolver::getProjectThumbnaiPath(currentPreviewName());
  return QStringLiteral("%1/%2_%3_%4.jpg").arg(folder).arg(timeStamp).arg(width).arg(height);
}

QImage ThumbnailViewprovider::requestImage(const QString& id, QSize* size,
                                           const QSize& requestedSize) {
  long long start = 0;
  long long end = 0;
  int index = 0;
  int width = 0;
  int height = 0;
  // An id that does not carry all five numbers names no cell.
  const QByteArray text = id.toLocal8Bit();
  if (std::sscanf(text.constData(), "%lld_%lld_%d_%d_%d", &start, &end, &index, &width, &height) !=
      5)
    return empty_image_;
  if (index < 0 || width <= 0 || height <= 0 || start < 0 || width > height) return empty_image_;

  std::unique_lock<std::mutex> guard(lock_);
  // The lookup uses the fixed thumbnail size, not the width and height in the id, which are merely
  // checked.
  const QImage image = lookUp(start, kThumbnailSize, kThumbnailSize);
  // Copies of a QImage share their cache key, so an equal key means lookUp fell back to the empty
  // image.
  if (image.cacheKey() == empty_image_.cacheKey()) {
    const QString name = currentPreviewName();
    // The check and the push below happen under one lock, so two threads that miss the same frame
    // send one request.
    const bool asked = std::any_of(pending_.begin(), pending_.end(), [&](const Pending& p) {
      return p.width == kThumbnailSize && p.height == kThumbnailSize && p.timeStamp == start &&
             p.file == name;
    });
    if (requester_ && !asked) {
      pending_.push_back({kThumbnailSize, kThumbnailSize, start, name});
      // Copied and called unlocked, because a requester that stores its result at once would
      // otherwise lock the same mutex twice.
      const Requester requester = requester_;
      guard.unlock();
      requester(name, start, kThumbnailSize, kThumbnailSize);
    }
    return empty_image_;
  }
  if (index != -1 && !image.isNull() && size) *size = requestedSize;
  return image;
}

// The caller must hold lock_, as a file found on disk is added to the cache here. The preview name
// is part of the key, since two files can have a frame at the same time.
QImage ThumbnailViewprovider::lookUp(qint64 timeStamp, int width, int height) {
  const QString name = currentPreviewName();
  for (const Entry& entry : cache_) {
    if (entry.height == height && entry.width == width && entry.timeStamp == timeStamp &&
        entry.file == name)
      return entry.image;
  }
  QImage loaded;
  if (!name.isEmpty() && loaded.load(thumbnailFile(timeStamp, width, height))) {
    cache_.push_back({timeStamp, width, height, loaded, name});
    return loaded;
  }
  return empty_image_;
}

void ThumbnailViewprovider::storeThumbnail(const QString&, qint64 timeStamp, const QImage& image) {
  std::unique_lock<std::mutex> guard(lock_);
  const QString name = currentPreviewName();
  auto it = std::find_if(cache_.begin(), cache_.end(), [&](const Entry& e) {
    return e.height == image.height() && e.width == image.width() && e.timeStamp == timeStamp &&
           e.file == name;
  });
  if (it != cache_.end())
    it->image = image;
  else
    cache_.push_back({timeStamp, image.width(), image.height(), image, name});
  // With no preview open there is no folder to write to, so the image stays in memory and no
  // notice goes out.
  if (name.isEmpty()) return;
  // Written aside and renamed: a thumbnail file is complete or absent, never
  // a half-written JPEG that a later run would load.
  QSaveFile file(thumbnailFile(timeStamp, image.width(), image.height()));
  // Without commit the temporary file is dropped and an older thumbnail stays in place.
  if (file.open(QIODevice::WriteOnly) && image.save(&file, "JPG")) file.commit();
  const ReadyNotifier notifier = ready_notifier_;
  guard.unlock();
  if (notifier) notifier(timeStamp);
}

void ThumbnailViewprovider::clear() {
  const std::lock_guard<std::mutex> guard(lock_);
  cache_.clear();
  // Forgetting the pending requests lets the same frames be asked for again.
  pending_.clear();
}

void TimelinePlayhead::setColor(const QColor& color) {
  color_ = color;
  update();
}

void TimelinePlayhead::paintShape(QPainter* painter) {
  const double w = width();
  const double h = height();
  painter->setPen(Qt::NoPen);
  painter->setBrush(QBrush(color_, Qt::SolidPattern));
  painter->drawPolygon(QPolygonF({QPointF(w, 0), QPointF(w / 2, 5), QPointF(0, 0)}));
  painter->setPen(QPen(color_, 1));
  painter->setRenderHint(QPainter::Antialiasing, false);
  // The stem starts at the triangle's tip: a width of 11 puts it at x = 5, from y = 5 down.
  // Antialiasing is off so the line stays one sharp pixel wide.
  const int x = static_cast<int>(w / 2);
  painter->drawLine(x, 5, x, static_cast<int>(h));
}

}  // namespace atelier
