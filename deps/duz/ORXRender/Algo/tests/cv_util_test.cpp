// The render side's vision utilities: lens maps against cv::merge and the
// closed form, YUV planes made by ffmpeg against cv::cvtColor and the JPEG
// matrix, and the CUDA context calls on a machine without a driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core/cuda.hpp>
#include <opencv2/imgproc.hpp>

#include "Algo/CvUtil.h"
#include "Source/tests/log_lines.h"
#include "av_toolbox/frame_util.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace orxrender {
namespace {

using orxrender_test::LogLines;

// The range reaches past 0 and 1 on both sides, so code that clamped coordinates would be caught.
// A fixed seed repeats the same map.
cv::Mat randomMap(int rows, int cols, int seed) {
  cv::Mat m(rows, cols, CV_32FC2);
  cv::RNG rng(seed);
  rng.fill(m, cv::RNG::UNIFORM, -0.25, 1.25);
  return m;
}

// Compares bytes row by row, so the two steps may differ and padding is ignored. Unlike a float
// comparison it tells -0 from 0 and accepts two NaNs with the same bits.
bool sameBytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int r = 0; r < a.rows; r++) {
    if (std::memcmp(a.ptr(r), b.ptr(r), a.cols * a.elemSize()) != 0) return false;
  }
  return true;
}

TEST(MergeUVMap, EqualsCvMergeBitForBit) {
  // Widths such as 1, 3, 7 and 33 do not divide evenly into vector registers, so the leftover
  // pixels at a row's end are covered too.
  const cv::Size sizes[] = {{1, 1}, {2, 1}, {3, 2}, {7, 5}, {33, 3}, {640, 320}};
  for (const cv::Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    cv::Mat left = randomMap(s.height, s.width, 1), right = randomMap(s.height, s.width, 2);
    // Bit patterns that arithmetic would change: -0 and a NaN with a payload.
    const uint32_t nan = 0x7fc01234u, negZero = 0x80000000u;
    // The NaN lands in channel 0 of the merged pixel and the -0 in channel 3, because left fills
    // channels 0 and 1 and right fills 2 and 3.
    std::memcpy(&left.at<cv::Vec2f>(0, 0)[0], &nan, 4);
    std::memcpy(&right.at<cv::Vec2f>(0, 0)[1], &negZero, 4);
    cv::Mat expected;
    cv::merge(std::vector<cv::Mat>{left, right}, expected);
    for (bool scalar : {false, true}) {
      // Filled with 7, which lies outside the random range, so a pixel that is never written
      // cannot pass for a correct one.
      cv::Mat out(s.height, s.width, CV_32FC4, cv::Scalar::all(7));
      if (scalar) {
        cvutil_detail::MergeUVMapScalar(left, right, out.ptr<float>());
      } else {
        MergeUVMap(left, right, out.ptr<float>());
      }
      EXPECT_TRUE(sameBytes(out, expected)) << (scalar ? "scalar" : "vector");
    }
  }
  // Maps that are regions of larger images: rows are read with their steps.
  const cv::Mat big = randomMap(20, 30, 3), other = randomMap(20, 30, 4);
  // A row here holds 11 x 8 = 88 bytes, but the next one starts 30 x 8 = 240 bytes later. Reading
  // the region as one continuous block would go wrong from the second row on.
  const cv::Rect roi(3, 2, 11, 9);
  cv::Mat expected, out(roi.size(), CV_32FC4);
  cv::merge(std::vector<cv::Mat>{big(roi), other(roi)}, expected);
  MergeUVMap(big(roi), other(roi), out.ptr<float>());
  EXPECT_TRUE(sameBytes(out, expected));
}

// First the widths differ, 6 against 5, then the size agrees and only the channel count is wrong,
// so each check is reached on its own.
TEST(MergeUVMapDeathTest, MapsOfTwoSizesOrTypesStop) {
  const cv::Mat a = randomMap(4, 6, 1), b = randomMap(4, 5, 2);
  std::vector<float> out(4 * 6 * 4);
  EXPECT_DEATH(MergeUVMap(a, b, out.data()), "left.size\\(\\) == right.size\\(\\)");
  EXPECT_DEATH(MergeUVMap(a, cv::Mat(4, 6, CV_32FC1), out.data()), "CV_32FC2");
}

