// One inertial sample and the per-camera-model sensor axis remapping.
#pragma once

#include <cstddef>

#include <Eigen/Core>

namespace cor {

namespace Stabilizer {

// Sensor mounting of a camera model; selects the axis remapping of its samples.
enum GYROTYPE : int {
  COR_UNKNOW = -1,
  COR_KESTREL2_GYRO = 0,
  COR_KESTREL1_IPHONE = 1,
  COR_PLOVER_GYRO = 2,
  COR_EGRET_GYRO = 3,
  COR_KESTREL_S = 4,
  COR_WEARABLE = 6,
  COR_WEARABLE_B2I = 7,
  COR_WEARABLE_Z90 = 7,
  COR_ZEPHYR = 8,
  COR_ZEPHYR_B2I = 9,
  COR_ZEPHYR_3D = 10,
  COR_HERON2 = 16,
  COR_SORREL_FISHEYE = 17,
  COR_SORREL_WIDEANGLE = 18,
  COR_SORREL_FISHEYE_REVERSE = 19,
  COR_SORREL_WIDEANGLE_REVERSE = 20,
  COR_EGRET_SINGLE = 21,
  COR_EGRET2_SINGLE = 23,
  COR_EGRET2_STEADIX = 24,
  COR_MERLIN = 25,
  COR_HERONXS = 26,
  COR_HERONX2_REVERSE = 27,
  COR_HERONH = 30,
  COR_QUILL2 = 50,
  COR_ROBIN_SINGLE = 125,
  COR_ROBIN_SINGLE_FRONT = 128,
  COR_ROBIN_SINGLE_BACK = 129,
  COR_ROBIN_SINGLE_BACK_Z90 = 130,
};

// The printed name of a code ("Unknown" for a code without one).
const char* GyroTypeName(int code);

// One row of the remap table. Each axis entry names the old component that
// becomes the new one: 1 x, 2 y, 3 z, negative for a negated component.
struct GyroAxisMap {
  int code;
  const char* name;  // nullptr for codes without a printed name
  signed char accel[3];
  signed char gyro[3];
};

// The whole table, one row per known code (COR_UNKNOW maps every axis to itself).
const GyroAxisMap* GyroAxisMaps(std::size_t* count);

// The row for a code, or nullptr when the code has none.
const GyroAxisMap* FindGyroAxisMap(int code);

// The tables a sample can be remapped by: this library's, and the one of the
// media-source library's gyro build (fewer codes, 17 and 129 mapped otherwise;
// its rows carry no names).
enum class GyroAxisTable { kGyroLibrary, kMediaSource };
const GyroAxisMap* GyroAxisMaps(GyroAxisTable table, std::size_t* count);
const GyroAxisMap* FindGyroAxisMap(GyroAxisTable table, int code);

}  // namespace Stabilizer

// One inertial sample. All fields double; `timestamp` in seconds, last.
struct GyroSample {
  Eigen::Vector3d accel = Eigen::Vector3d::Zero();  // gravity reference (units of g)
  Eigen::Vector3d gyro = Eigen::Vector3d::Zero();   // angular rate, rad/s
  Eigen::Vector3d aux = Eigen::Vector3d::Zero();    // never remapped
  double timestamp = 0.0;

  // Turns the sensor axes of the given camera model into the library's frame.
  // Codes without a mapping leave the sample unchanged; aux and timestamp never change.
  void RemapAxes(int gyroType);
  // The same by the rows of the given table.
  void RemapAxes(int gyroType, Stabilizer::GyroAxisTable table);
};

static_assert(sizeof(GyroSample) == 80, "a gyro sample is ten doubles");
static_assert(offsetof(GyroSample, timestamp) == 72, "the time is the last field");

}  // namespace cor
