// The lens offset record: the in-memory form of a camera offset text.
//
// An offset text is one line of "_"-separated tokens that tells, for every
// lens of a camera, where its image circle lies in the source image, how the
// lens is turned, its lens type, and (versions 2 and 3) its distortion. Token 0
// is the lens count; the last token is the version word (version in bits 16
// and up, camera type in bits 8 to 15). The layouts per version and lens count
// are one table in LensOffset.cpp.
//
// Pixel convention (the one the CPU stitch's map builders and samplers, the
// circle finder and the synthetic camera share): circle centres and radii are in pixels of the
// source image the record was made for, counted from pixel centres: the
// centre of the top-left pixel is (0, 0), the image spans [−0.5, w − 0.5).
// A lens map stores such a position x as x / w (and y / h); the lens image is
// read back at u·w, so a map entry lands on the pixel whose centre it names.
// The panorama (W × H) of the stitch counts the same way: column j looks at
// longitude φ = 2π − j·2π/W (column 0 along +X, column W/2 along −X) and row i
// at polar angle θ = i·π/(H − 1) from +Z (row 0 the zenith, row H − 1 the
// nadir). A lens sees direction d along R·d with
// R = Ry(pitch + 90)·Rz(yaw)·Rx(roll), lens 0 also turned by Rz(180) first,
// at c + r·(cos ψ, sin ψ), ψ = atan2 of R·d's y and x, r = radius·P(θ)/P(F/2)
// for its angle θ from the lens axis, P the lens polynomial and F the lens
// type's field of view.
//
// Texts carry the angles as yaw, pitch, roll; every operation here takes and
// returns them as (roll, pitch, yaw). Numbers are read and written with a full
// stop as the decimal separator whatever the process locale.
//
// Text operations return 0 for success and -1 for a rejected text. Getters
// return 1, or 0 when the record's version does not carry the asked values or a
// lens index lies outside the record's lists (then they write nothing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {

class LensOffset {
 public:
  LensOffset() = default;

  // Checks the text (CheckOffset); a rejected text returns -1 and leaves the
  // record exactly as it was. Otherwise the text replaces the whole content,
  // every scale is reset to 1 and 0 is returned.
  int SetOffset(const std::string& text);
  // 0 when the text is a well-formed offset text, -1 when not (also when a
  // real of a lens reads as an infinity, as 1e39 does). Changes nothing.
  int CheckOffset(const std::string& text) const;
  // Writes the record as a text of its version, stores it as the record's text
  // and copies it to `text`; returns 1. Returns 0 and changes nothing when the
  // lists do not fit the lens count, a real is not finite, or (versions 2 and 3)
  // the camera type lies outside 0..255.
  int GetOffset(std::string& text);
  // A version 0 text of the lenses whose flag is set (a flag list of another
  // length than the lens count selects every lens); token 0 is their number. A
  // two-lens record is written in the shared-image layout (one selected lens
  // gives the one-lens layout), other counts in the twelve-token layout when
  // every lens has an auxiliary vector, else in the nine-token layout. Returns
  // 1, or 0 under GetOffset's refusals.
  int GetOffsetOfLenses(std::string& text, const std::vector<bool>& flags);
  const std::string& GetOffsetText() const { return offsetText; }

  // Stores 0, 2 or 3; any other value is ignored.
  void SetVersion(int v);
  int GetVersion() const { return version; }
  void SetLensCount(int n) { lensCount = n; }
  int GetLensCount(int& n) const;
  void SetCameraType(int t) { cameraType = t; }
  int GetCameraType(int& t) const;
  // The final token of the last text read, as an integer (515 for a two-lens
  // version 0 text of camera type 2 and lens type 3); 0 before any text.
  // Codes above 256 carry the camera's variant in their second byte.
  int GetVariantCode(int& code) const;
  void SetLensTypes(const std::vector<int>& types) { lensTypes = types; }
  int GetLensTypes(std::vector<int>& types) const;
  int GetLensType(int& type, int lens) const;
  void SetImageSizes(const std::vector<int>& w, const std::vector<int>& h);
  int GetImageSizes(std::vector<int>& w, std::vector<int>& h) const;
  int GetImageSizeOfLens(int& w, int& h, int lens) const;

  // Circle centre and radius in pixels (versions 0 and 2), scaled.
  void SetCenterAndRadius(const std::vector<float>& cx, const std::vector<float>& cy,
                          const std::vector<float>& r);
  int GetCenterAndRadius(std::vector<float>& cx, std::vector<float>& cy, std::vector<float>& r) const;
  int GetCenterAndRadiusOfLens(float& cx, float& cy, float& r, int lens) const;
  // Omnidirectional intrinsics (version 3): centre and focal lengths scaled, xi
  // as stored.
  void SetIntrinsics(const std::vector<float>& cx, const std::vector<float>& cy, const std::vector<float>& fx,
                     const std::vector<float>& fy, const std::vector<float>& xi);
  int GetIntrinsics(std::vector<float>& cx, std::vector<float>& cy, std::vector<float>& fx,
                    std::vector<float>& fy, std::vector<float>& xi) const;
  int GetIntrinsicsOfLens(float& cx, float& cy, float& fx, float& fy, float& xi, int lens) const;

