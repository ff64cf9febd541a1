// The seam colour harmonisation: seam classification, the least-squares
// system per frame, its three channel solves and the application of the
// offsets through the YCbCr model.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "llog/llog.h"
#include "rir/mgp2.h"

namespace rir {

namespace {

struct Ycc {
  float y, cb, cr;
};

// The first byte takes the 0.299 weight. Each chroma row's weights sum to zero, so a grey pixel
// (100, 100, 100) gives y = 100 and cb = cr = 128.
Ycc ToYcc(const uint8_t* p) {
  const float c0 = p[0], c1 = p[1], c2 = p[2];
  return {0.299f * c0 + 0.587f * c1 + 0.114f * c2, -0.168736f * c0 - 0.331264f * c1 + 0.5f * c2 + 128.0f,
          0.5f * c0 - 0.418688f * c1 - 0.081312f * c2 + 128.0f};
}

// Goes through YCbCr and back, rounding and clamping to 0..255. Grey 100 with offsets (0, 0, 10)
// gives 114.02, 92.86 and 100, stored as 114, 93 and 100. Zero offsets round back to the same
// bytes.
void AddOffsets(uint8_t* p, const float* d) {
  const Ycc v = ToYcc(p);
  const float y = v.y + d[0], b = v.cb + d[1] - 128.0f, r = v.cr + d[2] - 128.0f;
  p[0] = cv::saturate_cast<uint8_t>(y + 1.402f * r);
  p[1] = cv::saturate_cast<uint8_t>(y - 0.34414f * b - 0.71414f * r);
  p[2] = cv::saturate_cast<uint8_t>(y + 1.772f * b);
}

}  // namespace

// Forms the product column by column with one dense accumulator. Float addition is not
// associative, so reordering the loops would change the last bits of the sums and break the byte
// equality the declaration promises.
MGP2::SparseMatrix LowerNormalMatrix(const MGP2::SparseMatrix& D, const MGP2::SparseMatrix& S) {
  using Index = MGP2::SparseMatrix::StorageIndex;
  const Index n = static_cast<Index>(D.cols()), m = static_cast<Index>(D.rows());
  // D by rows (each row's entries by ascending column), as the transposed
  // copy the product reads.
  std::vector<Index> rowStart(static_cast<size_t>(m) + 1, 0);
  // Counts go one slot late so that the running sum turns them into starts: rows of 2, 2 and 1
  // entries give 0, 2, 4, 5.
  for (Index j = 0; j < n; ++j)
    for (MGP2::SparseMatrix::InnerIterator it(D, j); it; ++it) ++rowStart[static_cast<size_t>(it.index()) + 1];
  for (Index k = 0; k < m; ++k) rowStart[static_cast<size_t>(k) + 1] += rowStart[static_cast<size_t>(k)];
  std::vector<Index> rowColumns(static_cast<size_t>(rowStart.back()));
  std::vector<float> rowValues(rowColumns.size());
  {
    std::vector<Index> next(rowStart.begin(), rowStart.end() - 1);
    // Walking the columns in ascending order is what leaves each row's entries sorted by column;
    // next holds the free slot of each row.
    for (Index j = 0; j < n; ++j)
      for (MGP2::SparseMatrix::InnerIterator it(D, j); it; ++it) {
        const size_t at = static_cast<size_t>(next[static_cast<size_t>(it.index())]++);
        rowColumns[at] = j;
        rowValues[at] = it.value();
      }
  }
  MGP2::SparseMatrix out(n, n);
  out.reserve(S.nonZeros() + 2 * D.nonZeros());
  // values is never cleared: seen tells whether an entry belongs to the current column, and the
  // merge below resets just the flags listed in found. A flag left set would add to a sum from an
  // earlier column.
  std::vector<float> values(static_cast<size_t>(n));
  std::vector<char> seen(static_cast<size_t>(n), 0);
  std::vector<Index> found;
  for (Index j = 0; j < n; ++j) {
    // Needed for each column, empty ones included, before insertBack may append to it.
    out.startVec(j);
    // Column j of the product: over the rows k of D's column j in order,
    // D(k, i) D(k, j) for every i of row k, the first of each i assigned
    // and the others added (here only i >= j are kept).
    found.clear();
    for (MGP2::SparseMatrix::InnerIterator it(D, j); it; ++it) {
      const float y = it.value();
      const size_t k = static_cast<size_t>(it.index());
      for (size_t e = static_cast<size_t>(rowStart[k]); e < static_cast<size_t>(rowStart[k + 1]); ++e) {
        const Index i = rowColumns[e];
        if (i < j) continue;
        const float x = rowValues[e];
        if (!seen[static_cast<size_t>(i)]) {
          seen[static_cast<size_t>(i)] = 1;
          values[static_cast<size_t>(i)] = x * y;
          found.push_back(i);
        } else {
          values[static_cast<size_t>(i)] += x * y;
        }
      }
    }
    // insertBack appends without searching, so rows must arrive in ascending order, while found is
    // in order of first touch.
    std::sort(found.begin(), found.end());
    // Merged with S's column in row order; an entry of one side alone is
    // summed with 0, as the sum of two sparse matrices does.
    MGP2::SparseMatrix::InnerIterator s(S, j);
    while (s && s.index() < j) ++s;
    size_t f = 0;
    // Either side may run out first. The first branch takes S alone, also when found is used up,
    // so the later branches can read found[f] without a bounds test.
    while (f < found.size() || s) {
      if (s && (f == found.size() || s.index() < found[f])) {
        // Adding 0 is not idle: it turns a stored -0 into +0.
        out.insertBack(s.index(), j) = 0.0f + s.value();
        ++s;
      } else if (!s || found[f] < s.index()) {
        const size_t i = static_cast<size_t>(found[f++]);
        out.insertBack(static_cast<Index>(i), j) = values[i] + 0.0f;
        seen[i] = 0;
      } else {
        const size_t i = static_cast<size_t>(found[f++]);
        out.insertBack(static_cast<Index>(i), j) = values[i] + s.value();
        seen[i] = 0;
        ++s;
      }
    }
  }
  out.finalize();
  return out;
}

MGP2::MGP2(const bool& mesh) : mesh_(mesh) {}

Status MGP2::Init(int32_t, int32_t) { return Status(kOk); }

Status MGP2::GetRatioMap(cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray) { return Status(kOk); }

// Clears the set-up flag first, so each early return leaves Process copying only. The warm-start
// solutions go too, because a new geometry numbers its variables anew.
void MGP2::Setup(int width, int height, int, float bandAngle, int) {
  setUp_ = false;
  variableCount_ = 0;
  solution_.clear();
  lastSolves_.clear();
  setupWidth_ = width_ = width;
  height_ = height;
  bandAngle_ = bandAngle;
  if (width < 3 || height < 2) {
    LLOG(ERROR) << "mgp2: size " << width << " x " << height << " cannot be served";
    return;
  }
  cropRows_ = height - 2 * (height / 3);
  cropRect_ = cv::Rect(0, height / 3, width, cropRows_);
  // For height 100 the strip has 100 - 66 = 34 rows and f = 16.5, so s0 = 14 and s1 = 18: the seam
  // rows are 15 to 18, two on each side of the middle.
  const float f = (cropRows_ - 1) * 0.5f;
  const int s0 = static_cast<int>(f - 2.0f), s1 = static_cast<int>(f + 2.0f);
  seamRect_ = cv::Rect(0, s0 + 1, width, s1 - s0);
  if (s0 < 0 || s1 >= cropRows_) {
    LLOG(ERROR) << "mgp2: a strip of " << cropRows_ << " rows has no room for the seam rows";
    return;
  }
  if (mesh_) {
    if (!BuildMeshMasks()) {
      LLOG(ERROR) << "mgp2: height " << height << " at " << bandAngle
                  << " degrees puts the seam rows outside the dense band of the mesh";
      return;
    }
    BuildMeshSmoothness();
  } else {
    BuildGridMasks();
    BuildGridSmoothness();
  }
  // Sized after the builders, since variableCount_ was zeroed above; each variable owns three
  // consecutive values, Y, Cb and Cr.
  solution_.assign(3 * static_cast<size_t>(variableCount_), 0.0f);
  // The offsets contain the row length, so a new width makes them stale; the next frame refills
  // them.
  windowOffsets_.clear();
  setUp_ = true;
}

void MGP2::Process(const cv::Mat& in1, const cv::Mat& in2, cv::Mat& out1, cv::Mat& out2) {
  if (!setUp_) {
    in1.copyTo(out1);
    in2.copyTo(out2);
    return;
  }
  // The copies are also continuous, so that neighbouring rows lie exactly 3 * W bytes apart, which
  // MeasureSeamSimilarity's window offsets count on.
  in1(cropRect_).copyTo(crop1_);
  in2(cropRect_).copyTo(crop2_);
  const bool classified = ClassifySeamPixels();
  in1.copyTo(out1);
  in2.copyTo(out2);
  // The return value alone does not suffice: a dissimilar seam also returns true, and classMap_
  // may then still hold an earlier frame's classes.
  if (classified && !classMap_.empty() && seamSimilar_) CorrectColours(out1, out2);
}

bool MGP2::ClassifySeamPixels() {
  // Both crops are read three bytes a pixel.
  if (crop1_.type() != CV_8UC3 || crop2_.type() != CV_8UC3) {
    std::fputs("input channel must be 3 channel\n", stdout);
    std::fflush(stdout);
    return false;
  }
  MeasureSeamSimilarity();
  if (!seamSimilar_) return true;

  const int W = width_, h = seamRect_.height;
  // Columns beyond twice the height are left out of the statistics, half on each side: width 240
  // at height 100 gives 20. Narrower images give 0.
  const int m = std::max((W - 2 * height_) / 2, 0);
  std::vector<int16_t> samples[3];
  for (int r = 0; r < h; ++r) {
    const uint8_t* a = crop1_.ptr<uint8_t>(seamRect_.y + r);
    const uint8_t* b = crop2_.ptr<uint8_t>(seamRect_.y + r);
    const uint8_t* s = similarity_.ptr<uint8_t>(r);
    for (int x = m; x < W - m; ++x) {
      if (s[x] != 255) continue;
      for (int k = 0; k < 3; ++k) samples[k].push_back(static_cast<int16_t>(a[3 * x + k] - b[3 * x + k]));
    }
  }
  const size_t n = samples[0].size();
  if (n == 0) {
    LLOG(VERBOSE) << "mgp2: no similar seam pixel between the margins; frame left uncorrected";
    return false;
  }
  int lo[3], hi[3];
  // With 1000 samples q is 100, and the limits come from sorted positions 100 and 900. Below ten
  // samples q is 0 and n - q would index past the end, so the largest sample is taken.
  const size_t q = static_cast<size_t>(0.1f * static_cast<float>(n));
  for (int k = 0; k < 3; ++k) {
    std::sort(samples[k].begin(), samples[k].end());
    lo[k] = std::min(samples[k][q] - 10, 0);
    hi[k] = samples[k][q == 0 ? n - 1 : n - q] + 10;
  }
  classMap_.create(h, W, CV_8UC1);
  for (int r = 0; r < h; ++r) {
    const uint8_t* a = crop1_.ptr<uint8_t>(seamRect_.y + r);
    const uint8_t* b = crop2_.ptr<uint8_t>(seamRect_.y + r);
    uint8_t* out = classMap_.ptr<uint8_t>(r);
    for (int x = 0; x < W; ++x) {
      int d[3];
      bool outer = false, inner = true;
      for (int k = 0; k < 3; ++k) {
        d[k] = a[3 * x + k] - b[3 * x + k];
        outer |= d[k] < lo[k] - 80 || d[k] > hi[k] + 80;
        inner &= d[k] >= lo[k] && d[k] <= hi[k];
      }
      if (outer) {
        out[x] = 0;
      } else if (inner) {
        out[x] = 1;
      } else {
        // The largest overshoot past a limit in any channel, at least 1. Anything over 80 went to
        // class 0 above, so it fits a byte. With hi = 20 a difference of 50 gives class 30.
        int worst = 1;
        for (int k = 0; k < 3; ++k) worst = std::max({worst, d[k] - hi[k], lo[k] - d[k]});
        out[x] = static_cast<uint8_t>(worst);
      }
    }
  }
  return true;
}

void MGP2::MeasureSeamSimilarity() {
  const int W = width_, h = seamRect_.height;
  similarity_ = cv::Mat::zeros(h, W, CV_8UC1);
  // Byte offsets from a pixel's first channel to the 27 values of its 3 x 3 neighbourhood: for
  // width 240, -3 to 5 in its own row and the same shifted by 720 for the rows above and below.
  // Hence the loops below skip the outer rows and columns.
  if (windowOffsets_.empty()) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 9; ++j) windowOffsets_.push_back((i - 1) * 3 * W + (j - 3));
  }
  int count = 0;
  for (int r = 1; r + 1 < h; ++r) {
    const uint8_t* a = crop1_.ptr<uint8_t>(seamRect_.y + r);
    const uint8_t* b = crop2_.ptr<uint8_t>(seamRect_.y + r);
    uint8_t* s = similarity_.ptr<uint8_t>(r);
    for (int x = 1; x + 1 < W; ++x) {
      // Normalised correlation without removing the mean, so a plain gain between the images still
      // scores 1. The small start values prevent 0 / 0: two black windows score 0 and count as
      // dissimilar.
      float p = 0, sa = 1e-8f, sb = 1e-8f;
      for (const int32_t o : windowOffsets_) {
        const int va = a[3 * x + o], vb = b[3 * x + o];
        p += static_cast<float>(va * vb);
        sa += static_cast<float>(va * va);
        sb += static_cast<float>(vb * vb);
      }
      if (p / std::sqrt(sa * sb) > 0.96f) {
        s[x] = 255;
        ++count;
      }
    }
  }
  // The share is taken over the pixels tested, without the skipped border.
  const float share = static_cast<float>(count) / static_cast<float>((h - 2) * (W - 2));
  seamSimilar_ = static_cast<double>(share) > 0.3;
}

