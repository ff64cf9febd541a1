// Files replaced through a file of their own beside them: two media writers
// of one path in one process (as two jobs of the window's export queue to
// one name) each finish with a whole file of their own and leave nothing
// beside it; two previews filling one cut-scene cache file at once each put
// a whole file in place; the cut-scene cache database is replaced by a
// rename, never rewritten in place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../src/editor2/preview2/cutscenes/CutscenesCacher.h"
#include "cache_test_util.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "editor2/writer/media_asset_writer.h"
#include "mux_test_util.h"

namespace {

using namespace zvtest;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Beside(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
    if (e.path() != path) names.push_back(e.path().filename().string());
  return names;
}

struct Job {
  std::unique_ptr<cor::MediaAssetWriter> writer;
  std::shared_ptr<cor::MediaAssetWriterFrameInput> video;
};

TEST(AsideWriters, TwoWritersOfOnePathEachFinishWithTheirOwnFile) {
  const std::string dir = cachetest::MakeTempDir("aside_writers");
  const std::string path = dir + "/same.mp4";
  const Settings video = VideoSettings(AV_CODEC_ID_H264, 64, 48, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1});
  // Both open before either writes; the frames go to them in turn, the
  // first has 6 frames and finishes first, the second 10.
  Job jobs[2];
  for (Job& job : jobs) {
    job.writer = std::make_unique<cor::MediaAssetWriter>(path, "mp4", Settings{});
    job.video = std::make_shared<cor::MediaAssetWriterFrameInput>(video);
    job.writer->AddInput(job.video);
    ASSERT_EQ(job.writer->StartWriting(), nullptr);
  }
  const int frames[2] = {6, 10};
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 2; ++j) {
      if (i >= frames[j]) continue;
      auto f = PatternFrame(64, 48, AV_PIX_FMT_YUV420P, i);
      f->pts = i;
      ASSERT_EQ(jobs[j].video->AppendSample(cor::NewMediaSampleWithFrame(f)), nullptr);
    }
  ASSERT_EQ(jobs[0].writer->FinishWriting(), nullptr);
  EXPECT_EQ(FfprobeJson("-show_streams -count_frames", path)["streams"][0]["nb_read_frames"], "6");
  ASSERT_EQ(jobs[1].writer->FinishWriting(), nullptr);
  EXPECT_EQ(FfprobeJson("-show_streams -count_frames", path)["streams"][0]["nb_read_frames"], "10");
  EXPECT_TRUE(Beside(path).empty());
  // A third that is given up leaves the file as it was.
  const std::string before = ReadAll(path);
  {
    Job job;
    job.writer = std::make_unique<cor::MediaAssetWriter>(path, "mp4", Settings{});
    job.video = std::make_shared<cor::MediaAssetWriterFrameInput>(video);
    job.writer->AddInput(job.video);
    ASSERT_EQ(job.writer->StartWriting(), nullptr);
    auto f = PatternFrame(64, 48, AV_PIX_FMT_YUV420P, 0);
    f->pts = 0;
    ASSERT_EQ(job.video->AppendSample(cor::NewMediaSampleWithFrame(f)), nullptr);
    job.writer->DiscardWriting();
  }
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_TRUE(Beside(path).empty());
  fs::remove_all(dir);
}

// Two previews of one clip fill the same cut-scene cache file again and
// again (each its own encoder, frames of another size): every write
// succeeds, a reader only ever finds one of the two whole files, and nothing
// is left beside it.
TEST(AsideWriters, TwoPreviewsFillingOneCutSceneCacheEachWriteAWholeFile) {
  const std::string dir = cachetest::MakeTempDir("aside_cutscenes");
  const std::string path = dir + "/frame_0";
  const int sizes[2][2] = {{64, 48}, {320, 240}};
  std::atomic<int> failed{0}, running{2}, partial{0}, seen{0};
  std::vector<std::thread> previews;
  for (int w = 0; w < 2; ++w)
    previews.emplace_back([&, w] {
      for (int i = 0; i < 60; ++i) {
        cor::CutscenesEncoder encoder("mjpeg", false);
        auto f = PatternFrame(sizes[w][0], sizes[w][1], AV_PIX_FMT_YUV420P, i);
        f->pts = i;
        if (encoder.Encode(std::make_shared<cor::MediaSample>(f), path) || encoder.CloseEncoder()) ++failed;
      }
      --running;
    });
  while (running > 0) {
    const std::string bytes = ReadAll(path);
    if (bytes.empty()) continue;
    ++seen;
    cor::CutscenesFileHead head;
    if (!head.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) || !head.IsValid(bytes.size()) ||
        !((head.width == 64 && head.height == 48) || (head.width == 320 && head.height == 240)))
      ++partial;
  }
  for (auto& t : previews) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(partial, 0) << "of " << seen << " reads";
  const std::string last = ReadAll(path);
  cor::CutscenesFileHead head;
  EXPECT_TRUE(head.Parse(reinterpret_cast<const uint8_t*>(last.data()), last.size()) && head.IsValid(last.size()));
  EXPECT_TRUE(Beside(path).empty());
  fs::remove_all(dir);
}

// The older database stays as it was (a second name of it still reads the
// old bytes) and the new one takes its place whole.
TEST(AsideWriters, TheCutSceneDatabaseIsReplacedNotRewritten) {
  const std::string base = cachetest::MakeTempDir("aside_database");
  auto cacher = cor::CutscenesCacher::Instance(base);
  auto item = std::make_shared<cor::CacheItem>();
  item->uriGroup = {"clip.mp4"};
  item->srcStartTime = 0;
  item->srcEndTime = 1000;
  item->timebaseDen = 1000;
  cacher->AddItem(item);
  cacher->Save();
  const std::string database = cacher->GetDatabasePath();
  const std::string older = ReadAll(database);
  ASSERT_FALSE(older.empty());
  const std::string link = base + "/older-database.json";
  fs::create_hard_link(database, link);
  auto second = std::make_shared<cor::CacheItem>(*item);
  second->uriGroup = {"other.mp4"};
  cacher->AddItem(second);
  cacher->Save();
  EXPECT_EQ(ReadAll(link), older);
  EXPECT_NE(ReadAll(database), older);
  EXPECT_NE(ReadAll(database).find("other.mp4"), std::string::npos);
  for (const auto& e : fs::directory_iterator(fs::path(database).parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".writing"), std::string::npos) << e.path();
  fs::remove_all(base);
}

}  // namespace
