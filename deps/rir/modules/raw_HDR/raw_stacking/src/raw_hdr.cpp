/*
 * Merges a bracket of raw frames into one 16-bit mosaic, working on 2x2 quads so that the four
 * samples of a quad share one weight, blend factor or gain. Frames are corrected in place,
 * measured against a reference for their exposure ratio and summed with weights; the sum is then
 * normalised, pulled towards the reference, pulled towards the darkest frame in the highlights and
 * lifted in the shadows. MergeRaw runs this on a whole vector, while BeginSum, AddFrame and
 * FinishSum spread it over calls that share sum, weightSum, reference and darkest. whiteLevel and
 * weightTable must be set together before summing, and the finishing steps depend on their order,
 * since they change the scale of the sum.
 */
#include "rir/raw_hdr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "isp/defect_pixel_correction.h"
#include "isp/white_balance.h"
#include "llog/llog.h"
#include "maps/row_bands.h"
#include "rir/hdr_plus.h"

namespace rir::rawStacking {

namespace {

constexpr int32_t kDefectStrength = 3;
// Serves both as the floor of the weight table and as the threshold in NormalizeSum: a quad whose
// total weight does not exceed it takes the fallback instead of the quotient.
constexpr float kClippedWeight = 1e-4f;
// Keeps the division in NormalizeSum finite for quads that received no weight at all.
constexpr float kSmallestWeight = 1e-6f;
// Close to 1/2.2; the shadow gain, the dark-frame blend and the histogram target share this
// exponent.
constexpr float kGamma = 0.45454544f;
constexpr int32_t kRatioPoints = 100000;
constexpr float kCountFloor = 10.0f;

// The largest of a quad's four samples; its integer sum.
template <class T>
T QuadMax(const T* a, const T* b, int x) {
  return std::max(std::max(a[x], a[x + 1]), std::max(b[x], b[x + 1]));
}
template <class T>
int32_t QuadSum(const T* a, const T* b, int x) {
  return static_cast<int32_t>(a[x]) + a[x + 1] + b[x] + b[x + 1];
}

}  // namespace

// taskCount also sets the number of bands in runBands, so the pool and the split follow the same
// value.
Raw_hdr::Raw_hdr() : pool(std::make_shared<ThreadPool>(static_cast<uint32_t>(taskCount), "raw_hdr")) {}

Raw_hdr::~Raw_hdr() = default;

// MergeRaw pairs params[i] with frames[i], so the list must follow the order of the frames. The
// incremental calls take their record as an argument and do not read this list.
void Raw_hdr::SetImageParams(const std::vector<DngImageParams>& list) {
  params.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) params[i] = list[i];
}

// Weight by sample value: 1 up to 95% of W, then a linear fall to the clipped weight at W. For W =
// 1000 the fall starts at 950, 975 gives 0.5 and 1000 gives 0.0001. The table has W + 1 entries so
// that W itself is a valid index.
std::vector<float> Raw_hdr::MakeWeightTable(int32_t W) {
  std::vector<float> table(static_cast<size_t>(std::max(W, 0)) + 1, 1.0f);
  if (W < 1) return table;
  const int32_t a = 19 * W / 20;
  for (int32_t v = a; v <= W; ++v) {
    const float w = 1.0f - static_cast<float>(v - a) / static_cast<float>(W - a);
    table[static_cast<size_t>(v)] = std::max(w, kClippedWeight);
  }
  return table;
}

// Splits the rows into exactly `tasks` half-open ranges. The band height is forced even, so no
// quad is cut between two bands when the row count is even. 3000 rows in 8 tasks give bands of
// 376, and the last one takes the remaining 2632 to 3000. With few rows the trailing bands are
// empty: 10 rows in 8 tasks use three bands of at most 4.
std::vector<std::pair<int, int>> Raw_hdr::TaskBands(int rows, int tasks) {
  std::vector<std::pair<int, int>> bands;
  tasks = std::max(tasks, 1);
  const int band = 2 * (((rows + tasks - 1) / tasks) / 2) + 2;
  for (int k = 0; k < tasks; ++k) {
    const int first = std::min(k * band, rows);
    const int end = k + 1 < tasks ? std::min((k + 1) * band, rows) : rows;
    bands.emplace_back(first, std::max(first, end));
  }
  return bands;
}

