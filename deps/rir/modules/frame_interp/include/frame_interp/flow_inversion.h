// Inversion of a forward flow into sampling maps: every source pixel is
// pushed along its vector onto the nearest target pixel (forward splatting),
// and the targets no source reached are filled from their nearest valid
// neighbours along their row and column. Remapping the source image through
// the two maps then moves its content along the flow.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace rir {

class FlowInverter {
 public:
  // `flow` is CV_32FC2 of R × C; its vectors are taken times `factor`
  // (rounded to single precision). `mapX` and `mapY` become CV_32FC1 R × C
  // maps of source columns and rows.
  //
  // Splat: source pixel (row o, column c) lands on column int(c + F.x + 0.5)
  // and row int(o + F.y + 0.5) (sums truncated toward zero); a target inside
  // the image gets X = c, Y = o. Where several sources land on one target,
  // the last in raster order wins. Rows are splatted in parallel.
  //
  // Holes (X not ≥ 0) are filled in raster order: a and b are the nearest
  // valid columns left and right of the hole, j and k the nearest valid rows
  // above and below; a search that reaches the border stops there and takes
  // the border pixel untested (its value may be −1). With d = (c − a)/(b − a)
  // and e = (r − j)/(k − j), the column estimate e·V(k,c) + (1 − e)·V(j,c)
  // and the row estimate d·V(r,b) + (1 − d)·V(r,a) give
  //   V = (column estimate · d + row estimate · e) / (d + e).
  // Filled values count as valid for later holes. Where the formula divides
  // by zero: without a second column (b = a) the column estimate alone, without
  // a second row (k = j) the row estimate alone, and the hole's own position
  // (zero motion) when neither exists or both weights are 0 (a hole in the
  // top-left corner, where both estimates reduce to the hole itself).
  //
  // The work images are kept and reused by the next call of the same size.
  void invert(const cv::Mat& flow, double factor, cv::Mat& mapX, cv::Mat& mapY);

 private:
  cv::Mat winner_;          // CV_32SC1: raster index of the source that landed, −1 none
  cv::Mat below_;           // CV_32SC1: first valid row at or below, R − 1 when none
  std::vector<int> holes_;  // holes per row after the splat
  std::vector<int> above_;  // per column: last valid row seen by the fill, −1 none
  std::vector<int> right_;  // per column of the row being filled: first valid column at or right
};

}  // namespace rir
