// The night video on the CPU: the gain map and the gain step against the
// closed forms, the stream protocol and its codes, the pixel formats and a
// dark noisy clip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "apply_gain.h"
#include "llog_testing/log_capture.h"
#include "night_thread.h"
#include "night_clip.h"
#include "rir/gpu_availability.h"
#include "rir/superNightVideo.h"
#include "superNightVideoCpu.h"

namespace {

using llog_testing::LogCapture;
using llog_testing::occurrences;
using night_test::DarkClip;
using night_test::RunStream;

// Opens before setting the format, since the facade refuses a format while it has no back end. The
// checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::shared_ptr<rir::superNightVideo> Opened(int32_t type, int32_t format = rir::kPixelBGR24) {
  auto night = std::make_shared<rir::superNightVideo>();
  EXPECT_TRUE(night->open(type).ok());
  EXPECT_TRUE(night->setPixelFormat(format).ok());
  return night;
}

// The callable holds its own shared pointer, so the facade lives as long as the callable does.
auto Runner(const std::shared_ptr<rir::superNightVideo>& night) {
  return [night](cv::Mat f, std::vector<cv::Mat>& out) { return night->run(f, out); };
}

// The steps of the gain map on a frame of one grey v, evaluated here.
double ExpectedUniformGain(int v) {
  uint8_t bright[256], dark[256];
  rir::superNightVideoBase::exposureTables(bright, dark);
  // The three exposures that are fused: the frame itself, a brighter and a darker version. Grey 20
  // gives 20, 51 and 1.
  const int level[3] = {v, bright[v], dark[v]};
  float table[256];
  // A bell curve around level 80, where the weight is 255; 5202 is 2 * 51 * 51, so the spread is
  // 51 levels. Levels near 80 therefore dominate the fusion.
  for (int i = 0; i < 256; ++i) table[i] = 255.0f * std::pow(2.71828f, -float((i - 80) * (i - 80)) / 5202.0f);
  double w[3], sum = 0;
  for (int k = 0; k < 3; ++k) sum += (w[k] = table[level[k]]);
  double fused = 0;
  // The weights are divided by their sum, which makes this a weighted mean. For grey 20 the
  // relative weights are about 0.501, 0.851 and 0.301, and the fused level is about 32.5.
  for (int k = 0; k < 3; ++k) fused += w[k] / sum * level[k];
  // No sample below 0 or above 255: the tails keep 0 and 255 and the
  // stretch leaves every value.
  const double s = 0.8, pedestal = (1 - s) * 255;
  // For grey 20 this is (26 + 51) / (16 + 51), about 1.149. Applying it as 20 g + (g - 1) 63.75
  // leads back to the fused 32.5. The pedestal of 51 keeps the divisor above 1, so the lower limit
  // does not act here.
  return (s * fused + pedestal) / std::max(s * v + pedestal, 1.0);
}

TEST(NightVideoGain, ExposureTablesClosedForm) {
  uint8_t bright[256], dark[256];
  rir::superNightVideoBase::exposureTables(bright, dark);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(bright[i], int(std::min(4.0f * i, 255.0f * std::pow(i / 255.0f, 0.625f)))) << i;
    EXPECT_EQ(dark[i], int(255.0f * std::pow(i / 255.0f, 2.0f))) << i;
  }
  EXPECT_EQ(bright[1], 4);
  EXPECT_EQ(bright[255], 255);
  EXPECT_EQ(dark[255], 255);
}

TEST(NightVideoGain, UniformFramesMatchTheSteps) {
  rir::superNightVideoCpu cpu(false);
  ASSERT_TRUE(cpu.init(320, 180).ok());
  // The list includes both ends of the range and 80, the peak of the weights.
  for (int v : {0, 5, 20, 40, 80, 128, 200, 255}) {
    const cv::Mat frame(180, 320, CV_8UC3, cv::Scalar::all(v));
    cv::Mat gain;
    cpu.computeGainMap(frame, gain);
    ASSERT_EQ(gain.size(), frame.size());
    ASSERT_EQ(gain.type(), CV_32FC1);
    double lo, hi;
    cv::minMaxLoc(gain, &lo, &hi);
    const double expected = ExpectedUniformGain(v);
    // Checking the lowest and the highest value shows that the map is flat as well as right. The
    // tolerance is relative because the map holds floats while the expectation is computed mostly
    // in double.
    EXPECT_NEAR(lo, expected, 2e-5 * expected) << v;
    EXPECT_NEAR(hi, expected, 2e-5 * expected) << v;
    // The fusion runs at half the width and height, while the map comes back at frame size.
    EXPECT_EQ(cpu.fused().size(), cv::Size(160, 90));
    // BGRA gives the same map.
    cv::Mat bgra, gain4;
    cv::cvtColor(frame, bgra, cv::COLOR_BGR2BGRA);
    cpu.computeGainMap(bgra, gain4);
    // Exact equality: the fourth channel must have no influence on the map.
    EXPECT_EQ(cv::norm(gain, gain4, cv::NORM_INF), 0.0) << v;
  }
  // Dark frames are lifted, bright ones are not.
  cv::Mat gain;
  cpu.computeGainMap(cv::Mat(180, 320, CV_8UC3, cv::Scalar::all(20)), gain);
  // The steps above give about 1.149 for grey 20.
  EXPECT_GT(gain.at<float>(0, 0), 1.1f);
}

