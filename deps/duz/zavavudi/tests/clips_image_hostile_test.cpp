// Image clips of hostile photos: the preview's loader refuses each copy of a
// camera photo that the whole-picture check refuses (cut, damaged, coded in a
// way the decoders do not read, or claiming a picture larger than the program
// holds), naming the file and the cause, within a few hundred MB; the whole
// progressive re-coding loads at the photo's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile_camera_photos.h"
#include "knifebase/Process.h"
#include "llog_testing/scratch_folder.h"
#include "llog_testing/wait_limit.h"

namespace {

// The loader's answer: the last line the program printed (the log's lines
// come before it).
std::string Answer(const std::string& output) {
  const std::string text = output.substr(0, output.find_last_not_of('\n') + 1);
  const std::size_t at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

TEST(ImageClipHostile, HostilePhotosAreRefusedByNameWithinAMemoryBound) {
  const std::string dir = llog_testing::ScratchTempDir();
  std::string error;
  const std::vector<jpeg_whole_testing::HostilePhoto> photos = hostile_photos::MakeCameraPhotoAndCopies(dir, error);
  ASSERT_FALSE(photos.empty()) << error;
  constexpr long kPeakKib = 300 * 1024;
  for (const jpeg_whole_testing::HostilePhoto& hostile : photos) {
    SCOPED_TRACE(hostile.name);
    const std::string path = dir + "/" + hostile.name;
    const knife::ProcessResult r = knife::RunProcess({ZAVAVUDI_IMAGE_LOAD, path}, llog_testing::WaitLimitMs(60000));
    EXPECT_LT(r.peakKib, kPeakKib) << "peak " << r.peakKib / 1024 << " MiB";
    if (hostile.verdict == rir::JpegVerdict::kWhole) {
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(Answer(r.output), std::to_string(hostile_photos::kPhotoWidth) + "x" + std::to_string(hostile_photos::kPhotoHeight)) << r.output;
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string answer = Answer(r.output);
    EXPECT_EQ(answer.rfind("Failed decoding image: " + path + ". ", 0), 0u) << r.output;
    EXPECT_NE(answer.find(hostile.cause), std::string::npos) << r.output;
  }
}

}  // namespace
