// The quick look of a raw: no analysis, neutral curves, Rec. 709.
#include "isp/curve.h"
#include "isp/demosaic.h"
#include "isp/development.h"
#include "isp/geometry.h"
#include "isp/tone_curve.h"
#include "isp/white_balance.h"
#include "llog/llog.h"

namespace rir::isp {

namespace {

constexpr int32_t kSimple = 2;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

Status SimpleRawToJpg(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params) {
  if (raw.kind() != cv::_InputArray::MAT || output.kind() != cv::_InputArray::MAT) {
    LLOG(VERBOSE) << "not implemented";
    return Status(kNotImplement);
  }
  const cv::Mat in = raw.getMat();
  // A reference to the caller's own matrix, so allocating it here or copying into it at the end is
  // visible outside.
  cv::Mat& out = output.getMatRef();
  // Happens before the checks, so an output that came in empty stays allocated even when a later
  // step fails.
  if (out.empty()) out.create(in.rows, in.cols, CV_8UC3);
  if (in.type() != CV_16UC1 || out.type() != CV_8UC3 || in.rows != out.rows || in.cols != out.cols ||
      in.empty()) {
    LLOG(VERBOSE) << "invalid input/output, consider initialization. ";
    return Status(kInvalidParam);
  }
  uint16_t range = 0;
  Status status = DevelopmentRange(params, range);
  if (!status.ok()) return status;

  cv::Mat processed, residualGain;
  float black[4];
  for (int k = 0; k < 4; ++k) black[k] = params.blackLevel[k];
  // The record's neutral values go in directly, as nothing is estimated here. The raw is read
  // through a const header and the result lands in a new matrix.
  status = RawProcess(in, processed, params.bayerPattern, params.cameraNeutral, black, params.gainMap, residualGain);
  if (!status.ok()) return status;
  cv::Mat colour(in.size(), CV_16UC3);
  status = DemosaicOnce(processed, colour, params.bayerPattern, params.whiteLevel, kSimple, 0);
  if (!status.ok()) return status;
  processed.release();

  // Stays empty: with exposure, strength and contrast all 0 the curves are neutral and need no
  // statistics of the picture.
  CurveLut<uint32_t> noHistogram;
  CurveLut<float> gain, tone;
  status = MakeCurve(noHistogram, static_cast<float>(range), gain, tone, 0.0f, 0.0f, 0.0f);
  if (!status.ok()) return status;
  CurveLut<uint8_t> gamma;
  MakeGammaCurve(range, gamma);
  cv::Mat picture;
  // The identity matrix leaves the colours in the camera's own space, without the conversion to
  // sRGB that the curve finish applies.
  status = UseCurve(colour, picture, kIdentity, gain, tone, gamma, residualGain);
  if (!status.ok()) return status;
  status = RotateToNormal(picture, params);
  if (!status.ok()) return status;
  // copyTo reallocates when sizes differ, so a turn that swaps rows and columns also changes the
  // shape of the caller's output.
  picture.copyTo(out);
  return Status(kOk);
}

}  // namespace rir::isp
