// The footage widgets' side of the thumbnail road: a picture from the
// thumbnail cache, a request to the thumbnail service on a miss, and a
// finished result taken from the service into the cache. The pictures wrap
// the RGBA frames without copying and keep them alive. And the end of a
// tile taken out of its list.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

class QObject;
class QWidget;
struct AVFrame;

namespace atelier {

struct ThumbnailTask;

// A QImage (RGBA 8888) over the frame's pixels; null for no frame.
QImage wrapThumbnailFrame(const std::shared_ptr<AVFrame>& frame);
// The cached picture of (path, clip id); null on a miss.
QImage cachedThumbnail(const QString& path, int64_t clipId);
// The cached picture when there is one; otherwise the task is queued with
// the service and a null image returned.
QImage cachedThumbnailOrRequest(const ThumbnailTask& task);
// The finished result of these values, taken out of the service and added to
// the cache under (path, clip id); null when there is none (already taken).
QImage takeFinishedThumbnail(const QString& path, int clipId, int width, int height, qint64 timeStampMs);
// A tile taken out of its list: hidden and no child of the list from now on,
// deleted once the event loop is back, so that a removal asked for by the
// tile itself (its context menu's action, still inside the menu's exec())
// returns into a live tile and menu.
void retireTile(QWidget* tile);

}  // namespace atelier
