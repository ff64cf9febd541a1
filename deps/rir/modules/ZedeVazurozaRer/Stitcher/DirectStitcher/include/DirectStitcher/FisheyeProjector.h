// Fisheye projector and seam unwrapper of the offset calibration.
//
// `FisheyeProjector` maps equirectangular panorama pixels (or the pixels of a
// circular view) through a 3×3 rotation and the lens polynomial into one lens
// image of a lens offset record, and resamples a lens image into an
// equirectangular window. `SeamUnwrapper` renders the band of the panorama
// around the seam between the two lenses as one lens sees it.
//
// Panorama geometry, for an output of C columns: full width Wf = C / (longitude
// span / 360), full height Wf / 2; output pixel (i, j) is panorama pixel
// (r0 + i, c0 + j) with r0, c0 from the latitude and longitude lows; polar angle
// θ = row·π/(Hf − 1), azimuth φ = 2π − col·2π/Wf, direction
// v = (cos φ sin θ, sin φ sin θ, cos θ). The rotation turns v into the lens
// frame; a direction more than F + 10 degrees off the lens axis (F the lens
// type's half field of view) is not sampled.
//
// Every map operation cuts its rows into `threadCount` blocks of ceil(r / count)
// rows, one thread each, all joined before it returns.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "LensOffset/LensOffset.h"

namespace cor {

// The angle-to-radius table of a lens type: entry k is the lens polynomial at
// a(k) degrees, a(0) = 0, a(k + 1) = a(k) + step in float, while a(k) ≤
// float(fov / 2) + 20. The sum is formed in double and stored as float; with
// `squareInFloat` the square of the angle is formed in float first.
std::vector<float> buildLensRadiusTable(int lensType, float step, bool squareInFloat = false);

class FisheyeProjector {
 public:
  FisheyeProjector();
  ~FisheyeProjector();

  // Copies the record and writes offsetText from it.
  void setOffset(const LensOffset& offset);
  // Stores the text and parses it into the record: 0, or -1 when rejected.
  int setOffsetText(const std::string& text);
  void setThreadCount(int count);
  // Both store (min, max) of the two values.
  void setLatitudeRange(float a, float b);
  void setLongitudeRange(float a, float b);
  // Shares a 3×3 matrix; another depth is converted to single precision.
  void setRotation(const cv::Mat& rotation);

  // Fill a caller-allocated CV_32FC2 map with normalised lens positions
  // (x / W, y / H); pixels that see nothing of the lens stay (0, 0).
  void buildViewMap(cv::Mat& map, int lens);
  void buildEquirectMap(cv::Mat& map, int lens);
  // Fills the caller's 8-bit destination (size and type kept) from the lens
  // image, reading radii from the table (nearest entry of step `step`). A
  // source of another depth or channel count than 8-bit 1 or 3, or a
  // destination whose type differs from the source's, leaves dst at 0 and logs
  // an error.
  void remapToEquirect(const cv::Mat& src, cv::Mat& dst, int lens, const std::vector<float>& table,
                       const float& step);

  const std::string& offsetTextValue() const { return offsetText; }

 private:
  struct Lens;
  bool lensGeometry(int lens, Lens& out) const;
  bool rotationSet() const;

  std::string offsetText;
  LensOffset offset;
  int threadCount = 8;
  float latitudeLow = 0.0f, latitudeHigh = 0.0f;
  float longitudeLow = 0.0f, longitudeHigh = 0.0f;
  cv::Mat rotation;
};

class SeamUnwrapper {
 public:
  SeamUnwrapper();
  ~SeamUnwrapper();
  SeamUnwrapper& setOffset(const LensOffset& offset);

  // Replaces `band` by the seam band of a width × width/2 panorama as lens
  // `lens` sees it: trunc((90 − latitude)·width/180) rows from row
  // trunc(width·latitude/360), the source's type.
  void unwrapLens(const cv::Mat& src, cv::Mat& band, int lens, const std::vector<float>& table,
                  float step, int width, float latitude);
  // Both lenses' 56 × 1024 bands of single-channel sources, as float, blurred
  // (11 × 11, σ 5). Lens 0 of a camera of type 5 is read mirrored (from a
  // copy; the caller's image is not changed).
  void unwrapBothLenses(const std::vector<cv::Mat>& images, cv::Mat& band0, cv::Mat& band1,
                        const std::vector<float>& table, float step);

 private:
  LensOffset offset;
};

// The rotation of lens `lens`'s band: I·Ry(pitch + 90)·Rz(yaw)·Rx(roll),
// then ·Rz(180) for lens 0, then ·Ry(90). Row-major, single precision.
cv::Mat seamBandRotation(float roll, float pitch, float yaw, int lens);

}  // namespace cor