TEST(NightVideoGain, ApplyGainClosedFormAndTwins) {
  const float s = 0.8f, k = (1.0f - s) * 255.0f / s;
  EXPECT_FLOAT_EQ(k, 63.75f);
  // A width of 203 is odd, so a vector loop over several pixels at a time is left with a tail to
  // handle.
  cv::Mat frame(37, 203, CV_8UC3), gain(37, 203, CV_32FC1);
  cv::randu(frame, 0, 256);
  cv::randu(gain, 0.5, 4.0);
  gain.at<float>(0, 0) = 1.0f;                          // unchanged
  gain.at<float>(0, 1) = 40.0f;                         // saturates
  gain.at<float>(0, 2) = 0.0f;                          // (0 - 1) k < 0: black
  frame.at<cv::Vec3b>(0, 3) = cv::Vec3b(0, 0, 0);
  // The gain is 102.2 / 51, about 2.0039; on a black pixel only (g - 1) 63.75 remains, which is
  // 64.
  gain.at<float>(0, 3) = float((0.8 * 64 + 51.0) / 51.0);  // grey 0, fused 64: 64
  // Kept because applyGain changes the frame in place, and the closed form below needs the old
  // values.
  const cv::Mat before = frame.clone();

  cv::Mat scalar = frame.clone(), vector = frame.clone();
  for (int y = 0; y < frame.rows; ++y) {
    rir::night::applyGainScalar(scalar.ptr<uint8_t>(y), gain.ptr<float>(y), size_t(frame.cols), k);
    rir::night::applyGainVector(vector.ptr<uint8_t>(y), gain.ptr<float>(y), size_t(frame.cols), k);
  }
  // The two row functions must agree bit for bit, so that the choice between them cannot change a
  // picture.
  EXPECT_EQ(cv::norm(scalar, vector, cv::NORM_INF), 0.0);

  rir::superNightVideoCpu cpu(true);
  ASSERT_TRUE(cpu.init(203, 37).ok());
  // The frame must also equal the row results, which ties applyGain to the same k as computed
  // here.
  cpu.applyGain(frame, gain);
  EXPECT_EQ(cv::norm(frame, vector, cv::NORM_INF), 0.0);
  // ((s c + (1 - s) 255) g - (1 - s) 255) / s, rounded.
  int mismatches = 0;
  for (int y = 0; y < frame.rows; ++y)
    for (int x = 0; x < frame.cols; ++x)
      for (int c = 0; c < 3; ++c) {
        const double g = gain.at<float>(y, x), v = before.at<cv::Vec3b>(y, x)[c];
        // The same formula as c g + (g - 1) k with the division by s left to the end. It is
        // evaluated in double, apart from the code under test.
        const double e = ((0.8 * v + 0.2 * 255.0) * g - 0.2 * 255.0) / 0.8;
        // Differences are counted and checked once, so a wrong formula gives one failure and not
        // one for each sample.
        mismatches += frame.at<cv::Vec3b>(y, x)[c] != cv::saturate_cast<uint8_t>(std::nearbyint(e));
      }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 0), before.at<cv::Vec3b>(0, 0));
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 2), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(frame.at<cv::Vec3b>(0, 3), cv::Vec3b(64, 64, 64));
}

