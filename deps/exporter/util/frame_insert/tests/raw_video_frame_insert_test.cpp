// The frame insertion on source units: the interval of the previous unit,
// interpolated units with the interpolator's pixels through each mapper
// layout, metadata copies, the last unit, and the refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "exporter/util/RawVideoFrameInsert.h"
#include "frame_fixtures.h"
#include "frame_interp/frame_interp.h"

namespace {

// 30 ticks make one millisecond, so stamps 1000 apart lie 33.33 ms apart and the tests exercise
// rounding.
constexpr AVRational kTb{1, 30000};

// Frames of one pixel format per layout: 2 BGR24, 0 BGRA, 1 YUV420P; the
// matrices are the frames' bytes (I420 as one matrix of 1.5 × height rows).
AVPixelFormat formatOf(int32_t layout) {
  return layout == 1 ? AV_PIX_FMT_YUV420P : layout == 0 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
}

// Rows are copied one by one because linesize may include padding that the matrix lacks. For I420,
// a matrix of 96 rows gives a frame 64 high, and U and V follow the luma without gaps. The deleter
// frees the frame with the last pointer; a failed buffer allocation gives null.
std::shared_ptr<AVFrame> frameOf(const cv::Mat& m, int32_t layout) {
  std::shared_ptr<AVFrame> f(av_frame_alloc(), [](AVFrame* p) { av_frame_free(&p); });
  f->format = formatOf(layout);
  f->width = m.cols;
  f->height = layout == 1 ? m.rows * 2 / 3 : m.rows;
  if (av_frame_get_buffer(f.get(), 32) < 0) return nullptr;
  if (layout == 1) {
    const int h = f->height, w = f->width;
    const uchar* src = m.ptr(0);
    for (int r = 0; r < h; ++r) memcpy(f->data[0] + r * f->linesize[0], src + r * w, w);
    src += h * w;
    for (int p = 1; p <= 2; ++p, src += (h / 2) * (w / 2))
      for (int r = 0; r < h / 2; ++r)
        memcpy(f->data[p] + r * f->linesize[p], src + r * (w / 2), w / 2);
  } else {
    for (int r = 0; r < m.rows; ++r)
      memcpy(f->data[0] + r * f->linesize[0], m.ptr(r), m.cols * m.elemSize());
  }
  return f;
}

// The reverse of frameOf: it strips the row padding, so matrices from different frames can be
// compared byte by byte.
cv::Mat matOf(const AVFrame& f, int32_t layout) {
  if (layout == 1) {
    const int h = f.height, w = f.width;
    cv::Mat m(h * 3 / 2, w, CV_8UC1);
    uchar* dst = m.ptr(0);
    for (int r = 0; r < h; ++r) memcpy(dst + r * w, f.data[0] + r * f.linesize[0], w);
    dst += h * w;
    for (int p = 1; p <= 2; ++p, dst += (h / 2) * (w / 2))
      for (int r = 0; r < h / 2; ++r)
        memcpy(dst + r * (w / 2), f.data[p] + r * f.linesize[p], w / 2);
    return m;
  }
  cv::Mat m(f.height, f.width, layout == 0 ? CV_8UC4 : CV_8UC3);
  for (int r = 0; r < f.height; ++r)
    memcpy(m.ptr(r), f.data[0] + r * f.linesize[0], m.cols * m.elemSize());
  return m;
}

// A mapper that only copies bytes between frames and matrices of one fixed layout, so the color
// conversions under test remain the inserter's own. Each direction can be told to fail on one
// chosen call.
class TestMapper : public cor::FrameMapper {
 public:
  explicit TestMapper(int32_t layout) : layout_(layout) {}
  int32_t GetPixelLayout() override { return layout_; }
  void SetPixelFormat(int32_t) override {}
  std::shared_ptr<cv::Mat> MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& f) override {
    // The counter drops with each call that has a frame: starting at 2, the third call fails and
    // later ones pass again. Starting at -1 it moves away from 0 and does not trigger.
    if (!f || failIn-- == 0) return nullptr;
    return std::make_shared<cv::Mat>(matOf(*f, layout_));
  }
  std::shared_ptr<AVFrame> MapCVMat2MediaSample(const cv::Mat& m) override {
    if (failOut-- == 0) return nullptr;
    return frameOf(m, layout_);
  }
  int failIn = -1, failOut = -1;  // fail the call of this number (0 the next), -1 never

