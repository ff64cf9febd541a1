// The contrast of text in a grabbed picture, as a reader sees it: relative
// luminance and the contrast ratio of two colours (1 to 21), and the ink of
// an area judged against the area's most common colour.
#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace atelier::testing {

inline double luminance(QRgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The background is the area's most common colour, the text the pixels
// furthest from it; the ink is taken at the third strongest pixel so that
// one stray pixel does not decide.
struct Ink {
  double ratio = 1.0;
  int pixels = 0;  // pixels that differ from the background
};

inline Ink inkOf(const QImage& grab, const QRect& area) {
  const QImage image = grab.convertToFormat(QImage::Format_RGB32);
  const QRect r = area.intersected(image.rect());
  std::map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) & 0xffffff];
  if (counts.empty()) return {};
  const QRgb background =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  std::vector<double> ratios;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = image.pixel(x, y) & 0xffffff;
      if (c != background) ratios.push_back(contrast(c, background));
    }
  Ink ink;
  ink.pixels = static_cast<int>(ratios.size());
  if (ratios.empty()) return ink;
  std::sort(ratios.begin(), ratios.end(), std::greater<double>());
  ink.ratio = ratios[std::min<size_t>(2, ratios.size() - 1)];
  return ink;
}

// What text needs to be read at ordinary sizes.
constexpr double kReadableContrast = 4.5;

}  // namespace atelier::testing
