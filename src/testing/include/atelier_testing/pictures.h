// Facts of pictures the application's tests look at.
#pragma once

#include <QImage>

namespace atelier::testing {

// The share of a picture's pixels that are not wholly transparent (0 for a
// null picture).
inline double drawnShare(const QImage& image) {
  if (image.isNull()) return 0;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int drawn = 0;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) drawn += qAlpha(argb.pixel(x, y)) > 0;
  return static_cast<double>(drawn) / (argb.width() * argb.height());
}

}  // namespace atelier::testing
