// rir::superNight: one night photo from a burst of nine 8-bit BGR frames of
// one size (even width and height).
//
// Frames 1 .. 8 are denoised into one image around frame 1 by the
// multi-frame denoiser; a copy of it is lifted towards level 90, its chroma
// smoothed and its luma DCT-denoised; the untouched frame 0, the denoised
// image and its lifted copy are merged as three exposures by the bracket
// merger and the result is given local contrast (clarity 50).
//
//   rir::superNight night;            // compute type cpu
//   rir::Status s = night.run(frames, photo);
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/status.h"

namespace rir {

class superNight {
 public:
  // 0 with the photo in `output`. -10 for a frame count other than 9 (logged;
  // frames and output untouched); the denoiser's open status; the first
  // failing stage's status (denoise, DCT, merge, clarity), the output
  // untouched unless the merge has run; -5 when `cancel_` is found set after
  // the lift and chroma steps, the DCT step or the merge; -4 for an exception
  // (odd sizes among them), with its text. The caller's list is left with
  // the eight frames the denoiser took and released (empty matrices).
  Status run(std::vector<cv::Mat>& frames, cv::Mat& output);
  // The same; exceptions pass through.
  Status runImpl(std::vector<cv::Mat>& frames, cv::Mat& output);

  // The denoiser's list from the nine frames: returns a deep copy of frame 0
  // and leaves frames 1, 8, 2, 3, 4, 5, 6, 7 (in that order) in `frames`.
  static cv::Mat takeExposureFrames(std::vector<cv::Mat>& frames);
  // Every byte through the lift table of the image's mean; returns the
  // exponent (0.5 .. 0.8) that takes the mean towards 90.
  static float liftBrightness(cv::Mat& image);
  // The lift table of exponent p: min((int)(255 (j / 255)^p), (int)(2 j / p)).
  static void liftTable(float p, int table[256]);
  // The exponent for an image mean m (clamped to 0.5 .. 0.8).
  static float liftExponent(float mean);
  // U and V smoothed at a quarter of the size by the self-guided filter; Y
  // kept. Throws OpenCV's error for odd sizes.
  static void smoothChroma(cv::Mat& image);

  bool cancel_ = false;
  int32_t computeType_ = kComputeCpu;
};

}  // namespace rir
