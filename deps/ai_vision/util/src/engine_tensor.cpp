// Host tensors of the engine and the copies between their memory orders.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "bva/util/engine.h"

namespace bva::engine {

namespace {

// Holds tensors in zeroed host memory and copies them between the NCHW, NHWC and NC4HW4 orders. A
// shape is kept in its tensor's own order; ToLogical and FromLogical translate it to and from
// batch, channels, spatial extents, and Offset then places a logical element in either memory. The
// byte size counts the padding of NC4HW4 while elementSize does not. Constructors and reshape
// allocate at once, so extents that may be large go through fits first.
int KindBytes(ElementKind kind) {
  return (kind == ElementKind::Int8 || kind == ElementKind::UInt8) ? 1 : 4;
}

// Logical extents (N, C, spatial...) of a shape held in `type`'s order.
std::vector<int> ToLogical(const std::vector<int>& shape, DimensionType type) {
  // NHWC {1, 224, 320, 3} becomes {1, 3, 224, 320}. NC4HW4 shapes are already held as batch,
  // channels, spatial, so they pass unchanged.
  if (type != NHWC || shape.size() < 3) return shape;
  std::vector<int> out;
  out.push_back(shape.front());
  out.push_back(shape.back());
  out.insert(out.end(), shape.begin() + 1, shape.end() - 1);
  return out;
}

std::vector<int> FromLogical(const std::vector<int>& logical, DimensionType type) {
  if (type != NHWC || logical.size() < 3) return logical;
  std::vector<int> out;
  out.push_back(logical[0]);
  out.insert(out.end(), logical.begin() + 2, logical.end());
  out.push_back(logical[1]);
  return out;
}

long long Product(const std::vector<int>& v) {
  long long p = 1;
  // A negative extent counts as zero, and an empty shape gives 1.
  for (int e : v) p *= std::max(e, 0);
  return p;
}

// N, C and the spatial product of logical extents (a tensor of fewer than
// three axes is one plane of one channel per batch).
void Split(const std::vector<int>& logical, long long& n, long long& c, long long& s) {
  if (logical.size() < 3) {
    n = 1;
    c = 1;
    s = Product(logical);
    return;
  }
  n = std::max(logical[0], 0);
  c = std::max(logical[1], 0);
  s = Product(std::vector<int>(logical.begin() + 2, logical.end()));
}

// Byte offset of logical element (n, c, i) in memory order `type`.
long long Offset(DimensionType type, long long n, long long c, long long i, long long C, long long S) {
  switch (type) {
    case NHWC:
      return (n * S + i) * C + c;
    case NC4HW4: {
      // Channels are stored in groups of four. With C = 6 and S = 10, channel 5 at position 2 lies
      // in group 1, slot 1: (10 + 2) * 4 + 1 = 49.
      const long long c4 = (C + 3) / 4;
      return ((n * c4 + c / 4) * S + i) * 4 + (c % 4);
    }
    default:
      return (n * C + c) * S + i;
  }
}

bool CopyBetween(const Tensor& from, Tensor& to) {
  if (from.kind() != to.kind()) return false;
  const std::vector<int> a = from.logicalShape();
  const std::vector<int> b = to.logicalShape();
  if (Product(a) != Product(b)) return false;
  const int bytes = from.bytesPerElement();
  const auto* src = from.host<std::uint8_t>();
  auto* dst = to.host<std::uint8_t>();
  // With equal orders the extents may differ as long as the counts match. The smaller size bounds
  // the copy because padding can differ: packed {1, 3, 2, 2} takes 16 elements, packed {1, 4, 3,
  // 1} takes 12.
  if (from.getDimensionType() == to.getDimensionType() || a.size() < 3) {
    std::memcpy(dst, src, static_cast<std::size_t>(std::min(from.size(), to.size())));
    return true;
  }
  // One set of N, C and S drives both offsets below, so reordering needs identical logical
  // extents.
  if (a != b) return false;
  long long N, C, S;
  Split(a, N, C, S);
  for (long long n = 0; n < N; ++n)
    for (long long c = 0; c < C; ++c)
      for (long long i = 0; i < S; ++i) {
        const long long fo = Offset(from.getDimensionType(), n, c, i, C, S);
        const long long to_ = Offset(to.getDimensionType(), n, c, i, C, S);
        std::memcpy(dst + to_ * bytes, src + fo * bytes, static_cast<std::size_t>(bytes));
      }
  return true;
}

}  // namespace

bool Tensor::fits(const std::vector<int>& shape, DimensionType type, ElementKind kind) {
  // Every factor is checked against the bound before it is multiplied, so
  // no product overflows.
  const long long limit = kMaxBytes / KindBytes(kind);
  std::vector<int> extents = shape;
  // Packed channels are rounded up to a multiple of four, so 5 counts as 8.
  if (type == NC4HW4 && extents.size() >= 3) extents[1] = (std::max(extents[1], 0) + 3) / 4 * 4;
  long long count = 1;
  for (int e : extents) {
    const long long factor = std::max(e, 0);
    if (factor == 0) return true;
    // With a limit of 100, a count of 30 and a factor of 4, 30 exceeds 100 / 4 = 25 and the shape
    // is refused without forming 120.
    if (count > limit / factor) return false;
    count *= factor;
  }
  return count <= limit;
}

Tensor::Tensor(std::vector<int> shape, DimensionType type, ElementKind kind)
    : shape_(std::move(shape)), type_(type), kind_(kind) {
  data_.assign(static_cast<std::size_t>(size()), 0);
}

// Takes the extents and kind of the other tensor but none of its values; without allocation it has
// a shape and no memory.
Tensor::Tensor(const Tensor* like, DimensionType type, bool allocate)
    : shape_(FromLogical(like->logicalShape(), type)), type_(type), kind_(like->kind()) {
  if (allocate) data_.assign(static_cast<std::size_t>(size()), 0);
}

std::vector<int> Tensor::logicalShape() const { return ToLogical(shape_, type_); }

std::vector<int> Tensor::strides() const {
  std::vector<int> s(shape_.size(), 1);
  // {2, 3, 4, 5} gives {60, 20, 5, 1}. The floor of 1 keeps an empty axis from zeroing the strides
  // before it.
  for (std::size_t i = shape_.size(); i-- > 1;) s[i - 1] = s[i] * std::max(shape_[i], 1);
  return s;
}

int Tensor::elementSize() const { return static_cast<int>(Product(shape_)); }

int Tensor::bytesPerElement() const { return KindBytes(kind_); }

int Tensor::size() const {
  long long count = Product(shape_);
  if (type_ == NC4HW4 && shape_.size() >= 3) {
    long long N, C, S;
    Split(shape_, N, C, S);
    // Float {1, 3, 2, 2} has 12 elements but takes 1 * 1 * 4 * 4 = 16 slots, which is 64 bytes.
    count = N * ((C + 3) / 4) * 4 * S;
  }
  return static_cast<int>(count * KindBytes(kind_));
}

bool Tensor::copyFromHostTensor(const Tensor* source) { return source && CopyBetween(*source, *this); }

bool Tensor::copyToHostTensor(Tensor* destination) const { return destination && CopyBetween(*this, *destination); }

void Tensor::reshape(std::vector<int> shape) {
  shape_ = std::move(shape);
  // The old values are lost, and data pointers taken earlier may no longer be valid.
  data_.assign(static_cast<std::size_t>(size()), 0);
}

}  // namespace bva::engine