// A ratio is frame 0 over frame i, so the largest ratio belongs to the darkest exposure. The
// search starts from 1.0 and compares strictly: ties keep the earlier frame, and a bracket with no
// ratio above 1 yields frame 0.
int Raw_hdr::DarkestFrame(const std::vector<float>& r) {
  int d = 0;
  float largest = 1.0f;
  for (size_t i = 1; i < r.size(); ++i) {
    if (r[i] > largest) {
      largest = r[i];
      d = static_cast<int>(i);
    }
  }
  return d;
}

// Calls body with the first row of each quad row. Bands go to the pool, so a body may write only
// to rows r and r + 1 and to weight row r / 2; anything else it shares must be read-only.
template <class Body>
void Raw_hdr::runBands(int rows, const Body& body) {
  std::vector<cor::RowBand> bands;
  for (const auto& [first, end] : TaskBands(rows, taskCount)) bands.push_back({first, end});
  // Each band walks its rows in pairs: one quad row at a time.
  cor::runRowBands(
      cor::RowBandWay::Pool, bands,
      [&body](int first, int end) {
        for (int r = first; r + 1 < end; r += 2) body(r);
      },
      pool.get());
}

// Returns the factor that brings b to the scale of a, from the quotients of samples at the same
// position. `a` may be a 16-bit frame or the float sum; b is read as 16-bit. Samples of a above
// the white level are left out, as are pairs in which either value is 10 or less, where a small
// offset would distort the quotient.
float Raw_hdr::EstimateRatio(const cv::Mat& a, const cv::Mat& b) const {
  const int64_t N = static_cast<int64_t>(b.rows) * b.cols;
  if (N <= 0 || a.empty()) return 1.0f;
  // Grid step that aims at about kRatioPoints samples. For 4000 x 3000, q is 120 and s is 11,
  // which visits 364 x 273 = 99372 positions.
  const auto q = static_cast<int64_t>(static_cast<float>(N) / static_cast<float>(std::min<int64_t>(N, kRatioPoints)));
  const int s = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(q)))));
  std::vector<float> found;
  const bool floatA = a.type() == CV_32FC1;
  const float wf = static_cast<float>(whiteLevel);
  const auto w16 = static_cast<uint16_t>(whiteLevel);
  for (int y = 0; y < a.rows; y += s) {
    for (int x = 0; x < a.cols; x += s) {
      const int64_t at = static_cast<int64_t>(y) * a.cols + x;
      if (at >= N) continue;
      const float bv = static_cast<float>(b.ptr<uint16_t>()[at]);
      float av;
      if (floatA) {
        av = a.ptr<float>()[at];
        // Written as a negated comparison so that a NaN in the float sum is dropped too.
        if (!(av <= wf)) continue;
      } else {
        const uint16_t v = a.ptr<uint16_t>()[at];
        if (v > w16) continue;
        av = static_cast<float>(v);
      }
      if (av > kCountFloor && bv > kCountFloor) found.push_back(av / bv);
    }
  }
  if (found.empty()) {
    LLOG(WARNING) << "no sample to measure the exposure ratio; 1.0 taken";
    return 1.0f;
  }
  // The median resists outliers from motion but needs enough samples; 50 or fewer are averaged.
  // With 51 quotients, index 25 is the 26th smallest.
  if (found.size() > 50) {
    std::sort(found.begin(), found.end());
    return found[found.size() / 2];
  }
  float total = 0;
  for (float r : found) total += r;
  return total / static_cast<float>(found.size());
}

