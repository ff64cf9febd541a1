// cor_vision detect on a picture with one bright square, through the
// generated detector: the generator's box as a JSON line; a missing model
// ends with the pipeline's code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bva_test_models.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"

namespace {

// Runs the built program as a child process and judges it by its exit code and captured output.
// Before each test the fixture makes a folder and draws a white square on black from the numbers
// in detector.json; the same JSON object later supplies the expected box, so picture and
// expectation stay in step. The folder name carries the process id, which keeps test processes
// running at once apart, and is removed after each test.
class CorVisionTool : public testing::Test {
 protected:
  void SetUp() override {
    dir = llog_testing::ScratchTempDir() + "cor_vision_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    info = nlohmann::json::parse(bva::testing::ReadText(bva::testing::ModelPath("detector.json")))["frame_test"];
    // The JSON gives width first, while cv::Mat takes rows first, hence index 1 before index 0.
    cv::Mat frame(info["frame"][1].get<int>(), info["frame"][0].get<int>(), CV_8UC3, cv::Scalar::all(0));
    const auto sq = info["square"];
    frame(cv::Rect(sq[0], sq[1], sq[2], sq[3])).setTo(cv::Scalar::all(255));
    ASSERT_TRUE(cv::imwrite(dir + "/square.png", frame));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  knife::ProcessResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{COR_VISION};
    argv.insert(argv.end(), args.begin(), args.end());
    return knife::RunProcess(argv);
  }
  std::string dir;
  nlohmann::json info;
};

TEST_F(CorVisionTool, DetectPrintsTheBox) {
  const knife::ProcessResult r =
      run({"detect", "--task", "1", "--threshold", "0.4", bva::testing::ModelPath("detector.mnn"), dir + "/square.png"});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0);
  std::vector<nlohmann::json> lines;
  std::istringstream in(r.output);
  // parse throws on text that is not JSON, so a stray line in the output fails the test.
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  // Must be fatal: the checks below index lines[0], which does not exist when nothing was printed.
  ASSERT_EQ(lines.size(), 1u) << r.output;
  EXPECT_EQ(lines[0]["label"], "person");
  EXPECT_EQ(lines[0]["class_id"], 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(lines[0]["box"][k].get<double>(), info["box"][k].get<double>(), 1e-3) << k;
}

TEST_F(CorVisionTool, AMissingModelExitsWithItsCode) {
  // The picture exists and the model was never created, so only the model can cause the failure.
  const knife::ProcessResult r = run({"detect", dir + "/yolov3_mnasnet05_pcd_32bit.mnn", dir + "/square.png"});
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 20);
  EXPECT_TRUE(r.output.empty());
}

TEST_F(CorVisionTool, BadArgumentsAndUnreadablePictures) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const std::string model = bva::testing::ModelPath("detector.mnn");
  const Case cases[] = {
      {{}, 2},
      {{"track"}, 2},
      {{"detect", model}, 2},
      {{"detect", "--task", "2", model, dir + "/square.png"}, 2},
      {{"detect", "--threshold", "x", model, dir + "/square.png"}, 2},
      {{"detect", "--frames", model, dir + "/square.png"}, 2},
      {{"detect", model, dir + "/none.png"}, 1},
  };
  for (const Case& c : cases) {
    const knife::ProcessResult r = run(c.args);
    ASSERT_TRUE(r.started);
    // The first case has no arguments, and back() on an empty vector is undefined.
    EXPECT_EQ(r.exitCode, c.code) << (c.args.empty() ? "" : c.args.back());
  }
}

}  // namespace