 private:
  int32_t layout_;
};

// A picture in the layout of the mapper's frames.
cv::Mat inLayout(const cv::Mat& bgr, int32_t layout) {
  cv::Mat m;
  if (layout == 1) {
    cv::Mat rgb;
    cv::cvtColor(bgr, m, cv::COLOR_BGR2YUV_I420);
  } else if (layout == 0) {
    cv::cvtColor(bgr, m, cv::COLOR_BGR2BGRA);
  } else {
    m = bgr.clone();
  }
  return m;
}

std::shared_ptr<cor::MediaUnit> unitOf(int64_t timeMs, const std::vector<cv::Mat>& pictures,
                                       int32_t layout) {
  auto u = std::make_shared<cor::MediaUnit>(1, timeMs);
  for (const cv::Mat& p : pictures) {
    auto s = std::make_shared<cor::MediaSample>(frameOf(inLayout(p, layout), layout));
    // A recognizable value that the test later looks for in the interpolated samples, to show that
    // their metadata was copied rather than newly made.
    s->GetMeta()->clipIndex = 5;
    s->GetMeta()->srcTime = static_cast<double>(timeMs);
    s->GetMeta()->sampleTime = static_cast<double>(timeMs);
    u->samples.push_back(s);
  }
  return u;
}

std::shared_ptr<cor::RebuildTime> stamps(std::vector<int64_t> list) {
  auto r = std::make_shared<cor::RebuildTime>();
  r->pts = std::move(list);
  return r;
}

// Whole-number arithmetic independent of the inserter's rescaling: 4000 gives 4015 / 30 = 133 and
// 5000 gives 167. It matches rounding to nearest for stamps of 0 and above.
int64_t ms(int64_t ts) { return (ts + 15) / 30; }  // 1/30000 to ms, halves up

// What the inserter should show for lens i at fraction k / n: the
// interpolator's frame on the pair as the mapper's layout converts it.
cv::Mat expectedFrame(const cv::Mat& a, const cv::Mat& b, int32_t layout, int n, int k) {
  // The picture goes through the mapper's layout and back, so the reference carries the same I420
  // conversion loss as the inserter's input and can be compared exactly.
  auto toWork = [&](const cv::Mat& bgr) {
    cv::Mat m = inLayout(bgr, layout), w;
    if (layout == 1)
      cv::cvtColor(m, w, cv::COLOR_YUV2RGB_I420);
    else if (layout == 0)
      cv::cvtColor(m, w, cv::COLOR_BGRA2BGR);
    else
      w = m;
    return w;
  };
  rir::FrameInterp fi;
  fi.setFrame(toWork(a), toWork(b), 0);
  cv::Mat out, back;
  // Fraction k / n is frame k - 1 of n - 1, the same numbering the inserter uses.
  fi.interpolate(n - 1, k - 1, out);
  if (layout == 1)
    cv::cvtColor(out, back, cv::COLOR_RGB2YUV_I420);
  else if (layout == 0)
    cv::cvtColor(out, back, cv::COLOR_BGR2BGRA);
  else
    back = out;
  return back;
}

