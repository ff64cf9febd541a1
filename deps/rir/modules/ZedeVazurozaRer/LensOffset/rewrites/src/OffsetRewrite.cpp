/*
 * Moves lens values between a LensOffset and plain per-lens lists, and converts two-lens widths
 * and centres between dual-image and single-lens coordinates. A rewrite reads with ReadLenses,
 * edits the lists and stores them with WriteLenses through the same record, so fields it did not
 * read stay in place.
 */
#include "OffsetRewrite.h"

namespace cor::offset_rewrite {
namespace {

template <typename T>
bool HoldsCount(const std::vector<T>& v, int n) {
  return v.size() == static_cast<size_t>(n);
}

}  // namespace

bool ReadLenses(const std::string& text, LensOffset& record, Lenses& lenses, int lensCount) {
  if (record.SetOffset(text) != 0) return false;
  record.GetLensCount(lenses.count);
  if (lenses.count <= 0 || (lensCount > 0 && lenses.count != lensCount)) return false;
  if (!record.GetCenterAndRadius(lenses.cx, lenses.cy, lenses.r)) return false;
  record.GetImageSizes(lenses.w, lenses.h);
  record.GetEulerAngles(lenses.roll, lenses.pitch, lenses.yaw);
  const int n = lenses.count;
  // The size and angle getters above are not checked by their results, so this test is what lets
  // callers index the lists up to count. After a false return the lists may be partly filled.
  return HoldsCount(lenses.cx, n) && HoldsCount(lenses.cy, n) && HoldsCount(lenses.r, n) &&
         HoldsCount(lenses.w, n) && HoldsCount(lenses.h, n) && HoldsCount(lenses.roll, n) &&
         HoldsCount(lenses.pitch, n) && HoldsCount(lenses.yaw, n);
}

void WriteLenses(LensOffset& record, const Lenses& lenses, std::string& out) {
  record.SetImageSizes(lenses.w, lenses.h);
  record.SetCenterAndRadius(lenses.cx, lenses.cy, lenses.r);
  record.SetEulerAngles(lenses.roll, lenses.pitch, lenses.yaw);
  record.GetOffset(out);
}

void ToPerLens(std::vector<int>& w, std::vector<float>& cx) {
  w[0] /= 2;
  w[1] /= 2;
  // Uses the width just halved; ToDual therefore adds it back before doubling.
  cx[1] -= static_cast<float>(w[0]);
}

void ToDual(std::vector<int>& w, std::vector<float>& cx) {
  cx[1] += static_cast<float>(w[0]);
  w[0] *= 2;
  w[1] *= 2;
}

}  // namespace cor::offset_rewrite
