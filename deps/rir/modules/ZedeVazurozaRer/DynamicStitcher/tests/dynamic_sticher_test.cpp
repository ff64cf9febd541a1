// Layout, frame step and flow maps of the dynamic stitcher, on band pairs
// whose second band is the first warped with a known per-row shift.
#include "band_pair.h"
#include "dynamic_sticher_inspector.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace {

using cor::DynamicSticher;
using Inspector = cor::DynamicSticherInspector;

constexpr int kW = 60;

cv::Mat bandMap(int H, int cutFrom = kW, int cutTo = kW) { return cor::band_pair::map(H, kW, cutFrom, cutTo); }

void initDefault(DynamicSticher& s, int H, const cv::Mat& map1, const cv::Mat& map2, bool whole = false) {
  s.init(map1, map2, 0, 20, whole, true, true, true, kW, H, 60, 7);
}

using cor::band_pair::trueShift;
void makePair(int H, cv::Mat& band1, cv::Mat& band2) { cor::band_pair::make(H, kW, band1, band2); }

// dx of flow 1 within 0.5 px of the truth in the shifted columns, away from
// the step at row 500 and from the rows that wrap around the band's ends.
void expectFlowNearTruth(const cv::Mat& flow, int H, const std::string& what) {
  int bad = 0;
  for (int y = 40; y < H - 60; ++y) {
    if (y > 460 && y < 540) continue;
    for (int x = 20; x <= 40; ++x) {
      const cv::Vec2f f = flow.at<cv::Vec2f>(y, x);
      if (std::fabs(f[0] - trueShift(y)) > 0.5f || std::fabs(f[1]) > 0.5f) ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << what;
}

void expectNegated(const cv::Mat& flow1, const cv::Mat& flow2) {
  ASSERT_EQ(flow1.size(), flow2.size());
  for (int y = 0; y < flow1.rows; ++y) {
    const float* a = flow1.ptr<float>(y);
    const float* b = flow2.ptr<float>(y);
    for (int i = 0; i < flow1.cols * 2; ++i) {
      const float neg = -a[i];
      ASSERT_EQ(std::memcmp(&neg, &b[i], sizeof(float)), 0) << "row " << y;
    }
  }
}

struct LayoutCase {
  const char* name;
  int lensType;
  int cut1From;      // band 1 usable left of this column (map 1)
  int cut2To;        // band 2 usable from this column on (map 2)
  bool whole;
  int row;
  std::vector<int> cellX;
  cv::Rect search;
};

TEST(DynamicSticherLayout, CellsAndSearchRectangles) {
  const LayoutCase cases[] = {
      {"full band, row 0", 0, kW, 0, false, 0, {0, 8, 16, 24, 32, 40, 48, 52}, {0, 0, 60, 44}},
      {"full band, row 1", 0, kW, 0, false, 1, {0, 8, 16, 24, 32, 40, 48, 52}, {0, 9, 60, 52}},
      {"full band, last row", 0, kW, 0, true, 59, {0, 8, 16, 24, 32, 40, 48, 52}, {0, 995, 60, 52}},
      {"band 1 to column 30", 0, 30, 0, false, 5, {0, 8, 16, 24}, {0, 77, 60, 52}},
      {"band 1 to column 30, whole cells", 0, 30, 0, true, 5, {0, 8, 16}, {0, 77, 60, 52}},
      {"band 1 narrower than a cell", 0, 6, 0, false, 5, {0}, {0, 77, 60, 52}},
      {"band 1 narrower than a cell, whole cells", 0, 6, 0, true, 5, {}, {}},
      {"band 2 from column 20", 0, kW, 20, false, 5, {0, 8, 16, 24, 32, 40, 48, 52}, {12, 77, 48, 52}},
      {"lens 33 guard zone", 33, kW, 0, false, 45, {0, 8, 16, 24, 32, 40}, {10, 757, 50, 52}},
      {"lens 33 outside the zone", 33, kW, 0, false, 30, {0, 8, 16, 24, 32, 40, 48, 52}, {0, 502, 60, 52}},
  };
  for (const LayoutCase& c : cases) {
    DynamicSticher s;
    s.setLensType(c.lensType);
    initDefault(s, 1080, bandMap(1080, c.cut1From, kW), bandMap(1080, 0, c.cut2To), c.whole);
    Inspector in(s);
    ASSERT_EQ(in.templRects().size(), 60u);
    EXPECT_EQ(in.colCount(), 8) << c.name;
    const auto& cells = in.templRects()[c.row];
    std::vector<int> xs;
    for (const cv::Rect& r : cells) {
      xs.push_back(r.x);
      EXPECT_EQ(r, cv::Rect(r.x, c.row * 17, 8, 35)) << c.name;
    }
    EXPECT_EQ(xs, c.cellX) << c.name;
    ASSERT_EQ(in.searchRects()[c.row].size(), cells.size()) << c.name;
    for (const cv::Rect& r : in.searchRects()[c.row]) EXPECT_EQ(r, c.search) << c.name;
  }
}

TEST(DynamicSticherLayout, RefusedSetUpChangesNothing) {
  DynamicSticher s;
  initDefault(s, 1080, bandMap(1080), bandMap(1080));
  Inspector in(s);
  const auto before = in.templRects();
  EXPECT_THROW(initDefault(s, 1080, cv::Mat(), bandMap(1080)), cv::Exception);
  EXPECT_THROW(initDefault(s, 1080, bandMap(1080), cv::Mat()), cv::Exception);
  EXPECT_THROW(s.init(bandMap(1080), bandMap(1080), 0, 20, false, true, true, true, 9, 1080, 60, 7), cv::Exception);
  EXPECT_THROW(s.init(bandMap(9), bandMap(9), 0, 20, false, true, true, true, kW, 9, 60, 7), cv::Exception);
  EXPECT_THROW(initDefault(s, 1080, cv::Mat(1080, kW, CV_32FC1, cv::Scalar(0.5)), bandMap(1080)), cv::Exception);
  EXPECT_EQ(in.templRects(), before);
  EXPECT_EQ(in.bandWidth(), kW);
}

TEST(DynamicSticherFrame, SinglePairGivesTheShifts) {
  for (int H : {1080, 1100, 3240}) {
    // At 1100 and 3240 rows the last row's strip would reach below the band.
    DynamicSticher s;
    initDefault(s, H, bandMap(H), bandMap(H));
    cv::Mat band1, band2;
    makePair(H, band1, band2);
    cv::Mat flow1(H, kW, CV_32FC2, cv::Scalar(9, 9)), flow2(H, kW, CV_32FC2, cv::Scalar(9, 9));
    s.update(band1.clone(), band2.clone(), flow1, flow2, 0);
    expectFlowNearTruth(flow1, H, "H " + std::to_string(H));
    expectNegated(flow1, flow2);
    Inspector in(s);
    ASSERT_FALSE(in.rowMatches()[59].empty()) << H;
    EXPECT_NEAR(in.rowMatches()[59][0].dx, -3.f, 0.5f) << H;
  }
}

TEST(DynamicSticherFrame, FirstFrameOfASequenceEqualsASingleFrame) {
  cv::Mat band1, band2;
  makePair(1080, band1, band2);
  cv::Mat flows[2][2];
  for (int mode : {0, 1}) {
    DynamicSticher s;
    initDefault(s, 1080, bandMap(1080), bandMap(1080));
    flows[mode][0].create(1080, kW, CV_32FC2);
    flows[mode][1].create(1080, kW, CV_32FC2);
    s.update(band1.clone(), band2.clone(), flows[mode][0], flows[mode][1], mode);
  }
  EXPECT_EQ(cv::norm(flows[0][0], flows[1][0], cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(flows[0][1], flows[1][1], cv::NORM_INF), 0.0);
}

TEST(DynamicSticherMaps, RowShiftsSpreadOverTheCoarseMap) {
  DynamicSticher s;
  initDefault(s, 1080, bandMap(1080), bandMap(1080));
  Inspector in(s);
  in.flow1() = cv::Mat(1080, kW, CV_32FC2);
  in.flow2() = cv::Mat(1080, kW, CV_32FC2);
  auto shiftOf = [](int r) { return r < 30 ? cv::Vec2f(6, 1) : cv::Vec2f(-3, 0); };
  for (int r = 0; r < 60; ++r) in.rowShift()[r] = cv::Point2f(shiftOf(r)[0], shiftOf(r)[1]);
  // Rows 40 and 41 without a shift: row 39 carries on to the centre of row
  // 40 (coarse row 68), row 42 back to the centre of row 41 (69.7), and the
  // span between keeps zero where no other span reaches (coarse row 70).
  in.rowInvalid()[40] = in.rowInvalid()[41] = true;
  in.rowShift()[39] = cv::Point2f(-4, 0);
  in.rowShift()[42] = cv::Point2f(-5, 0);
  in.buildShiftMaps();
  const cv::Mat coarse = in.coarseShift().clone();  // 108 x 6, rows 1.7 coarse rows apart
  ASSERT_EQ(coarse.size(), cv::Size(6, 108));
  auto at = [&](int row, int col) { return coarse.at<cv::Vec2f>(row, col); };
  for (int y = 0; y < 108; ++y) {
    EXPECT_EQ(at(y, 0), cv::Vec2f(0, 0)) << y;  // shifted columns: 1 to 4
    EXPECT_EQ(at(y, 5), cv::Vec2f(0, 0)) << y;
  }
  struct Expect {
    int row;
    cv::Vec2f value;
  };
  const Expect expects[] = {
      {0, shiftOf(0)},   {1, shiftOf(0)},   // above the centre of row 0: the wrapped last span, past its middle
      {20, shiftOf(0)},  {51, shiftOf(0)},  // the span from row 29 to row 30 switches in its middle half
      {52, shiftOf(30)}, {68, {-4, 0}},     {69, {-4, 0}},  {70, {0, 0}},
      {71, {-5, 0}},     {72, {-5, 0}},     {102, shiftOf(59)}, {103, shiftOf(59)},  // first quarter of the last span
  };
  for (const Expect& e : expects)
    for (int x = 1; x <= 4; ++x) EXPECT_EQ(at(e.row, x), e.value) << "coarse row " << e.row;
  const cv::Vec2f blend = at(107, 2);  // three quarters into the last span
  EXPECT_GT(blend[0], -3.f);
  EXPECT_LT(blend[0], 6.f);

  cv::Mat want;
  cv::resize(coarse, want, cv::Size(kW, 1080), 0, 0, cv::INTER_LINEAR);
  EXPECT_EQ(cv::norm(in.flow1(), want, cv::NORM_INF), 0.0);
  expectNegated(in.flow1(), in.flow2());

  // Over time: half the previous map's shifts (all zero here), half today's.
  in.trackedFrames() = 5;
  in.prevRowShift().assign(60, cv::Point2f(0, 0));
  in.coarseShift() = cv::Scalar::all(0);
  in.buildTemporalShiftMaps();
  EXPECT_EQ(in.coarseShift().at<cv::Vec2f>(20, 2), cv::Vec2f(3, 0.5f));
  EXPECT_EQ(in.prevRowShift()[20], cv::Point2f(6, 1));
}

TEST(DynamicSticherFrame, FlatBandGivesZeroFlows) {
  DynamicSticher s;
  initDefault(s, 1080, bandMap(1080), bandMap(1080));
  const cv::Mat flat(1080, kW, CV_8UC1, cv::Scalar(200));
  cv::Mat flow1(1080, kW, CV_32FC2, cv::Scalar(9, 9)), flow2(1080, kW, CV_32FC2, cv::Scalar(9, 9));
  s.update(flat.clone(), flat.clone(), flow1, flow2, 1);
  EXPECT_EQ(cv::norm(flow1, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(flow2, cv::NORM_INF), 0.0);
  Inspector in(s);
  for (int r = 0; r < 60; ++r) EXPECT_TRUE(in.rowInvalid()[r]) << r;
}

// Two bands of one registered scene differ only by noise. Bars across the
// band (their edges along the columns) match equally well at every column
// shift but the sought one; the unshifted match must stand against the noise
// of the score maps, so the flows stay zero.
TEST(DynamicSticherFrame, RegisteredPairWithNoiseGivesZeroFlows) {
  const int H = 1080;
  cv::Mat scene(H, kW, CV_32FC1);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < kW; ++x)
      scene.at<float>(y, x) = 128.f + 70.f * std::sin(y * 0.45f) + 25.f * std::sin(x * 0.9f + y * 0.05f);
  cv::Mat bands[2];
  for (int k = 0; k < 2; ++k) {
    cv::Mat noise(H, kW, CV_32FC1);
    cv::RNG rng(31 + k);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
    cv::Mat sum = scene + noise;
    sum.convertTo(bands[k], CV_8UC1);
  }
  DynamicSticher s;
  initDefault(s, H, bandMap(H), bandMap(H));
  cv::Mat flow1(H, kW, CV_32FC2, cv::Scalar(9, 9)), flow2(H, kW, CV_32FC2, cv::Scalar(9, 9));
  s.update(bands[0].clone(), bands[1].clone(), flow1, flow2, 0);
  EXPECT_EQ(cv::norm(flow1, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(flow2, cv::NORM_INF), 0.0);
}

TEST(DynamicSticherFrame, SkippedFrameStepLeavesFlowsAlone) {
  DynamicSticher s;
  s.init(bandMap(1080), bandMap(1080), 1, 20, false, true, true, true, kW, 1080, 60, 7);
  cv::Mat band1, band2;
  makePair(1080, band1, band2);
  cv::Mat flow1(1080, kW, CV_32FC2, cv::Scalar(9, 9)), flow2 = flow1.clone();
  s.update(band1.clone(), band2.clone(), flow1, flow2, 0);
  EXPECT_EQ(cv::norm(flow1 - cv::Scalar(9, 9), cv::NORM_INF), 0.0);
}

// A stitcher set up for a fully usable 60 x 1080 band, and the shifted pair.
class StitcherOnPair : public testing::Test {
 protected:
  void SetUp() override {
    initDefault(s, 1080, bandMap(1080), bandMap(1080));
    makePair(1080, band1, band2);
  }
  void update(int mode) { s.update(band1.clone(), band2.clone(), flow1, flow2, mode); }
  DynamicSticher s;
  Inspector in{s};
  cv::Mat band1, band2;
  cv::Mat flow1 = cv::Mat(1080, kW, CV_32FC2), flow2 = cv::Mat(1080, kW, CV_32FC2);
};

TEST_F(StitcherOnPair, TrackingKeepsTheShifts) {
  for (int frame = 0; frame < 45; ++frame) {
    const int countBefore = in.trackedFrames();
    const bool refresh = countBefore == 20 || countBefore == 40;
    if (refresh || countBefore == 19) {
      // Rows 30 to 35 lose half their history: unstable, though still verified.
      for (int r = 30; r <= 35; ++r)
        while (in.cellHistory()[r][0].size() > 5) in.cellHistory()[r][0].pop_front();
    }
    update(1);
    EXPECT_EQ(in.trackedFrames(), countBefore + 1);
    expectFlowNearTruth(flow1, 1080, "frame " + std::to_string(frame));
    expectNegated(flow1, flow2);
    std::vector<bool> searched(60, false);
    for (const auto& [first, last] : in.rowRuns())
      for (int r = first; r <= last; ++r) searched[r] = true;
    if (refresh) {
      for (int r = 0; r < 60; ++r)
        EXPECT_TRUE(in.rowStable()[r] || searched[r]) << "count " << countBefore << " row " << r;
      for (int r = 30; r <= 35; ++r) EXPECT_FALSE(in.rowStable()[r]) << r;
    }
    if (countBefore == 19) {
      for (int r = 30; r <= 35; ++r) EXPECT_FALSE(searched[r]) << "no refresh at 19, row " << r;
    }
  }
  int stable = 0;
  for (int r = 0; r < 60; ++r) stable += in.rowStable()[r];
  EXPECT_GE(stable, 50);
}

TEST_F(StitcherOnPair, FailingTaskLeavesThePassCleanly) {
  // Band 2 too short: the tasks of the lower rows fail, the upper ones run on.
  EXPECT_THROW(s.update(band1.clone(), band2.rowRange(0, 540).clone(), flow1, flow2, 0), cv::Exception);
  update(0);
  expectFlowNearTruth(flow1, 1080, "after a failed frame");
}

TEST_F(StitcherOnPair, CellShiftedOutOfTheBandFailsVerification) {
  update(1);
  ASSERT_FALSE(in.rowMatches()[10].empty());
  auto& cell = in.rowMatches()[10][0];
  cell.dx = 200.f;
  const cv::Rect before(cell.x, cell.y, cell.w, cell.h);
  in.verifyTrackedCells();
  const auto& cellAfter = in.rowMatches()[10][0];
  EXPECT_EQ(cv::Rect(cellAfter.x, cellAfter.y, cellAfter.w, cellAfter.h), before);
  const auto& last = in.cellHistory()[10][0].back();
  EXPECT_EQ(last.state, 0);
  EXPECT_EQ(last.score, 0.f);
}

TEST(DynamicSticherFrame, SeamAlarm) {
  struct Case {
    const char* name;
    int column2, column1;
    float scale;
    int rows;         // of the flow maps
    float flow1Dx;    // at row 750, column 1
    float flow2Dx;    // at row 800, column 2
    int alarm;
  };
  const Case cases[] = {
      {"switched off", -1, 18, 1.f, 1080, -5.f, 5.f, 0},
      {"inside the limits", 42, 18, 1.f, 1080, 0.f, 0.f, 0},
      {"flow 1 below its limit", 42, 18, 1.f, 1080, -0.5f, 0.f, 1},
      {"flow 2 above its limit", 42, 18, 1.f, 1080, 0.f, 0.5f, 1},
      {"scaled limits", 40, 20, 0.5f, 1080, -3.9f, 3.9f, 0},
      {"scale 0", 42, 18, 0.f, 1080, -5.f, 5.f, 0},
      {"maps of 760 rows", 42, 18, 1.f, 760, -5.f, 0.f, 1},
      {"maps of 700 rows", 42, 18, 1.f, 700, 0.f, 0.f, 0},
      {"columns outside the band", 70, 65, 1.f, 1080, 0.f, 0.f, 0},
  };
  for (const Case& c : cases) {
    DynamicSticher s;
    s.setLensType(33);
    initDefault(s, 1080, bandMap(1080), bandMap(1080));
    s.setAlarmColumns(c.column2, c.column1, c.scale);
    Inspector in(s);
    in.flow1() = cv::Mat(c.rows, kW, CV_32FC2, cv::Scalar(0, 0));
    in.flow2() = cv::Mat(c.rows, kW, CV_32FC2, cv::Scalar(0, 0));
    if (c.rows > 750 && c.column1 >= 0 && c.column1 < kW) in.flow1().at<cv::Vec2f>(750, c.column1)[0] = c.flow1Dx;
    if (c.rows > 800 && c.column2 >= 0 && c.column2 < kW) in.flow2().at<cv::Vec2f>(800, c.column2)[0] = c.flow2Dx;
    in.updateSeamAlarm();
    EXPECT_EQ(s.getSeamAlarm(), c.alarm) << c.name;
  }
}

}  // namespace
