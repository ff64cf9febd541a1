// Lens circle finder: the object with its queues and worker threads, and the
// search of one region of one frame.
#include "CircleFinder/CircleFinderImpl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "llog/llog.h"

namespace cor {
namespace {

// An idle worker sleeps this long between looks at the queues, so a new frame, or the end of
// running, may go unnoticed for up to 50 ms.
constexpr auto kWorkerPoll = std::chrono::milliseconds(50);
constexpr auto kResultPoll = std::chrono::milliseconds(500);

// Search ring and radius factors of one region, by lens type.
struct RingRule {
  // H is half of the longer or shorter side of the scaled window, and the ring limits are measured
  // against it.
  bool useLarger;  // H = max(Fx, Fy), else min
  // Both are multiples of H squared and are compared with squared distances, so they are not
  // radius ratios. An inner value of 0.85 means a ring starting at about 0.92 H, and an outer
  // value of 1.7 means one ending at about 1.30 H.
  double inner, outer;
  // Unlike the ring limits these are plain factors. They stretch minRadius and maxRadius into the
  // bounds that findCenter tests.
  double lowerFactor, upperFactor;
};

// Picks the rule from the lens type, the frame's shape and, for type 28 alone, the region's left
// edge. `wider` is judged after option 1 has doubled the frame height, so a 1920 x 960 input then
// counts as 1920 x 1920 and is not wider. radiusBoundsForLensType groups the types differently, so
// a new type has to be considered in both switches.
RingRule ringRuleFor(int32_t lensType, bool wider, float regionX) {
  switch (lensType) {
    case 3:
      return {true, 0.4, 1.0, 2.8, 4.0};
    case 15:
    case 23:
      return wider ? RingRule{false, 0.5, 1.2, 0.8, 1.2} : RingRule{true, 0.3, 0.6, 1.2, 2.8};
    case 28:
      if (!wider) return {true, 0.3, 0.6, 1.2, 2.8};
      return regionX >= 0.4f ? RingRule{false, 0.5, 1.2, 0.8, 1.2}
                             : RingRule{false, 0.3, 0.8, 0.5, 0.9};
    case 13:
    case 17:
    case 26:
      return {true, 0.85, 1.6, 1.0, 1.0};
    default:
      return {true, 0.85, 1.7, 1.0, 1.0};
  }
}

// A negative code means the input already has one channel. It is still cloned, so the queued frame
// shares no pixels with the caller's image, which may be reused at once.
cv::Mat toGrey(const cv::Mat& image, int code) {
  cv::Mat grey;
  if (code < 0)
    grey = image.clone();
  else
    cv::cvtColor(image, grey, code);
  return grey;
}

}  // namespace

// ---------------------------------------------------------------------------
// Object, settings and queues

CircleFinderImpl::CircleFinderImpl() {
  // The threads start in the constructor body, after all members are initialised, because
  // findThread uses the mutex and the queues straight away.
  for (int i = 0; i < workerCount.load(); ++i) workers.emplace_back([this] { findThread(); });
}

// Clearing running does not drop queued work. A worker looks at the flag only when it finds both
// queues empty, so destruction waits until the frames already queued have been searched.
CircleFinderImpl::~CircleFinderImpl() {
  running = false;
  // Every joinable worker is joined, also after one join failed, so no
  // thread object is destroyed while joinable.
  for (auto& w : workers) {
    try {
      if (w.joinable()) w.join();
    } catch (const std::exception&) {
      LLOG(ERROR) << "error";
      if (w.joinable()) w.detach();
    }
  }
}

void CircleFinderImpl::setOption(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex);
  option = value;
}

