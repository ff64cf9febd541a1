/*
 * Refines per-lens blend weights by cutting seams between neighbouring lenses in a panorama turned
 * 90 degrees about the y axis, then turning the cut masks back. The calls build on one another:
 * setDirectionMap makes the two rotation maps, setWeights normalises the weights and rotates their
 * masks, setLensMaps needs those masks, and find needs the results of the three. A new direction
 * map does not refresh masks or lens maps made earlier, so the later setters must run again after
 * it. The free functions convert masks and weights between disk, ring and panorama layouts and
 * measure column ranges.
 */
#include "TemplateBlender/SeamFinder.h"

#include <cmath>
#include <thread>

#include <opencv2/core/ocl.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/stitching/detail/seam_finders.hpp>

#include "ColorAdjustment/BilinearRemap.h"
#include "SeamlessBlender/parallel_remap.h"
#include "SeamlessBlender/seamless_samplers.h"
#include "TemplateBlender/template_samplers.h"
#include "llog/llog.h"
#include "maps/rotation.h"
#include "maps/row_bands.h"
#include "maps/wrap_samplers.h"

namespace cor {

namespace {
constexpr float kTwoPi = 6.2831855f;

// Runs fn(0) to fn(n - 1) on a thread of its own each and waits for them. The threads hold fn by
// reference, which works because the joins come before the return; k is copied because the loop
// changes it. An exception that escapes fn ends the program.
template <class Fn>
void joinAll(int n, Fn&& fn) {
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (int k = 0; k < n; ++k) threads.emplace_back([&fn, k] { fn(k); });
  for (std::thread& t : threads) t.join();
}
}  // namespace

// Replaces x, y by the pixel that the rotated direction falls on. R is row-major. Longitude runs
// against the columns: with W = 400, a longitude of π/2 gives x = 300. Longitude 0 gives x = W,
// one past the last column, so code that samples there must cope with it. Z / n = 1 lands on row 0
// and Z = 0 on (H - 1) / 2.
void rotatePanoramaPoint(float& x, float& y, const float* R, const DirectionGrid& directions, int W,
                         int H) {
  float d[3];
  directions.sample(x, y, d);
  const float X = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
  const float Y = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
  const float Z = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
  const float n = std::sqrt(X * X + Y * Y + Z * Z);
  // atan2 returns -π to π; adding a full turn before fmod brings negative angles into 0 to 2π
  // without moving the others.
  const float lon = std::fmod(std::atan2(Y / n, X / n) + kTwoPi, kTwoPi);
  x = (kTwoPi - lon) / kTwoPi * static_cast<float>(W);
  y = static_cast<float>(std::acos(Z / n) / M_PI * (H - 1));
}

SeamFinder::SeamFinder()
    : closingKernel(cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5), cv::Point(2, 2))) {}

// Stores for every pixel where to read from, once for +90 degrees and once for -90, so that find
// can rotate masks there and back by plain remapping. Both maps take the size of the direction
// grid.
void SeamFinder::setDirectionMap(const DirectionGrid& directions) {
  directionMap = directions;
  const int W = directions.cols(), H = directions.rows();
  for (int pass = 0; pass < 2; ++pass) {
    cv::Mat& map = pass == 0 ? forwardRotationMap : backwardRotationMap;
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    rotateY(pass == 0 ? 90.0f : -90.0f, R);
    map.create(H, W, CV_32FC2);
    runRowBandsOnThreads(RowSplit::Ceiling, 8, H, [&](int first, int end) {
      // The min keeps a band's end inside the image, whatever end the row split hands over.
      for (int i = first; i < std::min(end, H); ++i) {
        float* e = map.ptr<float>(i);
        for (int j = 0; j < W; ++j) {
          float x = static_cast<float>(j), y = static_cast<float>(i);
          rotatePanoramaPoint(x, y, R, directionMap, W, H);
          e[2 * j] = x;
          e[2 * j + 1] = y;
        }
      }
    });
  }
}

