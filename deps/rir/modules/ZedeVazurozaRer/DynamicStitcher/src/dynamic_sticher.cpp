// Set-up, frame step, flow maps and seam alarm of the dynamic stitcher.
#include "dynamic_stitcher/dynamic_sticher.h"
#include "dynamic_stitcher/texture_mask.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace cor {
namespace {

constexpr const char* kInit = "cor::DynamicSticher::init";

// An element of a halved band map is usable against its neighbour when it
// lies strictly inside the lens image and the map is continuous there.
bool usable(const cv::Vec2f& p, const cv::Vec2f& q) {
  return std::fabs(p[0] - q[0]) < 0.1f && std::fabs(p[1] - q[1]) < 0.1f && std::fabs(p[0]) > 1e-8f &&
         std::fabs(p[1]) > 1e-8f && 1.0f - p[0] > 0.001f && 1.0f - p[1] > 0.001f;
}

}  // namespace

// The destructor is defined here, not defaulted in the header, so members held by smart pointer
// are destroyed in this translation unit.
DynamicSticher::DynamicSticher() = default;
DynamicSticher::~DynamicSticher() = default;

// Note the order: column2 comes first and is tested against flow map 2, column1 against flow map
// 1. A value of -1 in either column, or a scale of 0, switches updateSeamAlarm off.
void DynamicSticher::setAlarmColumns(int column2, int column1, float scale) {
  m_alarmColumn2 = column2;
  m_alarmColumn1 = column1;
  m_alarmScale = scale;
}

// Both bounds are fractions of the coarse map's width. Keep them within 0 to 1, since
// spreadRowShifts turns them straight into column indices without clamping.
void DynamicSticher::setShiftColumnRange(float begin, float end) {
  m_shiftColBegin = begin;
  m_shiftColEnd = end;
}

// Same set-up as the overload below; the string argument is ignored.
void DynamicSticher::init(const cv::Mat& map1, const cv::Mat& map2, int skipFrameStep, int refreshPeriod,
                          const std::string& /*text*/, bool wholeTemplates, bool keepSmallShifts,
                          bool checkStability, bool preBlur, int bandWidth, int bandHeight, int rowCount,
                          int colCount) {
  init(map1, map2, skipFrameStep, refreshPeriod, wholeTemplates, keepSmallShifts, checkStability, preBlur, bandWidth,
       bandHeight, rowCount, colCount);
}

