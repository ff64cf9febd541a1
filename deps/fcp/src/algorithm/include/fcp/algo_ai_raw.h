// The AI raw photo: one camera DNG becomes a finished 8-bit BGR image.
//
// StartAIRaw reads the DNG and its parameters, rescales the lens offset to
// the raw's size and builds the lens mask, corrects defect pixels, denoises
// the raw with the neural raw denoiser (engine kind 1), loads the colour
// table file, renders the raw with rir::HDR_Plus::RenderHDRImage (the table
// applied last) and only then, optionally, writes the denoised raw as a DNG:
// a run that fails leaves no DNG.
//
// Result: an empty pointer on success, otherwise a cor::Error with an empty
// description and the domain "com.corvana.fcp":
//   -1 the DNG cannot be read, holds no 16-bit one-channel mosaic, or the
//      input path is empty
//   -2 the DNG's parameters are unusable (ISO 0, exposure time or f-number
//      at most 1e-7, no lens offset text)
//   -3 the denoiser failed (no usable denoiser, a null parameter record or
//      an empty model path)
//   -4 the output DNG cannot be written
//   -5 the colour table cannot be loaded (or its path is empty)
//   -6 the renderer failed
// On every failure the output image is left as passed. The full form's raw
// output receives the corrected, denoised raw once the denoiser succeeded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "av_toolbox/error.h"
#include "bva/denoiser/raw_denoiser_description.h"
#include "isp/render_options.h"
#include "rir/dng_image_params.h"

namespace fcp {

class AlgoAIRaw {
 public:
  struct AIRawParam {
    std::string mnnPath;  // the raw denoiser model
    std::string lutPath;  // the colour table file
    bool verbose = false;  // the renderer's step logs
    // The picture turned upright by the DNG's orientation; false: in the
    // frame the DNG stores (its lens offset's frame).
    bool upright = true;
  };

  static constexpr const char* kErrorDomain = "com.corvana.fcp";
  enum Code : int32_t {
    kReadFailed = -1,
    kBadParams = -2,
    kDenoiseFailed = -3,
    kWriteFailed = -4,
    kLutFailed = -5,
    kRenderFailed = -6,
  };

  static std::shared_ptr<cor::Error> StartAIRaw(const std::string& inputDNGUrl,
                                                std::shared_ptr<AIRawParam> aiRawParam, cv::Mat& outJpgImg,
                                                const std::string& outputDNGUrl);
  // outRaw: the corrected and denoised raw, CV_16UC1 of the raw's size.
  static std::shared_ptr<cor::Error> StartAIRaw(const std::string& inputDNGUrl,
                                                std::shared_ptr<AIRawParam> aiRawParam, cv::Mat& outJpgImg,
                                                cv::Mat& outRaw, const std::string& outputDNGUrl);

  // Raw type (0 GRBG, 1 RGGB, 2 BGGR, 3 GBRG) to the denoiser's CFA code
  // (0 RGGB, 1 BGGR, 2 GRBG, 3 GBRG); 0 for any other.
  static int DenoiserBayerPattern(int32_t rawType);
  // Lens type to the denoise variant: 33 and 38..42 panorama (2), 34 wide
  // (1), any other Vellum (0).
  static int DenoiserProcessType(int lensType);
  // Lens type 35 develops inside its lens mask.
  static bool UsesLensMask(int lensType);
  // The denoiser's configuration for a raw: the defaults with the CFA code,
  // the variant, the black level of the first site of each colour (red,
  // green, green, blue) and the white level four times.
  static bva::denoiser::RawDenoiserConfig DenoiserConfig(const rir::DngImageParams& params, int lensType);
  // The renderer's options of the pipeline (the table is set by the caller).
  static rir::HdrRenderOptions RenderOptions(bool verbose, int lensType, const cv::Mat& lensMask);
};

}  // namespace fcp
