// Whether a JPEG's picture is all in its data, and whether the program can
// hold it. A JPEG cut short (half copied from a card), or whose
// entropy-coded data is damaged, still decodes: the decoder fills the missing
// or damaged blocks with grey and only warns ("Premature end of JPEG file",
// "Corrupt JPEG data: ..."), so every road would show or export that picture.
// A JPEG's frame header may claim any size up to 65535 x 65535, and a
// decoder allocates for the claim before it reads a byte of coded data (a
// progressive picture's coefficients first of all), so a kilobyte file can
// ask for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rir {

// What a JPEG check found.
enum class JpegVerdict {
  kWhole = 0,    // decodes whole (or, for JpegClaimFits, its claim fits)
  kDamaged,      // cut short, damaged, or not a JPEG
  kUnsupported,  // coded in a way the program's decoders do not read (12-bit samples, arithmetic coding)
  kTooLarge,     // a picture larger than the program holds, or than its data can code
};

// The most pixels a photo road decodes: the image source's picture of four
// bytes a pixel then stays within 1 GiB (16384 x 16384, or 23170 x 11585 as
// a panorama), as it does for every other picture it loads.
inline constexpr std::int64_t kJpegMaxPixels = std::int64_t{1} << 28;
// The most a multi-scan (progressive) picture's coefficient buffer may take,
// which the decoder allocates whole before the first scan's data.
inline constexpr std::int64_t kJpegMaxCoefficientBytes = std::int64_t{1} << 30;
// The most scans a multi-scan picture may have: encoders write ten or so,
// the longest scripts in use about seventy; every scan is a pass over every
// block of its components.
inline constexpr int kJpegMaxScans = 1000;

// The JPEG's headers only, before any decoder allocates for the picture:
// kTooLarge (with the claimed size in `why`) for more than kJpegMaxPixels, a
// coefficient buffer over kJpegMaxCoefficientBytes, or more 8 x 8 blocks
// than its bytes can code (a Huffman-coded block takes at least a bit);
// kUnsupported for 12-bit samples and arithmetic coding; kDamaged where the
// headers do not read. Every decoder of a JPEG asks this first. `width` and
// `height` (when given) receive the frame header's size where it read.
JpegVerdict JpegClaimFits(const unsigned char* data, std::size_t size, std::string* why = nullptr,
                          int* width = nullptr, int* height = nullptr);

// JpegClaimFits, then the JPEG's whole entropy-coded data run through
// libjpeg at an eighth of its size (every coefficient is still read) up to
// its end marker. kDamaged, with the decoder's message in `why`, when the
// decoder fails, the data ends before the picture does, it meets coded data
// it could not follow, a multi-scan picture codes again what an earlier scan
// coded or has more than kJpegMaxScans scans, or its scans end before every
// component's coefficients are all coded (a progressive photo missing its
// later scans; where the file's own end marker follows its last scan, only
// each component's DC need be there, as the standard allows). A missing end
// marker alone loses nothing and passes.
JpegVerdict JudgeJpeg(const unsigned char* data, std::size_t size, std::string* why = nullptr);

// JudgeJpeg(...) == JpegVerdict::kWhole.
bool JpegDecodesWhole(const unsigned char* data, std::size_t size, std::string* why = nullptr);

// Whether the bytes begin as a JPEG does (FF D8 FF).
bool StartsAsJpeg(const unsigned char* data, std::size_t size);

}  // namespace rir
