// The seam colour harmonisation: its mesh geometry against closed forms and
// Euler's formula, its conjugate-gradient solution against a sparse direct
// solve, a pair with a known YCbCr offset, and the refusals.
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <Eigen/SparseCholesky>
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "rir/mgp2.h"

namespace {

// A smooth textured BGR image with values in 40 .. 220.
cv::Mat Texture(int rows, int cols, uint64_t seed) {
  cv::Mat noise(rows, cols, CV_32FC3);
  cv::RNG rng(seed);
  // Three channels of uniform noise are blurred with sigma 3, so neighbouring pixels vary
  // together.
  rng.fill(noise, cv::RNG::UNIFORM, 0.0f, 1.0f);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 3.0);
  // reshape(1) views the same pixels as one channel, so the stretch writes back into noise and
  // uses one minimum and maximum for all three channels. The limits leave headroom: the offsets
  // the tests apply, at most 14 up or 12 down, give 28 .. 234 and do not clip at 0 or 255.
  cv::normalize(noise.reshape(1), noise.reshape(1), 40, 220, cv::NORM_MINMAX);
  cv::Mat out;
  noise.convertTo(out, CV_8UC3);
  return out;
}

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
  // The size and type tests must come first, because cv::norm throws on a pair that differs in
  // either.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(Mgp2Mesh, RowPatternOfA1920RowPanorama) {
  rir::MGP2 mgp(true);
  // The crop is the middle third, 1920 / 3 = 640 rows. The dense band has trunc(1920 * 6 / 180) =
  // 64 rows centred on crop row 320, which gives 288 .. 351, and the four seam rows 318 .. 321 sit
  // in its middle.
  mgp.Setup(300, 1920, 2, 6.0f, 4);
  ASSERT_TRUE(mgp.isSetUp());
  EXPECT_EQ(mgp.cropRows(), 640);
  EXPECT_EQ(mgp.cropRect(), cv::Rect(0, 640, 300, 640));
  EXPECT_EQ(mgp.seamRect(), cv::Rect(0, 318, 300, 4));
  EXPECT_EQ(mgp.bandTop(), 288);
  EXPECT_EQ(mgp.bandBottom(), 351);
  EXPECT_EQ(mgp.rowStartModulus(), 73);
  const cv::Mat& m0 = mgp.regionMask(0);
  const cv::Mat& m1 = mgp.regionMask(1);
  // Both masks are full over the whole band, so each band pixel is a variable twice, once for each
  // region.
  for (int r = 288; r <= 351; ++r) {
    EXPECT_EQ(cv::countNonZero(m0.row(r)), 300) << r;
    EXPECT_EQ(cv::countNonZero(m1.row(r)), 300) << r;
  }
  // The outermost row of mask 0 is full again, which is why the loop over thinned rows below
  // starts at 1.
  EXPECT_EQ(cv::countNonZero(m0.row(0)), 300);
  // Column step of mask 0 row r is the step of list position 351 - r.
  auto stepOfRow = [&](int r) { return mgp.rowSteps()[351 - r]; };
  // The spacing is finest next to the band and at the outer end, and widest halfway: row 287 reads
  // list position 64, row 144 position 207 and row 1 position 350.
  EXPECT_EQ(stepOfRow(287), 2);
  EXPECT_EQ(stepOfRow(144), 145);
  EXPECT_EQ(stepOfRow(1), 2);
  for (int r = 1; r < 288; ++r) {
    const int step = stepOfRow(r), start = mgp.rowStarts()[351 - r];
    std::vector<int> set;
    for (int x = 0; x < 300; ++x)
      if (m0.at<uint8_t>(r, x)) set.push_back(x);
    ASSERT_FALSE(set.empty()) << r;
    // The first set column and the constant gap between set columns together pin down the row's
    // pattern, except for where it stops at the right edge.
    EXPECT_EQ(set.front(), start) << r;
    for (size_t i = 1; i < set.size(); ++i) ASSERT_EQ(set[i] - set[i - 1], step) << r;
    // Mask 1 mirrors mask 0 about the middle of the strip.
    for (int x = 0; x < 300; ++x) ASSERT_EQ(m1.at<uint8_t>(639 - r, x), m0.at<uint8_t>(r, x)) << r;
  }
  // Mask 0 ends with the band's last row, 351, and mask 1 begins with its first, 288, so the two
  // regions overlap in the band alone.
  EXPECT_EQ(cv::countNonZero(m0.rowRange(352, 640)), 0);
  EXPECT_EQ(cv::countNonZero(m1.rowRange(0, 288)), 0);
  // Numbering: every masked pixel once, -1 elsewhere.
  const int count = cv::countNonZero(m0) + cv::countNonZero(m1);
  EXPECT_EQ(mgp.variableCount(), count);
  // The solution holds three interleaved values per variable; channel ch of variable i is at 3 * i
  // + ch.
  EXPECT_EQ(mgp.solution().size(), 3u * count);
  for (int l = 0; l < 2; ++l)
    EXPECT_EQ(cv::countNonZero(mgp.indexMap(l) >= 0), cv::countNonZero(mgp.regionMask(l))) << l;
}

