// Panoramas of the render worker held against independent references:
// byte-run PSNR, masks away from the lenses' seam and the poles, and ffmpeg's
// v360 of a decoded dual-fisheye frame whose lenses are first redrawn
// equidistant (as v360's dfisheye input takes them). Shared by the worker's
// tests and the importer's end-to-end tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "RenderObject/Fisheye/tests/fisheye_test_kit.h"
#include "Source/LensTables.h"
#include "knifebase/Process.h"

namespace cormedia_test {

// Decibels of the mean squared difference of two byte runs.
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// The render-frame direction of pixel (r, c) of a w x h panorama, top row
// first.
inline glm::dvec3 PanoramaPixelDirection(int r, int c, int w, int h) {
  return orxrender_test::PanoramaDirection((c + 0.5) / w, 1.0 - (r + 0.5) / h);
}

// Pixels of a w x h panorama away from the seam (more than `band` degrees
// from the lenses' common border) and the poles.
inline cv::Mat OutsideSeamAndPoles(int w, int h, double band, double maxLatitude = 70.0) {
  cv::Mat mask(h, w, CV_8U, cv::Scalar(0));
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const glm::dvec3 d = glm::normalize(PanoramaPixelDirection(r, c, w, h));
      const bool seam = std::fabs(orxrender_test::AngleFromMinusZ(d) - 90.0) < band;
      const bool polar = std::fabs(d.y) > std::sin(maxLatitude * M_PI / 180.0);
      mask.at<uint8_t>(r, c) = seam || polar ? 0 : 255;
    }
  }
  return mask;
}

// Decibels of the mean squared difference of two 8-bit pictures over the
// pixels the mask marks.
inline double MaskedPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  double sum = 0.0;
  size_t n = 0;
  for (int r = 0; r < a.rows; ++r) {
    const uint8_t* pa = a.ptr<uint8_t>(r);
    const uint8_t* pb = b.ptr<uint8_t>(r);
    const uint8_t* pm = mask.ptr<uint8_t>(r);
    for (int c = 0; c < a.cols; ++c) {
      if (!pm[c]) continue;
      for (int k = 0; k < a.channels(); ++k) {
        const double d = double(pa[c * a.channels() + k]) - double(pb[c * a.channels() + k]);
        sum += d * d;
        ++n;
      }
    }
  }
  if (n == 0) return 0.0;
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

// `m` turned by `shift` columns to the left (the longitude wraps).
inline cv::Mat ShiftedColumns(const cv::Mat& m, int shift) {
  if (shift == 0) return m.clone();
  cv::Mat out;
  cv::hconcat(m(cv::Rect(shift, 0, m.cols - shift, m.rows)), m(cv::Rect(0, 0, shift, m.rows)), out);
  return out;
}

// The luma plane of the caller's YUV frame.
inline cv::Mat LumaOf(const std::vector<uint8_t>& y, int w, int h) { return cv::Mat(h, w, CV_8UC1, (void*)y.data()).clone(); }

// The two lens circles of a decoded dual-fisheye frame redrawn as equidistant
// lenses (radius proportional to the angle from the axis, as v360's dfisheye
// input takes them): each lens pixel at angle a = rho / R * F / 2 comes from
// the radius P(a) / P(F / 2) * R of the lens type's polynomial P.
inline cv::Mat EquidistantLenses(const cv::Mat& frame, const std::vector<cv::Point2d>& centres, double radius,
                          int lensType) {
  std::vector<double> p;
  orxrender::ResolveLensDistortionCoefficients(p, lensType);
  const double half = orxrender::ResolveLensFovDegrees(lensType) / 2.0;
  const auto poly = [&](double a) { return p[0] + a * (p[1] + a * (p[2] + a * (p[3] + a * p[4]))); };
  cv::Mat mapX(frame.size(), CV_32F, cv::Scalar(-1)), mapY(frame.size(), CV_32F, cv::Scalar(-1));
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      for (const cv::Point2d& centre : centres) {
        const cv::Point2d d(c - centre.x, r - centre.y);
        const double rho = std::hypot(d.x, d.y);
        if (rho > radius) continue;
        const double scale = rho > 0.0 ? poly(rho / radius * half) / poly(half) * radius / rho : 0.0;
        mapX.at<float>(r, c) = float(centre.x + d.x * scale);
        mapY.at<float>(r, c) = float(centre.y + d.y * scale);
      }
    }
  }
  cv::Mat out;
  cv::remap(frame, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  return out;
}