// The left lens takes x from 0..1 to 0..0.5 and the right one to 0.5..1, so x = 1 becomes 0.5 or
// 1.0. y stays as it is.
TEST(ConvertTo2FisheyeMergedMap, HalvesXIntoEachLensHalf) {
  cv::Mat map(1, 2, CV_32FC2);
  map.at<cv::Vec2f>(0, 0) = {0.0f, 0.25f};
  map.at<cv::Vec2f>(0, 1) = {1.0f, 0.75f};
  const cv::Mat first = ConvertTo2FisheyeMergedMap(map, true);
  const cv::Mat second = ConvertTo2FisheyeMergedMap(map, false);
  EXPECT_EQ(first.at<cv::Vec2f>(0, 0), cv::Vec2f(0.0f, 0.25f));
  EXPECT_EQ(first.at<cv::Vec2f>(0, 1), cv::Vec2f(0.5f, 0.75f));
  EXPECT_EQ(second.at<cv::Vec2f>(0, 0), cv::Vec2f(0.5f, 0.25f));
  EXPECT_EQ(second.at<cv::Vec2f>(0, 1), cv::Vec2f(1.0f, 0.75f));
  // Any size, regions included: the closed form, y bit for bit, and the
  // vector path equal to its scalar twin.
  const cv::Mat big = randomMap(31, 45, 5);
  for (const cv::Mat& m : {big, cv::Mat(big(cv::Rect(1, 1, 37, 29)))}) {
    for (bool lens : {true, false}) {
      const cv::Mat out = ConvertTo2FisheyeMergedMap(m, lens);
      ASSERT_EQ(out.size(), m.size());
      ASSERT_EQ(out.type(), CV_32FC2);
      EXPECT_TRUE(sameBytes(out, cvutil_detail::ConvertTo2FisheyeMergedMapScalar(m, lens)));
      for (int r = 0; r < m.rows; r++) {
        for (int c = 0; c < m.cols; c++) {
          const cv::Vec2f in = m.at<cv::Vec2f>(r, c), o = out.at<cv::Vec2f>(r, c);
          // Exact equality is fair: halving these floats loses nothing, so at most the one
          // addition rounds.
          ASSERT_EQ(o[0], lens ? 0.5f * in[0] : 0.5f * in[0] + 0.5f);
          ASSERT_EQ(std::memcmp(&o[1], &in[1], 4), 0);
        }
      }
    }
  }
}

// ffmpeg's testsrc2 frame as raw planes of a pixel format.
std::vector<uint8_t> ffmpegFrame(int w, int h, const char* pixFmt) {
  // The process id and the pixel format keep files of parallel runs and of the two formats apart.
  const std::string path = llog_testing::ScratchTempDir() + "cv_util_" + std::to_string(::getpid()) + "_" + pixFmt + ".raw";
  const knife::ProcessResult r =
      knife::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h), "-frames:v", "1", "-pix_fmt",
                         pixFmt, "-f", "rawvideo", path});
  EXPECT_TRUE(r.Succeeded()) << r.output;
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

// Planes over raw 4:2:0 bytes (chroma rounded up for odd sizes).
std::vector<cv::Mat> planesOf(std::vector<uint8_t>& raw, int w, int h, bool nv12) {
  // Rounding up gives a 7 x 5 frame 4 x 3 chroma, so 35 + 2 x 12 = 59 bytes in all.
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  EXPECT_EQ(raw.size(), size_t(w) * h + size_t(cw) * ch * 2);
  uint8_t* p = raw.data();
  // The planes are headers over raw, which must stay alive and keep its size while they are used.
  std::vector<cv::Mat> planes{cv::Mat(h, w, CV_8UC1, p)};
  // NV12 has one plane of interleaved U and V pairs; otherwise all of U comes first and then all
  // of V.
  if (nv12) {
    planes.emplace_back(ch, cw, CV_8UC2, p + w * h);
  } else {
    planes.emplace_back(ch, cw, CV_8UC1, p + w * h);
    planes.emplace_back(ch, cw, CV_8UC1, p + w * h + cw * ch);
  }
  return planes;
}

// The largest difference over all pixels and channels, so one bad pixel is enough to fail a test.
double maxDifference(const cv::Mat& a, const cv::Mat& b) {
  return cv::norm(a, b, cv::NORM_INF);
}

TEST(YUV2BGR, FfmpegFramesInLimitedRangeMatchOpenCV) {
  const int w = 320, h = 240;
  for (const bool nv12 : {true, false}) {
    SCOPED_TRACE(nv12 ? "nv12" : "yuv420p");
    std::vector<uint8_t> raw = ffmpegFrame(w, h, nv12 ? "nv12" : "yuv420p");
    const cv::Mat bgr = YUV2BGR(planesOf(raw, w, h, nv12), false);
    ASSERT_EQ(bgr.type(), CV_8UC3);
    ASSERT_EQ(bgr.size(), cv::Size(w, h));
    cv::Mat expected;
    // OpenCV takes the frame as one single-channel image of 240 x 3 / 2 = 360 rows: 240 of luma,
    // then 120 rows' worth of chroma.
    cv::cvtColor(cv::Mat(h * 3 / 2, w, CV_8UC1, raw.data()), expected,
                 nv12 ? cv::COLOR_YUV2BGR_NV12 : cv::COLOR_YUV2BGR_I420);
    // Two levels of slack allow for different rounding in the two conversions.
    EXPECT_LE(maxDifference(bgr, expected), 2.0);
  }
}

