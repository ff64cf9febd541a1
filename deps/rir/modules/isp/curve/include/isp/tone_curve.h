// The automatic exposure, lens shading and tone curves of raw development:
// exposure gain of a Bayer raw from its green histogram, the lens-shading
// gain map on raws and BGR images, the curve parameters (ev, strength,
// contrast) from a histogram, the gain and tone curves they give, and the
// application of curves and tables to 16-bit images.
//
// Status codes as in the rest of the raw pipeline: 0 success, −3 unsupported
// kind of array, −5 nothing usable to compute from (a histogram without
// counted samples, an empty gain map), −10 invalid input. Reasons go to the
// log at V; arithmetic is single-precision float, truncating where a value
// becomes an integer.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "isp/curve.h"
#include "rir/dng_image_params.h"
#include "rir/status.h"

namespace rir::isp {

// ---- automatic exposure --------------------------------------------------

// Scales a raw so that the level under which all but `share` of the greens
// lie reaches the white level (values at or below the black level stay);
// `out` is `params` with iso multiplied by the gain. A gain below 1.001
// copies the raw. −5 (destination and `out` untouched) without greens.
// Host matrices and UMat (through a host copy); source and destination may
// be one matrix.
Status RawAutoExposure(cv::InputArray src, cv::OutputArray dst, const DngImageParams& params,
                       DngImageParams& out, float share);
// The same tables with a gain of the caller's choosing, values below the
// black level included.
Status RawApplyGain(cv::InputArray src, cv::OutputArray dst, const DngImageParams& params, float gain);

// ---- lens-shading gain maps ------------------------------------------------

// The record's gain map (four planes stacked vertically, normalised so that
// its smallest gain is just above 1) on a CV_16UC1 raw, bilinear per 2 × 2
// block. An empty map copies the raw and gives −5; a map whose rows do not
// split into four planes gives −10.
Status RawGainMap(cv::InputArray src, cv::OutputArray dst, const DngImageParams& params);
// The map regrouped into blue, green and red planes on a CV_16UC3 image, in
// place, as stored (not normalised).
Status BgrGainMap(cv::InputOutputArray image, const DngImageParams& params);

// ---- curve parameters ----------------------------------------------------

// ev, strength and contrast of a histogram covering `range` values, for the
// scene exposure L (iso · time / f², 0 when unknown); share in percent of
// the samples clipped at either end. The outputs hold 0 after a failure;
// −5 for a histogram without samples or of a black image.
Status AutoCurveParams(const CurveLut<uint32_t>& hist, float sceneExposure, float range, float share, float& ev,
                       float& strength, float& contrast);
// 1 denoise iteration when the raw's ISO after the automatic exposure and
// `gain` exceeds 200, else 0; 1 and the failing step's status when the
// histogram or the curve parameters fail.
Status GetDenoiseIteration(cv::InputArray raw, const DngImageParams& params, float gain, int32_t& iterations,
                           cv::InputArray mask = cv::noArray());

// ---- curves ----------------------------------------------------------------

// Gain curve (2^ev, compressed by strength toward the top) and tone curve
// (the contrast S-curve about the histogram's mean encoded output, back in
// linear 0..1) over 0..trunc(range). A contrast beyond ±0.001 needs a
// histogram with counts: −5 otherwise, the curves untouched.
Status MakeCurve(const CurveLut<uint32_t>& hist, float range, CurveLut<float>& gain, CurveLut<float>& tone, float ev,
                 float strength, float contrast);

// Colour form: CV_16UC3 to CV_8UC3 through the mean gain of the three
// channels, an optional local gain map (CV_32FC1, stretched bilinearly), the
// 3 × 3 colour matrix (skipped when exactly the identity), the tone curve and
// the output table; with a luminance image (CV_32FC1, 0..255, the image's
// size) the toned colour is rescaled to that luma.
Status UseCurve(cv::InputArray src, cv::OutputArray dst, const float matrix[9], const CurveLut<float>& gain,
                const CurveLut<float>& tone, const CurveLut<uint8_t>& table, cv::InputArray gainMap = cv::noArray(),
                cv::InputArray luminance = cv::noArray());
// Grey form: CV_16UC1 to CV_8UC1; the mean of `planes` scales the gain when
// the list holds exactly three.
Status UseCurve(cv::InputArray src, cv::OutputArray dst, const CurveLut<float>& gain, const CurveLut<float>& tone,
                const CurveLut<uint8_t>& table, const std::vector<cv::Mat>& planes);
// Table forms: every element of a 16-bit image through the table into an
// image of `type` (8-bit, respectively 16-bit, with the source's channel
// count; any other type gives −10).
Status UseCurve(cv::InputArray src, cv::OutputArray dst, int type, const CurveLut<uint8_t>& table);
Status UseCurve(cv::InputArray src, cv::OutputArray dst, int type, const CurveLut<uint16_t>& table);

namespace curve {

Status RawAutoExposureCPU(const cv::Mat& src, cv::Mat& dst, const DngImageParams& params, DngImageParams& out,
                          float share);
Status RawGainMapCPU(const cv::Mat& src, cv::Mat& dst, const DngImageParams& params);
Status BgrGainMapCPU(cv::Mat& image, const DngImageParams& params);
// Blue, green and red planes of a gain map (the two green planes averaged);
// empty for an empty map.
std::vector<cv::Mat> GainMapToBgr(int32_t bayerPattern, const cv::Mat& gainMap);
// The brightness target of a mean exposure of Q stops.
float TargetFromEv(float q, float factor);
// Denoise iterations for a real ISO (the ISO table of GetDenoiseIteration).
int32_t DenoiseIterationsForIso(float realIso);
// The cubic Bezier through control points p[0..3] at s.
cv::Point2f BezierPoint(const cv::Point2f p[4], float s);

}  // namespace curve

}  // namespace rir::isp
