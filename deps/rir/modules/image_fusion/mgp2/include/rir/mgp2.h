// Seam colour harmonisation of two turned, widened lens panoramas.
//
// The middle row of the images is the seam. In a strip of c = H - 2 floor(H/3)
// rows around it the back end solves, per frame, a sparse least-squares
// problem for smooth (Y, Cb, Cr) offsets: region 0 (the upper part) belongs
// to the first image, region 1 (the lower part) to the second; data rows ask
// both to meet at the four seam rows where the images look alike, anchor rows
// hold them at zero on the strip's outer rows, and smoothness rows tie
// neighbouring variables. The offsets are added to copies of the images.
//
// Mesh mode keeps every pixel as a variable only in a band of A degrees of
// latitude around the seam and on the outermost rows, thins the rows in
// between, triangulates the variables per region and interpolates the pixels
// between them; grid mode gives every pixel of a region a variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <opencv2/core.hpp>

#include "rir/image_fusion_base.h"

namespace rir {

// Weights of point p against the triangle (x0, y0, x1, y1, x2, y2). Codes:
// -1 p is a corner or outside, 0 inside (normalised inverse distances to the
// corners), 1 on edge 0-1, 2 on edge 0-2, 3 on edge 1-2 (linear along it).
int TriangleWeights(const cv::Vec6f& triangle, cv::Point2f p, cv::Vec3f& weights);
// The inside test by Heron areas and the inverse-distance weights (code 0 or -1).
int PointInTriangleWeights(const cv::Vec6f& triangle, cv::Point2f p, cv::Vec3f& weights);
// The pixels of the triangle's bounding box (clamped into rect) that
// TriangleWeights does not drop, row by row, with their codes and weights.
void RasterizeTriangle(const cv::Vec6f& triangle, const cv::Rect& rect, std::vector<cv::Point>& pixels,
                       std::vector<int>& codes, std::vector<cv::Vec3f>& weights);

class MGP2 : public ImageFusionBase {
 public:
  using SparseMatrix = Eigen::SparseMatrix<float, Eigen::ColMajor, int>;

  explicit MGP2(const bool& mesh);
  ~MGP2() override = default;

  // Both do nothing and succeed: the owner calls Setup and Process.
  Status Init(int32_t width, int32_t height) override;
  Status GetRatioMap(cv::InputArray left, cv::InputArray right, cv::OutputArray leftMap,
                     cv::OutputArray rightMap) override;

  // Geometry for images `width` wide and `height` tall (the third and fifth
  // values are not used). A size it cannot serve (width below 3, height below 2,
  // a strip too thin for the seam, the seam outside the mesh's dense band)
  // is logged at E and leaves the object unset; then Process only copies.
  void Setup(int width, int height, int unused1, float bandAngle, int unused2);
  bool isSetUp() const { return setUp_; }

  // out1, out2 = copies of in1, in2 (8-bit, three channels, width W, rows
  // floor(H/3) .. floor(H/3) + c - 1 present), corrected in place when the
  // seam is similar.
  void Process(const cv::Mat& in1, const cv::Mat& in2, cv::Mat& out1, cv::Mat& out2);

  // The geometry and the latest frame's products, for inspection.
  int width() const { return width_; }
  int cropRows() const { return cropRows_; }
  const cv::Rect& cropRect() const { return cropRect_; }
  const cv::Rect& seamRect() const { return seamRect_; }
  int variableCount() const { return variableCount_; }
  int bandTop() const { return bandTop_; }
  int bandBottom() const { return bandBottom_; }
  const std::vector<int>& rowSteps() const { return rowSteps_; }
  const std::vector<int>& rowStarts() const { return rowStarts_; }
  int rowStartModulus() const { return rowStartModulus_; }
  const cv::Mat& regionMask(int r) const { return masks_[r]; }
  const cv::Mat& indexMap(int r) const { return indexMaps_[r]; }
  const cv::Rect& meshRect(int r) const { return meshRects_[r]; }
  const std::vector<cv::Vec6f>& triangles(int r) const { return triangles_[r]; }
  const std::vector<std::pair<int32_t, int32_t>>& edges() const { return edges_; }
  const cv::Mat& weightTable(int r) const { return weightTables_[r]; }
  const cv::Mat& vertexTable(int r) const { return vertexTables_[r]; }
  const cv::Mat& offsetMap(int r) const { return offsetMaps_[r]; }
  const SparseMatrix& smoothnessNormal() const { return smoothness_; }
  const SparseMatrix& dataMatrix() const { return data_; }
  const std::vector<float>& dataRhs() const { return rhs_; }
  const SparseMatrix& normalMatrix() const { return normal_; }
  const std::vector<float>& solution() const { return solution_; }
  const cv::Mat& similarityMask() const { return similarity_; }
  const cv::Mat& classMap() const { return classMap_; }
  bool seamSimilar() const { return seamSimilar_; }
  // Iterations and relative residual of the latest solve, per channel.
  const std::vector<int>& solveIterations() const { return iterations_; }
  const std::vector<float>& solveErrors() const { return errors_; }