TEST(YUV2BGR, MidGreyAndTheFullRangeTable) {
  const int w = 16, h = 8;
  for (const bool nv12 : {true, false}) {
    SCOPED_TRACE(nv12 ? "nv12" : "yuv420p");
    std::vector<uint8_t> grey(size_t(w) * h * 3 / 2, 128);
    EXPECT_EQ(YUV2BGR(planesOf(grey, w, h, nv12), true).at<cv::Vec3b>(3, 5), cv::Vec3b(128, 128, 128));
    // Limited range stretches 16..235 to 0..255, so 128 becomes (128 - 16) x 255 / 219 = 130.4,
    // stored as 130. Full range above leaves 128 alone.
    EXPECT_EQ(YUV2BGR(planesOf(grey, w, h, nv12), false).at<cv::Vec3b>(3, 5), cv::Vec3b(130, 130, 130));
  }
  // Full range, a table of colours: one chroma pair per 2 x 2 block against
  // the JPEG matrix in closed form.
  const int values[] = {0, 16, 64, 128, 192, 235, 255};
  const int n = 7;
  // 14 x 98 pixels make 7 x 49 blocks, so each of the 7 luma values meets each of the 49 chroma
  // pairs.
  const int tw = 2 * n, th = 2 * n * n;  // one block per (u, v), luma across
  for (const bool nv12 : {true, false}) {
    SCOPED_TRACE(nv12 ? "nv12" : "yuv420p");
    std::vector<uint8_t> raw(size_t(tw) * th * 3 / 2);
    std::vector<cv::Mat> planes = planesOf(raw, tw, th, nv12);
    for (int by = 0; by < th / 2; by++) {
      for (int bx = 0; bx < tw / 2; bx++) {
        // The block row encodes the pair: by = 10 gives u = values[3] = 128 and v = values[1] =
        // 16.
        const int u = values[by % n], v = values[by / n], yv = values[bx];
        for (int dy = 0; dy < 2; dy++) {
          for (int dx = 0; dx < 2; dx++) planes[0].at<uint8_t>(2 * by + dy, 2 * bx + dx) = uint8_t(yv);
        }
        if (nv12) {
          planes[1].at<cv::Vec2b>(by, bx) = cv::Vec2b(uint8_t(u), uint8_t(v));
        } else {
          planes[1].at<uint8_t>(by, bx) = uint8_t(u);
          planes[2].at<uint8_t>(by, bx) = uint8_t(v);
        }
      }
    }
    const cv::Mat bgr = YUV2BGR(planes, true);
    double worst = 0;
    for (int by = 0; by < th / 2; by++) {
      for (int bx = 0; bx < tw / 2; bx++) {
        const double u = values[by % n] - 128.0, v = values[by / n] - 128.0, yv = values[bx];
        // The table holds combinations beyond the RGB range: luma 255 with v = 255 gives a red of
        // 255 + 1.402 x 127 = 433, which has to be cut to 255.
        auto clamp = [](double x) { return std::min(255.0, std::max(0.0, x)); };
        const double r = clamp(yv + 1.402 * v), g = clamp(yv - 0.344136 * u - 0.714136 * v),
                     b = clamp(yv + 1.772 * u);
        // The lower right pixel of each block is sampled. The result is in BGR order, so index 0
        // is compared with blue.
        const cv::Vec3b got = bgr.at<cv::Vec3b>(2 * by + 1, 2 * bx + 1);
        worst = std::max({worst, std::abs(got[0] - b), std::abs(got[1] - g), std::abs(got[2] - r)});
      }
    }
    EXPECT_LE(worst, 2.0);
  }
}

