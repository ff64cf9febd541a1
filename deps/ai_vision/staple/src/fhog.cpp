/*
 * Computes gradient histogram features (HOG and its FHOG variant) for image patches. Pixels go
 * into column-ordered float planes, GradientMagnitude reduces them to one magnitude and
 * orientation per pixel, GradientHistogram gathers these into cells, HogNormalisers derives
 * contrast factors from 2 x 2 blocks of cells, and HogChannels writes the clipped, normalised
 * planes. ComputeFhog chains the last three steps, and the packaged variants also convert the
 * result to an interleaved cv::Mat. Working buffers are shared per thread, so a function must not
 * use a buffer that one of its callers still needs.
 */
#include "bva/staple/fhog.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "bva/staple/image_ops.h"

namespace bva {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kTableLow = -10010;
constexpr int kTableHigh = 10010;  // exclusive

// Arc cosine sampled at steps of 1/10000. The ten or so extra entries beyond each end absorb
// cosines that the approximate reciprocal root pushes slightly past 1 or -1.
struct AcosTable {
  std::array<float, kTableHigh - kTableLow> values{};
  AcosTable() {
    for (int k = kTableLow; k < kTableHigh; k++) {
      float v;
      if (k < -10000) v = kPi;
      else if (k >= 10000) v = 0.0f;
      else v = float(std::acos(double(k) / 10000.0));
      values[size_t(k - kTableLow)] = v;
    }
    // Keeps the table strictly below pi, so that adding pi for a downward gradient stays below a
    // full turn.
    const float cap = kPi - 1e-6f;
    for (int k = kTableLow; k < 1000; k++) {
      float& v = values[size_t(k - kTableLow)];
      if (v > cap) v = cap;
    }
  }
};

// The scratch memory of one thread's feature computations: grown as needed,
// never shrunk, so a tracker's per-frame maps allocate nothing after the first.
struct Scratch {
  // PackagedFhog passes mag, ori and fhog down while GradientMagnitude works in gy and ComputeFhog
  // in hist, insensitive and norm. Sharing a member between those groups would overwrite live
  // data.
  std::vector<float> planes, mag, ori, hist, insensitive, norm, gy;
  FhogPlanes fhog;
};
Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Clears just the first n values. The vector may be longer after a larger image, so its size()
// does not tell how much is in use.
void Fill(std::vector<float>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  std::fill(v.begin(), v.begin() + ptrdiff_t(n), 0.0f);
}

// The image as colour planes (red, green, blue) stored column by column.
void ImageToPlanes(const cv::Mat& image, std::vector<float>& planes) {
  CV_Assert(image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 1));
  CV_Assert(image.rows >= 2 && image.cols >= 2);
  const int h = image.rows, w = image.cols, ch = image.channels();
  if (planes.size() < size_t(3) * h * w) planes.resize(size_t(3) * h * w);
  float* r = planes.data();
  float* g = r + size_t(h) * w;
  float* b = g + size_t(h) * w;
  for (int y = 0; y < h; y++) {
    const uchar* row = image.ptr<uchar>(y);
    for (int x = 0; x < w; x++) {
      // Column order: with h = 100, the pixel at x = 2, y = 5 lands at index 205. The gradient and
      // histogram code relies on this layout.
      const size_t at = size_t(x) * h + y;
      if (ch == 3) {
        b[at] = row[3 * x];
        g[at] = row[3 * x + 1];
        r[at] = row[3 * x + 2];
      } else {
        // A grey image fills three equal planes, so the later steps need no separate path for it.
        r[at] = g[at] = b[at] = row[x];
      }
    }
  }
}

// The nearest bin of an orientation, wrapping m to 0.
inline int NearestBin(float o, float scale, int bins) {
  // With 18 bins over a full turn a bin spans 20 degrees: 355 degrees gives 17.75, rounds to 18
  // and wraps to bin 0.
  int bin = int(o * scale + 0.5f);
  if (bin >= bins) bin = 0;
  return bin;
}