TEST(Mgp2Mesh, RegionsAreTriangulatedDisks) {
  rir::MGP2 mgp(true);
  mgp.Setup(90, 120, 2, 30.0f, 4);
  ASSERT_TRUE(mgp.isSetUp());
  for (int l = 0; l < 2; ++l) {
    const auto& tris = mgp.triangles(l);
    ASSERT_FALSE(tris.empty()) << l;
    std::set<std::pair<int, int>> vertices;
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> edges;
    for (const auto& t : tris) {
      std::pair<int, int> v[3];
      for (int i = 0; i < 3; ++i) {
        // Whole-number corners compare exactly, so a vertex shared by several triangles enters the
        // set once.
        v[i] = {static_cast<int>(t[2 * i]), static_cast<int>(t[2 * i + 1])};
        vertices.insert(v[i]);
      }
      // minmax puts the two ends in a fixed order, so an edge walked in opposite directions by its
      // two triangles counts once.
      for (int i = 0; i < 3; ++i) edges.insert(std::minmax(v[i], v[(i + 1) % 3]));
    }
    const long V = vertices.size(), E = edges.size(), F = tris.size();
    // Without the outer face, Euler's formula gives 1 for a disk: one triangle is 3 - 3 + 1, two
    // sharing an edge are 4 - 5 + 2. A hole would lower the result, and a triangle listed twice
    // would raise it, since only F grows.
    EXPECT_EQ(V - E + F, 1) << "region " << l;
  }
  // Every used edge joins two numbered variables of one region.
  ASSERT_FALSE(mgp.edges().empty());
  for (const auto& [a, b] : mgp.edges()) {
    // The index maps hold -1 at unmasked pixels, so a negative end would mean an edge reaching a
    // pixel that has no variable.
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_LT(a, mgp.variableCount());
    EXPECT_LT(b, mgp.variableCount());
  }
}

