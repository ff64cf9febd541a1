// Lens circle finder: finds, in frames of a multi-lens fisheye camera, the
// circular image of each lens (centre and radius in frame pixels).
//
// The caller describes where each lens lies as a search region (fractions of
// the frame), hands in one or more frames (images, packed pixel data or file
// paths) and asks for the result: one centre and one radius per region,
// chosen from the circles found in every frame handed in since the last
// result. Two worker threads owned by the object search the queued frames,
// each region of a frame on a thread of its own.
//
// Settings and regions are meant to be in place before the first frame is
// queued; a worker copies them (under the finder's lock) when it takes a frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {

class CircleFinderImpl {
 public:
  // One search region: fractions of the frame's width (x, width) and height
  // (y, height).
  struct Region {
    float x = 0, y = 0, width = 0, height = 0;
  };
  // One region's result slot: centre and radius in frame pixels.
  struct Circle {
    float x = 0, y = 0, radius = 0;
  };
  // The settings one search reads; a worker takes a copy with each frame.
  struct SearchSettings {
    int32_t option = 0;
    std::vector<Region> regions;
    int32_t workSize = 400;
    float minRadius = 700.0f;
    float maxRadius = 740.0f;
    int32_t lensType = 2;
    bool strictAccept = true;
    uint32_t seed = kDefaultSeed;
  };

  static constexpr uint32_t kDefaultSeed = 20240917u;

  CircleFinderImpl();
  ~CircleFinderImpl();
  CircleFinderImpl(const CircleFinderImpl&) = delete;
  CircleFinderImpl& operator=(const CircleFinderImpl&) = delete;

  // --- settings -----------------------------------------------------------
  void setOption(int32_t option);
  // Lens type (low 8 bits kept), the stored value, and the radius bounds of
  // the lens type for a frame of width x height (see radiusBoundsForLensType).
  void setImageInfo(int32_t width, int32_t height, int32_t lensType, int32_t value);
  void setRadiusRange(float lower, float upper);
  void setStrict(bool strict);
  void addRegion(float x, float y, float width, float height);
  void setMask(const cv::Mat& mask);
  void setMaskData(const uint8_t* data, int32_t width, int32_t height);
  void setAuxInt1(int32_t value);
  void setAuxInt2(int32_t value);
  // Seed of the circle sampling's generator (each search starts from it, so
  // results are reproducible).
  void setRandomSeed(uint32_t seed);

  // The lens-circle radius bounds of a lens type for a frame of the given
  // size, in frame pixels. The one table of these bounds in the program.
  static void radiusBoundsForLensType(int32_t width, int32_t height, int32_t lensType,
                                      float& minRadius, float& maxRadius);

  // --- frames -------------------------------------------------------------
  // Queues a grey copy (3 channels as BGR, 4 as BGRA, 1 copied); other
  // channel counts are ignored.
  void setImage(const cv::Mat& image);
  // Packed 8-bit pixels, rows without gaps; format 1 grey, 2 RGB, 3 BGR,
  // 4 RGBA, 5 BGRA; other formats are ignored.
  void setImageData(const uint8_t* data, int32_t width, int32_t height, int32_t format);
  void addImagePath(const std::string& path);

  // Waits until every queued frame is searched, then gives one entry per
  // region in each list and clears the samples. 0, or -1 on failure.
  int32_t getResult(std::vector<float>& x, std::vector<float>& y, std::vector<float>& radius);

  // --- the search of one region (normally run by the workers) -------------
  void find(const cv::Mat& frame, Circle& result, int32_t regionIndex);
  static void find(const SearchSettings& settings, const cv::Mat& frame, Circle& result,
                   int32_t regionIndex);
  // Random three-point sampling; (0, 0, 0) when no acceptable circle.
  static void findCenter(const std::vector<cv::Point2f>& points, float& x, float& y,
                         float& radius, int32_t width, int32_t height, float lower,
                         float upper, bool strictAccept, uint32_t seed);
  static bool circleFromThreePoints(float x1, float y1, float x2, float y2, float x3, float y3,
                                    int32_t& radius, int32_t& centerX, int32_t& centerY);
  static int32_t otsuThreshold(const cv::Mat& image, const cv::Mat& mask);
  static void refineCircle(const std::vector<cv::Point2f>& points, double& radius,
                           double& centerX, double& centerY);
  static void circleResiduals(const std::vector<cv::Point2f>& points, double radius,
                              double centerX, double centerY, cv::Mat& jacobian,
                              cv::Mat& residuals);
  static float findBestValue(std::vector<float> values);

  // --- edge filters on one-channel 8-bit images ----------------------------
  static void filterEdgesByDirection(const cv::Mat& image, cv::Mat& edges, const cv::Mat& mask);
  static void filterEdgesByRun10(const cv::Mat& image, cv::Mat& edges, const cv::Mat& mask);
  static void filterEdgesByRun14(const cv::Mat& image, cv::Mat& edges, const cv::Mat& mask);
  // Column pass first, then row pass: of two parallel edges 3 to 11 pixels
  // apart the outer one goes.
  static void thinEdges(const cv::Mat& image, cv::Mat& edges, const cv::Mat& mask);
  static void directionEdgeMap(const cv::Mat& image, cv::Mat& output, const cv::Mat& mask);
  void gradientMap(const cv::Mat& image, cv::Mat& output, const cv::Mat& mask,
                   int32_t direction) const;
  static void peakMark(const cv::Mat& image, cv::Mat& output, int32_t threshold,
                       const cv::Mat& mask, int32_t direction);
  // Like peakMark along columns; along rows it marks every pixel at or above
  // the threshold under the mask (its run test never clears a mark).
  static void peakMarkForward(const cv::Mat& image, cv::Mat& output, int32_t threshold,
                              const cv::Mat& mask, int32_t direction);
  static void collectRisingPoints(const cv::Mat& image, std::vector<cv::Point>& points);

  // --- read back for callers and tests ------------------------------------
  int32_t getLensType() const { return lensType; }
  float getMinRadius() const { return minRadius; }
  float getMaxRadius() const { return maxRadius; }
  int32_t getImageInfoValue() const { return imageInfoValue; }

 private:
  void findThread();
  void searchAndMerge(const cv::Mat& frame, const SearchSettings& settings);
  SearchSettings settingsLocked() const;

  cv::Mat mask;
  bool strictAccept = true;
  int32_t lensType = 2;
  int32_t imageInfoValue = 4;
  std::list<cv::Mat> imageQueue;
  std::list<std::string> pathQueue;
  float minRadius = 700.0f;
  float maxRadius = 740.0f;
  int32_t auxInt1 = 5;
  int32_t gradientFloor = 10;
  std::vector<Region> regions;
  int32_t workSize = 400;
  std::vector<std::vector<float>> xSamples;
  std::vector<std::vector<float>> ySamples;
  std::vector<std::vector<float>> radiusSamples;
  std::atomic<bool> running{true};
  std::atomic<int32_t> workerCount{2};
  std::atomic<int32_t> busyCount{0};
  mutable std::mutex mutex;
  std::vector<std::thread> workers;
  int32_t auxInt2 = 0;
  int32_t option = 0;
  uint32_t seed = kDefaultSeed;
};

}  // namespace cor
