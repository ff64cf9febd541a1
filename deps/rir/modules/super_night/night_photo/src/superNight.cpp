/*
 * Turns a burst into three exposures and merges them into one photo. runImpl passes the pictures
 * through the stages in a fixed order, each building on the one before, and stops at the first
 * failure. The exponent chosen by the lift also sets the strength of the later DCT step.
 */
#include "rir/superNight.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "imageProc/imageProc.h"
#include "llog/llog.h"
#include "mbb_hdr/BracketHdrMerger.h"
#include "rir/dctDenoise.h"
#include "rir/nightChroma.h"
#include "rir/sequenceDenoise.h"

namespace rir {

namespace {
constexpr size_t kBurstFrames = 9;
}  // namespace

Status superNight::run(std::vector<cv::Mat>& frames, cv::Mat& output) {
  try {
    return runImpl(frames, output);
  } catch (const std::exception& e) {
    LLOG(ERROR) << "catch exception:" << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(ERROR) << "catch unknown exception";
    return Status(kException);
  }
}

cv::Mat superNight::takeExposureFrames(std::vector<cv::Mat>& frames) {
  cv::Mat first = frames[0].clone();
  // Slot 0 must take frame 1 before frame 8 overwrites slot 1. Needs nine frames, which runImpl
  // has checked.
  frames[0] = frames[1].clone();
  frames[1] = frames[8].clone();
  frames.resize(8);
  return first;
}

Status superNight::runImpl(std::vector<cv::Mat>& frames, cv::Mat& output) {
  if (frames.size() != kBurstFrames) {
    LLOG(ERROR) << "input images count:" << frames.size() << " != " << kBurstFrames;
    return Status(kInvalidParam);
  }
  std::vector<cv::Mat> exposures(3);
  exposures[0] = takeExposureFrames(frames);

  sequenceDenoise denoiser;
  Status s = denoiser.open(computeType_);
  if (!s.ok()) return s;
  denoiser.setSigma(15.0f);
  // Index 0 is the burst's frame 1 after the reordering.
  s = denoiser.denoiseImage(frames, 0, exposures[1]);
  if (!s.ok()) return s;

  // A deep copy, as the lift works in place and plain assignment would share the pixels of
  // exposures[1].
  exposures[2] = exposures[1].clone();
  const float p = liftBrightness(exposures[2]);
  smoothChroma(exposures[2]);
  if (cancel_) return Status(kCanceled);

  dctDenoise dct;
  // A stronger lift gets a larger value: p = 0.5 gives 10, p = 0.8 gives 6.25.
  s = dct.denoise(exposures[2], 5.0f / p);
  if (!s.ok()) return s;
  if (cancel_) return Status(kCanceled);

  BracketHdrMerger merger;
  merger.mode = 0;
  merger.compensateMotion = false;
  merger.useFixedMidLevel = false;
  merger.midLevel = 127.5f;
  merger.saturation = 1.3f;
  if (merger.merge(exposures, output, std::string()) != 0) return Status(-1, "bracket merge failed");
  if (cancel_) return Status(kCanceled);

  const int r = imageProc::clarity(output, output, 50);
  if (r != 0) return Status(r, "clarity failed");
  return Status();
}

float superNight::liftExponent(float mean) {
  // 0.3529412 is 90 / 255. A mean of 64 gives about 0.75; a mean of 90 gives 1, clamped to 0.8.
  float p = std::log(0.3529412f) / std::log(std::max(32.0f, mean) / 255.0f);
  if (p < 0.5f) p = 0.5f;  // also -inf, an all-white image
  if (p > 0.8f) p = 0.8f;
  return p;
}

void superNight::liftTable(float p, int table[256]) {
  for (int j = 0; j < 256; ++j) {
    const int a = static_cast<int>(std::pow(static_cast<float>(j) / 255.0f, p) * 255.0f);
    // This line limits the steep start of the curve: for p = 0.5, level 1 becomes 4 instead of 15,
    // while level 64 keeps the curve's 127.
    const int b = static_cast<int>(static_cast<float>(2 * j) / p);
    table[j] = std::min(a, b);
  }
}

float superNight::liftBrightness(cv::Mat& image) {
  const cv::Scalar means = cv::mean(image);
  const int channels = image.channels();
  float sum = 0.0f;
  for (int c = 0; c < channels; ++c) sum = static_cast<float>(sum + means[c]);
  const float p = liftExponent(sum / static_cast<float>(channels));
  int table[256];
  liftTable(p, table);
  const auto apply = [&](uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(table[data[i]]);
  };
  const size_t rowBytes = static_cast<size_t>(image.cols) * image.elemSize();
  // Rows with padding between them are handled one by one, so only pixel bytes are changed.
  if (image.isContinuous()) {
    apply(image.ptr<uint8_t>(), rowBytes * image.rows);
  } else {
    for (int y = 0; y < image.rows; ++y) apply(image.ptr<uint8_t>(y), rowBytes);
  }
  return p;
}

void superNight::smoothChroma(cv::Mat& image) {
  NightChromaScratch scratch;
  smoothBgrChroma(image, scratch);
}

}  // namespace rir
