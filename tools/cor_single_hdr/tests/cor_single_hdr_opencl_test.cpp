// cor_single_hdr on OpenCL (PoCL here) against the CPU back end: the same
// picture within one level (the OpenCL colour kernel stretches the work
// images as the CPU does), as a stream and as one image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "dark_picture_run.h"

namespace {

class CorSingleHdrOpenCL : public DarkPictureRun {
 protected:
  CorSingleHdrOpenCL() : DarkPictureRun("cor_single_hdr_cl_") {}
};

TEST_F(CorSingleHdrOpenCL, SamePictureAsTheCpu) {
  for (const char* format : {"bgr", "bgra", "i420"}) {
    SCOPED_TRACE(format);
    for (const bool stream : {true, false}) {
      std::vector<std::string> args{"--format", format};
      if (stream) args.insert(args.end(), {"--frames", "3"});
      std::vector<std::string> gpuArgs = args, cpuArgs = args;
      gpuArgs.insert(gpuArgs.end(), {"--compute", "opencl"});
      cpuArgs.insert(cpuArgs.end(), {"--compute", "cpu"});
      std::string text;
      const cv::Mat gpu = run(gpuArgs, "gpu.png", &text);
      EXPECT_NE(text.find("compute type: opencl"), std::string::npos) << text;
      const cv::Mat cpu = run(cpuArgs, "cpu.png");
      ASSERT_FALSE(gpu.empty());
      ASSERT_EQ(gpu.size(), cpu.size());
      EXPECT_LE(cv::norm(gpu, cpu, cv::NORM_INF), 1.0);
    }
  }
}

}  // namespace
