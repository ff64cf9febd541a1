// What the enhancement components' tests share: a frame mapper that moves
// the luma of small planar frames into matrices and back without loss (BGR or
// I420 layout, told to fail on a given call), and one test algorithm behind
// all five seams that holds its results back a number of frames, adds 1 to
// every pixel it passes and records what it was told.
#pragma once

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/frame_util.h"
#include "exporter/Exporter.h"
#include "exporter/MediaUnit.h"
#include "exporter/denoise/CartoonComponent.h"
#include "exporter/denoise/DenoiseComponent.h"
#include "exporter/denoise/SuperNightComponent.h"
#include "exporter/denoise/UnderwaterComponent.h"

namespace cor::testing_support {

// A planar YUV 4:2:0 frame with every luma byte `value`, grey chroma, and pts.
inline std::shared_ptr<AVFrame> FlatFrame(int width, int height, uint8_t value, int64_t pts) {
  auto f = NewVideoFrame(width, height, AV_PIX_FMT_YUV420P, 32);
  for (int y = 0; y < height; ++y) std::memset(f->data[0] + y * f->linesize[0], value, width);
  for (int p = 1; p < 3; ++p)
    for (int y = 0; y < height / 2; ++y) std::memset(f->data[p] + y * f->linesize[p], 128, width / 2);
  f->pts = pts;
  return f;
}

inline std::shared_ptr<MediaUnit> FlatUnit(int width, int height, uint8_t value, int64_t pts) {
  auto u = std::make_shared<MediaUnit>(kMediaUnitVideo, pts);
  u->samples.push_back(NewMediaSampleWithFrame(FlatFrame(width, height, value, pts)));
  return u;
}

// Layout 1: one 8-bit matrix of the three planes (3/2 of the height rows);
// any other: BGR with the luma in all three channels.
class LumaFrameMapper : public FrameMapper {
 public:
  explicit LumaFrameMapper(int32_t layout = kFrameMapperBGR) : layout_(layout) {}
  int32_t GetPixelLayout() override { return layout_; }
  void SetPixelFormat(int32_t) override {}
  std::shared_ptr<cv::Mat> MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& frame) override {
    if (toMatCalls_++ == failToMatAt || !frame) return nullptr;
    const int w = frame->width, h = frame->height;
    if (layout_ == 1) {
      auto m = std::make_shared<cv::Mat>(h * 3 / 2, w, CV_8UC1);
      for (int y = 0; y < h; ++y) std::memcpy(m->ptr(y), frame->data[0] + y * frame->linesize[0], w);
      uint8_t* uv = m->ptr(h);
      for (int p = 1; p < 3; ++p)
        for (int y = 0; y < h / 2; ++y, uv += w / 2) std::memcpy(uv, frame->data[p] + y * frame->linesize[p], w / 2);
      return m;
    }
    auto m = std::make_shared<cv::Mat>(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t v = frame->data[0][y * frame->linesize[0] + x];
        m->at<cv::Vec3b>(y, x) = cv::Vec3b(v, v, v);
      }
    return m;
  }
  std::shared_ptr<AVFrame> MapCVMat2MediaSample(const cv::Mat& image) override {
    if (toFrameCalls_++ == failToFrameAt || image.empty()) return nullptr;
    const int w = image.cols, h = layout_ == 1 ? image.rows * 2 / 3 : image.rows;
    auto f = NewVideoFrame(w, h, AV_PIX_FMT_YUV420P, 32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        f->data[0][y * f->linesize[0] + x] = layout_ == 1 ? image.at<uint8_t>(y, x) : image.at<cv::Vec3b>(y, x)[0];
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < h / 2; ++y) std::memset(f->data[p] + y * f->linesize[p], 128, w / 2);
    return f;
  }

  std::atomic<int> failToMatAt{-1};
  std::atomic<int> failToFrameAt{-1};

 private:
  int32_t layout_;
  std::atomic<int> toMatCalls_{0};
  std::atomic<int> toFrameCalls_{0};
};

// The luma of a result unit's frame at its top left.
inline int LumaOf(const MediaUnit& u) {
  if (u.samples.size() != 1 || !u.samples[0]->GetFrame()) return -1;
  return u.samples[0]->GetFrame()->data[0][0];
}

// The streaming core of the test algorithm; the Test* classes put it behind
// each seam.
class HoldBackAlgorithm {
 public:
  explicit HoldBackAlgorithm(size_t holdBack = 0) : holdBack_(holdBack) {}

  // Told before use.
  int failAtCall = -1;         // this call (0-based, frames and ends alike) answers failCode
  int32_t failCode = -5;
  bool extraAtEnd = false;     // the drain yields one result more than was given
  bool resultWithEnd = false;  // single-output kinds: the last held frame comes with -21

