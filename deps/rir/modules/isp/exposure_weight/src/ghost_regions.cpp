/*
 * Finds where three exposures disagree and lists the pixels of each such region. findGhostRegions
 * orders the brackets by brightness, has motionMask compare each neighbouring pair, joins the two
 * masks and passes the result through labelRegions and collectRegions. motionMask uses
 * matchHistogram to lift a copy of the darker image to the brighter one's tones, so its first
 * argument must be the darker. Input that fails a check is logged and the output is left as it
 * was.
 */
#include "isp/ghost_regions.h"

#include <algorithm>
#include <array>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace rir {
namespace {

// The three channels and the continuity are what allow the flat byte loops below.
bool isBracket(const cv::Mat& m) { return m.type() == CV_8UC3 && m.isContinuous() && m.dims == 2 && !m.empty(); }

}  // namespace

void matchHistogram(const cv::Mat& reference, cv::Mat& target) {
  if (!isBracket(reference) || !isBracket(target) || reference.size() != target.size()) {
    LLOG(ERROR) << "matchHistogram: needs two continuous 8-bit three-channel images of one size";
    return;
  }
  const int w = reference.cols, h = reference.rows;
  // At least one sample a row and column also on images narrower than 4.
  const int c = std::max(w >= 3200 ? 800 : w / 4, 1);
  // Both steps derive from the column count c: a 4000 x 3000 image has c = 800, so every 5th
  // column and every 3rd row is read.
  const int colStep = std::max(w / c, 1), rowStep = std::max(h / c, 1);

  // All three channels share one histogram, so the resulting table shifts brightness and does not
  // balance colours separately.
  std::array<int64_t, 256> ref{}, tgt{};
  for (int y = 0; y < h; y += rowStep) {
    const uint8_t* r = reference.ptr<uint8_t>(y);
    const uint8_t* t = target.ptr<uint8_t>(y);
    for (int x = 0; x < w; x += colStep) {
      for (int k = 0; k < 3; ++k) {
        ++ref[r[3 * x + k]];
        ++tgt[t[3 * x + k]];
      }
    }
  }
  // Both images are sampled at the same places, so the two cumulative counts end at the same total
  // and the search below finds a match by 255.
  for (int i = 1; i < 256; ++i) {
    ref[i] += ref[i - 1];
    tgt[i] += tgt[i - 1];
  }
  // The smallest reference value whose cumulative count reaches the
  // target's, never below the entry before it.
  std::array<uint8_t, 256> map{};
  // j is not reset between entries: the target's counts never fall, so the search only moves
  // forward. If 60% of the target lies at or below 40 and the reference first reaches 60% at 90,
  // then 40 maps to 90.
  int j = 0;
  for (int i = 0; i < 256; ++i) {
    while (j < 255 && ref[j] < tgt[i]) ++j;
    map[i] = static_cast<uint8_t>(j);
  }
  uint8_t* p = target.ptr<uint8_t>();
  const size_t bytes = target.total() * 3;
  for (size_t i = 0; i < bytes; ++i) p[i] = map[p[i]];
}

