/*
 * Runs one DNG through a chain of stages, where a failing stage returns at once with its own code.
 * A single 16-bit mosaic passes from defect correction to the denoiser and the renderer, while the
 * parameters read with it supply the black levels, the colour layout and the lens text. The small
 * mapping functions turn those parameters into the denoiser's and the renderer's settings. The
 * picture is built in a local image and handed to the caller as the last step.
 */
#include "fcp/algo_ai_raw.h"

#include <exception>
#include <vector>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "bva/denoiser/raw_denoiser.h"
#include "isp/defect_pixel_correction.h"
#include "isp/lut3d.h"
#include "isp/raw_types.h"
#include "llog/llog.h"
#include "rir/dng.h"
#include "rir/hdr_plus.h"

namespace fcp {

namespace {

// The description stays as constructed, so callers tell failures apart by the code alone and the
// reason goes to the log.
std::shared_ptr<cor::Error> Fail(int32_t code) {
  auto e = std::make_shared<cor::Error>();
  e->code = code;
  e->domain = AlgoAIRaw::kErrorDomain;
  return e;
}

// A refused precondition: the check's text and message at E.
std::shared_ptr<cor::Error> Refuse(const char* check, const char* message, int32_t code) {
  LLOG(ERROR) << "Check failed: " << check << message;
  return Fail(code);
}

}  // namespace

int AlgoAIRaw::DenoiserBayerPattern(int32_t rawType) {
  switch (rawType) {
    case 0: return 2;
    case 1: return 0;
    case 2: return 1;
    case 3: return 3;
    // An unknown layout is not refused here; the denoiser then runs with the RGGB code.
    default: return 0;
  }
}

int AlgoAIRaw::DenoiserProcessType(int lensType) {
  if (lensType == 33 || (lensType >= 38 && lensType <= 42)) return 2;
  if (lensType == 34) return 1;
  return 0;
}

// The answer only sets blackLevelFix; the lens mask itself goes to the renderer for every lens
// type.
bool AlgoAIRaw::UsesLensMask(int lensType) { return lensType == 35; }

bva::denoiser::RawDenoiserConfig AlgoAIRaw::DenoiserConfig(const rir::DngImageParams& params, int lensType) {
  // Black level of the first 2 × 2 site, in raster order, of each colour.
  const uint32_t filter = rir::isp::FilterCodeFromRawType(params.bayerPattern);
  float colourBlack[3] = {0, 0, 0};
  bool found[3] = {false, false, false};
  for (int pos = 0; pos < 4; ++pos) {
    const int colour = static_cast<int>((filter >> (2 * pos)) & 3u);
    // Two bits per site, lowest first: 0 red, 1 green, 2 blue; 3 is skipped. For RGGB with levels
    // 10, 20, 30, 40 the sites read 0, 1, 1, 2, so green keeps 20 and ignores 30. A colour that
    // never appears keeps level 0.
    if (colour < 3 && !found[colour]) {
      found[colour] = true;
      colourBlack[colour] = params.blackLevel[pos];
    }
  }
  bva::denoiser::RawDenoiserConfig config;
  config.bayerPattern = DenoiserBayerPattern(params.bayerPattern);
  config.processType = DenoiserProcessType(lensType);
  const float black[4] = {colourBlack[0], colourBlack[1], colourBlack[1], colourBlack[2]};
  for (int i = 0; i < 4; ++i) {
    config.blackLevel[i] = black[i];
    config.whiteLevel[i] = params.whiteLevel;
  }
  return config;
}

rir::HdrRenderOptions AlgoAIRaw::RenderOptions(bool verbose, int lensType, const cv::Mat& lensMask) {
  rir::HdrRenderOptions options;
  options.autoAdjust = false;
  options.maxIso = 6400;
  options.isoScale = 0.01f;
  options.preDenoised = 1;
  options.verbose = verbose;
  options.saturation = 0;
  options.blackLevelFix = UsesLensMask(lensType);
  // Assigning a cv::Mat shares its pixels, so a later write into the caller's mask would show in
  // the options.
  options.mask = lensMask;
  return options;
}

std::shared_ptr<cor::Error> AlgoAIRaw::StartAIRaw(const std::string& inputDNGUrl,
                                                  std::shared_ptr<AIRawParam> aiRawParam, cv::Mat& outJpgImg,
                                                  const std::string& outputDNGUrl) {
  cv::Mat raw;
  return StartAIRaw(inputDNGUrl, std::move(aiRawParam), outJpgImg, raw, outputDNGUrl);
}

std::shared_ptr<cor::Error> AlgoAIRaw::StartAIRaw(const std::string& inputDNGUrl,
                                                  std::shared_ptr<AIRawParam> aiRawParam, cv::Mat& outJpgImg,
                                                  cv::Mat& outRaw, const std::string& outputDNGUrl) {
  if (inputDNGUrl.empty()) return Refuse("!inputDNGUrl.empty()", "inputDNGUrl empty", kReadFailed);
  // Must stay ahead of the two path checks, which dereference the pointer.
  if (aiRawParam == nullptr) return Refuse("aiRawParam != nullptr", " aiRawParam null", kDenoiseFailed);
  if (aiRawParam->mnnPath.empty()) return Refuse("ai_denoise", " raw mnn empty", kDenoiseFailed);
  if (aiRawParam->lutPath.empty()) return Refuse("!lut_file.empty()", " lut_file empty", kLutFailed);

  cor::PerformanceTrackingObj timer("StartAIRaw");
  try {
    rir::Dng dng;
    if (dng.Read(inputDNGUrl) != 0) {
      LLOG(VERBOSE) << "Error loading dng file " << inputDNGUrl;
      return Fail(kReadFailed);
    }
    cv::Mat raw = dng.GetRawImage();
    if (raw.empty() || raw.type() != CV_16UC1) {
      LLOG(VERBOSE) << "Error loading dng file " << inputDNGUrl << " (no 16-bit mosaic)";
      return Fail(kReadFailed);
    }
    rir::DngImageParams params = dng.GetImageParams();
    // The negated comparisons also refuse NaN, which a plain "at most 1e-7" test would let
    // through.
    if (params.iso <= 0 || !(params.exposureTime > 1e-7f) ||
        !(params.fNumber > 1e-7f) || params.offset.empty()) {
      LLOG(VERBOSE) << "Invalid DNG parameters! " << inputDNGUrl;
      return Fail(kBadParams);
    }
    // Changes only this local copy of the parameters; the Dng object written out later is not
    // touched.
    if (!aiRawParam->upright) params.orientation = 0;

    // The lens calibration at the raw's size.
    cor::LensOffset lens;
    // This first load serves to learn the size the calibration was made for; without listed sizes
    // the text is used unscaled.
    lens.SetOffset(params.offset);
    std::vector<int> widths, heights;
    lens.GetImageSizes(widths, heights);
    std::string scaled = params.offset;
    if (!widths.empty() && !heights.empty()) {
      cor::ScaleOffsetToSize(params.offset, scaled, widths[0], heights[0], raw.cols, raw.rows, raw.cols, raw.rows,
                             0.0f, 0.0f);
    }
    // The reload must come before the mask and lens type queries, which read this object's state.
    lens.SetOffset(scaled);
    cv::Mat lensMask;
    lens.MakeLensMask(lensMask);
    int lensType = 0;
    lens.GetLensType(lensType, 0);

    LLOG(INFO) << "try ai denoise.";
    bva::denoiser::RawDenoiserContext denoiser(aiRawParam->mnnPath, DenoiserConfig(params, lensType),
                                               bva::denoiser::RawDenoiserContext::kMnn);
    if (denoiser.GetStatus() != 0) {
      LLOG(VERBOSE) << "ai denoise failed";
      return Fail(kDenoiseFailed);
    }
    rir::isp::DefectPixelCorrection(raw, 3);
    if (denoiser.Denoise(raw, raw) != 0) {
      LLOG(VERBOSE) << "ai denoise failed";
      return Fail(kDenoiseFailed);
    }
    // A deep copy, made before the table and the renderer can fail, so the caller keeps the
    // denoised raw in those cases.
    raw.copyTo(outRaw);

    cv::Mat image(raw.rows, raw.cols, CV_8UC3);
    rir::HdrRenderOptions options = RenderOptions(aiRawParam->verbose, lensType, lensMask);
    if (options.lut.LoadFromFile(aiRawParam->lutPath).code != 0) {
      LLOG(VERBOSE) << "failed to load color lut file. ";
      return Fail(kLutFailed);
    }
    const rir::Status rendered = rir::HDR_Plus::RenderHDRImage(raw, params, image, options);
    if (rendered.code != 0) {
      LLOG(VERBOSE) << "raw rendering failed: " << rendered.code;
      return Fail(kRenderFailed);
    }
    // The DNG is written once the picture is made: a failed run leaves none.
    if (!outputDNGUrl.empty()) {
      // Without this inner handler a throwing write would reach the outer one and be reported as
      // -6 instead of -4.
      try {
        dng.SetRawImage(raw);
        dng.Write(outputDNGUrl);
      } catch (const std::exception& e) {
        LLOG(VERBOSE) << "write dng file error";
        return Fail(kWriteFailed);
      }
    }
    outJpgImg = image;
  } catch (const std::exception& e) {
    LLOG(ERROR) << "AI raw failed: " << e.what();
    return Fail(kRenderFailed);
  }
  return nullptr;
}

}  // namespace fcp