  // What it was told.
  std::optional<int32_t> computeType, version, effectLevel, pixelFormat;
  std::optional<float> strength, level;
  int32_t width = 0, height = 0;
  std::vector<int> inputLumas;           // top-left value of every non-empty input
  std::vector<std::thread::id> threads;  // of every frame call

  rir::Status Single(const cv::Mat& in, cv::Mat& out) {
    std::optional<cv::Mat> r;
    rir::Status s = Step(in, r);
    if (r) out = *r;
    if (r && in.empty() && resultWithEnd && held_.empty()) return rir::Status(-21);
    return s;
  }
  rir::Status Many(const cv::Mat& in, std::vector<cv::Mat>& out) {
    std::optional<cv::Mat> r;
    rir::Status s = Step(in, r);
    if (r) out.push_back(*r);
    return s;
  }

 private:
  // Takes the input; the next result, if one is due.
  rir::Status Step(const cv::Mat& in, std::optional<cv::Mat>& result) {
    threads.push_back(std::this_thread::get_id());
    if (calls_++ == failAtCall) return rir::Status(failCode, "test failure");
    if (!in.empty()) {
      inputLumas.push_back(in.data[0]);
      cv::Mat next;
      cv::add(in, cv::Scalar::all(1), next);
      held_.push_back(next);
      if (held_.size() <= holdBack_) return rir::Status(-20);
    } else if (held_.empty()) {
      if (extraAtEnd && !extraGiven_) {
        extraGiven_ = true;
        result = cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(1));
        return {};
      }
      return rir::Status(-21);
    }
    result = held_.front();
    held_.pop_front();
    return {};
  }

  size_t holdBack_;
  std::deque<cv::Mat> held_;
  int calls_ = 0;
  bool extraGiven_ = false;
};

using Core = std::shared_ptr<HoldBackAlgorithm>;

struct TestHdr : HdrAlgorithm {
  explicit TestHdr(Core c) : core(std::move(c)) {}
  rir::Status open(int32_t type, int32_t ver) override {
    core->computeType = type;
    core->version = ver;
    return {};
  }
  void setStrength(float s) override { core->strength = s; }
  void setEffectLevel(int32_t l) override { core->effectLevel = l; }
  rir::Status setPixelFormat(int32_t f) override {
    core->pixelFormat = f;
    return {};
  }
  rir::Status hdrVideoFrame(const cv::Mat& in, cv::Mat& out) override { return core->Single(in, out); }
  Core core;
};

struct TestDenoise : DenoiseAlgorithm {
  explicit TestDenoise(Core c) : core(std::move(c)) {}
  rir::Status open(int32_t type) override {
    core->computeType = type;
    return {};
  }
  void setDenoiseLevel(float l) override { core->level = l; }
  rir::Status setPixelFormat(int32_t f) override {
    core->pixelFormat = f;
    return {};
  }
  rir::Status denoiseVideoFrame(const cv::Mat& in, std::vector<cv::Mat>& out) override { return core->Many(in, out); }
  Core core;
};

struct TestNight : SuperNightAlgorithm {
  explicit TestNight(Core c) : core(std::move(c)) {}
  rir::Status open(int32_t type) override {
    core->computeType = type;
    return {};
  }
  rir::Status setPixelFormat(int32_t f) override {
    core->pixelFormat = f;
    return {};
  }
  rir::Status setNoiseLevel(float l) override {
    core->level = l;
    return {};
  }
  rir::Status run(const cv::Mat& in, std::vector<cv::Mat>& out) override { return core->Many(in, out); }
  Core core;
};

struct TestCartoon : CartoonAlgorithm {
  explicit TestCartoon(Core c) : core(std::move(c)) {}
  rir::Status open(int32_t type) override {
    core->computeType = type;
    return {};
  }
  void setPixelFormat(int32_t f) override { core->pixelFormat = f; }
  rir::Status CartoonFrame(const cv::Mat& in, cv::Mat* out) override { return core->Single(in, *out); }
  Core core;
};

struct TestUnderwater : UnderwaterAlgorithm {
  explicit TestUnderwater(Core c) : core(std::move(c)) {}
  rir::Status Open(int32_t w, int32_t h, int32_t type) override {
    core->width = w;
    core->height = h;
    core->computeType = type;
    return {};
  }
  void SetPixelFormat(int32_t f) override { core->pixelFormat = f; }
  rir::Status Process(const cv::Mat& in, cv::Mat& out) override { return core->Single(in, out); }
  Core core;
};

}  // namespace cor::testing_support
