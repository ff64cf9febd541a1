/*
 * Builds fixed tables for multi-lens rigs: lens angles by camera type, rotated patches along the
 * seams between neighbouring lenses, and lens descriptors assembled from parallel lists. The
 * builders clear the output list first, so an unsupported camera type, lens count or layout yields
 * an empty list and not an error.
 */
#include "LensOffset/RigTables.h"

#include "Source/LensTables.h"
#include "maps/rotation.h"

namespace cor {
namespace {

// Rz(z)·Ry(y), built from the identity by right multiplication.
cv::Matx33f TurnZY(float z, float y) {
  cv::Matx33f m = cv::Matx33f::eye();
  rotateZ(z, m.val);
  rotateY(y, m.val);
  return m;
}

// Angles run on without wrapping: a step of -60 and six lenses give 0, -60 and so on to -300.
void Ring(std::vector<LensAngleRecord>& records, float roll, float yawStep, int count) {
  for (int k = 0; k < count; ++k) records.push_back({roll, 0.0f, yawStep * static_cast<float>(k), k});
}

SeamPatch Patch(int index, int group, int lensA, int lensB, const cv::Matx33f& rotation) {
  SeamPatch p;
  p.index = index;
  p.group = group;
  p.lensA = lensA;
  p.lensB = lensB;
  p.rotation = rotation;
  return p;
}

// Lets the parallel lists be shorter than the id list; a missing entry reads as 0.
int ReadAt(const std::vector<int>& v, size_t j) { return j < v.size() ? v[j] : 0; }

void Describe(std::vector<LensDescriptor>& descriptors, const std::vector<int>& ids, const std::vector<int>& a,
              const std::vector<int>& b, const std::vector<int>& c, const std::vector<int>& d,
              const std::vector<int>& lensTypes, int flag) {
  descriptors.clear();
  // The id list alone sets the number of descriptors, and surplus entries in the other lists are
  // ignored.
  for (size_t j = 0; j < ids.size(); ++j) {
    LensDescriptor e;
    e.lensType = ReadAt(lensTypes, j);
    e.fovDegrees = static_cast<float>(orxrender::ResolveLensFovDegrees(e.lensType));
    e.id = ids[j];
    e.values[0] = ReadAt(a, j);
    e.values[1] = ReadAt(b, j);
    e.values[2] = ReadAt(c, j);
    e.values[3] = ReadAt(d, j);
    e.flag = flag;
    descriptors.push_back(e);
  }
}

}  // namespace

void GetRingLensRecords(std::vector<LensAngleRecord>& records, int cameraType) {
  records.clear();
  // Type 6 runs round the ring in the opposite direction to types 7 and 8.
  if (cameraType == 6) Ring(records, 180.0f, -60.0f, 6);
  if (cameraType == 7 || cameraType == 8) Ring(records, 0.0f, 60.0f, 6);
}

void GetNominalLensRecords(std::vector<LensAngleRecord>& records, int cameraType) {
  records.clear();
  switch (cameraType) {
    case 9: Ring(records, 180.0f, -60.0f, 6); break;
    case 7:
      Ring(records, 180.0f, -90.0f, 4);
      records.push_back({0.0f, -90.0f, 180.0f, 0});
      break;
    case 0:
    case 6:
      records = {{90.0f, 0.0f, 0.0f, 0}, {90.0f, -120.0f, 0.0f, 1}, {-240.0f, 0.0f, 0.0f, 2}};
      break;
    default: break;
  }
}

void MakeSeamPatchesType9(std::vector<SeamPatch>& patches, int cameraType) {
  patches.clear();
  if (cameraType != 9) return;
  for (int k = 0; k < 6; ++k) {
    // The seam lies midway between two lenses spaced 60 degrees apart: -30 is between 0 and -60.
    // The last seam, at -330, joins lens 5 to lens 0 through the modulo.
    const float z = -30.0f - 60.0f * static_cast<float>(k);
    const int next = (k + 1) % 6;
    // Two patches per seam, at +45 and -45 about Y, numbered 0 to 11 over the six seams.
    patches.push_back(Patch(2 * k, 0, k, next, TurnZY(z, 45.0f)));
    patches.push_back(Patch(2 * k + 1, 0, k, next, TurnZY(z, -45.0f)));
  }
}

void MakeSeamPatches(std::vector<SeamPatch>& patches, int lensCount, int layout) {
  patches.clear();
  // The count acts only as a gate. With seven lenses the patches still run between lenses 0 to 5.
  if (lensCount != 6 && lensCount != 7) return;
  // Five patches from +70 to −70 degrees across the seam of group g.
  auto seam = [&](int g, int lensA, float z) {
    for (int j = 0; j < 5; ++j) {
      patches.push_back(Patch(5 * g, g, lensA, (lensA + 1) % 6, TurnZY(z, 70.0f - 35.0f * static_cast<float>(j))));
    }
  };
  if (layout == 0 || layout == 1 || layout == 2) {
    // These layouts differ in where the first seam lies; the six seams then follow at steps of -60
    // degrees, giving 30 patches.
    const float start = layout == 0 ? -30.0f : layout == 1 ? -60.0f : 0.0f;
    for (int b = 0; b < 6; ++b) seam(b, b, start - 60.0f * static_cast<float>(b));
  } else if (layout == 6) {
    // Three groups per lens, 30 degrees apart, giving 90 patches. Group 4 belongs to lens 1 and
    // lies at -30 - 60 = -90 degrees.
    for (int g = 0; g < 18; ++g) {
      seam(g, g / 3, -30.0f * static_cast<float>(g % 3) - 60.0f * static_cast<float>(g / 3));
    }
  }
}

void MakeLensDescriptors(std::vector<LensDescriptor>& descriptors, const std::vector<int>& ids,
                         const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& c,
                         const std::vector<int>& d, const std::vector<int>& lensTypes) {
  Describe(descriptors, ids, a, b, c, d, lensTypes, 0);
}

// Gives the same descriptors as MakeLensDescriptors except that flag is 1 instead of 0.
void MakeLensDescriptorsFlagged(std::vector<LensDescriptor>& descriptors, const std::vector<int>& ids,
                                const std::vector<int>& a, const std::vector<int>& b,
                                const std::vector<int>& c, const std::vector<int>& d,
                                const std::vector<int>& lensTypes) {
  Describe(descriptors, ids, a, b, c, d, lensTypes, 1);
}

}  // namespace cor