void PackPlanes(const FhogPlanes& planes, int channels, int firstPlane, int firstChannel, cv::Mat& out) {
  out.create(planes.rows, planes.cols, CV_32FC(channels));
  // create() keeps existing memory when size and type already match, so old values must be
  // cleared. Channels below firstChannel are not written in the loop and stay 0.
  if (!out.empty()) std::memset(out.data, 0, out.total() * out.elemSize());
  const int rows = planes.rows, cols = planes.cols;
  for (int y = 0; y < rows; y++) {
    float* row = out.ptr<float>(y);
    for (int x = 0; x < cols; x++) {
      float* cell = row + size_t(x) * channels;
      for (int c = firstChannel; c < channels; c++) {
        cell[c] = planes.Plane(firstPlane + c - firstChannel)[size_t(x) * rows + y];
      }
    }
  }
}

void PackagedFhog(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop,
                  int channels, int firstPlane, int firstChannel) {
  CV_Assert(cell >= 1 && orientations >= 1);
  Scratch& s = ThreadScratch();
  ImageToPlanes(image, s.planes);
  const int h = image.rows, w = image.cols;
  if (s.mag.size() < size_t(h) * w) s.mag.resize(size_t(h) * w);
  if (s.ori.size() < size_t(h) * w) s.ori.resize(size_t(h) * w);
  GradientMagnitude(s.planes.data(), h, w, 3, true, s.mag.data(), s.ori.data());
  FhogPlanes& planes = s.fhog;
  planes.rows = h / cell;
  planes.cols = w / cell;
  planes.planeCount = 3 * orientations + 5;
  // The planes are reused between calls and ComputeFhog does not write the last one, so without
  // this clearing it could hold values from an earlier image.
  Fill(planes.data, size_t(planes.planeCount) * planes.rows * planes.cols);
  ComputeFhog(s.mag.data(), s.ori.data(), h, w, cell, orientations, clip, planes);
  if (crop) CropFhogCells(planes, h % cell < cell / 2, w % cell < cell / 2);
  PackPlanes(planes, channels, firstPlane, firstChannel, out);
}

}  // namespace

const float* ArcCosineTable() {
  static const AcosTable table;  // built once, on first use, by whichever thread comes first
  // Shifts the pointer so that callers can index with the signed k directly: acost[0] is element
  // 10010 of the array, the arc cosine of 0.
  return table.values.data() - kTableLow;
}

