// The frame insertion on rendered frames: timestamps and positions of
// inserted and current frames, the converter's extra frames, the crop, the
// frame hook and the overlay in both layouts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "exporter/util/VideoFrameInsert.h"
#include "frame_fixtures.h"
#include "frame_interp/frame_interp.h"

namespace {

using Records = std::vector<std::shared_ptr<cor::VideoFrameInsert::MediaCVMat>>;

constexpr AVRational kTb{1, 30000};  // 1000 units = 33.3 ms
constexpr int32_t kClip = 3;
constexpr int64_t kOffset = 500;
constexpr int64_t kFrameMs = 33;

std::shared_ptr<cv::Mat> share(const cv::Mat& m) { return std::make_shared<cv::Mat>(m); }

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

int64_t ms(int64_t ts) { return (ts * 1000 * kTb.num + kTb.den / 2) / kTb.den; }

TEST(VideoFrameInsert, TimestampsAndPositions) {
  // Previous frame at R = 1000 ms, current at T = 1100 ms; the frame pair
  // moves so that inserted frames differ from both.
  const cv::Mat base = rir::test::smoothTexture(72, 110, 1);
  const cv::Mat prev = base.colRange(6, 102).clone(), cur = base.colRange(0, 96).clone();
  std::vector<cv::Mat> interp2(2);  // the frames at 1/3 and 2/3, as the interpolator makes them
  {
    rir::FrameInterp fi;
    fi.setFrame(prev, cur, 4);
    fi.interpolate(2, 0, interp2[0]);
    fi.interpolate(2, 1, interp2[1]);
  }
  enum Source { kI0, kI1, kCur };
  struct Expect {
    int64_t ts;
    int64_t media;
    double render;
    int64_t clipMs;  // output ms of the position (outputTimeMs adds the offset)
    Source image;
  };
  struct Case {
    const char* name;
    bool havePrevious;
    int32_t n;
    std::vector<int64_t> stamps;
    int converterN;  // 0: no frame-rate converter
    bool sizeLine;
    std::vector<Expect> records;
  };
  const Case cases[] = {
      {"n = 0", true, 0, {7000, 8000}, 0, false, {{8000, 1100, 1100, ms(8000), kCur}}},
      {"no previous frame",
       false,
       2,
       {1000, 2000, 3000},
       0,
       false,
       {{3000, 1100, 1100, ms(3000), kCur}}},
      {"n = 2, three stamps",
       true,
       2,
       {1000, 2000, 3000},
       0,
       false,
       {{1000, 1033, 1033, ms(1000), kI0},
        {2000, 1066, 1066, ms(2000), kI1},
        {3000, 1100, 1100, ms(3000), kCur}}},
      {"one stamp too many",
       true,
       2,
       {1000, 2000, 3000, 4000},
       0,
       true,
       {{1000, 1033, 1033, ms(1000), kI0},
        {2000, 1066, 1066, ms(2000), kI1},
        {4000, 1100, 1100, ms(4000), kCur}}},
      {"one stamp short",
       true,
       2,
       {1000, 2000},
       0,
       true,
       {{1000, 1033, 1033, ms(1000), kI0}, {2000, 1100, 1100, ms(2000), kCur}}},
      // The converter numbers the frames itself (1000 units each) and adds one
      // after every N-th: at N = 1 the current frame gets a twin half a
      // sub-step later that keeps its times.
      {"converter N = 1",
       true,
       0,
       {7000},
       1,
       false,
       {{0, 1100, 1100, ms(0), kCur}, {1000, 1100, 1100 + kFrameMs * 0.5, ms(0), kCur}}},
      // At N = 2 the second inserted frame gets a twin with its own stamp.
      {"converter N = 2",
       true,
       2,
       {1000, 2000, 3000},
       2,
       false,
       {{0, 1033, 1033, ms(0), kI0},
        {1000, 1066, 1066, ms(1000), kI1},
        {2000, 1066, 1066 + (kFrameMs / 3) * 0.5, ms(2000), kI1},
        {3000, 1100, 1100, ms(3000), kCur}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cor::VideoFrameInsert vfi(0, 0, 0, 0, 0, false, 0);
    vfi.SetOutputTiming(kClip, kOffset, kTb);
    if (c.converterN > 0) {
      auto conv = std::make_shared<cor::Fps25To30>(c.converterN);
      conv->SetTimeBase(kTb);
      conv->SetFps(30.0f);
      vfi.SetFrameRateConverter(conv, kFrameMs);
    }
    if (c.havePrevious) {
      const Records first = vfi.InsertFrame(share(prev), 0, 1000, {0});
      ASSERT_FALSE(first.empty());
      if (c.converterN > 0) {  // start the converter's count afresh
        auto conv = std::make_shared<cor::Fps25To30>(c.converterN);
        conv->SetTimeBase(kTb);
        conv->SetFps(30.0f);
        vfi.SetFrameRateConverter(conv, kFrameMs);
      }
    }
    testing::internal::CaptureStdout();
    const Records out = vfi.InsertFrame(share(cur), c.n, 1100, c.stamps);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        log.find("insert frame size != video pts rebuild size ~~~~~~~~~~~~") != std::string::npos,
        c.sizeLine)
        << log;
    ASSERT_EQ(out.size(), c.records.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const Expect& e = c.records[i];
      const cor::MediaPosition& p = *out[i]->position;
      EXPECT_EQ(out[i]->timestamp, e.ts) << i;
      EXPECT_EQ(p.clipIndex, kClip) << i;
      EXPECT_EQ(p.mediaTimeMs, e.media) << i;
      EXPECT_DOUBLE_EQ(p.renderTimeMs, e.render) << i;
      EXPECT_EQ(p.clipTimeMs, e.clipMs) << i;
      EXPECT_EQ(p.reserved, 0) << i;
      EXPECT_EQ(p.outputTimeMs, e.clipMs + kOffset) << i;
      const cv::Mat& want = e.image == kCur ? cur : interp2[e.image];
      EXPECT_TRUE(same(*out[i]->image, want)) << i;
      EXPECT_NE(out[i]->image->data, cur.data) << i;  // always a new matrix
    }
  }
}

TEST(VideoFrameInsert, EmptyStampListGivesNothingAndKeepsThePreviousFrame) {
  const cv::Mat a = rir::test::smoothTexture(48, 64, 2), b = rir::test::smoothTexture(48, 64, 3);
  cor::VideoFrameInsert vfi(0, 0, 0, 0, 0, false, 0);
  vfi.SetOutputTiming(0, 0, kTb);
  ASSERT_EQ(vfi.InsertFrame(share(a), 0, 1000, {0}).size(), 1u);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(vfi.InsertFrame(share(b), 1, 1100, {}).empty());
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" I "), std::string::npos);
  // The previous frame is still the first one: an insert after it uses its time.
  const Records out = vfi.InsertFrame(share(b), 1, 1200, {1000, 2000});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0]->position->mediaTimeMs, 1100);
  // After Reset nothing is interpolated.
  vfi.Reset();
  EXPECT_EQ(vfi.InsertFrame(share(a), 3, 1300, {1, 2, 3, 4}).size(), 1u);
}

