// The frame sources on the render engine's GL fixture: a photo's texture
// against OpenCV's decoding of the file, the still image's frame-ready
// flag around Init, Update and Deinit, the placeholder of an undecodable
// picture, and the video sequence in both loader modes (push order, the
// listener and the callback on the render thread, the queue policy and the
// interrupt of a blocked push).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Gfx/GLFunctions.h"
#include "Source/ImageAssetSource.h"
#include "Source/SequenceSource.h"
#include "Source/tests/log_lines.h"
#include "Source/tests/trailer_fixtures.h"
#include "av_toolbox/media_sample.h"
#include "gl_program_fixture.h"
#include "texture_kit.h"

namespace orxrender_test {
namespace {

using namespace orxrender;

constexpr int64_t kNoNetworkId = -2147483648LL;

// The RGB pixels of a given-form media texture, first row first.
cv::Mat texturePixels(Oryol::Gfx* gfx, const MediaTexture& mt, int channels) {
  const uint32_t name = gfx->QueryResourceNativeInfo(mt.GetTexture()).Texture;
  const auto bytes = ReadTexture(name, GL_TEXTURE_2D, mt.GetWidth(), mt.GetHeight(), channels == 3 ? GL_RGB : GL_RGBA,
                                 GL_UNSIGNED_BYTE, channels);
  gfx->ResetStateCache();
  return cv::Mat(mt.GetHeight(), mt.GetWidth(), channels == 3 ? CV_8UC3 : CV_8UC4, const_cast<uint8_t*>(bytes.data()))
      .clone();
}

class ImageSourceTest : public GLProgramTest {
 protected:
  std::string writePhoto(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = TempPath(name);
    WriteBytes(path, bytes);
    paths.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& p : paths) std::remove(p.c_str());
    GLProgramTest::TearDown();
  }
  std::vector<std::string> paths;
};

TEST_F(ImageSourceTest, APngPhotosTextureIsTheDecodedFile) {
  cv::Mat bgr(24, 40, CV_8UC3);
  for (int r = 0; r < bgr.rows; r++) {
    for (int c = 0; c < bgr.cols; c++) bgr.at<cv::Vec3b>(r, c) = cv::Vec3b(uint8_t(c * 6), uint8_t(r * 10), 77);
  }
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", bgr, png));
  const std::string path = writePhoto("photo.png", png);
  ImageAssetSource source(path, kNoNetworkId);
  source.appContext = ctx;
  EXPECT_FALSE(source.HasNewFrame());
  source.Init();
  EXPECT_TRUE(source.HasNewFrame());
  source.Update();
  EXPECT_FALSE(source.HasNewFrame());
  const auto group = source.GetFrameGroup();
  ASSERT_TRUE(group);
  const auto textures = group->GetMediaTextures();
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_TRUE(textures[0]->GetFlipVertical());
  cv::Mat decoded = cv::imdecode(png, cv::IMREAD_COLOR), rgb;
  cv::cvtColor(decoded, rgb, cv::COLOR_BGR2RGB);
  const cv::Mat shown = texturePixels(gfx, *textures[0], 3);
  EXPECT_EQ(cv::norm(shown, rgb, cv::NORM_INF), 0.0);
  EXPECT_EQ(group->GetSampleGroup()->index, -1);
  // Init again keeps the picture; Deinit drops it.
  source.Init();
  EXPECT_FALSE(source.HasNewFrame());
  source.Deinit();
  EXPECT_FALSE(source.HasNewFrame());
  EXPECT_FALSE(source.GetFrameGroup());
}

TEST_F(ImageSourceTest, UndecodableBytesShowABlackPlaceholderWithOneErrorLine) {
  const std::string path = writePhoto("broken.jpg", std::vector<uint8_t>(300, 0x42));
  ImageAssetSource source(path, kNoNetworkId);
  source.appContext = ctx;
  source.Init();
  ASSERT_TRUE(source.HasNewFrame());
  LogLines log;
  source.Update();
  // One line of the source's own (the decoder says why before it).
  std::vector<std::string> own;
  for (const std::string& line : Only(log.Take(), 'E')) {
    if (line.rfind("E failed update image to texture: ", 0) == 0) own.push_back(line);
  }
  EXPECT_EQ(own, std::vector<std::string>{"E failed update image to texture: " + path});
  const auto group = source.GetFrameGroup();
  ASSERT_TRUE(group);
  const auto textures = group->GetMediaTextures();
  ASSERT_EQ(textures.size(), 1u);
  ASSERT_EQ(textures[0]->GetWidth(), 32);
  ASSERT_EQ(textures[0]->GetHeight(), 32);
  const cv::Mat shown = texturePixels(gfx, *textures[0], 3);
  EXPECT_EQ(cv::countNonZero(shown.reshape(1)), 0);
}

// A picture that decodes but cannot become a texture (wider than the
// driver's largest texture) shows the placeholder too, instead of stopping.
TEST_F(ImageSourceTest, APictureWiderThanTheLargestTextureShowsThePlaceholder) {
  const int side = gfx->QueryCapability(0) + 1;
  const cv::Mat wide(1, side, CV_8UC3, cv::Scalar(10, 200, 30));
  std::vector<uint8_t> png;
  ASSERT_TRUE(cv::imencode(".png", wide, png));
  const std::string path = writePhoto("wide.png", png);
  ImageAssetSource source(path, kNoNetworkId);
  source.appContext = ctx;
  source.Init();
  LogLines log;
  source.Update();
  const auto errors = Only(log.Take(), 'E');
  // The upload's own line, then the source's.
  EXPECT_EQ(errors, (std::vector<std::string>{"E failed to create texture of " + std::to_string(side) + "x1",
                                              "E failed update image to texture: " + path}));
  const auto group = source.GetFrameGroup();
  ASSERT_TRUE(group);
  const auto textures = group->GetMediaTextures();
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0]->GetWidth(), 32);
  EXPECT_EQ(cv::countNonZero(texturePixels(gfx, *textures[0], 3).reshape(1)), 0);
  // The frame the group carries is the placeholder as well.
  EXPECT_EQ(group->GetSampleGroup()->samples[0]->GetFrame()->width, 32);
}

