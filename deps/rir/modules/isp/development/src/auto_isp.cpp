// The two automatic development chains.
#include "isp/development.h"
#include "isp/geometry.h"

namespace rir::isp {

Status AutoISP(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const AutoIspParams& options) {
  AnalysisOptions analysis;
  analysis.autoAdjust = options.autoAdjust;
  analysis.correctDefects = true;
  analysis.blackLevelFix = true;
  analysis.mask = options.mask;
  DevelopedRaw developed;
  Status status = AnalyseRaw(raw, params, analysis, developed);
  if (!status.ok()) return status;
  cv::Mat picture;
  status = FinishWithCurves(developed, params, options.verbose, picture);
  if (!status.ok()) return status;
  developed = DevelopedRaw();
  status = RotateToNormal(picture, params.orientation);
  if (!status.ok()) return status;
  picture.copyTo(output);
  return Status(kOk);
}

Status AutoISP(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const HdrRenderOptions& options) {
  AnalysisOptions analysis;
  analysis.autoAdjust = options.autoAdjust;
  analysis.correctDefects = options.preDenoised != 1;
  analysis.blackLevelFix = options.blackLevelFix;
  analysis.mask = options.mask;
  DevelopedRaw developed;
  Status status = AnalyseRaw(raw, params, analysis, developed);
  if (!status.ok()) return status;
  cv::Mat picture;
  status = FinishWithToneMapping(developed, params, options.mask, picture);
  if (!status.ok()) return status;
  developed = DevelopedRaw();
  ColourFinish finish;
  finish.lut = &options.lut;
  finish.saturation = options.saturation;
  finish.mode = options.preDenoised;
  status = FinishColour(picture, params, finish);
  if (!status.ok()) return status;
  picture.copyTo(output);
  return Status(kOk);
}

}  // namespace rir::isp