// Adds one frame to running totals that the caller has allocated and zeroed. Dividing s by weights
// later gives sample times ratio, which is the frame in the reference's scale. With ratio 4, an
// unclipped quad of 500s at full weight adds 500 to s and 0.25 to weights, so the quotient is
// 2000.
Status Raw_hdr::GetSumImage32F_rewrite(const cv::Mat& frame, cv::Mat& s, cv::Mat& weights, float ratio) {
  if (s.size() != frame.size() || weights.rows != frame.rows / 2 || weights.cols != frame.cols / 2) {
    LLOG(VERBOSE) << "size not match";
    return Status(kInvalidParam);
  }
  if (frame.type() != CV_16UC1 || s.type() != CV_32FC1 || weights.type() != CV_32FC1) {
    LLOG(VERBOSE) << "type not match";
    return Status(kInvalidParam);
  }
  // The table must belong to the current whiteLevel; this check keeps the lookup by quad maximum
  // inside it.
  if (weightTable.size() != static_cast<size_t>(whiteLevel) + 1 || whiteLevel < 1) {
    LLOG(VERBOSE) << "no weight table for white level " << whiteLevel;
    return Status(kInvalidParam);
  }
  const float h = 1.0f / ratio;
  const float* table = weightTable.data();
  const int W = whiteLevel;
  for (int r = 0; r + 1 < frame.rows; r += 2) {
    const uint16_t* f0 = frame.ptr<uint16_t>(r);
    const uint16_t* f1 = frame.ptr<uint16_t>(r + 1);
    float* s0 = s.ptr<float>(r);
    float* s1 = s.ptr<float>(r + 1);
    float* w = weights.ptr<float>(r / 2);
    for (int c = 0; c + 1 < frame.cols; c += 2) {
      // The brightest sample decides for the whole quad, so its colours are weighted alike even
      // when only one of them is near clipping.
      const int m = QuadMax(f0, f1, c);
      if (m < W) {
        const float q = table[m];
        w[c / 2] += q * h;
        s0[c] += static_cast<float>(f0[c]) * q;
        s0[c + 1] += static_cast<float>(f0[c + 1]) * q;
        s1[c] += static_cast<float>(f1[c]) * q;
        s1[c + 1] += static_cast<float>(f1[c + 1]) * q;
      } else {
        // A clipped quad still adds a trace, so a position clipped in several frames has something
        // to divide. The quotient keeps the same scale: a sample of 10 at ratio 4 adds 0.004
        // against a weight of 0.0001, giving 40.
        w[c / 2] += kClippedWeight;
        s0[c] += (static_cast<float>(f0[c]) * kClippedWeight) / h;
        s0[c + 1] += (static_cast<float>(f0[c + 1]) * kClippedWeight) / h;
        s1[c] += (static_cast<float>(f1[c]) * kClippedWeight) / h;
        s1[c + 1] += (static_cast<float>(f1[c + 1]) * kClippedWeight) / h;
      }
    }
  }
  return Status(kOk);
}

// Turns the weighted sum into sample values in place, mixing in the fallback where that is bright.
// The fallback's quad maximum sets its share o: none below 20% of the white level, full above 50%,
// linear between. For a white level of 1000, a maximum of 350 gives one half.
void Raw_hdr::NormalizeSum(cv::Mat& s, const cv::Mat& weights, const cv::Mat& fallback) {
  const float hi = 0.5f * static_cast<float>(whiteLevel);
  const float lo = 0.2f * static_cast<float>(whiteLevel);
  runBands(s.rows, [&](int r) {
    float* s0 = s.ptr<float>(r);
    float* s1 = s.ptr<float>(r + 1);
    const float* w = weights.ptr<float>(r / 2);
    const uint16_t* b0 = fallback.ptr<uint16_t>(r);
    const uint16_t* b1 = fallback.ptr<uint16_t>(r + 1);
    for (int c = 0; c + 1 < s.cols; c += 2) {
      const float f = std::max(w[c / 2], kSmallestWeight);
      // Stays 1 when the quad has no more than one clipped contribution's weight, so the result is
      // then the fallback alone.
      float o = 1.0f;
      if (f > kClippedWeight) {
        const auto t = static_cast<float>(QuadMax(b0, b1, c));
        o = t > hi ? 1.0f : (t < lo ? 0.0f : (t - lo) / (hi - lo));
      }
      const auto blend = [&](float& v, uint16_t b) { v = static_cast<float>(b) * o + (1.0f - o) * (v / f); };
      blend(s0[c], b0[c]);
      blend(s0[c + 1], b0[c + 1]);
      blend(s1[c], b1[c]);
      blend(s1[c + 1], b1[c + 1]);
    }
  });
}

