/*
 * Gathers a raw burst in an online stack and turns it, once, into a finished photo or a stacked
 * mosaic. The pointers params_ and stacker_ carry the state: both null before the first frame,
 * both set while frames come in, params_ alone once the result is taken, after which frames and
 * results are refused. Render sends the stacked mosaic through the static chain, which also takes
 * a single raw. That chain analyses the raw, chooses exposures, renders three pictures, fuses them
 * and finishes the colour, stopping at the first status that is not ok.
 */
#include "rir/hdr_plus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "isp/color.h"
#include "isp/demosaic.h"
#include "isp/development.h"
#include "isp/tone_curve.h"
#include "llog/llog.h"
#include "mbb_hdr/MBB_HDR.h"

namespace rir {

namespace {

constexpr float kCurveWeight = 0.02f;
constexpr float kSharpening = 0.8f;
constexpr float kLocalContrast = 0.2f;
constexpr int32_t kEqualisingToneMap = 2;
constexpr int32_t kMergeDownscale = 2;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `body`, turning an exception into -4 with its text.
template <class Body>
Status Guarded(const char* what, const Body& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    LLOG(ERROR) << what << ": " << e.what();
    return Status(kException, e.what());
  } catch (...) {
    LLOG(ERROR) << what << ": unknown exception";
    return Status(kException, "unknown exception");
  }
}

}  // namespace

HDR_Plus::HDR_Plus(HdrRenderOptions options) : options_(std::move(options)) {}

HDR_Plus::~HDR_Plus() = default;

Status HDR_Plus::AddImage(cv::OutputArray frame, const DngImageParams& params) {
  return Guarded("HDR_Plus::AddImage", [&]() -> Status {
    // getMatRef below needs a real cv::Mat; it yields the caller's own matrix, so the stack's
    // changes reach the caller.
    if (frame.kind() != cv::_InputArray::MAT) {
      LLOG(VERBOSE) << "frame should be a cv::Mat";
      return Status(kInvalidParam);
    }
    cv::Mat& image = frame.getMatRef();
    if (stacker_) {
      ++frameCount_;
    } else if (params_) {
      LLOG(VERBOSE) << "the burst's result was already taken";
      return Status(kUninited);
    } else {
      // A copy, because ParseOffset may clear hasColorMatrix1; the stack is built after it, from
      // the settled parameters.
      params_ = std::make_shared<DngImageParams>(params);
      ParseOffset();
      stacker_ = std::make_shared<StackingOnline>(*params_);
    }
    return stacker_->AddImage(image);
  });
}

void HDR_Plus::ParseOffset() {
  if (!params_) return;
  if (params_->offset.empty()) {
    LLOG(WARNING) << "no offset string.";
    return;
  }
  lensOffset_.SetOffset(params_->offset);
  int type = 0;
  lensOffset_.GetLensType(type, 0);
  options_.isoScale = (type == 35 || type == 45) ? 1.7f : 2.3f;
  if (type == 41 || type == 42) params_->hasColorMatrix1 = false;
}

Status HDR_Plus::takeStack(cv::Mat& raw) {
  if (!stacker_ || !params_) {
    LLOG(VERBOSE) << "no frame in the burst";
    return Status(kUninited);
  }
  cv::Mat rgb;
  Status status = stacker_->GetResult(rgb);
  // Released before the status check, so a failed result ends the burst just as a good one does.
  stacker_.reset();
  if (!status.ok()) return status;
  raw.create(rgb.size(), CV_16UC1);
  return isp::MosaicOnce(rgb, raw, params_->bayerPattern);
}

Status HDR_Plus::Render(cv::Mat& output) {
  return Guarded("HDR_Plus::Render", [&]() -> Status {
    cv::Mat raw;
    const Status status = takeStack(raw);
    if (!status.ok()) return status;
    // Runs at most once per burst, since a second takeStack fails. A factor of 2.3 over 5 frames
    // becomes 0.46, so ISO 1000 at ev 0 counts as 460, not 2300.
    options_.isoScale /= static_cast<float>(frameCount_);
    return RenderHDRImage(raw, *params_, output, options_);
  });
}

Status HDR_Plus::GetStackedRaw(cv::Mat& output) {
  return Guarded("HDR_Plus::GetStackedRaw", [&]() -> Status {
    cv::Mat raw;
    const Status status = takeStack(raw);
    if (!status.ok()) return status;
    output = raw;
    return Status(kOk);
  });
}

Status HDR_Plus::FuseRenderings(const std::vector<cv::Mat>& renderings, cv::Mat& output) {
  MBB_HDR merger;
  merger.toneMethod = kEqualisingToneMap;
  merger.downscale = kMergeDownscale;
  merger.matchBracketRange = true;
  // The chain's renderings come from one raw, so nothing moves between them.
  merger.removeGhosts = false;
  cv::Mat fused;
  // 1 is the merger's only success.
  if (merger.run(renderings, fused) != 1 || fused.empty()) {
    LLOG(VERBOSE) << "HDR failed";
    return Status(-1);
  }
  output = fused;
  return Status(kOk);
}

