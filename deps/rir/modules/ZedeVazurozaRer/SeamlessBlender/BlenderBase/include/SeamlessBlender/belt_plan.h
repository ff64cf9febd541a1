// The belts' sampling worked out once: a belt is the lens image resampled
// through a fisheye-to-line map (normalised positions, both axes clamped,
// an entry of exactly (0, 0) giving the fill byte), as parallelRemapWithFill
// does it. A belt plan keeps, per belt pixel with a source, the byte offset
// of its cell in the lens image, the steps to the cell's second column and
// row, and the cell's two axis weights, all as that sampler works them out,
// ordered by offset so a frame reads the lens image front to back. A frame
// then only gathers the four corners and sums them in the sampler's single
// precision order: the very bytes of the remap.
//
// A reduced plan stands for a full belt `factor` times the working belt in
// both axes, area-reduced to the working belt (each working pixel the mean
// of its factor x factor block, rounded as cv::resize's INTER_AREA rounds an
// integer reduction; full-belt pixels without source count as 0) and 0 where
// the working belt's own map has no source. Its taps go by working row, so a
// band of rows sums its blocks in a row of counts and writes its own rows:
// no full belt is filled, reduced or cleared. The lens bytes some working
// rows read are copied, a frame, into a small source strip of their own:
// spans of lens columns, each column as the pair of its cell's two rows, so
// a tap's four corners are one four-byte read of the strip (a cell on the
// image's last column or row finds its own bytes repeated there). A tap
// keeps its offset in the strip and its two axis weights, worked out once as
// the sampler works them out; a full-belt pixel without source reads four
// zero bytes at the strip's start. In a row the taps go by eight working
// columns (fewer at its end), then by the slot of the block (its row, then
// its column), so eight columns' counts add up in one register.
//
// Taps are summed eight at a time in AVX2 lanes where the processor has
// them (OpenCV's CPU check, so OPENCV_CPU_DISABLE=AVX2 turns it off), with
// the scalar sampler's single-precision operations in its order: the same
// bytes (vector = false takes the scalar twin alone; the tests hold the two
// together).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "knifebase/ThreadPool.h"

namespace cor {

class BeltPlan {
 public:
  // From a fisheye-to-line map (CV_32FC2, the belt's size) for lens images
  // of `cols` × `rows` 8-bit pixels, `step` bytes a row.
  void build(const cv::Mat& map, int cols, int rows, size_t step);
  // From the full belt's positions (CV_32FC2, factor times the working
  // map's size in both axes) and the working belt's map (CV_32FC2); not
  // ready where the sizes are not so.
  void buildReduced(const cv::Mat& fullPositions, const cv::Mat& workingMap, int factor, int cols,
                    int rows, size_t step);
  void clear();
  bool ready() const { return ready_; }
  // The plan was built for lens images of this geometry and belts of this
  // size.
  bool fits(const cv::Mat& lens, const cv::Mat& belt) const;
  // The belt of `lens` (CV_8UC1, allocated by the caller), in `bands` parts
  // on `pool` (1: on the calling thread); a reduced plan's fill is 0.
  void sample(const cv::Mat& lens, cv::Mat& belt, uint8_t fill, ThreadPool& pool, int bands,
              bool vector = true) const;
  // Of a reduced plan: the belt's rows [first, end) (a band of a split the
  // caller makes: the rows of a band are its own).
  bool reduced() const { return factor_ > 1; }
  void sampleReducedRows(const cv::Mat& lens, cv::Mat& belt, int first, int end,
                         bool vector = true) const;
  // The processor runs the eight-lane road.
  static bool vectorAvailable();

 private:
  struct Tap {
    int32_t offset;  // the cell's top-left corner, bytes into the lens image
    uint32_t at;     // belt pixel (row-major) | kFlatColumn | kFlatRow
    float ax, ay;    // weights of the cell's first column and first row
  };
  // The cell's second column (row) is its first: a position on the last one.
  static constexpr uint32_t kFlatColumn = 1u << 30, kFlatRow = 1u << 31;
  static constexpr uint32_t kPixel = kFlatColumn - 1;
  // Cleared, then the geometry of lens images of cols x rows (`step` bytes
  // a row) and belts of the map's size; false where no plan can serve it.
  bool start(const cv::Mat& beltMap, int cols, int rows, size_t step);
  // The tap of the lens image at normalised (x, y) for belt pixel `at`.
  Tap tapAt(float x, float y, uint32_t at) const;
  // Tap t's byte of the lens image at `base` (`step` bytes a row), as the
  // remap stores it.
  static uint8_t tapValue(const uint8_t* base, ptrdiff_t step, const Tap& t);
  // Taps [k, k + 8) as tapValue gives them, their belt pixels in `at` (the
  // tap's `at` without the flags) and values in `value` (lanes in any order,
  // each pixel beside its value), the corners of taps some taps ahead
  // (before `end`) fetched; false, with nothing written, where a four-byte
  // read of a corner row would pass the image's last byte (the caller takes
  // them one by one).
  bool eightValues(const uint8_t* base, ptrdiff_t step, size_t k, size_t end, int32_t* at,
                   int32_t* value) const;
  // A reduced plan's strip: lens columns [first, first + count) of the row
  // at byte `from` (the column past the last one repeats it), each beside
  // its byte `below` on, written from byte `to` of the strip.
  struct Span {
    int32_t from, below, first, count, to;
  };
  // The working rows [k * stripRows_, (k + 1) * stripRows_) share strip
  // k: its spans [spanBegin, spanEnd), `bytes` long.
  struct Strip {
    uint32_t spanBegin, spanEnd, bytes;
  };
  // The strips of `stripRows` working rows for the taps' cells (row << 32 |
  // column, all bits set without source); false where a strip would pass
  // the reach of a 16-bit offset.
  bool layOutStrips(const std::vector<uint64_t>& keys, int stripRows);
  // Strip k's bytes of the lens image at `base`.
  void fillStrip(const uint8_t* base, size_t k, uint8_t* strip) const;
  // Working row r's counts, from its strip's bytes at `strip`, into
  // sums[0 .. slotCols_): tap by tap, and its eight-lane twin.
  void rowSums(const uint8_t* strip, int r, int32_t* sums) const;
  void rowSumsVector(const uint8_t* strip, int r, int32_t* sums) const;
  bool ready_ = false;
  // Reduced plans: the factor, the working columns rounded up to eight, per
  // tap its strip offset and axis weights (rows of factor² x beltCols_
  // taps), the strips' rows, the strips and their spans, and the working
  // pixels without source.
  int factor_ = 1;
  int slotCols_ = 0;
  int stripRows_ = 1;
  std::vector<uint16_t> cell_;
  std::vector<float> ax_, ay_;
  std::vector<Strip> strips_;
  std::vector<Span> spans_;
  uint32_t stripBytes_ = 0;  // the longest strip's
  std::vector<uint8_t> empty_;
  int cols_ = 0, rows_ = 0, beltCols_ = 0, beltRows_ = 0;
  size_t step_ = 0;
  // The last offset a four-byte read may start at (below 0: none).
  int64_t lastWord_ = -1;
  std::vector<Tap> taps_;
};

}  // namespace cor
