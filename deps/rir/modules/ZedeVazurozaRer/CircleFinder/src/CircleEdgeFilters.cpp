// Edge filters of the lens circle search: keep only edge pixels that look
// like the rim of a bright disc seen from its inside (brightness rising toward
// the centre of the search window), plus the related edge-map operations.
//
// Quadrants of an R x C window (halves by integer division):
//   upper left : rows 1..R/2-2 downwards,  columns 1..C/2-2 rightwards, inward = down, right
//   upper right: rows 1..R/2-2 downwards,  columns C-2..C/2+2 leftwards, inward = down, left
//   lower left : rows R-2..R/2+2 upwards,  columns 1..C/2-2 rightwards, inward = up, right
//   lower right: rows R-2..R/2+2 upwards,  columns C-2..C/2+2 leftwards, inward = up, left
// The rows and columns outside these ranges are never visited.
#include "CircleFinder/CircleFinderImpl.h"

#include <thread>

namespace cor {
namespace {

// Where a visited pixel sits: the inward steps along the row (dc) and the
// column (dr), each +1 or -1.
struct Quadrant {
  int dr;
  int dc;
};

// Visits one half (upper: dr = +1, lower: dr = -1) of the window as the table
// above says, calling f(r, c, quadrant) for every visited pixel.
template <typename F>
void visitHalf(int rows, int cols, bool upper, F&& f) {
  const int r2 = rows / 2, c2 = cols / 2;
  auto row = [&](int r, int dr) {
    for (int c = 1; c <= c2 - 2; ++c) f(r, c, Quadrant{dr, +1});
    for (int c = cols - 2; c >= c2 + 2; --c) f(r, c, Quadrant{dr, -1});
  };
  if (upper) {
    for (int r = 1; r <= r2 - 2; ++r) row(r, +1);
  } else {
    for (int r = rows - 2; r >= r2 + 2; --r) row(r, -1);
  }
}

// Runs the two halves on two threads and joins them. The halves write
// disjoint rows of their output.
template <typename F>
void visitBothHalves(int rows, int cols, F f) {
  std::thread upper([&] { visitHalf(rows, cols, true, f); });
  visitHalf(rows, cols, false, f);
  upper.join();
}

cv::Mat maskOrOnes(const cv::Mat& mask, const cv::Size& size) {
  if (mask.empty()) return cv::Mat(size, CV_8UC1, cv::Scalar(1));
  return mask.clone();
}

// The common start of the filters: the edge map times the mask (saturating
// 8-bit product).
cv::Mat applyMask(const cv::Mat& image, cv::Mat& edges, const cv::Mat& mask) {
  cv::Mat m = maskOrOnes(mask, image.size());
  cv::multiply(edges, m, edges);
  return m;
}

inline bool risesAlongRow(const cv::Mat& img, int r, int c, const Quadrant& q) {
  return img.at<uint8_t>(r, c - q.dc) < img.at<uint8_t>(r, c + q.dc);
}
inline bool risesAlongColumn(const cv::Mat& img, int r, int c, const Quadrant& q) {
  return img.at<uint8_t>(r - q.dr, c) < img.at<uint8_t>(r + q.dr, c);
}
inline bool inwardReadsInside(int rows, int cols, int r, int c, const Quadrant& q, int reach) {
  const int rr = r + q.dr * reach, cc = c + q.dc * reach;
  return rr >= 0 && rr < rows && cc >= 0 && cc < cols;
}

// The run filters: the outer neighbour along the row compared with `reach`
// pixels inward along the row and the column. Pixels whose inward reads
// would leave the window (only in windows of under 26 pixels a side) are
// left as the mask product made them.
template <typename Test>
void runFilter(const cv::Mat& image, cv::Mat& edges, const cv::Mat& mask, int reach, Test test) {
  cv::Mat m = applyMask(image, edges, mask);
  visitBothHalves(image.rows, image.cols, [&](int r, int c, Quadrant q) {
    if (!inwardReadsInside(image.rows, image.cols, r, c, q, reach)) return;
    bool keep = m.at<uint8_t>(r, c) && edges.at<uint8_t>(r, c) && image.at<uint8_t>(r, c) &&
                test(r, c, q, image.at<uint8_t>(r, c - q.dc));
    edges.at<uint8_t>(r, c) = keep ? 255 : 0;
  });
}

}  // namespace

void CircleFinderImpl::filterEdgesByDirection(const cv::Mat& image, cv::Mat& edges,
                                              const cv::Mat& mask) {
  cv::Mat m = applyMask(image, edges, mask);
  visitBothHalves(image.rows, image.cols, [&](int r, int c, Quadrant q) {
    bool keep = m.at<uint8_t>(r, c) && edges.at<uint8_t>(r, c) && image.at<uint8_t>(r, c) &&
                risesAlongRow(image, r, c, q) && risesAlongColumn(image, r, c, q);
    edges.at<uint8_t>(r, c) = keep ? 255 : 0;
  });
}

void CircleFinderImpl::filterEdgesByRun10(const cv::Mat& image, cv::Mat& edges,
                                          const cv::Mat& mask) {
  runFilter(image, edges, mask, 10, [&](int r, int c, const Quadrant& q, uint8_t o) {
    for (int k = 1; k <= 10; ++k) {
      if (!(o < image.at<uint8_t>(r, c + q.dc * k))) return false;
      if (!(o < image.at<uint8_t>(r + q.dr * k, c))) return false;
    }
    return risesAlongColumn(image, r, c, q);
  });
}

void CircleFinderImpl::filterEdgesByRun14(const cv::Mat& image, cv::Mat& edges,
                                          const cv::Mat& mask) {
  runFilter(image, edges, mask, 14, [&](int r, int c, const Quadrant& q, uint8_t o) {
    for (int k = 1; k <= 14; ++k) {
      if (image.at<uint8_t>(r, c + q.dc * k) < o) return false;
      if (image.at<uint8_t>(r + q.dr * k, c) < o) return false;
    }
    if (!risesAlongColumn(image, r, c, q)) return false;
    const bool upperLeft = q.dr > 0 && q.dc > 0;
    return upperLeft || risesAlongRow(image, r, c, q);
  });
}

void CircleFinderImpl::thinEdges(const cv::Mat& image, cv::Mat& edges, const cv::Mat&) {
  const int rows = image.rows, cols = image.cols, r2 = rows / 2, c2 = cols / 2;
  auto edgeAhead = [&](int r, int c, int dr, int dc) {
    for (int k = 3; k <= 11; ++k)
      if (edges.at<uint8_t>(r + dr * k, c + dc * k)) return true;
    return false;
  };
  // Column pass, then row pass, so the result does not depend on timing.
  // Pixels whose reads would leave the map (windows under 20 pixels) stay.
  for (int c = 1; c <= cols - 1; ++c) {
    for (int r = 1; r <= r2 - 2; ++r)
      if (r + 11 < rows && edges.at<uint8_t>(r, c) && edgeAhead(r, c, +1, 0))
        edges.at<uint8_t>(r, c) = 0;
    for (int r = rows - 2; r >= r2 + 2; --r)
      if (r - 11 >= 0 && edges.at<uint8_t>(r, c) && edgeAhead(r, c, -1, 0))
        edges.at<uint8_t>(r, c) = 0;
  }
  for (int r = 1; r <= rows - 2; ++r) {
    for (int c = 1; c <= c2 - 2; ++c)
      if (c + 11 < cols && edges.at<uint8_t>(r, c) && edgeAhead(r, c, 0, +1))
        edges.at<uint8_t>(r, c) = 0;
    for (int c = cols - 2; c >= c2 + 2; --c)
      if (c - 11 >= 0 && edges.at<uint8_t>(r, c) && edgeAhead(r, c, 0, -1))
        edges.at<uint8_t>(r, c) = 0;
  }
}

void CircleFinderImpl::directionEdgeMap(const cv::Mat& image, cv::Mat& output,
                                        const cv::Mat& mask) {
  cv::Mat m = maskOrOnes(mask, image.size());
  output = cv::Mat::zeros(image.size(), CV_8UC1);
  visitBothHalves(image.rows, image.cols, [&](int r, int c, Quadrant q) {
    if (m.at<uint8_t>(r, c) && image.at<uint8_t>(r, c) && risesAlongRow(image, r, c, q) &&
        risesAlongColumn(image, r, c, q))
      output.at<uint8_t>(r, c) = 255;
  });
}

void CircleFinderImpl::gradientMap(const cv::Mat& image, cv::Mat& output, const cv::Mat& mask,
                                   int32_t direction) const {
  cv::Mat m = maskOrOnes(mask, image.size());
  output = cv::Mat::zeros(image.size(), CV_8UC1);
  const int rows = image.rows, cols = image.cols, r2 = rows / 2, c2 = cols / 2;
  auto put = [&](int r, int c, int t, int g) {
    if (m.at<uint8_t>(r, c) && g >= 2 && t >= gradientFloor)
      output.at<uint8_t>(r, c) = static_cast<uint8_t>(g);
  };
  if (direction == 1) {
    for (int r = 1; r <= rows - 2; ++r) {
      for (int c = 1; c <= c2 - 2; ++c) {
        int t = image.at<uint8_t>(r, c - 1);
        put(r, c, t, image.at<uint8_t>(r, c + 1) - t);
      }
      for (int c = c2 + 1; c <= cols - 2; ++c) {
        int t = image.at<uint8_t>(r, c + 1);
        put(r, c, t, image.at<uint8_t>(r, c - 1) - t);
      }
    }
  } else if (direction == 2) {
    for (int r = 1; r <= r2 - 2; ++r)
      for (int c = 0; c < cols; ++c) {
        int t = image.at<uint8_t>(r - 1, c);
        put(r, c, t, image.at<uint8_t>(r + 1, c) - t);
      }
    for (int r = r2 + 1; r <= rows - 2; ++r)
      for (int c = 0; c < cols; ++c) {
        int t = image.at<uint8_t>(r + 1, c);
        put(r, c, t, image.at<uint8_t>(r - 1, c) - t);
      }
  }
}

namespace {

// Marks pixels at or above the threshold under the mask; with `runTest`, a
// pixel is cleared when one of the eleven pixels around it along the
// direction is brighter.
void markPeaks(const cv::Mat& image, cv::Mat& output, int32_t threshold, const cv::Mat& mask,
               int32_t direction, bool runTestAlongRows) {
  cv::Mat m = maskOrOnes(mask, image.size());
  output = cv::Mat::zeros(image.size(), CV_8UC1);
  const int rows = image.rows, cols = image.cols;
  auto mark = [&](int r, int c, int dr, int dc, bool runTest) {
    if (!m.at<uint8_t>(r, c)) return;
    const int v = image.at<uint8_t>(r, c);
    if (v < threshold) return;
    if (runTest)
      for (int k = -5; k <= 5; ++k)
        if (image.at<uint8_t>(r + dr * k, c + dc * k) > v) return;
    output.at<uint8_t>(r, c) = 255;
  };
  if (direction == 1) {
    for (int r = 0; r < rows; ++r)
      for (int c = 5; c <= cols - 6; ++c) mark(r, c, 0, 1, runTestAlongRows);
  } else if (direction == 2) {
    for (int c = 0; c < cols; ++c)
      for (int r = 5; r <= rows - 6; ++r) mark(r, c, 1, 0, true);
  }
}

}  // namespace

void CircleFinderImpl::peakMark(const cv::Mat& image, cv::Mat& output, int32_t threshold,
                                const cv::Mat& mask, int32_t direction) {
  markPeaks(image, output, threshold, mask, direction, true);
}

void CircleFinderImpl::peakMarkForward(const cv::Mat& image, cv::Mat& output,
                                       int32_t threshold, const cv::Mat& mask,
                                       int32_t direction) {
  markPeaks(image, output, threshold, mask, direction, false);
}

void CircleFinderImpl::collectRisingPoints(const cv::Mat& image, std::vector<cv::Point>& points) {
  points.clear();
  const int rows = image.rows, cols = image.cols, c2 = cols / 2;
  for (int r = 0; r < rows; r += 5) {
    for (int c = 0; c <= c2 && c + 1 < cols; ++c)
      if (image.at<uint8_t>(r, c) < image.at<uint8_t>(r, c + 1)) points.emplace_back(c, r);
    for (int c = cols - 1; c >= c2 && c >= 1; --c)
      if (image.at<uint8_t>(r, c) < image.at<uint8_t>(r, c - 1)) points.emplace_back(c, r);
  }
}

}  // namespace cor