// Pulls the normalised sum towards a frame where the two disagree, which suppresses ghosts of
// moving objects. The sum is first rescaled to the frame by e, so the result is in that frame's
// units.
void Raw_hdr::DeghostReference(cv::Mat& s, const cv::Mat& frame) {
  const float e = 1.0f / EstimateRatio(s, frame);
  runBands(frame.rows, [&](int r) {
    float* s0 = s.ptr<float>(r);
    float* s1 = s.ptr<float>(r + 1);
    const uint16_t* f0 = frame.ptr<uint16_t>(r);
    const uint16_t* f1 = frame.ptr<uint16_t>(r + 1);
    for (int c = 0; c + 1 < frame.cols; c += 2) {
      const float mf = static_cast<float>(QuadSum(f0, f1, c)) * 0.25f;
      const float ms = (s0[c] + s0[c + 1] + s1[c] + s1[c + 1]) * e * 0.25f;
      const float d = std::fabs(mf - ms);
      // Share of the sum: about 1 for mean differences up to 50 counts, then falling as 50 / d. A
      // sum of 1000 against a frame of 1100 gives k = 0.5 and a result of 1050.
      const auto k = static_cast<float>(50.0 / (std::max(50.0, static_cast<double>(d)) + 1e-6));
      const auto mix = [&](float& v, uint16_t f) { v = e * v * k + static_cast<float>(f) * (1.0f - k); };
      mix(s0[c], f0[c]);
      mix(s0[c + 1], f0[c + 1]);
      mix(s1[c], f1[c]);
      mix(s1[c + 1], f1[c + 1]);
    }
  });
}

// Rescales the sum to the darkest frame's units and takes that frame's samples in bright quads
// that disagree with it. This must follow DeghostReference, which draws highlights back towards
// the reference's clipped values; here the dark frame replaces them.
void Raw_hdr::DeghostDark(cv::Mat& s, const cv::Mat& dark) {
  const float e = 1.0f / EstimateRatio(s, dark);
  const int W = whiteLevel;
  // How far a brightness level admits the dark frame. Levels below about 22% of W, where the gamma
  // curve is under 0.5, stay at 0, so noisy dark-frame shadows are kept out. Above that the share
  // climbs steeply, to about 0.04 at half of W and 1 at W.
  std::vector<float> T(static_cast<size_t>(W) + 1, 0.0f);
  T[static_cast<size_t>(W)] = 1.0f;
  for (int v = 0; v < W; ++v) {
    const float a = std::pow(static_cast<float>(v) / static_cast<float>(W), kGamma);
    if (a >= 0.5f) {
      const float b = 2.0f * a - 1.0f;
      T[static_cast<size_t>(v)] = b * b * b * b;
    }
  }
  runBands(dark.rows, [&](int r) {
    float* s0 = s.ptr<float>(r);
    float* s1 = s.ptr<float>(r + 1);
    const uint16_t* f0 = dark.ptr<uint16_t>(r);
    const uint16_t* f1 = dark.ptr<uint16_t>(r + 1);
    for (int c = 0; c + 1 < dark.cols; c += 2) {
      const float ms = (s0[c] + s0[c + 1] + s1[c] + s1[c + 1]) * 0.25f;
      const float mf = static_cast<float>(QuadSum(f0, f1, c)) * 0.25f;
      const float d = std::fabs(mf - e * ms);
      // The lookup uses the mean before scaling by e, because the table is laid out in the sum's
      // incoming units. Means beyond W take the last entry.
      const int j = std::clamp(static_cast<int>(ms), 0, W);
      const float o = (1.0f - 50.0f / std::max(50.0f, d)) * T[static_cast<size_t>(j)];
      const auto mix = [&](float& v, uint16_t f) { v = e * v * (1.0f - o) + static_cast<float>(f) * o; };
      mix(s0[c], f0[c]);
      mix(s0[c + 1], f0[c + 1]);
      mix(s1[c], f1[c]);
      mix(s1[c + 1], f1[c + 1]);
    }
  });
}

