/*
 * Pins the exact wording of status objects and name tables, then compares pixel conversions with
 * what OpenCV itself produces. Expected texts and codes are literals, so a changed number,
 * spelling or blank shows up as a failure. The conversion tests draw random images from Source,
 * run one conversion, and hand the result and the expected image to SameMat. The tests share no
 * variables.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <sstream>

#include "llog/llog.h"
#include "rir/pixel_convert.h"
#include "rir/status.h"

namespace {

TEST(Status, TextForm) {
  struct Case {
    rir::Status status;
    const char* text;
  };
  // The form is domain, blank, code, colon, name, blank, message. The last blank stays when the
  // message is empty, so a default status reads "rir 0:ok ". A third constructor argument replaces
  // the domain, and codes without a name of their own (-1, -70, 7) read "unknown".
  const Case cases[] = {
      {rir::Status(), "rir 0:ok "},
      {rir::Status(-11, "not open"), "rir -11:uninited not open"},
      {rir::Status(-1, "x"), "rir -1:unknown x"},
      {rir::Status(-3), "rir -3:unspport "},
      {rir::Status(-70, "cuda"), "rir -70:unknown cuda"},
      {rir::Status(-60, "vk", "gpu"), "gpu -60:vulkan error vk"},
      {rir::Status(-2), "rir -2:not implement "},
      {rir::Status(-4), "rir -4:exception "},
      {rir::Status(-5), "rir -5:canceled "},
      {rir::Status(-10), "rir -10:invalid param "},
      {rir::Status(-20), "rir -20:eagain "},
      {rir::Status(-21), "rir -21:eof "},
      {rir::Status(-30), "rir -30:metal error "},
      {rir::Status(-40), "rir -40:opencl2 error "},
      {rir::Status(-50), "rir -50:opengl error "},
      {rir::Status(7), "rir 7:unknown "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.ToString(), c.text);
    std::ostringstream os;
    os << c.status;
    EXPECT_EQ(os.str(), c.text);
  }
}

TEST(Status, IntoLogMessage) {
  testing::internal::CaptureStderr();
  LLOG(ERROR) << "open failed: " << rir::Status(-11, "not open");
  // Only the tail of the line is matched, from the separator to the newline, because the text
  // before it is not fixed by this test.
  EXPECT_NE(testing::internal::GetCapturedStderr().find(":  open failed: rir -11:uninited not open\n"),
            std::string::npos);
}

TEST(Status, MoveLeavesCodeAndEmptiesTexts) {
  rir::Status a(-10, "bad size");
  rir::Status b(std::move(a));
  EXPECT_EQ(b.code, -10);
  EXPECT_EQ(b.message, "bad size");
  EXPECT_EQ(b.domain, "rir");
  // Reading the moved-from object is intended. The standard leaves a moved-from std::string valid
  // but unspecified, so the two empty texts are a promise of Status itself; the code stays -10 in
  // both objects.
  EXPECT_EQ(a.code, -10);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.message, "");
  EXPECT_EQ(a.domain, "");
  rir::Status c;
  // Assignment is checked apart from construction, since c already holds values that must be
  // replaced: code 0 becomes -10 and the empty message becomes "bad size".
  c = std::move(b);
  EXPECT_EQ(c.ToString(), "rir -10:invalid param bad size");
  EXPECT_EQ(b.message, "");  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(b.domain, "");
}

TEST(ValueNames, TablesAndReverseLookup) {
  auto print = [](auto fn, int32_t v) {
    std::ostringstream os;
    fn(os, v);
    return os.str();
  };
  // The values just outside the table, -1 and 8, must print "unknown" as well.
  const std::pair<int32_t, const char*> compute[] = {
      {0, "auto"}, {1, "cpu"}, {2, "simd"}, {3, "metal"}, {4, "opencl"},
      {5, "cuda"}, {6, "opengl"}, {7, "vulkan"}, {8, "unknown"}, {-1, "unknown"}};
  for (auto [v, name] : compute) EXPECT_EQ(print(rir::PrintComputeType, v), name);
  const std::pair<int32_t, const char*> pixel[] = {
      {0, "unknown"}, {1, "RGB24"}, {2, "BGR24"}, {3, "BGRA32"}, {4, "YUV420"}, {5, "unknown"}, {9, "unknown"}};
  for (auto [v, name] : pixel) EXPECT_EQ(print(rir::PrintPixelFormat, v), name);
  const std::pair<int32_t, const char*> kind[] = {{0, "unknown"}, {1, "video"}, {2, "image"}, {3, "unknown"}};
  for (auto [v, name] : kind) EXPECT_EQ(print(rir::PrintInputKind, v), name);
  const std::pair<int32_t, const char*> level[] = {{0, "normal"}, {1, "soft"}, {2, "unknown"}, {-1, "unknown"}};
  for (auto [v, name] : level) EXPECT_EQ(print(rir::PrintEffectLevel, v), name);

  // The lookup is exact, so another case or a trailing blank gives -1. It is not a full inverse of
  // the printed names: 2 prints as "simd", yet "simd" looks up as -1.
  const std::pair<const char*, int32_t> names[] = {
      {"auto", 0}, {"cpu", 1}, {"metal", 3}, {"opencl", 4}, {"cuda", 5}, {"opengl", 6},
      {"vulkan", 7}, {"simd", -1}, {"CUDA", -1}, {"", -1}, {"cuda ", -1}};
  for (auto [name, v] : names) EXPECT_EQ(rir::ComputeTypeFromName(name), v) << name;
}

// A small image with varied content in each format.
cv::Mat Source(int32_t format) {
  // I420 needs even sides, because its chroma has half the width and height. These 8 rows of 6
  // become a single-channel image of 12 rows of 6 (8 x 3 / 2).
  cv::Mat bgr(8, 6, CV_8UC3);
  cv::randu(bgr, 0, 256);
  cv::Mat out;
  switch (format) {
    case rir::kPixelBGR24: return bgr;
    // Filled directly instead of converted from bgr, which would set every alpha to 255 and hide a
    // copy that loses alpha.
    case rir::kPixelBGRA32: out.create(8, 6, CV_8UC4); cv::randu(out, 0, 256); return out;
    case rir::kPixelYUV420: cv::cvtColor(bgr, out, cv::COLOR_BGR2YUV_I420); return out;
    case rir::kPixelYUV444: cv::cvtColor(bgr, out, cv::COLOR_BGR2YUV); return out;
    case rir::kPixelGray: cv::cvtColor(bgr, out, cv::COLOR_BGR2GRAY); return out;
  }
  // Other format numbers, such as 1, still get a non-empty image, so that the refusal tested is
  // that of the format and not that of an empty source.
  return bgr;
}

bool SameMat(const cv::Mat& a, const cv::Mat& b) {
  // Size and type come first because cv::norm throws on images that differ in them. A largest
  // absolute difference of 0 means that every sample is equal.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(ConvertPixelFormat, MatchesOpenCVForEveryPair) {
  // (from, to) -> the conversion OpenCV does for it; -1 marks a copy, -2 "not implement".
  using rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420, rir::kPixelYUV444, rir::kPixelGray;
  // Markers are negative because OpenCV's conversion codes start at 0: COLOR_BGR2BGRA is 0, so 0
  // could not stand for a special case.
  constexpr int kChainBgraToYuv = -3, kChainYuvToBgra = -4, kSplitY = -5;
  struct Case {
    int32_t from, to;
    int code;
  };
  const Case cases[] = {
      {kPixelBGR24, kPixelBGR24, -1},
      {kPixelBGR24, kPixelBGRA32, cv::COLOR_BGR2BGRA},
      {kPixelBGR24, kPixelYUV420, cv::COLOR_BGR2YUV_I420},
      {kPixelBGR24, kPixelYUV444, cv::COLOR_BGR2YUV},
      {kPixelBGR24, kPixelGray, cv::COLOR_BGR2GRAY},
      {kPixelBGRA32, kPixelBGR24, cv::COLOR_BGRA2BGR},
      {kPixelBGRA32, kPixelBGRA32, -1},
      {kPixelBGRA32, kPixelYUV420, cv::COLOR_BGRA2YUV_I420},
      {kPixelBGRA32, kPixelYUV444, kChainBgraToYuv},
      {kPixelBGRA32, kPixelGray, cv::COLOR_BGRA2GRAY},
      {kPixelYUV420, kPixelBGR24, cv::COLOR_YUV2BGR_I420},
      {kPixelYUV420, kPixelBGRA32, cv::COLOR_YUV2BGRA_I420},
      {kPixelYUV420, kPixelYUV420, -1},
      {kPixelYUV420, kPixelYUV444, -2},
      {kPixelYUV420, kPixelGray, cv::COLOR_YUV2GRAY_420},
      {kPixelYUV444, kPixelBGR24, cv::COLOR_YUV2BGR},
      {kPixelYUV444, kPixelBGRA32, kChainYuvToBgra},
      {kPixelYUV444, kPixelYUV420, -2},
      {kPixelYUV444, kPixelYUV444, -1},
      {kPixelYUV444, kPixelGray, kSplitY},
      {1, kPixelBGR24, -2},
      {kPixelBGR24, 1, -2},
      {kPixelGray, kPixelBGR24, -2},
      {kPixelBGR24, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    const cv::Mat src = Source(c.from);
    // A 2 x 2 image of ones is unlike any converted result, so a refused conversion that wrote to
    // its output would be noticed.
    cv::Mat dst = cv::Mat::ones(2, 2, CV_8UC1), expect;
    const rir::Status st = rir::ConvertPixelFormat(src, c.from, c.to, dst, true);
    if (c.code == -2) {
      EXPECT_EQ(st.code, -2);
      EXPECT_EQ(st.message, "");
      EXPECT_TRUE(SameMat(dst, cv::Mat::ones(2, 2, CV_8UC1)));  // untouched
      continue;
    }
    ASSERT_EQ(st.code, 0) << st;
    switch (c.code) {
      case -1: expect = src.clone(); break;
      // The expected image goes through BGR in two steps, so it carries the rounding of both. The
      // second call may use one matrix as input and output.
      case kChainBgraToYuv: cv::cvtColor(src, expect, cv::COLOR_BGRA2BGR); cv::cvtColor(expect, expect, cv::COLOR_BGR2YUV); break;
      case kChainYuvToBgra: cv::cvtColor(src, expect, cv::COLOR_YUV2BGR); cv::cvtColor(expect, expect, cv::COLOR_BGR2BGRA); break;
      // With full-size chroma the Y samples are the first channel, so gray is that channel taken
      // as it is, with no arithmetic.
      case kSplitY: { std::vector<cv::Mat> planes; cv::split(src, planes); expect = planes[0]; break; }
      default: cv::cvtColor(src, expect, c.code);
    }
    EXPECT_TRUE(SameMat(dst, expect));
  }
}

TEST(ConvertPixelFormat, ShallowOrDeepCopyAndEmptySource) {
  const cv::Mat src = Source(rir::kPixelBGR24);
  cv::Mat shallow, deep;
  EXPECT_TRUE(rir::ConvertPixelFormat(src, 2, 2, shallow, false).ok());
  // Equal data pointers mean shared pixels: after a shallow copy, a write through one matrix shows
  // in the other.
  EXPECT_EQ(shallow.data, src.data);
  EXPECT_TRUE(rir::ConvertPixelFormat(src, 2, 2, deep, true).ok());
  EXPECT_NE(deep.data, src.data);
  EXPECT_TRUE(SameMat(deep, src));

  // An empty source answers -10 even for source format 1, which gets -2 above when the image has
  // pixels. The output is also emptied here, whereas a -2 leaves it untouched; dst starts as a
  // clone so that this can be seen.
  for (auto [from, to] : {std::pair{2, 3}, std::pair{1, 1}, std::pair{4, 5}}) {
    cv::Mat dst = src.clone();
    const rir::Status st = rir::ConvertPixelFormat(cv::Mat(), from, to, dst, true);
    EXPECT_EQ(st.code, -10);
    EXPECT_TRUE(dst.empty());
  }
  cv::Mat bgr;
  rir::ConvertBgraToBgr(Source(rir::kPixelBGRA32), bgr);
  EXPECT_EQ(bgr.type(), CV_8UC3);
}

}  // namespace