void SeamFinder::setWeights(const std::vector<cv::Mat>& w) {
  // Copying cv::Mat headers shares the pixels, so the division below and the later result of find
  // also reach the caller's matrices.
  weights = w;
  if (weights.empty()) return;
  const int rows = weights[0].rows, cols = weights[0].cols;
  runRowBandsOnThreads(RowSplit::Ceiling, 8, rows, [&](int first, int end) {
    for (int i = first; i < std::min(end, rows); ++i) {
      for (int j = 0; j < cols; ++j) {
        float s = 0.0f;
        for (const cv::Mat& m : weights) s += m.ptr<float>(i)[j];
        if (s > 0.0f) {
          // Where at least one lens has weight, the weights now sum to 1: 0.6 and 0.6 become 0.5
          // and 0.5. Pixels that no lens covers keep 0 and avoid a division by zero.
          for (cv::Mat& m : weights) m.ptr<float>(i)[j] /= s;
        }
      }
    }
  });
  rotatedMasks.clear();
  setupWeights.clear();
  for (const cv::Mat& weight : weights) {
    // The mask is taken after normalising, so its threshold applies to a lens's share of the
    // pixel, not to the raw weight.
    cv::Mat mask = thresholdToMask(weight);
    cv::Mat rotated(mask.size(), CV_8U, cv::Scalar(0));
    parallelRemap(mask, rotated, forwardRotationMap, 0, 0, 8);
    rotatedMasks.push_back(rotated);
    // A deep copy is needed: find overwrites weights, yet must limit each new result by the
    // weights as they were set up.
    setupWeights.push_back(weight.clone());
  }
}

// Resamples the lens maps into the rotated panorama, so that find can warp a lens image there in
// one step. Maps beyond the number of rotated masks are dropped; without a prior setWeights
// nothing is stored and find returns false.
void SeamFinder::setLensMaps(const std::vector<cv::Mat>& maps) {
  rotatedLensMaps.clear();
  for (size_t k = 0; k < maps.size() && k < rotatedMasks.size(); ++k) {
    const cv::Mat& map = maps[k];
    cv::Mat out = cv::Mat::zeros(map.size(), CV_32FC2);
    const cv::Mat& mask = rotatedMasks[k];
    const auto view = bilinear::viewOf<float>(map, 2);
    runRowBandsOnThreads(RowSplit::Ceiling, 8, out.rows, [&](int first, int end) {
      for (int i = first; i < std::min(end, out.rows); ++i) {
        const unsigned char* m = mask.ptr<unsigned char>(i);
        const float* f = forwardRotationMap.ptr<float>(i);
        float* o = out.ptr<float>(i);
        for (int j = 0; j < out.cols; ++j) {
          // Pixels outside the lens mask keep the map value (0, 0); find passes the same mask to
          // its remap along with this map.
          if (m[j] == 0) continue;
          bilinearSample<float, 2, bilinear::Border::Clamp, bilinear::Border::Clamp,
                         bilinear::Coords::Pixel>(view, f[2 * j], f[2 * j + 1], o + 2 * j, 2);
        }
      }
    });
    rotatedLensMaps.push_back(out);
  }
}

// Groups the neighbour pairs of a closed ring of n lenses into passes in which no lens appears
// twice, so the pairs of one pass can be cut in parallel. For n = 4 the passes are (0,1), (2,3)
// and then (1,2), (3,0). For n = 5 they are (0,1), (2,3), then (1,2), (3,4), then (4,0) alone.
std::vector<std::vector<std::pair<int, int>>> SeamFinder::pairPasses(int n) {
  std::vector<std::vector<std::pair<int, int>>> passes(2);
  for (int k = 0; k < n; ++k) {
    const int m = (k + 1) % n;
    // A single lens is its own neighbour and has no seam, so n = 1 leaves both passes empty.
    if (m == k) continue;
    if (n % 2 == 1 && k == n - 1) {
      // Lens 0 is already being cut with lens 1 in the even pass.
      passes.push_back({{k, m}});
      continue;
    }
    passes[k % 2].emplace_back(k, m);
  }
  return passes;
}

