/*
 * Makes pictures of DNG files by three roads: LibRaw, the simple development of rir::isp, and the
 * AI raw network. The LibRaw road gives RGB bytes, which can then be rearranged from two stacked
 * halves to a side-by-side picture, copied into a frame or converted to BGR. Failures come back as
 * false, an empty matrix, a null frame or an error code. The last functions work on lens offsets
 * and sensor colour values without opening a file.
 */
#include "utilities/raw_image_utils.h"

#include <libraw/libraw.h>

#include <av_toolbox/frame_util.h>
#include <cstring>
#include <opencv2/imgproc.hpp>

#include <QFileInfo>

#include "LensOffset/LensOffset.h"
#include "LensOffset/OffsetConversions.h"
#include "fcp/algo_ai_raw.h"
#include "isp/curve.h"
#include "isp/development.h"
#include "isp/geometry.h"
#include "isp/raw_types.h"
#include "llog/llog.h"
#include "rir/dng.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace atelier {

namespace {

// loadDngFileAsRGB's development, with the record's orientation code.
bool DevelopWithLibRaw(const std::string& path, cv::Mat& rgb, int* width, int* height, int32_t* orientation) {
  // Our DNG reader decides what the file holds, as it does for the exports:
  // a file it refuses gives no picture, and LibRaw develops the plain DNG
  // our writer makes of what it read (LibRaw's own decoding of some valid
  // layouts, such as tiled raws, gives stripes).
  std::vector<uint8_t> bytes;
  {
    // Lives only in this block, so what it read is released before LibRaw starts; just the
    // rewritten bytes go on.
    rir::Dng dng;
    if (dng.Read(path) != 0) {
      LLOG(ERROR) << "the DNG reader does not read " << path << ": " << dng.GetReadError();
      return false;
    }
    try {
      if (orientation) *orientation = dng.GetImageParams().orientation;
      bytes = dng.WriteMemory();
    } catch (const rir::DngException& e) {
      LLOG(ERROR) << "the DNG reader cannot pass on " << path << ": " << e.reason();
      return false;
    }
  }
  // One decoder per call, released on every path; the bytes outlive it.
  auto raw = std::make_unique<LibRaw>();
  if (raw->open_buffer(bytes.data(), bytes.size()) != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "LibRaw: failed to open file: " << path;
    return false;
  }
  // These are the decoder's sizes before processing, written even if a later step fails; after a
  // quarter turn they can be the reverse of the picture's.
  if (width) *width = raw->imgdata.sizes.width;
  if (height) *height = raw->imgdata.sizes.height;
  if (raw->unpack() != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "LibRaw: failed to unpack: " << path;
    return false;
  }
  raw->imgdata.params.use_camera_wb = 1;
  // With the automatic brightening off, this fixed factor applies to every picture alike, whatever
  // its content.
  raw->imgdata.params.bright = 2.0f;
  raw->imgdata.params.no_auto_bright = 1;
  if (raw->dcraw_process() != LIBRAW_SUCCESS) {
    LLOG(ERROR) << "LibRaw: failed to process raw file: " << path;
    return false;
  }
  int error = 0;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
  // The matrix below has three 8-bit channels, so another layout is turned down; the image is
  // LibRaw's allocation and is freed on both ways out.
  if (!image || error != LIBRAW_SUCCESS || image->colors != 3 || image->bits != 8) {
    LLOG(ERROR) << "LibRaw: failed to make memory for image: " << path;
    if (image) LibRaw::dcraw_clear_mem(image);
    return false;
  }
  // Sized by the processed picture: a turn made while processing swaps the
  // decoder's width and height, and the bytes copied must fit the matrix.
  cv::Mat out = cv::Mat::zeros(image->height, image->width, CV_8UC3);
  // The smaller of the two sizes bounds the copy; pixels it does not reach stay black from the
  // zero fill.
  std::memcpy(out.data, image->data, std::min<size_t>(image->data_size, out.total() * out.elemSize()));
  LibRaw::dcraw_clear_mem(image);
  rgb = out;
  return true;
}

}  // namespace

