// What a JPEG's scans hold that its decoder passes over without a word.
//
// A run of lost data in the Huffman-coded scans: a card's lost sector
// reads back as zero bytes, and zero bits decode as valid codes (the decoder
// finds its step again without a word). What they decode to is fixed by the
// scan's own tables: the all-zero code of each table (the first code of a
// canonical Huffman table) with zero value bits, block after block. Where
// that makes blocks no encoder writes (a run of nonzero AC coefficients all
// of one value, every coefficient of the band: with the standard tables all
// 63 are -1), the run is lost data. Where a table's all-zero AC code is an
// end of block (optimised tables give it to the commonest symbol, which in
// flat areas is the end of block), the run codes flat blocks a whole photo
// holds too, and it cannot be told.
#pragma once

#include <cstddef>
#include <string>

namespace rir::jpeg_detail {

// What the raw bytes of a JPEG's scans show that the decoder does not say.
struct ScanFindings {
  // The first run of zero bytes in the Huffman-coded scans long enough to
  // fill two whole MCUs with blocks only zero bits make, where those blocks
  // hold such coefficients: its place and length in words; empty when there
  // is none.
  std::string lostData;
  // A quantisation table defined again after a scan that used it: libjpeg
  // keeps each component's table of its first scan, other decoders take the
  // later one, and the roads would show two pictures; empty when there is
  // none.
  std::string redefinedTable;
};

// The JPEG `data` (up to its end marker) read marker by marker.
ScanFindings ReadScans(const unsigned char* data, std::size_t size);

}  // namespace rir::jpeg_detail