// For a class 1 pixel the row reads u0 - u1 = yb - ya, that is ya + u0 = yb + u1: both images meet
// once their offsets are added. Each matrix row has three consecutive values in rhs_, so the two
// must grow together. The index maps are used here unchecked and must hold a variable at every
// classified seam pixel.
void MGP2::BuildDataRows(std::vector<Eigen::Triplet<float, int>>& entries) {
  const int W = width_, c = cropRows_, h = seamRect_.height;
  entries.clear();
  rhs_.clear();
  int row = 0;
  for (int r = 0; r < h; ++r) {
    const int cr = seamRect_.y + r;
    const uint8_t* a = crop1_.ptr<uint8_t>(cr);
    const uint8_t* b = crop2_.ptr<uint8_t>(cr);
    const uint8_t* k = classMap_.ptr<uint8_t>(r);
    const int32_t* u0 = indexMaps_[0].ptr<int32_t>(cr);
    const int32_t* u1 = indexMaps_[1].ptr<int32_t>(cr);
    for (int x = 0; x < W; ++x) {
      if (k[x] == 0) continue;
      // Class 1 weighs 1, class 30 weighs 29 * 0.05 + 1 = 2.45 and class 80 weighs 4.95.
      const float w = static_cast<float>(k[x] - 1) * 0.05f + 1.0f;
      entries.emplace_back(row, u0[x], w);
      entries.emplace_back(row, u1[x], -w);
      const Ycc ya = ToYcc(a + 3 * x), yb = ToYcc(b + 3 * x);
      rhs_.insert(rhs_.end(), {yb.y - ya.y, yb.cb - ya.cb, yb.cr - ya.cr});
      ++row;
    }
  }
  // Anchors: the top strip row for region 0 and the bottom one for region 1. They tie the absolute
  // level, which the seam rows, holding differences only, leave open.
  for (int l = 0; l < 2; ++l) {
    const int32_t* u = indexMaps_[l].ptr<int32_t>(l == 0 ? 0 : c - 1);
    for (int x = 0; x < W; ++x) {
      if (u[x] < 0) continue;
      entries.emplace_back(row++, u[x], 1.0f);
      rhs_.insert(rhs_.end(), {0.0f, 0.0f, 0.0f});
    }
  }
  data_ = SparseMatrix(row, variableCount_);
  data_.setFromTriplets(entries.begin(), entries.end());
}

