// The interface every stabiliser offers the render engine, the code tables the
// stabilisers share, and the small conversions around them. Times are in
// milliseconds: GetGyroTimestamp and GetSecondaryGyroTimestamp take a frame
// time on the media time line, the other queries a gyro time one of them gave.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Source/RawDataBuffer.h"

namespace cor {
struct GyroSample;
}

namespace orxrender {

class Asset;
class SequenceStabilizer;
class SingleGyroStabilizer;
class StabilizerBackend;
struct ResolveGyroOptions;

// Stabilisation types.
enum StabType : int {
  kStabOff = -1,
  kStill = 0,
  kZDirectional = 1,
  kFullDirectional = 2,
  kFreeFootage = 4,
  kBulletTime = 5,
  kBulletTime_Offline = 6,
  kBulletTimeZDirectional = 7,
  kBulletTimeQuill = 9,
  kStabOffWIthGravityAdjust = 10,
  kStabHyperlapse = 13,
};

class Stabilizer {
 public:
  virtual ~Stabilizer() = default;

  virtual bool LoadData() = 0;
  virtual bool UpdateGyroData() = 0;
  virtual glm::mat4 GetStabilizedMatrix(double time) = 0;
  // GetDirectionalQuaternion * GetStabilizerQuaternion.
  virtual glm::quat GetStabilizedQuaternion(double time) = 0;
  // The rotation that undoes the camera motion at that time.
  virtual glm::quat GetStabilizerQuaternion(double time) = 0;
  // The wanted viewing direction at that time.
  virtual glm::quat GetDirectionalQuaternion(double time) = 0;
  virtual glm::mat4 GetStabilizerMatrix(double time) = 0;
  virtual glm::mat4 GetDirectionalMatrix(double time) = 0;
  virtual double GetGyroTimestamp(double frameTime) = 0;
  virtual double GetSecondaryGyroTimestamp(double frameTime) = 0;
  virtual void SetStabType(int type) = 0;
  virtual int GetStabType() = 0;
  virtual void SetStabSubType(int) {}
  virtual int GetStabSubType() { return 2; }
  // Whether the change counter differs from version; the counter goes to current.
  virtual bool HasChangedSince(int version, int& current) = 0;
  virtual void PrintInfo() {}
  virtual SequenceStabilizer* AsSequenceStabilizer() { return nullptr; }
  virtual SingleGyroStabilizer* AsSingleGyroStabilizer() { return nullptr; }

  // 0, 90, 180 or 270 for an angle in radians; see the .cpp for the ranges.
  static int RadianToDegreeEnumFunc(float radians);
  // Converts the items into gyro samples when the offset is valid; always 0.
  static int GetMainRotationAngle2DWrapper(const std::vector<RawGyroItem>& items, const std::string& offset);

  // The sequence stabiliser of an asset (StabilizerResolve.cpp); empty when
  // the asset has no usable gyro data. The asset must not be null.
  static std::shared_ptr<SequenceStabilizer> ResolveSequenceStabilizer(Asset* asset,
                                                                       const ResolveGyroOptions& options);
  // The same over a stabilisation back end (the gyro library's when empty).
  // A serialized buffer the back end's store does not load falls back to the
  // file's gyro data.
  static std::shared_ptr<SequenceStabilizer> ResolveSequenceStabilizer(
      Asset* asset, const ResolveGyroOptions& options, std::shared_ptr<const StabilizerBackend> backend);
};

// Gyro records as the gyro library's samples: the first three values, the
// next three, a zero third vector and the time in seconds; appended to out.
void AppendGyroSamples(const RawGyroItem* items, uint64_t count, std::vector<cor::GyroSample>& out);

// Names of the code tables ("Unknown" for a value without one).
const char* StabTypeName(int type);
const char* GyroFilterName(int kind);
void PrintStabType(std::ostream& out, int type);
void PrintGyroFilter(std::ostream& out, int kind);
void PrintGyroType(std::ostream& out, int gyroType);

// The fixed rotation between the gyro library's frame and the render frame:
// x to -y, y to z, z to -x.
const glm::quat& GyroToRenderRotation();
// A^-1 q A.
glm::quat ToRenderFrame(const glm::quat& q);
// A q A^-1.
glm::quat ToGyroFrame(const glm::quat& q);

// 2 atan(tan(fov / 2) ratio).
double CalcHorizontalFov(double verticalFov, double ratio);
bool IsBulletTimeStabType(int type);

// (pitch, yaw, 0) of a lens axis (codes 0 to 5) under the stabilising
// rotation at a frame time, seen from behind (half turn about y).
glm::vec3 GetLensAxisAngles(Stabilizer& stabilizer, double frameTime, int axis);

}  // namespace orxrender