void GradientMagnitude(const float* planes, int h, int w, int planeCount, bool full, float* mag, float* ori) {
  CV_Assert(h >= 2 && w >= 2 && planeCount >= 1);
  const float* acost = ArcCosineTable();
  // Columns padded to whole groups of four values.
  const int padded = (h + 3) & ~3;
  Scratch& s = ThreadScratch();
  if (s.gy.size() < size_t(4) * padded) s.gy.resize(size_t(4) * padded);
  float* bestGx = s.gy.data();
  float* bestGy = bestGx + padded;
  float* bestG2 = bestGy + padded;
  float* colGy = bestG2 + padded;
  const size_t planeSize = size_t(h) * w;
  for (int x = 0; x < w; x++) {
    // At the first and last column one neighbour is the column itself, so the difference spans one
    // pixel instead of two and is not halved.
    const float sx = (x == 0 || x == w - 1) ? 1.0f : 0.5f;
    for (int p = 0; p < planeCount; p++) {
      const float* c = planes + p * planeSize + size_t(x) * h;
      const float* cl = x > 0 ? c - h : c;
      const float* cr = x < w - 1 ? c + h : c;
      colGy[0] = c[1] - c[0];
      for (int y = 1; y < h - 1; y++) colGy[y] = (c[y + 1] - c[y - 1]) * 0.5f;
      colGy[h - 1] = c[h - 1] - c[h - 2];
      for (int y = 0; y < h; y++) {
        const float gx = (cr[y] - cl[y]) * sx;
        const float gy = colGy[y];
        const float g2 = gx * gx + gy * gy;
        // Keeps the gradient of the plane with the largest squared magnitude. The test on p also
        // initialises the buffers for this column, and on a tie the earlier plane wins.
        if (p == 0 || g2 > bestG2[y]) {
          bestG2[y] = g2;
          bestGx[y] = gx;
          bestGy[y] = gy;
        }
      }
    }
    // The loop below reads whole groups of four. With h = 10 it loads 12 entries, so the two extra
    // ones are zeroed and their results dropped.
    for (int y = h; y < padded; y++) bestG2[y] = bestGx[y] = bestGy[y] = 0.0f;
    float* m = mag + size_t(x) * h;
    float* o = ori + size_t(x) * h;
    const __m128 cap = _mm_set1_ps(1e10f);
    const __m128 tenThousand = _mm_set1_ps(1e4f);
    for (int y = 0; y < padded; y += 4) {
      // r = min(1 / sqrt(g2), 1e10) and M = 1 / r, both by the approximations.
      const __m128 r = _mm_min_ps(_mm_rsqrt_ps(_mm_loadu_ps(bestG2 + y)), cap);
      const __m128 mv = _mm_rcp_ps(r);
      // gx times the reciprocal magnitude is the cosine of the orientation, scaled here to the
      // table's steps. For a flat pixel the root's infinity is capped at 1e10, so the product is 0
      // and the magnitude about 1e-10.
      const __m128 kx = _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(bestGx + y), r), tenThousand);
      alignas(16) float mm[4], kk[4];
      _mm_store_ps(mm, mv);
      _mm_store_ps(kk, kx);
      for (int i = 0; i < 4 && y + i < h; i++) {
        const bool down = bestGy[y + i] < 0.0f;
        // A downward gradient is looked up as its opposite and then turned by pi. For gx = 0, gy =
        // -1 this reads pi / 2 and gives 3 pi / 2. When full is false the turn is left out and
        // opposite directions share one orientation.
        int k = int(down ? -kk[i] : kk[i]);
        k = std::clamp(k, kTableLow, kTableHigh - 1);
        m[y + i] = mm[i];
        o[y + i] = acost[k] + ((down && full) ? kPi : 0.0f);
      }
    }
  }
}

