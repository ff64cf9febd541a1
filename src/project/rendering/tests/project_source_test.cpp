// The project source (item list, project times, the exporter's clips) and the
// render delegate base (frame-time record, 60 ms callback throttle, hooks).
// Files are made by synthcam (a camera video with its trailer) and ffmpeg (a
// JPEG); the items' assets come from the metadata cache, as the items take
// them.
#include <QFileInfo>
#include <QTemporaryDir>
#include <Source/Asset.h>
#include <Source/ImageAsset.h>
#include <Source/VideoAsset.h>
#include <av_toolbox/media_sample.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "project/project_item.h"
#include "project/rendering/project_source.h"
#include "project/rendering/render_delegate_base.h"

namespace atelier {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::occurrences;

// An item with fixed answers, for the list and time arithmetic.
class FixedItem : public ProjectItem {
 public:
  explicit FixedItem(int64_t durationMs, std::vector<std::string> paths = {},
                     std::shared_ptr<orxrender::Asset> asset = nullptr, std::vector<int64_t> sizes = {})
      : duration_(durationMs), paths_(std::move(paths)), asset_(std::move(asset)), sizes_(std::move(sizes)) {}

  int64_t duration() const override { return duration_; }
  std::vector<std::string> filePaths() const override { return paths_; }
  std::vector<int64_t> dataSizes() const override { return sizes_; }
  int64_t trimStart() const override { return trimStart_; }
  int64_t trimEnd() const override { return trimEnd_; }
  std::shared_ptr<orxrender::Asset> asset() const override { return asset_; }

  void setTrim(int64_t start, int64_t end) {
    trimStart_ = start;
    trimEnd_ = end;
  }
  void setScales(std::vector<cor::TimeScale> scales) { segments_ = std::move(scales); }

