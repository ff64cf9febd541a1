#include "project/rendering/preview_screenshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

#include "knifebase/AsideFile.h"
#include "llog/llog.h"
#include "utilities/image_aside.h"
#include "utilities/image_metadata.h"

namespace atelier {

namespace {

bool failed(const QString& path, const QString& reason) {
  PreviewScreenShots::instance().report(path, false, reason);
  return false;
}

}  // namespace

PreviewScreenShots& PreviewScreenShots::instance() {
  static PreviewScreenShots* one = new PreviewScreenShots;
  return *one;
}

void PreviewScreenShots::report(const QString& path, bool saved, const QString& cause) {
  if (!saved)
    LLOG(ERROR) << "Failed to save screen shot: " << path.toLocal8Bit().constData() << ": "
                << cause.toLocal8Bit().constData();
  emit finished(path, saved, saved ? QString() : cause);
}

bool savePreviewScreenShot(const std::shared_ptr<AVFrame>& frame, const QString& path, int panoViewMode,
                           bool /*errorLevel*/) {
  const QString noPicture = QStringLiteral("the preview gave no picture");
  if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) return failed(path, noPicture);
  const QImage image(frame->data[0], frame->width, frame->height, frame->linesize[0], QImage::Format_RGBA8888);
  if (image.isNull()) return failed(path, noPicture);
  // Written whole to a file of this save's own beside it (in the format of
  // the name's suffix), then renamed: the window takes the file's appearance
  // for the picture being saved, and a file being written would be half a
  // picture. A save killed midway leaves its file to the next save of that
  // name, which removes it (and the hidden file an older version wrote).
  const QFileInfo target(path);
  QFile::remove(target.dir().filePath("." + target.completeBaseName() + ".saving." + target.suffix()));
  knife::AsideFile aside;
  QString reason;
  if (!writeImageAside(image, path, target.suffix().toLatin1(), 100, aside, reason)) return failed(path, reason);
  if (image.height() * 2 == image.width() && panoViewMode == 4 &&
      !ImageMetadata().writeDefaultMetadata(aside.path())) {
    return failed(path, QStringLiteral("its panorama metadata could not be written"));
  }
  // rename(2) replaces an older file of that name in one step.
  if (!aside.Commit()) return failed(path, QString::fromLocal8Bit(std::strerror(errno)));
  PreviewScreenShots::instance().report(path, true, QString());
  return true;
}

}  // namespace atelier