// Sums pixel magnitudes into cells and orientation bins. An odd binning spreads each pixel over up
// to four cells when cell exceeds 1, and a negative one takes the nearest orientation bin instead
// of sharing between two. Since -1 % 2 is -1 in C++, a binning of -1 does both. Pixels beyond the
// last whole cell are ignored.
void GradientHistogram(const float* mag, const float* ori, int h, int w, int cell, int bins, bool full, int binning,
                       float* hist) {
  const int hb = h / cell, wb = w / cell;
  const int nb = hb * wb;
  if (nb == 0) return;
  std::fill(hist, hist + size_t(bins) * nb, 0.0f);
  const float scale = float(bins) / (full ? float(2.0 * CV_PI) : float(CV_PI));
  // Dividing by the pixels per cell makes the histogram an average, so its scale does not grow
  // with the cell size.
  const float weightScale = 1.0f / float(cell * cell);
  const bool odd = (binning % 2) != 0;
  const bool nearest = binning < 0;
  const bool spread = odd && cell > 1;
  // Cell coordinates of the pixel rows: yb advanced row by row by 1 / cell.
  std::vector<int> y0(size_t(hb) * cell);
  std::vector<float> dy(size_t(hb) * cell);
  const float step = 1.0f / float(cell);
  {
    float yb = 0.5f / float(cell) - 0.5f;
    for (int y = 0; y < hb * cell; y++, yb += step) {
      // A plain int() would truncate towards zero. With cell = 4 the first row sits at -0.375,
      // which must belong to cell -1 with a fraction of 0.625, not to cell 0.
      y0[size_t(y)] = yb >= 0.0f ? int(yb) : -1;
      dy[size_t(y)] = yb - float(y0[size_t(y)]);
    }
  }
  float xb = 0.5f / float(cell) - 0.5f;
  for (int x = 0; x < wb * cell; x++, xb += step) {
    const int x0 = xb >= 0.0f ? int(xb) : -1;
    const float dx = xb - float(x0);
    const float* m = mag + size_t(x) * h;
    const float* o = ori + size_t(x) * h;
    for (int y = 0; y < hb * cell; y++) {
      const float weight = m[y] * weightScale;
      int binA, binB = 0;
      float shareA = 1.0f, shareB = 0.0f;
      if (nearest) {
        binA = NearestBin(o[y], scale, bins);
      } else {
        const float t = o[y] * scale;
        binA = int(t);
        shareB = t - float(binA);
        shareA = 1.0f - shareB;
        // An orientation that reaches the upper end of the range gives binA equal to bins, which
        // would index past the last plane.
        if (binA >= bins) binA -= bins;
        binB = binA + 1 >= bins ? 0 : binA + 1;
      }
      auto add = [&](int cx, int cy, float share) {
        // Shares that fall outside the grid are dropped, and the border scaling at the end makes
        // up for them.
        if (cx < 0 || cy < 0 || cx >= wb || cy >= hb) return;
        const size_t at = size_t(cx) * hb + size_t(cy);
        hist[size_t(binA) * nb + at] += weight * share * shareA;
        if (shareB != 0.0f) hist[size_t(binB) * nb + at] += weight * share * shareB;
      };
      if (spread) {
        const int cy0 = y0[size_t(y)];
        const float fy = dy[size_t(y)];
        add(x0, cy0, (1.0f - dx) * (1.0f - fy));
        add(x0, cy0 + 1, (1.0f - dx) * fy);
        add(x0 + 1, cy0, dx * (1.0f - fy));
        add(x0 + 1, cy0 + 1, dx * fy);
      } else {
        add(x / cell, y / cell, 1.0f);
      }
    }
  }
  if (odd) {
    // With linear spreading a border cell misses the outer half cell of its support, which carries
    // 1/8 of the weight. The remaining 7/8 is scaled back by 8/7, and corner cells get the factor
    // once per direction.
    const float f = 8.0f / 7.0f;
    for (int b = 0; b < bins; b++) {
      float* plane = hist + size_t(b) * nb;
      for (int cx = 0; cx < wb; cx++) {
        plane[size_t(cx) * hb] *= f;
        plane[size_t(cx) * hb + hb - 1] *= f;
      }
      for (int cy = 0; cy < hb; cy++) {
        plane[cy] *= f;
        plane[size_t(wb - 1) * hb + cy] *= f;
      }
    }
  }
}

// Fills a grid of (wb + 1) x (hb + 1) factors, one per cell corner. An inner corner holds the
// inverse root of the energy summed over the four cells that meet there, so a cell can later be
// normalised against four different neighbourhoods.
void HogNormalisers(const float* hist, int bins, int hb, int wb, int cell, float* norm) {
  const int nh = hb + 1;
  std::fill(norm, norm + size_t(wb + 1) * nh, 0.0f);
  // No 2 x 2 block: every normaliser stays 0, so every channel is 0.
  if (hb < 2 || wb < 2) return;
  const int nb = hb * wb;
  std::vector<float> energy(size_t(nb), 0.0f);
  for (int b = 0; b < bins; b++) {
    const float* plane = hist + size_t(b) * nb;
    for (int i = 0; i < nb; i++) energy[size_t(i)] += plane[i] * plane[i];
  }
  // Keeps the root above zero for empty blocks. Histogram values carry a factor of 1 / cell², so
  // their squares carry 1 / cell⁴, and the constant is scaled to match.
  const float eps = 1e-4f / (4.0f * float(cell) * float(cell) * float(cell) * float(cell));
  auto e = [&](int cx, int cy) { return energy[size_t(cx) * hb + size_t(cy)]; };
  auto n = [&](int i, int j) -> float& { return norm[size_t(i) * nh + size_t(j)]; };
  for (int i = 1; i <= wb - 1; i++) {
    for (int j = 1; j <= hb - 1; j++) {
      n(i, j) = 1.0f / std::sqrt(e(i - 1, j - 1) + e(i, j - 1) + e(i - 1, j) + e(i, j) + eps);
    }
  }
  // Border corners lack a full block and copy the nearest inner value. Rows come first, because
  // the column loop then copies the finished ends and so fills the four outermost corners.
  for (int i = 1; i <= wb - 1; i++) {
    n(i, 0) = n(i, 1);
    n(i, hb) = n(i, hb - 1);
  }
  for (int j = 0; j <= hb; j++) {
    n(0, j) = n(1, j);
    n(wb, j) = n(wb - 1, j);
  }
}