// Cuts the overlap of lenses a and b and narrows their two masks in place. The warped images are
// only read, but seamMasks[a] and seamMasks[b] are written, so no other thread may use either lens
// meanwhile.
void SeamFinder::findPairSeam(int a, int b, const std::vector<cv::Mat>& warped,
                              std::vector<cv::Mat>& seamMasks) const {
  cv::Mat fa, fb;
  // The graph-cut finder works on three-channel float images, hence the conversion from bytes.
  warped[a].convertTo(fa, CV_32FC3);
  warped[b].convertTo(fb, CV_32FC3);
  {
    // These UMats are views of the Mats' memory. They have to be released before the Mats are read
    // again, because that is when changes to the masks are sure to be back in them.
    std::vector<cv::UMat> images{fa.getUMat(cv::ACCESS_READ), fb.getUMat(cv::ACCESS_READ)};
    std::vector<cv::UMat> masks{seamMasks[a].getUMat(cv::ACCESS_RW),
                                seamMasks[b].getUMat(cv::ACCESS_RW)};
    // Both images span the whole rotated panorama, so they share one origin and the masks alone
    // decide where they overlap.
    const std::vector<cv::Point> corners{cv::Point(0, 0), cv::Point(0, 0)};
    cv::detail::GraphCutSeamFinder finder(cv::detail::GraphCutSeamFinderBase::COST_COLOR, 10000.f,
                                          1000.f);
    finder.find(images, corners, masks);
  }
}

// Recomputes the weights from one set of lens images. The checks come before any work, so a false
// return leaves the weights as they were. Extra images beyond the usable lens count are ignored.
bool SeamFinder::find(const std::vector<cv::Mat>& images) {
  const int n = static_cast<int>(std::min(weights.size(), rotatedLensMaps.size()));
  if (n < 1 || static_cast<int>(images.size()) < n) return false;
  for (int k = 0; k < n; ++k) {
    if (images[k].type() != CV_8UC3) {
      LLOG(INFO) << "cor::SeamFinder::find" << " needs 8-bit BGR lens images; seams unchanged";
      return false;
    }
  }
  std::vector<cv::Mat> warped(n);
  joinAll(n, [&](int k) {
    warped[k] = cv::Mat::zeros(rotatedLensMaps[k].size(), CV_8UC3);
    threadedRemapMasked<cv::Vec3b>(images[k], warped[k], rotatedLensMaps[k], rotatedMasks[k], 0, 1,
                                   8);
  });
  std::vector<cv::Mat> seamMasks(n);
  // The cut changes its masks, so it works on clones; rotatedMasks stays whole and the next call
  // starts from the full overlap again.
  for (int k = 0; k < n; ++k) seamMasks[k] = rotatedMasks[k].clone();
  // Passes run one after another because a later pass cuts masks that an earlier one has already
  // narrowed. Joining inside the loop enforces that order.
  for (const auto& pass : pairPasses(n)) {
    std::vector<std::thread> threads;
    for (const auto& [a, b] : pass) {
      // The pair is copied into the closure because a and b end with the loop step while the
      // thread may still be running.
      threads.emplace_back([&, a = a, b = b] { findPairSeam(a, b, warped, seamMasks); });
    }
    for (std::thread& t : threads) t.join();
  }
  joinAll(n, [&](int k) {
    cv::Mat r(directionMap.rows(), directionMap.cols(), CV_8U, cv::Scalar(0));
    parallelRemap(seamMasks[k], r, backwardRotationMap, 0, 0, 8);
    // Dilating and then eroding with the same kernel closes small holes and cracks. Any left open
    // would count as mask edge in the distance transform and pull the weights down around them.
    cv::dilate(r, r, closingKernel);
    cv::erode(r, r, closingKernel);
    cv::Mat dist;
    cv::distanceTransform(r, dist, cv::DIST_L1, 3, CV_32F);
    // Turns the distance to the mask edge into a ramp that reaches 1 after 100 pixels: 40 pixels
    // inside gives 0.4, 250 pixels gives 2.5 and is cut to 1.
    dist *= 0.01f;
    cv::threshold(dist, dist, 1.0, 1.0, cv::THRESH_TRUNC);
    // The setup weight is an upper limit: a ramp value of 0.4 against a setup weight of 0.25 gives
    // 0.25. A pixel's weights therefore sum to at most about 1 and may fall below it.
    cv::min(dist, setupWeights[k], dist);
    dist.copyTo(weights[k]);
  });
  return true;
}

