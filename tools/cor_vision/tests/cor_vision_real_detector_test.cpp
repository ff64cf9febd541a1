// cor_vision detect with the trained detector network the set-up installs,
// on darknet's data/person.jpg (Debian package darknet): with the COCO
// classes it prints the man, the horse and the dog, each around the box
// measured on the photograph by eye.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "knifebase/Process.h"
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

}  // namespace