// Scales each histogram value by the factors of the cell's four corners and clips it, then
// combines the results by mode. Summing adds the four at half weight into one plane per bin, so a
// clip of 0.2 limits a value to 0.4. Texture sums over the bins into one plane per corner. Plain
// keeps them apart in 4 * bins planes.
void HogChannels(const float* hist, const float* norm, int bins, int hb, int wb, float clip, HogChannelMode mode,
                 float* out) {
  const int nb = hb * wb;
  const int nh = hb + 1;
  for (int x = 0; x < wb; x++) {
    for (int y = 0; y < hb; y++) {
      const size_t at = size_t(x) * hb + size_t(y);
      const float n[4] = {norm[size_t(x + 1) * nh + size_t(y + 1)], norm[size_t(x + 1) * nh + size_t(y)],
                          norm[size_t(x) * nh + size_t(y + 1)], norm[size_t(x) * nh + size_t(y)]};
      if (mode == HogChannelMode::Texture) {
        float t[4] = {0, 0, 0, 0};
        for (int o = 0; o < bins; o++) {
          const float v = hist[size_t(o) * nb + at];
          for (int k = 0; k < 4; k++) t[k] += 0.2357f * std::min(v * n[k], clip);
        }
        for (int k = 0; k < 4; k++) out[size_t(k) * nb + at] = t[k];
        continue;
      }
      for (int o = 0; o < bins; o++) {
        const float v = hist[size_t(o) * nb + at];
        if (mode == HogChannelMode::Summing) {
          float sum = 0.0f;
          for (int k = 0; k < 4; k++) sum += 0.5f * std::min(v * n[k], clip);
          // Writing to plane o means that the caller must pass an output separate from hist, whose
          // planes are still being read.
          out[size_t(o) * nb + at] = sum;
        } else {
          for (int k = 0; k < 4; k++) out[size_t(o + k * bins) * nb + at] = std::min(v * n[k], clip);
        }
      }
    }
  }
}

void ComputeFhog(const float* mag, const float* ori, int h, int w, int cell, int orientations, float clip,
                 FhogPlanes& planes) {
  const int hb = h / cell, wb = w / cell, nb = hb * wb;
  const int n = orientations;
  planes.rows = hb;
  planes.cols = wb;
  planes.planeCount = 3 * n + 5;
  // Grows the storage but does not clear what is already there, and the last plane is not written
  // below. A caller that reuses planes has to zero them first.
  if (planes.data.size() < size_t(planes.planeCount) * nb) planes.data.resize(size_t(planes.planeCount) * nb, 0.0f);
  if (nb == 0) return;
  Scratch& s = ThreadScratch();
  Fill(s.hist, size_t(2) * n * nb);
  Fill(s.insensitive, size_t(n) * nb);
  Fill(s.norm, size_t(wb + 1) * (hb + 1));
  GradientHistogram(mag, ori, h, w, cell, 2 * n, true, -1, s.hist.data());
  for (int o = 0; o < n; o++) {
    const float* a = s.hist.data() + size_t(o) * nb;
    const float* b = s.hist.data() + size_t(o + n) * nb;
    float* u = s.insensitive.data() + size_t(o) * nb;
    // Bins o and o + n point in opposite directions, so adding them gives a histogram that ignores
    // the sign of the contrast.
    for (int i = 0; i < nb; i++) u[i] = a[i] + b[i];
  }
  // The factors come from the merged histogram and serve all three HogChannels calls, which puts
  // their outputs on one scale.
  HogNormalisers(s.insensitive.data(), n, hb, wb, cell, s.norm.data());
  HogChannels(s.hist.data(), s.norm.data(), 2 * n, hb, wb, clip, HogChannelMode::Summing, planes.Plane(0));
  HogChannels(s.insensitive.data(), s.norm.data(), n, hb, wb, clip, HogChannelMode::Summing, planes.Plane(2 * n));
  // With n = 9, planes 0 to 17 hold signed orientations, 18 to 26 unsigned ones and 27 to 30
  // texture. Plane 31 is left as it was.
  HogChannels(s.hist.data(), s.norm.data(), 2 * n, hb, wb, clip, HogChannelMode::Texture, planes.Plane(3 * n));
}

