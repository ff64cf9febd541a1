/*
 * Runs the whole effect on the CPU, with each frame moving through the front, mid and back images
 * on successive calls. PrepareFrame fills front, SmoothEdges rewrites the mid edges and
 * ComposeFrame consumes back, so within one call the three steps touch separate images and can run
 * at the same time. ProcessFrame waits for the tasks before it shifts the slots, and
 * flush_countdown_ steers the draining at the end of a stream.
 */
#include "rir/cartoon_style_cpu.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "rir/parallel_for.h"
#include "rir/pixel_convert.h"

namespace rir {
namespace {

template <class Fn>
void forRows(int rows, const Fn& fn) {
  ParallelRows(0, rows, fn);
}

}  // namespace

Status CartoonStyleCpu::Init(int32_t width, int32_t height) { return CartoonStyleBase::Init(width, height); }

void CartoonStyleCpu::ComputeFlow(const cv::Mat& luma, cv::Mat& flow, int kernel, float length) {
  // A 3 x 3 Sobel of 8-bit data reaches 4 * 255 = 1020 either way, hence the signed 16-bit result.
  cv::Sobel(luma, grad_x_, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
  cv::Sobel(luma, grad_y_, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
  tensor_.create(luma.size(), CV_32FC3);
  forRows(luma.rows, [&](int y) {
    const int16_t* gx = grad_x_.ptr<int16_t>(y);
    const int16_t* gy = grad_y_.ptr<int16_t>(y);
    cv::Vec3f* t = tensor_.ptr<cv::Vec3f>(y);
    for (int x = 0; x < luma.cols; ++x) {
      const float fx = gx[x] / 255.0f, fy = gy[x] / 255.0f;
      t[x] = {fx * fx, fx * fy, fy * fy};
    }
  });
  // For kernel 13 this is 338, so wide against 13 taps that the blur is almost a plain mean.
  const double sigma = 2.0 * kernel * kernel;
  cv::GaussianBlur(tensor_, tensor_blur_, cv::Size(kernel, kernel), sigma, sigma, cv::BORDER_REFLECT_101);
  flow.create(luma.size(), CV_32FC2);
  forRows(luma.rows, [&](int y) {
    const cv::Vec3f* t = tensor_blur_.ptr<cv::Vec3f>(y);
    cv::Vec2f* f = flow.ptr<cv::Vec2f>(y);
    for (int x = 0; x < luma.cols; ++x) {
      const float E = t[x][0], F = t[x][1], G = t[x][2];
      const float D = std::sqrt(4 * F * F + (E - G) * (E - G)), S = E + G;
      const float l1 = (S + D) / 2, l2 = (S - D) / 2;
      const float lambda = std::fabs(l1) > std::fabs(l2) ? l1 : l2;
      // The eigenvector for lambda is (F, lambda - E); this angle belongs to (lambda - E, -F),
      // which is perpendicular to it. With E = F = G = 1, lambda is 2 and the angle -45 degrees,
      // at right angles to the gradient (1, 1).
      const float angle = std::atan2(-F, lambda - E);
      f[x] = {length * std::cos(angle), length * std::sin(angle)};
    }
  });
}

void CartoonStyleCpu::GaussianEdge(const cv::Mat& luma, cv::Mat& edges) {
  const double narrow = dog_params_[1], wide = dog_params_[0] * dog_params_[1];
  cv::GaussianBlur(luma, blur_narrow_, cv::Size(0, 0), narrow, narrow, cv::BORDER_REFLECT_101);
  cv::GaussianBlur(luma, blur_wide_, cv::Size(0, 0), wide, wide, cv::BORDER_REFLECT_101);
  edges.create(luma.size(), CV_8UC1);
  edges.setTo(255);
  // Without an inner row there is nothing to look up, and the image stays at 255.
  if (luma.rows < 3) return;
  forRows(luma.rows - 2, [&](int r) {
    const int y = r + 1;
    const uint8_t* n = blur_narrow_.ptr<uint8_t>(y);
    const uint8_t* w = blur_wide_.ptr<uint8_t>(y);
    uint8_t* e = edges.ptr<uint8_t>(y);
    for (int x = 1; x < luma.cols - 1; ++x) e[x] = edge_table_[n[x]][w[x]];
  });
}

void CartoonStyleCpu::Lic(cv::Mat& image, const cv::Mat& flow, int length) const {
  const int W = image.cols, H = image.rows;
  // Rows read pixels of other rows, so the result needs an image of its own until all rows are
  // done.
  cv::Mat out(image.size(), CV_8UC1);
  const float eps = lic_epsilon_;
  forRows(H, [&](int y0) {
    uint8_t* o = out.ptr<uint8_t>(y0);
    for (int x0 = 0; x0 < W; ++x0) {
      // Starting at 1 keeps the divisor above 0 even when both walks stop at once. With length 10
      // the weights add up to 2 * 1130 + 1 = 2261.
      int sum = 0, weights = 1;
      for (float sign : {-1.0f, 1.0f}) {
        float px = static_cast<float>(x0), py = static_cast<float>(y0);
        const cv::Vec2f start = flow.at<cv::Vec2f>(y0, x0);
        float dx = sign * start[0], dy = sign * start[1];
        // The first sample, k = 1, is the start pixel itself, taken once per direction. The length
        // must not exceed the size of lic_weights_.
        for (int k = 1; k < length; ++k) {
          const int xi = static_cast<int>(px), yi = static_cast<int>(py);
          if (xi < 0 || yi < 0 || xi >= W || yi >= H) break;
          const cv::Vec2f v = flow.at<cv::Vec2f>(yi, xi);
          if (v[0] == 0.0f && v[1] == 0.0f) break;
          sum += lic_weights_[k] * image.at<uint8_t>(yi, xi);
          weights += lic_weights_[k];
          // The field gives a line, not a heading: neighbouring vectors may point opposite ways.
          // The sign of the dot product with the last step keeps the walk from turning back.
          const float t = v[0] * dx + v[1] * dy;
          if (t > eps) {
            dx = v[0];
            dy = v[1];
          } else if (t < -eps) {
            dx = -v[0];
            dy = -v[1];
          } else {
            // With no clear heading the walk stays put, and its remaining weights all fall on this
            // pixel.
            dx = dy = 0.0f;
          }
          px += dx;
          py += dy;
        }
      }
      o[x0] = static_cast<uint8_t>(sum / weights);
    }
  });
  image = out;
}

void CartoonStyleCpu::PrepareFrame(const cv::Mat& in) {
  ConvertPixelFormat(in, pixel_format_, kPixelYUV444, front_yuv_, true);
  front_luma_.create(front_yuv_.size(), CV_8UC1);
  forRows(front_yuv_.rows, [&](int y) {
    const uint8_t* s = front_yuv_.ptr<uint8_t>(y);
    uint8_t* l = front_luma_.ptr<uint8_t>(y);
    for (int x = 0; x < front_yuv_.cols; ++x) l[x] = s[3 * x];
  });
  const cv::Mat lumaCopy = front_luma_.clone();
  ParallelInvoke([&] { ComputeFlow(lumaCopy, front_flow_, 13, 2.0f); },
                 [&] { GaussianEdge(front_luma_, front_edges_); });
}

void CartoonStyleCpu::SmoothEdges() {
  // With steps of 2 pixels, the first pass reaches 8 steps or 16 pixels each way, the second 3
  // steps or 6 pixels.
  Lic(mid_edges_, mid_flow_, 10);
  Lic(mid_edges_, mid_flow_, 5);
}

void CartoonStyleCpu::ComposeFrame(cv::Mat& out) {
  cv::resize(back_yuv_, small_yuv_, cv::Size(), color_scale_, color_scale_, cv::INTER_LINEAR);
  cv::bilateralFilter(small_yuv_, small_filtered_, 7, 9, 7, cv::BORDER_REFLECT_101);
  cv::resize(small_filtered_, back_yuv_, back_yuv_.size(), 0, 0, cv::INTER_LINEAR);
  forRows(back_yuv_.rows, [&](int y) {
    uint8_t* p = back_yuv_.ptr<uint8_t>(y);
    const uint8_t* e = back_edges_.ptr<uint8_t>(y);
    // Only the luma is quantised and darkened; the chroma keeps its smoothed values. An edge value
    // of 0 gives black, and 255 leaves 102 at 102 * 255 >> 8 = 101.
    for (int x = 0; x < back_yuv_.cols; ++x) p[3 * x] = static_cast<uint8_t>((quant_lut_[p[3 * x]] * e[x]) >> 8);
  });
  cv::cvtColor(back_yuv_, out, cv::COLOR_YUV2BGR);
  // The table works on three channels, so it has to run before the conversion to the caller's
  // format.
  ApplyColorLut(out);
  if (pixel_format_ != kPixelBGR24) {
    cv::Mat converted;
    ConvertPixelFormat(out, kPixelBGR24, pixel_format_, converted, true);
    out = converted;
  }
}

Status CartoonStyleCpu::ProcessFrame(cv::Mat in, cv::Mat* out) {
  const bool empty = in.empty();
  // The pipeline's images are made for one frame size.
  if (!empty && (in.cols != width_ || in.rows != height_)) return Status(kInvalidParam, "frame size change");
  if (!empty && !AcceptsFrame(in)) return Status(kInvalidParam, "unsupported pixel format");
  Status status(kEagain);
  TaskGroup group;
  switch (stage_) {
    case 0:
      if (empty) return Status(kInvalidParam);
      PrepareFrame(in);
      stage_ = 1;
      break;
    case 1:
      group.run([this] { SmoothEdges(); });
      if (empty) {
        if (flush_countdown_ == -1) flush_countdown_ = 1;
      } else {
        PrepareFrame(in);
      }
      stage_ = 2;
      break;
    default: {
      // Once draining has begun, the last frame's edges are already smoothed, and only composing
      // remains.
      if (flush_countdown_ == -1) group.run([this] { SmoothEdges(); });
      if (flush_countdown_ == -1 || flush_countdown_ >= 1) group.run([this, out] { ComposeFrame(*out); });
      if (empty) {
        flush_countdown_ = flush_countdown_ == -1 ? 1 : flush_countdown_ - 1;
      } else {
        PrepareFrame(in);
      }
      // The call that composes the last frame is also the one that returns kEof. For a stream of
      // one frame, the first empty call sets the countdown to 1, and the second composes and
      // brings it to 0.
      if (flush_countdown_ == 0) {
        stage_ = 0;
        flush_countdown_ = -1;
        status = Status(kEof);
      } else {
        status = Status(kOk);
      }
      break;
    }
  }
  group.wait();
  // Mid must move to back before front overwrites mid, and neither may happen while a task still
  // runs.
  mid_yuv_.copyTo(back_yuv_);
  mid_edges_.copyTo(back_edges_);
  front_yuv_.copyTo(mid_yuv_);
  front_luma_.copyTo(mid_luma_);
  front_flow_.copyTo(mid_flow_);
  front_edges_.copyTo(mid_edges_);
  in.release();
  return status;
}

}  // namespace rir
