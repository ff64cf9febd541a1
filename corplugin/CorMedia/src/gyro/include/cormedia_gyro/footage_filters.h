// The media-source library's footage filters: whole-clip smoothing of the
// stabilised orientation stream into the rendered view. The caller adds the
// orientation at every sampling time, runs the filter, then asks it by time.
//
// Modes are the stabilisation types: -1 off, 0 still, 1 z-directional,
// 2 full-directional, 4 free footage, 5 bullet time, 6 bullet time offline,
// 7 bullet time z-directional. Angles of the view port are in degrees.
//
// Snapshots are little-endian; the subclasses allocate a zero-filled block
// with the C allocator (the caller frees it with std::free):
//   base record (64 bytes): 8 verticalLimit, 16 horizontalLimit,
//     24 verticalExtent, 32 horizontalExtent, 40 wideMode, 41 spareFlag,
//     48 fullRange, 56 diagonalExtent (bytes 0..7 and 42..47 unused);
//   motion filter: 64 total = 240 + 32 (directions + spares) + 8 times,
//     68/72/76 the three counts, 80 reference, 104 referenceOrientation,
//     136 spareAngle, 144 sampleInterval, 152 sampleRate, 160 mode,
//     164 directions (24 each), spare values, times (8 each);
//   orientation filter: 64 total = 352 + 32 (working + raw) + 8 times,
//     68/72/76 counts, 80 reference, 104 four unused doubles, 136 spareAngle,
//     144 axisA, 168 up, 192 axisB, 216 sampleInterval, 224 sampleRate,
//     232 mode, 236 working, raw (32 each), times (8 each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace cormedia {

class FootageFilterBase_FIR {
 public:
  virtual ~FootageFilterBase_FIR() = default;
  virtual void Clear() { ClearSamples(); }
  virtual bool SetViewPort(double vExtent, double hExtent, double vLimit, double hLimit);
  // The view seen from distance d inside a plane projection: extents
  // P(d, a, r) and P(d, b, r); false (extents lowered by 10) when not both fit.
  virtual bool CheckProjectedViewPort(double d, double vAngle, double hAngle, double r, double vLimit,
                                      double hLimit);
  // The extents on the sphere of radius r from distance d for the vertical
  // angle a and the aspect k (wide mode: by the diagonal against 185).
  virtual bool UpdateViewPort(double r, double d, double vAngle, double aspect);
  virtual bool CheckSphereViewPort(double r, double d, double vAngle, double hAngle, double vLimit,
                                   double hLimit);
  virtual void SetWideMode(bool on) { wideMode = on ? 1 : 0; }
  virtual void SetSpareFlag(bool on) { spareFlag = on ? 1 : 0; }
  virtual void SetMode(int mode) = 0;
  virtual double SetSampleInterval(double seconds) = 0;
  virtual void GetRotationAt(Eigen::Matrix3d& out, double t) = 0;
  virtual void GetOrientationAt(Eigen::Quaterniond& out, double t) = 0;
  virtual double SetReference(const Eigen::Vector3d& v) = 0;
  virtual void AddSample(const Eigen::Quaterniond& q, double t) = 0;
  virtual void Run() = 0;
  virtual void ClearSamples() {}
  // Base: writes the 64-byte record into *buffer when given; 64.
  virtual int SaveSnapshot(std::uint8_t** buffer);
  // The stored size, or 0 (nothing changed) when the block is shorter than
  // its counts need. The short form trusts the size stored in the block.
  virtual int RestoreSnapshot(const std::uint8_t* buffer, std::size_t length);
  int RestoreSnapshot(const std::uint8_t* buffer);

  double verticalLimit = 135.0;
  double horizontalLimit = 135.0;
  double verticalExtent = 125.0;
  double horizontalExtent = 125.0;
  std::uint8_t wideMode = 1;
  std::uint8_t spareFlag = 0;
  double fullRange = 180.0;
  double diagonalExtent = 150.0;

 protected:
  void WriteBaseRecord(std::uint8_t* p) const;
  void ReadBaseRecord(const std::uint8_t* p);
  // The size a subclass snapshot states (offset 64), for the short form.
  virtual std::size_t StatedSize(const std::uint8_t* buffer) const;
};

