// The negative: what a DNG file holds for us. The tags of IFD 0 and of the
// raw IFD in one map (the raw IFD's win; the tags that describe the file's
// layout are left out, the writer makes them anew), the Exif IFD, and the
// raw image as read (three planes in the file's RGB order).
// The GPS IFD is kept as it was read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tiff.h"

namespace rir {

namespace tag {
enum : uint16_t {
  kNewSubFileType = 254, kImageWidth = 256, kImageLength = 257, kBitsPerSample = 258,
  kCompression = 259, kPhotometric = 262, kStripOffsets = 273, kOrientation = 274,
  kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279, kPlanarConfiguration = 284,
  kTileWidth = 322, kTileLength = 323, kTileOffsets = 324, kTileByteCounts = 325, kSubIfds = 330,
  kSampleFormat = 339, kCfaRepeatPatternDim = 33421, kCfaPattern = 33422, kExposureTime = 33434,
  kFNumber = 33437, kExifIfd = 34665, kGpsIfd = 34853, kIsoSpeedRatings = 34855,
  kShutterSpeedValue = 37377, kApertureValue = 37378, kUserComment = 37510, kInteropIfd = 40965,
  kDngVersion = 50706, kDngBackwardVersion = 50707, kCfaPlaneColor = 50710,
  kBlackLevelRepeatDim = 50713, kBlackLevel = 50714, kWhiteLevel = 50717,
  kDefaultCropOrigin = 50719, kDefaultCropSize = 50720, kColorMatrix1 = 50721,
  kColorMatrix2 = 50722, kAsShotNeutral = 50728, kCalibrationIlluminant1 = 50778,
  kCalibrationIlluminant2 = 50779, kActiveArea = 50829, kMaskedAreas = 50830,
  kRawImageDigest = 50972, kOpcodeList1 = 51008, kOpcodeList2 = 51009, kOpcodeList3 = 51022,
  kOriginalDefaultFinalSize = 51089, kOriginalBestQualityFinalSize = 51090,
  kOriginalDefaultCropSize = 51091, kNewRawImageDigest = 51111, kImageDescription = 270,
  kBlackLevelDeltaH = 50715, kBlackLevelDeltaV = 50716, kRowInterleaveFactor = 50975,
};
}  // namespace tag

// One GainMap opcode of an opcode list (DNG 1.3).
struct GainMapOpcode {
  uint32_t top = 0, left = 0;
  uint32_t rows = 0, cols = 0, planes = 0;  // map points and planes
  std::vector<float> gains;                 // rows × cols × planes
};

class DngNegative {
 public:
  // Parses a whole file; throws DngException (kDngErrorBadFormat for a TIFF
  // that is no DNG, kDngErrorReadFile for anything damaged or unsupported).
  static std::unique_ptr<DngNegative> Parse(const uint8_t* data, size_t size);

  // Writes the whole DNG file's bytes.
  std::vector<uint8_t> Serialize() const;

  // The gain maps of opcode list 2, in list order; other opcodes skipped.
  std::vector<GainMapOpcode> GainMaps() const;

  const tiff::Entry* find(uint16_t t) const;
  const tiff::Entry* findExif(uint16_t t) const;

  tiff::Tags main;
  tiff::Tags exif;
  tiff::Tags gps;  // the GPS IFD, written back as it was
  cv::Mat raw;
  int32_t pixelType = 0;    // DNG pixel type: 1 8-bit, 3 16-bit, 4 32-bit, 8 16-bit signed, 11 float
  uint32_t photometric = 0;  // 32803 CFA, 34892 linear raw, ...
  uint32_t bitsPerSample = 16;
};

// MD5 of a raw image as DNG's NewRawImageDigest defines it: row-scan order,
// samples zero-padded to 16 bits (32 beyond 16), little-endian.
std::array<uint8_t, 16> RawImageDigest(const cv::Mat& raw);

}  // namespace rir