  // The conjugate-gradient limits (1000 iterations, 3e-4 on |r| / |b|).
  void setSolverLimits(int maxIterations, float tolerance) {
    maxIterations_ = maxIterations;
    tolerance_ = tolerance;
  }

  // Whether each channel's solve starts from that channel's last solution
  // of this set-up (off: from zero). Consecutive frames of a clip ask for
  // nearly the same offsets, so the iteration reaches the tolerance in
  // fewer steps; the offsets then differ from a cold start's by no more
  // than the tolerance lets them, and depend on the frames before.
  void setWarmStart(bool on) {
    warmStart_ = on;
    if (!on) lastSolves_.clear();
  }

  // Applies the offset maps to rows floor(H/3) .. of out1 and out2; prints
  // its complaint and applies nothing for a map that is not three-channel
  // or not c rows tall.
  void ApplyOffsetMaps(cv::Mat& out1, cv::Mat& out2) const;
  // Replaces the offset maps (tests feed malformed ones).
  void setOffsetMaps(const cv::Mat& map0, const cv::Mat& map1) {
    offsetMaps_[0] = map0;
    offsetMaps_[1] = map1;
  }

 private:
  // Per frame.
  bool ClassifySeamPixels();
  void MeasureSeamSimilarity();
  void CorrectColours(cv::Mat& out1, cv::Mat& out2);
  void BuildDataRows(std::vector<Eigen::Triplet<float, int>>& entries);
  void SolveChannels();
  void ApplyGridSolution(cv::Mat& out1, cv::Mat& out2) const;
  void ScatterSolution();
  void InterpolateOffsetMaps();

  // At set-up.
  bool BuildMeshMasks();
  void BuildGridMasks();
  void TriangulateRegions();
  void BuildIndexMaps();
  void CollectMeshEdges();
  void BuildMeshSmoothness();
  void BuildGridSmoothness();
  void BuildSmoothness(const std::vector<std::pair<int32_t, int32_t>>& pairs);
  size_t ReservedEntries() const;

  int32_t setupWidth_ = 0;
  int32_t height_ = 0;
  int32_t width_ = 0;
  int32_t cropRows_ = 0;
  float bandAngle_ = 6.0f;
  int32_t variableCount_ = 0;
  float smoothnessWeight_ = 0.1f;
  cv::Rect cropRect_;
  cv::Rect seamRect_;
  std::vector<int32_t> windowOffsets_;
  cv::Mat masks_[2];
  cv::Mat indexMaps_[2];
  cv::Mat similarity_;
  cv::Mat classMap_;
  cv::Mat crop1_, crop2_;
  SparseMatrix smoothness_;
  std::vector<float> solution_;
  bool mesh_;
  bool seamSimilar_ = true;
  bool setUp_ = false;
  cv::Mat offsetMaps_[2];
  cv::Rect meshRects_[2];
  std::vector<cv::Vec4f> edgeLists_[2];
  std::vector<cv::Vec6f> triangles_[2];
  std::vector<std::pair<int32_t, int32_t>> edges_;
  cv::Mat weightTables_[2];
  cv::Mat vertexTables_[2];

  int bandTop_ = 0, bandBottom_ = -1;
  std::vector<int> rowSteps_, rowStarts_;
  int rowStartModulus_ = 1;

  SparseMatrix data_;
  std::vector<float> rhs_;
  SparseMatrix normal_;
  std::vector<int> iterations_;
  std::vector<float> errors_;
  int maxIterations_ = 1000;
  float tolerance_ = 3e-4f;
  bool warmStart_ = false;
  // Each channel's last solution (before its mean is taken off), for the
  // warm start.
  std::vector<Eigen::VectorXf> lastSolves_;

  // body over `range`, on OpenCV's workers, or all on the calling thread
  // once setOneThread is on (the channels' solves and the row passes: the
  // same bytes either way; a caller running beside busy processors saves
  // the workers' wake-ups and spinning).
  template <class Body>
  void forRange(const cv::Range& range, const Body& body) const {
    if (oneThread_)
      body(range);
    else
      cv::parallel_for_(range, body);
  }
};

// The lower triangle (diagonal included) of D^T D + S, for S symmetric of
// D's column count: the bytes of
// SparseMatrix(SparseMatrix(SparseMatrix(D.transpose()) * D) + S).triangularView<Lower>(),
// the product's sums taken in its order, without the full product, its
// transposed copies and the sum's matrix.
MGP2::SparseMatrix LowerNormalMatrix(const MGP2::SparseMatrix& D, const MGP2::SparseMatrix& S);

}  // namespace rir