// I420 of a BGR picture, and its planes.
cv::Mat toI420(const cv::Mat& bgr) {
  cv::Mat m;
  cv::cvtColor(bgr, m, cv::COLOR_BGR2YUV_I420);
  return m;
}
struct Planes {
  cv::Mat y, u, v;
};
Planes planesOf(const cv::Mat& i420) {
  const int h = i420.rows * 2 / 3, w = i420.cols;
  const uchar* c = i420.ptr(h);
  return {i420.rowRange(0, h).clone(),
          cv::Mat(h / 2, w / 2, CV_8UC1, const_cast<uchar*>(c)).clone(),
          cv::Mat(h / 2, w / 2, CV_8UC1, const_cast<uchar*>(c) + (h / 2) * (w / 2)).clone()};
}

TEST(VideoFrameInsert, MarginsCropBothLayouts) {
  const cv::Mat bgr = rir::test::smoothTexture(300, 400, 4);
  struct Case {
    int32_t left, right, bottom, top;
  };
  for (const Case m : {Case{0, 0, 0, 0}, Case{96, 96, 96, 96}, Case{10, 30, 20, 40}}) {
    const cv::Rect keep(m.left, m.top, 400 - m.left - m.right, 300 - m.top - m.bottom);
    // Packed.
    cor::VideoFrameInsert packed(m.left, m.right, m.bottom, m.top, 0, false, 0);
    int hookCalls = 0;
    packed.SetFrameHook([&](cv::Mat& img, const std::shared_ptr<cor::MediaPosition>& p) {
      ++hookCalls;
      EXPECT_EQ(img.size(), keep.size());
      EXPECT_EQ(p->mediaTimeMs, 40);
    });
    const Records a = packed.InsertFrame(share(bgr), 0, 40, {0});
    ASSERT_EQ(a.size(), 1u);
    EXPECT_TRUE(same(*a[0]->image, bgr(keep)));
    EXPECT_EQ(hookCalls, 1);
    // Planar: each plane cropped (chroma by half the margins).
    const cv::Mat i420 = toI420(bgr);
    cor::VideoFrameInsert planar(m.left, m.right, m.bottom, m.top, 1, false, 0);
    planar.SetFrameHook([&](cv::Mat&, const std::shared_ptr<cor::MediaPosition>&) { ++hookCalls; });
    const Records b = planar.InsertFrame(share(i420), 0, 40, {0});
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(hookCalls, 1);  // no hook in the planar path
    ASSERT_EQ(b[0]->image->size(), cv::Size(keep.width, keep.height * 3 / 2));
    const Planes in = planesOf(i420), out = planesOf(*b[0]->image);
    const cv::Rect half(keep.x / 2, keep.y / 2, keep.width / 2, keep.height / 2);
    EXPECT_TRUE(same(out.y, in.y(keep)));
    EXPECT_TRUE(same(out.u, in.u(half)));
    EXPECT_TRUE(same(out.v, in.v(half)));
  }
  // Margins of 96 turn W × H into (W − 192) × (H − 192).
  cor::VideoFrameInsert vfi(96, 96, 96, 96, 0, false, 0);
  EXPECT_EQ(
      vfi.InsertFrame(share(rir::test::smoothTexture(1080, 1920, 5)), 0, 0, {0})[0]->image->size(),
      cv::Size(1920 - 192, 1080 - 192));
}

