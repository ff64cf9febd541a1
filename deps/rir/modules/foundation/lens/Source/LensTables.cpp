/*
 * Keeps two constant tables keyed by lens type, one with polynomial coefficients and a field of
 * view, one with camera names. Coefficient and angle lookups share RowOf, which reads a 256-entry
 * pointer index built at compile time, so they cost one array access and have no failure path. The
 * name lookup instead scans its list, compares the whole integer and logs when nothing matches.
 * ResolveLensParameters combines the first two lookups into one record.
 */
#include "Source/LensTables.h"

#include <array>
#include <string_view>

#include "llog/llog.h"

namespace orxrender {
namespace {

// The c[k] value multiplies the k-th power of the angle in degrees. For type 10 at 100 degrees the
// terms are 1.66 - 0.11297 + 0.13325 - 0.2015, a radius of about 1.479.
struct LensRow {
  int lensType;
  double c[5];
  double fovDegrees;
};

// One row per lens type with a lens model of its own.
constexpr LensRow kLensRows[] = {
    {1, {-0.0004, 0.0192, -7.897e-6, -1.045e-7, -2.494e-9}, 220.0},
    {2, {-0.0004, 0.0192, -7.897e-6, -1.045e-7, -2.494e-9}, 210.0},
    {3, {0.0, 0.033707, 0.00010995, -3.4202e-6, 9.3345e-9}, 170.0},
    {4, {0.0007, 0.0183, 8.474e-6, -5.955e-7, 1.014e-9}, 236.0},
    {6, {-0.0008, 0.018, -1.252e-5, -6.696e-8, -1.437e-9}, 211.0},
    {8, {-0.0025, 0.0169, -3.679e-5, 6.7575e-7, -4.1093e-9}, 220.0},
    {9, {0.0026, 0.0171, 1.219e-5, -2.7019e-7, -9.5596e-10}, 210.0},
    {10, {0.0, 0.0166, -1.1297e-5, 1.3325e-7, -2.015e-9}, 200.3},
    {11, {0.0, 0.0169, -1.8189e-5, 2.4828e-7, -2.6403e-9}, 214.0},
    {12, {-0.001, 0.0331, -1.6306e-5, 1.3047e-7, -3.2436e-9}, 200.0},
    {13, {-0.0028074, 0.024317, -5.045e-5, 1.1095e-6, -8.8568e-9}, 210.0},
    {14, {-0.00087373, 0.015051, -1.3445e-5, 2.2256e-7, -2.0802e-9}, 210.0},
    {15, {0.0, 0.018777, 1.3379e-5, -1.7029e-7, -3.38e-9}, 203.0},
    {16, {0.0, 0.018393, -2.1462e-5, 4.0165e-7, -3.7618e-9}, 210.0},
    {17, {-0.0028074, 0.024317, -5.045e-5, 1.1095e-6, -8.8568e-9}, 210.0},
    {18, {0.0, 0.031036, -8.0394e-6, -3.3297e-7, -2.9722e-9}, 191.0},
    {19, {0.0, 0.024134, -7.4557e-5, 2.0846e-6, -1.4576e-8}, 200.0},
    {21, {0.0, 1.0, -0.000198467, 4.4154e-6, -1.77966e-8}, 190.0},
    {22, {0.0, 1.0, 0.000268828, 1.82414e-5, -1.54088e-7}, 208.0},
    {23, {0.0, 0.020237, 1.2379e-5, -6.4541e-7, -4.954e-10}, 205.0},
    {24, {0.0, 0.0256, -7.0571e-5, 2.2326e-6, -1.7215e-8}, 196.0},
    {25, {-0.001, 0.0331, -1.6306e-5, 1.3047e-7, -3.2436e-9}, 200.0},
    {26, {-0.0028074, 0.024317, -5.045e-5, 1.1095e-6, -8.8568e-9}, 210.0},
    {27, {0.0, 0.023693, -5.9584e-5, 1.8402e-6, -1.4809e-8}, 190.0},
    {28, {0.0, 0.018777, 1.3379e-5, -1.7029e-7, -3.38e-9}, 203.0},
    {29, {0.0, 0.024029, -6.86e-5, 2.0052e-6, -1.4266e-8}, 196.0},
    {30, {0.0, 0.019269, 6.4339e-6, 9.0452e-7, -9.2109e-9}, 190.0},
    {31, {0.0, 0.10392, 1.8477e-5, 3.6264e-8, -2.2362e-8}, 200.0},
    {32, {0.0, 1.0, -0.001663, 4.0685e-5, -3.4541e-7}, 210.0},
    {33, {0.0, 0.024134, -7.4557e-5, 2.0846e-6, -1.4576e-8}, 200.0},
    {34, {0.0, 0.05247669, -2.57248e-5, 8.14169254e-7, -7.908613e-9}, 151.0},
    {35, {0.0, 0.09279641, -1.4925244e-5, 1.7604798e-6, -2.254106e-9}, 156.6},
    {37, {0.0, 0.025880234, -0.000100010007, 5.29093e-6, -4.71066e-8}, 133.774},
    {38, {0.0, 0.024336, -7.55532e-5, 2.13171e-6, -1.5040305e-8}, 200.0},
    {39, {0.0, 0.0236785, -5.894477e-5, 1.810191e-6, -1.4521993e-8}, 190.0},
    {40, {0.0, 0.0259398, -7.3377467e-5, 2.2925e-6, -1.7776969e-8}, 200.0},
    {41, {0.0, 0.02413266, -7.451592e-5, 2.0839511e-6, -1.4573211e-8}, 200.0},
    {42, {0.0, 0.024446313655691, -7.9118706055e-5, 2.24180908e-6, -1.5675326e-8}, 190.0},
    {45, {0.0, 0.02956668, -1.437188e-5, 5.78260464e-7, -7.237882e-9}, 200.0},
    {50, {0.0, 0.03638676938359, -5.4394828366e-5, 1.194065668e-6, -1.8897389e-8}, 150.0},
};

// Lens types without a row of their own.
constexpr LensRow kIdentityRow = {0, {0.0, 1.0, 0.0, 0.0, 0.0}, 0.0};

// Row of each lens-type byte, built once from the list above.
constexpr std::array<const LensRow*, 256> MakeRowIndex() {
  std::array<const LensRow*, 256> index{};
  // Filling every slot first means gaps in the list, such as 5 or 7, point at the identity row, so
  // RowOf can dereference without a null check.
  for (const LensRow*& row : index) row = &kIdentityRow;
  // A lensType here must lie in 0..255: an index outside the array is not a constant expression,
  // so kRowIndex would fail to compile. If two rows had the same type, the later one would
  // silently win.
  for (const LensRow& row : kLensRows) index[row.lensType] = &row;
  return index;
}
constexpr std::array<const LensRow*, 256> kRowIndex = MakeRowIndex();

// Converting to unsigned before masking keeps the index within 0..255 for negative input too: -1
// gives 255, and 266 (256 + 10) gives row 10.
const LensRow& RowOf(int lensType) { return *kRowIndex[static_cast<unsigned>(lensType) & 0xFFu]; }

struct CameraNameRow {
  int lensType;
  std::string_view name;
};

// Several lens types may share one name, but each type appears once, since the lookup stops at the
// first match. Having a lens row does not imply a name: type 37 has only the former.
constexpr CameraNameRow kCameraNames[] = {
    {2, "Corvana Kestrel"},   {4, "Corvana Tern"},      {11, "Corvana Plover"},
    {13, "Corvana Heron"},    {17, "Corvana Heron"},    {15, "Corvana Robin"},
    {23, "Corvana Robin"},    {16, "Corvana Kestrel S"}, {19, "Corvana Heron2"},
    {24, "Corvana Heron2"},   {27, "Corvana Heron2"},   {29, "Corvana Heron2"},
    {30, "Corvana Quill"},    {32, "Corvana ZEPHYR"},   {33, "Corvana HeronR"},
    {34, "Corvana HeronR"},   {35, "Corvana HeronR"},   {38, "Corvana HeronR"},
    {39, "Corvana HeronR"},   {40, "Corvana HeronR"},   {41, "Corvana Heron X2"},
    {42, "Corvana Heron X2"}, {45, "Corvana Heron H"},  {50, "Corvana QUILL 2"},
};

}  // namespace

void ResolveLensDistortionCoefficients(std::vector<double>& coefficients, int lensType) {
  const LensRow& row = RowOf(lensType);
  // Assigning replaces both size and contents, which is what lets ResolveLensParameters index c[0]
  // to c[4] unchecked.
  coefficients.assign(std::begin(row.c), std::end(row.c));
}

double ResolveLensFovDegrees(int lensType) { return RowOf(lensType).fovDegrees; }

// Compares the whole value, unlike the row lookup: 290 (256 + 34) reads row 34 but gives false
// here.
bool IsWideAngleLensType(int lensType) { return lensType == 34 || lensType == 35; }

namespace UtilFunc {

std::string ResolveCameraNameByCameraLensType(int32_t lensType) {
  for (const CameraNameRow& row : kCameraNames) {
    // No masking here either, so 269 gets the coefficients of type 13 but no name.
    if (row.lensType == lensType) return std::string(row.name);
  }
  LLOG(ERROR) << "CameraLensType:" << lensType;
  return {};
}

}  // namespace UtilFunc
}  // namespace orxrender

namespace ZedeVazurozaRer {

LensParameters ResolveLensParameters(int lensType) {
  std::vector<double> c;
  orxrender::ResolveLensDistortionCoefficients(c, lensType);
  LensParameters lens;
  // Stores the type unmasked: 297 stays 297 in the record although its numbers come from row 41.
  lens.lensType = lensType;
  lens.c0 = static_cast<float>(c[0]);
  lens.c1 = static_cast<float>(c[1]);
  lens.c2 = static_cast<float>(c[2]);
  lens.c3 = static_cast<float>(c[3]);
  lens.c4 = static_cast<float>(c[4]);
  lens.fovDegrees = orxrender::ResolveLensFovDegrees(lensType);
  return lens;
}

}  // namespace ZedeVazurozaRer