TEST(Mgp2Mesh, TriangleWeights) {
  const cv::Vec6f t(0, 0, 10, 0, 0, 10);
  cv::Vec3f w;
  // The return value tells the cases apart: -1 for a point that gets no weights, 1, 2 and 3 for
  // edges 0-1, 0-2 and 1-2, and 0 for the interior.
  EXPECT_EQ(rir::TriangleWeights(t, {0, 0}, w), -1);    // a corner keeps its value
  EXPECT_EQ(rir::TriangleWeights(t, {20, 20}, w), -1);  // outside
  ASSERT_EQ(rir::TriangleWeights(t, {3, 0}, w), 1);     // on edge 0-1: linear
  EXPECT_NEAR(w[0], 0.7f, 1e-6);
  EXPECT_NEAR(w[1], 0.3f, 1e-6);
  EXPECT_EQ(w[2], 0.0f);
  // The point is 8 / 10 of the way from corner 0 to corner 2, so corner 2 gets 0.8 and corner 0
  // the remaining 0.2.
  ASSERT_EQ(rir::TriangleWeights(t, {0, 8}, w), 2);
  EXPECT_NEAR(w[0], 0.2f, 1e-6);
  EXPECT_NEAR(w[2], 0.8f, 1e-6);
  ASSERT_EQ(rir::TriangleWeights(t, {5, 5}, w), 3);
  EXPECT_NEAR(w[1], 0.5f, 1e-6);
  EXPECT_NEAR(w[2], 0.5f, 1e-6);
  ASSERT_EQ(rir::TriangleWeights(t, {2, 3}, w), 0);
  // Interior weights are normalised inverse distances, not barycentric ones. For (2, 3) the
  // distances are about 3.61, 8.54 and 7.28, giving weights near 0.52, 0.22 and 0.26, where
  // barycentric weights would be 0.5, 0.2 and 0.3. The 1e-5 must match the tested function's own
  // term.
  const float d0 = std::hypot(2.f, 3.f), d1 = std::hypot(8.f, 3.f), d2 = std::hypot(2.f, 7.f);
  const float i0 = 1 / (d0 + 1e-5f), i1 = 1 / (d1 + 1e-5f), i2 = 1 / (d2 + 1e-5f), s = i0 + i1 + i2;
  EXPECT_NEAR(w[0], i0 / s, 1e-6);
  EXPECT_NEAR(w[1], i1 / s, 1e-6);
  EXPECT_NEAR(w[2], i2 / s, 1e-6);
  std::vector<cv::Point> px;
  std::vector<int> codes;
  std::vector<cv::Vec3f> ws;
  rir::RasterizeTriangle(t, cv::Rect(0, 0, 6, 6), px, codes, ws);
  // All 36 pixels of the clamped 6 x 6 box lie in the triangle; the corner
  // (0, 0) is dropped.
  EXPECT_EQ(px.size(), 35u);
  // px still holds the 35 pixels of the previous call, so an empty result also shows that the
  // function clears its output lists.
  rir::RasterizeTriangle(t, cv::Rect(20, 20, 5, 5), px, codes, ws);
  EXPECT_TRUE(px.empty());
}

// Sets the mesh solver up for W x H (its band `angle` degrees) and runs it
// on a texture and the texture shifted by `shift`; false where it cannot be set up.
bool ProcessShifted(rir::MGP2& mgp, int W, int H, float angle, uint64_t seed, const cv::Scalar& shift) {
  mgp.Setup(W, H, 2, angle, 4);
  // A true result means only that Process ran; whether the seam counted as similar has to be asked
  // of mgp afterwards.
  if (!mgp.isSetUp()) return false;
  const cv::Mat a = Texture(H, W, seed);
  cv::Mat b, o1, o2;
  cv::add(a, shift, b);
  mgp.Process(a, b, o1, o2);
  return true;
}

TEST(Mgp2Mesh, InterpolatedOffsetsFollowTheTables) {
  rir::MGP2 mgp(true);
  const int W = 90, H = 120;
  // A pair with a known offset runs the scatter and the interpolation.
  ASSERT_TRUE(ProcessShifted(mgp, W, H, 30.0f, 1, cv::Scalar::all(-12)));
  const cv::Mat& map0 = mgp.offsetMap(0);
  ASSERT_EQ(map0.size(), cv::Size(W, mgp.cropRows()));
  // Every interpolated pixel of region 0 lies within its corners' range.
  const cv::Mat& v = mgp.vertexTable(0);
  const cv::Mat& w = mgp.weightTable(0);
  int checked = 0;
  // The upper half of the crop belongs to region 0 alone outside the band, so its tables are the
  // ones that apply here.
  for (int r = 0; r < mgp.cropRows() / 2; ++r)
    for (int x = 0; x < W; ++x) {
      // Masked pixels carry solved offsets of their own; only the pixels between them are
      // interpolated.
      if (mgp.regionMask(0).at<uint8_t>(r, x)) continue;
      const cv::Vec3i c = v.at<cv::Vec3i>(r, x);
      const cv::Vec3f wt = w.at<cv::Vec3f>(r, x);
      // The vertex table stores flat pixel indices into the crop, so the map is read as one
      // continuous array from row 0. With W = 90, index 95 is row 1, column 5, and its first
      // channel is float 285.
      const float* flat = map0.ptr<float>(0);
      float want = 0;
      for (int i = 0; i < 3; ++i) want += flat[3 * c[i]] * wt[i];
      ASSERT_NEAR(map0.at<cv::Vec3f>(r, x)[0], want, 1e-4f) << r << "," << x;
      ++checked;
    }
  // Guards against the loop passing because it skipped every pixel.
  EXPECT_GT(checked, 0);
}