bool DngUtility::loadDngFileAsRGB(const std::string& path, cv::Mat& rgb, int* width, int* height) {
  return DevelopWithLibRaw(path, rgb, width, height, nullptr);
}

// Codes 1, 3, 5 and 7 exchange width and height, so a tall picture may be a turned wide one; it is
// returned as it is rather than cut in half.
cv::Mat DngUtility::stackedToSideBySide(const cv::Mat& image, int32_t recordOrientation) {
  const int32_t turn = rir::isp::TurnCodeOfRecordOrientation(recordOrientation);
  const bool swapsSides = turn == 1 || turn == 3 || turn == 5 || turn == 7;
  return swapsSides ? image : stackedToSideBySide(image);
}

// A picture 100 wide and 200 high becomes 200 wide and 100 high: the top half goes to the left,
// the bottom half to x = 100. One that is not taller than wide is returned as it is, sharing its
// pixels. With an odd height such as 201 the last row is dropped and the last column stays black.
cv::Mat DngUtility::stackedToSideBySide(const cv::Mat& image) {
  const int rows = image.rows, cols = image.cols;
  if (rows <= cols) return image;
  const int half = rows / 2;
  cv::Mat out(half, rows, image.type());
  // Each half is half x cols; the lens images are square (cols == half).
  const int width = std::min(cols, half);
  // A new matrix holds undefined values, and halves narrower than they are high leave gaps.
  out.setTo(cv::Scalar::all(0));
  image(cv::Rect(0, 0, width, half)).copyTo(out(cv::Rect(0, 0, width, half)));
  image(cv::Rect(0, half, width, half)).copyTo(out(cv::Rect(half, 0, width, half)));
  return out;
}

bool DngUtility::loadDngFileSideBySide(const std::string& path, cv::Mat& rgb, int* width, int* height) {
  cv::Mat image;
  int32_t orientation = 0;
  if (!DevelopWithLibRaw(path, image, nullptr, nullptr, &orientation)) return false;
  rgb = stackedToSideBySide(image, orientation);
  if (width) *width = rgb.cols;
  if (height) *height = rgb.rows;
  return true;
}

std::shared_ptr<AVFrame> DngUtility::loadConvertedDngAsFrame(const std::string& path) {
  cv::Mat rgb;
  int width = 0, height = 0;
  std::shared_ptr<AVFrame> frame;
  if (loadDngFileSideBySide(path, rgb, &width, &height))
    frame = cor::NewVideoFrame(width, height, AV_PIX_FMT_RGB24, 1);
  if (!frame) {
    LLOG(ERROR) << "failed to load raw file.";
    return nullptr;
  }
  // Copied row by row, because a frame's line may be longer than its width * 3 bytes of pixels.
  for (int y = 0; y < height; ++y)
    std::memcpy(frame->data[0] + static_cast<size_t>(y) * frame->linesize[0], rgb.ptr(y),
                static_cast<size_t>(width) * 3);
  return frame;
}

// Returns 0 or an error code; width and height are set only on success. Mode 1 gives the developed
// picture in BGR, for which the file is read a second time, and another mode gives the raw image.
// negative is replaced at the start and stays with the caller even after an error.
int32_t DngUtility::decodeDng(std::unique_ptr<rir::Dng>& negative, const std::string& path, cv::Mat& image,
                              int mode, int& width, int& height) {
  negative = std::make_unique<rir::Dng>();
  try {
    const int32_t read = negative->Read(path);
    if (read != 0) return read;
    if (mode == 1) {
      cv::Mat rgb;
      if (!loadDngFileAsRGB(path, rgb)) return rir::kDngErrorReadFile;
      cv::cvtColor(rgb, image, cv::COLOR_RGB2BGR);
    } else {
      image = negative->GetRawImage();
    }
  } catch (const rir::DngException& e) {
    LLOG(ERROR) << "failed to decode " << path << ": " << e.reason();
    return e.code();
  }
  width = image.cols;
  height = image.rows;
  return 0;
}

