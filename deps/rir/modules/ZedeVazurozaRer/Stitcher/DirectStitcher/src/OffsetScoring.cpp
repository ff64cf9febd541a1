/*
 * Chooses between calibration texts for a side-by-side two-lens frame by how well the two lenses
 * agree along their seam. A text is parsed, rescaled to one half of the frame and used to unwrap
 * both halves into bands, whose structural similarity (SSIM) is the measure. The CheckInputOffsets
 * functions first group candidates by lens type, may ask a dive classifier, and then score what
 * remains, by votes when there are several frames. The SSIM-only functions compare candidates
 * directly, without grouping or margins.
 */
#include "DirectStitcher/OffsetScoring.h"

#include <cmath>
#include <iostream>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "DirectStitcher/FisheyeProjector.h"
#include "LensOffset/LensOffset.h"
#include "dive_check.h"

namespace cor {

namespace {
// Used both to build the radius table and to index it in unwrapLens; if the two differed, radii
// would be read for the wrong angles. At this step, 90 degrees is entry 25000.
constexpr float kAngleStep = 0.0036f;
// One band column covers 360 / 1200 = 0.3 degrees; the column ranges in cropForCamera are tied to
// this width.
constexpr int kBandWidth = 1200;

// A two-lens record with centres and radii, or false.
bool parseCandidate(const std::string& text, LensOffset& record) {
  // SetOffset reports success with 0, whereas the getters below report it with 1.
  if (record.SetOffset(text) != 0) return false;
  int lenses = 0;
  if (record.GetLensCount(lenses) != 1 || lenses < 2) return false;
  std::vector<float> cx, cy, r;
  std::vector<int> w, h;
  if (record.GetCenterAndRadius(cx, cy, r) != 1 || cx.size() < 2 || cy.size() < 2 || r.size() < 2)
    return false;
  if (record.GetImageSizes(w, h) != 1 || w.size() < 2 || h.size() < 2) return false;
  std::vector<float> roll, pitch, yaw;
  return record.GetEulerAngles(roll, pitch, yaw) == 1 && roll.size() >= 2 && pitch.size() >= 2 &&
         yaw.size() >= 2;
}

// The type of lens 0 decides the table, which then serves both lenses.
std::vector<float> tableFor(const LensOffset& record) {
  int type = 0;
  record.GetLensType(type, 0);
  return buildLensRadiusTable(type, kAngleStep, true);
}

// Only 8-bit BGR is converted. Any other frame is returned as a header that shares its pixels, so
// the result must not be written to.
cv::Mat grey(const cv::Mat& frame) {
  if (frame.type() == CV_8UC3) {
    cv::Mat g;
    cv::cvtColor(frame, g, cv::COLOR_BGR2GRAY);
    return g;
  }
  return frame;
}

struct Halves {
  cv::Mat left, right;
};

// Both halves are views into g, not copies. With an odd width the last column is left out, so the
// halves stay equal: 1921 gives 960 and 960.
Halves halvesOf(const cv::Mat& g) {
  const int half = g.cols / 2;
  return {g(cv::Rect(0, 0, half, g.rows)), g(cv::Rect(half, 0, half, g.rows))};
}

// Lens 0's and lens 1's bands of a prepared record, on two threads.
void renderBands(const LensOffset& record, const Halves& h, const std::vector<float>& table,
                 float latitude, cv::Mat& band0, cv::Mat& band1) {
  // Each thread has an unwrapper and a band of its own and only reads the shared inputs, so no
  // lock is needed.
  auto one = [&](const cv::Mat& src, cv::Mat& band, int lens) {
    SeamUnwrapper u;
    u.setOffset(record);
    u.unwrapLens(src, band, lens, table, kAngleStep, kBandWidth, latitude);
  };
  // std::thread copies its arguments, so std::ref is what makes the result arrive in the caller's
  // band.
  std::thread t0(one, std::cref(h.left), std::ref(band0), 0);
  std::thread t1(one, std::cref(h.right), std::ref(band1), 1);
  t0.join();
  t1.join();
}

// Restricts the comparison to certain column ranges for two camera types: type 9 keeps two pieces
// of 200 columns joined into 400, type 12 keeps 470 columns. Other types use the full band.
cv::Mat cropForCamera(const cv::Mat& band, int cameraType) {
  if (cameraType == 9) {
    cv::Mat out;
    cv::hconcat(band.colRange(350, 550), band.colRange(650, 850), out);
    return out;
  }
  if (cameraType == 12) return band.colRange(670, 1140).clone();
  return band;
}

float seamSsimOf(const LensOffset& record, const Halves& h, float latitude) {
  cv::Mat b0, b1;
  renderBands(record, h, tableFor(record), latitude, b0, b1);
  return static_cast<float>(ComputeMeanSsim(b0, b1)[0]);
}

// Classifier step of the selection; false when the candidates do not qualify.
bool groupForFrames(const std::vector<std::string>& candidates, const std::vector<cv::Mat>& frames,
                    const std::string& modelPath, std::vector<std::string>& grouped,
                    std::string& early) {
  // On false, `early` holds the text to return at once; on true, `grouped` has at least two
  // entries. The candidates must not be empty, because the fallback takes the first of them.
  grouped = GroupOffsetCandidates(candidates);
  if (grouped.size() < 2) {
    std::cerr << "input offsets are wrong!\n";
    early = candidates.front();
    return false;
  }
  if (!modelPath.empty()) {
    const bool dive = classifyDiveFrames(grouped.front(), modelPath, frames);
    // The third group is chosen only by a positive dive result. Otherwise it is dropped below, so
    // scoring decides between the first two; without a model path all groups stay in the contest.
    if (dive && grouped.size() == 3) {
      early = grouped[2];
      return false;
    }
    grouped.resize(2);
  }
  return true;
}
}  // namespace

// Converts a record for the whole frame into one for its two halves. For a frame 3840 wide with
// the second centre at x = 2880, the widths become 1920 and that centre 960. Heights and radii
// keep their values.
bool PrepareSideBySideRecord(const std::string& text, LensOffset& record) {
  if (!parseCandidate(text, record)) return false;
  std::vector<int> w, h;
  std::vector<float> cx, cy, r;
  record.GetImageSizes(w, h);
  record.GetCenterAndRadius(cx, cy, r);
  w[0] /= 2;
  w[1] /= 2;
  // Must follow the halving of w[0], since the right half starts exactly that many pixels into the
  // frame.
  cx[1] -= static_cast<float>(w[0]);
  record.SetImageSizes(w, h);
  record.SetCenterAndRadius(cx, cy, r);
  return true;
}

namespace offset_scoring {

// Unlisted types share slot 0 and so compete for a single place in GroupOffsetCandidates.
int slotOfLensType(int t) {
  switch (t) {
    case 17:
    case 27:
    case 39:
    case 42:
      return 1;
    case 24:
    case 40:
      return 2;
    default:
      return 0;
  }
}

// Takes the best valid score but gives it up for entry 0 when the lead is under that entry's
// margin. With the default margins, {0.80, 0.84} gives 0, as 0.04 is less than 0.06, while {0.80,
// 0.78, 0.83} gives 2, as 0.03 exceeds 0.02. Returns -1 when nothing is valid; on equal scores the
// earlier entry wins.
int pickByMargin(const std::vector<float>& scores, const std::vector<bool>& valid,
                 const std::vector<float>& thresholds, float& score) {
  // Any list that does not hold exactly two thresholds is replaced by the defaults.
  const std::vector<float> t =
      thresholds.size() == 2 ? thresholds : std::vector<float>{0.06f, 0.02f};
  int index = -1;
  score = -100.0f;
  for (size_t i = 0; i < scores.size(); ++i) {
    if (i < valid.size() && !valid[i]) continue;
    if (scores[i] > score) {
      score = scores[i];
      index = static_cast<int>(i);
    }
  }
  const bool zeroValid = !scores.empty() && (valid.empty() || valid[0]);
  if (index > 0 && index <= static_cast<int>(t.size()) && zeroValid &&
      t[index - 1] > std::fabs(scores[0] - scores[index])) {
    index = 0;
    score = scores[0];
  }
  return index;
}

// Most votes win, and a tie goes to the higher mean score: votes {2, 2} with sums {1.5, 1.6} give
// 1. A full tie, or no votes at all, gives the lowest index.
int pickByVotes(const std::vector<int>& votes, const std::vector<float>& sums) {
  int winner = 0;
  auto mean = [&](size_t i) { return votes[i] != 0 ? sums[i] / static_cast<float>(votes[i]) : sums[i]; };
  for (size_t i = 1; i < votes.size(); ++i) {
    if (votes[i] > votes[winner] || (votes[i] == votes[winner] && mean(i) > mean(winner)))
      winner = static_cast<int>(i);
  }
  return winner;
}

}  // namespace offset_scoring

// Keeps one text per slot, the last one that parses. Empty slots are closed up, so a position in
// the result is not a slot number: types 17 and 24 alone end up at 0 and 1.
std::vector<std::string> GroupOffsetCandidates(const std::vector<std::string>& candidates) {
  std::string slots[3];
  bool filled[3] = {false, false, false};
  for (const std::string& text : candidates) {
    LensOffset record;
    if (!parseCandidate(text, record)) continue;
    int type = 0;
    record.GetLensType(type, 0);
    const int s = offset_scoring::slotOfLensType(type);
    slots[s] = text;
    filled[s] = true;
  }
  std::vector<std::string> out;
  for (int s = 0; s < 3; ++s) {
    if (filled[s]) out.push_back(slots[s]);
  }
  return out;
}

// Rates each grouped text on one frame and applies the margins. When none can be rated, `index`
// keeps the caller's value and `score` becomes -100, so callers start `index` at -1.
void ScoreOffsetCandidates(const std::vector<std::string>& grouped, const cv::Mat& frame,
                           int& index, float& score, const std::vector<float>& thresholds) {
  cv::Mat g;
  if (frame.type() == CV_8UC3) {
    cv::cvtColor(frame, g, cv::COLOR_BGR2GRAY);
  } else {
    g = frame;
  }
  const Halves h = halvesOf(g);
  std::vector<float> scores(grouped.size(), 0.0f);
  std::vector<bool> valid(grouped.size(), false);
  int cameraType = 0;
  for (size_t i = 0; i < grouped.size(); ++i) {
    LensOffset record;
    if (!PrepareSideBySideRecord(grouped[i], record)) continue;
    // The camera type of the first text sets the crop for all, so that they are compared over the
    // same columns.
    if (i == 0) record.GetCameraType(cameraType);
    cv::Mat u, t;
    // At 88 degrees the band is 13 rows high, a thin strip around the seam.
    renderBands(record, h, tableFor(record), 88.0f, u, t);
    u = cropForCamera(u, cameraType);
    t = cropForCamera(t, cameraType);
    if (u.empty() || u.size() != t.size()) continue;
    cv::Mat mu, mt;
    cv::threshold(u, mu, 20, 255, cv::THRESH_BINARY);
    cv::threshold(t, mt, 20, 255, cv::THRESH_BINARY);
    // Share of pixels brighter than 20 across both bands, from 0 to 1.
    const float coverage = static_cast<float>(cv::countNonZero(mu) + cv::countNonZero(mt)) /
                           static_cast<float>(2 * u.rows * u.cols);
    // Two black bands are identical and would reach an SSIM of 1, so coverage takes part in the
    // score. Coverage 0.9 with SSIM 0.8 gives 0.27 + 0.56 = 0.83.
    scores[i] = static_cast<float>(0.3f * coverage + 0.7 * ComputeMeanSsim(u, t)[0]);
    valid[i] = true;
  }
  float best = -100.0f;
  const int w = offset_scoring::pickByMargin(scores, valid, thresholds, best);
  if (w >= 0) {
    index = w;
    score = best;
  } else {
    score = -100.0f;
  }
}

// Each frame votes for the text it rates best, and frames that cannot be rated do not vote.
// Without any vote the first grouped text is returned.
std::string CheckInputOffsets(const std::vector<std::string>& candidates,
                              const std::vector<cv::Mat>& frames, const std::string& modelPath,
                              const std::vector<float>& thresholds) {
  if (candidates.empty()) return {};
  std::vector<std::string> grouped;
  std::string early;
  if (!groupForFrames(candidates, frames, modelPath, grouped, early)) return early;
  std::vector<int> votes(grouped.size(), 0);
  std::vector<float> sums(grouped.size(), 0.0f);
  for (const cv::Mat& frame : frames) {
    int index = -1;
    float score = 0.0f;
    ScoreOffsetCandidates(grouped, frame, index, score, thresholds);
    if (index < 0) continue;
    votes[index] += 1;
    sums[index] += score;
  }
  return grouped[offset_scoring::pickByVotes(votes, sums)];
}

// The single-frame form: the best index is used directly, and a frame that cannot be rated falls
// back to the first grouped text.
std::string CheckInputOffsetsOnImage(const std::vector<std::string>& candidates,
                                     const cv::Mat& frame, const std::string& modelPath,
                                     const std::vector<float>& thresholds) {
  if (candidates.empty()) return {};
  std::vector<std::string> grouped;
  std::string early;
  if (!groupForFrames(candidates, {frame}, modelPath, grouped, early)) return early;
  int index = -1;
  float score = 0.0f;
  ScoreOffsetCandidates(grouped, frame, index, score, thresholds);
  return grouped[index < 0 ? 0 : index];
}

cv::Mat ComputeSsimMap(const cv::Mat& a, const cv::Mat& b) {
  // The usual SSIM constants for 8-bit data, (0.01 * 255)² and (0.03 * 255)². They also keep the
  // denominator away from zero in flat areas.
  const double C1 = 6.5025, C2 = 58.5225;
  cv::Mat I1, I2;
  a.convertTo(I1, CV_32F);
  b.convertTo(I2, CV_32F);
  const cv::Size k(11, 11);
  auto blur = [&](const cv::Mat& m) {
    cv::Mat out;
    cv::GaussianBlur(m, out, k, 1.5, 1.5, cv::BORDER_REFLECT_101);
    return out;
  };
  const cv::Mat mu1 = blur(I1), mu2 = blur(I2);
  const cv::Mat mu1mu1 = mu1.mul(mu1), mu2mu2 = mu2.mul(mu2), mu1mu2 = mu1.mul(mu2);
  // Local variance as the mean of the squares minus the square of the mean, under the same
  // Gaussian window; s12 is the covariance formed likewise.
  const cv::Mat s11 = blur(I1.mul(I1)) - mu1mu1;
  const cv::Mat s22 = blur(I2.mul(I2)) - mu2mu2;
  const cv::Mat s12 = blur(I1.mul(I2)) - mu1mu2;
  cv::Mat t1 = 2 * mu1mu2 + C1, t2 = 2 * s12 + C2, t3 = t1.mul(t2);
  // t1 and t2 are reused for the denominator, which is possible because t3 already holds the
  // finished numerator.
  t1 = mu1mu1 + mu2mu2 + C1;
  t2 = s11 + s22 + C2;
  cv::Mat den = t1.mul(t2), map;
  cv::divide(t3, den, map);
  return map;
}

// Averages the map per channel. Empty or mismatched bands give 0, so they count as a poor match.
cv::Scalar ComputeMeanSsim(cv::Mat a, cv::Mat b) {
  if (a.empty() || a.size() != b.size() || a.channels() != b.channels()) return cv::Scalar::all(0);
  return cv::mean(ComputeSsimMap(a, b));
}

// Uses a band of 66 rows from about 79.8 degrees. A text that cannot be parsed also gives 0, so 0
// alone does not tell the cases apart.
float ComputeSeamSsim(const std::string& offset, const cv::Mat& frame) {
  LensOffset record;
  if (!PrepareSideBySideRecord(offset, record)) return 0.0f;
  return seamSsimOf(record, halvesOf(grey(frame)), 80.0f);
}

// Returns the text with the highest SSIM over a band of 36 rows. Texts that do not parse are
// passed over, the earlier one wins a tie, and the first candidate is returned when none can be
// rated.
std::string SelectOffsetBySsim(const std::vector<std::string>& candidates, const cv::Mat& frame) {
  if (candidates.empty()) return {};
  const Halves h = halvesOf(grey(frame));
  std::string result = candidates.front();
  float best = -100.0f;
  for (const std::string& text : candidates) {
    LensOffset record;
    if (!PrepareSideBySideRecord(text, record)) continue;
    const float s = seamSsimOf(record, h, 84.5f);
    if (s > best) {
      best = s;
      result = text;
    }
  }
  return result;
}

std::string CompareOffsetsBySsim(const std::string& a, const std::string& b, const cv::Mat& frame) {
  const Halves h = halvesOf(grey(frame));
  LensOffset ra, rb;
  const bool okA = PrepareSideBySideRecord(a, ra), okB = PrepareSideBySideRecord(b, rb);
  // Returns b only when b alone is usable; if neither parses, a is returned.
  if (!okA || !okB) return okA || !okB ? a : b;
  // Both records are unwrapped with the table of a, so the comparison presumes that b has the same
  // lens type.
  const std::vector<float> table = tableFor(ra);
  cv::Mat a0, a1, b0, b1;
  std::thread ta([&] { renderBands(ra, h, table, 84.5f, a0, a1); });
  std::thread tb([&] { renderBands(rb, h, table, 84.5f, b0, b1); });
  ta.join();
  tb.join();
  const double sa = ComputeMeanSsim(a0, a1)[0], sb = ComputeMeanSsim(b0, b1)[0];
  // Equal scores keep a.
  return sa >= sb ? a : b;
}

}  // namespace cor