// Brightens shadows in a sum that is in the darkest frame's units. Near black the gain approaches
// ratio, which restores the reference's brightness; it falls with the quad mean and is never below
// 1. With W = 16368 and ratio 16, a mean of 25 is multiplied by about 15.2. One gain per quad
// preserves the proportions between its colours.
void Raw_hdr::ApplyShadowGain(cv::Mat& s, float ratio, int32_t W) const {
  if (W < 1) return;
  std::vector<float> G(static_cast<size_t>(W));
  const float inv = 1.0f / static_cast<float>(W);
  for (int v = 0; v < W; ++v) G[static_cast<size_t>(v)] = std::max(1.0f - std::pow(static_cast<float>(v) * inv, kGamma), 0.0f);
  for (int r = 0; r + 1 < s.rows; r += 2) {
    float* s0 = s.ptr<float>(r);
    float* s1 = s.ptr<float>(r + 1);
    for (int c = 0; c + 1 < s.cols; c += 2) {
      const float mean = (s0[c] + s0[c + 1] + s1[c] + s1[c + 1]) * 0.25f;
      const int j = std::clamp(static_cast<int>(mean), 0, W - 1);
      const float g = std::max(G[static_cast<size_t>(j)] * ratio, 1.0f);
      s0[c] *= g;
      s0[c + 1] *= g;
      s1[c] *= g;
      s1[c + 1] *= g;
    }
  }
}

// Leaves in s the normalised sum after its comparison with the reference. ratios must already hold
// an entry for each frame.
Status Raw_hdr::BuildSum(const std::vector<cv::Mat>& frames, cv::Mat& s) {
  if (frames.empty() || ratios.size() < frames.size()) return Status(kInvalidParam);
  const cv::Mat& first = frames[0];
  s.create(first.size(), CV_32FC1);
  s.setTo(cv::Scalar::all(0));
  cv::Mat weights(first.rows / 2, first.cols / 2, CV_32FC1, cv::Scalar::all(0));
  // An all-zero fallback makes NormalizeSum a plain division wherever the weight exceeds its
  // threshold.
  const cv::Mat fallback(first.size(), CV_16UC1, cv::Scalar::all(0));
  for (size_t i = 0; i < frames.size(); ++i) {
    const Status status = GetSumImage32F_rewrite(frames[i], s, weights, ratios[i]);
    if (!status.ok()) return status;
  }
  NormalizeSum(s, weights, fallback);
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frame 0 qualifies because MergeRaw assigns it exactly 1; another frame does so only if its
    // measured ratio is exactly 1.
    if (ratios[i] == 1.0f) DeghostReference(s, frames[i]);
  }
  return Status(kOk);
}

// Only reads, so a refused bracket leaves the caller's frames as they were. Even sides are
// required because later loops step through whole quads.
Status Raw_hdr::checkBracket(const std::vector<cv::Mat>& frames) const {
  if (frames.size() < 3) {
    LLOG(VERBOSE) << "a bracket needs three frames or more, " << frames.size() << " given";
    return Status(kInvalidParam);
  }
  if (params.size() < frames.size()) {
    LLOG(VERBOSE) << params.size() << " parameter records for " << frames.size() << " frames";
    return Status(kInvalidParam);
  }
  const cv::Size size = frames[0].size();
  for (const cv::Mat& f : frames) {
    if (f.empty() || f.type() != CV_16UC1 || f.dims != 2 || f.size() != size || (f.rows & 1) || (f.cols & 1)) {
      LLOG(VERBOSE) << "frames should be CV_16UC1 of one even size";
      return Status(kInvalidParam);
    }
  }
  return Status(kOk);
}

// Changes the frame in place. A failed white balance returns before the defect correction.
Status Raw_hdr::prepareFrame(cv::Mat& frame, const DngImageParams& record, bool whiteBalance) const {
  if (whiteBalance) {
    const Status status = isp::RawWhiteBalancing(frame, frame, record);
    if (!status.ok()) return status;
  }
  return isp::DefectPixelCorrection(frame, kDefectStrength);
}

