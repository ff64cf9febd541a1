/*
 * Turns one lossless JPEG stream into 16-bit samples. Decode walks the marker segments, keeping
 * Huffman tables, the frame's dimensions and the restart interval until a scan header arrives,
 * then decodes that one scan and returns. Within the scan, Bits hands out bits from the
 * entropy-coded data, DecodeDifference turns them into a signed difference by way of a Table, and
 * the difference is added to a prediction made from neighbours already decoded. Only two lines of
 * predictor state are held, so samples have to be decoded strictly in order. Damage is reported by
 * throwing through Fail.
 */
#include "lossless_jpeg.h"

#include <array>
#include <string>

#include "tiff.h"

namespace rir::ljpeg {

using tiff::Fail;

namespace {

// A Huffman table as the code lengths and values of its definition, with the
// canonical codes' ranges for a bit-by-bit decode.
struct Table {
  bool defined = false;
  std::array<int32_t, 17> maxCode{};  // largest code of each length, -1 none
  // Index into values of the first code of each length; like the other two arrays it is indexed by
  // the length itself, so slot 0 stays unused.
  std::array<int32_t, 17> valPtr{};
  std::array<int32_t, 17> minCode{};
  std::vector<uint8_t> values;
};

// Assigns canonical codes: consecutive within a length, then doubled to go one bit longer. With
// two codes of length 2 and three of length 3, length 2 covers 0..1 and length 3 covers 4..6 with
// valPtr 2, so the bits 101 (5) select values[2 + 5 - 4], the fourth value.
void Build(Table& t, const uint8_t counts[16], const uint8_t* values, size_t n) {
  t.values.assign(values, values + n);
  int32_t code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    const int c = counts[len - 1];
    if (c == 0) {
      t.maxCode[len] = -1;
    } else {
      t.valPtr[len] = k;
      t.minCode[len] = code;
      code += c;
      k += c;
      t.maxCode[len] = code - 1;
      // A length of len bits has room for 1 << len codes; more would make codes run into each
      // other.
      if (code > (1 << len)) Fail("lossless JPEG: Huffman table over-full");
    }
    code <<= 1;
  }
  t.defined = true;
}

// Entropy-coded bits after SOS: 0xFF 0x00 is 0xFF; a marker ends the data
// (zeros are read past it) until a restart marker is taken on purpose.
class Bits {
 public:
  Bits(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
  uint32_t Bit() {
    if (count_ == 0) Fill();
    --count_;
    return (byte_ >> count_) & 1u;
  }
  uint32_t Take(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Skips to the restart marker RSTn expected next and past it.
  void Restart() {
    count_ = 0;
    marker_ = false;
    while (p_ + 1 < end_ && !(p_[0] == 0xFF && p_[1] >= 0xD0 && p_[1] <= 0xD7)) ++p_;
    // Nothing is taken from the input until a marker with both its bytes present is found, so the
    // step of two stays inside the data.
    if (p_ + 1 >= end_) Fail("lossless JPEG: restart marker missing");
    p_ += 2;
  }

 private:
  void Fill() {
    // A refill always supplies eight bits, real or zero, which lets Bit decrement count_ without a
    // further check.
    count_ = 8;
    if (marker_ || p_ >= end_) {
      // Codes may legitimately be read slightly past the data, but a truncated stream must not
      // decode as endless zeros; the 65th pass through here throws.
      if (++past_ > 64) Fail("lossless JPEG: entropy data ends early");
      byte_ = 0;
      return;
    }
    const uint8_t b = *p_;
    if (b == 0xFF) {
      if (p_ + 1 < end_ && p_[1] == 0x00) {
        p_ += 2;
        byte_ = 0xFF;
        return;
      }
      // p_ stays on the marker, so that Restart can find it from here.
      marker_ = true;
      byte_ = 0;
      return;
    }
    ++p_;
    byte_ = b;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  uint32_t byte_ = 0;
  int count_ = 0;
  bool marker_ = false;
  int past_ = 0;
};

// Reads a code bit by bit until it falls within the range of its length, which yields the category
// s, then takes s more bits. The lower half of their range stands for negatives: for s = 3, the
// bits 101 give 5 and 010 give 2 - 8 + 1 = -5.
int32_t DecodeDifference(Bits& bits, const Table& t) {
  int32_t code = 0;
  int len = 1;
  for (;; ++len) {
    if (len > 16) Fail("lossless JPEG: bad Huffman code");
    code = (code << 1) | static_cast<int32_t>(bits.Bit());
    if (t.maxCode[len] >= 0 && code <= t.maxCode[len]) break;
  }
  const size_t index = static_cast<size_t>(t.valPtr[len] + code - t.minCode[len]);
  if (index >= t.values.size()) Fail("lossless JPEG: bad Huffman code");
  const int s = t.values[index];
  if (s == 0) return 0;
  // Category 16 has a single value and is followed by no extra bits.
  if (s == 16) return 32768;
  if (s > 16) Fail("lossless JPEG: difference category out of range");
  const int32_t v = static_cast<int32_t>(bits.Take(s));
  return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

Image Decode(const uint8_t* data, size_t size, uint64_t maxSamples) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) Fail("lossless JPEG: no start of image");
  std::array<Table, 4> tables;
  Image img;
  std::array<uint8_t, 4> ids{};
  uint32_t restart = 0;
  const uint8_t* p = data + 2;
  const uint8_t* end = data + size;
  while (true) {
    while (p < end && *p != 0xFF) ++p;  // tolerate padding between segments
    while (p < end && *p == 0xFF) ++p;
    if (p >= end) Fail("lossless JPEG: no scan");
    const uint8_t marker = *p++;
    if (marker == 0xD9) Fail("lossless JPEG: no scan");
    // These markers carry no length field, so reading one would misinterpret the bytes after them.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (end - p < 2) Fail("lossless JPEG: segment cut");
    const uint16_t length = Be16(p);
    // The length counts its own two bytes, hence the minimum of 2 and the payload of length - 2.
    if (length < 2 || static_cast<size_t>(end - p) < length) Fail("lossless JPEG: segment cut");
    const uint8_t* seg = p + 2;
    const size_t n = length - 2u;
    p += length;
    if (marker == 0xC4) {
      size_t at = 0;
      // One segment may define several tables back to back, each 17 bytes of class, slot and
      // counts followed by its values.
      while (at < n) {
        if (n - at < 17) Fail("lossless JPEG: Huffman table cut");
        const uint8_t th = seg[at] & 0x0F;
        if ((seg[at] >> 4) != 0 || th > 3) Fail("lossless JPEG: Huffman table of another class");
        size_t total = 0;
        for (int i = 0; i < 16; ++i) total += seg[at + 1 + i];
        if (total > 256 || n - at - 17 < total) Fail("lossless JPEG: Huffman table cut");
        Build(tables[th], seg + at + 1, seg + at + 17, total);
        at += 17 + total;
      }
    } else if (marker == 0xC3) {
      if (n < 6) Fail("lossless JPEG: frame header cut");
      img.precision = seg[0];
      img.height = Be16(seg + 1);
      img.width = Be16(seg + 3);
      img.components = seg[5];
      if (img.precision < 2 || img.precision > 16 || img.width == 0 || img.height == 0 || img.components < 1 ||
          img.components > 4 || n < 6 + 3u * img.components)
        Fail("lossless JPEG: frame header out of range");
      for (uint32_t c = 0; c < img.components; ++c) {
        ids[c] = seg[6 + 3 * c];
        if (seg[7 + 3 * c] != 0x11) Fail("lossless JPEG: subsampled components are not supported");
      }
    } else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      Fail("lossless JPEG: frame of type " + std::to_string(marker - 0xC0) + " is not lossless");
    } else if (marker == 0xDD) {
      if (n < 2) Fail("lossless JPEG: restart interval cut");
      restart = Be16(seg);
    } else if (marker == 0xDA) {
      if (img.components == 0) Fail("lossless JPEG: scan before the frame header");
      if (n < 1 || seg[0] != img.components || n < 1 + 2u * img.components + 3)
        Fail("lossless JPEG: scans of some components are not supported");
      std::array<const Table*, 4> use{};
      for (uint32_t c = 0; c < img.components; ++c) {
        if (seg[1 + 2 * c] != ids[c]) Fail("lossless JPEG: scan components out of order");
        // The high four bits name the table slot; the mask keeps the index within the four tables.
        const Table& t = tables[seg[2 + 2 * c] >> 4 & 3];
        if (!t.defined) Fail("lossless JPEG: Huffman table missing");
        use[c] = &t;
      }
      const uint8_t* tail = seg + 1 + 2 * img.components;
      const int predictor = tail[0];
      const int pt = tail[2] & 0x0F;
      if (predictor < 1 || predictor > 7 || pt >= static_cast<int>(img.precision))
        Fail("lossless JPEG: predictor or point transform out of range");
      const uint32_t nc = img.components, w = img.width, h = img.height;
      const uint64_t line = uint64_t(w) * nc;
      // Checked before the allocation below, so a forged or damaged size cannot demand more memory
      // than the caller allows.
      if (line * h > maxSamples) Fail("lossless JPEG: more samples than its strip or tile holds");
      // Every sample takes at least one bit of its Huffman code.
      if (line * h > 8 * uint64_t(end - p)) Fail("lossless JPEG: entropy data too short for its samples");
      if (restart != 0 && restart % w != 0) Fail("lossless JPEG: restart intervals inside a line are not supported");
      img.samples.assign(line * h, 0);
      std::vector<int32_t> prev(line, 0), cur(line, 0);
      // Half the range after the point transform: 14 bits with pt 0 start at 8192, with pt 2 at
      // 2048. The check of pt above keeps the shift from going negative.
      const int32_t initial = 1 << (img.precision - pt - 1);
      const uint32_t mask = (1u << 16) - 1;
      Bits bits(p, end);
      const uint32_t linesPerRestart = restart / w;
      bool first = true;  // the first line of the scan or of a restart interval
      for (uint32_t y = 0; y < h; ++y) {
        if (linesPerRestart && y > 0 && y % linesPerRestart == 0) {
          bits.Restart();
          first = true;
        }
        for (uint32_t x = 0; x < w; ++x) {
          for (uint32_t c = 0; c < nc; ++c) {
            const size_t i = size_t(x) * nc + c;
            int32_t pred;
            if (first) {
              // With no usable line above, the left neighbour predicts whatever the scan's
              // predictor is.
              pred = x == 0 ? initial : cur[i - nc];
            } else if (x == 0) {
              pred = prev[i];
            } else {
              const int32_t ra = cur[i - nc], rb = prev[i], rc = prev[i - nc];
              switch (predictor) {
                case 1: pred = ra; break;
                case 2: pred = rb; break;
                case 3: pred = rc; break;
                case 4: pred = ra + rb - rc; break;
                case 5: pred = ra + ((rb - rc) >> 1); break;
                case 6: pred = rb + ((ra - rc) >> 1); break;
                default: pred = (ra + rb) >> 1; break;
              }
            }
            // Sums wrap modulo 65536, as the format's differences do: 10 plus -20 is kept as
            // 65526. Prediction works on cur, before the point transform is undone; only the
            // output is shifted by pt.
            cur[i] = static_cast<int32_t>(static_cast<uint32_t>(pred + DecodeDifference(bits, *use[c])) & mask);
            img.samples[size_t(y) * line + i] = static_cast<uint16_t>(static_cast<uint32_t>(cur[i]) << pt);
          }
        }
        first = false;
        // The new cur holds stale values, which is harmless because each position is written
        // before it is read as a left neighbour.
        std::swap(prev, cur);
      }
      return img;
    }
  }
}

}  // namespace rir::ljpeg
