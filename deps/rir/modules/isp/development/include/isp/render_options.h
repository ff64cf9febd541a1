// The options of raw development with local finishing: the tone-mapping
// chain of AutoISP and the night and HDR stack renderers take this record.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "isp/lut3d.h"

namespace rir {

struct HdrRenderOptions {
  // Lens-shading gain map, automatic exposure and automatic white balance
  // on the raw before development.
  bool autoAdjust = false;
  // Highest effective ISO the stack renderers' exposure may reach.
  int32_t maxIso = 2400;
  // From the camera's ISO to the effective ISO of the image given (stack
  // renderers).
  float isoScale = 1.0f;
  // 1: the raw was already denoised (defect correction skipped, the Lab
  // step's clean-raw mode); not 0: no luminance denoising in the Lab step.
  int32_t preDenoised = 0;
  // Step log lines and timings (stack renderers).
  bool verbose = false;
  // Vibrance amount used when `lut` is empty.
  int32_t saturation = 30;
  // The residual black-level fix after demosaicing.
  bool blackLevelFix = false;
  // 8-bit one-channel mask of the histogram, the black-level fix and the
  // tone mapping; empty = the whole picture.
  cv::Mat mask;
  // Colour table applied instead of `saturation` when not empty.
  LUT3d<uint8_t> lut;
};

}  // namespace rir