// Solves (D^T D + S) x = D^T b once per channel. The matrix is shared and only the right side
// differs, so it is built once; its lower triangle suffices because the solver reads it through a
// self-adjoint view.
void MGP2::SolveChannels() {
  normal_ = LowerNormalMatrix(data_, smoothness_);
  // One set-up (the diagonal preconditioner) for the three solves; each solve
  // keeps its own iteration count and error, so they share nothing writable.
  Eigen::ConjugateGradient<SparseMatrix, Eigen::Lower, Eigen::DiagonalPreconditioner<float>> cg;
  cg.setMaxIterations(maxIterations_);
  cg.setTolerance(tolerance_);
  cg.compute(normal_);
  const SparseMatrix dt = data_.transpose();
  const auto& preconditioner = cg.preconditioner();
  const auto matrix = normal_.selfadjointView<Eigen::Lower>();
  const Eigen::Index rows = data_.rows();
  iterations_.assign(3, 0);
  errors_.assign(3, 0.0f);
  // The size test guards against starting from a vector of another length. The three slots are
  // made here, before the workers start, so that none of them resizes the shared vector.
  const bool warm = warmStart_ && lastSolves_.size() == 3 && lastSolves_[0].size() == variableCount_;
  if (warmStart_ && !warm) lastSolves_.assign(3, Eigen::VectorXf());
  const auto solve = [&](int ch) {
    // Stride 3 picks one channel from the interleaved right side: channel 1 reads values 1, 4, 7
    // and so on.
    const Eigen::Map<const Eigen::VectorXf, 0, Eigen::InnerStride<3>> column(rhs_.data() + ch, rows);
    const Eigen::VectorXf b = dt * column;
    Eigen::VectorXf x = warm ? lastSolves_[size_t(ch)] : Eigen::VectorXf::Zero(variableCount_);
    // Both go in as limits and come back as results: the iterations used and the relative residual
    // reached.
    Eigen::Index iters = maxIterations_;
    float error = tolerance_;
    Eigen::internal::conjugate_gradient(matrix, b, x, preconditioner, iters, error);
    // The mean over both regions is removed, which keeps the differences across the seam and
    // shares the change between the images: values 6 and 2 become +2 and -2.
    const float mean = variableCount_ > 0 ? x.mean() : 0.0f;
    for (int i = 0; i < variableCount_; ++i) solution_[3 * static_cast<size_t>(i) + ch] = x[i] - mean;
    iterations_[ch] = static_cast<int>(iters);
    errors_[ch] = error;
    if (warmStart_) lastSolves_[size_t(ch)] = std::move(x);
  };
  // The channels at once on OpenCV's workers, this thread taking its share
  // (a hand-off to them costs less than waking the pool's threads), or one
  // after another here (setOneThread).
  forRange(cv::Range(0, 3), [&](const cv::Range& channels) {
    for (int ch = channels.start; ch < channels.end; ++ch) solve(ch);
  });
  // Run after the solves have joined, so the calling thread does the logging. Reaching the limit
  // does not stop the correction.
  for (int ch = 0; ch < 3; ++ch) {
    if (iterations_[ch] >= maxIterations_ && errors_[ch] > tolerance_)
      LLOG(WARNING) << "mgp2: channel " << ch << " stopped after " << iterations_[ch] << " iterations at error "
                    << errors_[ch] << "; its last iterate is used";
  }
}

