// cor_vision detect with the trained detector network the set-up installs,
// on darknet's data/person.jpg (Debian package darknet): with the COCO
// classes it prints the man, the horse and the dog, each around the box
// measured on the photograph by eye; opencv-doc's grey basketball1.png is
// read as colour. cor_vision subject on the first two seconds of opencv-doc's
// vtest.avi (cut by ffmpeg at test time) takes the network from its own data
// folder, starts on the walker's detection and writes nothing but its JSON
// lines to standard output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"
#include "real_detector.h"

namespace {

TEST(CorVisionOnTheNetwork, DetectPrintsThePersonTheHorseAndTheDog) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  const knife::ProcessResult r =
      knife::RunProcess({COR_VISION, "detect", "--task", "0", bva::testing::RealDetectorModel(),
                         bva::testing::kPersonPhotoPerson.path});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::istringstream in(r.output);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  for (const bva::testing::EyeBox& eye :
       {bva::testing::kPersonPhotoPerson, bva::testing::kPersonPhotoHorse, bva::testing::kPersonPhotoDog}) {
    double best = 0;
    for (const nlohmann::json& l : lines) {
      if (l["label"] != eye.label) continue;
      const cv::Rect2d box(l["box"][0].get<double>(), l["box"][1].get<double>(), l["box"][2].get<double>(),
                           l["box"][3].get<double>());
      best = std::max(best, bva::testing::BoxIoU(box, eye.box));
    }
    EXPECT_GE(best, 0.7) << eye.label << " in:\n" << r.output;
  }
}

TEST(CorVisionOnTheNetwork, DetectReadsAGreyPicture) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  const std::string grey = "/usr/share/doc/opencv-doc/examples/data/basketball1.png";
  ASSERT_TRUE(std::filesystem::exists(grey)) << "the package opencv-doc is not installed";
  const knife::ProcessResult r =
      knife::RunProcess({COR_VISION, "detect", "--task", "0", bva::testing::RealDetectorModel(), grey});
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::istringstream in(r.output);
  int people = 0;
  for (std::string line; std::getline(in, line);) people += nlohmann::json::parse(line)["label"] == "person";
  EXPECT_GE(people, 1) << r.output;
}

TEST(CorVisionOnTheNetwork, SubjectFindsTheInstalledNetworkAndWritesOnlyJson) {
  ASSERT_TRUE(std::filesystem::exists(bva::testing::RealDetectorModel())) << bva::testing::RealDetectorMissing();
  ASSERT_TRUE(std::filesystem::exists(bva::testing::kStreetClip))
      << "the package " << bva::testing::kStreetPackage << " is not installed";
  const std::string dir = llog_testing::ScratchTempDir() + "cor_vision_street_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string clip = dir + "/street.mkv";
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", bva::testing::kStreetClip, "-frames:v", "20",
                                 "-c:v", "ffv1", clip})
                  .Succeeded());
  const cv::Rect2d drawn = bva::testing::StreetWalkerAt(0);
  const std::string box = std::to_string(int(drawn.x)) + "," + std::to_string(int(drawn.y)) + "," +
                          std::to_string(int(drawn.width)) + "," + std::to_string(int(drawn.height));
  const knife::ProcessResult r = knife::RunProcess({COR_VISION, "subject", clip, box});
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::istringstream in(r.output);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) {
    ASSERT_TRUE(nlohmann::json::accept(line)) << "not JSON on standard output: " << line;
    lines.push_back(nlohmann::json::parse(line));
  }
  ASSERT_EQ(lines.size(), 20u);
  // The box the subject starts from is the network's detection of the
  // walker, not the drawn one.
  const cv::Rect2d first(lines[0]["box"][0].get<double>(), lines[0]["box"][1].get<double>(),
                         lines[0]["box"][2].get<double>(), lines[0]["box"][3].get<double>());
  EXPECT_NE(first, cv::Rect2d(int(drawn.x), int(drawn.y), int(drawn.width), int(drawn.height)));
  EXPECT_GT(bva::testing::BoxIoU(first, drawn), 0.8);
}

}  // namespace