// One Process on a pair and the CG solution beside a direct solve of the
// normal equations it built.
TEST(Mgp2, ConjugateGradientAgreesWithADirectSolve) {
  for (const bool mesh : {true, false}) {
    rir::MGP2 mgp(mesh);
    const int W = 64, H = 96;
    mgp.Setup(W, H, 2, 30.0f, 4);
    ASSERT_TRUE(mgp.isSetUp());
    const cv::Mat a = Texture(H, W, 2);
    cv::Mat b;
    cv::add(a, cv::Scalar(9, 14, 4), b);
    cv::Mat o1, o2;
    // The tight tolerance and high iteration limit keep early stopping out of the comparison. They
    // have to be set before Process, which runs the solve.
    mgp.setSolverLimits(5000, 1e-9f);
    mgp.Process(a, b, o1, o2);
    ASSERT_TRUE(mgp.seamSimilar());
    const int n = mgp.variableCount();
    const auto& D = mgp.dataMatrix();
    // The normal equations are formed in double from the solver's float matrices, so the reference
    // adds little rounding of its own.
    Eigen::SparseMatrix<double> Dd = D.cast<double>();
    Eigen::SparseMatrix<double> M = Eigen::SparseMatrix<double>(Dd.transpose()) * Dd +
                                    Eigen::SparseMatrix<double>(mgp.smoothnessNormal().cast<double>());
    // Variables that no row touches stay 0 in the iterative solve.
    for (int i = 0; i < n; ++i)
      if (M.coeff(i, i) == 0) M.coeffRef(i, i) = 1;
    // A variable with no equation would give a zero pivot here. The 1 put on its diagonal turns
    // its row into x = 0, because its right-hand side is 0 too.
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(M);
    ASSERT_EQ(ldlt.info(), Eigen::Success);
    for (int ch = 0; ch < 3; ++ch) {
      Eigen::VectorXd r(D.rows());
      for (int i = 0; i < D.rows(); ++i) r[i] = mgp.dataRhs()[3 * i + ch];
      Eigen::VectorXd x = ldlt.solve(Eigen::VectorXd(Dd.transpose() * r));
      // The solver returns each channel with zero mean, so the reference has to be shifted the
      // same way before the two can be compared.
      x.array() -= x.mean();
      double num = 0, den = 0;
      for (int i = 0; i < n; ++i) {
        const double d = mgp.solution()[3 * i + ch] - x[i];
        num += d * d;
        den += x[i] * x[i];
      }
      // This is the error relative to the reference's length, so the bound does not depend on the
      // size of the offsets.
      EXPECT_LT(std::sqrt(num / den), 1e-3) << "mesh " << mesh << " channel " << ch << " iterations "
                                            << mgp.solveIterations()[ch] << " error " << mgp.solveErrors()[ch];
    }
  }
}

bool SameSparseBytes(const rir::MGP2::SparseMatrix& a, const rir::MGP2::SparseMatrix& b) {
  // Raw arrays can be compared only in compressed form, where the entries lie without gaps and
  // cols + 1 column starts describe them fully.
  if (a.rows() != b.rows() || a.cols() != b.cols() || a.nonZeros() != b.nonZeros() || !a.isCompressed() ||
      !b.isCompressed())
    return false;
  const size_t nnz = static_cast<size_t>(a.nonZeros());
  return std::memcmp(a.outerIndexPtr(), b.outerIndexPtr(), sizeof(int) * static_cast<size_t>(a.cols() + 1)) == 0 &&
         std::memcmp(a.innerIndexPtr(), b.innerIndexPtr(), sizeof(int) * nnz) == 0 &&
         std::memcmp(a.valuePtr(), b.valuePtr(), sizeof(float) * nnz) == 0;
}

