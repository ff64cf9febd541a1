// Raw (DNG) pictures and photo groups.
//
// DngUtility: the colour picture of a DNG read by our DNG reader (which
// decides, as for the exports) and developed through LibRaw, its
// side-by-side form for dual-lens photos, the converted DNG as a media frame,
// the DNG read through our own reader (rir::Dng) as a rendered picture or as
// its mosaic, the simple development of the isp library, the AI raw
// development, and the lens mask and lens type of a raw's offset text at a
// given size.
//
// HDRFileProcessor: the photo groups of the footage library turned into one
// picture: HDR brackets (JPEGs through the bracket merger, DNGs through the
// raw bracket sum) and night bursts (nine JPEGs through the night photo
// merger, DNGs through the night raw stacker), for previews as RGB24 frames or
// BGR pictures, and for export as the first file's rir::Dng holding the
// merged or stacked raw.
//
// Paths are in the local 8-bit encoding. Failures return false, an empty
// picture, a null pointer or a non-zero code with an E line (the
// too-much-movement warning at W); nothing throws, and no call keeps state,
// so several may run at once on different threads.
#pragma once

#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

struct AVFrame;

namespace rir {
class Dng;
struct DngImageParams;
}  // namespace rir

namespace atelier {

class DngUtility {
 public:
  // The developed picture, 8-bit RGB (camera white balance, brightness 2,
  // no automatic brightening), with the decoder's width and height (either
  // may be null); false with an E line when our DNG reader refuses the file,
  // and on any decoder failure.
  static bool loadDngFileAsRGB(const std::string& path, cv::Mat& rgb, int* width = nullptr,
                               int* height = nullptr);
  // loadDngFileAsRGB with two stacked lens images put side by side (decided
  // on the raw as stored, see below); the width and height reported are
  // those of the result.
  static bool loadDngFileSideBySide(const std::string& path, cv::Mat& rgb, int* width = nullptr,
                                    int* height = nullptr);
  // A picture with more rows than columns holds two lens images one above
  // the other: the upper one goes left, the lower one right. Any other
  // picture comes back as it is (a header copy).
  static cv::Mat stackedToSideBySide(const cv::Mat& image);
  // The same for a development turned upright by a DNG record's orientation:
  // after a turn that swaps width and height a picture higher than wide came
  // from a raw wider than high, which holds no stacked lenses, and comes
  // back as it is.
  static cv::Mat stackedToSideBySide(const cv::Mat& image, int32_t recordOrientation);
  // The DNG read by our reader into `negative` (replaced by a new one; it
  // stays with the caller whatever the result). Mode 1: the rendered
  // picture, 8-bit BGR (loadDngFileAsRGB's development); other modes: the
  // raw as the file stores it (a one-plane mosaic for a Bayer DNG). The
  // picture's width and height are reported. 0, the reader's code (100006
  // not a DNG, 100009 unreadable) or the code of a DngException.
  static int32_t decodeDng(std::unique_ptr<rir::Dng>& negative, const std::string& path, cv::Mat& image,
                           int mode, int& width, int& height);
  // The side-by-side picture as an RGB24 frame (alignment 1); null with
  // "failed to load raw file." on failure.
  static std::shared_ptr<AVFrame> loadConvertedDngAsFrame(const std::string& path);
  // The raw of our reader developed by the isp library's simple
  // development (8-bit BGR, turned upright); empty when the file does not
  // read or the development fails.
  static cv::Mat loadDngAsSimpleRgb(const std::string& path);
  // The same development in the frame the file stores (not turned by its
  // orientation): the frame a camera's lens offset describes, which a
  // stitch takes.
  static cv::Mat loadDngAsStoredRgb(const std::string& path);
  // decodeDng's rendered picture (BGR) with its width and height; 0 on
  // success, the reader's code otherwise.
  static int readRawImage(const std::string& path, cv::Mat& image, int& width, int& height);
  // The AI raw development (neural raw denoise, colour table): 8-bit BGR.
  // A missing model or table file gives an empty picture and one W line
  // naming it; the pipeline's failure is logged (E) with an empty picture.
  // Turned upright by the file's orientation, or with `upright` false in the
  // frame the file stores.
  static cv::Mat processAiRaw(const std::string& path, const std::string& lutPath, const std::string& modelPath,
                              bool upright = true);
  // The lens mask (CV_8UC1, 1 inside a lens circle) of the record's offset
  // text rescaled to width x height (when the aspect ratios agree); empty
  // for an empty text or one that does not parse.
  static cv::Mat lensMaskForSize(const rir::DngImageParams& params, int width, int height);
  // The lens type of lens 0 of that rescaled text; -1 for an empty text or
  // one that does not parse.
  static int32_t lensTypeForSize(const rir::DngImageParams& params, int width, int height);
  // A layout code and four per-position values (the head of a parameter
  // record: bayerPattern and blackLevel) to the red, green and blue values:
  // each the value at the first position of that colour, 0 when none has it
  // (an unknown layout reads as red everywhere).
  static std::array<float, 3> cfaValuesToRgb(int32_t layoutCode, const float values[4]);
};

class HDRFileProcessor {
 public:
  // One picture per readable file in list order: the raw mosaic of a DNG,
  // the BGR picture of any other file. An unreadable file is skipped with
  // "failed to read one of HDR sequence"; the first such file and its cause
  // go to *failure (when given and still empty).
  static std::vector<cv::Mat> readImageSequence(const QStringList& paths, std::string* failure = nullptr);