 private:
  int64_t duration_;
  std::vector<std::string> paths_;
  std::shared_ptr<orxrender::Asset> asset_;
  std::vector<int64_t> sizes_;
  int64_t trimStart_ = 0;
  int64_t trimEnd_ = 0;
};

std::shared_ptr<FixedItem> Item(int64_t durationMs) { return std::make_shared<FixedItem>(durationMs); }

TEST(ProjectSourceTest, ListOperationsAndProjectTimes) {
  const auto first = Item(1000);
  const auto second = Item(2000);
  const auto third = Item(500);
  auto source = std::make_shared<ProjectSource>();
  EXPECT_EQ(source->parent(), nullptr);

  // addItem on a growing list: the item, the position, the answer and the
  // list afterwards.
  struct AddCase {
    const char* what;
    std::shared_ptr<ProjectItem> item;
    int position;
    bool placed;
    std::vector<std::shared_ptr<ProjectItem>> after;
  };
  const std::vector<AddCase> adds = {
      {"into an empty list", first, 0, true, {first}},
      {"-1 appends", second, -1, true, {first, second}},
      {"an item already held", first, 1, true, {first, second}},
      {"position 3 of two", third, 3, false, {first, second}},
      {"position 2 of two appends", third, 2, true, {first, second, third}},
  };
  for (const AddCase& c : adds) {
    EXPECT_EQ(source->addItem(c.item, c.position), c.placed) << c.what;
    EXPECT_EQ(source->items(), c.after) << c.what;
  }
  source->removeItem(third);
  ASSERT_EQ(source->items(), (std::vector<std::shared_ptr<ProjectItem>>{first, second}));

  // Items of 1000 and 2000 ms: project times to (item, offset, index).
  struct LocateCase {
    int64_t t;
    std::shared_ptr<ProjectItem> item;
    int64_t offset;
    int32_t index;
    std::shared_ptr<ProjectItem> atTime;
  };
  const std::vector<LocateCase> locates = {
      {0, first, 0, 0, first},
      {999, first, 999, 0, first},
      {1000, first, 1000, 0, second},
      {1500, second, 500, 1, second},
      {3000, second, 2000, 1, second},
      {3001, nullptr, 0, 0, second},
      {-1, first, -1, 0, nullptr},
  };
  for (const LocateCase& c : locates) {
    const ProjectSource::ItemLocation at = source->locate(c.t);
    EXPECT_EQ(at.item, c.item) << c.t;
    EXPECT_EQ(at.offsetMs, c.offset) << c.t;
    EXPECT_EQ(at.index, c.index) << c.t;
    EXPECT_EQ(source->itemAtTime(c.t), c.atTime) << c.t;
    if (c.item) {
      EXPECT_EQ(source->positionOf(at), c.t) << c.t;
    }
  }

  EXPECT_EQ(source->totalDuration(), 3000);
  EXPECT_EQ(source->startOffsetOf(first), 0);
  EXPECT_EQ(source->startOffsetOf(second), 1000);
  EXPECT_EQ(source->startOffsetOf(third), 3000) << "an item not held gives the total";
  for (const auto& [index, offset] : std::vector<std::pair<int, int64_t>>{{-1, 0}, {0, 0}, {1, 1000}, {2, 3000}}) {
    EXPECT_EQ(source->startOffsetAt(index), offset) << index;
  }
  EXPECT_TRUE(source->contains(second));
  EXPECT_FALSE(source->contains(third));

  // Index look-ups out of range are empty, the time scales included.
  second->setScales({cor::TimeScale{0.0, 2000.0, 2.0, 30.0, false}});
  for (int bad : {-1, 2, 7}) {
    EXPECT_EQ(source->assetAt(bad), nullptr) << bad;
    EXPECT_TRUE(source->filePathsAt(bad).empty()) << bad;
    EXPECT_TRUE(source->mediaSizesAt(bad).empty()) << bad;
    EXPECT_TRUE(source->timeScalesAt(bad).empty()) << bad;
    EXPECT_TRUE(source->exporterTimeScalesAt(bad).empty()) << bad;
  }
  ASSERT_EQ(source->timeScalesAt(1).size(), 1u);
  EXPECT_EQ(source->timeScalesAt(1)[0].factor, 2.0);
  EXPECT_EQ(source->backgroundMusic(), nullptr);

  source->addItem(third, -1);
  ASSERT_EQ(source->count(), 3);
  source->clear();
  EXPECT_EQ(source->count(), 0);
  EXPECT_EQ(source->locate(0).item, nullptr);
  EXPECT_EQ(source->itemAtTime(0), nullptr);
  EXPECT_EQ(source->assetAtTime(0), nullptr);
}

// Files on disk: a synthcam camera video and an ffmpeg JPEG.
class ProjectSourceFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    video_ = Path("shot.corv");
    bool ok = false;
    atelier::testing::runTool({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", "3",
                               "--fps", "30", "--corv", video_},
                              ok);
    ASSERT_TRUE(ok);
    photo_ = Path("photo.jpg");
    atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=512x256", "-frames:v",
                               "1", photo_},
                              ok);
    ASSERT_TRUE(ok);
  }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }
  static std::shared_ptr<orxrender::Asset> AssetOf(const std::string& path) {
    const auto meta = MetadataCache::instance().getMetadata(QString::fromStdString(path), true);
    return meta ? meta->GetAsset() : nullptr;
  }

  static constexpr const char* kOffset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  static QTemporaryDir* dir_;
  static std::string video_;
  static std::string photo_;
};

QTemporaryDir* ProjectSourceFiles::dir_ = nullptr;
std::string ProjectSourceFiles::video_;
std::string ProjectSourceFiles::photo_;