// On success the caller's frames hold the corrected samples, and output is in the darkest frame's
// scale with lifted shadows. The bracket and white level checks come before the first change to a
// frame.
Status Raw_hdr::MergeRaw(std::vector<cv::Mat>& frames, cv::Mat& output, bool skipWhiteBalance,
                         bool restoreWhiteBalance) {
  Status status = checkBracket(frames);
  if (!status.ok()) return status;
  const int32_t W = static_cast<uint16_t>(static_cast<int32_t>(params[0].whiteLevel));
  if (W < 1) {
    LLOG(VERBOSE) << "white level " << params[0].whiteLevel << " below 1";
    return Status(kInvalidParam);
  }
  whiteLevel = W;
  weightTable = MakeWeightTable(W);
  for (size_t i = 0; i < frames.size(); ++i) {
    status = prepareFrame(frames[i], params[i], !skipWhiteBalance);
    if (!status.ok()) return status;
  }
  // Measured after prepareFrame, so that the ratios describe the same samples that are summed.
  ratios.assign(frames.size(), 1.0f);
  for (size_t i = 1; i < frames.size(); ++i) ratios[i] = EstimateRatio(frames[0], frames[i]);
  const int d = DarkestFrame(ratios);
  cv::Mat s;
  status = BuildSum(frames, s);
  if (!status.ok()) return status;
  DeghostDark(s, frames[static_cast<size_t>(d)]);
  ApplyShadowGain(s, ratios[static_cast<size_t>(d)], W);
  // Rounds and saturates to 16 bits; it does not cap at whiteLevel.
  s.convertTo(output, CV_16UC1, 1.0, 0.0);
  if (restoreWhiteBalance) return isp::InvRawWhiteBalancing(output, output, params[0]);
  return Status(kOk);
}

Status Raw_hdr::MergeAndRenderRaw(std::vector<cv::Mat>& frames, cv::Mat& raw, cv::Mat& image,
                                  bool skipWhiteBalance) {
  cv::Mat merged;
  Status status = MergeRaw(frames, merged, skipWhiteBalance, false);
  if (!status.ok()) return status;
  status = isp::InvRawWhiteBalancing(merged, merged, params[0]);
  if (!status.ok()) return status;
  // Shares the buffer of merged, hence the clone for rendering. It is assigned beforehand, so the
  // caller has the raw result even when rendering fails.
  raw = merged;
  cv::Mat work = merged.clone();  // the development corrects defects in place
  return HDR_Plus::RenderHDRImage(work, params[0], image, HdrRenderOptions{});
}

Status Raw_hdr::MergeAndRender(std::vector<cv::Mat>& frames, cv::Mat& image, bool skipWhiteBalance) {
  cv::Mat raw;
  return MergeAndRenderRaw(frames, raw, image, skipWhiteBalance);
}

// ---- incremental form ---------------------------------------------------------

void Raw_hdr::startAccumulation(const cv::Mat& frame, const DngImageParams& record) {
  reference = frame.clone();
  sum = cv::Mat::zeros(frame.size(), CV_32FC1);
  weightSum = cv::Mat::zeros(frame.rows / 2, frame.cols / 2, CV_32FC1);
  brightest = cv::Mat::zeros(frame.size(), CV_16UC1);
  whiteLevel = static_cast<int32_t>(record.whiteLevel);
  weightTable = MakeWeightTable(whiteLevel);
  refParams = record;
}

// Sets the reference and zeroes the accumulators, but does not add the frame's samples to sum.
// AddFrame, by contrast, both starts an accumulation and adds its frame when there is no reference
// yet.
Status Raw_hdr::BeginSum(cv::Mat& frame, const DngImageParams& record) {
  if (frame.empty() || frame.type() != CV_16UC1 || (frame.rows & 1) || (frame.cols & 1) ||
      static_cast<int32_t>(record.whiteLevel) < 1) {
    LLOG(VERBOSE) << "frame should be CV_16UC1 of even size with a white level";
    return Status(kInvalidParam);
  }
  const Status status = prepareFrame(frame, record, true);
  if (!status.ok()) return status;
  startAccumulation(frame, record);
  return Status(kOk);
}