// Gives the expected rim radius as a range in frame pixels, from a quarter of the width or half of
// the height depending on the type. For type 13 and a width of 3840, q is 960 and the range is 864
// to 979.2. For a default type and a height of 1920, h is 960 and the range is 912 to 1008.
void CircleFinderImpl::radiusBoundsForLensType(int32_t width, int32_t height, int32_t type,
                                               float& lower, float& upper) {
  const float q = static_cast<float>(width) * 0.25f;
  const float h = static_cast<float>(height) * 0.5f;
  switch (type & 0xff) {
    case 3:
    case 15:
    case 23:
    case 28:
      lower = static_cast<float>(0.85 * q);
      upper = static_cast<float>(1.05 * q);
      break;
    case 11:
      lower = static_cast<float>(0.96 * h);
      upper = static_cast<float>(1.06 * h);
      break;
    case 13:
    case 17:
    case 26:
    case 32:
      lower = static_cast<float>(0.9 * q);
      upper = static_cast<float>(1.02 * q);
      break;
    default:
      lower = static_cast<float>(0.95 * h);
      upper = static_cast<float>(1.05 * h);
      break;
  }
}

// Overwrites both radius bounds, as setRadiusRange does, so whichever of the two is called last
// decides the range. Only the low byte of the type is kept.
void CircleFinderImpl::setImageInfo(int32_t width, int32_t height, int32_t type, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex);
  lensType = type & 0xff;
  imageInfoValue = value;
  radiusBoundsForLensType(width, height, lensType, minRadius, maxRadius);
}

void CircleFinderImpl::setRadiusRange(float lower, float upper) {
  std::lock_guard<std::mutex> lock(mutex);
  minRadius = lower;
  maxRadius = upper;
}

void CircleFinderImpl::setStrict(bool strict) {
  std::lock_guard<std::mutex> lock(mutex);
  strictAccept = strict;
}

void CircleFinderImpl::setRandomSeed(uint32_t value) {
  std::lock_guard<std::mutex> lock(mutex);
  seed = value;
}

// The four values are fractions of the frame size, not pixels. The region list and the three
// sample lists grow together under one lock, because an index into one of them is used for all the
// others.
void CircleFinderImpl::addRegion(float x, float y, float width, float height) {
  std::lock_guard<std::mutex> lock(mutex);
  regions.push_back({x, y, width, height});
  xSamples.emplace_back();
  ySamples.emplace_back();
  radiusSamples.emplace_back();
}

void CircleFinderImpl::setMask(const cv::Mat& image) {
  cv::Mat m;
  if (!image.empty()) {
    // This header only views the caller's bytes. The const_cast is needed by the cv::Mat
    // constructor, and nothing is written through it, since the clone below is what gets changed.
    cv::Mat bytes(image.rows, image.cols * static_cast<int>(image.elemSize()), CV_8UC1,
                  const_cast<uint8_t*>(image.data), image.step);
    m = bytes.clone();
    m.setTo(255, m != 0);
  }
  std::lock_guard<std::mutex> lock(mutex);
  mask = m;
}

void CircleFinderImpl::setMaskData(const uint8_t* data, int32_t width, int32_t height) {
  cv::Mat m(height, width, CV_8UC1);
  if (data && width > 0 && height > 0) std::copy(data, data + size_t(width) * height, m.data);
  std::lock_guard<std::mutex> lock(mutex);
  mask = m;
}

void CircleFinderImpl::setAuxInt1(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex);
  auxInt1 = value;
}

void CircleFinderImpl::setAuxInt2(int32_t value) {
  std::lock_guard<std::mutex> lock(mutex);
  auxInt2 = value;
}

// Images with other than 1, 3 or 4 channels, and empty ones, are dropped without a message. The
// grey conversion runs before the lock is taken, so a large image does not hold up the workers.
void CircleFinderImpl::setImage(const cv::Mat& image) {
  int code;
  switch (image.channels()) {
    case 1: code = -1; break;
    case 3: code = cv::COLOR_BGR2GRAY; break;
    case 4: code = cv::COLOR_BGRA2GRAY; break;
    default: return;
  }
  if (image.empty()) return;
  cv::Mat grey = toGrey(image, code);
  std::lock_guard<std::mutex> lock(mutex);
  imageQueue.push_back(grey);
}

