// Night bursts whose JPEG frames are cut short: the decoder fills the rows
// it never got with grey and only warns, so a cut frame must be refused
// before it reaches the merger, by cor_night and by the window's night group
// alike. The burst is a dark chart written here; frames are cut in the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <opencv2/imgcodecs.hpp>

#include "atelier_testing/test_support.h"
#include "knifebase/Process.h"
#include "night_scene.h"
#include "utilities/raw_image_utils.h"

extern "C" {
#include <libavutil/frame.h>
#include "llog_testing/scratch_folder.h"
}

namespace atelier {
namespace {

namespace fs = std::filesystem;

// Nine burst frames in `dir`, each cut to `keep` of its length (1: whole)
// when its index is in `cut`.
std::vector<std::string> Burst(const fs::path& dir, const std::vector<int>& cut, double keep) {
  fs::create_directories(dir);
  const cv::Mat chart = night_test::Chart(cv::Size(160, 120), 30.0);
  std::vector<std::string> paths;
  for (int k = 0; k < 9; ++k) {
    const std::string p = (dir / ("IMG_night_" + std::to_string(k) + ".jpg")).string();
    EXPECT_TRUE(cv::imwrite(p, night_test::Shot(chart, k, 6.0), {cv::IMWRITE_JPEG_QUALITY, 95}));
    if (std::find(cut.begin(), cut.end(), k) != cut.end())
      fs::resize_file(p, static_cast<uintmax_t>(static_cast<double>(fs::file_size(p)) * keep));
    paths.push_back(p);
  }
  return paths;
}

TEST(NightBurstCutFrames, ACutFrameIsRefusedByTheToolAndTheNightGroup) {
  struct Case {
    const char* what;
    std::vector<int> cut;
    double keep;
    bool whole;
  } cases[] = {
      {"every frame cut in half", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0.5, false},
      {"the middle frame cut in half", {4}, 0.5, false},
      {"the last frame cut at nine tenths", {8}, 0.9, false},
      // Only the end marker gone: every row is in the data.
      {"end markers gone", {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1, true},
      {"whole frames", {}, 1, true},
  };
  const fs::path root = fs::path(llog_testing::ScratchTempDir()) / ("night_cut_" + std::to_string(getpid()));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = root / std::to_string(n++);
    std::vector<std::string> paths = Burst(dir, c.cut, c.keep < 0 ? 1.0 : c.keep);
    if (c.keep < 0)
      for (const std::string& p : paths) fs::resize_file(p, fs::file_size(p) - 2);

    const std::string out = (dir / "night.jpg").string();
    std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", COR_NIGHT, "photo", out};
    args.insert(args.end(), paths.begin(), paths.end());
    const knife::ProcessResult r = knife::RunProcess(args);
    EXPECT_EQ(r.exitCode, c.whole ? 0 : 1) << r.output;
    EXPECT_EQ(fs::exists(out), c.whole);
    if (!c.whole) {
      const std::string first = paths[static_cast<size_t>(c.cut.front())];
      EXPECT_NE(r.output.find(first + " does not decode whole"), std::string::npos) << r.output;
    }

    QStringList group;
    for (const std::string& p : paths) group << QString::fromStdString(p);
    testing::LogCapture log;
    const std::shared_ptr<AVFrame> frame = HDRFileProcessor::processSuperNightSequence(group);
    EXPECT_EQ(frame != nullptr, c.whole) << log.text();
    EXPECT_EQ(testing::occurrences(log.text(), "does not decode whole"), c.whole ? 0u : c.cut.size()) << log.text();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace atelier