// Lays out templates and search areas. The order matters: computeValidRects needs the row
// geometry, the template rects need the valid rects, and the search rects need both. rowCount and
// colCount must be at least 1, as the band is divided by them.
void DynamicSticher::init(const cv::Mat& map1, const cv::Mat& map2, int skipFrameStep, int refreshPeriod,
                          bool wholeTemplates, bool keepSmallShifts, bool checkStability, bool preBlur,
                          int bandWidth, int bandHeight, int rowCount, int colCount) {
  // Refuse what the layout cannot use before anything changes.
  if (map1.empty() || map2.empty())
    cv::error(cv::Error::StsAssert, "!map1.empty() && !map2.empty()", kInit, __FILE__, __LINE__);
  if (map1.channels() != 2 || map2.channels() != 2)
    cv::error(cv::Error::StsAssert, "map1.channels() == 2 && map2.channels() == 2", kInit, __FILE__, __LINE__);
  // Ten pixels is the least that gives the coarse shift map, a tenth of the band each way, one
  // element.
  if (bandWidth < 10 || bandHeight < 10)
    cv::error(cv::Error::StsAssert, "bandWidth >= 10 && bandHeight >= 10", kInit, __FILE__, __LINE__);

  const int W = bandWidth, H = bandHeight, N = rowCount, M = colCount;
  m_bandWidth = W;
  m_bandHeight = H;
  m_rowCount = N;
  m_colCount = M;
  m_templWidth = W / M;
  // Rows overlap by half, so N of them span the band: with H = 1000 and N = 9 a template is 200
  // high, the step is 100, and the last row covers 800 to 1000.
  m_templHeight = (2 * H) / (N + 1);
  m_rowStep = m_templHeight / 2;
  m_stripWidth = W;
  // The extra half height is the vertical play for matching: a 200 high template gets a 300 high
  // strip, 50 above and 50 below.
  m_stripHeight = static_cast<int>(m_templHeight * 1.5);
  const int tw = m_templWidth, th = m_templHeight;

  m_skipFrameStep = skipFrameStep;
  m_refreshPeriod = refreshPeriod;
  m_checkStability = checkStability;
  m_preBlur = preBlur;
  m_keepSmallShifts = keepSmallShifts;
  m_wholeTemplates = wholeTemplates;

  computeValidRects(map1, map2);

  m_templRects.assign(N, {});
  for (int r = 0; r < N; ++r) {
    const int g = m_validRects1[r].x + m_validRects1[r].width;
    const int y = r * m_rowStep;
    for (int j = 0; j < M; ++j) {
      // Whole templates must end within the valid area; otherwise starting in it is enough. With
      // tw = 10 and g = 75 the first rule keeps seven templates, the second eight, the last
      // reaching past g.
      const bool fits = m_wholeTemplates ? (j + 1) * tw <= g : j * tw <= g;
      if (fits) m_templRects[r].emplace_back(j * tw, y, tw, th);
    }
    // When the valid area comes within two pixels of the band's right edge, one more template is
    // set flush with that edge, covering the remainder that W / M drops. It may coincide with the
    // last regular one.
    if (W - g < 3) m_templRects[r].emplace_back(W - tw, y, tw, th);
  }
  // Leaves room for the flush template in the per-cell scores. It has to follow the loop above,
  // which counts with M, and precede resetFrameContainers, which sizes by this field.
  m_colCount = M + 1;

  m_searchRects.assign(N, {});
  const int d = (m_stripHeight - th) / 2;
  for (int r = 0; r < N; ++r) {
    // The search begins one template width left of band 2's valid area, but never outside the
    // band.
    const int x0 = std::max(0, m_validRects2[r].x - tw);
    for (const cv::Rect& t : m_templRects[r]) {
      const int y0 = std::max(0, t.y - d);
      const int w = std::min(W, m_stripWidth + x0) - x0;
      // At the band's top and bottom the strip is cut, not moved: for t.y = 0, d = 50 and a 300
      // high strip, rows 0 to 250 remain.
      const int h = std::min(H, t.y - d + m_stripHeight) - y0;
      // An empty rect is stored instead of skipping, so that search rects and template rects keep
      // the same indices.
      m_searchRects[r].push_back(w <= 0 || h <= 0 ? cv::Rect(0, 0, 0, 0) : cv::Rect(x0, y0, w, h));
    }
  }

  m_rowInvalid.assign(N, false);
  m_prevRowInvalid.assign(N, false);
  m_rowStable.assign(N, false);
  m_rowMatches.assign(N, {});
  m_rowShift.assign(N, cv::Point2f(0, 0));
  m_prevRowShift.assign(N, cv::Point2f(0, 0));
  m_cellHistory.assign(N, {});
  resetFrameContainers();

  // One matcher per pool thread; clearing first keeps a repeated init from piling them up.
  m_workerMatchers.clear();
  for (int w = 0; w < m_workerCount; ++w) m_workerMatchers.push_back(std::make_shared<cor::myMatchTemplate>());
  m_threadPool = std::make_shared<ThreadPool>(static_cast<uint32_t>(m_workerCount));
}