TEST(NightVideo, StreamProtocolAndOrder) {
  constexpr int n = 12;
  std::vector<cv::Mat> frames;
  // Levels 5, 10, up to 60: each frame has its own brightness, by which its place in the output
  // can be recognised.
  for (int k = 0; k < n; ++k) frames.emplace_back(48, 64, CV_8UC3, cv::Scalar::all(5 + 5 * k));
  auto night = Opened(rir::kComputeCpu);
  // A small sigma: neighbours a few levels apart hardly count.
  ASSERT_TRUE(night->setNoiseLevel(0.5f).ok());
  const auto r = RunStream(frames, Runner(night));
  // One call of gain delay, then the denoiser's window of 7: six calls
  // without output, four frames, one a call; the drain brightens the last
  // frame (one out), flushes (three out), then ends.
  std::vector<night_test::Call> expected;
  for (int k = 0; k < 7; ++k) expected.push_back({-20, 0});
  expected.push_back({0, 4});
  // Calls 8 to 11 give one frame each, so the total is 4 + 4 + 1 + 3 = 12, as many as went in.
  for (int k = 8; k < n; ++k) expected.push_back({0, 1});
  expected.push_back({0, 1});
  expected.push_back({0, 3});
  expected.push_back({-21, 0});
  ASSERT_EQ(r.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(r.calls[i].code, expected[i].code) << i;
    EXPECT_EQ(r.calls[i].frames, expected[i].frames) << i;
  }
  ASSERT_EQ(r.outputs.size(), size_t(n));
  // Every frame once, in order: the levels only grow.
  for (size_t i = 1; i < r.outputs.size(); ++i)
    EXPECT_GT(night_test::GreyMean(r.outputs[i]), night_test::GreyMean(r.outputs[i - 1]) + 1) << i;
  std::vector<cv::Mat> out;
  // The end is lasting: another empty frame after the drain gives the same code.
  EXPECT_EQ(night->run(cv::Mat(), out).code, rir::kEof);
}

TEST(NightVideo, ShortStreamGivesAllAtTheEnd) {
  auto night = Opened(rir::kComputeSimd);
  const auto r = RunStream(DarkClip(cv::Size(64, 48), 3, 25, 3), Runner(night));
  ASSERT_EQ(r.calls.size(), 6u);
  // The three frames and the first empty one give no output: that empty call only brightens the
  // third frame, and three frames do not fill the window. The second empty call flushes all three
  // and the third ends the stream.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.calls[size_t(i)].code, -20) << i;
  EXPECT_EQ(r.calls[4].code, 0);
  EXPECT_EQ(r.calls[4].frames, 3u);
  EXPECT_EQ(r.last.code, rir::kEof);
}

TEST(NightVideo, PixelFormatsGiveWorkingSizeFrames) {
  const cv::Size size(64, 48);
  const cv::Mat bgr = DarkClip(size, 1, 30, 2)[0];
  for (int32_t format : {rir::kPixelBGR24, rir::kPixelBGRA32, rir::kPixelYUV420}) {
    cv::Mat frame, other;
    cv::Mat big;
    cv::resize(bgr, big, cv::Size(96, 72));
    if (format == rir::kPixelBGR24) frame = bgr, other = big;
    if (format == rir::kPixelBGRA32) cv::cvtColor(bgr, frame, cv::COLOR_BGR2BGRA), cv::cvtColor(big, other, cv::COLOR_BGR2BGRA);
    if (format == rir::kPixelYUV420) cv::cvtColor(bgr, frame, cv::COLOR_BGR2YUV_I420), cv::cvtColor(big, other, cv::COLOR_BGR2YUV_I420);
    // The first frame fixes the working size at 64 x 48, so the larger ones in between must come
    // out reduced to it.
    std::vector<cv::Mat> frames = {frame, other, frame, other, frame};
    auto night = Opened(rir::kComputeCpu, format);
    const auto r = RunStream(frames, Runner(night));
    EXPECT_EQ(night->backend()->width(), 64);
    EXPECT_EQ(night->backend()->height(), 48);
    ASSERT_EQ(r.outputs.size(), frames.size()) << format;
    for (const cv::Mat& o : r.outputs) {
      // For YUV420 the expected matrix is 64 columns by 72 rows, with the chroma stored below the
      // 48 luma rows.
      EXPECT_EQ(o.size(), frame.size()) << format;
      EXPECT_EQ(o.type(), frame.type()) << format;
    }
  }
  // A YUV420 frame of 1620 rows by 1920 columns stands for 1920 x 1080.
  auto night = Opened(rir::kComputeCpu, rir::kPixelYUV420);
  std::vector<cv::Mat> out;
  // The height is two thirds of the rows: 1620 * 2 / 3 = 1080.
  EXPECT_EQ(night->run(cv::Mat(1620, 1920, CV_8UC1, cv::Scalar(16)), out).code, rir::kEagain);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(night->backend()->width(), 1920);
  EXPECT_EQ(night->backend()->height(), 1080);
}

