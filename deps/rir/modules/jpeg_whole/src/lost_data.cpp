#include "lost_data.h"

#include <array>
#include <cstdint>

namespace rir::jpeg_detail {
namespace {

// The all-zero code of a Huffman table: the first code of the shortest
// length, which a canonical table makes all zeros.
struct ZeroCode {
  bool defined = false;
  int length = 0;
  int symbol = 0;
};

struct Component {
  int id = -1, h = 1, v = 1, quant = 0;
};

// The bits one block takes when its data is all zero bits, and whether the
// block then holds AC coefficients no encoder writes (a value of every
// coefficient of the band, not an end of block). `first`..`last` is the
// band; `dc` is null for a progressive AC scan, whose end-of-band runs take
// their extra bits.
struct ZeroBlock {
  std::int64_t bits = 0;
  bool tells = false;
  bool known = false;
};

ZeroBlock BlockOfZeros(const ZeroCode* dc, const ZeroCode& ac, int first, int last) {
  ZeroBlock b;
  if ((dc && !dc->defined) || !ac.defined) return b;
  b.known = true;
  if (dc) b.bits += dc->length + (dc->symbol & 15);
  for (int k = first; k <= last;) {
    b.bits += ac.length;
    const int run = ac.symbol >> 4, size = ac.symbol & 15;
    if (size == 0) {
      if (run == 15) {
        k += 16;
        continue;
      }
      // An end of block (or, in a progressive scan, of a run of blocks):
      // flat blocks, which a whole photo codes so too.
      if (!dc) b.bits += run;
      b.tells = false;
      return b;
    }
    k += run + 1;
    b.bits += size;
    b.tells = true;
  }
  return b;
}

}  // namespace

ScanFindings ReadScans(const unsigned char* data, std::size_t size) {
  ScanFindings found;
  std::array<ZeroCode, 4> dcTables{}, acTables{};
  std::array<Component, 4> components{};
  // The quantisation tables a scan has used so far.
  std::array<bool, 4> quantUsed{};
  int componentCount = 0;
  bool progressive = false, huffman = false;
  int scan = 0;
  std::size_t i = 2;
  const auto byte = [&](std::size_t at) { return at < size ? data[at] : 0u; };
  while (i + 3 < size) {
    if (data[i] != 0xFF) return found;
    const unsigned marker = data[i + 1];
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    if (marker == 0xD9) return found;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += 2;
      continue;
    }
    const std::size_t length = (byte(i + 2) << 8) | byte(i + 3);
    const std::size_t body = i + 4, end = i + 2 + length;
    if (length < 2 || end > size) return found;
    if (marker == 0xDB) {
      for (std::size_t p = body; p < end && found.redefinedTable.empty();) {
        const unsigned slot = data[p] & 3, wide = data[p] >> 4;
        if (quantUsed[slot])
          found.redefinedTable = "quantisation table " + std::to_string(slot) + " is defined again after scan " +
                                 std::to_string(scan) + " used it (decoders differ on which one such a picture takes)";
        p += 1 + (wide ? 128 : 64);
      }
    } else if (marker == 0xC4) {
      for (std::size_t p = body; p + 17 <= end;) {
        const unsigned cls = data[p] >> 4, slot = data[p] & 3;
        int count = 0;
        ZeroCode zero;
        for (int len = 1; len <= 16; ++len) {
          const int n = data[p + len];
          if (!zero.defined && n > 0) zero = {true, len, 0};
          count += n;
        }
        if (p + 17 + count > end) return found;
        if (zero.defined) zero.symbol = data[p + 17];
        (cls == 0 ? dcTables : acTables)[slot] = zero;
        p += 17 + count;
      }
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Huffman-coded, sequential or progressive: the other frames are
      // judged by the decoder alone.
      huffman = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
      progressive = marker == 0xC2;
      componentCount = byte(body + 5);
      for (int c = 0; c < componentCount && c < 4; ++c) {
        const std::size_t at = body + 6 + 3 * c;
        components[c] = {static_cast<int>(byte(at)), static_cast<int>(byte(at + 1) >> 4),
                         static_cast<int>(byte(at + 1) & 15), static_cast<int>(byte(at + 2) & 3)};
      }
    } else if (marker == 0xDA) {
      ++scan;
      const int n = byte(body);
      const std::size_t tail = body + 1 + 2 * n;
      const int first = byte(tail), last = byte(tail + 1), high = byte(tail + 2) >> 4;
      // The bits of one MCU made of zero bits, and whether its blocks tell.
      std::int64_t mcuBits = 0;
      bool tells = false, known = huffman && n >= 1 && n <= 4 && last <= 63 && first <= last;
      const bool acFirst = progressive && first > 0 && high == 0;
      if (progressive && !acFirst) known = false;  // DC scans and refinements: zero bits are legal values
      for (int s = 0; s < n; ++s) {
        const int id = byte(body + 1 + 2 * s);
        for (int c = 0; c < componentCount && c < 4; ++c)
          if (components[c].id == id) quantUsed[components[c].quant] = true;
      }
      for (int s = 0; s < n && known; ++s) {
        const int id = byte(body + 1 + 2 * s), tables = byte(body + 2 + 2 * s);
        int blocks = 1;
        if (n > 1) {
          blocks = 0;
          for (int c = 0; c < componentCount && c < 4; ++c)
            if (components[c].id == id) blocks = components[c].h * components[c].v;
        }
        const ZeroBlock b = BlockOfZeros(acFirst ? nullptr : &dcTables[(tables >> 4) & 3], acTables[tables & 3],
                                         acFirst ? first : 1, last);
        known = b.known && blocks > 0;
        mcuBits += blocks * b.bits;
        tells = tells || b.tells;
      }
      // The coded data up to the next marker other than a restart.
      std::size_t p = end, run = 0, runStart = end;
      for (; p + 1 < size; ++p) {
        if (data[p] == 0xFF) {
          const unsigned next = data[p + 1];
          if (next == 0x00) {
            ++p;  // a stuffed byte: coded ones
            run = 0;
            continue;
          }
          if (next >= 0xD0 && next <= 0xD7) {
            ++p;
            run = 0;
            continue;
          }
          break;
        }
        if (data[p] != 0) {
          run = 0;
          continue;
        }
        if (run++ == 0) runStart = p;
        // Two whole MCUs of such blocks, wherever the run began in one.
        if (found.lostData.empty() && known && tells && 8 * static_cast<std::int64_t>(run) >= 2 * mcuBits + 16) {
          std::size_t last = p;
          while (last + 1 < size && data[last + 1] == 0) ++last;
          found.lostData = std::to_string(last + 1 - runStart) + " zero bytes at byte " + std::to_string(runStart) +
                           " in scan " + std::to_string(scan) +
                           " decode as blocks that only lost data makes (every AC coefficient of the band one " +
                           "value): a run of the file's data is lost";
        }
      }
      i = p;
      continue;
    }
    i = end;
  }
  return found;
}

}  // namespace rir::jpeg_detail