TEST_F(ImageSourceTest, AMissingFileLeavesNoPendingPicture) {
  ImageAssetSource source(TempPath("missing.png"), kNoNetworkId);
  source.appContext = ctx;
  source.Init();
  EXPECT_FALSE(source.HasNewFrame());
  source.Update();
  EXPECT_FALSE(source.GetFrameGroup());
}

using SourceDeathTest = GLProgramTest;

TEST_F(SourceDeathTest, GfxWithoutAnAppContextStops) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        SequenceSource source(false);
        source.gfx();
      },
      "this->appContext");
}

// Records what the listener or the callback is told, and on which thread.
struct Change {
  std::shared_ptr<cor::VideoSampleGroup> previous, current;
  std::thread::id thread;
};

class Recorder : public SequenceSourceListener {
 public:
  void OnSequenceSourceChanged(SequenceSource*, const std::shared_ptr<cor::VideoSampleGroup>& previous,
                               const std::shared_ptr<cor::VideoSampleGroup>& current) override {
    changes.push_back({previous, current, std::this_thread::get_id()});
  }
  std::vector<Change> changes;
};

class SequenceSourceTest : public GLProgramTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    GLProgramTest::SetUp();
    source = std::make_unique<SequenceSource>(GetParam());
    source->appContext = ctx;
  }
  void TearDown() override {
    source->Deinit();
    source.reset();
    GLProgramTest::TearDown();
  }
  static std::shared_ptr<cor::VideoSampleGroup> groupOf(int index) {
    auto sample = SampleOf(TestsrcFrame("rgba", 32, 16, 64, index));
    return std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{sample},
                                                   std::vector<std::shared_ptr<cor::MediaSample>>{});
  }
  // Waits for the next loaded group and takes it.
  void next() {
    while (!source->HasNewFrame()) std::this_thread::yield();
    source->Update();
  }
  std::unique_ptr<SequenceSource> source;
};

TEST_P(SequenceSourceTest, PushedGroupsComeOutInOrderAndAreReportedOnTheRenderThread) {
  Recorder listener;
  std::vector<Change> callbackChanges;
  source->SetListener(&listener);
  source->Init();
  std::vector<std::shared_ptr<cor::VideoSampleGroup>> pushed;
  for (int round = 0; round < 2; round++) {
    // Round 0 tells the listener; round 1 the callback, which takes its place.
    if (round == 1) {
      source->SetChangedCallback([&](SequenceSource*, const std::shared_ptr<cor::VideoSampleGroup>& previous,
                                     const std::shared_ptr<cor::VideoSampleGroup>& current) {
        callbackChanges.push_back({previous, current, std::this_thread::get_id()});
      });
    }
    for (int i = 0; i < 2; i++) {
      pushed.push_back(groupOf(int(pushed.size())));
      source->PushFrameGroup(pushed.back());
    }
    for (int i = 0; i < 2; i++) {
      next();
      ASSERT_TRUE(source->GetFrameGroup());
      EXPECT_EQ(source->GetFrameGroup()->GetSampleGroup(), pushed[size_t(round * 2 + i)]);
    }
  }
  ASSERT_EQ(listener.changes.size(), 2u);
  ASSERT_EQ(callbackChanges.size(), 2u);
  std::vector<Change> all = listener.changes;
  all.insert(all.end(), callbackChanges.begin(), callbackChanges.end());
  for (size_t i = 0; i < all.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(all[i].previous, i == 0 ? nullptr : pushed[i - 1]);
    EXPECT_EQ(all[i].current, pushed[i]);
    EXPECT_EQ(all[i].thread, std::this_thread::get_id());
  }
}

TEST_P(SequenceSourceTest, ThePolicyReachesTheVideoTextureAndInterruptFreesABlockedPush) {
  source->SetQueueFullPolicy(1);
  EXPECT_EQ(source->GetVideoTexture().GetQueueFullPolicy(), 1);
  source->GetVideoTexture().SetQueueFullPolicy(0);
  source->Init();  // copies the source's policy again
  EXPECT_EQ(source->GetVideoTexture().GetQueueFullPolicy(), 1);
  // Hold the loader so that the queue stays full.
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  source->SetLoadedCallback([&](const std::shared_ptr<MediaTextureGroup>&) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return open; });
  });
  for (int i = 0; i < 2; i++) source->PushFrameGroup(groupOf(i));  // the queue's capacity
  std::atomic<bool> started{false}, returned{false};
  std::thread pusher([&] {
    started = true;
    for (int i = 2; i < 6; i++) source->PushFrameGroup(groupOf(i));  // blocks on the full queue
    returned = true;
  });
  while (!started) std::this_thread::yield();
  EXPECT_FALSE(returned);
  source->Interrupt();
  pusher.join();
  EXPECT_TRUE(returned);
  {
    std::lock_guard<std::mutex> lock(m);
    open = true;
  }
  cv.notify_all();
  // The loader leaves the callback (and m and cv) before they go.
  source->Deinit();
}

INSTANTIATE_TEST_SUITE_P(Modes, SequenceSourceTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Async" : "Sync"; });

}  // namespace
}  // namespace orxrender_test