// Takes just the size from like; mask must be at least that large. Any non-zero byte counts as 1,
// not just 255.
void maskToFloat(const cv::Mat& like, cv::Mat& out, const cv::Mat& mask) {
  out.create(like.rows, like.cols, CV_32F);
  for (int i = 0; i < out.rows; ++i) {
    const unsigned char* m = mask.ptr<unsigned char>(i);
    float* o = out.ptr<float>(i);
    for (int j = 0; j < out.cols; ++j) o[j] = m[j] != 0 ? 1.0f : 0.0f;
  }
}

cv::Mat thresholdToMask(const cv::Mat& weight) {
  cv::Mat mask(weight.size(), CV_8U, cv::Scalar(0));
  runRowBandsOnThreads(RowSplit::Ceiling, 8, weight.rows, [&](int first, int end) {
    for (int i = first; i < std::min(end, weight.rows); ++i) {
      const float* w = weight.ptr<float>(i);
      unsigned char* m = mask.ptr<unsigned char>(i);
      // The comparison is made in double. The float nearest to 0.2 is slightly above the double
      // 0.2, so a weight stored as 0.2f passes and gives 255; comparing in float would reject it.
      for (int j = 0; j < weight.cols; ++j) m[j] = static_cast<double>(w[j]) > 0.2 ? 255 : 0;
    }
  });
  return mask;
}

void fillMask(cv::Mat& mask) { mask.setTo(255); }

// Expects a square mask, since one centre serves both axes. With 4 rows the centre is 1.5 and the
// radius 2: the corner lies 2.12 away and stays 0, while pixel (0, 1) lies 1.58 away and is set.
void makeDiskMask(cv::Mat& mask) {
  mask.setTo(0);
  const int m = mask.rows;
  const double c = (m - 1) / 2.0;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < mask.cols; ++j) {
      if (std::hypot(i - c, j - c) <= m / 2.0) mask.at<unsigned char>(i, j) = 255;
    }
  }
}

// Finds the columns with positive values in row 0, treating the profile as circular. The rectangle
// may run past the right edge: with 10 columns and positives at 0, 1, 8 and 9 it starts at 8 with
// width 4, so the caller has to wrap columns 10 and 11 to 0 and 1.
cv::Rect positiveColumnRange(const cv::Mat& profile) {
  const float* p = profile.ptr<float>(0);
  const int n = profile.cols;
  int first = -1, last = -1, lastNonPositive = -1, leadEnd = 0;
  for (int j = 0; j < n; ++j) {
    if (p[j] > 0.0f) {
      if (first < 0) first = j;
      last = j;
    } else {
      lastNonPositive = j;
    }
  }
  if (first < 0) return cv::Rect(0, 0, 0, profile.rows);
  if (lastNonPositive < 0) return cv::Rect(0, 0, n, profile.rows);
  if (p[0] > 0.0f && p[n - 1] > 0.0f) {
    while (leadEnd < n && p[leadEnd] > 0.0f) ++leadEnd;
    const int x = lastNonPositive + 1;
    return cv::Rect(x, 0, n + leadEnd - x, profile.rows);
  }
  // Without a wrap the range goes from the first to the last positive column, and gaps between
  // them are included.
  return cv::Rect(first, 0, last + 1 - first, profile.rows);
}