// The overlay blend as the formula says, in floating point on the whole
// region: c · (255 − A) / 255 + O_c · A / 255.
cv::Mat expectedBlend(const cv::Mat& frame, const cv::Rect& rect, const cv::Mat& picture) {
  cv::Mat resized;
  cv::resize(picture, resized, rect.size());
  std::vector<cv::Mat> o;
  cv::split(resized, o);
  cv::Mat alpha = o.size() == 4 ? o[3] : cv::Mat(rect.size(), CV_8UC1, cv::Scalar(255));
  cv::Mat a, out = frame.clone();
  alpha.convertTo(a, CV_32F);
  std::vector<cv::Mat> ch;
  cv::split(out(rect), ch);
  for (int c = 0; c < 3; ++c) {
    cv::Mat f, p;
    ch[c].convertTo(f, CV_32F);
    o[c].convertTo(p, CV_32F);
    cv::Mat r = f.mul(255 - a) / 255 + p.mul(a) / 255;
    r.convertTo(ch[c], CV_8U);
  }
  cv::Mat region = out(rect);
  cv::merge(ch, region);
  return out;
}

TEST(VideoFrameInsert, PackedOverlayFollowsTheFormula) {
  const cv::Mat frame = rir::test::smoothTexture(200, 300, 6);
  const cv::Rect rect(30, 40, 90, 60);
  struct Case {
    const char* name;
    int channels;
    bool drawn;
  };
  for (const Case c : {Case{"BGRA", 4, true}, Case{"BGR, opaque", 3, true},
                       Case{"grey, refused", 1, false}, Case{"two channels, refused", 2, false}}) {
    SCOPED_TRACE(c.name);
    const cv::Mat pic = rir::test::randomImage(45, 70, CV_8UC(c.channels), 7);
    cor::VideoFrameInsert vfi(0, 0, 0, 0, 0, false, 0);
    testing::internal::CaptureStderr();
    vfi.SetOverlay(rect, share(pic), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find(" W ") != std::string::npos, !c.drawn) << err;
    const cv::Mat got = *vfi.InsertFrame(share(frame), 0, 0, {0})[0]->image;
    if (!c.drawn) {
      EXPECT_TRUE(same(got, frame));
      continue;
    }
    const cv::Mat want = expectedBlend(frame, rect, pic);
    EXPECT_LE(cv::norm(got, want, cv::NORM_INF), 1.0);
    EXPECT_TRUE(same(got.rowRange(0, rect.y), frame.rowRange(0, rect.y)));
    if (c.channels == 3) {
      cv::Mat resized;
      cv::resize(pic, resized, rect.size());
      EXPECT_TRUE(same(got(rect), resized));
    }
  }
}