TEST_F(ProjectSourceFiles, ExporterClipsFollowTheItems) {
  const auto videoAsset = AssetOf(video_);
  const auto photoAsset = AssetOf(photo_);
  ASSERT_NE(std::dynamic_pointer_cast<orxrender::VideoAsset>(videoAsset), nullptr);
  ASSERT_NE(std::dynamic_pointer_cast<orxrender::ImageAsset>(photoAsset), nullptr);
  const int64_t videoBytes = QFileInfo(QString::fromStdString(video_)).size();

  const auto video = std::make_shared<FixedItem>(100, std::vector<std::string>{video_, video_}, videoAsset,
                                                 std::vector<int64_t>{videoBytes - 528, videoBytes});
  video->setTrim(0, 100);
  // Two segments covering the trim, in the player's (start, end, factor) form.
  video->setScales({cor::TimeScale{0.0, 40.0, 1.0, 30.0, false}, cor::TimeScale{40.0, 100.0, 4.0, 30.0, false}});
  const auto photo = std::make_shared<FixedItem>(30000000, std::vector<std::string>{photo_}, photoAsset,
                                                 std::vector<int64_t>{});
  const auto empty = Item(500);
  const auto after = std::make_shared<FixedItem>(100, std::vector<std::string>{video_}, videoAsset);

  struct ClipCase {
    const char* what;
    std::vector<std::shared_ptr<ProjectItem>> items;
    std::vector<int32_t> types;
    std::vector<int64_t> lengths;
  };
  const std::vector<ClipCase> cases = {
      {"video and photo", {video, photo}, {cor::kExporterFileClip, cor::kExporterImageClip}, {videoBytes - 528, 0}},
      {"the second item without files ends the list", {video, empty, after}, {cor::kExporterFileClip}, {videoBytes - 528}},
      {"a first item without files gives none", {empty, video}, {}, {}},
  };
  for (const ClipCase& c : cases) {
    auto source = std::make_shared<ProjectSource>();
    for (const auto& item : c.items) ASSERT_TRUE(source->addItem(item, -1));
    const auto clips = source->buildExporterClips();
    ASSERT_EQ(clips.size(), c.types.size()) << c.what;
    for (size_t i = 0; i < clips.size(); ++i) {
      EXPECT_EQ(clips[i]->GetType(), c.types[i]) << c.what << " " << i;
      const auto file = std::dynamic_pointer_cast<cor::ExporterFileClip>(clips[i]);
      ASSERT_NE(file, nullptr) << c.what;
      EXPECT_EQ(file->mediaDataLength, c.lengths[i]) << c.what << " " << i;
      EXPECT_EQ(file->urls, c.items[i]->filePaths()) << c.what;
      EXPECT_EQ(file->sourceContext, nullptr);
    }
  }

  // The video's clip: its trim and its segments as (scale, start, end).
  auto source = std::make_shared<ProjectSource>();
  source->addItem(video, -1);
  const auto clip = std::dynamic_pointer_cast<cor::ExporterFileClip>(source->buildExporterClips().at(0));
  EXPECT_EQ(clip->start, 0);
  EXPECT_EQ(clip->end, 100);
  const std::vector<std::tuple<double, int64_t, int64_t>> expected = {{1.0, 0, 40}, {4.0, 40, 100}};
  ASSERT_EQ(clip->segments.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::make_tuple(clip->segments[i].timeScale, clip->segments[i].start, clip->segments[i].end), expected[i]);
  }
  const auto segments = source->exporterTimeScalesAt(0);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].timeScale, 4.0);
  EXPECT_EQ(segments[1].repeatFps, 0.0) << "nothing repeated";
  EXPECT_EQ(source->assetAt(0), videoAsset);
  EXPECT_EQ(source->assetAtTime(50), videoAsset);
  EXPECT_EQ(source->mediaSizesAt(0), (std::vector<int64_t>{videoBytes - 528, videoBytes}));
}

// A delegate with the base's behaviour only.
class PlainDelegate : public RenderDelegateBase {
 public:
  void OnFrameRendered() override {}
  void OnDiscardFrameRendered() override {}
  int64_t lastTicks() const { return lastCallbackTicks_; }
  size_t callbackCount() const { return frameCallbacks_.size(); }
};

// The throttle's clock, moved by the test (100-ns ticks).
class DelegateClock : public ::testing::Test {
 protected:
  static constexpr int64_t kMs = 10000;
  void SetUp() override {
    RenderDelegateBase::setTickClock([this] { return now_; });
  }
  void TearDown() override { RenderDelegateBase::setTickClock(nullptr); }

