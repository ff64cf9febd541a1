// The stages of the development chains.
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "isp/color.h"
#include "isp/curve.h"
#include "isp/defect_pixel_correction.h"
#include "isp/demosaic.h"
#include "isp/development.h"
#include "isp/geometry.h"
#include "isp/lab_process.h"
#include "isp/local_tone_mapping.h"
#include "isp/raw_types.h"
#include "isp/tone_curve.h"
#include "isp/white_balance.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

constexpr int32_t kDefectStrength = 3;
constexpr float kClipShare = 0.0002f;
constexpr float kBlackFixFraction = 1e-4f;
constexpr float kCurveWeight = 0.02f;
constexpr float kHistogramBinWidth = 2.0f;
constexpr int32_t kRcd = 0;

}  // namespace

Status DevelopmentRange(const DngImageParams& params, uint16_t& range) {
  // Colour code 1 selects green; the range is measured from its black level.
  const float green = CfaValue(1, FilterCodeFromRawType(params.bayerPattern), params.blackLevel);
  const float r = params.whiteLevel - green;
  // Written as negated comparisons so that a NaN level fails too. The upper bound keeps the cast
  // to 16 bits from overflowing.
  if (!(r >= 1.0f) || !(r < 65536.0f)) {
    LLOG(VERBOSE) << "white level " << params.whiteLevel << " does not lie above the black level " << green;
    return Status(kInvalidParam);
  }
  // The fraction is cut off: white 1023 over black 64.5 gives 958.5, stored as 958.
  range = static_cast<uint16_t>(static_cast<int32_t>(r));
  return Status(kOk);
}

float SceneBrightness(const DngImageParams& params) {
  if (params.fNumber == 0 || params.iso == 0 || params.exposureTime == 0) return 0.0f;
  // For example, ISO 100 at 1/100 s and f/2 gives 100 · 0.01 / 4, about 0.25.
  return static_cast<float>(params.iso) * params.exposureTime / (params.fNumber * params.fNumber);
}

int32_t DevelopmentHistogramStep(int32_t rows) { return rows / 2000 * 2 + 2; }

Status AnalyseRaw(cv::InputArray raw, const DngImageParams& params, const AnalysisOptions& options,
                  DevelopedRaw& developed) {
  if (raw.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "invalid data type";
    return Status(kUnsupport);
  }
  // A header on the caller's data: the defect correction writes into it.
  cv::Mat in = raw.getMat();
  if (in.empty() || in.type() != CV_16UC1 || in.dims != 2) {
    LLOG(VERBOSE) << "invalid input";
    return Status(kInvalidParam);
  }
  // Runs before the defect correction, so unusable levels are refused while the caller's raw is
  // still untouched.
  Status status = DevelopmentRange(params, developed.range);
  if (!status.ok()) return status;
  if (options.correctDefects) {
    status = DefectPixelCorrection(in, kDefectStrength);
    if (!status.ok()) return status;
  }
  // Starting values from the record; the automatic white balance below replaces them when it is
  // asked for.
  for (int c = 0; c < 3; ++c) developed.gains[c] = params.cameraNeutral[c];

  cv::Mat work;
  if (options.autoAdjust) {
    // This branch works on a copy that serves only to estimate the gains. The adjusted samples and
    // the scratch record are dropped, and RawProcess below starts again from the corrected raw.
    status = RawGainMap(in, work, params);
    if (!status.ok()) return status;
    DngImageParams scratch;
    status = RawAutoExposure(work, work, params, scratch, kClipShare);
    if (!status.ok()) return status;
    status = RawAutoWhiteBalancing(work, params, developed.gains);
    if (!status.ok()) return status;
  }
  float black[4];
  for (int k = 0; k < 4; ++k) black[k] = params.blackLevel[k];
  // Clears a map left in a reused record, so that a raw without a gain map ends with an empty one.
  developed.residualGain.release();
  status = RawProcess(in, work, params.bayerPattern, developed.gains, black, params.gainMap, developed.residualGain);
  if (!status.ok()) return status;

  developed.colour.create(in.size(), CV_16UC3);
  status = DemosaicOnce(work, developed.colour, params.bayerPattern, 65535.0f, kRcd, 0);
  if (!status.ok()) return status;
  if (options.blackLevelFix) {
    // Has to precede highlight recovery, which then sees the corrected black levels, and uses the
    // gains chosen above.
    status = BgrBlackLevelFix(developed.colour, developed.gains, kBlackFixFraction, options.mask);
    if (!status.ok()) return status;
  }
  status = HighlightRecovery(developed.colour, developed.colour, developed.range);
  if (!status.ok()) return status;

  const uint32_t filter = FilterCodeFromRawType(params.bayerPattern);
  // Column of the green sample in the first row: 1 when the code at (0, 1) is odd, as in RGGB,
  // otherwise 0, as in GRBG. Together with the even step, this keeps every sample on that one
  // green position.
  const int32_t offset[2] = {(FC(0, 1, filter) & 1) ? 1 : 0, 0};
  const int32_t step = DevelopmentHistogramStep(developed.colour.rows);
  // Counts the processed mosaic rather than the demosaiced picture, so neither the black-level fix
  // nor the highlight recovery shifts the histogram.
  status = MakeHistogram(work, developed.histogram, static_cast<float>(developed.range), kHistogramBinWidth, step,
                         options.mask, offset, 0);
  if (!status.ok()) return status;
  developed.sceneBrightness = SceneBrightness(params);
  return Status(kOk);
}