// The normal matrix as the sparse products and the sum spell it.
rir::MGP2::SparseMatrix SpelledLowerNormal(const rir::MGP2::SparseMatrix& D, const rir::MGP2::SparseMatrix& S) {
  using M = rir::MGP2::SparseMatrix;
  // The product is completed before S is added. Float sums depend on their order, so the tested
  // function must accumulate in an equivalent order to match byte for byte.
  const M dtd = M(D.transpose()) * D;
  return M(M(dtd + S).triangularView<Eigen::Lower>());
}

TEST(Mgp2, TheNormalMatrixHasTheBytesOfItsProductAndSum) {
  // The solver's own system of a seam with texture, and a random one with
  // repeated entries, empty rows and columns and a smoothness part that
  // reaches where the data does not.
  rir::MGP2 mgp(true);
  // trunc(100 * 6 / 180) = 3 rows is the narrowest band that Setup accepts.
  ASSERT_TRUE(ProcessShifted(mgp, 212, 100, 6.0f, 5, cv::Scalar(7, 3, 11)));
  ASSERT_TRUE(mgp.seamSimilar());
  ASSERT_GT(mgp.dataMatrix().nonZeros(), 0);
  EXPECT_TRUE(SameSparseBytes(rir::LowerNormalMatrix(mgp.dataMatrix(), mgp.smoothnessNormal()),
                              SpelledLowerNormal(mgp.dataMatrix(), mgp.smoothnessNormal())));
  EXPECT_TRUE(SameSparseBytes(mgp.normalMatrix(), SpelledLowerNormal(mgp.dataMatrix(), mgp.smoothnessNormal())));

  cv::RNG rng(17);
  const int rows = 300, n = 120;
  std::vector<Eigen::Triplet<float, int>> entries, pairs;
  for (int r = 0; r < rows; ++r) {
    if (r % 7 == 3) continue;
    // Each filled row gets one to four entries in columns 0 .. 109. Columns 110 .. 119 therefore
    // stay empty in D, while G below may use them; setFromTriplets adds up entries that fall on
    // the same place.
    for (int e = rng.uniform(1, 5); e > 0; --e)
      entries.emplace_back(r, rng.uniform(0, n - 10), rng.uniform(-2.0f, 2.0f));
  }
  rir::MGP2::SparseMatrix D(rows, n), G(n, n);
  D.setFromTriplets(entries.begin(), entries.end());
  for (int p = 0; p < 200; ++p) {
    const int i = rng.uniform(0, n), j = rng.uniform(0, n);
    pairs.emplace_back(p % n, i, 0.1f);
    pairs.emplace_back(p % n, j, -0.1f);
  }
  G.setFromTriplets(pairs.begin(), pairs.end());
  const rir::MGP2::SparseMatrix S = G.transpose() * G;
  EXPECT_TRUE(SameSparseBytes(rir::LowerNormalMatrix(D, S), SpelledLowerNormal(D, S)));
}

double SeamStep(const cv::Mat& a, const cv::Mat& b, int firstRow, int rows) {
  cv::Mat d;
  cv::absdiff(a.rowRange(firstRow, firstRow + rows), b.rowRange(firstRow, firstRow + rows), d);
  // The mean is taken per channel and then over the three, so a uniform shift of 12 levels reads
  // as 12.
  const cv::Scalar s = cv::mean(d);
  return (s[0] + s[1] + s[2]) / 3;
}

