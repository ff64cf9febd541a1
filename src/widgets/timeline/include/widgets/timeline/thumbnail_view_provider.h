// atelier::ThumbnailViewprovider: the image provider "thumbnail" of the
// timeline scene. A strip cell's id names the thumbnail's time stamp (and the
// cell); the answer comes from memory, from the JPEG file in the previewed
// project's thumbnail folder, or is the empty image with one request to the
// thumbnail service. Every key uses the current preview name, never a name
// from the request, so a late answer for another file lands under the name
// of the file then previewed only if that file is still the current one.
//
// atelier::TimelinePlayhead: the painted play-head (QML type
// "TimelinePlayhead" of module "Atelier.Timeline" 1.0), drawn alike by both
// scene-graph backends (atelier::ScenePhasePaintedItem).
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

#include "widgets/small_controls.h"

namespace atelier {

class ThumbnailViewprovider : public QQuickImageProvider {
 public:
  using Requester =
      std::function<void(const QString& file, qint64 timeStamp, int width, int height)>;
  using ReadyNotifier = std::function<void(qint64 timeStamp)>;
  // Thumbnails are kept, stored and asked for at this size, whatever the cell.
  static constexpr int kThumbnailSize = 68;

  explicit ThumbnailViewprovider(const QImage& emptyImage = QImage());

  // id: "<start ms>_<end ms>_<index>_<width>_<height>" and any tail.
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
  // A frame the service delivered: kept, written to its file (with a
  // preview) and announced.
  void storeThumbnail(const QString& file, qint64 timeStamp, const QImage& image);
  void clear();
  void setRequester(Requester requester) { requester_ = std::move(requester); }
  void setReadyNotifier(ReadyNotifier notifier) { ready_notifier_ = std::move(notifier); }
  // "<thumbnail folder>/<time stamp>_<width>_<height>.jpg" of the current
  // preview's project (the empty name without a preview).
  static QString thumbnailFile(qint64 timeStamp, int width, int height);

 private:
  struct Entry {
    qint64 timeStamp;
    int width;
    int height;
    QImage image;
    QString file;
  };
  struct Pending {
    int width;
    int height;
    qint64 timeStamp;
    QString file;
  };
  QImage lookUp(qint64 timeStamp, int width, int height);

  std::mutex lock_;
  std::vector<Entry> cache_;
  QImage empty_image_;
  Requester requester_;
  ReadyNotifier ready_notifier_;
  std::vector<Pending> pending_;
};

class TimelinePlayhead : public ScenePhasePaintedItem {
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor)

 public:
  explicit TimelinePlayhead(QQuickItem* parent = nullptr) : ScenePhasePaintedItem(parent) {}
  QColor color() const { return color_; }
  void setColor(const QColor& color);

 protected:
  void paintShape(QPainter* painter) override;

 private:
  QColor color_{128, 128, 128, 255};
};

}  // namespace atelier
