// Helpers shared by the offset rewrites.
#pragma once

#include <string>
#include <vector>

#include "LensOffset/LensOffset.h"

namespace cor::offset_rewrite {

// out := in, skipped when both are the same string.
inline void CopyText(const std::string& in, std::string& out) {
  if (&in != &out) out = in;
}

// The per-lens values of a parsed record with circles (versions 0 and 2).
struct Lenses {
  int count = 0;
  std::vector<int> w, h;
  std::vector<float> cx, cy, r;
  std::vector<float> roll, pitch, yaw;
};

// Parses `text` and reads sizes, circles and angles. False for a rejected
// text, a version without circles, a lens count other than `lensCount` (any
// count when 0), or lists that do not hold one entry per lens.
bool ReadLenses(const std::string& text, LensOffset& record, Lenses& lenses, int lensCount);
// Stores sizes, circles and angles into the record and writes it into out
// (out keeps its text when the record refuses to write).
void WriteLenses(LensOffset& record, const Lenses& lenses, std::string& out);

// Dual image to per-lens coordinates and back (two-lens offsets).
void ToPerLens(std::vector<int>& w, std::vector<float>& cx);
void ToDual(std::vector<int>& w, std::vector<float>& cx);

}  // namespace cor::offset_rewrite
