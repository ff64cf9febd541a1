/*
 * Reorders and flips the axes of accelerometer and gyro vectors using two constant tables keyed by
 * an integer gyro type code. GyroSample::RemapAxes looks up the row in the chosen table, and Remap
 * applies one signed axis triple to the acceleration and another to the gyro reading. Calls that
 * name no table use the gyro library's. A remapped sample carries no mark of it, and a second call
 * would generally permute the axes again, so callers must keep track of which samples are done.
 */
#include "gyrostab/gyro_sample.h"

#include <array>

namespace cor::Stabilizer {
namespace {

// Numbering starts at 1 so that a minus sign can mark a flipped axis, which would be lost on 0.
constexpr signed char X = 1, Y = 2, Z = 3;

// code, name, new accel from old (x, y, z), new gyro from old (x, y, z).
constexpr std::array<GyroAxisMap, 39> kAxisMaps{{
    {-1, "COR_UNKNOW", {X, Y, Z}, {X, Y, Z}},
    {0, "COR_KESTREL2_GYRO", {-Y, -Z, -X}, {Y, Z, X}},
    {1, "COR_KESTREL1_IPHONE", {-Z, X, -Y}, {-Z, X, -Y}},
    {2, "COR_PLOVER_GYRO", {-Z, X, Y}, {Z, -X, -Y}},
    {3, "COR_EGRET_GYRO", {X, Y, -Z}, {-X, -Y, Z}},
    {4, "COR_KESTREL_S", {Z, -X, Y}, {-Z, X, -Y}},
    {6, "COR_WEARABLE", {-Z, -X, -Y}, {Z, X, Y}},
    {7, "COR_WEARABLE_B2I", {-Z, -Y, X}, {Z, Y, -X}},
    {8, "COR_ZEPHYR", {Z, -Y, -X}, {-Z, Y, X}},
    {9, "COR_ZEPHYR_B2I", {Z, X, -Y}, {-Z, -X, Y}},
    {10, "COR_ZEPHYR_3D", {-Z, -X, -Y}, {Z, X, Y}},
    {14, nullptr, {-Y, -Z, -X}, {Y, Z, X}},
    {16, "COR_HERON2", {-Y, Z, X}, {Y, -Z, -X}},
    {17, "COR_SORREL_FISHEYE", {-Y, -Z, -X}, {Y, Z, X}},
    {18, "COR_SORREL_WIDEANGLE", {-Z, X, Y}, {Z, -X, -Y}},
    {19, "COR_SORREL_FISHEYE_REVERSE", {Y, -Z, X}, {-Y, Z, -X}},
    {20, "COR_SORREL_WIDEANGLE_REVERSE", {Z, -X, -Y}, {Z, X, Y}},
    {21, "COR_EGRET_SINGLE", {Y, -X, -Z}, {-Y, X, Z}},
    {23, "COR_EGRET2_SINGLE", {-Y, X, -Z}, {Y, -X, Z}},
    {24, "COR_EGRET2_STEADIX", {Y, -X, -Z}, {-Y, X, Z}},
    {25, "COR_MERLIN", {-Y, X, -Z}, {Y, -X, Z}},
    {26, "COR_HERONXS", {Y, Z, -X}, {-Y, -Z, X}},
    {27, "COR_HERONX2_REVERSE", {-Y, Z, X}, {Y, -Z, -X}},
    {28, nullptr, {-Y, -Z, -X}, {Y, Z, X}},
    {30, "COR_HERONH", {Z, Y, X}, {-Z, -X, -Y}},
    {31, nullptr, {-Z, -Y, X}, {Z, X, -Y}},
    {50, "COR_QUILL2", {-Z, X, Y}, {Z, -X, -Y}},
    {116, nullptr, {Z, -Y, X}, {Z, -Y, X}},
    {117, nullptr, {Z, X, Y}, {Z, Y, X}},
    {119, nullptr, {Z, -X, Y}, {-Z, X, -Y}},
    {120, nullptr, {-Y, Z, X}, {Y, -Z, -X}},
    {125, "COR_ROBIN_SINGLE", {-Z, Y, X}, {-Z, Y, X}},
    {126, nullptr, {-Z, -X, -Y}, {Z, X, Y}},
    {127, nullptr, {-Z, X, Y}, {Z, -X, -Y}},
    {128, "COR_ROBIN_SINGLE_FRONT", {-Z, X, -Y}, {-Z, Y, -X}},
    {129, "COR_ROBIN_SINGLE_BACK", {-Z, X, -Y}, {-Z, X, -Y}},
    {130, "COR_ROBIN_SINGLE_BACK_Z90", {-Z, Y, X}, {-Z, Y, X}},
    {131, nullptr, {-Z, Y, -X}, {Z, -Y, X}},
    {132, nullptr, {Z, -X, Y}, {-Z, -X, -Y}},
}};

// The media-source library's gyro build: code, new accel, new gyro. Codes
// missing here (19, 20, 26, 27, 28, 30, 31, 50, 116, 132 among them) and
// negative codes leave a sample unchanged.
constexpr std::array<GyroAxisMap, 28> kMediaSourceAxisMaps{{
    {0, nullptr, {-Y, -Z, -X}, {Y, Z, X}},
    {1, nullptr, {-Z, X, -Y}, {-Z, X, -Y}},
    {2, nullptr, {-Z, X, Y}, {Z, -X, -Y}},
    {3, nullptr, {X, Y, -Z}, {-X, -Y, Z}},
    {4, nullptr, {Z, -X, Y}, {-Z, X, -Y}},
    {6, nullptr, {-Z, -X, -Y}, {Z, X, Y}},
    {7, nullptr, {-Z, -Y, X}, {Z, Y, -X}},
    {8, nullptr, {Z, -Y, -X}, {-Z, Y, X}},
    {9, nullptr, {Z, X, -Y}, {-Z, -X, Y}},
    {10, nullptr, {-Z, -X, -Y}, {Z, X, Y}},
    {14, nullptr, {-Y, -Z, -X}, {Y, Z, X}},
    {16, nullptr, {-Y, Z, X}, {Y, -Z, -X}},
    {17, nullptr, {Y, Z, -X}, {-Y, -Z, X}},
    {18, nullptr, {-Z, X, Y}, {Z, -X, -Y}},
    {21, nullptr, {Y, -X, -Z}, {-Y, X, Z}},
    {23, nullptr, {-Y, X, -Z}, {Y, -X, Z}},
    {24, nullptr, {Y, -X, -Z}, {-Y, X, Z}},
    {25, nullptr, {-Y, X, -Z}, {Y, -X, Z}},
    {117, nullptr, {Z, X, Y}, {Z, Y, X}},
    {119, nullptr, {Z, -X, Y}, {-Z, X, -Y}},
    {120, nullptr, {-Y, Z, X}, {Y, -Z, -X}},
    {125, nullptr, {-Z, Y, X}, {-Z, Y, X}},
    // 126 takes its permutation from the index triple (2, 0, 1).
    {126, nullptr, {-Z, -X, -Y}, {Z, X, Y}},
    {127, nullptr, {-Z, X, Y}, {Z, -X, -Y}},
    {128, nullptr, {-Z, X, -Y}, {-Z, Y, -X}},
    {129, nullptr, {Z, -X, -Y}, {Z, -X, -Y}},
    {130, nullptr, {-Z, Y, X}, {-Z, Y, X}},
    {131, nullptr, {-Z, Y, -X}, {Z, -Y, X}},
}};

// Entry i of axes names the old axis, with sign, that supplies new component i. The triple {-Z, X,
// -Y} turns (1, 2, 3) into (-3, 1, -2). Entries must be 1 to 3 in size, as 0 would index before
// the vector.
Eigen::Vector3d Remap(const Eigen::Vector3d& v, const signed char (&axes)[3]) {
  // Filled separately from v, because writing in place would overwrite components that are still
  // to be read.
  Eigen::Vector3d out;
  for (int i = 0; i < 3; ++i) {
    const int a = axes[i];
    const double c = v[(a < 0 ? -a : a) - 1];
    out[i] = a < 0 ? -c : c;
  }
  return out;
}

}  // namespace

// count may be null when the caller does not need it. The rows have static storage, so the
// returned pointer stays valid and must not be freed.
const GyroAxisMap* GyroAxisMaps(std::size_t* count) {
  if (count) *count = kAxisMaps.size();
  return kAxisMaps.data();
}

const GyroAxisMap* FindGyroAxisMap(int code) { return FindGyroAxisMap(GyroAxisTable::kGyroLibrary, code); }

// The tables do not agree on all codes: code 17 takes the acceleration from {-Y, -Z, -X} in the
// gyro library table but from {Y, Z, -X} in the media-source one. Any table value other than
// kMediaSource selects the gyro library.
const GyroAxisMap* GyroAxisMaps(GyroAxisTable table, std::size_t* count) {
  if (table == GyroAxisTable::kMediaSource) {
    if (count) *count = kMediaSourceAxisMaps.size();
    return kMediaSourceAxisMaps.data();
  }
  return GyroAxisMaps(count);
}

// Codes have gaps and do not match row positions, hence the search. Returns null for a code that
// the chosen table lacks, so callers must test the result.
const GyroAxisMap* FindGyroAxisMap(GyroAxisTable table, int code) {
  std::size_t count = 0;
  const GyroAxisMap* rows = GyroAxisMaps(table, &count);
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i].code == code) return &rows[i];
  return nullptr;
}

