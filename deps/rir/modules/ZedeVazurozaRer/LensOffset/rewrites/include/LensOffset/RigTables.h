// Nominal lens arrangements of multi-lens rigs, their seam patches and lens
// descriptors.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {

// Nominal orientation of one lens, degrees.
struct LensAngleRecord {
  float roll = 0.0f;
  float pitch = 0.0f;
  float yaw = 0.0f;
  int32_t lens = 0;
};

// A patch on the seam between two neighbouring lenses, turned by `rotation`.
struct SeamPatch {
  int32_t index = 0;
  int32_t group = 0;
  int32_t lensA = 0;
  int32_t lensB = 0;
  int32_t param0 = 300;
  int32_t param1 = 400;
  float param2 = 30.0f;
  cv::Matx33f rotation = cv::Matx33f::eye();
  int64_t reserved0 = 0;
  int64_t reserved1 = 0;
};

// Fourteen 32-bit cells describing one lens.
struct LensDescriptor {
  float fovDegrees = 0.0f;
  int32_t id = 0;
  int32_t values[4] = {0, 0, 0, 0};
  int32_t lensType = 0;
  int32_t param0 = 2048;
  int32_t param1 = 1024;
  int32_t flag = 0;
  int32_t reserved[4] = {0, 0, 0, 0};
};

// Camera type 6: (180, 0, −60k, k); types 7 and 8: (0, 0, 60k, k), k = 0..5.
// Other types give an empty list.
void GetRingLensRecords(std::vector<LensAngleRecord>& records, int cameraType);
// Camera type 9: six ring records; type 7: four records (180, 0, −90k, k) and
// (0, −90, 180, 0); types 0 and 6: (90, 0, 0, 0), (90, −120, 0, 1) and
// (−240, 0, 0, 2). Other types give an empty list.
void GetNominalLensRecords(std::vector<LensAngleRecord>& records, int cameraType);
// Twelve patches of camera type 9, two on each of the six seams; other types
// empty the list.
void MakeSeamPatchesType9(std::vector<SeamPatch>& patches, int cameraType);
// Five patches per seam of a six-lens ring (lens counts 6 and 7): layouts 0, 1
// and 2 (30 patches, seams turned by −30 − 60b, −60 − 60b or −60b degrees) and
// layout 6 (90 patches, three groups per seam). Anything else empties the list.
void MakeSeamPatches(std::vector<SeamPatch>& patches, int lensCount, int layout);
// One descriptor per id j: the field of view of lensTypes[j], ids[j], a[j],
// b[j], c[j], d[j] and lensTypes[j] (entries missing from a list read 0).
void MakeLensDescriptors(std::vector<LensDescriptor>& descriptors, const std::vector<int>& ids,
                         const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& c,
                         const std::vector<int>& d, const std::vector<int>& lensTypes);
// The same with the flag cell set.
void MakeLensDescriptorsFlagged(std::vector<LensDescriptor>& descriptors, const std::vector<int>& ids,
                                const std::vector<int>& a, const std::vector<int>& b,
                                const std::vector<int>& c, const std::vector<int>& d,
                                const std::vector<int>& lensTypes);

}  // namespace cor