// Finds, for each template row, how far band 1 is usable from its left edge and where band 2
// becomes usable up to its right edge. The row count, step and template height must already be
// set.
void DynamicSticher::computeValidRects(const cv::Mat& map1, const cv::Mat& map2) {
  const int N = m_rowCount, W = m_bandWidth, th = m_templHeight;
  m_validRects1.assign(N, cv::Rect());
  m_validRects2.assign(N, cv::Rect());

  cv::Mat m1, m2;
  cv::resize(map1, m1, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
  cv::resize(map2, m2, cv::Size(), 0.5, 0.5, cv::INTER_LINEAR);
  // The scans below read the elements as pairs of floats.
  if (m1.depth() != CV_32F) m1.convertTo(m1, CV_32F);
  if (m2.depth() != CV_32F) m2.convertTo(m2, CV_32F);
  const int C = m1.cols;

  // A map1 row with no usable element keeps 0, which shrinks the valid area of each template row
  // containing it to a width of 1.
  std::vector<int> last(m1.rows, 0), first(m2.rows, 0);
  for (int row = 0; row < m1.rows; ++row) {
    const cv::Vec2f* p = m1.ptr<cv::Vec2f>(row);
    for (int k = C - 1; k >= 2; --k) {
      if (usable(p[k], p[k - 1])) {
        last[row] = k;
        break;
      }
    }
  }
  for (int row = 0; row < m2.rows; ++row) {
    const cv::Vec2f* p = m2.ptr<cv::Vec2f>(row);
    for (int k = 0; k <= m2.cols - 2; ++k) {
      if (usable(p[k], p[k + 1])) {
        first[row] = k;
        break;
      }
    }
  }

  // Halved map elements per band pixel, applied to rows as well as columns.
  const float t = static_cast<float>(C) / W;
  for (int r = 0; r < N; ++r) {
    const int y = r * m_rowStep;
    const int a = static_cast<int>(y * t), b = static_cast<int>((y + th) * t);
    int e1 = C, e2 = 0;
    for (int q = std::max(a, 0); q < b; ++q) {
      // The tightest limit of all lines in the template row wins, so the rect holds for its full
      // height. With t = 0.5 and last values 40 and 37, e1 is 37 and the width becomes 75.
      if (q < m1.rows) e1 = std::min(e1, last[q]);
      if (q < m2.rows) e2 = std::max(e2, first[q]);
    }
    m_validRects1[r] = cv::Rect(0, y, static_cast<int>(e1 / t) + 1, th);
    const int x2 = static_cast<int>(e2 / t);
    m_validRects2[r] = cv::Rect(x2, y, W - x2, th);
  }

  if (m_lensType == 33) {
    for (int r = 0; r < N; ++r) {
      cv::Rect& v1 = m_validRects1[r];
      cv::Rect& v2 = m_validRects2[r];
      if (!(v1.y < 900 && v1.y + th > 700)) continue;
      if (v1.x + v1.width > 42) v1.width = 42 - v1.x;
      if (v2.x < 18) {
        v2.x = 18;
        v2.width = W - 18;
      }
    }
  }
}

// Zeroes the coarse map, which matters because spreadRowShifts skips spans without a valid end:
// those keep a shift of 0.
void DynamicSticher::resetFrameContainers() {
  const int N = m_rowCount;
  m_coarseShift = cv::Mat(m_bandHeight / 10, m_bandWidth / 10, CV_32FC2, cv::Scalar::all(0));
  m_cellScores.assign(N, std::vector<CellScore>(m_colCount, CellScore{0, 0, 0, 0, 0}));
  m_rowCandidates.assign(N, {});
  m_rowChoices.assign(N, {});
}

// Clears the flags of all rows. The resize calls leave the matches, shifts and history of existing
// rows in place and only fill in rows that were added.
void DynamicSticher::resetTrackingState() {
  const int N = m_rowCount;
  m_rowInvalid.assign(N, false);
  m_prevRowInvalid.assign(N, false);
  m_rowStable.assign(N, false);
  m_rowMatches.resize(N);
  m_rowShift.resize(N, cv::Point2f(0, 0));
  m_prevRowShift.resize(N, cv::Point2f(0, 0));
  m_cellHistory.resize(N);
}

// Runs one frame. flow1 must arrive allocated as CV_32FC2: its size sets the output size, and
// another type would be converted into a separate buffer the caller does not see.
void DynamicSticher::update(const cv::Mat& band1, const cv::Mat& band2, cv::Mat& flow1, cv::Mat& flow2, int mode) {
  m_band1 = band1;
  m_band2 = band2;
  m_flow1 = cv::Mat_<cv::Vec2f>(flow1);
  m_flow2 = cv::Mat_<cv::Vec2f>(flow2);
  m_mode = mode;

  // The per-frame containers start empty for the next frame also when this
  // one fails.
  struct FrameEnd {
    DynamicSticher* self;
    ~FrameEnd() { self->resetFrameContainers(); }
  } frameEnd{this};

  // Any non-zero step skips the processing and leaves the flow maps untouched, while the counting
  // and resetting below still run.
  if (m_skipFrameStep == 0) processFrame();
  // Counted after processing, so the first frame in mode 1 still sees 0 and gets the full search.
  if (mode == 1) ++m_trackedFrames;
  if (mode == 0) resetTrackingState();
}

// With the count back at 0 the next processed frame searches all rows again instead of verifying
// tracked cells.
void DynamicSticher::reset() {
  m_trackedFrames = 0;
  resetFrameContainers();
  resetTrackingState();
}

void DynamicSticher::processFrame() {
  auto clock = std::chrono::steady_clock::now();
  // Adds the time since the previous lap to the given total and restarts the clock, so each step
  // is charged only for its own work.
  auto lap = [&clock](double& total) {
    const auto now = std::chrono::steady_clock::now();
    total += std::chrono::duration<double>(now - clock).count();
    clock = now;
  };
  // A deep copy is needed: the blur writes into m_band1 itself, and the texture mask compares the
  // band before and after it.
  m_band1.copyTo(m_unblurred);
  if (m_preBlur) {
    blurBand(m_band1, m_band1, m_blurRows);
    blurBand(m_band2, m_band2, m_blurRows);
  }
  lap(m_stepTimes.blur);

  // Rising edges of band 1 (the 8-bit Sobel images saturate falling ones to
  // 0), and where the blur moved it: the texture mask in one pass.
  bandTextureMask(m_unblurred, m_band1, m_textureMask);
  lap(m_stepTimes.mask);

  countCellTexture();
  lap(m_stepTimes.cells);

  if (m_trackedFrames == 0) {
    searchAllRows();
    commitFirstChoices();
  } else {
    if (m_checkStability) updateRowStability();
    verifyTrackedCells();
    rematchRowRuns();
  }
  lap(m_stepTimes.match);

  if (m_mode != 0)
    buildTemporalShiftMaps();
  else
    buildShiftMaps();
  // Must follow the map building, as the alarm reads the finished flow maps.
  if (m_lensType == 33) updateSeamAlarm();
  lap(m_stepTimes.maps);
  ++m_stepTimes.frames;
}

void DynamicSticher::countCellTexture() {
  countMaskCells(m_textureMask, m_templRects, m_cellTexture);
  m_cellTexture.resize(static_cast<size_t>(m_rowCount));
}

namespace {

// Spreads the row shifts over the coarse map: the span from the centre of row
// i - 1 to the centre of row i moves from the one shift to the other over its
// middle half; the last span wraps to the top of the map. shiftAt(a, b, out)
// gives the element for the span's end rows a and b (false: skip the span).
template <class ShiftAt>
void spreadRowShifts(cv::Mat& coarse, int N, int H, int rowStep, float colBegin, float colEnd, ShiftAt shiftAt) {
  const int R = coarse.rows, C = coarse.cols;
  // The integer division comes first, so the scale is a whole number of band lines per coarse row.
  const float s = static_cast<float>(H / R);
  const float c0 = C * colBegin, c1 = C * colEnd;
  for (int i = 1; i <= N; ++i) {
    const float D = (i * rowStep) / s;
    // With H = 1000, s = 10, rowStep = 100 and N = 9, the first span covers coarse rows 10 to 19.
    // The last runs from 90 to 109, blending row 8 into row 0.
    const float F = i == N ? (H + rowStep) / s : ((i + 1) * rowStep) / s;
    const int a = (i - 1) % N, b = i % N;
    if (!shiftAt(a, b)) continue;
    for (int E = static_cast<int>(D); E < F; ++E) {
      // The first quarter of the span keeps shift a and the last quarter shift b. At 0.4 of the
      // way lambda is 0.3, at 0.2 it is -0.1 and clamps to 0.
      float lambda = 2.0f * ((E - D) / (F - D) - 0.5f) + 0.5f;
      if (lambda <= 0.f) lambda = 0.f;
      if (lambda > 1.f) lambda = 1.f;
      const cv::Point2f v = shiftAt.value(lambda);
      // The modulo wraps the last span: coarse row 105 of 100 lands on row 5.
      cv::Vec2f* row = coarse.ptr<cv::Vec2f>(E % R);
      for (int j = static_cast<int>(c0); j < c1; ++j) row[j] = cv::Vec2f(v.x, v.y);
    }
  }
}

// The ends of a span from one set of row shifts and flags.
struct SpanEnds {
  cv::Point2f A, B;
  bool valid = false;
  // An invalid end borrows the shift of the other, making the span constant. B is set after A
  // because it reads the A just chosen. If both are invalid, A and B both hold row b's stored
  // shift and valid is false.
  void take(const std::vector<cv::Point2f>& shift, const std::vector<bool>& invalid, int a, int b) {
    valid = !(invalid[a] && invalid[b]);
    A = invalid[a] ? shift[b] : shift[a];
    B = invalid[b] ? A : shift[b];
  }
  cv::Point2f at(float lambda) const { return (1 - lambda) * A + lambda * B; }
};

}  // namespace

void DynamicSticher::buildShiftMaps() {
  struct Current {
    const DynamicSticher* s;
    SpanEnds ends;
    bool operator()(int a, int b) {
      ends.take(s->m_rowShift, s->m_rowInvalid, a, b);
      return ends.valid;
    }
    cv::Point2f value(float lambda) const { return ends.at(lambda); }
  };
  spreadRowShifts(m_coarseShift, m_rowCount, m_bandHeight, m_rowStep, m_shiftColBegin, m_shiftColEnd,
                  Current{this, {}});
  writeFlowMaps();
}

// Like buildShiftMaps, but averages each span with the previous frame's to damp jumps: shifts of 4
// and then 6 give 5.
void DynamicSticher::buildTemporalShiftMaps() {
  if (m_trackedFrames == 0) {
    // Without a tracked frame there is nothing to average with, so the current shifts stand in and
    // the mean equals them.
    m_prevRowShift = m_rowShift;
    m_prevRowInvalid = m_rowInvalid;
  }
  struct Mixed {
    const DynamicSticher* s;
    SpanEnds now, prev;
    bool operator()(int a, int b) {
      now.take(s->m_rowShift, s->m_rowInvalid, a, b);
      prev.take(s->m_prevRowShift, s->m_prevRowInvalid, a, b);
      // One valid frame is enough to write the span; the other still contributes its stored
      // shifts.
      return now.valid || prev.valid;
    }
    cv::Point2f value(float lambda) const { return 0.5f * prev.at(lambda) + 0.5f * now.at(lambda); }
  };
  spreadRowShifts(m_coarseShift, m_rowCount, m_bandHeight, m_rowStep, m_shiftColBegin, m_shiftColEnd,
                  Mixed{this, {}, {}});
  // The unaveraged shifts are kept, so the mean never reaches back further than one frame.
  m_prevRowShift = m_rowShift;
  m_prevRowInvalid = m_rowInvalid;
  writeFlowMaps();
}

void DynamicSticher::writeFlowMaps() {
  // Size and type already match, so the result goes into the existing buffer shared with the
  // caller's flow1.
  cv::resize(m_coarseShift, m_flow1, m_flow1.size(), 0, 0, cv::INTER_LINEAR);
  // A new buffer is allocated on mismatch, so flow2 reaches the caller only if it came in with
  // flow1's size and type.
  if (m_flow2.size() != m_flow1.size() || m_flow2.type() != CV_32FC2) m_flow2.create(m_flow1.size(), CV_32FC2);
  const int n = m_flow1.cols * 2;
  for (int y = 0; y < m_flow1.rows; ++y) {
    const float* a = m_flow1.ptr<float>(y);
    float* b = m_flow2.ptr<float>(y);
    // Band 2 moves by the same amount in the opposite direction, in both x and y.
    for (int i = 0; i < n; ++i) b[i] = -a[i];
  }
}

void DynamicSticher::updateSeamAlarm() {
  m_seamAlarm = 0;
  if (m_alarmColumn2 == -1 || m_alarmColumn1 == -1) return;
  // A scale of 0 (blend weight 1) leaves no room to move: no alarm.
  if (m_alarmScale == 0.0f) return;
  // Solves column + scale * shift for the limits 18 and 42. With column1 = 30 and scale 0.5, lim1
  // is -24, so a flow1 x shift below -24 raises the alarm; column2 = 30 gives lim2 = 24.
  const float lim1 = (18 - m_alarmColumn1) / m_alarmScale;
  const float lim2 = (42 - m_alarmColumn2) / m_alarmScale;
  // A column outside its map drops only its own test; the other side is still checked.
  const bool col1 = m_alarmColumn1 >= 0 && m_alarmColumn1 < m_flow1.cols;
  const bool col2 = m_alarmColumn2 >= 0 && m_alarmColumn2 < m_flow2.cols;
  // One line past a limit is enough. Maps with fewer than 900 rows are tested as far as they go.
  for (int row = 700; row < 900; ++row) {
    if (col1 && row < m_flow1.rows && lim1 > m_flow1.at<cv::Vec2f>(row, m_alarmColumn1)[0]) {
      m_seamAlarm = 1;
      return;
    }
    if (col2 && row < m_flow2.rows && m_flow2.at<cv::Vec2f>(row, m_alarmColumn2)[0] > lim2) {
      m_seamAlarm = 1;
      return;
    }
  }
}

}  // namespace cor
