// One raw night burst: 16-bit Bayer frames fed one at a time into an online
// stack (colour form), then either developed into the finished 8-bit photo
// or handed back as a stacked 16-bit mosaic.
//
//   HDR_Plus night(options);             // maxIso 3200 for night groups
//   for (frame, params) night.AddImage(frame, params);
//   night.Render(photo);                 // or night.GetStackedRaw(raw)
//
// The first frame's parameters serve the whole burst. Its lens offset text
// sets the effective-ISO factor (1.7 for lens types 35 and 45, 2.3 for the
// others, the options' value without a text), and lens types 41 and 42
// develop with the identity colour matrix. Rendering n frames divides the
// factor by n: a stack is as noisy as a lower ISO.
//
// RenderHDRImage develops any 16-bit raw: the development analysis (defect
// correction, white balance, RCD, highlights, green histogram), an exposure
// capped at maxIso, three curve renditions at low, middle and high offsets
// fused by the bracket merger's equalising tone map, then colour, Lab
// denoise with strengths from the effective ISO, sharpening and the upright
// turn.
//
// Every operation returns the first failing status of the stack, the
// re-mosaic or the development; Render and GetStackedRaw before any frame
// (or after the result was taken) give -11; an exception inside becomes -4
// with its text. One object serves one burst and one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"
#include "isp/render_options.h"
#include "rir/dng_image_params.h"
#include "rir/stacking_online.h"
#include "rir/status.h"

namespace rir {

class HDR_Plus {
 public:
  explicit HDR_Plus(HdrRenderOptions options);
  ~HDR_Plus();

  // frame: CV_16UC1 mosaic, changed in place by the stack. The parameters
  // of the second and later frames are not used.
  Status AddImage(cv::OutputArray frame, const DngImageParams& params);
  // Reads the first frame's offset text into the lens record and the
  // options' ISO factor.
  void ParseOffset();
  // The developed stack: 8-bit BGR.
  Status Render(cv::Mat& output);
  // The stack re-mosaiced: CV_16UC1.
  Status GetStackedRaw(cv::Mat& output);

  // The development chain (stateless). The raw (CV_16UC1) is changed in
  // place by the defect correction; the output is written only on success.
  static Status RenderHDRImage(cv::Mat& raw, const DngImageParams& params, cv::Mat& output,
                               HdrRenderOptions options);

  // The chain's fusion of its three renderings (low, middle, high): the
  // bracket merger with its equalising tone map at half the size, no
  // alignment, the brackets' range matched. Anything but the merger's
  // success gives "HDR failed" and -1.
  static Status FuseRenderings(const std::vector<cv::Mat>& renderings, cv::Mat& output);

  // The exposure rules of the chain, for a given ev, ISO and options.
  struct Exposure {
    float ev = 0;            // after the maxIso cap
    float effectiveIso = 0;  // 2^ev x ISO x isoScale
    float offsets[3] = {0, 0, 0};  // low, middle, high
  };
  static Exposure ChooseExposure(float ev, float strength, uint32_t iso, float isoScale, int32_t maxIso);
  // Lab denoise strengths of an effective ISO: luminance, chroma.
  static void DenoiseStrengths(float effectiveIso, float& luminance, float& chroma);

  const HdrRenderOptions& options() const { return options_; }
  const DngImageParams* params() const { return params_.get(); }
  int32_t frameCount() const { return frameCount_; }

 private:
  Status takeStack(cv::Mat& raw);

  std::shared_ptr<DngImageParams> params_;
  std::shared_ptr<StackingOnline> stacker_;
  HdrRenderOptions options_;
  cor::LensOffset lensOffset_;
  int32_t frameCount_ = 1;
};

}  // namespace rir
