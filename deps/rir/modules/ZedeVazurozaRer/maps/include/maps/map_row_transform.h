// Moves the positions of a stacked two-lens map into the lens halves of a
// side-by-side frame.
#pragma once

#include <opencv2/core/mat.hpp>

namespace cor {

// map: CV_32FC2, rows = twice one lens map's height; entries normalised (u, v).
// Rows below rows / 2 belong to the first lens (u ← u·0.5), the others to the
// second (u ← u·0.5 + 0.5); entries with neither u > 0 nor v > 0 stay. Runs in
// bandCount ceiling-split bands on the shared map pool (below 1: one band) and
// returns when all are done.
void parallelTransformMapRows(cv::Mat& map, int bandCount);

}  // namespace cor
