// Raw development: a 16-bit Bayer mosaic (CV_16UC1) with its DNG parameters
// into the finished 8-bit BGR photo.
//
//   AutoISP (curves)        analysis, automatic curves with the camera's
//                           colour matrix, upright turn
//   AutoISP (tone mapping)  analysis, local tone mapping, colour table or
//                           vibrance, Lab denoise / sharpening / local
//                           contrast, upright turn
//   SimpleRawToJpg          black level and white balance, Simple demosaic,
//                           Rec. 709 curve, upright turn (the quick look)
//
// The chains are built from the stages below, which the stack renderers call
// as well: AnalyseRaw, then a finish (FinishWithCurves / RenderCurves or
// FinishWithToneMapping), then FinishColour for the local finish. Every
// stage returns the status of its first failing step; a chain stops there
// and returns it. The chains write the caller's output only after their last
// step succeeded, so a failed call leaves it as it was.
//
// AnalyseRaw corrects defect photosites in the caller's raw, in place (its
// samples change even though it is passed as an input array); two calls must
// therefore not share one raw. Nothing else is kept or shared: calls on
// different images may run at the same time.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "isp/histogram.h"
#include "isp/render_options.h"
#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::isp {

// Options of the curve chain.
struct AutoIspParams {
  // Gain map, automatic exposure and automatic white balance first.
  bool autoAdjust = false;
  // 8-bit mask of the black-level fix and the histogram; empty = everything.
  cv::Mat mask;
  // Logs "exp: " with the chosen exposure value (I).
  bool verbose = false;
};

// ---- stages ------------------------------------------------------------------

// What the analysis hands to a finish.
struct DevelopedRaw {
  cv::Mat colour;           // CV_16UC3 BGR of the raw's size, highlights recovered
  cv::Mat residualGain;     // square root of the gain map's common part; empty without a map
  Histogram histogram;      // greens of the processed raw, bins of 2 over 0..range
  float gains[3] = {1, 1, 1};  // neutral values used (red, green, blue)
  uint16_t range = 0;       // white level − green black level
  float sceneBrightness = 0;  // ISO · exposure time / f-number², 0 when one is unknown
};

struct AnalysisOptions {
  bool autoAdjust = false;
  bool correctDefects = true;  // strength 3, in the caller's raw
  bool blackLevelFix = false;  // BgrBlackLevelFix with fraction 1e-4
  cv::Mat mask;                // of the black-level fix and the histogram
};

// The largest sample after black subtraction: trunc(white level − black level
// of the first green position). −10 when that is not within 1..65535 (a
// white level at or below the black level, or beyond 16 bits).
Status DevelopmentRange(const DngImageParams& params, uint16_t& range);
float SceneBrightness(const DngImageParams& params);
// The histogram's sampling step for an image of `rows` rows: rows / 2000 · 2
// + 2 (2 under 2000 rows, 4 under 4000, ...). Even, so the grid stays on
// one position of the 2 × 2 cell.
int32_t DevelopmentHistogramStep(int32_t rows);

// Checks (not a host matrix: "invalid data type", −3; empty or not CV_16UC1:
// "invalid input", −10), defect correction, the gains (the record's neutral
// values, or the automatic estimate: RawGainMap, which gives −5 for a record
// without a gain map, RawAutoExposure with 0.0002, RawAutoWhiteBalancing),
// RawProcess, RCD demosaic, the optional black-level fix, highlight recovery
// at the range and the green histogram (step rows / 2000 · 2 + 2, from the
// first row's green column).
Status AnalyseRaw(cv::InputArray raw, const DngImageParams& params, const AnalysisOptions& options,
                  DevelopedRaw& developed);

// One rendering through the gain and tone curves of (ev, strength,
// contrast), the Rec. 709 table of the range, `matrix` (3 × 3, BGR order,
// row-major) and the residual gain, into `rendering` (CV_8UC3).
Status RenderCurves(const DevelopedRaw& developed, const float matrix[9], float ev, float strength,
                    float contrast, cv::Mat& rendering);
// The curve finish: AutoCurveParams (weight 0.02), then RenderCurves with the
// camera-to-sRGB matrix of the record's colour data.
Status FinishWithCurves(const DevelopedRaw& developed, const DngImageParams& params, bool verbose,
                        cv::Mat& rendering);
// The tone-mapping finish: LocalToneMapping into `rendering`; its failure
// ends the chain.
Status FinishWithToneMapping(const DevelopedRaw& developed, const DngImageParams& params, const cv::Mat& mask,
                             cv::Mat& rendering);

struct ColourFinish {
  const LUT3d<uint8_t>* lut = nullptr;  // applied when given and not empty
  int32_t saturation = 30;              // vibrance otherwise
  float luminance = 0.0f;               // the Lab step's strengths
  float chroma = 5.0f;
  float sharpening = 0.8f;
  float localContrast = 0.2f;
  int32_t mode = 0;
};
// Colour table or vibrance, LabProcess between BGR and Lab, and the upright
// turn of the record's orientation code, on an 8-bit BGR image in place.
// After a failure the image may hold the colour step's result: the chains
// pass their own working picture.
Status FinishColour(cv::Mat& image, const DngImageParams& params, const ColourFinish& finish);

// ---- chains ------------------------------------------------------------------

// Defect correction, black-level fix, highlight recovery, automatic curves.
// output: CV_8UC3 BGR of the raw's size after the turn.
Status AutoISP(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const AutoIspParams& options);
// Defect correction unless preDenoised is 1, the black-level fix when asked,
// local tone mapping, options.lut or vibrance, LabProcess (luminance 0,
// chroma 5, sharpening 0.8, local contrast 0.2, mode preDenoised). maxIso,
// isoScale and verbose are not read here.
Status AutoISP(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params,
               const HdrRenderOptions& options);

// The quick look: RawProcess with the record's neutral values, Simple
// demosaic at the white level, neutral curves and the Rec. 709 table, the
// upright turn. Not a host matrix: "not implemented", −2. An empty output is
// first allocated as CV_8UC3 of the raw's size; then a raw that is not
// CV_16UC1 or an output that is not CV_8UC3 of the raw's rows and columns
// gives "invalid input/output, consider initialization. ", −10. After that
// every step's status is returned, and the output receives the picture only
// once the last step succeeded. The raw is never changed.
Status SimpleRawToJpg(cv::InputArray raw, cv::OutputArray output, const DngImageParams& params);

}  // namespace rir::isp
