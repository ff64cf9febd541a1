// The two-frame blend and the forward warp on textures whose motion is known:
// identical frames, a translation, every image type, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "frame_fixtures.h"
#include "frame_interp/frame_interp.h"

namespace {

double meanAbsDiff(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  return cv::mean(d.reshape(1))[0];
}

enum class Method { kBlend, kForward };

// Frames at fractions (i + 1) / (n + 1) by one of the two ways in.
std::vector<cv::Mat> run(Method m, const cv::Mat& a, const cv::Mat& b, int n, int type,
                         float scale = 1.0f) {
  rir::FrameInterp fi;
  std::vector<cv::Mat> out;
  if (m == Method::kBlend) {
    fi.setFrame(a, b, type);
    for (int i = 0; i < n; ++i) {
      cv::Mat o;
      fi.interpolate(n, i, o);
      out.push_back(o);
    }
  } else {
    fi.frameInterpolation(a, b, scale, n, out, type);
  }
  return out;
}

// Packed BGR frames in the layout of a type: 4 as BGR and BGRA, 2 as I420.
cv::Mat inLayout(const cv::Mat& bgr, int type, int channels) {
  cv::Mat m;
  if (type == 2) {
    cv::cvtColor(bgr, m, cv::COLOR_BGR2YUV_I420);
  } else if (channels == 4) {
    cv::cvtColor(bgr, m, cv::COLOR_BGR2BGRA);
  } else {
    m = bgr.clone();
  }
  return m;
}

struct TypeCase {
  const char* name;
  int type;
  int channels;  // of the packed input
};
const TypeCase kTypes[] = {
    {"BGR type 0", 0, 3}, {"BGR type 4", 4, 3}, {"BGRA type 4", 4, 4}, {"I420 type 2", 2, 1}};

TEST(FrameInterp, IdenticalFramesGiveTheFirstFrame) {
  const cv::Mat bgr = rir::test::smoothTexture(96, 128, 1);
  for (Method m : {Method::kBlend, Method::kForward}) {
    for (const TypeCase& t : kTypes) {
      const cv::Mat a = inLayout(bgr, t.type, t.channels);
      for (int n : {1, 3}) {
        const std::vector<cv::Mat> out = run(m, a, a.clone(), n, t.type);
        ASSERT_EQ(out.size(), static_cast<size_t>(n)) << t.name;
        for (const cv::Mat& o : out) {
          ASSERT_EQ(o.size(), a.size()) << t.name;
          ASSERT_EQ(o.type(), a.type()) << t.name;
          // I420 goes through BGR and back: a level or two of rounding.
          const double tol = t.type == 2 ? 1.5 : 0.0;
          cv::Mat d;
          cv::absdiff(o, a, d);
          double worst = 0;
          cv::minMaxLoc(d.reshape(1), nullptr, &worst);
          EXPECT_LE(worst, t.type == 2 ? 4.0 : 0.0) << t.name << " n=" << n;
          EXPECT_LE(meanAbsDiff(o, a), tol) << t.name << " n=" << n;
        }
      }
    }
  }
}

// Content moving right by d: the frame at fraction t is the texture shifted
// by t · d. Compared away from the borders (d + 8 pixels), where the frames
// show the same content.
TEST(FrameInterp, TranslationGivesTheInBetweenShift) {
  constexpr int kRows = 240, kCols = 320, kD = 12, kBorder = kD + 8;
  const cv::Mat base = rir::test::smoothTexture(kRows, kCols + kD, 2);
  const cv::Mat first = base.colRange(kD, kD + kCols).clone();
  const cv::Mat second = base.colRange(0, kCols).clone();
  const cv::Rect inner(kBorder, kBorder, kCols - 2 * kBorder, kRows - 2 * kBorder);
  // Mean absolute difference allowed against the exact shift, in levels; the
  // unmoved first frame is about 20 levels away.
  constexpr double kTolerance = 3.0;
  struct Case {
    Method method;
    int n;
    float scale;  // of the forward warp's flow
  };
  // At scale 0.5 the flow is computed on half-size frames and its vectors,
  // in half-size pixels, are taken times 1 / scale.
  const Case cases[] = {{Method::kBlend, 1, 1},      {Method::kBlend, 2, 1},
                        {Method::kBlend, 3, 1},      {Method::kForward, 1, 1},
                        {Method::kForward, 2, 1},    {Method::kForward, 3, 1},
                        {Method::kForward, 1, 0.5f}, {Method::kForward, 2, 0.5f}};
  for (const Case& k : cases) {
    for (const TypeCase& t : kTypes) {
      const std::vector<cv::Mat> out =
          run(k.method, inLayout(first, t.type, t.channels), inLayout(second, t.type, t.channels),
              k.n, t.type, k.scale);
      ASSERT_EQ(out.size(), static_cast<size_t>(k.n));
      for (int i = 0; i < k.n; ++i) {
        const int shift = kD * (i + 1) / (k.n + 1);  // whole pixels for these n
        ASSERT_EQ(kD * (i + 1) % (k.n + 1), 0);
        const cv::Mat expected = base.colRange(kD - shift, kD - shift + kCols);
        cv::Mat got = out[i], want = expected, still = first;
        ASSERT_EQ(got.type(), inLayout(first, t.type, t.channels).type()) << t.name;
        if (t.type == 2) {
          // The luma plane: the texture's fine colour does not survive the
          // chroma subsampling at every phase.
          ASSERT_EQ(got.rows, kRows * 3 / 2);
          got = got.rowRange(0, kRows);
          cv::cvtColor(expected, want, cv::COLOR_BGR2GRAY);
          cv::cvtColor(first, still, cv::COLOR_BGR2GRAY);
        } else if (t.channels == 4) {
          cv::cvtColor(got, got, cv::COLOR_BGRA2BGR);
        }
        const double err = meanAbsDiff(got(inner), want(inner));
        const double unmoved = meanAbsDiff(still(inner), want(inner));
        EXPECT_LT(err, kTolerance) << (k.method == Method::kBlend ? "blend " : "forward ") << t.name
                                   << " n=" << k.n << " scale " << k.scale << " i=" << i;
        EXPECT_GT(unmoved, 4 * kTolerance);
      }
    }
  }
}

TEST(FrameInterp, UnknownTypesPrintTheirLineAndLeaveOutputsAlone) {
  const cv::Mat a = rir::test::smoothTexture(48, 64, 3);
  const cv::Mat sentinel(5, 5, CV_8UC1, cv::Scalar(77));
  struct Case {
    int type;
    const char* call;
    const char* line;
  };
  const Case cases[] = {
      {5, "setFrame", "FrameInterp::setFrame() : invalid image format\n"},
      {3, "setFrame", "FrameInterp::setFrame() : invalid image format\n"},
      {-1, "frameInterpolation", "FrameInterp::frameInterpolation(): unsupported format.\n"},
      {3, "frameInterpolation", "FrameInterp::frameInterpolation(): unsupported format.\n"},
      {7, "panoImageInterp", "FrameInterp::panoImageInterp(): imageType is unsupported.\n"},
  };
  for (const Case& k : cases) {
    rir::FrameInterp fi;
    std::vector<cv::Mat> list{sentinel};
    cv::Mat out = sentinel;
    testing::internal::CaptureStdout();
    const std::string call = k.call;
    if (call == "setFrame") {
      fi.setFrame(a, a, 0);  // a valid pair first: the refused call drops it
      fi.setFrame(a, a, k.type);
      fi.interpolate(1, 0, out);
    } else if (call == "frameInterpolation") {
      fi.frameInterpolation(a, a, 1.0f, 2, list, k.type);
    } else {
      fi.panoImageInterp(a, a, 2, list, k.type);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), k.line) << call << " " << k.type;
    EXPECT_EQ(out.data, sentinel.data) << call;
    ASSERT_EQ(list.size(), 1u) << call;
    EXPECT_EQ(list[0].data, sentinel.data) << call;
  }
  // A valid type prints nothing; interpolate without a pair leaves out alone.
  rir::FrameInterp fi;
  cv::Mat out = sentinel;
  testing::internal::CaptureStdout();
  fi.interpolate(1, 0, out);
  fi.setFrame(a, a, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(out.data, sentinel.data);
}

}  // namespace