void CircleFinderImpl::setImageData(const uint8_t* data, int32_t width, int32_t height,
                                    int32_t format) {
  int channels, code;
  switch (format) {
    case 1: channels = 1; code = -1; break;
    case 2: channels = 3; code = cv::COLOR_RGB2GRAY; break;
    case 3: channels = 3; code = cv::COLOR_BGR2GRAY; break;
    case 4: channels = 4; code = cv::COLOR_RGBA2GRAY; break;
    case 5: channels = 4; code = cv::COLOR_BGRA2GRAY; break;
    default: return;
  }
  // The data must be tightly packed rows with no padding, since width * height * channels bytes
  // are copied in one run.
  if (!data || width <= 0 || height <= 0) return;
  cv::Mat packed(height, width, CV_8UC(channels));
  // The product starts from size_t, so it is computed in that type and large images do not
  // overflow int.
  std::copy(data, data + size_t(width) * height * channels, packed.data);
  cv::Mat grey = toGrey(packed, code);
  std::lock_guard<std::mutex> lock(mutex);
  imageQueue.push_back(grey);
}

void CircleFinderImpl::addImagePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex);
  pathQueue.push_back(path);
}

// The caller must already hold the mutex. It is not taken here, because a std::mutex must not be
// locked twice by one thread. The copy lets a search run without the lock, and setters called
// meanwhile affect only frames taken later.
CircleFinderImpl::SearchSettings CircleFinderImpl::settingsLocked() const {
  SearchSettings s;
  s.option = option;
  s.regions = regions;
  s.workSize = workSize;
  s.minRadius = minRadius;
  s.maxRadius = maxRadius;
  s.lensType = lensType;
  s.strictAccept = strictAccept;
  s.seed = seed;
  return s;
}

// ---------------------------------------------------------------------------
// Workers and results

void CircleFinderImpl::findThread() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    // Paths are served before queued images, so images wait as long as paths keep arriving.
    if (!pathQueue.empty()) {
      std::string path = pathQueue.front();
      pathQueue.pop_front();
      // The count rises under the same lock as the pop. Otherwise getResult could see empty queues
      // and a zero count while this frame was still being searched.
      ++busyCount;
      SearchSettings settings = settingsLocked();
      lock.unlock();
      cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
      if (image.empty() || image.total() == 0) {
        LLOG(ERROR) << "read " << path << " error";
        --busyCount;
      } else {
        searchAndMerge(image, settings);
      }
      continue;
    }
    if (!imageQueue.empty()) {
      cv::Mat image = imageQueue.front();
      imageQueue.pop_front();
      ++busyCount;
      SearchSettings settings = settingsLocked();
      lock.unlock();
      searchAndMerge(image, settings);
      continue;
    }
    // Reached only with both queues empty, which is what makes the workers finish pending frames
    // before they stop.
    if (!running) return;
    lock.unlock();
    std::this_thread::sleep_for(kWorkerPoll);
  }
}

// Searches every region of one frame, each on a thread of its own, and merges
// the results; busyCount is decremented under the lock together with the
// merge (the caller incremented it when it took the frame).
void CircleFinderImpl::searchAndMerge(const cv::Mat& frame, const SearchSettings& settings) {
  const size_t n = settings.regions.size();
  // Sized before any thread starts, so the references handed to the threads stay valid. Each
  // thread writes just its own element and needs no lock.
  std::vector<Circle> results(n);
  std::vector<std::thread> threads;
  threads.reserve(n);
  for (size_t i = 0; i < n; ++i)
    threads.emplace_back(
        [&, i] { find(settings, frame, results[i], static_cast<int32_t>(i)); });
  for (auto& t : threads) t.join();

  std::lock_guard<std::mutex> lock(mutex);
  // n comes from the snapshot taken with the frame. A region added during the search therefore
  // gets no sample from this frame.
  for (size_t i = 0; i < n && i < xSamples.size(); ++i) {
    xSamples[i].push_back(results[i].x);
    ySamples[i].push_back(results[i].y);
    radiusSamples[i].push_back(results[i].radius);
  }
  --busyCount;
}

