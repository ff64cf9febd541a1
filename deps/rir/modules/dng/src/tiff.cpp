/*
 * Reads TIFF structures from memory and lays out the header and IFDs of a new little-endian file.
 * On the way in, File checks the byte order, follows the IFD chain and copies each entry's values
 * out, swapped to host order, so that Entry's accessors need not know the source's order. On the
 * way out, the Entry factories encode values and WriteTiffHeaderAndIfds computes all positions
 * before it writes anything. That works only while ifdBytes predicts exactly what writeIfd emits.
 */
#include "tiff.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <cmath>
#include <cstring>
#include <set>

#include "rir/dng.h"

// load and put copy host bytes unchanged, so on another host both the accessors and the written
// file would be in the wrong order.
static_assert(std::endian::native == std::endian::little, "the TIFF layer keeps values little-endian");

namespace rir::tiff {

void Fail(const std::string& reason) { throw DngException(kDngErrorReadFile, reason); }

size_t TypeSize(uint16_t type) {
  switch (type) {
    case kByte: case kAscii: case kSByte: case kUndefined: return 1;
    case kShort: case kSShort: return 2;
    case kLong: case kSLong: case kFloat: case kIfd: return 4;
    case kRational: case kSRational: case kDouble: return 8;
    default: return 0;
  }
}

namespace {

// Copies rather than casts the pointer, since values in a TIFF may lie at unaligned addresses.
template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void put(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

// Size of the unit that is byte-swapped within a value of the type.
size_t SwapUnit(uint16_t type) {
  switch (type) {
    // A rational is two 32-bit numbers; reversing all eight bytes at once would also exchange
    // numerator and denominator.
    case kRational: case kSRational: return 4;
    default: return TypeSize(type);
  }
}

}  // namespace

bool Entry::numeric() const {
  return type != kAscii && type != kUndefined && TypeSize(type) != 0;
}

// Checks i against count, not against the size of data, so whoever fills an Entry by hand must
// keep data at count times TypeSize bytes. A rational with denominator 0 reads as 0.
double Entry::Real(size_t i) const {
  if (!numeric() || i >= count) Fail("tag value out of range or not a number");
  const uint8_t* p = data.data() + i * TypeSize(type);
  switch (type) {
    case kByte: return p[0];
    case kSByte: return static_cast<int8_t>(p[0]);
    case kShort: return load<uint16_t>(p);
    case kSShort: return load<int16_t>(p);
    case kLong: case kIfd: return load<uint32_t>(p);
    case kSLong: return load<int32_t>(p);
    case kFloat: return load<float>(p);
    case kDouble: return load<double>(p);
    case kRational: {
      const uint32_t d = load<uint32_t>(p + 4);
      return d == 0 ? 0.0 : static_cast<double>(load<uint32_t>(p)) / d;
    }
    case kSRational: {
      const int32_t d = load<int32_t>(p + 4);
      return d == 0 ? 0.0 : static_cast<double>(load<int32_t>(p)) / d;
    }
    default: Fail("tag of an unknown type");
  }
}

uint32_t Entry::Uint(size_t i) const {
  if (type != kByte && type != kShort && type != kLong && type != kIfd) Fail("tag is not an unsigned integer");
  // Going through double loses nothing, as it holds every 32-bit integer exactly.
  return static_cast<uint32_t>(Real(i));
}

std::string Entry::Text() const {
  const auto* p = reinterpret_cast<const char*>(data.data());
  // The length is bounded by the data because a file's text may lack its NUL.
  return std::string(p, strnlen(p, data.size()));
}

// The count is set to the number of bytes, which is right only for types of one byte a value.
Entry Entry::Bytes(uint16_t type, const std::vector<uint8_t>& bytes) {
  Entry e;
  e.type = type;
  e.count = static_cast<uint32_t>(bytes.size());
  e.data = bytes;
  return e;
}

namespace {

// T must be as wide as the type given, because count is the number of values while data grows by
// sizeof(T) for each.
template <typename T>
Entry integers(uint16_t type, const std::vector<T>& values) {
  Entry e;
  e.type = type;
  e.count = static_cast<uint32_t>(values.size());
  for (T v : values) put(e.data, v);
  return e;
}

}  // namespace

Entry Entry::Shorts(const std::vector<uint16_t>& values) { return integers(kShort, values); }
Entry Entry::Longs(const std::vector<uint32_t>& values) { return integers(kLong, values); }

namespace {

// The nearest fraction with a denominator that keeps the numerator in range.
template <typename N, typename D>
void putRational(std::vector<uint8_t>& out, double v) {
  // Infinity and NaN have no fraction, and converting them to an integer below would be undefined.
  if (!std::isfinite(v)) v = 0;
  D den = 1;
  const double limit = static_cast<double>(std::numeric_limits<N>::max());
  // Tries the finest denominator first. Unsigned, 1.5 becomes 1500000/1000000, while 5000.5 times
  // 1000000 exceeds 32 bits and so becomes 500050000/100000.
  for (D d : {D(1000000), D(100000), D(10000), D(1000), D(100), D(10), D(1)}) {
    if (std::fabs(v * d) < limit) {
      den = d;
      break;
    }
  }
  // Whole numbers keep the denominator 1.
  if (v == std::floor(v) && std::fabs(v) < limit) den = 1;
  double num = std::round(v * den);
  // Matters when even denominator 1 is too coarse: an unsigned 5e9 is stored as 4294967295/1.
  num = std::fmax(std::fmin(num, limit), static_cast<double>(std::numeric_limits<N>::min()));
  put(out, static_cast<N>(num));
  put(out, den);
}

}  // namespace

Entry Entry::Rationals(const std::vector<double>& values) {
  Entry e;
  e.type = kRational;
  e.count = static_cast<uint32_t>(values.size());
  for (double v : values) putRational<uint32_t, uint32_t>(e.data, v < 0 ? 0 : v);
  return e;
}

Entry Entry::SRationals(const std::vector<double>& values) {
  Entry e;
  e.type = kSRational;
  e.count = static_cast<uint32_t>(values.size());
  for (double v : values) putRational<int32_t, int32_t>(e.data, v);
  return e;
}

Entry Entry::Ascii(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  // The NUL is part of the value and is counted in the entry's count.
  bytes.push_back(0);
  return Bytes(kAscii, bytes);
}

// The pointer refers into the map and lasts only as long as that entry; null means the tag is
// absent.
const Entry* Ifd::find(uint16_t tag) const {
  auto it = tags.find(tag);
  return it == tags.end() ? nullptr : &it->second;
}

// Keeps the pointer without copying the bytes, so the buffer must outlive the File if it is read
// again. The byte order has to be settled before the first U16, which depends on big_.
File::File(const uint8_t* data, size_t size) : data_(data), size_(size) {
  if (size < 8) Fail("file too short for a TIFF header");
  if (data[0] == 'I' && data[1] == 'I') {
    big_ = false;
  } else if (data[0] == 'M' && data[1] == 'M') {
    big_ = true;
  } else {
    Fail("no TIFF byte-order mark");
  }
  if (U16(2) != 42) Fail("no TIFF version 42");
  std::set<uint64_t> seen;
  uint64_t next = U32(4);
  while (next != 0) {
    // Offsets already visited reveal a loop; the cap of 64 bounds a chain that never repeats.
    if (!seen.insert(next).second || chain_.size() >= 64) Fail("IFD chain loops or is too long");
    chain_.push_back(ReadIfd(next));
    const Ifd& last = chain_.back();
    // The next offset follows the entries: an IFD at 8 with 3 entries has it at 8 + 2 + 36 = 46.
    next = U32(next + 2 + 12ull * U16(next));
    (void)last;
  }
  if (chain_.empty()) Fail("TIFF without an IFD");
}

void File::check(uint64_t at, uint64_t n) const {
  // Subtracting instead of adding at and n keeps a huge offset from wrapping round and passing.
  if (at > size_ || n > size_ - at) Fail("offset past the end of the file");
}

uint16_t File::U16(uint64_t at) const {
  check(at, 2);
  const uint16_t v = load<uint16_t>(data_ + at);
  return big_ ? Swap(v) : v;
}

uint32_t File::U32(uint64_t at) const {
  check(at, 4);
  const uint32_t v = load<uint32_t>(data_ + at);
  return big_ ? Swap(v) : v;
}

// Copies out the values of one IFD, without following pointers to others. If a tag occurs twice,
// the later entry replaces the earlier.
Ifd File::ReadIfd(uint64_t offset) const {
  Ifd ifd;
  ifd.offset = offset;
  const uint16_t n = U16(offset);
  check(offset + 2, 12ull * n + 4);
  for (uint16_t k = 0; k < n; ++k) {
    const uint64_t at = offset + 2 + 12ull * k;
    const uint16_t tag = U16(at);
    Entry e;
    e.type = U16(at + 2);
    e.count = U32(at + 4);
    const size_t unit = TypeSize(e.type);
    if (unit == 0) continue;  // a type TIFF 6 does not know: skipped, as the definition asks
    const uint64_t bytes = static_cast<uint64_t>(e.count) * unit;
    // Values of up to four bytes sit in the offset field itself: two shorts are inline, three are
    // at an offset. Inline bytes are copied from the field's start, not read as one 32-bit number,
    // so short values come out right in either byte order.
    const uint64_t where = bytes <= 4 ? at + 8 : U32(at + 8);
    check(where, bytes);
    e.data.assign(data_ + where, data_ + where + bytes);
    const size_t swap = SwapUnit(e.type);
    if (big_ && swap > 1) {
      for (size_t i = 0; i + swap <= e.data.size(); i += swap) {
        std::reverse(e.data.begin() + static_cast<ptrdiff_t>(i),
                     e.data.begin() + static_cast<ptrdiff_t>(i + swap));
      }
    }
    ifd.tags[tag] = std::move(e);
  }
  return ifd;
}

namespace {

constexpr uint16_t kStripOffsets = 273, kStripByteCounts = 279;

// Bytes one IFD takes with its out-of-line values (each word-aligned).
uint64_t ifdBytes(const Tags& tags) {
  // Count, 12-byte entries and the next offset. Two entries, one of them with 5 bytes of data,
  // take 2 + 24 + 4 + 6 = 36.
  uint64_t n = 2 + 12ull * tags.size() + 4;
  for (const auto& [tag, e] : tags) {
    if (e.data.size() > 4) n += (e.data.size() + 1) & ~uint64_t(1);
  }
  return n;
}

void writeIfd(std::vector<uint8_t>& out, const Tags& tags, uint64_t next) {
  const uint64_t start = out.size();
  // Offsets count from the start of out, so out must hold the file from its very first byte.
  uint64_t extra = start + 2 + 12ull * tags.size() + 4;
  std::vector<uint8_t> tail;
  put(out, static_cast<uint16_t>(tags.size()));
  // The map iterates in ascending tag order, which TIFF requires of an IFD.
  for (const auto& [tag, e] : tags) {
    put(out, tag);
    put(out, e.type);
    put(out, e.count);
    if (e.data.size() <= 4) {
      uint8_t word[4] = {0, 0, 0, 0};
      std::memcpy(word, e.data.data(), e.data.size());
      out.insert(out.end(), word, word + 4);
    } else {
      put(out, static_cast<uint32_t>(extra + tail.size()));
      tail.insert(tail.end(), e.data.begin(), e.data.end());
      if (tail.size() % 2) tail.push_back(0);
    }
  }
  put(out, static_cast<uint32_t>(next));
  out.insert(out.end(), tail.begin(), tail.end());
}

}  // namespace

// Lays the file out as header, IFD 0, sub-IFDs, image, and returns everything before the image.
// The result ends exactly at the first strip's offset, so the image bytes must be appended
// directly. The tags are taken by value, leaving the caller's map unchanged.
std::vector<uint8_t> WriteTiffHeaderAndIfds(Tags tags, const std::vector<SubIfd>& subIfds, uint64_t imageBytes,
                                            uint32_t rowsPerStrip, uint64_t rowBytes,
                                            uint32_t rows) {
  // Rounds up: 100 rows at 32 a strip make 4 strips, the last of 4 rows. rowsPerStrip must not be
  // 0 when there are rows.
  const uint32_t strips = rows == 0 ? 0 : (rows + rowsPerStrip - 1) / rowsPerStrip;
  std::vector<uint32_t> counts(strips);
  for (uint32_t s = 0; s < strips; ++s) {
    const uint32_t r = std::min(rowsPerStrip, rows - s * rowsPerStrip);
    counts[s] = static_cast<uint32_t>(r * rowBytes);
  }
  tags[kStripByteCounts] = Entry::Longs(counts);
  // Placeholders of the right sizes first, so that every offset is known.
  tags[kStripOffsets] = Entry::Longs(std::vector<uint32_t>(strips, 0));
  std::vector<const SubIfd*> used;
  for (const SubIfd& sub : subIfds) {
    // An empty sub-IFD gets neither a pointer nor space.
    if (sub.tags->empty()) continue;
    used.push_back(&sub);
    tags[sub.pointerTag] = Entry::Longs({0});
  }
  const uint64_t ifd0 = 8;
  uint64_t at = ifd0 + ifdBytes(tags);
  std::vector<uint64_t> subAt;
  for (const SubIfd* sub : used) {
    subAt.push_back(at);
    at += ifdBytes(*sub->tags);
  }
  const uint64_t imageAt = at;
  // Offsets are 32-bit, so the end of the image has to stay within that range; checking here also
  // makes the narrowing casts below lossless.
  if (imageAt + imageBytes > 0xFFFFFFFFull) {
    throw DngException(kDngErrorUnknown, "image too large for a TIFF file");
  }
  std::vector<uint32_t> offsets(strips);
  for (uint32_t s = 0; s < strips; ++s) offsets[s] = static_cast<uint32_t>(imageAt + uint64_t(s) * rowsPerStrip * rowBytes);
  // Replaces the placeholders with entries of equal size, so the positions computed above still
  // hold.
  tags[kStripOffsets] = Entry::Longs(offsets);
  for (size_t i = 0; i < used.size(); ++i) tags[used[i]->pointerTag] = Entry::Longs({static_cast<uint32_t>(subAt[i])});
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  put(out, static_cast<uint32_t>(ifd0));
  writeIfd(out, tags, 0);
  // Must follow the same order as the loop that filled subAt, or the pointers would name the wrong
  // IFDs.
  for (const SubIfd* sub : used) writeIfd(out, *sub->tags, 0);
  return out;
}

}  // namespace rir::tiff
