// Test helper: LibRaw's development of a DNG (dcraw_emu) as the truth of how a
// developed picture stands, and which of the eight turns and mirrors of a
// picture matches that truth best.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace rir::testing {

// dcraw_emu's development (camera white balance, brightness 2, no automatic
// brightening) of a copy of `dng` made at `scratch`, as BGR; empty when the
// tool fails.
inline cv::Mat DcrawEmuDevelopment(const std::string& dng, const std::string& scratch) {
  std::filesystem::copy_file(dng, scratch, std::filesystem::copy_options::overwrite_existing);
  const std::string command = "dcraw_emu -w -b 2 -W '" + scratch + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return cv::Mat();
  return cv::imread(scratch + ".ppm", cv::IMREAD_COLOR);
}

// The picture as it is (0), turned 90 degrees clockwise (1), 180 (2), 90
// counter-clockwise (3), mirrored left to right (4), transposed (5), mirrored
// top to bottom (6), transposed across the other diagonal (7).
inline cv::Mat Dihedral(const cv::Mat& m, int k) {
  cv::Mat out;
  switch (k) {
    case 1: cv::rotate(m, out, cv::ROTATE_90_CLOCKWISE); break;
    case 2: cv::rotate(m, out, cv::ROTATE_180); break;
    case 3: cv::rotate(m, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    case 4: cv::flip(m, out, 1); break;
    case 5: cv::transpose(m, out); break;
    case 6: cv::flip(m, out, 0); break;
    case 7: cv::rotate(m, out, cv::ROTATE_180); cv::transpose(out, out); break;
    default: out = m.clone(); break;
  }
  return out;
}

// Zero-mean, unit-norm 64 x 64 grey thumbnail.
inline cv::Mat Signature(const cv::Mat& bgr) {
  cv::Mat grey, small;
  if (bgr.channels() == 3) cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  else grey = bgr;
  cv::resize(grey, small, cv::Size(64, 64), 0, 0, cv::INTER_AREA);
  small.convertTo(small, CV_64F);
  small -= cv::mean(small)[0];
  const double n = cv::norm(small);
  if (n > 0) small /= n;
  return small;
}

struct UprightMatch {
  int best = -1;                  // index of Dihedral that matches the truth best
  std::array<double, 8> score{};  // correlation of each with the truth
};

// Which turn or mirror of `ours` looks most like `truth` (0 when ours already
// stands as the truth does).
inline UprightMatch MatchUpright(const cv::Mat& ours, const cv::Mat& truth) {
  UprightMatch m;
  const cv::Mat t = Signature(truth);
  for (int k = 0; k < 8; ++k) {
    m.score[k] = Signature(Dihedral(ours, k)).dot(t);
    if (m.best < 0 || m.score[k] > m.score[m.best]) m.best = k;
  }
  return m;
}

}  // namespace rir::testing