// Blocks until both queues are empty and no frame is in work, then votes over the samples gathered
// since the previous call and clears them. The first look comes after a sleep, so a call takes at
// least 500 ms.
int32_t CircleFinderImpl::getResult(std::vector<float>& x, std::vector<float>& y,
                                    std::vector<float>& radius) {
  for (;;) {
    std::this_thread::sleep_for(kResultPoll);
    std::lock_guard<std::mutex> lock(mutex);
    // busyCount covers frames that have left their queue but are not merged yet. Without it the
    // last results could be missed.
    if (imageQueue.empty() && pathQueue.empty() && busyCount == 0) break;
  }
  try {
    std::lock_guard<std::mutex> lock(mutex);
    x.clear();
    y.clear();
    radius.clear();
    for (size_t i = 0; i < regions.size(); ++i) {
      // The three values are voted on separately, so the reported circle may combine values from
      // different frames. A region without samples yields 0 for each.
      x.push_back(findBestValue(xSamples[i]));
      y.push_back(findBestValue(ySamples[i]));
      radius.push_back(findBestValue(radiusSamples[i]));
      xSamples[i].clear();
      ySamples[i].clear();
      radiusSamples[i].clear();
      LLOG(INFO) << "best circle:(" << radius.back() << ", " << x.back() << ", " << y.back()
                 << ")";
    }
  } catch (const std::exception&) {
    LLOG(ERROR) << "error";
    return -1;
  }
  return 0;
}

// Returns the most frequent value. Sorting in descending order puts equal values side by side and
// the zeros behind the positive ones, so run lengths can be counted in one pass that ends at the
// first zero.
float CircleFinderImpl::findBestValue(std::vector<float> v) {
  try {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end(), std::greater<float>());
    float best = v[0];
    int bestRun = 1, run = 1;
    size_t j = 1;
    for (; j < v.size(); ++j) {
      if (v[j] == 0) break;
      if (v[j] != v[j - 1]) {
        // The comparison is strict, so in a tie the larger value, met first, stays: 7, 7, 5, 5
        // gives 7.
        if (run > bestRun) {
          best = v[j - 1];
          bestRun = run;
        }
        run = 1;
      } else {
        ++run;
      }
    }
    // The last run has no differing value after it inside the loop, so it is compared here.
    if (run > bestRun) {
      best = v[j - 1];
      bestRun = run;
    }
    // With no repeated value the middle element is taken, here counting zeros too: 9, 7, 4, 2
    // gives index 1, which is 7, while 9, 0, 0, 0 gives 0.
    if (bestRun == 1) best = v[(v.size() - 1) / 2];
    return best;
  } catch (const std::exception&) {
    LLOG(ERROR) << "error";
    return 0;
  }
}

// ---------------------------------------------------------------------------
// The search of one region

void CircleFinderImpl::find(const cv::Mat& frame, Circle& result, int32_t regionIndex) {
  SearchSettings settings;
  {
    // The lock covers only the copying of the settings, since the search itself is long.
    std::lock_guard<std::mutex> lock(mutex);
    settings = settingsLocked();
  }
  find(settings, frame, result, regionIndex);
}

