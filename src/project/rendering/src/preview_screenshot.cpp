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

bool failed(const QString& path, bool errorLevel, const QString& reason = QString()) {
  const std::string why = reason.isEmpty() ? std::string() : ": " + reason.toStdString();
  if (errorLevel)
    LLOG(ERROR) << "Failed to save screen shot: " << path.toLocal8Bit().constData() << why;
  else
    LLOG(VERBOSE) << "Failed to save screen shot: " << path.toStdString() << why;
  return false;
}

}  // namespace

bool savePreviewScreenShot(const std::shared_ptr<AVFrame>& frame, const QString& path, int panoViewMode,
                           bool errorLevel) {
  if (!frame || !frame->data[0] || frame->width <= 0 || frame->height <= 0) return failed(path, errorLevel);
  const QImage image(frame->data[0], frame->width, frame->height, frame->linesize[0], QImage::Format_RGBA8888);
  if (image.isNull()) return failed(path, errorLevel);
  // Written whole to a file of this save's own beside it (in the format of
  // the name's suffix), then renamed: the window takes the file's appearance
  // for the picture being saved, and a file being written would be half a
  // picture. A save killed midway leaves its file to the next save of that
  // name, which removes it (and the hidden file an older version wrote).
  const QFileInfo target(path);
  QFile::remove(target.dir().filePath("." + target.completeBaseName() + ".saving." + target.suffix()));
  knife::AsideFile aside;
  QString reason;
  if (!writeImageAside(image, path, target.suffix().toLatin1(), 100, aside, reason))
    return failed(path, errorLevel, reason);
  if (image.height() * 2 == image.width() && panoViewMode == 4 &&
      !ImageMetadata().writeDefaultMetadata(aside.path())) {
    return failed(path, errorLevel, QStringLiteral("its panorama metadata could not be written"));
  }
  // rename(2) replaces an older file of that name in one step.
  if (!aside.Commit()) return failed(path, errorLevel, QString::fromLocal8Bit(std::strerror(errno)));
  return true;
}

}  // namespace atelier
