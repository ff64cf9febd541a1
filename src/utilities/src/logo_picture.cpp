/*
 * Loads a logo for display, optionally shrunk to fit a square, and yields a null image with a
 * logged reason when it refuses. Checks run from the file's bytes to its claimed size, and
 * decoding starts only if none has set refusal.
 */
#include "utilities/logo_picture.h"

#include <QFile>
#include <QImageReader>

#include "llog/llog.h"
#include "rir/jpeg_whole.h"

namespace atelier::util {

QImage readLogoPicture(const QString& path, int side, QString* why) {
  QString refusal;
  // Paths starting with a colon are Qt resources and skip the byte check.
  if (!path.startsWith(QLatin1Char(':'))) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      refusal = path + ": " + file.errorString();
    } else {
      const QByteArray bytes = file.readAll();
      const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
      const auto size = static_cast<std::size_t>(bytes.size());
      std::string cause;
      // Only data that starts as a JPEG is judged here; other formats go straight to the reader.
      if (rir::StartsAsJpeg(data, size) && rir::JudgeJpeg(data, size, &cause) != rir::JpegVerdict::kWhole)
        refusal = path + ": " + QString::fromStdString(cause);
    }
  }
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize claimed = reader.size();
  // The product is taken in 64 bits, since 70000 x 70000 would overflow an int.
  if (refusal.isEmpty() && claimed.isValid() && qint64(claimed.width()) * claimed.height() > rir::kJpegMaxPixels)
    refusal = path + QString(": the picture claims %1 x %2 pixels, more than the %3 this program decodes")
                         .arg(claimed.width())
                         .arg(claimed.height())
                         .arg(rir::kJpegMaxPixels);
  QImage image;
  if (refusal.isEmpty()) {
    // Only shrinks: 4000 x 2000 with side 500 decodes to 500 x 250, while a side of 0 or less
    // keeps full size.
    if (side > 0 && claimed.isValid() && (claimed.width() > side || claimed.height() > side))
      reader.setScaledSize(claimed.scaled(side, side, Qt::KeepAspectRatio));
    image = reader.read();
    if (image.isNull()) refusal = path + ": " + reader.errorString();
  }
  if (!refusal.isEmpty()) {
    LLOG(WARNING) << "the logo is not shown: " << refusal.toLocal8Bit().constData();
    // The caller's string is written only on refusal, so it keeps its old content on success.
    if (why) *why = refusal;
  }
  return image;
}

}  // namespace atelier::util