// Runs the same two-lens sequence through the three layouts and follows it from the first unit to
// a shifted pair, checking times, pixels and metadata at each step.
TEST(RawVideoFrameInsert, IntervalOfThePreviousUnit) {
  // The first lens sees the same texture 8 pixels apart in the two units, so there is real motion
  // to interpolate; the second lens sees an unchanged picture.
  const cv::Mat base = rir::test::smoothTexture(64, 96, 1);
  const std::vector<cv::Mat> lensA = {base(cv::Rect(8, 0, 80, 64)).clone(),
                                      rir::test::smoothTexture(64, 80, 2)};
  const std::vector<cv::Mat> lensB = {base(cv::Rect(0, 0, 80, 64)).clone(),
                                      rir::test::smoothTexture(64, 80, 2)};
  for (int32_t layout : {2, 0, 1}) {
    SCOPED_TRACE(layout);
    auto mapper = std::make_shared<TestMapper>(layout);
    cor::RawVideoFrameInsert raw(kTb, mapper);
    cor::MediaPosition pos(0, 0, 0, 0);
    int64_t outMs = -1;
    auto a = unitOf(1000, lensA, layout), b = unitOf(1100, lensB, layout);
    // One unit: nothing yet.
    raw.InputMediaUnit(a, stamps({3000, 4000, 5000}));
    EXPECT_EQ(raw.NextMediaUnit(pos, outMs), nullptr);
    EXPECT_EQ(raw.LastMediaUnit(pos, outMs), nullptr);
    // Two: the previous unit itself, then 1/3 and 2/3 of the way, then nothing.
    raw.InputMediaUnit(b, stamps({6000, 7000}));
    ASSERT_EQ(raw.NextMediaUnit(pos, outMs), a);
    EXPECT_EQ(outMs, ms(3000));
    EXPECT_EQ(pos.mediaTimeMs, 1000);
    EXPECT_EQ(pos.renderTimeMs, 1000.0);
    EXPECT_EQ(pos.reserved, 0);
    EXPECT_EQ(pos.clipTimeMs, ms(3000));
    // For k = 1 the expected values are render time 1033.33, unit time 1033, stamp 4000, output
    // 133 ms and reserved 33; for k = 2 they are 1066.67, 1066, 5000, 167 and 67.
    for (int k = 1; k <= 2; ++k) {
      const std::shared_ptr<cor::MediaUnit> u = raw.NextMediaUnit(pos, outMs);
      ASSERT_NE(u, nullptr) << k;
      const double render = 1000 + 100.0 * k / 3;
      const int64_t pts = 3000 + 1000 * k;
      EXPECT_EQ(u->type, 1);
      EXPECT_EQ(u->timeMs, static_cast<int64_t>(render));
      EXPECT_EQ(outMs, ms(pts));
      EXPECT_EQ(pos.mediaTimeMs, 1000);
      EXPECT_DOUBLE_EQ(pos.renderTimeMs, render);
      EXPECT_EQ(pos.reserved, ms(pts - 3000));
      EXPECT_EQ(pos.clipTimeMs, ms(pts));
      ASSERT_EQ(u->samples.size(), 2u);
      for (size_t i = 0; i < 2; ++i) {
        const cor::MediaSample& s = *u->samples[i];
        EXPECT_EQ(s.GetFrame()->pts, pts);
        const cv::Mat got = matOf(*s.GetFrame(), layout);
        // No tolerance is allowed. The reference uses a fresh interpolator, while the inserter's
        // objects are reused after the pair shifts.
        EXPECT_EQ(cv::norm(got, expectedFrame(lensA[i], lensB[i], layout, 3, k), cv::NORM_INF), 0)
            << "lens " << i << " k " << k;
        // A copy of the previous unit's first metadata, with the new times.
        EXPECT_NE(s.GetMeta(), a->samples[0]->GetMeta());
        EXPECT_EQ(s.GetMeta()->clipIndex, 5);
        EXPECT_DOUBLE_EQ(s.GetMeta()->srcTime, render);
        EXPECT_DOUBLE_EQ(s.GetMeta()->sampleTime, render);
      }
    }
    // The interpolated samples got new times, and the source unit must still show its own.
    EXPECT_EQ(a->samples[0]->GetMeta()->srcTime, 1000.0);
    EXPECT_EQ(raw.NextMediaUnit(pos, outMs), nullptr);
    // The last unit at its first stamp.
    cor::MediaPosition last(0, 0, 0, 0);
    ASSERT_EQ(raw.LastMediaUnit(last, outMs), b);
    EXPECT_EQ(outMs, ms(6000));
    EXPECT_EQ(last.mediaTimeMs, 1100);
    EXPECT_EQ(last.renderTimeMs, 1100.0);
    EXPECT_EQ(last.clipTimeMs, ms(6000));
    // A third unit shifts the pair: b's interval (two stamps) starts.
    raw.InputMediaUnit(unitOf(1200, lensA, layout), stamps({}));
    // b's two stamps yield b itself and one unit halfway to 1200 ms, then the interval is used up.
    // The empty list belongs to the new current unit, so it affects only LastMediaUnit here.
    EXPECT_EQ(raw.NextMediaUnit(pos, outMs), b);
    EXPECT_NE(raw.NextMediaUnit(pos, outMs), nullptr);
    EXPECT_EQ(raw.NextMediaUnit(pos, outMs), nullptr);
    EXPECT_EQ(raw.LastMediaUnit(pos, outMs), nullptr);  // the current unit has no stamps
  }
}