// Columns a panorama moved between two frames (cv::phaseCorrelate over the
// rows within 60 degrees of the horizon).
inline double PanoramaShift(const cv::Mat& a, const cv::Mat& b) {
  const cv::Rect band(0, a.rows / 6, a.cols, a.rows * 2 / 3);
  cv::Mat fa, fb;
  a(band).convertTo(fa, CV_32F);
  b(band).convertTo(fb, CV_32F);
  return cv::phaseCorrelate(fa, fb).x;
}

// ffmpeg's v360 panorama of one decoded frame, held against ours.
struct V360Match {
  int shift = 0;      // columns v360's panorama is turned by against ours
  double psnr = 0.0;  // luma, outside the seam band and the poles, at that shift
  cv::Mat theirs;     // v360's luma panorama, unshifted
  std::string error;  // a step that failed
};

// Frame `frameIndex` of `clip` decoded by ffmpeg (luma), its lens circles
// (`centres`, `radius`, of `lensType`) redrawn equidistant, through
// v360=input=dfisheye:output=e with the lens type's field of view, pitch 90
// and roll -90 (v360's lenses look along its horizon, ours along the rig's
// vertical axis); then the longitude shift that best matches `ours` outside
// a 10-degree seam band and beyond 70 degrees of latitude. Scratch files are
// `scratch` plus a suffix.
inline V360Match MatchV360(const cv::Mat& ours, const std::string& clip, int frameIndex, int lensType,
                           double fovDegrees, const std::vector<cv::Point2d>& centres, double radius,
                           const std::string& scratch) {
  V360Match match;
  const int w = ours.cols, h = ours.rows;
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string decoded = scratch + "_decoded.gray", equidistant = scratch + "_equidistant.gray",
                    v360 = scratch + "_v360.gray";
  const auto readAll = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", clip, "-vf",
                              "select=eq(n\\," + std::to_string(frameIndex) + ")", "-frames:v", "1", "-f", "rawvideo",
                              "-pix_fmt", "gray", decoded});
  std::vector<uint8_t> decodedBytes = readAll(decoded);
  if (!r.Succeeded() || decodedBytes.size() != size_t(w) * h) {
    match.error = "ffmpeg did not decode frame " + std::to_string(frameIndex) + " of " + clip + " at " + size;
    return match;
  }
  const cv::Mat lenses = EquidistantLenses(LumaOf(decodedBytes, w, h), centres, radius, lensType);
  std::ofstream(equidistant, std::ios::binary).write(reinterpret_cast<const char*>(lenses.data), lenses.total());
  const std::string fov = std::to_string(fovDegrees);
  r = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "rawvideo", "-pix_fmt", "gray", "-s", size,
                         "-i", equidistant, "-vf",
                         "v360=input=dfisheye:output=e:ih_fov=" + fov + ":iv_fov=" + fov + ":pitch=90:roll=-90:w=" +
                             std::to_string(w) + ":h=" + std::to_string(h),
                         "-f", "rawvideo", "-pix_fmt", "gray", v360});
  const std::vector<uint8_t> theirsBytes = readAll(v360);
  if (!r.Succeeded() || theirsBytes.size() != size_t(w) * h) {
    match.error = "ffmpeg's v360 failed: " + r.output;
    return match;
  }
  match.theirs = LumaOf(theirsBytes, w, h);
  const cv::Mat mask = OutsideSeamAndPoles(w, h, 10.0);
  for (int shift = 0; shift < w; ++shift) {
    const double psnr = MaskedPsnr(ours, ShiftedColumns(match.theirs, shift), mask);
    if (psnr > match.psnr) {
      match.psnr = psnr;
      match.shift = shift;
    }
  }
  return match;
}

}  // namespace cormedia_test