// Drops the first row and column of cells, and the last ones if asked. Callers ask for this when
// the leftover pixels are fewer than half a cell: with cell = 4, a height of 33 leaves 1 and keeps
// 6 of 8 rows, while 34 leaves 2 and keeps 7.
void CropFhogCells(FhogPlanes& planes, bool lastRow, bool lastCol) {
  const int rows = std::max(planes.rows - 1 - (lastRow ? 1 : 0), 0);
  const int cols = std::max(planes.cols - 1 - (lastCol ? 1 : 0), 0);
  std::vector<float> cropped(size_t(planes.planeCount) * rows * cols);
  for (int p = 0; p < planes.planeCount; p++) {
    const float* from = planes.Plane(p);
    float* to = cropped.data() + size_t(p) * rows * cols;
    for (int x = 0; x < cols; x++) {
      for (int y = 0; y < rows; y++) to[size_t(x) * rows + y] = from[size_t(x + 1) * planes.rows + size_t(y + 1)];
    }
  }
  // The old row count is the stride of the source planes, so the sizes may change only after the
  // copy.
  planes.rows = rows;
  planes.cols = cols;
  planes.data = std::move(cropped);
}

FhogPlanes ComputeFhogPlanes(const float* mag, const float* ori, int h, int w, int cell, int orientations,
                             float clip, bool crop) {
  FhogPlanes planes;
  planes.planeCount = 3 * orientations + 5;
  planes.data.assign(size_t(planes.planeCount) * (h / cell) * (w / cell), 0.0f);
  ComputeFhog(mag, ori, h, w, cell, orientations, clip, planes);
  if (crop) CropFhogCells(planes, h % cell < cell / 2, w % cell < cell / 2);
  return planes;
}

FhogPlanes ComputeHog(const float* mag, const float* ori, int h, int w, int cell, int bins, bool full, int binning,
                      float clip) {
  const int hb = h / cell, wb = w / cell, nb = hb * wb;
  FhogPlanes planes;
  planes.rows = hb;
  planes.cols = wb;
  planes.planeCount = 4 * bins;
  planes.data.assign(size_t(planes.planeCount) * nb, 0.0f);
  if (nb == 0) return planes;
  std::vector<float> hist(size_t(bins) * nb), norm(size_t(wb + 1) * (hb + 1));
  GradientHistogram(mag, ori, h, w, cell, bins, full, binning, hist.data());
  HogNormalisers(hist.data(), bins, hb, wb, cell, norm.data());
  HogChannels(hist.data(), norm.data(), bins, hb, wb, clip, HogChannelMode::Plain, planes.data.data());
  return planes;
}

// A positive k keeps the divisor above zero where the smoothed magnitude is 0, and damps the gain
// in flat areas.
void NormalizeGradientMagnitude(float* mag, const float* smoothed, int n, float k) {
  for (int i = 0; i < n; i++) mag[i] = mag[i] / (smoothed[i] + k);
}