  // HDR brackets into one RGB24 frame; null on failure. Too much movement
  // (alignment error above 8 pixels, or a common crop narrower than 95 %)
  // writes 1 to *errorCode (when not null) and keeps the picture uncropped;
  // a crop between 95 and 99 % is cut out and scaled back to full size.
  // A bracket that does not read is left out of the merge and named, with
  // its cause, in *failure (when given).
  static std::shared_ptr<AVFrame> processHDRSequence(const QStringList& paths, int* errorCode,
                                                     std::string* failure = nullptr);
  // DNG brackets merged by the raw bracket sum and developed: 8-bit BGR,
  // side by side; empty for fewer than three readable brackets. Turned
  // upright by the files' orientation; with `upright` false in the frame the
  // files store (their lens offset's frame, which a stitch takes). The
  // first bracket that does not read is named with its cause in *failure
  // (when given and still empty).
  static cv::Mat mergeRawBracketsForPreview(const QStringList& paths, bool upright = true,
                                            std::string* failure = nullptr);
  // The first file's rir::Dng holding the merged raw (the first file's white
  // balance); null with an E line for fewer than three readable brackets or
  // a failing merge.
  static std::shared_ptr<rir::Dng> mergeRawBracketsForExport(const QStringList& paths);

  // A night burst into one RGB24 frame: nine JPEGs through the night photo
  // merger (the last one first), DNGs through the raw stacker; null on
  // failure ("super night processor failed: " and the merger's status). A
  // frame that does not read is named, with its cause, in *failure.
  static std::shared_ptr<AVFrame> processSuperNightSequence(const QStringList& paths,
                                                            std::string* failure = nullptr);
  // Every DNG but the last stacked and developed: 8-bit BGR, side by side;
  // empty when a file does not read or a stacking step fails. `upright` as
  // for mergeRawBracketsForPreview.
  static cv::Mat processSuperNightRawStackingForPreview(const QStringList& paths, bool upright = true);
  // The first file's rir::Dng holding the stacked raw of every file but the
  // last; null when a file does not read, a stacking step fails or nothing
  // was stacked.
  static std::shared_ptr<rir::Dng> processSuperNightRawStackingForExport(const QStringList& paths);
  // The raw of a wrapper developed by the night renderer (not side by side);
  // empty for null or a failing step.
  static cv::Mat renderStackedDngForPreview(const std::shared_ptr<rir::Dng>& dng);
};

}  // namespace atelier