HDR_Plus::Exposure HDR_Plus::ChooseExposure(float ev, float strength, uint32_t iso, float isoScale,
                                            int32_t maxIso) {
  Exposure x;
  const auto isoF = static_cast<float>(iso);
  const auto maxF = static_cast<float>(maxIso);
  const float g = std::exp2(ev) * isoF * isoScale;
  // Takes off just the excess: ev 2 at ISO 1600 with factor 1 gives 6400, twice a maxIso of 3200,
  // so ev drops by 1 to 1.
  if (g > maxF) ev -= std::log2(g / maxF);
  x.ev = ev;
  x.effectiveIso = std::exp2(ev) * isoF * isoScale;
  const float limit = ev > 0 ? std::max(1.0f, 3.0f - ev / 2.0f) : 3.0f;
  x.offsets[0] = -1.0f - 2.0f * strength;
  x.offsets[1] = 0.0f;
  // limit is never below 1, so the offset stays within 1 to limit. Effective ISO 400 under maxIso
  // 3200 asks for log2(8) = 3, but ev 2 limits it to 2. ISO 0 makes the quotient infinite, and the
  // offset takes limit.
  x.offsets[2] = std::min(std::max(std::log2(maxF / x.effectiveIso), 1.0f), limit);
  return x;
}

void HDR_Plus::DenoiseStrengths(float effectiveIso, float& luminance, float& chroma) {
  // Luminance jumps from 0 to 8 at ISO 200, holds 8 up to 640, gives 20 at 1600 and stops at 30
  // from 2400.
  luminance = effectiveIso < 200.0f ? 0.0f : std::clamp(effectiveIso / 80.0f, 8.0f, 30.0f);
  // Chroma stays at 5 up to ISO 600 and then grows without an upper bound.
  chroma = effectiveIso > 0.0f ? std::max(effectiveIso / 120.0f, 5.0f) : 0.0f;
}

Status HDR_Plus::RenderHDRImage(cv::Mat& raw, const DngImageParams& params, cv::Mat& output,
                                HdrRenderOptions options) {
  return Guarded("HDR_Plus::RenderHDRImage", [&]() -> Status {
    Clock::time_point t1 = Clock::now();
    if (raw.empty()) {
      LLOG(VERBOSE) << "invalid input";
      return Status(kInvalidParam);
    }
    if (raw.type() != CV_16UC1) {
      LLOG(VERBOSE) << "invalid input type, should be CV_16UC1";
      return Status(kInvalidParam);
    }
    isp::AnalysisOptions analysis;
    analysis.autoAdjust = options.autoAdjust;
    analysis.correctDefects = options.preDenoised != 1;
    analysis.blackLevelFix = options.blackLevelFix;
    analysis.mask = options.mask;
    isp::DevelopedRaw developed;
    Status status = isp::AnalyseRaw(raw, params, analysis, developed);
    if (!status.ok()) return status;
    if (options.verbose && options.autoAdjust) {
      LLOG(INFO) << " < " << developed.gains[0] << " " << developed.gains[1] << " " << developed.gains[2] << ">";
    }

    float ev = 0, strength = 0, contrast = 0;
    status = isp::AutoCurveParams(developed.histogram, developed.sceneBrightness,
                                  static_cast<float>(developed.range), kCurveWeight, ev, strength, contrast);
    if (!status.ok()) return status;
    // A negative ISO is raised to 0 first; cast straight to unsigned it would wrap to a huge value
    // and the cap would pull ev far down.
    const Exposure exposure =
        ChooseExposure(ev, strength, static_cast<uint32_t>(std::max(params.iso, 0)), options.isoScale,
                       options.maxIso);
    if (options.verbose) {
      LLOG(INFO) << "ev list: " << exposure.offsets[0] + exposure.ev << " " << exposure.ev << " "
                 << exposure.offsets[2] + exposure.ev;
    }

    t1 = Clock::now();
    const cv::Matx33f matrix = isp::color::CameraRGB2SRGBMatrix(params);
    std::vector<cv::Mat> renderings;
    for (const float o : exposure.offsets) {
      const float e = exposure.ev + o;
      // k is 0 for e <= 0, about 0.64 at e = 0.5, and 1 from e = 1 up (2.3 / 2 = 1.15, clamped).
      const float k = std::clamp((std::exp2(e) - 1.0f) * 2.3f / (std::max(e, 0.0f) + 1.0f), 0.0f, 1.0f);
      // Made anew each pass: push_back copies just the header, so one shared matrix would leave
      // three entries showing the last picture.
      cv::Mat rendering(developed.colour.size(), CV_8UC3);
      status = isp::RenderCurves(developed, matrix.val, e, k, contrast, rendering);
      if (!status.ok()) return status;
      renderings.push_back(rendering);
    }
    // Nothing below reads the analysis, so its images are let go before the merger needs memory.
    developed = isp::DevelopedRaw();
    if (options.verbose) LLOG(INFO) << "Global Tone Mapping: " << MillisecondsSince(t1);

    t1 = Clock::now();
    cv::Mat picture;
    status = FuseRenderings(renderings, picture);
    if (!status.ok()) return status;
    renderings.clear();
    if (options.verbose) LLOG(INFO) << "Local Tone Mapping: " << MillisecondsSince(t1);

    const Clock::time_point t2 = Clock::now();
    isp::ColourFinish finish;
    finish.lut = &options.lut;
    finish.saturation = options.saturation;
    // Uses the ISO after the cap, so the denoise matches the exposure really rendered.
    DenoiseStrengths(exposure.effectiveIso, finish.luminance, finish.chroma);
    finish.sharpening = kSharpening;
    finish.localContrast = kLocalContrast;
    finish.mode = options.preDenoised;
    if (options.verbose) LLOG(INFO) << "denosie: lumi: " << finish.luminance << " chroma: " << finish.chroma;
    status = isp::FinishColour(picture, params, finish);
    if (!status.ok()) return status;
    if (options.verbose) LLOG(INFO) << "Render HDR image: " << MillisecondsSince(t2);
    output = picture;
    return Status(kOk);
  });
}

}  // namespace rir