// Errors are logged and not passed on, which matters because searchAndMerge runs this on bare
// threads, where an escaping exception would end the program. A failure before the reset in step
// 12 leaves result as the caller passed it.
void CircleFinderImpl::find(const SearchSettings& s, const cv::Mat& input, Circle& result,
                            int32_t regionIndex) {
  try {
    // 1. Own copy; option 1 puts it in the lower half of a black canvas.
    cv::Mat frame;
    if (s.option == 1) {
      // From here on the region fractions refer to this doubled canvas and no longer to the input.
      frame = cv::Mat::zeros(input.rows * 2, input.cols, input.type());
      input.copyTo(frame(cv::Rect(0, input.rows, input.cols, input.rows)));
    } else {
      frame = input.clone();
    }
    const Region& region = s.regions.at(static_cast<size_t>(regionIndex));

    // 2.-4. Window, scale, scaled window.
    const int x0 = static_cast<int>(static_cast<float>(frame.cols) * region.x);
    const int y0 = static_cast<int>(static_cast<float>(frame.rows) * region.y);
    const int w = static_cast<int>(static_cast<float>(frame.cols) * region.width);
    const int h = static_cast<int>(static_cast<float>(frame.rows) * region.height);
    // The longer side becomes workSize and the aspect ratio is kept. A workSize of 400 and a
    // 1920-pixel side give a scale of about 0.208.
    const float scale = static_cast<float>(s.workSize) / static_cast<float>(std::max(w, h));
    cv::Mat scaled;
    cv::resize(frame(cv::Rect(x0, y0, w, h)), scaled, cv::Size(), scale, scale,
               cv::INTER_LINEAR);
    if (scaled.channels() != 1) cv::cvtColor(scaled, scaled, cv::COLOR_BGR2GRAY);

    // 5. Contrast stretch (factor 300 saturates the brightest part).
    double minV = 0, maxV = 0;
    cv::minMaxLoc(scaled, &minV, &maxV);
    cv::subtract(scaled, cv::Scalar(std::floor(minV)), scaled);
    // With a minimum of 20 and a maximum of 220 the factor is 1.5, so input values from 190
    // upwards end at 255. A flat window skips the division by zero and stays black.
    if (maxV > minV) scaled.convertTo(scaled, -1, 300.0 / (maxV - minV));

    // 6. Ring and radius bounds by lens type.
    const int fx = scaled.cols / 2, fy = scaled.rows / 2;
    const RingRule rule = ringRuleFor(s.lensType, frame.cols > frame.rows, region.x);
    const int H = rule.useLarger ? std::max(fx, fy) : std::min(fx, fy);
    // These bounds are still in frame pixels. They are multiplied by scale when they go to
    // findCenter, which works in window pixels.
    const float lower = static_cast<float>(s.minRadius * rule.lowerFactor);
    const float upper = static_cast<float>(s.maxRadius * rule.upperFactor);

    // 7. Search ring.
    cv::Mat ring = cv::Mat::zeros(scaled.size(), CV_8UC1);
    const int h2 = H * H;
    const float innerD = static_cast<float>(rule.inner) * static_cast<float>(h2);
    const float outerD = static_cast<float>(rule.outer) * static_cast<float>(h2);
    for (int r = 0; r < ring.rows; ++r)
      for (int c = 0; c < ring.cols; ++c) {
        // Squared distances are compared, which spares a root per pixel. With H = 200, inner 0.85
        // and outer 1.7, d must lie from 34000 to 68000, a ring of radius 184 to 261.
        const float d = static_cast<float>((c - fx) * (c - fx) + (r - fy) * (r - fy));
        if (innerD <= d && d <= outerD) ring.at<uint8_t>(r, c) = 255;
      }

    // 8.-10. Edges inside the ring, filtered for the rim of a bright disc.
    const int P = otsuThreshold(scaled, ring);
    cv::Mat edges;
    cv::Canny(scaled, edges, 0.9 * P, P, 3, false);
    if (s.lensType == 15) {
      // The filter must run before the thinning. thinEdges deletes an edge pixel that has another
      // one 3 to 11 pixels further inward, so an inner edge not yet rejected could erase the true
      // rim.
      filterEdgesByRun10(scaled, edges, ring);
      thinEdges(scaled, edges, ring);
    } else if (s.lensType == 28) {
      filterEdgesByRun14(scaled, edges, ring);
      thinEdges(scaled, edges, ring);
    } else {
      filterEdgesByDirection(scaled, edges, ring);
    }

    // 11. Edge points.
    std::vector<cv::Point2f> points;
    points.reserve(2000);
    // The fixed row by row order matters, because findCenter draws points by index: the same order
    // and seed give the same circle.
    for (int r = 0; r < edges.rows; ++r)
      for (int c = 0; c < edges.cols; ++c)
        if (edges.at<uint8_t>(r, c) && ring.at<uint8_t>(r, c))
          points.emplace_back(static_cast<float>(c), static_cast<float>(r));

    // 12. Circle sampling and refinement.
    result = Circle{};
    if (points.size() >= 6) {
      // findCenter overwrites all three on each normal return, so these starting values survive
      // only if it catches an exception.
      result.x = static_cast<float>(edges.cols / 2);
      result.y = static_cast<float>(edges.rows / 2);
      result.radius = (lower + upper) * 0.5f * scale;
      findCenter(points, result.x, result.y, result.radius, edges.cols, edges.rows,
                 lower * scale, upper * scale, s.strictAccept, s.seed);
      // A zero radius is how findCenter reports that it accepted no circle.
      if (result.radius > 0) {
        double r = result.radius, cx = result.x, cy = result.y;
        refineCircle(points, r, cx, cy);
        result.radius = static_cast<float>(r);
        result.x = static_cast<float>(cx);
        result.y = static_cast<float>(cy);
      }
    }

    // 13.-15. Back into frame pixels. Both grids count pixel centres from 0
    // (the lens offset record's convention): the resize maps frame position
    // p to (p + 0.5)·scale − 0.5, so a window position q is frame position
    // (q + 0.5) / scale − 0.5. (Dividing q by scale alone put every centre
    // 0.5 / scale − 0.5 frame pixels up and to the left: about 1.9 pixels
    // for a 1920-pixel window.)
    if (s.option == 1) result.y -= static_cast<float>(scaled.rows / 2);
    result.x = (result.x + 0.5f) / scale - 0.5f + static_cast<float>(x0);
    result.y = (result.y + 0.5f) / scale - 0.5f + static_cast<float>(y0);
    // A radius is a length, so it needs the scale but not the half-pixel shift used for the
    // centre.
    result.radius = result.radius / scale;
    if (s.lensType == 15 || s.lensType == 28)
      result.radius = static_cast<float>(result.radius * 0.995);
    LLOG(INFO) << "circle:(" << result.radius << ", " << result.x << ", " << result.y << ")";
  } catch (const std::exception&) {
    LLOG(ERROR) << "error";
  }
}