// Keeps the first run of non-zero pixels per row, less its last pixel. With s = 0 the row 0 0 5 5
// 5 0 7 0 becomes 0 0 5 5 0 0 0 0. s is also an output: it moves to the zero just before the run,
// and the next row starts its search there.
void keepFirstRun(cv::Mat& mask, int& s) {
  const int cols = mask.cols;
  for (int i = 0; i < mask.rows; ++i) {
    unsigned char* row = mask.ptr<unsigned char>(i);
    const int start = std::max(s, 0);
    for (int c = 0; c < std::min(start, cols); ++c) row[c] = 0;
    enum { Before, InRun, After } state = Before;
    for (int c = start; c < cols - 1; ++c) {
      if (state == Before) {
        if (row[c] == 0 && row[c + 1] != 0) {
          s = c;
          state = InRun;
        } else {
          row[c] = 0;
        }
      } else if (state == InRun) {
        if (row[c + 1] == 0) {
          row[c] = 0;  // the run's last pixel
          state = After;
        }
      } else {
        row[c] = 0;
      }
    }
  }
}

namespace {
constexpr double kTwoPiD = 2.0 * M_PI;

// Angle of disk pixel (i, j) around centre c, in [0, 2π).
double diskAngle(int i, int j, double c) {
  // Angle 0 points down the rows and grows towards smaller columns, so left of the centre is π/2.
  // The ring conversions below rely on this same direction.
  double a = std::atan2(-(j - c), i - c);
  if (a < 0) a += kTwoPiD;
  return a;
}
}  // namespace

// Stores for each disk pixel the ring position to read: angle as column on a columns, radius as
// row on b rows. With a 101-pixel disk and b = 11, pixel (75, 50) has radius 25 of 50 and maps to
// column 0, row 5. Pixels beyond the radius keep (0, 0).
void makeDiskToRingMap(cv::Mat& map, int a, int b) {
  map.setTo(cv::Scalar::all(0));
  const int m = map.rows;
  const double c = (m - 1) / 2.0;
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < map.cols; ++j) {
      const double r = std::hypot(i - c, j - c);
      if (r > c) continue;
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(diskAngle(i, j, c) / kTwoPiD * a),
                                          static_cast<float>(r / c * (b - 1)));
    }
  }
}

// The opposite lookup: for each ring cell, the disk position to read, with rows as radius and
// columns as angle. It needs at least two rows, as n - 1 divides.
void makeRingToDiskMap(cv::Mat& map, int a, int b) {
  map.setTo(cv::Scalar::all(0));
  const int n = map.rows, m = map.cols;
  for (int i = 0; i < n; ++i) {
    const double e = i * ((a - 1) / 2.0) / (n - 1);
    for (int j = 0; j < m; ++j) {
      // Counting down from a full turn matches diskAngle: a quarter of the columns in, sin is -1
      // and the point lies left of the centre.
      const double t = kTwoPiD - j * kTwoPiD / m;
      map.at<cv::Vec2f>(i, j) = cv::Vec2f(static_cast<float>(std::sin(t) * e + (a - 1) / 2.0),
                                          static_cast<float>(std::cos(t) * e + (b - 1) / 2.0));
    }
  }
}

// Resamples a two-channel ring straight into a square disk as wide as the ring has columns. Its
// radius is (size - 1) / 2, half a pixel less than in ringToDisk; pixels outside stay zero.
void ringToDisk2(const cv::Mat& ring, cv::Mat& out) {
  const int size = ring.cols, r = ring.rows;
  out = cv::Mat::zeros(size, size, CV_32FC2);
  const double c = (size - 1) / 2.0;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const double rad = std::hypot(i - c, j - c);
      if (rad > c) continue;
      const cv::Point2f p(static_cast<float>(diskAngle(i, j, c) / kTwoPiD * size),
                          static_cast<float>(rad / c * (r - 1)));
      bilinearSampleClamped(ring, p, out.ptr<float>(i) + 2 * j, 2);
    }
  }
}