void MGP2::CorrectColours(cv::Mat& out1, cv::Mat& out2) {
  std::vector<Eigen::Triplet<float, int>> entries;
  BuildDataRows(entries);
  SolveChannels();
  // A mesh solution has values at the mesh variables alone, so it is spread into full offset maps
  // first; a grid solution is read directly by pixel index.
  if (mesh_) {
    ScatterSolution();
    InterpolateOffsetMaps();
    ApplyOffsetMaps(out1, out2);
  } else {
    ApplyGridSolution(out1, out2);
  }
}

void MGP2::ApplyGridSolution(cv::Mat& out1, cv::Mat& out2) const {
  const int W = width_;
  // Rows touch separate pixels and only read the solution, so they can be split among workers. A
  // negative index means the pixel has no variable in that region, and it keeps its colour.
  forRange(cv::Range(0, cropRows_), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      uint8_t* p1 = out1.ptr<uint8_t>(cropRect_.y + r);
      uint8_t* p2 = out2.ptr<uint8_t>(cropRect_.y + r);
      const int32_t* u0 = indexMaps_[0].ptr<int32_t>(r);
      const int32_t* u1 = indexMaps_[1].ptr<int32_t>(r);
      for (int x = 0; x < W; ++x) {
        if (u0[x] >= 0) AddOffsets(p1 + 3 * x, &solution_[3 * static_cast<size_t>(u0[x])]);
        if (u1[x] >= 0) AddOffsets(p2 + 3 * x, &solution_[3 * static_cast<size_t>(u1[x])]);
      }
    }
  });
}