TEST(Mgp2, AKnownOffsetIsEvenedOutAtTheSeam) {
  for (const bool mesh : {true, false}) {
    const int W = 212, H = 100;  // the widened width of a 200 x 100 panorama
    rir::MGP2 mgp(mesh);
    mgp.Setup(W, H, 2, 6.0f * 3, 4);
    ASSERT_TRUE(mgp.isSetUp()) << mesh;
    const cv::Mat a = Texture(H, W, 3);
    const cv::Mat b = a - cv::Scalar::all(12);  // Y lower by 12, chroma equal
    cv::Mat o1, o2;
    mgp.Process(a, b, o1, o2);
    ASSERT_TRUE(mgp.seamSimilar());
    // seamRect is relative to the crop strip, so the crop's top row must be added to reach image
    // rows. For a height of 1920 that is 640 + 318 = 958.
    const int seamRow = mgp.cropRect().y + mgp.seamRect().y;
    const double before = SeamStep(a, b, seamRow, mgp.seamRect().height);
    const double after = SeamStep(o1, o2, seamRow, mgp.seamRect().height);
    EXPECT_NEAR(before, 12.0, 0.01);
    EXPECT_LT(after, 0.2 * before) << "mesh " << mesh << ": " << before << " -> " << after;
    // Outside the crop strip the outputs are the inputs, byte for byte.
    const cv::Rect crop = mgp.cropRect();
    EXPECT_TRUE(SameBytes(o1.rowRange(0, crop.y), a.rowRange(0, crop.y)));
    EXPECT_TRUE(SameBytes(o2.rowRange(0, crop.y), b.rowRange(0, crop.y)));
    EXPECT_TRUE(SameBytes(o1.rowRange(crop.y + crop.height, H), a.rowRange(crop.y + crop.height, H)));
    EXPECT_TRUE(SameBytes(o2.rowRange(crop.y + crop.height, H), b.rowRange(crop.y + crop.height, H)));
    // The per-channel solution has zero mean.
    for (int ch = 0; ch < 3; ++ch) {
      double sum = 0;
      for (int i = 0; i < mgp.variableCount(); ++i) sum += mgp.solution()[3 * i + ch];
      EXPECT_NEAR(sum / mgp.variableCount(), 0.0, 1e-3);
    }
  }
}

TEST(Mgp2, ADissimilarSeamLeavesTheImages) {
  const int W = 212, H = 100;
  rir::MGP2 mgp(true);
  mgp.Setup(W, H, 2, 18.0f, 4);
  const cv::Mat a = Texture(H, W, 4);
  cv::Mat b(H, W, CV_8UC3);
  cv::randu(b, 0, 256);
  // Independent noise does not resemble the texture along the seam, so Process must reject the
  // pair and hand back plain copies.
  cv::Mat o1, o2;
  mgp.Process(a, b, o1, o2);
  EXPECT_FALSE(mgp.seamSimilar());
  EXPECT_TRUE(SameBytes(o1, a));
  EXPECT_TRUE(SameBytes(o2, b));
}

TEST(Mgp2, NoSimilarSampleBetweenTheMarginsLeavesTheFrame) {
  // W = 300, H = 60: margins of 90 columns either side, 60 % of the width.
  const int W = 300, H = 60;
  rir::MGP2 mgp(true);
  mgp.Setup(W, H, 2, 30.0f, 4);
  ASSERT_TRUE(mgp.isSetUp());
  const cv::Mat a = Texture(H, W, 5);
  cv::Mat b = a - cv::Scalar::all(12);
  cv::Mat middle(H, W - 180, CV_8UC3);
  cv::randu(middle, 0, 256);
  // The colRange header shares b's pixels, so the copy lands in b itself. Columns 90 .. 209 become
  // noise, and the 180 outer columns keep the constant offset.
  middle.copyTo(b.colRange(90, W - 90));
  cv::Mat o1, o2;
  testing::internal::CaptureStdout();
  mgp.Process(a, b, o1, o2);
  const std::string out = testing::internal::GetCapturedStdout();
  // The seam as a whole passes as similar, unlike in the test above. The frame is left alone for a
  // different reason: no usable sample lies between the margins.
  EXPECT_TRUE(mgp.seamSimilar());
  EXPECT_NE(out.find("no similar seam pixel between the margins"), std::string::npos) << out;
  EXPECT_TRUE(SameBytes(o1, a));
  EXPECT_TRUE(SameBytes(o2, b));
}

TEST(Mgp2, AnUnfinishedSolveIsUsedAndReported) {
  const int W = 212, H = 100;
  rir::MGP2 mgp(true);
  mgp.Setup(W, H, 2, 18.0f, 4);
  // Two iterations are too few to reach the tolerance, so each channel stops at the limit.
  mgp.setSolverLimits(2, 3e-4f);
  const cv::Mat a = Texture(H, W, 6);
  const cv::Mat b = a - cv::Scalar::all(12);
  cv::Mat o1, o2;
  testing::internal::CaptureStderr();
  mgp.Process(a, b, o1, o2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("stopped after 2 iterations"), std::string::npos) << err;
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(mgp.solveIterations()[ch], 2);
  // The partial solution is still applied, so the output must differ from the input.
  EXPECT_FALSE(SameBytes(o1, a));
}