const char* GyroTypeName(int code) {
  const GyroAxisMap* m = FindGyroAxisMap(code);
  // Two cases end in "Unknown": a code without a row, such as 5, and a row without a name, such as
  // 14. Names come from the gyro library table only, since the media-source rows have none.
  return m && m->name ? m->name : "Unknown";
}

}  // namespace cor::Stabilizer

namespace cor {

void GyroSample::RemapAxes(int gyroType) { RemapAxes(gyroType, Stabilizer::GyroAxisTable::kGyroLibrary); }

// Changes accel and gyro in place and leaves aux and the timestamp as they are. For code 2, an
// acceleration of (0.1, 9.8, 0.2) becomes (-0.2, 0.1, 9.8), while a gyro reading of (1, 2, 3)
// becomes (3, -1, -2).
void GyroSample::RemapAxes(int gyroType, Stabilizer::GyroAxisTable table) {
  const Stabilizer::GyroAxisMap* m = Stabilizer::FindGyroAxisMap(table, gyroType);
  // An unlisted code is ignored without any report, so the caller cannot tell from here that no
  // remap took place.
  if (!m || gyroType < 0) return;
  accel = Stabilizer::Remap(accel, m->accel);
  // The gyro has its own triple, often the accelerometer's with all signs reversed but not for
  // every code, so one cannot be derived from the other.
  gyro = Stabilizer::Remap(gyro, m->gyro);
}

}  // namespace cor
