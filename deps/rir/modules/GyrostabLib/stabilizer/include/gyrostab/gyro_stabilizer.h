// The gyro stabiliser: one object per clip. It turns the clip's gyro samples
// into a time-ordered store of camera orientations, answers orientation
// queries by time, computes the clip's main rotation and bullet-time
// direction, and writes and restores the store as a StabilizerBuffer.
// Every operation forwards to the GyroProcessImpl it owns (gyro_process.h
// tells which operations lock and which must not overlap).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gyrostab/gyro_process.h"

namespace cor {
namespace Stabilizer {

class GyroStabilizer {
 public:
  GyroStabilizer(int gyroType, int filterKind, int filterMode);
  virtual ~GyroStabilizer();

  int Process(const std::vector<GyroSample>& samples, int bidirectional, bool remapped);
  // Bursts of samples after frame markers; one orientation per frame number.
  int ProcessPerFrame(const std::vector<GyroSample>& samples, const std::vector<double>& frameTimes,
                      int directional);
  int FeedSample(const GyroSample& sample);
  int FeedSampleBackward(const GyroSample& sample);
  int FeedSampleWindowed(const GyroSample& sample, bool remapped);
  int FlushWindow();
  void SmoothAccelerations(std::vector<GyroSample>& samples);
  Eigen::Quaterniond calcMainRotation(const std::vector<GyroSample>& samples, int gyroType);
  // 0 with the direction kept for GetBulletDirection, -1 when none was found.
  int calcBulletDirection(const std::vector<GyroSample>& samples);
  int SetOrientationAt(const OrientedGyroSample& record);
  int Reset();

  int GetQuaternion(Eigen::Quaterniond& out, double t);
  int GetQuaternions(const std::vector<double>& times, std::vector<Eigen::Quaterniond>& out);
  int GetRotationMatrix(Eigen::Matrix3d& out, double t);
  int GetFilterRotationMatrix(Eigen::Matrix3d& out, double t);
  double GetFirstTimestamp();
  double GetLastTimestamp();
  int GetOrientationCount();
  int GetStoreCallCount();
  void CopyStore(std::vector<Eigen::Quaterniond>& orientations, std::vector<double>& times);
  double GetLastSampleTime();
  Eigen::Quaterniond GetMainRotation();
  Eigen::Vector3d GetBulletDirection();
  bool IsStill();
  bool IsStillAt(double t);
  static std::string GetVersion();

  void SetStoreCapacity(int n);
  int GetStoreCapacity();
  void SetDecimation(int n);
  int GetDecimation();
  void SetWindowRadius(int r);
  int SetGyroFIRFilter(double sampleRate, double cutoff, int length);
  void EnableGyroFIRFilter(int on);
  void SetFilterKind(int kind);
  int GetFilterKind();
  void SetFilterMode(int mode);
  int GetFilterMode();
  int GetGyroType();
  void ConfigureStillDetector(int length, bool enable);
  void ClearStore();
  void ResetBackwardCursor();

  int GetSerializedBuffer(StabilizerBuffer** out);
  int LoadSerializedBuffer(StabilizerBuffer** buffer);
  int LoadSerializedBuffer(StabilizerBuffer** buffer, std::size_t length);
  static bool CheckSerializedBuffer(StabilizerBuffer** buffer);
  static bool CheckSerializedBuffer(StabilizerBuffer** buffer, std::size_t length);
  static int FreeSerializedBuffer(StabilizerBuffer** buffer);

 private:
  std::shared_ptr<GyroProcessImpl> process_;
};

}  // namespace Stabilizer
}  // namespace cor