// Random sampling: draws three points, builds their circle, counts the points near it and keeps
// the circle with the most support. The outputs are whole window pixels, which refineCircle then
// improves, or all zero when the support is too weak.
void CircleFinderImpl::findCenter(const std::vector<cv::Point2f>& pts, float& x, float& y,
                                  float& radius, int32_t width, int32_t height, float lower,
                                  float upper, bool strictAccept, uint32_t seed) {
  try {
    const int n = static_cast<int>(pts.size());
    // Three distinct indices are drawn below, and with fewer points that loop would never end.
    if (n < 3) {
      x = y = radius = 0;
      return;
    }
    // A candidate's centre must lie less than a sixth of the window from its middle in each
    // direction.
    const int cx = width / 2, cy = height / 2, tx = width / 6, ty = height / 6;
    const int iterations = std::max(2 * n, 2000);
    // A generator of this call's own: reproducible, and every index can be
    // drawn.
    std::mt19937 gen(seed);
    int best = 0, keptR = 0, keptX = 0, keptY = 0;
    for (int it = 0; it < iterations; ++it) {
      int a, b, c;
      do {
        a = static_cast<int>(gen() % static_cast<uint32_t>(n));
        b = static_cast<int>(gen() % static_cast<uint32_t>(n));
        c = static_cast<int>(gen() % static_cast<uint32_t>(n));
      } while (a == b || b == c || a == c);
      int R, X, Y;
      if (!circleFromThreePoints(pts[a].x, pts[a].y, pts[b].x, pts[b].y, pts[c].x, pts[c].y, R,
                                 X, Y))
        continue;
      int count = 0;
      const float Rf = static_cast<float>(R);
      // The cheap range tests come first, so the pass over all points is spent only on plausible
      // circles. A rejected candidate keeps a count of 0 and cannot replace the best one.
      if (lower <= Rf && Rf <= upper && std::abs(X - cx) < tx && std::abs(Y - cy) < ty) {
        for (const auto& p : pts) {
          const float dx = p.x - static_cast<float>(X), dy = p.y - static_cast<float>(Y);
          // A point supports the circle when it lies within 2 window pixels of it, inside or
          // outside.
          if (std::fabs(std::sqrt(dx * dx + dy * dy) - Rf) <= 2.0f) ++count;
        }
      }
      if (count > best) {
        best = count;
        keptR = R;
        keptX = X;
        keptY = Y;
      }
      // Stops early once more than 70 percent of the points agree, as further draws could add
      // little.
      if (best > 0.7 * n) break;
    }
    const float f = strictAccept ? 1.2f : 0.5f;
    // The support must grow with the radius, as a larger rim has more pixels. For a radius of 180,
    // strict needs more than about 216 points and the other mode more than 90, out of a
    // circumference of about 1131.
    if (best > 8 && static_cast<float>(best) > static_cast<float>(keptR) * f) {
      x = static_cast<float>(keptX);
      y = static_cast<float>(keptY);
      radius = static_cast<float>(keptR);
    } else {
      x = y = radius = 0;
    }
  } catch (const std::exception&) {
    LLOG(ERROR) << "error";
  }
}