TEST(YUV2BGR, OddSizesUseTheRoundedUpChroma) {
  // The last column and row have chroma of their own; a size rounded down
  // would read the wrong chroma there (and past the plane's end).
  for (const cv::Size s : {cv::Size(7, 5), cv::Size(1, 1), cv::Size(33, 2), cv::Size(2, 9)}) {
    for (const bool nv12 : {true, false}) {
      SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + (nv12 ? " nv12" : " yuv420p"));
      const int cw = (s.width + 1) / 2, ch = (s.height + 1) / 2;
      // Exactly the bytes of the frame, each plane its own allocation.
      cv::Mat y(s.height, s.width, CV_8UC1, cv::Scalar(128));
      cv::Mat u(ch, cw, CV_8UC1, cv::Scalar(128)), v(ch, cw, CV_8UC1, cv::Scalar(128));
      // Only the U sample of the last block moves, by +50. The last pixel shows it only if the
      // conversion uses the rounded-up chroma size.
      u.at<uint8_t>(ch - 1, cw - 1) = 178;  // bluer in the last block
      std::vector<cv::Mat> planes{y};
      if (nv12) {
        cv::Mat uv;
        cv::merge(std::vector<cv::Mat>{u, v}, uv);
        planes.push_back(uv);
      } else {
        planes.push_back(u);
        planes.push_back(v);
      }
      const cv::Mat bgr = YUV2BGR(planes, true);
      ASSERT_EQ(bgr.size(), s);
      const cv::Vec3b last = bgr.at<cv::Vec3b>(s.height - 1, s.width - 1);
      // U at +50 gives a blue of 216.6 and a green of 110.8, while red does not depend on U and
      // stays 128.
      EXPECT_NEAR(last[0], 128 + 1.772 * 50, 2.0);
      EXPECT_NEAR(last[1], 128 - 0.344136 * 50, 2.0);
      EXPECT_NEAR(last[2], 128, 2.0);
      // From width 3 on there are at least two chroma columns, so the first pixel lies outside the
      // changed block and must remain grey. In the 1 x 1 frame it is the changed block itself.
      if (s.width > 2) {
        EXPECT_EQ(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 128, 128));
      }
    }
  }
}

TEST(YUV2BGRDeathTest, OneOrFourPlanesStop) {
  const cv::Mat plane(4, 4, CV_8UC1, cv::Scalar(128));
  EXPECT_DEATH(YUV2BGR({plane}, false), "yuv.size\\(\\) == 3");
  EXPECT_DEATH(YUV2BGR({plane, plane, plane, plane}, true), "yuv.size\\(\\) == 3");
  // A chroma plane smaller than the frame needs.
  EXPECT_DEATH(YUV2BGR({plane, cv::Mat(1, 2, CV_8UC1), cv::Mat(2, 2, CV_8UC1)}, false), "bytes");
}

TEST(CheckCudaAvailable, AnswersWhetherOpenCVsCurrentDeviceIsCompatible) {
  // OpenCV's own look at the devices: the count it can use, and whether the
  // current one runs the code OpenCV was built with.
  bool compatible = false;
  try {
    // The count can be 0 or negative when OpenCV has no usable CUDA, and && then avoids describing
    // a device that is not there.
    compatible = cv::cuda::getCudaEnabledDeviceCount() > 0 &&
                 cv::cuda::DeviceInfo(cv::cuda::getDevice()).isCompatible();
  } catch (const cv::Exception& e) {
    // Without OpenCV's own answer there is nothing to compare with, so the test is skipped, not
    // failed.
    GTEST_SKIP() << "OpenCV cannot describe this machine's CUDA device: " << e.what();
  }
  LogLines log;
  EXPECT_EQ(CheckCudaAvailable(), compatible);
  const auto lines = log.Take();
  // The log line must appear exactly when no compatible device was found; the whole line is
  // compared, letter for letter.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "I no comptiable device for cuda accel") != lines.end(),
            !compatible);
}

// The failed load is reported once per process. An earlier call that already tried it would use up
// the message, and the count below would be 0.
TEST(CudaContext, WithoutADriverEveryCallFailsQuietlyAfterTheFirst) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(PushCudaContext(reinterpret_cast<void*>(0x1234)));
  std::string err = testing::internal::GetCapturedStderr();
  size_t count = 0;
  // Each search starts one past the last hit, so repeated messages are counted separately.
  for (size_t at = err.find("Cannot load libcuda.so.1\n"); at != std::string::npos;
       at = err.find("Cannot load libcuda.so.1\n", at + 1)) {
    count++;
  }
  EXPECT_EQ(count, 1u) << err;
  testing::internal::CaptureStderr();
  // From here on nothing may be written to stderr, including by a pop with no context pushed.
  EXPECT_EQ(GetCurrentCudaContext(), nullptr);
  PopCudaContext();
  EXPECT_FALSE(PushCudaContext(nullptr));
  EnsureCudaTablesLoaded();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "");
}

TEST(CudaContext, ASoftwareFrameHasNone) {
  // A null frame is valid input and simply has no context.
  EXPECT_EQ(CudaContextOfFrame(nullptr), nullptr);
  const std::shared_ptr<AVFrame> frame = cor::NewVideoFrame(64, 32, AV_PIX_FMT_NV12, 32);
  ASSERT_TRUE(frame);
  EXPECT_EQ(CudaContextOfFrame(frame.get()), nullptr);
  // A CUDA frame that carries no hardware pool has no context either.
  const std::shared_ptr<AVFrame> bare = cor::NewAVFrame();
  // Only the format is set, so the lookup must not trust the format alone and follow a pool that
  // is absent.
  bare->format = AV_PIX_FMT_CUDA;
  EXPECT_EQ(CudaContextOfFrame(bare.get()), nullptr);
}

}  // namespace
}  // namespace orxrender