// Smooths the path of a reference direction (SmoothDirectionPath) and looks
// along it.
class FootageMotionFilter_FIR : public FootageFilterBase_FIR {
 public:
  // Reference (0, 0, 1) for modes 5 to 7, (1, 0, 0) for 1 and 2; discards the samples.
  void SetMode(int m) override;
  double SetSampleInterval(double seconds) override;
  // Mode 0, mode 4 and an empty filter: the identity.
  void GetRotationAt(Eigen::Matrix3d& out, double t) override;
  void GetOrientationAt(Eigen::Quaterniond& out, double t) override;
  double SetReference(const Eigen::Vector3d& v) override;
  void AddSample(const Eigen::Quaterniond& q, double t) override;
  void Run() override;
  void ClearSamples() override {}
  int SaveSnapshot(std::uint8_t** buffer) override;
  int RestoreSnapshot(const std::uint8_t* buffer, std::size_t length) override;
  using FootageFilterBase_FIR::RestoreSnapshot;
  // The deviation limit of Run (degrees).
  double DeviationLimit() const;

  Eigen::Vector3d reference{-1.0, 0.0, 0.0};
  Eigen::Quaterniond referenceOrientation = Eigen::Quaterniond::Identity();
  double sampleInterval = 0.033;
  int mode = 2;
  double spareAngle = 0.7853981633974483;
  double sampleRate = 1.0 / 0.033;
  std::vector<Eigen::Vector3d> directions;
  std::vector<double> spareValues;
  std::vector<double> times;

 protected:
  std::size_t StatedSize(const std::uint8_t* buffer) const override;
};

// Smooths the full orientation path within the view port's limit angle and
// builds the view from it by the mode.
class FootageMotionOrientFilter_FIR : public FootageFilterBase_FIR {
 public:
  void SetMode(int m) override { mode = m; }
  double SetSampleInterval(double seconds) override;
  // The matrix of GetOrientationAt; the identity for an empty filter.
  void GetRotationAt(Eigen::Matrix3d& out, double t) override;
  // Mode 0: the identity; no samples: out untouched.
  void GetOrientationAt(Eigen::Quaterniond& out, double t) override;
  double SetReference(const Eigen::Vector3d& v) override {
    reference = v;
    return v.z();
  }
  void AddSample(const Eigen::Quaterniond& q, double t) override;
  void Run() override;
  void ClearSamples() override;
  int SaveSnapshot(std::uint8_t** buffer) override;
  int RestoreSnapshot(const std::uint8_t* buffer, std::size_t length) override;
  using FootageFilterBase_FIR::RestoreSnapshot;
  // The limit angle x of Run (radians).
  double LimitAngle() const;

  Eigen::Vector3d reference{-1.0, 0.0, 0.0};
  double spareAngle = 1.0471975511965976;
  double lockThreshold = 0.5;
  int gapLimit = 10;
  Eigen::Vector3d axisA{0.0, 0.0, 1.0};
  Eigen::Vector3d up{0.0, 0.0, 1.0};
  Eigen::Vector3d axisB{0.0, 1.0, 0.0};
  double sampleInterval = 0.033;
  double sampleRate = 1.0 / 0.033;
  std::vector<Eigen::Quaterniond> working;
  std::vector<Eigen::Quaterniond> raw;
  std::vector<double> times;
  std::vector<Eigen::Vector3d> lockDirections;
  int mode = 4;

 protected:
  std::size_t StatedSize(const std::uint8_t* buffer) const override;
};

// Windowed quaternion means (c = 2 min(w div 2, n div 2 - 1) + 1 samples, h =
// c div 2), each held within y of the sample's own orientation; nothing for
// n = 0 or c <= 3. Sample 0 and the last h + 1 samples keep their orientation.
void AverageOrientationWindow(std::vector<Eigen::Quaterniond>& q, double y, int w);
// p passes of three-point spherical means over the inner samples, each held
// within max(0.1, y) of the input.
void SmoothOrientationPath(std::vector<Eigen::Quaterniond>& q, double y, int p);

// 0 a FootageMotionFilter_FIR, 1 a FootageMotionOrientFilter_FIR, else none.
std::shared_ptr<FootageFilterBase_FIR> CreateFootageFirFilter(int code);

}  // namespace cormedia
