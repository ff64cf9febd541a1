/*
 * Computes the dense flow between two overlapping image bands in both directions, flow1 from band
 * 1 to band 2 and flow2 back, with the solver chosen by a method code. The work is done on grey
 * copies, so the caller's bands keep their pixels. The temporal entry point adds a history slot
 * per index: a first frame goes through the plain path and fills the slot, and later frames
 * compare the blurred bands with it, turn the difference into a motion mask, and let the solver
 * update the previous flow under that mask. For those later frames the flow matrices are therefore
 * input as well as output.
 */
#include "OpticalFlow/overlap_flow.h"

#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "OpticalFlow/OpticalFlow.h"
#include "OpticalFlow/block_match_flow.h"
#include "OpticalFlow/dis_flow.h"
#include "OpticalFlow/sweep_optical_flow.h"
#include "maps/row_bands.h"

namespace cor {
namespace {

constexpr float kBlurSigma = 0.8f;

void grayCopies(const cv::Mat& band1, const cv::Mat& band2, cv::Mat& g1, cv::Mat& g2) {
  if (band1.channels() == 3) {
    cv::cvtColor(band1, g1, cv::COLOR_BGR2GRAY);
    cv::cvtColor(band2, g2, cv::COLOR_BGR2GRAY);
  } else {
    // Cloning matters because the blur that follows works in place and would otherwise write into
    // the caller's band.
    g1 = band1.clone();
    g2 = band2.clone();
  }
}

void smooth(cv::Mat& g, double sigma) {
  cv::GaussianBlur(g, g, cv::Size(5, 5), sigma, 0.0, cv::BORDER_DEFAULT);
}

bool slotEmpty(const cv::Mat& slot, const cv::Mat& band) {
  return slot.empty() || slot.size() != band.size() || slot.type() != band.type();
}

// Job A (k = 0) then job B (k = 1), each on its own thread; both are joined
// before the first failure, if any, is rethrown here.
template <class Job>
void runBothDirections(Job&& job) {
  runRowBandsOnThreads(RowSplit::Floor, 2, 2, [&job](int first, int end) {
    for (int k = first; k < end; ++k) job(k);
  });
}

}  // namespace

// Emptied slots make the next temporal call for an index a first frame again. A negative count is
// taken as 0, after which no index is accepted.
void OverlapFlowHistory::reset(int count) {
  previousBand1.assign(std::max(count, 0), cv::Mat());
  previousBand2.assign(std::max(count, 0), cv::Mat());
}

// Pass 1 marks pixels whose grey value changed in either band; pass 2 raises a pixel to 255 when
// enough of its neighbourhood is marked. A lone changed pixel keeps the value 1, so readers have
// to test for nonzero, not for 255. A mask passed in non-empty must already have the bands' size
// and type CV_8UC1.
void computeMotionMask(const OverlapFlowHistory& state, const cv::Mat& c1, const cv::Mat& c2,
                       const cv::Mat& p1, const cv::Mat& p2, cv::Mat& mask) {
  if (mask.empty()) mask = cv::Mat::zeros(c1.size(), CV_8UC1);
  const int H = c1.rows, W = c1.cols;
  for (int r = 0; r < H; ++r) {
    const uchar* a1 = c1.ptr<uchar>(r);
    const uchar* a2 = c2.ptr<uchar>(r);
    const uchar* b1 = p1.ptr<uchar>(r);
    const uchar* b2 = p2.ptr<uchar>(r);
    uchar* m = mask.ptr<uchar>(r);
    for (int c = 0; c < W; ++c) {
      const int d = std::max(std::abs(a1[c] - b1[c]), std::abs(a2[c] - b2[c]));
      m[c] = d >= state.motionThreshold ? 1 : 0;
    }
  }
  cv::Mat S;
  // The sums are taken before pass 2 writes its 255s, so those cannot feed back into the counts.
  cv::integral(mask, S, CV_32S);
  for (int r = 0; r < H; ++r) {
    const int top = std::max(0, r - 10), bottom = std::min(r + 10, H - 1);
    const int* st = S.ptr<int>(top + 1);
    const int* sb = S.ptr<int>(bottom + 1);
    uchar* m = mask.ptr<uchar>(r);
    for (int c = 0; c < W; ++c) {
      const int left = std::max(0, c - 6), right = std::min(c + 6, W - 1);
      // Rows top + 1 .. bottom, columns left + 1 .. right.
      const int n = sb[right + 1] - sb[left + 1] - st[right + 1] + st[left + 1];
      // Away from the borders the window is 12 × 20 = 240 pixels, so a fraction of 0.2 asks for 48
      // marks. In the corner at (0, 0) it shrinks to 6 × 10 and asks for 12.
      const int threshold = static_cast<int>(
          static_cast<float>((right - left) * (bottom - top)) * state.motionFraction);
      if (n >= threshold) m[c] = 255;
    }
  }
}

void calcOverlapFlow(OverlapFlowHistory& state, const cv::Mat& band1, const cv::Mat& band2,
                     cv::Mat& flow1, cv::Mat& flow2, int /*index*/, int method) {
  (void)state;
  cv::Mat g1, g2;
  grayCopies(band1, band2, g1, g2);
  if (method == 0 || method == 1) {
    smooth(g1, kBlurSigma);
    smooth(g2, kBlurSigma);
    // The two jobs share only the grey images, which they read; solver and output are separate per
    // job, so flow1 and flow2 must be different matrices.
    runBothDirections([&](int k) {
      const cv::Mat& I0 = k == 0 ? g1 : g2;
      const cv::Mat& I1 = k == 0 ? g2 : g1;
      cv::Mat& flow = k == 0 ? flow1 : flow2;
      if (method == 0) {
        SweepOpticalFlow solver;
        solver.calc(I0, I1, flow, cv::Mat());
      } else {
        cv::Ptr<cv::corOptflow::DISOpticalFlow> dis =
            cv::corOptflow::DISOpticalFlow::create(cv::corOptflow::DISOpticalFlow::PRESET_MEDIUM);
        for (int t = 0; t < 3; ++t) dis->calc(I0, I1, flow);
      }
    });
  } else if (method == 2 || method == 3) {
    smooth(g1, 0.5);
    smooth(g2, 0.5);
    if (method == 2) {
      // The outputs are crossed compared with the block matching below: the call with g1 first
      // fills flow2.
      computeParallax(g1, g2, flow2);
      computeParallax(g2, g1, flow1);
    } else {
      blockMatchFlow(g1, g2, flow1);
      blockMatchFlow(g2, g1, flow2);
      // Refinement compares the two fields with each other, so both must be complete first.
      for (int t = 0; t < 3; ++t) refineFlowConsistency(flow1, flow2);
    }
  }
}

void calcOverlapFlowTemporal(OverlapFlowHistory& state, const cv::Mat& band1, const cv::Mat& band2,
                             cv::Mat& flow1, cv::Mat& flow2, int index, int method) {
  if (index < 0 || index >= static_cast<int>(state.previousBand1.size()) ||
      index >= static_cast<int>(state.previousBand2.size())) {
    cv::error(cv::Error::StsOutOfRange, "history slot index out of range",
              "cor::calcOverlapFlowTemporal", __FILE__, __LINE__);
  }
  cv::Mat g1, g2;
  grayCopies(band1, band2, g1, g2);
  cv::Mat& prev1 = state.previousBand1[index];
  cv::Mat& prev2 = state.previousBand2[index];
  // One unusable slot is enough to restart the pair, so the two slots stay from the same frame.
  if (slotEmpty(prev1, g1) || slotEmpty(prev2, g2)) {
    // g1 and g2 are still unblurred here and stay so, since the callee blurs its own clones; the
    // slots thus start with plain grey images.
    calcOverlapFlow(state, g1, g2, flow1, flow2, index, method);
    prev1 = g1.clone();
    prev2 = g2.clone();
    return;
  }
  smooth(g1, kBlurSigma);
  smooth(g2, kBlurSigma);
  cv::Mat mask;
  // Must run before the jobs, which overwrite the slots it reads.
  computeMotionMask(state, g1, g2, prev1, prev2, mask);
  const float keep = 1.0f - state.historyWeight;
  const float take = state.historyWeight;
  runBothDirections([&](int k) {
    const cv::Mat& I0 = k == 0 ? g1 : g2;
    const cv::Mat& I1 = k == 0 ? g2 : g1;
    cv::Mat& flow = k == 0 ? flow1 : flow2;
    cv::Mat& slot = k == 0 ? prev1 : prev2;
    if (method == 1) {
      cv::Ptr<cv::corOptflow::DISOpticalFlow> dis =
          cv::corOptflow::DISOpticalFlow::create(cv::corOptflow::DISOpticalFlow::PRESET_MEDIUM);
      dis->calc(I0, I1, flow, mask);
    } else {
      SweepOpticalFlow solver;
      solver.calc(I0, I1, flow, mask);
    }
    // With a weight of 0.3, a slot value of 100 and a new value of 200 give 70 + 60 = 130.
    slot = slot * keep + I0 * take;
  });
}

}  // namespace cor
