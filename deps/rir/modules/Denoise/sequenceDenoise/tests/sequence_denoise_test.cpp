/*
 * Exercises the multi-frame denoiser through its facade, from the call protocol and refusals to
 * exact averages and noise figures. Frames with a coded corner let the protocol tests tell which
 * input an output belongs to, while textured and noisy scenes feed the numeric ones. The status
 * codes checked throughout are 0 for output, -20 for a window still filling, -21 for an ended
 * stream, and other negative values for refusals. The first frame or image set fixes size and
 * mode, so a test that needs another mode opens a new back end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "denoise_average.h"
#include "llog_testing/log_capture.h"
#include "rir/gpu_availability.h"
#include "rir/sequenceDenoise.h"

namespace {

using llog_testing::LogCapture;

// Codes 20 apart, each at least 20 from the background 128 and from 0 (the
// value of samples moved outside the frame): with sigma 6 no neighbour
// sample can move the code of a frame.
constexpr int kCodes[] = {20, 40, 60, 80, 100, 150, 170, 190, 210, 230, 250};
// Both are even, as I420 needs; a frame then has 96 * 3 / 2 = 144 rows of 128 bytes, the first 96
// of them luma.
constexpr int kW = 128, kH = 96;

// The code fills a 16 x 16 luma block in the top left corner. The index must lie in 0..10, because
// nothing wraps or checks it here.
cv::Mat codeFrame(int index) {
  cv::Mat yuv(kH * 3 / 2, kW, CV_8UC1, cv::Scalar(128));
  yuv(cv::Rect(0, 0, 16, 16)).setTo(kCodes[index]);
  return yuv;
}
// Reads the middle of the coded block and wants an exact match, so a code moved by even one level
// gives -1. Comparing codes therefore checks the averaged value as well as the order.
int codeOf(const cv::Mat& yuv) {
  const int v = yuv.at<uint8_t>(8, 8);
  for (int i = 0; i < 11; ++i)
    if (kCodes[i] == v) return i;
  return -1;
}

// The window is set before any frame arrives, since it can't change afterwards. Sigma stays at its
// default, which WeightTableForSigma6 relies on being 6.
rir::sequenceDenoise openYuv(uint32_t window) {
  rir::sequenceDenoise dn;
  EXPECT_EQ(dn.open(rir::kComputeCpu).code, 0);
  dn.setRefCount(window);
  EXPECT_EQ(dn.setPixelFormat(rir::kPixelYUV420).code, 0);
  return dn;
}

// A smooth texture of values around 128 (a blurred random field).
cv::Mat texture(cv::Size size, uint64_t seed, double blur) {
  cv::Mat noise(size, CV_32FC1);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, -1.0, 1.0);
  cv::GaussianBlur(noise, noise, cv::Size(), blur);
  double lo, hi;
  cv::minMaxLoc(noise, &lo, &hi);
  // Centres the field on 128 and stretches it to a span of 120, so the smallest value becomes 68
  // and the largest 188. That leaves room for added noise without clipping at 0 or 255.
  noise = (noise - (lo + hi) / 2) * (120.0 / (hi - lo)) + 128.0;
  return noise;
}

// Puts the luma on top of neutral chroma (128). The number of luma rows must be even for rows * 3
// / 2 to be a whole I420 frame.
cv::Mat asI420(const cv::Mat& luma8) {
  cv::Mat yuv(luma8.rows * 3 / 2, luma8.cols, CV_8UC1, cv::Scalar(128));
  luma8.copyTo(yuv.rowRange(0, luma8.rows));
  return yuv;
}

// Callers pass a different seed per frame, which keeps the noise of the frames independent; with
// one seed they would share it and averaging could not lower it. The conversion rounds and
// saturates to 0..255.
cv::Mat noisy(const cv::Mat& clean32, double sigma, uint64_t seed) {
  cv::Mat n(clean32.size(), CV_32FC1);
  cv::RNG rng(seed);
  rng.fill(n, cv::RNG::NORMAL, 0.0, sigma);
  cv::Mat out;
  cv::Mat(clean32 + n).convertTo(out, CV_8UC1);
  return out;
}

// The weight table written out from its rule, for the tests' own averages.
std::vector<float> weightTable(float s) {
  // Entry 256 + d holds the weight of a difference d. Differences of 8-bit values span -255..255,
  // so entry 0 is never reached by a lookup.
  std::vector<float> w(512);
  for (int j = 0; j < 512; ++j) {
    const float k = static_cast<float>(std::abs(j - 256));
    // Full weight below s, then a fall to zero at 3 s. For s = 6, a difference of 9 gives 18 / 18
    // - 0.5 = 0.5 and one of 18 gives 18 / 36 - 0.5 = 0. The first branch also keeps k = 0 away
    // from the division, provided s is positive.
    w[j] = s > k ? 1.0f : std::max(0.0f, s * 3.0f / (k * 2.0f) - 0.5f);
  }
  return w;
}

double psnr(const cv::Mat& a, const cv::Mat& b) { return cv::PSNR(a, b); }

// ---------------------------------------------------------------------------
// Protocol

struct StreamCase {
  uint32_t window;
  // At most 11, since each frame takes its own entry of kCodes.
  int frames;
};

class Protocol : public ::testing::TestWithParam<StreamCase> {};

// For a window of 7 and 10 frames, calls 1 to 6 give nothing, call 7 gives 4 frames, calls 8 to 10
// one each, and the end call the remaining 3, which makes 10. A stream shorter than its window
// comes out entirely at the end call.
TEST_P(Protocol, EveryFrameComesOutOnceInOrder) {
  const auto [n, f] = GetParam();
  rir::sequenceDenoise dn = openYuv(n);
  std::vector<int> seen;
  std::vector<cv::Mat> out;
  for (int i = 1; i <= f; ++i) {
    const rir::Status s = dn.denoiseVideoFrame(codeFrame(i - 1), out);
    if (static_cast<uint32_t>(i) < n) {
      EXPECT_EQ(s.code, -20) << "call " << i;
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(s.message, "");
    } else {
      ASSERT_EQ(s.code, 0) << "call " << i;
      // The same vector is passed to every call, so a size of 1 after the window has filled also
      // shows that earlier outputs don't pile up in it.
      EXPECT_EQ(out.size(), static_cast<uint32_t>(i) == n ? n / 2 + 1 : 1u) << "call " << i;
    }
    for (const cv::Mat& m : out) {
      EXPECT_EQ(m.rows, kH * 3 / 2);
      seen.push_back(codeOf(m));
    }
  }
  // An empty frame marks the end of the stream. It still reports 0 here, because frames are left
  // to flush.
  const rir::Status end = dn.denoiseVideoFrame(cv::Mat(), out);
  ASSERT_EQ(end.code, 0);
  EXPECT_EQ(out.size(), static_cast<uint32_t>(f) >= n ? n - n / 2 - 1 : static_cast<size_t>(f));
  for (const cv::Mat& m : out) seen.push_back(codeOf(m));
  EXPECT_EQ(dn.denoiseVideoFrame(cv::Mat(), out).code, -21);
  // The end is final: even a real frame is refused until the facade is opened again.
  EXPECT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -21);
  std::vector<int> all(f);
  for (int i = 0; i < f; ++i) all[i] = i;
  EXPECT_EQ(seen, all);
}

// The pairs cover streams longer than, equal to and shorter than the window, for an odd and an
// even size, down to a single frame.
INSTANTIATE_TEST_SUITE_P(Windows, Protocol,
                         ::testing::Values(StreamCase{7, 10}, StreamCase{4, 9}, StreamCase{7, 5},
                                           StreamCase{4, 3}, StreamCase{7, 7}, StreamCase{4, 1}));

// ---------------------------------------------------------------------------
// The facade's codes

TEST(Facade, CallsBeforeOpen) {
  rir::sequenceDenoise dn;
  std::vector<cv::Mat> out;
  cv::Mat image;
  std::vector<cv::Mat> images{codeFrame(0)};
  EXPECT_EQ(dn.setPixelFormat(rir::kPixelBGR24).code, -11);
  EXPECT_EQ(dn.setPixelFormat(rir::kPixelBGR24).message, "");
  dn.setSigma(3);  // no back end: nothing happens
  // Capturing starts after the setPixelFormat calls, so the two log lines counted below come from
  // the two denoise calls.
  LogCapture log;
  const rir::Status v = dn.denoiseVideoFrame(codeFrame(0), out);
  const rir::Status i = dn.denoiseImage(images, 0, image);
  EXPECT_EQ(v.code, -11);
  EXPECT_EQ(v.message, "not open");
  EXPECT_EQ(i.code, -11);
  EXPECT_EQ(v.domain, "rir");
  EXPECT_EQ(llog_testing::occurrences(log.text(), "please open first"), 2u);
}

// A failed open must not replace a working back end, which comparing the backend pointers shows.
// On a facade that was never opened it stays null.
TEST(Facade, TypesWithoutBackEndKeepTheEarlierOne) {
  rir::sequenceDenoise dn;
  EXPECT_EQ(dn.open(rir::kComputeMetal).code, -3);
  EXPECT_EQ(dn.backend(), nullptr);
  ASSERT_EQ(dn.open(rir::kComputeCpu).code, 0);
  const auto cpu = dn.backend();
  for (int t : {3, 6, 42, -1}) {
    const rir::Status s = dn.open(t);
    EXPECT_EQ(s.code, -3) << t;
    EXPECT_EQ(s.message, "") << t;
    EXPECT_EQ(dn.backend(), cpu) << t;
  }
}

TEST(Facade, AutoTakesTheFirstBuiltCandidate) {
  // The GPU back ends join the list where their areas are built; the CPU
  // ones always lead it.
  const std::vector<int32_t> built = rir::denoiseBuiltComputeTypes();
  // Fatal on failure, because the next two lines index the vector.
  ASSERT_GE(built.size(), 2u);
  EXPECT_EQ(built[0], rir::kComputeCpu);
  EXPECT_EQ(built[1], rir::kComputeSimd);
  const rir::DenoiseProbes probes{[] { return rir::IsVulkanAvailable(); }, [] { return rir::IsCudaAvailable(); },
                                  [] { return rir::isOpencl2Avaliable(); }};
  // front() is valid because the CPU types are in the built list and are added without a probe, so
  // the candidates can't be empty.
  const int32_t expected = rir::denoiseAutoCandidates(built, probes).front();
  rir::sequenceDenoise dn;
  LogCapture log;
  ASSERT_EQ(dn.open(rir::kComputeAuto).code, 0);
  std::ostringstream name;
  rir::PrintComputeType(name, expected);
  EXPECT_NE(log.text().find("denoise compute type:" + name.str() + "\n"), std::string::npos) << log.text();
  EXPECT_EQ(dn.computeType(), expected);
}

// The three probes stand for Vulkan (7), CUDA (5) and OpenCL (4) in that order, and each false
// answer drops its own type. The types 2 and 1 need no probe and close the list.
TEST(Facade, AutoOrderIsVulkanCudaOpenclSimdCpu) {
  int asked = 0;
  auto yes = [&asked] { ++asked; return true; };
  auto no = [&asked] { ++asked; return false; };
  const std::vector<int32_t> all{1, 2, 4, 5, 7};
  EXPECT_EQ(rir::denoiseAutoCandidates(all, {yes, yes, yes}), (std::vector<int32_t>{7, 5, 4, 2, 1}));
  EXPECT_EQ(rir::denoiseAutoCandidates(all, {no, yes, yes}), (std::vector<int32_t>{5, 4, 2, 1}));
  EXPECT_EQ(rir::denoiseAutoCandidates(all, {no, no, yes}), (std::vector<int32_t>{4, 2, 1}));
  EXPECT_EQ(rir::denoiseAutoCandidates(all, {no, no, no}), (std::vector<int32_t>{2, 1}));
  asked = 0;
  // A back end that is not built is neither listed nor probed.
  EXPECT_EQ(rir::denoiseAutoCandidates({1, 2}, {yes, yes, yes}), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(rir::denoiseAutoCandidates({1, 2, 4}, {yes, yes, yes}), (std::vector<int32_t>{4, 2, 1}));
  // Of the three probes only the one for type 4 ran, since 5 and 7 are not in the built list.
  EXPECT_EQ(asked, 1);
}

TEST(Facade, PixelFormats) {
  rir::sequenceDenoise dn;
  ASSERT_EQ(dn.open(rir::kComputeCpu).code, 0);
  EXPECT_EQ(dn.backend()->pixelFormat(), rir::kPixelBGR24);
  // The loop ends on format 4, so the last check of this test shows that the refused formats left
  // the stored one alone.
  for (int f : {2, 3, 4}) EXPECT_EQ(dn.setPixelFormat(f).code, 0) << f;
  LogCapture log;
  const rir::Status s = dn.setPixelFormat(rir::kPixelRGB24);
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message, "unsupport pixel format");
  EXPECT_EQ(dn.setPixelFormat(0).code, -10);
  EXPECT_EQ(dn.setPixelFormat(-1).code, -10);
  EXPECT_NE(log.text().find("unsupport pixexl format:RGB24\n"), std::string::npos) << log.text();
  EXPECT_EQ(dn.backend()->pixelFormat(), rir::kPixelYUV420);
}

// Without a first frame there is no size to initialise from, so the width stays 0. Unlike the end
// of a running stream, this -21 does not stick, and the next frame starts normally.
TEST(Facade, EmptyFirstFrameThenANormalStart) {
  rir::sequenceDenoise dn = openYuv(7);
  std::vector<cv::Mat> out;
  const rir::Status s = dn.denoiseVideoFrame(cv::Mat(), out);
  EXPECT_EQ(s.code, -21);
  EXPECT_EQ(s.message, "");
  EXPECT_EQ(dn.backend()->width(), 0);
  EXPECT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
  EXPECT_EQ(dn.backend()->width(), kW);
}

// 1620 rows hold 1620 * 2 / 3 = 1080 luma rows. The flow size follows from the default scale of 4:
// 1920 / 4 = 480 and 1080 / 4 = 270.
TEST(Facade, Yuv420LumaHeightIsTwoThirdsOfTheRows) {
  rir::sequenceDenoise dn = openYuv(7);
  std::vector<cv::Mat> out;
  EXPECT_EQ(dn.denoiseVideoFrame(cv::Mat(1620, 1920, CV_8UC1, cv::Scalar(90)), out).code, -20);
  EXPECT_EQ(dn.backend()->width(), 1920);
  EXPECT_EQ(dn.backend()->height(), 1080);
  EXPECT_EQ(dn.backend()->flowWidth(), 480);
  EXPECT_EQ(dn.backend()->flowHeight(), 270);
}

// The first successful call ties a back end to video or image mode. Each block opens its own
// facade, so that the mode set in one can't affect the next.
TEST(Facade, ModeChangesAreRefused) {
  std::vector<cv::Mat> out;
  cv::Mat image;
  {
    rir::sequenceDenoise dn = openYuv(7);
    std::vector<cv::Mat> images{codeFrame(0), codeFrame(1)};
    ASSERT_EQ(dn.denoiseImage(images, 0, image).code, 0);
    const rir::Status s = dn.denoiseVideoFrame(codeFrame(0), out);
    EXPECT_EQ(s.code, -10);
    EXPECT_EQ(s.message, "video media type change");
  }
  {
    rir::sequenceDenoise dn = openYuv(7);
    ASSERT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
    std::vector<cv::Mat> images{codeFrame(0)};
    const rir::Status s = dn.denoiseImage(images, 0, image);
    EXPECT_EQ(s.code, -10);
    EXPECT_EQ(s.message, "image media type change");
  }
  {
    rir::sequenceDenoise dn = openYuv(7);
    std::vector<cv::Mat> none;
    const rir::Status s = dn.denoiseImage(none, 0, image);
    EXPECT_EQ(s.code, -10);
    EXPECT_EQ(s.message, "empty input noise images");
  }
}

// An index equal to the set size is the first invalid one. The back end checks it before its
// conversion loop, which would release the caller's images one by one.
TEST(Facade, ReferenceIndexPastTheSetConvertsNothing) {
  rir::sequenceDenoise dn = openYuv(7);
  std::vector<cv::Mat> images{codeFrame(0), codeFrame(1)};
  cv::Mat image;
  const rir::Status s = dn.denoiseImage(images, 2, image);
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message, "");
  EXPECT_FALSE(images[0].empty());
  EXPECT_EQ(dn.backend()->storedFrames(), 0u);
}

// OpenCV's I420 conversion throws for odd sizes. The facade has to turn that into code -4 with a
// message instead of letting it reach the caller.
TEST(Facade, OddBgrSizesAreCaughtAsExceptions) {
  rir::sequenceDenoise dn;
  ASSERT_EQ(dn.open(rir::kComputeCpu).code, 0);
  std::vector<cv::Mat> out;
  LogCapture log;
  const rir::Status s = dn.denoiseVideoFrame(cv::Mat(31, 33, CV_8UC3, cv::Scalar::all(10)), out);
  EXPECT_EQ(s.code, -4);
  EXPECT_FALSE(s.message.empty());
  EXPECT_NE(log.text().find("exception:"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Mends

TEST(Mend, OpenAgainStartsAFreshBackEnd) {
  // The first back end is already in video mode, so the image call further down would be refused
  // if open kept it.
  rir::sequenceDenoise dn = openYuv(4);
  std::vector<cv::Mat> out;
  ASSERT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
  ASSERT_EQ(dn.open(rir::kComputeCpu).code, 0);
  // Needed again because a fresh back end starts with BGR24.
  ASSERT_EQ(dn.setPixelFormat(rir::kPixelYUV420).code, 0);
  // The new back end is initialised by its first call, in either mode.
  std::vector<cv::Mat> images{cv::Mat(72, 64, CV_8UC1, cv::Scalar(50))};
  cv::Mat image;
  EXPECT_EQ(dn.denoiseImage(images, 0, image).code, 0);
  EXPECT_EQ(dn.backend()->width(), 64);
  EXPECT_EQ(dn.backend()->height(), 48);
  EXPECT_EQ(image.rows, 72);
}

// The bound matters at a difference of 0, where the weight rule with sigma 0 would divide 0 by 0.
// With 0.0001 that entry is 1, and for a difference of 1 the rule is already negative and clamps
// to 0, so only equal samples count.
TEST(Mend, SigmaNotPositiveStoresATinyValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float sigma : {0.0f, -3.0f, nan}) {
    rir::sequenceDenoise dn = openYuv(7);
    dn.setSigma(sigma);
    EXPECT_FLOAT_EQ(dn.backend()->sigma(), 0.0001f);
    std::vector<cv::Mat> out;
    ASSERT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
    const auto& w = dn.backend()->weights();
    ASSERT_EQ(w.size(), 512u);
    for (float v : w) EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(w[256], 1.0f);
    EXPECT_EQ(w[257], 0.0f);
  }
}

// A refused scale keeps the earlier value and logs one line per attempt, hence the count of 2.
TEST(Mend, FlowScaleNotPositiveIsIgnored) {
  rir::sequenceDenoise dn = openYuv(7);
  dn.setFlowScale(2.0f);
  LogCapture log;
  dn.setFlowScale(0.0f);
  dn.setFlowScale(-1.0f);
  EXPECT_FLOAT_EQ(dn.backend()->flowScale(), 2.0f);
  EXPECT_EQ(llog_testing::occurrences(log.text(), "denoise flow scale must be positive"), 2u);
  EXPECT_NE(log.text().find("W"), std::string::npos);
}

TEST(Mend, FramesOfAnotherSizeAreRefused) {
  rir::sequenceDenoise dn = openYuv(4);
  std::vector<cv::Mat> out;
  ASSERT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
  // A smaller frame, one that is 2 columns wider and one that is 6 rows (4 luma rows) taller. The
  // last two have no set contents, which doesn't matter as they are turned away by size.
  for (const cv::Mat& other : {cv::Mat(72, 64, CV_8UC1, cv::Scalar(1)), cv::Mat(kH * 3 / 2, kW + 2, CV_8UC1),
                               cv::Mat(kH * 3 / 2 + 6, kW, CV_8UC1)}) {
    const rir::Status s = dn.denoiseVideoFrame(other, out);
    EXPECT_EQ(s.code, -10);
    EXPECT_EQ(s.message, "frame size change");
    EXPECT_EQ(dn.backend()->storedFrames(), 1u);
  }
  // Image sets: a member of another size, nothing stored or released.
  rir::sequenceDenoise burst = openYuv(4);
  // The odd one sits in the middle. If sizes were checked while converting, the first image would
  // already be released and stored by then.
  std::vector<cv::Mat> images{codeFrame(0), cv::Mat(72, 64, CV_8UC1, cv::Scalar(3)), codeFrame(1)};
  cv::Mat image;
  const rir::Status s = burst.denoiseImage(images, 0, image);
  EXPECT_EQ(s.code, -10);
  EXPECT_EQ(s.message, "frame size change");
  EXPECT_FALSE(images[0].empty());
  EXPECT_EQ(burst.backend()->storedFrames(), 0u);
}

// init sizes the warp buffers from the window, so a later change would no longer match them. The
// return codes confirm that 3 still holds: the second frame gives -20 and the third already gives
// output.
TEST(Mend, WindowIsFixedOnceFramesArrived) {
  rir::sequenceDenoise dn = openYuv(3);
  std::vector<cv::Mat> out;
  ASSERT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
  LogCapture log;
  dn.setRefCount(9);
  EXPECT_EQ(dn.backend()->refCount(), 3u);
  EXPECT_NE(log.text().find("denoise window is fixed"), std::string::npos);
  dn.setRefCount(0);
  EXPECT_EQ(dn.backend()->refCount(), 3u);
  EXPECT_EQ(dn.denoiseVideoFrame(codeFrame(1), out).code, -20);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(dn.denoiseVideoFrame(codeFrame(i), out).code, 0) << i;
}

TEST(Mend, ALaterLargerImageSetIsDenoised) {
  rir::sequenceDenoise dn = openYuv(7);
  std::vector<cv::Mat> two{codeFrame(0), codeFrame(1)};
  cv::Mat image;
  ASSERT_EQ(dn.denoiseImage(two, 1, image).code, 0);
  EXPECT_EQ(codeOf(image), 1);
  std::vector<cv::Mat> four{codeFrame(2), codeFrame(3), codeFrame(4), codeFrame(5)};
  // Also shows that the stores were emptied after the first set. With its two frames left over,
  // slot 3 would hold code 3 instead of 5.
  ASSERT_EQ(dn.denoiseImage(four, 3, image).code, 0);
  EXPECT_EQ(codeOf(image), 5);
}

// ---------------------------------------------------------------------------
// Closed forms

TEST(ClosedForm, WeightTableForSigma6) {
  rir::sequenceDenoise dn = openYuv(7);
  std::vector<cv::Mat> out;
  ASSERT_EQ(dn.denoiseVideoFrame(codeFrame(0), out).code, -20);
  const auto& w = dn.backend()->weights();
  ASSERT_EQ(w.size(), 512u);
  // The plateau includes 6 itself, since the sloping part also starts at 18 / 12 - 0.5 = 1.
  for (int k = -6; k <= 6; ++k) EXPECT_EQ(w[256 + k], 1.0f) << k;
  for (int k : {9, -9}) EXPECT_FLOAT_EQ(w[256 + k], 0.5f);
  for (int k : {12, -12}) EXPECT_FLOAT_EQ(w[256 + k], 0.25f);
  for (int k = 18; k < 256; ++k) {
    EXPECT_EQ(w[256 + k], 0.0f) << k;
    EXPECT_EQ(w[256 - k], 0.0f) << k;
  }
  // Checked apart because the loop above stops at a difference of 255, which is entry 1.
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[256 + 7], 18.0f / 14.0f - 0.5f);
}

// Averaging equal frames gives the same values back, so only the losses of the conversion to I420
// and back remain. The expected image is made with the same two conversions, and the match must be
// exact.
TEST(ClosedForm, IdenticalFramesComeBackAsTheirI420RoundTrip) {
  cv::Mat bgr;
  cv::Mat planes[3] = {texture({kW, kH}, 1, 6), texture({kW, kH}, 2, 6), texture({kW, kH}, 3, 6)};
  cv::merge(planes, 3, bgr);
  bgr.convertTo(bgr, CV_8UC3);
  cv::Mat yuv, expected;
  cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV_I420);
  cv::cvtColor(yuv, expected, cv::COLOR_YUV2BGR_I420);

  rir::sequenceDenoise dn;
  ASSERT_EQ(dn.open(rir::kComputeCpu).code, 0);
  std::vector<cv::Mat> out, all;
  for (int i = 0; i < 8; ++i) {
    // The status isn't checked because it changes from -20 to 0 once the window is full; the total
    // of 8 outputs is what counts.
    dn.denoiseVideoFrame(bgr, out);
    all.insert(all.end(), out.begin(), out.end());
  }
  ASSERT_EQ(dn.denoiseVideoFrame(cv::Mat(), out).code, 0);
  all.insert(all.end(), out.begin(), out.end());
  ASSERT_EQ(all.size(), 8u);
  for (const cv::Mat& m : all) {
    ASSERT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(m, expected, cv::NORM_INF), 0.0);
  }
  // One image in image mode, BGRA.
  cv::Mat bgra, expectedBgra;
  cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
  cv::cvtColor(bgra, yuv, cv::COLOR_BGRA2YUV_I420);
  cv::cvtColor(yuv, expectedBgra, cv::COLOR_YUV2BGRA_I420);
  rir::sequenceDenoise one;
  ASSERT_EQ(one.open(rir::kComputeSimd).code, 0);
  ASSERT_EQ(one.setPixelFormat(rir::kPixelBGRA32).code, 0);
  std::vector<cv::Mat> images{bgra.clone()};
  cv::Mat image;
  ASSERT_EQ(one.denoiseImage(images, 0, image).code, 0);
  EXPECT_TRUE(images[0].empty());  // taken over
  EXPECT_EQ(cv::norm(image, expectedBgra, cv::NORM_INF), 0.0);
}

TEST(ClosedForm, NeighboursThreeSigmaAwayChangeNothing) {
  const cv::Mat ref = asI420(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(100)));
  // 18 is exactly three times the default sigma, the first difference with weight 0, and 155 takes
  // the neighbour to 255, the far end of the range.
  for (int delta : {18, -18, 30, 155}) {
    rir::sequenceDenoise dn = openYuv(2);
    std::vector<cv::Mat> images{ref.clone(), asI420(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(100 + delta)))};
    cv::Mat image;
    ASSERT_EQ(dn.denoiseImage(images, 0, image).code, 0);
    EXPECT_EQ(cv::norm(image, ref, cv::NORM_INF), 0.0) << delta;
  }
  // Closer than 3 sigma it counts: 12 levels away weighs 1/4.
  rir::sequenceDenoise dn = openYuv(2);
  std::vector<cv::Mat> images{ref.clone(), asI420(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(112)))};
  cv::Mat image;
  ASSERT_EQ(dn.denoiseImage(images, 0, image).code, 0);
  EXPECT_EQ(image.at<uint8_t>(10, 10), 102);  // (100 + 112 / 4) / 1.25 = 102.4
}

// The averaging in the four index ranges and four threads, as a plain
// reading of the rule, against the library's parallel rows: the same bytes.
TEST(ClosedForm, ParallelAveragingIsBitExact) {
  // n counts the neighbours, with plane 0 as the reference. A width of 1001 leaves a remainder
  // after groups of eight in every row.
  const int w = 1001, h = 37, n = 6;
  const size_t p = static_cast<size_t>(w) * h;
  cv::RNG rng(7);
  std::vector<cv::Mat> planes(n + 1);
  for (cv::Mat& m : planes) {
    m.create(h, w, CV_8UC1);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  }
  const std::vector<float> weights = weightTable(23.5f);
  cv::Mat expected(h, w, CV_8UC1), got(h, w, CV_8UC1);
  auto range = [&](uint32_t first, uint32_t end) {
    // One index runs over the whole plane, which works because freshly created Mats have no gaps
    // between rows.
    for (uint32_t i = first; i < end; ++i) {
      const int d = planes[0].data[i];
      // The reference enters with weight 1, so wsum is at least 1 and the division is always
      // defined. The neighbours are added in the order 1 to n, since another order could round the
      // float sums differently.
      float sum = static_cast<float>(d), wsum = 1.0f;
      for (int k = 1; k <= n; ++k) {
        const int v = planes[k].data[i];
        const float wt = weights[256 + d - v];
        sum += static_cast<float>(v) * wt;
        wsum += wt;
      }
      // Values are never negative, so adding 0.5 and truncating rounds to the nearest level.
      expected.data[i] = static_cast<uint8_t>(static_cast<int>(sum / wsum + 0.5f));
    }
  };
  std::vector<std::thread> threads;
  const uint32_t total = static_cast<uint32_t>(p);
  // The total of 37037 splits at 9259, 18518 and 27777. Each range ends where the next begins, so
  // the threads write separate bytes and need no lock.
  for (uint32_t t = 0; t < 4; ++t) threads.emplace_back(range, (t * total) >> 2, ((t + 1) * total) >> 2);
  for (auto& t : threads) t.join();
  std::vector<const uint8_t*> nb;
  for (int k = 1; k <= n; ++k) nb.push_back(planes[k].data);
  rir::averageLuma(planes[0].data, nb.data(), n, weights.data(), got.data, p, static_cast<size_t>(w));
  EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
  // The vector path (where the processor has one) and the scalar loop, over
  // ranges that start and end between groups of eight.
  cv::Mat scalar = cv::Mat::zeros(h, w, CV_8UC1), vector = cv::Mat::zeros(h, w, CV_8UC1);
  // The ends move as well: p, p - 1 and p - 6. The first pass covers the whole plane and the later
  // ones write the same values again, so the final comparison with expected is over every pixel.
  for (size_t first : {0, 3, 13}) {
    rir::averageLumaRangeScalar(planes[0].data, nb.data(), n, weights.data(), scalar.data, first, p - first / 2);
    rir::averageLumaRange(planes[0].data, nb.data(), n, weights.data(), vector.data, first, p - first / 2);
    EXPECT_EQ(cv::norm(scalar, vector, cv::NORM_INF), 0.0) << first;
  }
  EXPECT_EQ(cv::norm(scalar, expected, cv::NORM_INF), 0.0);
}

// ---------------------------------------------------------------------------
// Against OpenCV

TEST(AgainstOpenCV, StoredFlowsAreDisOnTheDownscaledLumas) {
  const cv::Size size(192, 144);
  const cv::Mat base = texture({240, 200}, 11, 5);
  std::vector<cv::Mat> lumas;
  for (int k = 0; k < 3; ++k) {
    cv::Mat shifted, l8;
    // Moves the content by about 10 pixels plus a small step per frame. The base is 240 x 200, so
    // even the last frame reads at most to column 205 and no border enters the picture.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, -10 - 1.5 * k, 0, 1, -10 + 0.8 * k);
    cv::warpAffine(base, shifted, m, size, cv::INTER_CUBIC);
    shifted.convertTo(l8, CV_8UC1);
    lumas.push_back(l8);
  }
  rir::sequenceDenoise dn = openYuv(7);
  dn.setFlowScale(2.0f);
  std::vector<cv::Mat> images;
  for (const cv::Mat& l : lumas) images.push_back(asI420(l));
  cv::Mat image;
  ASSERT_EQ(dn.denoiseImage(images, 1, image).code, 0);
  const auto& flows = dn.backend()->flows();
  ASSERT_EQ(flows.size(), 3u);
  std::vector<cv::Mat> small(3);
  for (int k = 0; k < 3; ++k) cv::resize(lumas[k], small[k], cv::Size(96, 72), 0, 0, cv::INTER_AREA);
  // Slot 1 is the reference, so only its two neighbours have a flow to compare.
  for (int k : {0, 2}) {
    cv::Mat flow;
    // The flow runs from the reference to the neighbour; swapping the arguments would give the
    // opposite direction. It is computed at 96 x 72, and the factor 2 turns it into full-size
    // pixels.
    cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_ULTRAFAST)->calc(small[1], small[k], flow);
    flow *= 2.0;
    ASSERT_EQ(flows[k].size(), flow.size());
    EXPECT_LE(cv::norm(flows[k], flow, cv::NORM_INF), 1e-5) << k;
  }
}

// ---------------------------------------------------------------------------
// Noise

TEST(Noise, StaticSceneAveragesSevenFrames) {
  const cv::Size size(256, 192);
  cv::Mat clean = texture(size, 21, 3);
  const cv::Rect flat(96, 64, 64, 64);
  // In the flat patch the standard deviation is noise alone, with no texture in it. The inner
  // rectangle keeps 8 pixels away from the patch's edge.
  clean(flat).setTo(128.0);
  std::vector<cv::Mat> images;
  for (int k = 0; k < 7; ++k) images.push_back(asI420(noisy(clean, 4.0, 100 + k)));
  const cv::Rect inner(flat.x + 8, flat.y + 8, flat.width - 16, flat.height - 16);
  cv::Scalar mean, before, after;
  // Has to be measured before denoiseImage, which releases the input images.
  cv::meanStdDev(images[3].rowRange(0, size.height)(inner), mean, before);
  rir::sequenceDenoise dn = openYuv(7);
  // The difference of two samples with noise 4 has a deviation of about 5.7, so with sigma 15
  // nearly all neighbours get full weight and the plain average of seven applies.
  dn.setSigma(15);
  cv::Mat image;
  ASSERT_EQ(dn.denoiseImage(images, 3, image).code, 0);
  cv::meanStdDev(image.rowRange(0, size.height)(inner), mean, after);
  // Averaging seven independent samples divides the deviation by the root of 7, so noise of 4
  // drops to about 1.5.
  const double expected = before[0] / std::sqrt(7.0);
  EXPECT_NEAR(after[0], expected, 0.1 * expected) << "noise before " << before[0];
}

TEST(Noise, ShiftedSceneIsAlignedBeforeItIsAveraged) {
  const cv::Size size(256, 192);
  const cv::Mat base = texture({300, 240}, 31, 3);
  std::vector<cv::Mat> clean(7), images;
  for (int k = 0; k < 7; ++k) {
    // Frame 3 is the reference and has no extra shift, while frames 0 and 6 are off by 3.9 columns
    // and 2.7 rows in opposite directions. The offset of 20 keeps all samples inside the base.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << 1, 0, 20 + 1.3 * (k - 3), 0, 1, 20 - 0.9 * (k - 3));
    cv::warpAffine(base, clean[k], m, size, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP);
    images.push_back(asI420(noisy(clean[k], 4.0, 200 + k)));
  }
  cv::Mat ref8;
  clean[3].convertTo(ref8, CV_8UC1);
  const cv::Rect inner(8, 8, size.width - 16, size.height - 16);
  const double noisyPsnr = psnr(images[3].rowRange(0, size.height)(inner), ref8(inner));

  // Zero-flow averaging: the same weights over the unaligned lumas.
  const std::vector<float> weights = weightTable(15.0f);
  std::vector<const uint8_t*> nb;
  // These pointers reach into the images, so the average must be taken before denoiseImage
  // releases them. I420 starts with the luma plane, so reading size.area() bytes touches no
  // chroma.
  for (int k : {0, 1, 2, 4, 5, 6}) nb.push_back(images[k].data);
  cv::Mat unaligned(size, CV_8UC1);
  rir::averageLuma(images[3].data, nb.data(), 6, weights.data(), unaligned.data, size.area(),
                   static_cast<size_t>(size.width));
  const double zeroFlowPsnr = psnr(unaligned(inner), ref8(inner));

  rir::sequenceDenoise dn = openYuv(7);
  dn.setSigma(15);
  cv::Mat image;
  ASSERT_EQ(dn.denoiseImage(images, 3, image).code, 0);
  const double ours = psnr(image.rowRange(0, size.height)(inner), ref8(inner));
  std::cout << "PSNR noisy " << noisyPsnr << " dB, zero flow " << zeroFlowPsnr << " dB, aligned " << ours
            << " dB\n";
  EXPECT_GT(ours, noisyPsnr + 2.0);
  // This margin is the one that depends on alignment, because the unaligned average uses the same
  // frames and the same weights.
  EXPECT_GT(ours, zeroFlowPsnr + 1.0);
  EXPECT_GT(ours, 42.0);  // the test prints what it reached (about 44 dB)
}

}  // namespace
