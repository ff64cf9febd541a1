#include "utilities/image_aside.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QObject>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "knifebase/AsideFile.h"

namespace atelier {

bool writeImageAside(const QImage& image, const QString& destPath, const QByteArray& format, int quality,
                     knife::AsideFile& aside, QString& reason) {
  reason.clear();
  if (!aside.Create(QFile::encodeName(destPath).toStdString())) {
    // Taken before anything else can change errno.
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  QFile file(QFile::decodeName(aside.path().c_str()));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    reason = file.errorString();
  } else {
    QImageWriter writer(&file, format.isEmpty() ? QByteArray("JPG") : format);
    writer.setQuality(quality);
    // Qt names a short write (the disk filled up within it) "Unknown error":
    // the system's reason is errno, taken right after the step that failed,
    // before anything else can change it.
    const auto why = [](int err, const QString& otherwise) {
      return err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : otherwise;
    };
    errno = 0;
    const bool written = writer.write(image);
    const int writeErrno = errno;
    if (!written || file.error() != QFileDevice::NoError) {
      reason = why(writeErrno, file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString());
    } else {
      // Qt's buffered writes fail late: the last block reaches the file only
      // at the flush, and the device only at the sync.
      errno = 0;
      if (!file.flush()) {
        reason = why(errno, file.errorString());
      } else if (::fsync(file.handle()) != 0) {
        reason = why(errno, QStringLiteral("the file could not be synced"));
      } else if (file.size() != file.pos() || file.size() == 0) {
        reason = QObject::tr("the file was not written whole");
      }
    }
    file.close();
    if (reason.isEmpty() && file.error() != QFileDevice::NoError) reason = file.errorString();
  }
  if (reason.isEmpty()) return true;
  aside.Discard();
  return false;
}

}  // namespace atelier
