// rir::Dng: one DNG "negative" (the raw mosaic of a file with its tags and
// Exif data) moved between files, OpenCV matrices and DngImageParams.
//
// Read takes camera DNGs with an uncompressed 8- or 16-bit raw (strips or
// tiles, either byte order, the raw in IFD 0 or a SubIFD); Write stores the
// current raw uncompressed as a DNG 1.4 file without a preview, keeping the
// tags of the file that was read. Lossless-JPEG camera DNGs are not read here.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "rir/dng_image_params.h"

namespace rir {

// Error numbers of the DNG layer.
enum DngError : int32_t {
  kDngErrorNone = 0,
  kDngErrorUnknown = 100000,  // any other failure
  kDngErrorBadFormat = 100006,  // TIFF without DNGVersion (or without a raw)
  kDngErrorReadFile = 100009,  // missing, unreadable, damaged or unsupported file
};

// What the DNG operations other than Read throw.
class DngException : public std::exception {
 public:
  DngException(int32_t code, std::string reason);
  int32_t code() const { return code_; }
  const std::string& reason() const { return reason_; }
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  int32_t code_;
  std::string reason_;
};

class DngNegative;

class Dng {
 public:
  Dng();
  // Calls Read and ignores its result.
  explicit Dng(const std::string& path);
  virtual ~Dng();
  Dng(const Dng&) = delete;
  Dng& operator=(const Dng&) = delete;

  // 0, kDngErrorBadFormat or kDngErrorReadFile (one E line "Error loading DNG
  // file:" + path). A failed Read keeps the negative read before.
  int32_t Read(const std::string& path);
  // The same for a file already in memory; `name` goes into the log line.
  int32_t ReadMemory(const uint8_t* data, size_t size, const std::string& name);
  // Why the last Read failed ("" after a successful one).
  const std::string& GetReadError() const { return readError; }
  // Writes the negative as an uncompressed DNG, aside and renamed when
  // complete; returns 0, throws DngException on failure.
  int32_t Write(const std::string& path);
  // The bytes Write stores; throws DngException on failure.
  std::vector<uint8_t> WriteMemory() const;

  // Every operation below throws DngException (kDngErrorUnknown) when no
  // Read has succeeded yet.

  // Copy of the raw: CV_8U, CV_16U, CV_16S or CV_32S with the image's
  // planes (three planes in BGR order); empty for other pixel types.
  cv::Mat GetRawImage() const;
  // Replaces the raw and its size facts (active area, default crop, the 1.4
  // original sizes); pattern, levels, profiles, Exif and opcode lists stay.
  void SetRawImage(const cv::Mat& raw);

  int32_t GetBayerPattern() const;
  void SetBayerPattern(int32_t code);
  DngImageParams GetImageParams() const;
  void SetImageParams(const DngImageParams& params);

  virtual std::array<float, 4> GetBlackLevel() const;
  virtual void SetBlackLevel(const float blackLevel[4]);
  virtual float GetWhiteLevel() const;
  virtual void SetWhiteLevel(float whiteLevel);

  // Fills the colour-matrix block of `block` (hasColorMatrix1 ..
  // colorTemperature2) from the file's colour matrices; other fields stay.
  void GetColorMatrix(DngImageParams& block) const;
  // Writes the block's slot 1 (and slot 2 when flagged) as ColorMatrix1/2.
  void SetColorMatrix(const DngImageParams& block);
  cv::Mat GetGainMap() const;
  void ClearOpcodeLists();

  std::string GetOffset() const;
  int32_t GetOrientation() const;
  void SetOrientation(int32_t code);
  std::array<float, 3> GetCameraNeutral() const;
  void SetCameraNeutral(const float neutral[3]);
  int32_t GetIso() const;
  void SetIso(int32_t iso);
  float GetExposureTime() const;
  void SetExposureTime(float seconds);
  float GetFNumber() const;
  void SetFNumber(float fNumber);
  bool IsLowIso() const;

 private:
  DngNegative& need() const;

  std::unique_ptr<DngNegative> negative;
  int32_t width = 0;
  int32_t height = 0;
  int32_t pixelType = 0;
  std::string readError;
};

}  // namespace rir