  static std::shared_ptr<cor::VideoSampleGroup> Group(std::vector<double> sampleTimes) {
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    for (double t : sampleTimes) {
      auto sample = std::make_shared<cor::MediaSample>(std::shared_ptr<AVFrame>());
      sample->GetMeta()->sampleTime = t;
      samples.push_back(sample);
    }
    return std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
  }

  int64_t now_ = 1000000 * kMs;
};

TEST_F(DelegateClock, CallbacksRunAtMostOnceEverySixtyMilliseconds) {
  PlainDelegate delegate;
  EXPECT_EQ(delegate.lastTicks(), now_);
  EXPECT_EQ(delegate.currentSampleTime(), 0);
  std::vector<int> order;
  delegate.AddFrameCallback([&] { order.push_back(1); });
  delegate.AddFrameCallback(std::function<void()>());
  delegate.AddFrameCallback([&] { order.push_back(2); });
  EXPECT_EQ(delegate.callbackCount(), 2u) << "an empty callback is not added";

  // (ms after construction, sample times of the group, recorded time, runs
  // so far): the first group within 60 ms does not run them; at 100 ms they
  // run; 30 ms later not; 70 ms after that run they do (the group without
  // samples counts too); exactly 60 ms after is not more than 60 ms.
  struct Step {
    int64_t atMs;
    std::vector<double> times;
    int64_t recorded;
    size_t runs;
  };
  const std::vector<Step> steps = {
      {59, {10.0}, 10, 0},        {100, {1234.9, 5.0}, 1234, 1}, {130, {2000.0}, 2000, 1},
      {170, {}, 0, 2},            {230, {-0.5}, 0, 2},           {231, {40.0}, 40, 3},
  };
  const int64_t start = now_;
  for (const Step& s : steps) {
    now_ = start + s.atMs * kMs;
    delegate.OnSequenceSourceChanged(nullptr, nullptr, Group(s.times));
    EXPECT_EQ(delegate.currentSampleTime(), s.recorded) << s.atMs;
    EXPECT_EQ(order.size(), 2 * s.runs) << s.atMs;
  }
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? 1 : 2) << "insertion order";

  // The source hands over no group at all when it has none.
  now_ += 100 * kMs;
  delegate.OnSequenceSourceChanged(nullptr, nullptr, nullptr);
  EXPECT_EQ(delegate.currentSampleTime(), 0);
  EXPECT_EQ(order.size(), 8u);
}

TEST(RenderDelegateBaseTest, CastsHooksAndScreenshotWarning) {
  PlainDelegate delegate;
  QObject* object = &delegate;
  EXPECT_EQ(qobject_cast<RenderDelegateBase*>(object), &delegate);
  EXPECT_EQ(qobject_cast<orxrender::SequenceSourceListener*>(object),
            static_cast<orxrender::SequenceSourceListener*>(&delegate));
  EXPECT_NE(delegate.qt_metacast("atelier::RenderDelegateBase"), nullptr);
  EXPECT_NE(delegate.qt_metacast("orxrender::SequenceSourceListener"), nullptr);
  EXPECT_EQ(delegate.qt_metacast("atelier::ProjectSource"), nullptr);
  EXPECT_EQ(delegate.parent(), nullptr);

  LogCapture log;
  delegate.TakeScreenShot("/tmp/never_written.png");
  delegate.ApplyProjectView();
  const std::string& text = log.text();
  EXPECT_EQ(occurrences(text, "Please override this method in child class"), 1u) << text;
  EXPECT_NE(text.find(" W render_delegate_base.cpp:"), std::string::npos) << text;
  EXPECT_FALSE(QFileInfo::exists("/tmp/never_written.png"));
  EXPECT_EQ(delegate.callbackCount(), 0u);
  EXPECT_EQ(delegate.currentSampleTime(), 0);
}

}  // namespace
}  // namespace atelier