// Corrects the frame in place, measures it against the reference and adds it to the running sum.
// The even-size and white level checks apply only to a first frame; later ones must match the
// reference's size.
Status Raw_hdr::AddFrame(cv::Mat& frame, const DngImageParams& record) {
  if (frame.empty() || frame.type() != CV_16UC1) return Status(kInvalidParam);
  if (!reference.empty() && frame.size() != reference.size()) {
    LLOG(VERBOSE) << "size not match";
    return Status(kInvalidParam);
  }
  if (reference.empty() && ((frame.rows & 1) || (frame.cols & 1) || static_cast<int32_t>(record.whiteLevel) < 1)) {
    return Status(kInvalidParam);
  }
  Status status = prepareFrame(frame, record, true);
  if (!status.ok()) return status;
  float ratio = 1.0f;
  if (reference.empty()) {
    startAccumulation(frame, record);
  } else {
    ratio = EstimateRatio(reference, frame);
  }
  // Keeps a copy of the darkest frame so far for DeghostDark. Equal ratios keep the earlier one.
  if (ratio > maxRatio) {
    maxRatio = ratio;
    darkest = frame.clone();
  }
  status = GetSumImage32F_rewrite(frame, sum, weightSum, ratio);
  if (!status.ok()) return status;
  // FinishSum and FinishAndRender use the record of the frame added last.
  refParams = record;
  return Status(kOk);
}

// Variant of the sum that also records the brightest version of each quad, for use as the fallback
// in NormalizeSum. bright is a header copy that shares its pixels with the caller's mat, so
// updates reach a mat allocated beforehand.
Status Raw_hdr::AccumulateWithMax(const cv::Mat& frame, cv::Mat& s, cv::Mat& weights, cv::Mat bright, float ratio) {
  if (frame.type() != CV_16UC1 || s.type() != CV_32FC1 || weights.type() != CV_32FC1 || s.size() != frame.size() ||
      weights.rows != frame.rows / 2 || weights.cols != frame.cols / 2) {
    LLOG(VERBOSE) << "size or type not match";
    return Status(kInvalidParam);
  }
  // A ratio of -1 asks for a measurement against the reference.
  if (ratio == -1.0f) ratio = EstimateRatio(reference, frame);
  const float r = ratio, h = 1.0f / r;
  if (bright.empty()) bright = cv::Mat::zeros(frame.size(), CV_16UC1);
  if (bright.size() != frame.size() || bright.type() != CV_16UC1) return Status(kInvalidParam);
  const int W = whiteLevel;
  runBands(frame.rows, [&](int y) {
    const uint16_t* f0 = frame.ptr<uint16_t>(y);
    const uint16_t* f1 = frame.ptr<uint16_t>(y + 1);
    uint16_t* b0 = bright.ptr<uint16_t>(y);
    uint16_t* b1 = bright.ptr<uint16_t>(y + 1);
    float* s0 = s.ptr<float>(y);
    float* s1 = s.ptr<float>(y + 1);
    float* w = weights.ptr<float>(y / 2);
    for (int c = 0; c + 1 < frame.cols; c += 2) {
      const int v[4] = {static_cast<int>(f0[c] * r), static_cast<int>(f0[c + 1] * r), static_cast<int>(f1[c] * r),
                        static_cast<int>(f1[c + 1] * r)};
      const auto smax = static_cast<uint16_t>(std::max(std::max(v[0], v[1]), std::max(v[2], v[3])));
      // Replaces all four samples together, so a stored quad comes from a single frame.
      if (QuadMax(b0, b1, c) < smax) {
        b0[c] = static_cast<uint16_t>(v[0]);
        b0[c + 1] = static_cast<uint16_t>(v[1]);
        b1[c] = static_cast<uint16_t>(v[2]);
        b1[c + 1] = static_cast<uint16_t>(v[3]);
      }
      // The test is on scaled values: a sample of 5000 at ratio 4 counts as 20000 and is left out
      // for a white level of 16368. Quads skipped by all frames keep zero weight, and NormalizeSum
      // then returns the bright samples.
      if (smax < W) {
        w[c / 2] += h;
        s0[c] += static_cast<float>(v[0]) * h;
        s0[c + 1] += static_cast<float>(v[1]) * h;
        s1[c] += static_cast<float>(v[2]) * h;
        s1[c + 1] += static_cast<float>(v[3]) * h;
      }
    }
  });
  return Status(kOk);
}