// Reads the analysis without changing it, so one DevelopedRaw can be rendered several times with
// different exposure values. Gain and tone curves are rebuilt from the histogram on each call, and
// the gamma table depends on the range alone.
Status RenderCurves(const DevelopedRaw& developed, const float matrix[9], float ev, float strength,
                    float contrast, cv::Mat& rendering) {
  CurveLut<float> gain, tone;
  const auto range = static_cast<float>(developed.range);
  Status status = MakeCurve(developed.histogram, range, gain, tone, ev, strength, contrast);
  if (!status.ok()) return status;
  CurveLut<uint8_t> gamma;
  MakeGammaCurve(developed.range, gamma);
  return UseCurve(developed.colour, rendering, matrix, gain, tone, gamma, developed.residualGain);
}

Status FinishWithCurves(const DevelopedRaw& developed, const DngImageParams& params, bool verbose,
                        cv::Mat& rendering) {
  float ev = 0, strength = 0, contrast = 0;
  // Picks the three curve parameters from the histogram and the scene brightness, where 0 stands
  // for unknown exposure data.
  Status status = AutoCurveParams(developed.histogram, developed.sceneBrightness,
                                  static_cast<float>(developed.range), kCurveWeight, ev, strength, contrast);
  if (!status.ok()) return status;
  if (verbose) LLOG(INFO) << "exp: " << ev;
  // Kept in a named local because RenderCurves receives a bare pointer to its nine row-major
  // values.
  const cv::Matx33f matrix = color::CameraRGB2SRGBMatrix(params);
  return RenderCurves(developed, matrix.val, ev, strength, contrast, rendering);
}

Status FinishWithToneMapping(const DevelopedRaw& developed, const DngImageParams& params, const cv::Mat& mask,
                             cv::Mat& rendering) {
  return LocalToneMapping(developed.colour, rendering, developed.histogram, params, developed.residualGain, mask);
}

Status FinishColour(cv::Mat& image, const DngImageParams& params, const ColourFinish& finish) {
  Status status;
  // A missing table and an empty one both fall through to vibrance, so exactly one of the two
  // colour steps runs.
  if (finish.lut && !finish.lut->IsEmpty()) {
    status = finish.lut->Apply(image);
    if (!status.ok()) return status;
  } else {
    Saturation(image, finish.saturation);
  }
  // A fresh matrix from cvtColor is continuous, as LabProcess demands, and keeps the BGR image out
  // of reach until the Lab step has succeeded.
  cv::Mat lab;
  cv::cvtColor(image, lab, cv::COLOR_BGR2Lab);
  status = LabProcess(lab, finish.luminance, finish.chroma, finish.sharpening, finish.localContrast, finish.mode);
  if (!status.ok()) return status;
  cv::cvtColor(lab, image, cv::COLOR_Lab2BGR);
  // Turning last means the Lab filters work in the raw's own orientation.
  return RotateToNormal(image, params);
}

}  // namespace rir::isp
