// The two automatic development chains: one analysis, two finishes.
#include "isp/development.h"
#include "isp/geometry.h"

namespace rir::isp {

namespace {

// The analysis, then finish(developed, picture); the picture reaches the
// caller's output only when both succeeded.
template <class Finish>
Status develop(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const AnalysisOptions& analysis, const Finish& finish) {
  DevelopedRaw developed;
  // Analysis fills a local record that is handed to the finish as non-const, so the finish can
  // free its large matrices as soon as they have been used.
  Status status = AnalyseRaw(raw, params, analysis, developed);
  if (!status.ok()) return status;
  cv::Mat picture;
  status = finish(developed, picture);
  if (!status.ok()) return status;
  picture.copyTo(output);
  return Status(kOk);
}

}  // namespace

Status AutoISP(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const AutoIspParams& options) {
  AnalysisOptions analysis;
  analysis.autoAdjust = options.autoAdjust;
  // Defect correction stays at its default of on, so this chain always works on the caller's
  // samples in place.
  analysis.blackLevelFix = true;
  analysis.mask = options.mask;
  return develop(raw, output, params, analysis, [&](DevelopedRaw& developed, cv::Mat& picture) {
    const Status status = FinishWithCurves(developed, params, options.verbose, picture);
    if (!status.ok()) return status;
    // Drops the 16-bit picture, residual gain and histogram before the turn; the 8-bit picture is
    // all that is still needed.
    developed = DevelopedRaw();
    return RotateToNormal(picture, params);
  });
}

Status AutoISP(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const HdrRenderOptions& options) {
  AnalysisOptions analysis;
  analysis.autoAdjust = options.autoAdjust;
  // Only the exact value 1 skips the correction. Any other non-zero value still has its defects
  // corrected, though the Lab step treats it as needing no luminance denoising.
  analysis.correctDefects = options.preDenoised != 1;
  analysis.blackLevelFix = options.blackLevelFix;
  analysis.mask = options.mask;
  return develop(raw, output, params, analysis, [&](DevelopedRaw& developed, cv::Mat& picture) {
    const Status status = FinishWithToneMapping(developed, params, options.mask, picture);
    if (!status.ok()) return status;
    developed = DevelopedRaw();
    ColourFinish finish;
    // Points into the caller's options, which outlive the finish because it runs inside this call.
    finish.lut = &options.lut;
    finish.saturation = options.saturation;
    finish.mode = options.preDenoised;
    return FinishColour(picture, params, finish);
  });
}

}  // namespace rir::isp
