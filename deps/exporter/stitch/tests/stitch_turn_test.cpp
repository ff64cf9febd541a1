// The stabilised export's panoramas on the stitch stage: a 5760 x 2880 rig
// turned as the stabiliser turns it, its plans built the cheaper way (turned
// points worked out only for the rows and pixels built in full, rows between
// taken along the line between those built, eight rows apart where the
// layout's measure holds), against the same stage turned per pixel as the
// per-pixel blend turns: at most 2 % of the values off at all, a PSNR of
// 65 dB and no bias, plane by plane, and no value more than two levels off
// but for one in a million at most at three (both turns round positions to
// 1/128 pixel, each within two levels of the exact blend; measured: largest
// 2 at oblique 45 and yaw 3, under the roll of 12 degrees 3 at 1e-7 of the
// luma values; 0.07 % to 0.26 % differ, 74.0 dB and more).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <opencv2/core.hpp>

#include "TemplateBlender/blend_plan.h"
#include "stage_frames.h"
#include "stitch_stage.h"
#include "synthcam/synth_camera.h"

namespace {

using stage_frames::Plane;
using stage_frames::Planar;
using stage_frames::Turn;

struct Measures {
  double largest = 0, share = 0, psnr = 999, mean = 0;
  double beyondTwo = 0;  // share of the values more than two levels off
};

Measures Measure(const cv::Mat& got, const cv::Mat& want) {
  cv::Mat a, b;
  got.convertTo(a, CV_64F);
  want.convertTo(b, CV_64F);
  const cv::Mat d = a - b;
  Measures m;
  m.largest = cv::norm(d, cv::NORM_INF);
  m.share = static_cast<double>(cv::countNonZero(d != 0)) / static_cast<double>(d.total());
  m.beyondTwo = static_cast<double>(cv::countNonZero(cv::abs(d) > 2.0)) / static_cast<double>(d.total());
  m.mean = cv::mean(d)[0];
  const double mse = cv::mean(d.mul(d))[0];
  if (mse > 0) m.psnr = 10.0 * std::log10(255.0 * 255.0 / mse);
  return m;
}

// The per-pixel turn for the stages set up while it lives.
struct PerPixelTurn {
  PerPixelTurn() { cor::BlendPlan::setFastTurnsAllowed(false); }
  ~PerPixelTurn() { cor::BlendPlan::setFastTurnsAllowed(true); }
};

TEST(StitchStageTurns, TheCheaperPlanStaysWithinTheBoundsOfThePerPixelTurn) {
  struct Case {
    const char* name;
    std::array<float, 9> turn;
  };
  const Case cases[] = {{"oblique 45", Turn(45.0)},
                        {"yaw 3", Turn(3.0, 0, 0, 1)},
                        {"roll 12", Turn(12.0, 1, 0, 0)}};
  synthcam::Options o;
  o.offset = synthcam::kDefaultOffset5760;
  o.frames = 1;
  std::string error;
  auto cam = synthcam::SynthCamera::Create(o, error);
  ASSERT_TRUE(cam) << error;
  const std::shared_ptr<AVFrame> lenses = Planar(cam->RenderFrame(0));
  constexpr int kW = 5760, kH = 2880;
  ASSERT_TRUE(cor::BlendPlan::fastTurnsAllowed());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both stages fresh for each turn (the dynamic seam moves frame by
    // frame).
    cor_transcode::StitchStage cheaper;
    ASSERT_TRUE(cheaper.Init(o.offset, lenses->width, lenses->height, kW, kH, error)) << error;
    cheaper.SetRotation(c.turn.data());
    std::shared_ptr<AVFrame> got, want;
    ASSERT_TRUE(cheaper.Stitch(*lenses, got, error)) << error;
    {
      const PerPixelTurn perPixel;
      cor_transcode::StitchStage exact;
      ASSERT_TRUE(exact.Init(o.offset, lenses->width, lenses->height, kW, kH, error)) << error;
      exact.SetRotation(c.turn.data());
      ASSERT_TRUE(exact.Stitch(*lenses, want, error)) << error;
    }
    double differ = 0;
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      const Measures m = Measure(Plane(*got, p), Plane(*want, p));
      std::printf("%s plane %d: largest %.0f (%.5f %% beyond 2), %.2f %% differ, PSNR %.1f dB, mean %+.4f\n",
                  c.name, p, m.largest, 100.0 * m.beyondTwo, 100.0 * m.share, m.psnr, m.mean);
      EXPECT_LE(m.largest, 3.0);
      EXPECT_LE(m.beyondTwo, 1e-6);
      EXPECT_LE(m.share, 0.02);
      EXPECT_GE(m.psnr, 65.0);
      EXPECT_LE(std::fabs(m.mean), 0.01);
      differ += m.share;
    }
    // The cheaper plan is the one in use: its panorama is not the per-pixel
    // turn's to the byte.
    EXPECT_GT(differ, 0.0);
  }
}

}  // namespace
