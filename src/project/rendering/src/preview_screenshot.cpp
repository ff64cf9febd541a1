#include "project/rendering/preview_screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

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
  if (image.isNull()) return failed(path, errorLevel);
  // Written whole under a hidden name beside it (same suffix, so the same
  // format), then renamed: the window takes the file's appearance for the
  // picture being saved, and a file being written would be half a picture.
  const QFileInfo target(path);
  const QString partial =
      target.dir().filePath("." + target.completeBaseName() + ".saving." + target.suffix());
  if (!image.save(partial, nullptr, 100)) {
    QFile::remove(partial);
    return failed(path, errorLevel);
  }
  if (image.height() * 2 == image.width() && panoViewMode == 4) {
    ImageMetadata().writeDefaultMetadata(partial.toUtf8().toStdString());
  }
  // rename(2) replaces an older file of that name in one step.
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(partial);
    return failed(path, errorLevel);
  }
  return true;
}

}  // namespace atelier
