// Facts of pictures the application's tests look at.
#pragma once

#include <QImage>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <vector>

namespace atelier::testing {

// The share of a picture's pixels that are not wholly transparent (0 for a
// null picture).
inline double drawnShare(const QImage& image) {
  if (image.isNull()) return 0;
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int drawn = 0;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) drawn += qAlpha(argb.pixel(x, y)) > 0;
  return static_cast<double>(drawn) / (argb.width() * argb.height());
}

// The similarity (turn, scale, shift; 2 x 3, CV_64F) that carries `from`
// onto `to`, from matched ORB features (OpenCV's RANSAC estimate, 2 px);
// empty when fewer than 10 features match. The caller links OpenCV's
// features2d and calib3d.
inline cv::Mat similarityBetween(const cv::Mat& from, const cv::Mat& to) {
  auto orb = cv::ORB::create(3000);
  std::vector<cv::KeyPoint> ka, kb;
  cv::Mat da, db;
  orb->detectAndCompute(from, cv::noArray(), ka, da);
  orb->detectAndCompute(to, cv::noArray(), kb, db);
  if (da.empty() || db.empty()) return cv::Mat();
  std::vector<cv::DMatch> matches;
  cv::BFMatcher(cv::NORM_HAMMING, true).match(da, db, matches);
  std::vector<cv::Point2f> pa, pb;
  for (const cv::DMatch& m : matches) {
    pa.push_back(ka[m.queryIdx].pt);
    pb.push_back(kb[m.trainIdx].pt);
  }
  if (pa.size() < 10) return cv::Mat();
  return cv::estimateAffinePartial2D(pa, pb, cv::noArray(), cv::RANSAC, 2.0);
}

}  // namespace atelier::testing