void ringToDisk(const cv::Mat& ring, cv::Mat& out) {
  const int size = ring.cols, r = ring.rows;
  out = cv::Mat::zeros(size, size, CV_32F);
  // The radius of size / 2 is the one diskToRingWith uses, so the two conversions agree on which
  // ring row a radius belongs to.
  const double c = (size - 1) / 2.0, radius = size / 2.0;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const double rad = std::hypot(i - c, j - c);
      if (rad > radius) continue;
      const cv::Point2f p(static_cast<float>(diskAngle(i, j, c) / kTwoPiD * size),
                          static_cast<float>(rad * (r - 1) / radius));
      bilinearSampleF32Clamped(ring, p, out.ptr<float>(i) + j, 1);
    }
  }
}

template <class Sample>
static void diskToRingWith(const cv::Mat& disk, cv::Mat& out, Sample&& sample) {
  const int a = disk.cols, b = out.rows, m = out.cols;
  for (int i = 0; i < b; ++i) {
    // The last row reaches a / 2 from the centre, up to half a pixel beyond the outermost pixel
    // centres, so the samplers have to accept such positions.
    const double f = a / 2.0 * i / (b - 1);
    for (int j = 0; j < m; ++j) {
      const double t = kTwoPiD - j * kTwoPiD / m;
      sample(static_cast<float>(std::sin(t) * f + (a - 1) / 2.0),
             static_cast<float>(std::cos(t) * f + (a - 1) / 2.0), i, j);
    }
  }
}

void diskToRing(const cv::Mat& disk, cv::Mat& out) {
  diskToRingWith(disk, out, [&](float x, float y, int i, int j) {
    bilinearSampleF32Clamped(disk, cv::Point2f(x, y), out.ptr<float>(i) + j, 1);
  });
}

void diskToRing8U(const cv::Mat& disk, cv::Mat& out) {
  diskToRingWith(disk, out, [&](float x, float y, int i, int j) {
    sampleMaskMax2x2(disk, x, y, out.ptr<unsigned char>(i)[j]);
  });
}

template <class Sample>
static void rotatePanoramaWith(cv::Mat& panorama, const DirectionGrid& directions, float angle,
                               Sample&& sample) {
  // Pixels are written in place while others still need the old values, so reading goes through a
  // copy.
  const cv::Mat copy = panorama.clone();
  float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotateY(angle, R);
  const int W = panorama.cols, H = panorama.rows;
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      float x = static_cast<float>(j), y = static_cast<float>(i);
      rotatePanoramaPoint(x, y, R, directions, W, H);
      sample(copy, x, y, i, j);
    }
  }
}

void rotatePanorama32F(cv::Mat& panorama, const DirectionGrid& directions) {
  rotatePanoramaWith(panorama, directions, 90.0f, [&](const cv::Mat& src, float x, float y, int i, int j) {
    bilinearSample<float, 1, bilinear::Border::Clamp, bilinear::Border::Wrap,
                   bilinear::Coords::Pixel>(src, x, y, panorama.ptr<float>(i) + j, 1);
  });
}

void rotatePanorama32FC2(cv::Mat& panorama, const DirectionGrid& directions) {
  rotatePanoramaWith(panorama, directions, 90.0f, [&](const cv::Mat& src, float x, float y, int i, int j) {
    bilinearSample<float, 2, bilinear::Border::Clamp, bilinear::Border::Wrap,
                   bilinear::Coords::Pixel>(src, x, y, panorama.ptr<float>(i) + 2 * j, 2);
  });
}

void rotatePanoramaInverse8U(cv::Mat& panorama, const DirectionGrid& directions) {
  // The inverse of the +90° turn about y is the −90° turn.
  rotatePanoramaWith(panorama, directions, -90.0f, [&](const cv::Mat& src, float x, float y, int i, int j) {
    sampleMaskMax2x2(src, x, y, panorama.ptr<unsigned char>(i)[j]);
  });
}

}  // namespace cor