namespace {

cv::Mat SimpleDevelopment(const std::string& path, bool upright) {
  auto dng = std::make_shared<rir::Dng>();
  if (dng->Read(path) != 0) return cv::Mat();
  cv::Mat result;
  try {
    const cv::Mat raw = dng->GetRawImage();
    rir::DngImageParams params = dng->GetImageParams();
    // params is a copy, so clearing the code here leaves the record itself unchanged.
    if (!upright) params.orientation = 0;
    // What a failed development left behind is dropped, so callers can tell failure by an empty
    // matrix.
    if (!rir::isp::SimpleRawToJpg(raw, result, params).ok()) result.release();
  } catch (const rir::DngException& e) {
    LLOG(ERROR) << "failed to develop " << path << ": " << e.reason();
    result.release();
  }
  return result;
}

}  // namespace

cv::Mat DngUtility::loadDngAsSimpleRgb(const std::string& path) { return SimpleDevelopment(path, true); }

cv::Mat DngUtility::loadDngAsStoredRgb(const std::string& path) { return SimpleDevelopment(path, false); }

// Gives the developed BGR picture, as mode 1 is passed, and lets the record go on return.
int DngUtility::readRawImage(const std::string& path, cv::Mat& image, int& width, int& height) {
  std::unique_ptr<rir::Dng> negative;
  return decodeDng(negative, path, image, 1, width, height);
}

cv::Mat DngUtility::processAiRaw(const std::string& path, const std::string& lutPath, const std::string& modelPath,
                                 bool upright) {
  // Nothing is downloaded or bundled: without the application folder's model
  // or colour table there is no enhanced picture.
  for (const std::string* file : {&modelPath, &lutPath}) {
    if (file->empty() || !QFileInfo(QString::fromLocal8Bit(file->c_str())).isFile()) {
      LLOG(WARNING) << "the AI raw file is missing: " << (file->empty() ? "(no path)" : *file) << "; " << path
                    << " is not enhanced";
      return cv::Mat();
    }
  }
  auto param = std::make_shared<fcp::AlgoAIRaw::AIRawParam>();
  param->mnnPath = modelPath;
  param->lutPath = lutPath;
  param->verbose = false;
  param->upright = upright;
  cv::Mat result;
  const std::shared_ptr<cor::Error> error = fcp::AlgoAIRaw::StartAIRaw(path, param, result, std::string());
  // A null pointer means success; after an error, whatever was written to result is not passed on.
  if (error) {
    LLOG(ERROR) << "AI raw failed on " << path << ": " << *error;
    return cv::Mat();
  }
  return result;
}

namespace {

// The record's offset text parsed and rescaled to width x height (when the
// aspect ratios agree); false for an empty text or one that does not parse.
bool OffsetForSize(const rir::DngImageParams& params, int width, int height, cor::LensOffset& lens) {
  if (params.offset.empty()) return false;
  cor::LensOffset original;
  if (original.SetOffset(params.offset) != 0) return false;
  std::vector<int> widths, heights;
  original.GetImageSizes(widths, heights);
  if (widths.empty() || heights.empty()) return false;
  std::string scaled;
  cor::ScaleOffsetToSize(params.offset, scaled, widths[0], heights[0], width, height, width, height, 0, 0);
  return lens.SetOffset(scaled) == 0;
}

}  // namespace

// An empty mask means that the record's offset could not be used.
cv::Mat DngUtility::lensMaskForSize(const rir::DngImageParams& params, int width, int height) {
  cor::LensOffset lens;
  cv::Mat mask;
  if (OffsetForSize(params, width, height, lens)) lens.MakeLensMask(mask);
  return mask;
}

int32_t DngUtility::lensTypeForSize(const rir::DngImageParams& params, int width, int height) {
  cor::LensOffset lens;
  int type = -1;
  // SetOffset reports success with 0, but GetLensType with 1; anything else becomes -1.
  if (!OffsetForSize(params, width, height, lens) || lens.GetLensType(type, 0) != 1) return -1;
  return type;
}

std::array<float, 3> DngUtility::cfaValuesToRgb(int32_t layoutCode, const float values[4]) {
  const uint32_t filter = rir::isp::FilterCodeFromRawType(layoutCode);
  return {rir::isp::CfaValue(0, filter, values), rir::isp::CfaValue(1, filter, values),
          rir::isp::CfaValue(2, filter, values)};
}

}  // namespace atelier