TEST(VideoFrameInsert, OverlayEndAndGate) {
  const cv::Mat frame = rir::test::smoothTexture(100, 120, 8);
  const cv::Rect rect(10, 10, 40, 30);
  const cv::Mat pic = rir::test::randomImage(30, 40, CV_8UC4, 9);
  const cv::Mat drawn = expectedBlend(frame, rect, pic);
  // Output ms of stamp s (time base 1/1000 here) is s + 500.
  struct Step {
    int64_t stamp;
    bool gate;
    bool expectOverlay;
  };
  const Step steps[] = {{0, true, true},    {99, true, true},   {100, true, false},
                        {150, true, false}, {20, false, false}, {30, true, true}};
  cor::VideoFrameInsert vfi(0, 0, 0, 0, 0, false, 0);
  vfi.SetOutputTiming(1, 500, AVRational{1, 1000});
  // The render component hands its frame render's description.
  cor::FrameRenderInfo info;
  info.overlayRect = rect;
  info.overlayPicture = share(pic);
  vfi.SetOverlay(info, std::make_shared<int64_t>(600));
  bool gate = true;
  int hookCalls = 0;
  vfi.SetOverlayGate([&](const cor::MediaPosition& p) {
    EXPECT_EQ(p.clipIndex, 1);
    return gate;
  });
  vfi.SetFrameHook([&](cv::Mat& img, const std::shared_ptr<cor::MediaPosition>&) {
    ++hookCalls;
    // The hook sees the frame before the overlay.
    EXPECT_TRUE(same(img, frame));
  });
  for (const Step& s : steps) {
    gate = s.gate;
    vfi.Reset();
    const cv::Mat got = *vfi.InsertFrame(share(frame), 0, 0, {s.stamp})[0]->image;
    EXPECT_LE(cv::norm(got, s.expectOverlay ? drawn : frame, cv::NORM_INF), s.expectOverlay ? 1 : 0)
        << s.stamp << " gate " << s.gate;
  }
  EXPECT_EQ(hookCalls, 6);
  // Without an overlay the hook still runs; clearing the picture clears it.
  vfi.SetOverlay(rect, nullptr, nullptr);
  EXPECT_TRUE(same(*vfi.InsertFrame(share(frame), 0, 0, {0})[0]->image, frame));
  EXPECT_EQ(hookCalls, 7);
}

// The planar overlay is the packed one seen through BGR-to-I420, within a few
// levels (chroma subsampling of the blend and of the picture differ).
TEST(VideoFrameInsert, PlanarOverlayMatchesThePackedOne) {
  const cv::Mat frame = rir::test::smoothTexture(240, 320, 10);
  // A smooth coloured picture with a smooth alpha ramp, so that subsampling
  // changes little.
  cv::Mat pic(60, 80, CV_8UC4);
  for (int r = 0; r < pic.rows; ++r)
    for (int c = 0; c < pic.cols; ++c)
      pic.at<cv::Vec4b>(r, c) = cv::Vec4b(40 + 2 * c, 200 - r, 30 + 3 * r, 60 + 2 * c);
  // At even corners the chroma cells of both paths cover the same pixels.
  for (const cv::Rect rect : {cv::Rect(40, 60, 120, 80), cv::Rect(40, 60, 121, 81)}) {
    cor::VideoFrameInsert packed(0, 0, 0, 0, 0, false, 0), planar(0, 0, 0, 0, 1, false, 0);
    // The planar layout lowers odd sizes to even ones; give the packed one the same.
    packed.SetOverlay(cv::Rect(rect.x, rect.y, rect.width & ~1, rect.height & ~1), share(pic),
                      nullptr);
    planar.SetOverlay(rect, share(pic), nullptr);
    const cv::Mat p = *packed.InsertFrame(share(frame), 0, 0, {0})[0]->image;
    const cv::Mat q = *planar.InsertFrame(share(toI420(frame)), 0, 0, {0})[0]->image;
    const Planes want = planesOf(toI420(p)), got = planesOf(q);
    for (const auto& [name, a, b] : {std::tuple{"Y", got.y, want.y}, std::tuple{"U", got.u, want.u},
                                     std::tuple{"V", got.v, want.v}}) {
      cv::Mat d;
      cv::absdiff(a, b, d);
      EXPECT_LT(cv::mean(d)[0], 1.0) << name << " " << rect;
      double worst = 0;
      cv::minMaxLoc(d, nullptr, &worst);
      EXPECT_LE(worst, 6) << name << " " << rect;
    }
  }
}

}  // namespace
