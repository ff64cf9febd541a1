// What the AI raw photo leaves on disk: a run whose raw renderer fails after
// the denoiser leaves no DNG (the pipeline, and cor_vision with --dng, where
// an older DNG and picture of the same names stay as they were); a run that
// succeeds leaves both outputs and nothing aside.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "fcp/algo_ai_raw.h"
#include "rir/dng.h"
#include "llog_testing/scratch_folder.h"

namespace fcp {
namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string Fixture(const std::string& name) { return Env("AIRAW_FIXTURES") + "/" + name; }
std::string Model() { return Env("BVA_MODELS") + "/raw_identity.onnx"; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit status and the merged output of a shell command.
std::pair<int, std::string> RunShell(const std::string& command) {
  std::string out;
  int status = -1;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    status = pclose(p);
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class AiRawOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(llog_testing::ScratchTempDir()) / ("ai_raw_outputs_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string File(const std::string& name) const { return (dir_ / name).string(); }
  // Nothing beside the outputs: no file but those named.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

TEST_F(AiRawOutputs, ARendererFailureAfterTheDenoiserLeavesNoDng) {
  const std::string dng = File("denoised.dng");
  auto param = std::make_shared<AlgoAIRaw::AIRawParam>();
  param->mnnPath = Model();
  param->lutPath = Fixture("identity.ilut");
  cv::Mat image, raw;
  const auto error = AlgoAIRaw::StartAIRaw(Fixture("odd_cfa.dng"), param, image, raw, dng);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, AlgoAIRaw::kRenderFailed);
  EXPECT_FALSE(raw.empty());  // the denoiser ran
  EXPECT_TRUE(Listing().empty());
}

TEST_F(AiRawOutputs, TheToolPutsBothOutputsInPlaceOrNeither) {
  struct Case {
    const char* what;
    std::string dng;
    int status;
  } cases[] = {
      {"the renderer fails", Fixture("odd_cfa.dng"), 3},
      {"the run succeeds", Fixture("airaw.dng"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dng = File("out.dng"), jpg = File("out.jpg");
    for (const std::string& p : {dng, jpg}) std::ofstream(p, std::ios::binary) << "an older file";
    const auto [status, output] = RunShell(std::string(COR_VISION) + " airaw --dng '" + dng + "' '" + c.dng + "' '" +
                                      Model() + "' '" + Fixture("identity.ilut") + "' '" + jpg + "'");
    EXPECT_EQ(status, c.status) << output;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.dng", "out.jpg"})) << output;
    if (c.status != 0) {
      EXPECT_NE(output.find("code -6"), std::string::npos) << output;
      EXPECT_EQ(Read(dng), "an older file");
      EXPECT_EQ(Read(jpg), "an older file");
    } else {
      rir::Dng written;
      EXPECT_EQ(written.Read(dng), 0);
      EXPECT_EQ(written.GetRawImage().size(), cv::Size(2048, 256));
      EXPECT_EQ(Read(jpg).substr(0, 3), "\xFF\xD8\xFF");
    }
  }
}

// `cor_vision lut` over an older picture replaces it by a rename (a second
// name of the older file still reads the older bytes) and leaves nothing
// beside it.
TEST_F(AiRawOutputs, TheTableToolReplacesItsOutputByARename) {
  const std::string in = File("in.png"), out = File("out.png");
  cv::Mat image(8, 8, CV_8UC3);
  cv::randu(image, 0, 256);
  ASSERT_TRUE(cv::imwrite(in, image));
  std::ofstream(out, std::ios::binary) << "an older file";
  fs::create_hard_link(out, File("older.png"));
  const auto [status, output] =
      RunShell(std::string(COR_VISION) + " lut '" + Fixture("identity.ilut") + "' '" + in + "' '" + out + "'");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(Read(File("older.png")), "an older file");
  EXPECT_LE(cv::norm(cv::imread(out), image, cv::NORM_INF), 1);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"in.png", "older.png", "out.png"})) << output;
}

}  // namespace
}  // namespace fcp
