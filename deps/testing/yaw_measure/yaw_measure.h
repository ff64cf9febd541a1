#pragma once
// The yaw between two equirectangular panoramas of one size, to a fiftieth of
// a column: the turn about the vertical that best carries one onto the other
// away from the poles (15 degrees of latitude left out at each), each row
// shifted by a phase ramp of its spectrum, the longitude wrapping round.
#include <cmath>
#include <complex>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace yaw_measure {

// The yaw (degrees, within +-6 columns) that best lays `theirs` on `ours`,
// BGR or grey pictures alike. The squared difference of ours and theirs
// shifted by s columns is ||a||^2 - 2 <a, b_s> + ||b_s||^2, each term a sum
// over the rows' spectra (Parseval): one pair of transforms, then a sum over
// the frequencies for each shift tried.
inline double BestYawDegrees(const cv::Mat& ours, const cv::Mat& theirs) {
  const int band = ours.rows * 15 / 180;
  const auto rows = [&](const cv::Mat& m) {
    cv::Mat gray, f;
    if (m.channels() == 3)
      cv::cvtColor(m, gray, cv::COLOR_BGR2GRAY);
    else
      gray = m;
    gray(cv::Range(band, gray.rows - band), cv::Range::all()).convertTo(f, CV_64F);
    return f;
  };
  const cv::Mat a = rows(ours), b = rows(theirs);
  cv::Mat sa, sb;
  cv::dft(a, sa, cv::DFT_ROWS | cv::DFT_COMPLEX_OUTPUT);
  cv::dft(b, sb, cv::DFT_ROWS | cv::DFT_COMPLEX_OUTPUT);
  const int w = b.cols, half = w / 2;
  // Per frequency, over the rows: sum of B conj(A), and |B|^2; the real
  // Nyquist terms apart (a shifted picture read back as real drops the
  // imaginary part the shift gives them).
  std::vector<std::complex<double>> cross(static_cast<size_t>(half + 1));
  std::vector<double> power(static_cast<size_t>(half + 1), 0.0);
  double nyquistCross = 0.0, nyquistPower = 0.0;
  for (int y = 0; y < a.rows; ++y) {
    for (int k = 0; k <= half; ++k) {
      const cv::Vec2d& p = sa.at<cv::Vec2d>(y, k);
      const cv::Vec2d& q = sb.at<cv::Vec2d>(y, k);
      const std::complex<double> A(p[0], p[1]), B(q[0], q[1]);
      cross[static_cast<size_t>(k)] += B * std::conj(A);
      power[static_cast<size_t>(k)] += std::norm(B);
    }
    if (w % 2 == 0) {
      nyquistCross += sb.at<cv::Vec2d>(y, half)[0] * sa.at<cv::Vec2d>(y, half)[0];
      nyquistPower += sb.at<cv::Vec2d>(y, half)[0] * sb.at<cv::Vec2d>(y, half)[0];
    }
  }
  const int last = w % 2 == 0 ? half - 1 : half;
  double best = 0.0, bestError = 0.0;
  bool first = true;
  for (int step = -300; step <= 300; ++step) {
    const double shift = step / 50.0;
    // w (-2 <a, b_s> + ||b_s||^2); ||a||^2 is the same for every shift.
    double e = -2.0 * cross[0].real() + power[0];
    for (int k = 1; k <= last; ++k) {
      const double phase = -2.0 * M_PI * k * shift / w;
      const std::complex<double> r(std::cos(phase), std::sin(phase));
      e += 2.0 * (-2.0 * (r * cross[static_cast<size_t>(k)]).real() + power[static_cast<size_t>(k)]);
    }
    if (w % 2 == 0) {
      const double c = std::cos(M_PI * shift);
      e += -2.0 * c * nyquistCross + c * c * nyquistPower;
    }
    if (first || e < bestError) bestError = e, best = shift, first = false;
  }
  return best * 360.0 / w;
}

}  // namespace yaw_measure
