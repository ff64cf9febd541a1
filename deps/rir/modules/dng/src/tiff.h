// The TIFF layer under the DNG reader and writer, from the TIFF 6 definition:
// IFDs in either byte order, typed entries, and the writer of one
// little-endian file. Damaged input throws DngException(kDngErrorReadFile).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rir::tiff {

inline uint16_t Swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t Swap(uint64_t v) { return __builtin_bswap64(v); }

enum Type : uint16_t {
  kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
  kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12, kIfd = 13,
};

// Bytes of one value of a type; 0 for a type TIFF does not define.
size_t TypeSize(uint16_t type);

// One entry, its values in host (little-endian) order whatever the file's.
struct Entry {
  uint16_t type = kUndefined;
  uint32_t count = 0;
  std::vector<uint8_t> data;

  bool numeric() const;  // an integer, rational or floating type
  // Value i as a number; throws (read failure) when out of range or not numeric.
  double Real(size_t i) const;
  // Value i as an unsigned integer (integer types only; else a read failure).
  uint32_t Uint(size_t i) const;
  std::string Text() const;  // the bytes up to the first NUL

  static Entry Bytes(uint16_t type, const std::vector<uint8_t>& bytes);
  static Entry Shorts(const std::vector<uint16_t>& values);
  static Entry Longs(const std::vector<uint32_t>& values);
  static Entry Rationals(const std::vector<double>& values);   // unsigned
  static Entry SRationals(const std::vector<double>& values);  // signed
  static Entry Ascii(const std::string& text);
};

using Tags = std::map<uint16_t, Entry>;

struct Ifd {
  uint64_t offset = 0;
  Tags tags;
  const Entry* find(uint16_t tag) const;
};

// A parsed file: the chain of IFDs from the header, with the raw bytes kept
// for the image data.
class File {
 public:
  // Throws a read failure when the header is no TIFF header.
  File(const uint8_t* data, size_t size);

  bool bigEndian() const { return big_; }
  const std::vector<Ifd>& chain() const { return chain_; }
  // The IFD at an offset (SubIFDs, Exif); throws when damaged.
  Ifd ReadIfd(uint64_t offset) const;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint16_t U16(uint64_t at) const;
  uint32_t U32(uint64_t at) const;

 private:
  void check(uint64_t at, uint64_t n) const;

  const uint8_t* data_;
  size_t size_;
  bool big_ = false;
  std::vector<Ifd> chain_;
};

// An IFD that IFD 0 points to by a tag (Exif, GPS).
struct SubIfd {
  uint16_t pointerTag;
  const Tags* tags;
};

// Writes a little-endian TIFF of one IFD (plus the sub-IFDs that are not
// empty) whose image data follows the IFDs. The writer adds the strip offsets
// and the sub-IFD pointers to `tags`.
std::vector<uint8_t> WriteTiffHeaderAndIfds(Tags tags, const std::vector<SubIfd>& subIfds, uint64_t imageBytes,
                                            uint32_t rowsPerStrip, uint64_t rowBytes,
                                            uint32_t rows);

// A read failure with a reason.
[[noreturn]] void Fail(const std::string& reason);

}  // namespace rir::tiff