void MGP2::ApplyOffsetMaps(cv::Mat& out1, cv::Mat& out2) const {
  const cv::Mat& m0 = offsetMaps_[0];
  const cv::Mat& m1 = offsetMaps_[1];
  // The loop below reads each element as three floats, so another layout must be turned away
  // before it.
  if (m0.channels() != 3 || m0.depth() != CV_32F) {
    std::fputs("top channel must be 3 channels\n", stdout);
    std::fflush(stdout);
    return;
  }
  if (m0.rows != cropRows_ || m1.size() != m0.size() || m1.type() != m0.type()) {
    std::fputs("crop height invalid\n", stdout);
    std::fflush(stdout);
    return;
  }
  // Limits the loop to columns that the map and both images have.
  const int columns = std::min({m0.cols, out1.cols, out2.cols});
  forRange(cv::Range(0, cropRows_), [&](const cv::Range& rows) {
    for (int r = rows.start; r < rows.end; ++r) {
      uint8_t* p1 = out1.ptr<uint8_t>(cropRect_.y + r);
      uint8_t* p2 = out2.ptr<uint8_t>(cropRect_.y + r);
      const cv::Vec3f* d0 = m0.ptr<cv::Vec3f>(r);
      const cv::Vec3f* d1 = m1.ptr<cv::Vec3f>(r);
      for (int x = 0; x < columns; ++x) {
        AddOffsets(p1 + 3 * x, d0[x].val);
        AddOffsets(p2 + 3 * x, d1[x].val);
      }
    }
  });
}

}  // namespace rir