// Uses the same differences as GradientMagnitude, but keeps both components of every plane rather
// than choosing the strongest.
void ImageGradients(const float* planes, int h, int w, int planeCount, float* gx, float* gy) {
  CV_Assert(h >= 2 && w >= 2);
  const size_t planeSize = size_t(h) * w;
  for (int p = 0; p < planeCount; p++) {
    for (int x = 0; x < w; x++) {
      const float* c = planes + p * planeSize + size_t(x) * h;
      const float* cl = x > 0 ? c - h : c;
      const float* cr = x < w - 1 ? c + h : c;
      const float sx = (x == 0 || x == w - 1) ? 1.0f : 0.5f;
      float* ox = gx + p * planeSize + size_t(x) * h;
      float* oy = gy + p * planeSize + size_t(x) * h;
      for (int y = 0; y < h; y++) ox[y] = (cr[y] - cl[y]) * sx;
      oy[0] = c[1] - c[0];
      for (int y = 1; y < h - 1; y++) oy[y] = (c[y + 1] - c[y - 1]) * 0.5f;
      oy[h - 1] = c[h - 1] - c[h - 2];
    }
  }
}

void ComputeFhog28(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop) {
  // Channel 0 is left at zero for the caller to fill, and planes 0 to 3 * orientations - 1 follow
  // from channel 1. The texture planes are left out.
  PackagedFhog(out, image, cell, orientations, clip, crop, 3 * orientations + 1, 0, 1);
}

void ComputeFhog31(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop) {
  PackagedFhog(out, image, cell, orientations, clip, crop, 3 * orientations + 4, 0, 0);
}

void ComputeFhog32(cv::Mat& out, const cv::Mat& image, int cell, int orientations, float clip, bool crop) {
  // The 32 channels equal 3 * orientations + 5 just for nine orientations. Another count would
  // leave channels unmatched with planes.
  CV_Assert(orientations == 9);
  PackagedFhog(out, image, cell, orientations, clip, crop, 32, 0, 0);
}

void MakeFhogFeatureMap(const cv::Mat& patch, cv::Size size, const cv::Mat& window, int cell, cv::Mat& out) {
  cv::Mat fhog;
  ComputeFhog28(fhog, patch, cell, 9, 0.2f, false);
  CV_Assert(fhog.cols == size.width && fhog.rows == size.height);
  CV_Assert(window.type() == CV_32FC1 && window.rows == size.height && window.cols == size.width);
  cv::Mat grey;
  // Brings the image to one pixel per cell, so that its grey value lines up with the feature cell
  // at the same position.
  if (cell > 1) ResizeByMode(patch, grey, size, "auto");
  else grey = patch;
  if (grey.channels() > 1) cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
  constexpr int kChannels = 28;
  for (int y = 0; y < size.height; y++) {
    float* row = fhog.ptr<float>(y);
    const uchar* g = grey.ptr<uchar>(y);
    const float* win = window.ptr<float>(y);
    for (int x = 0; x < size.width; x++) {
      float* c = row + size_t(x) * kChannels;
      // Maps grey 0 to 255 onto -0.5 to 0.5 before windowing, which fills the channel that
      // ComputeFhog28 left empty.
      c[0] = (float(g[x]) * (1.0f / 255.0f) - 0.5f) * win[x];
      for (int k = 1; k < kChannels; k++) c[k] *= win[x];
    }
  }
  out = fhog;
}

void SplitToComplexPlanes(const cv::Mat& features, std::vector<cv::Mat>& planes) {
  CV_Assert(features.depth() == CV_32F);
  std::vector<cv::Mat> channels;
  cv::split(features, channels);
  const cv::Mat zero = cv::Mat::zeros(features.size(), CV_32FC1);
  for (const cv::Mat& c : channels) {
    cv::Mat complex;
    cv::merge(std::vector<cv::Mat>{c, zero}, complex);
    // Appends to the vector without clearing it, so entries from an earlier call stay in front.
    planes.push_back(complex);
  }
}

}  // namespace bva