// Finishes in the same order as MergeRaw. The steps overwrite sum, so it cannot be finished a
// second time or receive further frames. Without accumulators or a darkest frame, output is left
// untouched.
Status Raw_hdr::FinishSum(cv::Mat& output, bool restoreWhiteBalance) {
  if (sum.empty() || weightSum.empty() || brightest.empty() || darkest.empty()) {
    std::printf("input error\n");
    std::fflush(stdout);
    return Status(kUninited);
  }
  NormalizeSum(sum, weightSum, brightest);
  DeghostReference(sum, reference);
  DeghostDark(sum, darkest);
  ApplyShadowGain(sum, maxRatio, whiteLevel);
  sum.convertTo(output, CV_16UC1, 1.0, 0.0);
  if (restoreWhiteBalance) return isp::InvRawWhiteBalancing(output, output, refParams);
  return Status(kOk);
}

Status Raw_hdr::FinishAndRender(cv::Mat& image) {
  cv::Mat raw;
  const Status status = FinishSum(raw, false);
  // raw stays empty when FinishSum stops before writing, which separates that case from a later
  // failure.
  if (raw.empty()) {
    std::printf("compute dng hdr error\n");
    std::fflush(stdout);
    return status.ok() ? Status(kInvalidParam) : status;
  }
  if (!status.ok()) return status;
  return HDR_Plus::RenderHDRImage(raw, refParams, image, HdrRenderOptions{});
}

// Remaps levels so that their cumulative histogram follows a gamma curve, and replaces the float
// image with a 16-bit one. Other types, empty images and white levels below 2 leave it unchanged;
// the last would divide by zero in L - 1.
void Raw_hdr::MatchHistogramToGamma(cv::Mat& image) const {
  const int L = whiteLevel;
  if (image.empty() || image.type() != CV_32FC1 || L < 2) return;
  const auto N = static_cast<double>(image.total());
  std::vector<int64_t> target(static_cast<size_t>(L));
  for (int i = 0; i < L; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(L - 1);
    target[static_cast<size_t>(i)] = static_cast<int64_t>(N * std::min(std::pow(x, kGamma), 12.0f * x));
  }
  std::vector<int64_t> cdf(static_cast<size_t>(L), 0);
  cv::Mat levels(image.size(), CV_32SC1);
  for (int y = 0; y < image.rows; ++y) {
    const float* p = image.ptr<float>(y);
    int32_t* l = levels.ptr<int32_t>(y);
    for (int x = 0; x < image.cols; ++x) {
      l[x] = std::clamp(static_cast<int>(p[x]), 0, L - 1);
      ++cdf[static_cast<size_t>(l[x])];
    }
  }
  for (int k = 1; k < L; ++k) cdf[static_cast<size_t>(k)] += cdf[static_cast<size_t>(k - 1)];
  // The target is non-decreasing: the nearest level is at the first entry
  // not below the count or at the lowest entry of the value before it.
  std::vector<uint16_t> map(static_cast<size_t>(L));
  for (int k = 0; k < L; ++k) {
    const int64_t c = cdf[static_cast<size_t>(k)];
    const auto up = std::lower_bound(target.begin(), target.end(), c);
    int best;
    if (up == target.begin()) {
      best = 0;
    } else if (up == target.end()) {
      best = static_cast<int>(std::lower_bound(target.begin(), target.end(), target.back()) - target.begin());
    } else {
      const int64_t below = *(up - 1);
      const int lowBelow = static_cast<int>(std::lower_bound(target.begin(), target.end(), below) - target.begin());
      // Picks the nearer target count, the lower one on a tie. With L = 5 and 100 pixels the
      // targets are 0, 53, 72, 87 and 100; a count of 60 is 7 from 53 and 12 from 72, so it maps
      // to level 1.
      best = (c - below <= *up - c) ? lowBelow : static_cast<int>(up - target.begin());
    }
    map[static_cast<size_t>(k)] = static_cast<uint16_t>(best);
  }
  cv::Mat out(image.size(), CV_16UC1);
  for (int y = 0; y < image.rows; ++y) {
    const int32_t* l = levels.ptr<int32_t>(y);
    uint16_t* o = out.ptr<uint16_t>(y);
    for (int x = 0; x < image.cols; ++x) o[x] = map[static_cast<size_t>(l[x])];
  }
  image = out;
}

}  // namespace rir::rawStacking