void motionMask(const cv::Mat& a, const cv::Mat& b, cv::Mat& mask) {
  if (!isBracket(a) || !isBracket(b) || a.size() != b.size()) {
    LLOG(ERROR) << "motionMask: needs two continuous 8-bit three-channel images of one size";
    return;
  }
  // matchHistogram writes in place, and the original is still needed for the darkness test.
  cv::Mat matched = a.clone();
  matchHistogram(b, matched);
  cv::Mat greyB, greyMatched, greyA;
  cv::cvtColor(b, greyB, cv::COLOR_BGR2GRAY);
  cv::cvtColor(matched, greyMatched, cv::COLOR_BGR2GRAY);
  cv::absdiff(greyB, greyMatched, mask);
  // The darkness test reads the grey value of the darker image's own pixel:
  // too dark to tell a change from noise.
  cv::cvtColor(a, greyA, cv::COLOR_BGR2GRAY);
  uint8_t* m = mask.ptr<uint8_t>();
  const uint8_t* dark = greyA.ptr<uint8_t>();
  const size_t n = mask.total();
  for (size_t i = 0; i < n; ++i) {
    const int v = m[i];
    // Differences below 10 are dropped, and 10 to 19 rise from 0 to 18 to meet the unchanged 20
    // without a jump: 15 becomes 10.
    int out = v < 10 ? 0 : (v < 20 ? 2 * v - 20 : v);
    if (dark[i] < 10) out = 0;
    m[i] = static_cast<uint8_t>(out);
  }
  // The mean over 121 pixels removes specks: a lone 255 averages about 2 and falls below the
  // threshold of 10, while a dense patch stays and grows a little.
  cv::blur(mask, mask, cv::Size(11, 11), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  for (size_t i = 0; i < n; ++i) m[i] = m[i] >= 10 ? 255 : 0;
}

int32_t labelRegions(const cv::Mat& mask, cv::Mat& labels) {
  if (mask.type() != CV_8UC1 || mask.dims != 2) {
    LLOG(ERROR) << "labelRegions: needs an 8-bit one-channel mask";
    return 1;
  }
  const int w = mask.cols, h = mask.rows;
  labels.create(h, w, CV_32SC1);
  // The outer ring keeps 1 for the mask's pixels (never labelled); the
  // interior is written by the first pass.
  auto ring = [&](int y, int x) { labels.at<int32_t>(y, x) = mask.at<uint8_t>(y, x) != 0 ? 1 : 0; };
  for (int x = 0; x < w; ++x) {
    ring(0, x);
    if (h > 1) ring(h - 1, x);
  }
  for (int y = 1; y < h - 1; ++y) {
    ring(y, 0);
    if (w > 1) ring(y, w - 1);
  }
  // parent[L] is the label that L was merged into, or L itself. Entries 0 and 1 point to
  // themselves, so background and ring pass the last step unchanged, and next equals parent.size()
  // whenever a label is added.
  std::vector<int32_t> parent = {0, 1};
  int32_t next = 2;
  // Shortens the chain while climbing it. It ends because a link leads from a larger root to a
  // smaller one.
  auto root = [&](int32_t L) {
    while (parent[L] != L) L = parent[L] = parent[parent[L]];
    return L;
  };
  for (int y = 1; y < h - 1; ++y) {
    int32_t* l = labels.ptr<int32_t>(y);
    const int32_t* up = labels.ptr<int32_t>(y - 1);
    const uint8_t* m = mask.ptr<uint8_t>(y);
    for (int x = 1; x < w - 1; ++x) {
      if (m[x] == 0) {
        l[x] = 0;
        continue;
      }
      int32_t n[2];
      int count = 0;
      // Testing for 2 or more leaves out the ring's 1, so two regions are not joined through the
      // image border.
      if (l[x - 1] >= 2) n[count++] = l[x - 1];
      if (up[x] >= 2) n[count++] = up[x];
      if (count == 0) {
        parent.push_back(next);
        l[x] = next++;
        continue;
      }
      // In a U shape the left arm gets 2 and the right arm 3; where they meet the pixel takes 2,
      // and 3 is linked to 2.
      const int32_t m = count == 2 ? std::min(n[0], n[1]) : n[0];
      l[x] = m;
      // Both neighbours' trees are joined under the smaller root. (Linking
      // only the neighbours' direct parents, as a simpler rule would, loses
      // earlier links when a label already points elsewhere, and leaves one
      // region with two labels.)
      if (count == 2 && n[0] != n[1]) {
        const int32_t r0 = root(n[0]), r1 = root(n[1]);
        if (r0 < r1) {
          parent[r1] = r0;
        } else if (r1 < r0) {
          parent[r0] = r1;
        }
      }
    }
  }
  // Flattening first lets the parallel pass make plain reads of parent.
  for (int32_t L = 2; L < next; ++L) {
    int32_t r = L;
    while (parent[r] != r) r = parent[r];
    parent[L] = r;
  }
  // Rows are independent in the last pass.
  cv::parallel_for_(cv::Range(0, std::max(h - 1, 0)), [&](const cv::Range& rows) {
    for (int y = rows.start; y < rows.end; ++y) {
      int32_t* l = labels.ptr<int32_t>(y);
      // The last row and column can be left out: they belong to the ring and hold 0 or 1.
      for (int x = 0; x < w - 1; ++x) l[x] = parent[l[x]];
    }
  });
  // Merged labels are counted too, so the result is an upper label and not the number of regions.
  return next - 1;
}

void collectRegions(const cv::Mat& labels, GhostRegions& out, int32_t highest) {
  if (labels.type() != CV_32SC1 || highest < 0) {
    LLOG(ERROR) << "collectRegions: needs a CV_32SC1 label image and a highest label of 0 or more";
    return;
  }
  // Counting first lets each list be reserved at its exact size before it is filled.
  std::vector<size_t> counts(static_cast<size_t>(highest) + 1, 0);
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* l = labels.ptr<int32_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      if (l[x] >= 0 && l[x] <= highest) ++counts[l[x]];
    }
  }
  out.assign(counts.size(), {});
  for (size_t k = 0; k < counts.size(); ++k) out[k].reserve(counts[k]);
  for (int y = 0; y < labels.rows; ++y) {
    const int32_t* l = labels.ptr<int32_t>(y);
    for (int x = 0; x < labels.cols; ++x) {
      // Labels outside 0 to highest are skipped here as in the counting pass, which keeps the
      // index within the lists.
      if (l[x] >= 0 && l[x] <= highest) out[l[x]].emplace_back(x, y);
    }
  }
}

void findGhostRegions(const cv::Mat& a, const cv::Mat& b, const cv::Mat& c, GhostRegions& out) {
  if (!isBracket(a) || !isBracket(b) || !isBracket(c) || a.size() != b.size() || a.size() != c.size()) {
    LLOG(ERROR) << "findGhostRegions: needs three continuous 8-bit three-channel brackets of one size";
    return;
  }
  std::array<const cv::Mat*, 3> img = {&a, &b, &c};
  std::array<double, 3> mean;
  // The swaps below exchange pointers and means, so no image is copied.
  for (int k = 0; k < 3; ++k) mean[k] = cv::mean(*img[k])[0];
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      if (mean[i] > mean[j]) {
        std::swap(mean[i], mean[j]);
        std::swap(img[i], img[j]);
      }
    }
  }
  cv::Mat m1, m2;
  // Neighbouring exposures are paired, so the darkest and the brightest are never compared
  // directly.
  motionMask(*img[0], *img[1], m1);
  motionMask(*img[1], *img[2], m2);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
  cv::dilate(m1, m1, kernel);
  cv::dilate(m2, m2, kernel);
  // The union leaves the outermost rows and columns to the first mask.
  for (int y = 1; y < m1.rows - 1; ++y) {
    uint8_t* u = m1.ptr<uint8_t>(y);
    const uint8_t* s = m2.ptr<uint8_t>(y);
    for (int x = 1; x < m1.cols - 1; ++x) {
      if (s[x] != 0) u[x] = s[x];
    }
  }
  cv::Mat labels;
  const int32_t highest = labelRegions(m1, labels);
  collectRegions(labels, out, highest);
}

}  // namespace rir