// Subtracting the circle equations of two points leaves a line through the centre. Two such lines,
// a1 X + b1 Y = c1 and a2 X + b2 Y = c2, are solved by determinants. For (0,0), (4,0), (0,4) det
// is -64, the centre is (2, 2), and the radius 2.83 is rounded to 3.
bool CircleFinderImpl::circleFromThreePoints(float x1, float y1, float x2, float y2, float x3,
                                             float y3, int32_t& radius, int32_t& centerX,
                                             int32_t& centerY) {
  const float a1 = 2 * (x2 - x1), b1 = 2 * (y2 - y1);
  const float c1 = x2 * x2 + y2 * y2 - x1 * x1 - y1 * y1;
  const float a2 = 2 * (x3 - x2), b2 = 2 * (y3 - y2);
  const float c2 = x3 * x3 + y3 * y3 - x2 * x2 - y2 * y2;
  const float det = a2 * b1 - b2 * a1;
  // Zero means the points lie on one line, so no circle exists and the outputs stay unset. Nearly
  // straight triples pass, but their large radius fails the range test in findCenter.
  if (det == 0.0f) return false;
  const float X = (c2 * b1 - b2 * c1) / det;
  const float Y = (a2 * c1 - c2 * a1) / det;
  radius = static_cast<int32_t>(std::sqrt((Y - y1) * (Y - y1) + (X - x1) * (X - x1)) + 0.5f);
  centerX = static_cast<int32_t>(X + 0.5f);
  centerY = static_cast<int32_t>(Y + 0.5f);
  return true;
}

// Picks the grey level that best splits the masked pixels into a dark and a bright class, by the
// largest variance between the classes. An empty mask means the whole image, and if no pixel is
// selected the result is 0.
int32_t CircleFinderImpl::otsuThreshold(const cv::Mat& image, const cv::Mat& maskIn) {
  const bool all = maskIn.empty();
  float hist[256] = {};
  float n = 0;
  for (int r = 0; r < image.rows; ++r)
    for (int c = 0; c < image.cols; ++c)
      if (all || maskIn.at<uint8_t>(r, c)) {
        hist[image.at<uint8_t>(r, c)] += 1.0f;
        n += 1.0f;
      }
  if (n == 0) return 0;
  float mT = 0;
  float p[256];
  for (int k = 0; k < 256; ++k) {
    p[k] = hist[k] / n;
    mT += static_cast<float>(k) * p[k];
  }
  float w = 0, m = 0, bestVar = 0;
  int T = 0;
  for (int k = 0; k < 256; ++k) {
    w += p[k];
    m += static_cast<float>(k) * p[k];
    // w is the share of pixels up to level k and m their part of the mean. With half the pixels at
    // 10 and half at 200, mT is 105, and at k = 10 num is 47.5 and var 9025. Levels up to 199 only
    // equal that, so T stays 10.
    const float num = w * mT - m;
    const float var = num * num / ((1.0f - w) * w);
    if (var > bestVar) {  // NaN never wins
      bestVar = var;
      T = k;
    }
  }
  return T;
}