TEST(Mgp2, SizesItCannotServeOnlyCopy) {
  struct Case {
    int W, H;
    float angle;
  };
  // trunc(H A / 180) below 3 puts the seam outside the dense band.
  const Case cases[] = {{212, 100, 5.0f}, {100, 12, 6.0f}, {1, 100, 18.0f}, {100, 1, 18.0f}, {0, 0, 6.0f}};
  for (const auto& c : cases) {
    rir::MGP2 mgp(true);
    testing::internal::CaptureStderr();
    mgp.Setup(c.W, c.H, 2, c.angle, 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(mgp.isSetUp()) << c.W << "x" << c.H;
    EXPECT_NE(err.find("mgp2:"), std::string::npos) << err;
    if (c.W < 2 || c.H < 2) continue;
    const cv::Mat a = Texture(c.H, c.W, 7);
    const cv::Mat b = a - cv::Scalar::all(12);
    cv::Mat o1, o2;
    // Process may be called after a refused Setup; it then copies both inputs through.
    mgp.Process(a, b, o1, o2);
    EXPECT_TRUE(SameBytes(o1, a));
    EXPECT_TRUE(SameBytes(o2, b));
  }
  // The size refused above at 5 degrees is accepted at 18, where the band has 10 rows, so the
  // angle was the cause.
  rir::MGP2 served(true);
  served.Setup(212, 100, 2, 6.0f * 3, 4);
  EXPECT_TRUE(served.isSetUp());
}

TEST(Mgp2, ComplaintsOnStandardOutput) {
  const int W = 212, H = 100;
  rir::MGP2 mgp(true);
  mgp.Setup(W, H, 2, 18.0f, 4);
  cv::Mat grey(H, W, CV_8UC1, cv::Scalar(100)), o1, o2;
  testing::internal::CaptureStdout();
  mgp.Process(grey, grey, o1, o2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "input channel must be 3 channel\n");
  EXPECT_TRUE(SameBytes(o1, grey));

  cv::Mat out1 = Texture(H, W, 8), out2 = out1.clone();
  const cv::Mat keep = out1.clone();
  const int c = mgp.cropRows();
  // The first map has the right height but one channel, so only the channel check can fail. The
  // later pair has three channels and is one row short, which isolates the height check.
  mgp.setOffsetMaps(cv::Mat::zeros(c, W, CV_32FC1), cv::Mat::zeros(c, W, CV_32FC3));
  testing::internal::CaptureStdout();
  mgp.ApplyOffsetMaps(out1, out2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "top channel must be 3 channels\n");
  mgp.setOffsetMaps(cv::Mat::zeros(c - 1, W, CV_32FC3), cv::Mat::zeros(c - 1, W, CV_32FC3));
  testing::internal::CaptureStdout();
  mgp.ApplyOffsetMaps(out1, out2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "crop height invalid\n");
  // ApplyOffsetMaps works in place, so a refused map must leave the image as it was.
  EXPECT_TRUE(SameBytes(out1, keep));
}

TEST(Mgp2, InitAndGetRatioMapChangeNothing) {
  rir::MGP2 mgp(true);
  // Init succeeds without building a mesh; only Setup does that, as the last two checks show.
  EXPECT_EQ(mgp.Init(200, 100).code, 0);
  const cv::Mat a = Texture(10, 20, 9);
  cv::Mat m1 = a.clone(), m2;
  const rir::Status s = mgp.GetRatioMap(a, a, m1, m2);
  EXPECT_EQ(s.code, 0);
  EXPECT_TRUE(s.message.empty());
  // Both outputs keep what the caller passed in: the filled one its pixels, the empty one its
  // emptiness.
  EXPECT_TRUE(SameBytes(m1, a));
  EXPECT_TRUE(m2.empty());
  EXPECT_FALSE(mgp.isSetUp());
  EXPECT_EQ(mgp.variableCount(), 0);
}

}  // namespace