TEST(NightVideo, DarkNoisyClipBrighterAndCleaner) {
  const cv::Size size(160, 120);
  const std::vector<cv::Mat> clip = DarkClip(size, 12, 25, 5);
  auto night = Opened(rir::kComputeSimd);
  ASSERT_TRUE(night->setNoiseLevel(6).ok());
  const auto r = RunStream(clip, Runner(night));
  ASSERT_EQ(r.outputs.size(), clip.size());

  // The gain alone on the middle frame.
  rir::superNightVideoCpu cpu(false);
  ASSERT_TRUE(cpu.init(size.width, size.height).ok());
  const size_t mid = clip.size() / 2;
  cv::Mat gained = clip[mid].clone(), gain;
  // The map has to be computed first, because applyGain overwrites the frame it is measured on.
  cpu.computeGainMap(gained, gain);
  cpu.applyGain(gained, gain);

  // Output mid belongs to input mid, as the stream keeps order and loses no frame.
  const double inMean = night_test::GreyMean(clip[mid]), outMean = night_test::GreyMean(r.outputs[mid]);
  // Lifted from about 25 into 32 .. 60, as the gain alone lifts it.
  EXPECT_GT(outMean, 32.0) << inMean;
  EXPECT_LT(outMean, 60.0);
  EXPECT_NEAR(outMean, night_test::GreyMean(gained), 3.0);
  const cv::Rect flat = night_test::FlatInside(size);
  const double noise = night_test::RelativeNoise(r.outputs[mid], flat);
  const double gainedNoise = night_test::RelativeNoise(gained, flat);
  // Compared with the brightened frame and not with the input, so that the effect of the gain is
  // on both sides and the denoiser alone accounts for the drop of at least 40 percent.
  EXPECT_LT(noise, 0.6 * gainedNoise) << noise << " vs " << gainedNoise;
}

TEST(NightVideoFacade, Codes) {
  // A refused type leaves no back end behind, so a following run reports that nothing is open.
  for (int32_t type : {3, 5, 6, 8, -1}) {
    rir::superNightVideo night;
    EXPECT_EQ(night.open(type).code, rir::kUnsupport) << type;
    EXPECT_EQ(night.backend(), nullptr);
    std::vector<cv::Mat> out;
    LogCapture log;
    const rir::Status s = night.run(cv::Mat(8, 8, CV_8UC3), out);
    EXPECT_EQ(s.code, rir::kUninited);
    EXPECT_EQ(s.message, "not open");
    EXPECT_EQ(occurrences(log.text(), "please open first"), 1u);
  }
  rir::superNightVideo night;
  EXPECT_EQ(night.setPixelFormat(2).code, rir::kUninited);
  EXPECT_TRUE(night.setPixelFormat(2).message.empty());
  EXPECT_EQ(night.setNoiseLevel(2).code, rir::kUninited);

  ASSERT_TRUE(night.open(rir::kComputeCpu).ok());
  {
    LogCapture log;
    const rir::Status s = night.setPixelFormat(rir::kPixelRGB24);
    EXPECT_EQ(s.code, rir::kInvalidParam);
    EXPECT_EQ(s.message, "unsupport pixel format");
    EXPECT_EQ(occurrences(log.text(), "unsupport pixexl format:RGB24"), 1u) << log.text();
  }
  // The refused format did not replace the one in use.
  EXPECT_EQ(night.backend()->pixelFormat(), rir::kPixelBGR24);
  // Zero and negative levels are raised to 0.0001, so the stored level stays positive.
  for (float level : {0.0f, -3.0f}) {
    ASSERT_TRUE(night.setNoiseLevel(level).ok());
    EXPECT_FLOAT_EQ(night.backend()->noiseLevel(), 0.0001f);
  }
  ASSERT_TRUE(night.setNoiseLevel(4).ok());
  std::vector<cv::Mat> out;
  // An empty frame before any real one ends the stream at once and does not initialise the back
  // end, as it has no size to offer.
  EXPECT_EQ(night.run(cv::Mat(), out).code, rir::kEof);
  EXPECT_FALSE(night.initialized());
  EXPECT_EQ(night.run(cv::Mat(16, 16, CV_8UC3, cv::Scalar::all(9)), out).code, rir::kEagain);
  EXPECT_TRUE(night.initialized());
  // The level was set before the back end was initialised, so this shows that init passes it on to
  // the denoiser. The flow scale of 4 is set there too.
  EXPECT_FLOAT_EQ(night.backend()->denoiser().backend()->sigma(), 4.0f);
  EXPECT_FLOAT_EQ(night.backend()->denoiser().backend()->flowScale(), 4.0f);
  EXPECT_EQ(night.backend()->denoiser().computeType(), rir::kComputeCpu);

  // A second open starts afresh: the new back end is initialised by the
  // next frame.
  ASSERT_TRUE(night.open(rir::kComputeSimd).ok());
  EXPECT_FALSE(night.initialized());
  EXPECT_EQ(night.run(cv::Mat(16, 16, CV_8UC3, cv::Scalar::all(9)), out).code, rir::kEagain);
  EXPECT_TRUE(night.initialized());
  EXPECT_EQ(night.backend()->denoiser().computeType(), rir::kComputeSimd);
  EXPECT_EQ(night.backend()->width(), 16);
}