// Each case loses one sample on a different path and expects the matching log line, plus an
// interpolated unit with the one sample that is left.
TEST(RawVideoFrameInsert, MismatchesAreLoggedAndTheCommonPartUsed) {
  const std::vector<cv::Mat> two = {rir::test::smoothTexture(32, 48, 3),
                                    rir::test::smoothTexture(32, 48, 4)};
  const std::vector<cv::Mat> one = {rir::test::smoothTexture(32, 48, 5)};
  struct Case {
    const char* name;
    int failIn, failOut;
    std::vector<cv::Mat> second;
    const char* line;
    size_t samples;  // per interpolated unit
  };
  // With failIn at 2, the first unit's two samples map and the third call, the second unit's first
  // sample, fails. With failOut at 0, both pairs are interpolated but the first result does not
  // map back.
  const Case cases[] = {
      {"sample lists of different lengths", -1, -1, one,
       "first mats size != second mats size ~~~~~~~~~~~~", 1},
      // The second unit's first sample maps to nothing: one matrix each side.
      {"a frame that does not map", 2, -1, two, "MapMediaSample2CVMat Error ~~~~", 1},
      {"a matrix that does not map back", -1, 0, two, "MapCVMat2MediaSample Error ~~~~", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mapper = std::make_shared<TestMapper>(2);
    mapper->failIn = c.failIn;
    mapper->failOut = c.failOut;
    cor::RawVideoFrameInsert raw(kTb, mapper);
    cor::MediaPosition pos(0, 0, 0, 0);
    int64_t outMs = 0;
    // Capturing starts before the inputs because mapping errors and size mismatches are logged
    // there, while errors in mapping back appear only in the second NextMediaUnit call.
    testing::internal::CaptureStdout();
    raw.InputMediaUnit(unitOf(0, two, 2), stamps({0, 1000}));
    raw.InputMediaUnit(unitOf(40, c.second, 2), stamps({2000}));
    // The first call hands out the previous unit unchanged, so its result is ignored; the next one
    // is the interpolated unit.
    raw.NextMediaUnit(pos, outMs);
    const std::shared_ptr<cor::MediaUnit> u = raw.NextMediaUnit(pos, outMs);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->samples.size(), c.samples);
  }
}

TEST(RawVideoFrameInsert, WithoutMapperThePreviousUnitIsRepeated) {
  // The capture must start before the constructor, which is where the warning is written.
  testing::internal::CaptureStderr();
  cor::RawVideoFrameInsert raw(kTb, nullptr);
  auto a = unitOf(1000, {rir::test::smoothTexture(16, 16, 6)}, 2),
       b = unitOf(1100, {rir::test::smoothTexture(16, 16, 7)}, 2);
  raw.InputMediaUnit(a, stamps({0, 1000, 2000}));
  raw.InputMediaUnit(b, stamps({3000}));
  cor::MediaPosition pos(0, 0, 0, 0);
  int64_t outMs = 0;
  // The same unit comes back three times, but the position still advances: render times 1000,
  // 1033.33 and 1066.67 at outputs 0, 33 and 67 ms.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(raw.NextMediaUnit(pos, outMs), a) << k;
    EXPECT_EQ(outMs, ms(1000 * k));
    EXPECT_DOUBLE_EQ(pos.renderTimeMs, 1000 + 100.0 * k / 3);
  }
  EXPECT_EQ(raw.NextMediaUnit(pos, outMs), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // One W line for the inserter.
  size_t lines = 0;
  // Counts the severity marks over the whole run, so a warning per unit or per call would make the
  // total exceed one.
  for (size_t p = err.find(" W "); p != std::string::npos; p = err.find(" W ", p + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << err;
}

}  // namespace