// Fills one row per point: e holds the distance from the rim, positive outside, and J its
// derivatives by r, x and y in that order. Both are then weighted so that stray points pull less.
// At least one point is needed for the quantile lookups, and refineCircle ensures this.
void CircleFinderImpl::circleResiduals(const std::vector<cv::Point2f>& pts, double r, double x,
                                       double y, cv::Mat& J, cv::Mat& e) {
  const int n = static_cast<int>(pts.size());
  J.create(n, 3, CV_64F);
  e.create(n, 1, CV_64F);
  std::vector<double> absRes(n);
  for (int i = 0; i < n; ++i) {
    const double dx = pts[i].x - x, dy = pts[i].y - y;
    const double d = std::sqrt(dy * dy + dx * dx);
    e.at<double>(i) = d - r;
    J.at<double>(i, 0) = -1.0;
    J.at<double>(i, 1) = (x - pts[i].x) / d;
    J.at<double>(i, 2) = (y - pts[i].y) / d;
    absRes[i] = std::fabs(d - r);
  }
  std::vector<double> sorted = absRes;
  std::sort(sorted.begin(), sorted.end());
  const double med = sorted[static_cast<size_t>(n * 0.5)];
  const double p95 = sorted[std::min<size_t>(static_cast<size_t>(n * 0.95), n - 1)];
  // The median residual sets the full-weight limit, held between 1 and 3 pixels so that neither a
  // very good nor a very poor fit makes it extreme.
  const double v = std::clamp(med, 1.0, 3.0);
  for (int i = 0; i < n; ++i) {
    const double a = absRes[i];
    double wgt = 1.0;
    // The largest residuals are switched off and the rest fade smoothly from 1 at the limit: with
    // v = 1, a residual of 4 gets weight 0.25. As e and J are both scaled, the weight enters the
    // normal equations squared.
    if (a > p95)
      wgt = 0.0;
    else if (a > v)
      wgt = 1.0 / (a - v + 1.0);
    e.at<double>(i) *= wgt;
    for (int k = 0; k < 3; ++k) J.at<double>(i, k) *= wgt;
  }
}

// Refines the circle in place by five Gauss-Newton steps over all edge points, not just those that
// supported the sampled circle. Residuals and weights are recomputed in each step, so a point
// ignored at first can count later.
void CircleFinderImpl::refineCircle(const std::vector<cv::Point2f>& pts, double& r, double& x,
                                    double& y) {
  if (pts.size() < 3) return;
  for (int it = 0; it < 5; ++it) {
    cv::Mat J, e;
    circleResiduals(pts, r, x, y, J, e);
    // The tiny diagonal term keeps the system solvable when the points barely determine the
    // circle, for example on a short arc.
    cv::Mat A = J.t() * J + 1e-6 * cv::Mat::eye(3, 3, CV_64F);
    cv::Mat b = J.t() * e;
    cv::Mat delta;
    cv::solve(A, b, delta, cv::DECOMP_LU);
    // The solution is negated because the step has to cancel the residuals. If evenly spread
    // points all lie 1 pixel outside, e is 1, the first column of J is -1, the solution for r is
    // -1, and r grows by 1.
    delta = -delta;
    r += delta.at<double>(0);
    x += delta.at<double>(1);
    y += delta.at<double>(2);
  }
}

}  // namespace cor
