#include <cstdint>

#include "cumat/cumat.h"
#include "llog/llog.h"
#include "npp/npp_lite.h"

namespace rir {
namespace {

// Depth and channel count of the types with an arithmetic primitive.
bool ArithType(int type, int& depth, int& channels) {
  if (!npl::IsPrimitiveType(type)) return false;
  depth = type & 7;
  channels = (type >> 3) + 1;
  return true;
}

bool SameShape(const CUMatImpl& a, const CUMatImpl& b) {
  return a.type == b.type && a.cols == b.cols && a.rows == b.rows;
}

npl::Size Roi(const CUMatImpl& m) { return npl::Size{m.cols, m.rows}; }

// dst = a (op) b. The primitive's subtraction is src2 - src1, so a - b passes b first.
void ThreeOperand(npl::ArithKind kind, const CUMat& a, const CUMat& b, CUMat& dst) {
  if (a.empty() || b.empty() || dst.empty()) return;
  const CUMatImpl& ma = *a.impl();
  const CUMatImpl& mb = *b.impl();
  CUMatImpl& md = *dst.impl();
  if (!SameShape(ma, mb) || !SameShape(ma, md)) {
    LLOG(ERROR) << "data type/dimension not matching";
    return;
  }
  int depth = 0, channels = 0;
  if (!ArithType(md.type, depth, channels)) {
    LLOG(ERROR) << "unknown data type";
    return;
  }
  const CUMatImpl& first = kind == npl::kSub ? mb : ma;
  const CUMatImpl& second = kind == npl::kSub ? ma : mb;
  npl::Arith(kind, depth, channels, first.data, static_cast<int>(first.step), second.data,
             static_cast<int>(second.step), md.data, static_cast<int>(md.step), Roi(md), 0);
}

// this = this (op) other: other is the source, this is source and destination.
CUMatImpl& InPlace(npl::ArithKind kind, CUMatImpl& self, const CUMatImpl& other) {
  if (!SameShape(self, other)) {
    LLOG(ERROR) << "data type/dimension not matching ";
    return self;
  }
  int depth = 0, channels = 0;
  if (!ArithType(self.type, depth, channels)) {
    LLOG(ERROR) << "unknown data type";
    return self;
  }
  // In-place subtraction computes srcDst - src: this - other.
  npl::Arith(kind, depth, channels, other.data, static_cast<int>(other.step), self.data,
             static_cast<int>(self.step), self.data, static_cast<int>(self.step), Roi(self), 0);
  return self;
}

}  // namespace

void add(const CUMat& a, const CUMat& b, CUMat& dst) { ThreeOperand(npl::kAdd, a, b, dst); }
void subtract(const CUMat& a, const CUMat& b, CUMat& dst) { ThreeOperand(npl::kSub, a, b, dst); }
void multiply(const CUMat& a, const CUMat& b, CUMat& dst) { ThreeOperand(npl::kMul, a, b, dst); }

CUMatImpl& CUMatImpl::add(const CUMatImpl& other) { return InPlace(npl::kAdd, *this, other); }
CUMatImpl& CUMatImpl::subtract(const CUMatImpl& other) { return InPlace(npl::kSub, *this, other); }
CUMatImpl& CUMatImpl::mul(const CUMatImpl& other) { return InPlace(npl::kMul, *this, other); }

}  // namespace rir