TEST(NightVideoFacade, ExceptionsBecomeMinusFour) {
  auto night = Opened(rir::kComputeCpu, rir::kPixelYUV420);
  std::vector<cv::Mat> out;
  // 15 x 10 in I420: no colour conversion for an odd width.
  const rir::Status s = night->run(cv::Mat(15, 15, CV_8UC1, cv::Scalar(0)), out);
  EXPECT_EQ(s.code, rir::kException);
  // Only the presence of a text is checked, because its wording comes from the exception.
  EXPECT_FALSE(s.message.empty());
}

// What a worker body throws comes back on the calling thread after the
// join (the facade turns it into -4); a worker left running is joined.
TEST(NightVideoThread, ExceptionsReturnToTheCaller) {
  rir::night::JoinedThread worker;
  worker.start([] { throw std::runtime_error("worker failed"); });
  try {
    worker.joinAndRethrow();
    ADD_FAILURE() << "nothing raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "worker failed");
  }
  // The join resets the worker even when it raises, and the exception is delivered once: a second
  // join finds nothing to raise.
  EXPECT_FALSE(worker.started());
  EXPECT_NO_THROW(worker.joinAndRethrow());
  int ran = 0;
  {
    rir::night::JoinedThread scoped;
    // No explicit join here: leaving the scope has to wait for the body, otherwise ran could still
    // be 0 when it is read below.
    scoped.start([&] { ran = 1; });
  }
  EXPECT_EQ(ran, 1);
}

TEST(NightVideoFacade, AutomaticOrder) {
  const std::vector<int32_t> built = rir::superNightVideoBuiltComputeTypes();
  const auto order = [&](bool vulkan, bool opencl) {
    // The availability checks are passed in as functions, so each combination can be tried
    // whatever devices the machine has.
    return rir::denoiseAutoCandidates(built, {[=] { return vulkan; }, nullptr, [=] { return opencl; }});
  };
  // Vulkan may be absent from a build, in which case it must not appear even when its check says
  // yes.
  const bool vk = std::find(built.begin(), built.end(), rir::kComputeVulkan) != built.end();
  EXPECT_EQ(order(false, false), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(order(false, true), (std::vector<int32_t>{4, 2, 1}));
  const std::vector<int32_t> both = vk ? std::vector<int32_t>{7, 4, 2, 1} : std::vector<int32_t>{4, 2, 1};
  EXPECT_EQ(order(true, true), both);
  // Here: the first of them on this machine, named in the log.
  rir::superNightVideo night;
  LogCapture log;
  ASSERT_TRUE(night.open(rir::kComputeAuto).ok());
  const auto here = rir::denoiseAutoCandidates(
      built, {[] { return rir::IsVulkanAvailable(); }, nullptr, [] { return rir::isOpencl2Avaliable(); }});
  // Types 2 and 1 remain when both checks say no, as the first case shows, so the list has a front
  // element on any machine.
  EXPECT_EQ(night.computeType(), here.front());
  EXPECT_EQ(occurrences(log.text(), std::string("superNightVideo compute type:") +
                                        (here.front() == 2 ? "simd" : rir::ComputeTypeName(here.front()))),
            1u)
      << log.text();
}

}  // namespace
