// cor_export --dynamic-stitch --road gl on a synthcam camera file: the
// panorama comes through the dynamic-stitch panorama object and the dynamic
// stitcher; frame
// k against cor_stitch of the same source frame away from the poles and the
// seams (where the stitcher's seams may lie elsewhere than the fixed one's).
#include <gtest/gtest.h>

#include <string>

#include "export_road_kit.h"

namespace {

using namespace export_kit;

TEST(ExportDynamicStitch, PanoramaFollowsTheCpuStitchAwayFromThePoles) {
  const std::string source = Dir() + "/source.png", stitched = Dir() + "/stitched.png";
  const std::string out = Dir() + "/dynamic.mp4";
  const auto r = knife::RunProcess(
      {COR_EXPORT, "--no-stabilize", "--dynamic-stitch", "--road", "gl", "--end", "1000", Clip(), out});
  ASSERT_TRUE(r.Succeeded()) << r.output;
  EXPECT_NE(r.output.find("the renderer, as asked"), std::string::npos) << r.output;
  for (int k : {0, 10, 25}) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(cv::imwrite(source, FrameOf(Clip(), k)));
    ASSERT_TRUE(knife::RunProcess({COR_STITCH, "--offset", kOffset, source, stitched}).Succeeded());
    const cv::Mat reference = cv::imread(stitched);
    const cv::Mat exported = FrameOf(out, k);
    ASSERT_EQ(exported.size(), reference.size());
    cv::Mat mask(reference.size(), CV_8UC1, cv::Scalar(255));
    const int w = mask.cols, h = mask.rows;
    const auto column = [w](double longitude) { return static_cast<int>((longitude + 180.0) / 360.0 * w); };
    for (double seam : {-90.0, 90.0}) mask(cv::Range::all(), cv::Range(column(seam - 15), column(seam + 15))).setTo(0);
    mask(cv::Range(0, h * 15 / 180), cv::Range::all()).setTo(0);
    mask(cv::Range(h - h * 15 / 180, h), cv::Range::all()).setTo(0);
    EXPECT_GT(MaskedPsnr(exported, reference, mask), 26.0);
  }
  fs::remove_all(Dir());
}

}  // namespace
