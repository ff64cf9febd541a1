#include "project/rendering/preview_screenshot.h"

#include <QImage>

extern "C" {
#include <libavutil/frame.h>
}

#include "llog/llog.h"
#include "utilities/image_metadata.h"

namespace atelier {

namespace {

bool failed(const QString& path, bool errorLevel) {
  if (errorLevel)
    LLOG(ERROR) << "Failed to save screen shot: " << path.toLocal8Bit().constData();
  else
    LLOG(VERBOSE) << "Failed to save screen shot: " << path.toStdString();
  return false;
}

}  // namespace

bool savePreviewScreenShot(const std::shared_ptr<AVFrame>& frame, const QString& path, int panoViewMode,
                           bool errorLevel) {
  if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) return failed(path, errorLevel);
  const QImage image(frame->data[0], frame->width, frame->height, frame->linesize[0], QImage::Format_RGBA8888);
  if (image.isNull() || !image.save(path, nullptr, 100)) return failed(path, errorLevel);
  if (image.height() * 2 == image.width() && panoViewMode == 4) {
    ImageMetadata().writeDefaultMetadata(path.toUtf8().toStdString());
  }
  return true;
}

}  // namespace atelier