  // Lens orientation in degrees, always (roll, pitch, yaw).
  void SetEulerAngles(const std::vector<float>& roll, const std::vector<float>& pitch,
                      const std::vector<float>& yaw);
  int GetEulerAngles(std::vector<float>& roll, std::vector<float>& pitch, std::vector<float>& yaw) const;
  int GetEulerAnglesOfLens(float& roll, float& pitch, float& yaw, int lens) const;

  // Three reals per lens that the texts carry and nothing interprets.
  void SetAuxVectors(const std::vector<cv::Vec3f>& v) { auxVectors = v; }
  int GetAuxVectors(std::vector<cv::Vec3f>& v) const;
  int GetAuxVectorOfLens(cv::Vec3f& v, int lens) const;

  // Distortion as the text carries it: d0..d3 (version 2) or e0..e4 (version
  // 3). Without a list per lens, the odd form [1, k1, k2, k3] of the lens type.
  void SetDistortions(const std::vector<std::vector<float>>& d) { distortions = d; }
  int GetDistortions(std::vector<std::vector<float>>& d) const;
  int GetDistortionOfLens(std::vector<float>& d, int lens) const;
  // Angle polynomial in degrees (versions 0 and 2): the one derived from a
  // version 2 text, else the lens type's c0..c4.
  int GetPolynomials(std::vector<std::vector<double>>& p) const;
  int GetPolynomialOfLens(std::vector<double>& p, int lens) const;
  // Even-power fisheye form [1, q1..q4] fitted to the distortion over the lens
  // type's field of view (FitFisheyeDistortion).
  int GetFisheyeDistortions(std::vector<std::vector<float>>& q) const;
  int GetFisheyeDistortionOfLens(std::vector<float>& q, int lens) const;

  // Focal length in pixels, scaled: sqrt(fx·fy) when the record holds focal
  // lengths, else from the circle radius and the lens type. 0 for a lens index
  // outside the lists.
  int GetFocalLengths(std::vector<float>& f) const;
  float GetFocalLengthOfLens(int lens) const;
  int GetFocalLengthsXY(std::vector<float>& fx, std::vector<float>& fy) const;
  int GetFocalLengthXYOfLens(float& fx, float& fy, int lens) const;
  // 3×3 CV_32F [[fx, 0, cx], [0, fy, cy], [0, 0, 1]], scaled.
  int GetCameraMatrices(std::vector<cv::Mat>& k) const;
  int GetCameraMatrixOfLens(cv::Mat& k, int lens) const;
  // 3×3 CV_32F rotation of lens i relative to lens 0: L(i)·L(0)ᵀ with
  // L = Ry(pitch + 90)·Rz(yaw)·Rx(roll); the identity for lens 0.
  int GetRotationMatrices(std::vector<cv::Mat>& r) const;
  int GetRotationMatrixOfLens(cv::Mat& r, int lens) const;
  // 3×3 CV_32F rotation of lens i from its own angles, LensRotation(roll,
  // pitch, yaw), not relative to lens 0.
  int GetLensRotation(cv::Mat& r, int lens) const;
  // Turns every lens by U = Ry(pitch)·Rz(yaw)·Rx(roll) (new L(i) = L(i)·U) and
  // stores the angles of the results.
  void RotateRig(float roll, float pitch, float yaw);

  // scales[i] = newWidths[i] / widths[i] when the aspect ratio is kept, else 0.
  // Lenses missing from any of the lists are left alone.
  void ComputeScales(const std::vector<int>& newWidths, const std::vector<int>& newHeights);
  const std::vector<float>& GetScales() const { return scales; }
  void SetScales(const std::vector<float>& s) { scales = s; }

  // CV_8UC1 of lens 0's image size: 1 strictly inside any lens circle (unscaled
  // values), else 0. Returns 1, or 0 (mask untouched) without lenses or circles.
  int MakeLensMask(cv::Mat& mask) const;

  // Camera matrix, rotation and distortion forms of every lens, to stdout.
  void PrintLenses() const;

 private:
  friend struct OffsetLayoutAccess;
  void ParseText(const std::string& text);
  void ClearLenses();
  bool HasFocalLength(int lens) const;
  float Scale(int lens) const;

  std::string offsetText;
  int32_t lensCount = 0;
  int32_t cameraType = 0;
  int32_t variantCode = 0;
  std::vector<float> scales;
  std::vector<int32_t> lensTypes;
  std::vector<int32_t> widths, heights;
  std::vector<float> centerX, centerY;
  std::vector<float> radius;
  std::vector<float> roll, pitch, yaw;
  std::vector<cv::Vec3f> auxVectors;
  std::vector<std::vector<float>> distortions;
  std::vector<std::vector<double>> polynomials;
  std::vector<float> xi, focalX, focalY;
  int32_t version = 0;
};

}  // namespace cor
