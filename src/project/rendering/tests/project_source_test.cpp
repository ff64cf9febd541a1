// The project source (item list, project times, the exporter's clips) and the
// render delegate base (frame-time record, 60 ms callback throttle, hooks).
// Files are made by synthcam (camera videos with their trailers) and ffmpeg
// (JPEGs); the items are the program's own, built by the source's builders.
#include <QFileInfo>
#include <QTemporaryDir>
#include <Source/Asset.h>
#include <Source/ImageAsset.h>
#include <Source/VideoAsset.h>
#include <av_toolbox/media_sample.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "project/project_items.h"
#include "project/rendering/project_source.h"
#include "project/rendering/render_delegate_base.h"

namespace atelier {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::occurrences;

// A photo item of the given length, without file or asset: the list and
// time arithmetic needs nothing more.
std::shared_ptr<ProjectItem> Item(int64_t durationMs) { return std::make_shared<SingleImageItem>(durationMs, 1.0f); }

// One source runs through the whole test, so the order of the blocks matters: the adds leave three
// items, removing the 500 ms one leaves 1000 + 2000 ms for the time look-ups, and it goes back in
// only before clear(). A new check that changes the list has to restore it, or every later number
// shifts.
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
  // Each row starts from the list the row before it left, so rows can't be reordered. They fix the
  // accepted positions as -1 and 0 up to the current count: with two items held, 2 appends and 3
  // is refused without touching the list. Adding a held item again answers true but neither moves
  // nor duplicates it.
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
  // The two look-ups differ at the edges. locate() counts an item's end as still inside it, so
  // 1000 is offset 1000 of the first item, while itemAtTime() already gives the second. Past the
  // total, at 3001, locate() finds nothing but itemAtTime() stays on the last item. Below zero it
  // is the reverse: locate() gives the first item with offset -1 and itemAtTime() gives null.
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
    // positionOf() undoes locate() wherever an item was found: 1500 becomes offset 500 in the item
    // that starts at 1000, and 1000 + 500 is 1500 again. The row for 3001 has no item to convert
    // back, so it is left out.
    if (c.item) {
      EXPECT_EQ(source->positionOf(at), c.t) << c.t;
    }
  }

  EXPECT_EQ(source->totalDuration(), 3000);
  EXPECT_EQ(source->startOffsetOf(first), 0);
  EXPECT_EQ(source->startOffsetOf(second), 1000);
  EXPECT_EQ(source->startOffsetOf(third), 3000) << "an item not held gives the total";
  // An index below zero counts as the start of the list, and the index equal to the count gives
  // the total, 1000 + 2000, which is where an appended item would begin.
  for (const auto& [index, offset] : std::vector<std::pair<int, int64_t>>{{-1, 0}, {0, 0}, {1, 1000}, {2, 3000}}) {
    EXPECT_EQ(source->startOffsetAt(index), offset) << index;
  }
  EXPECT_TRUE(source->contains(second));
  EXPECT_FALSE(source->contains(third));

  // Index look-ups out of range are empty, the time scales included.
  for (int bad : {-1, 2, 7}) {
    // With two items held, 2 is the first index past the end, the case an off-by-one error would
    // let through.
    EXPECT_EQ(source->assetAt(bad), nullptr) << bad;
    EXPECT_TRUE(source->filePathsAt(bad).empty()) << bad;
    EXPECT_TRUE(source->mediaSizesAt(bad).empty()) << bad;
    EXPECT_TRUE(source->timeScalesAt(bad).empty()) << bad;
    EXPECT_TRUE(source->exporterTimeScalesAt(bad).empty()) << bad;
  }
  EXPECT_EQ(source->backgroundMusic(), nullptr);

  source->addItem(third, -1);
  ASSERT_EQ(source->count(), 3);
  source->clear();
  EXPECT_EQ(source->count(), 0);
  // On an empty list even time 0, which normally belongs to the first item, must give null instead
  // of reading an element.
  EXPECT_EQ(source->locate(0).item, nullptr);
  EXPECT_EQ(source->itemAtTime(0), nullptr);
  EXPECT_EQ(source->assetAtTime(0), nullptr);
}

// Files on disk: two synthcam camera videos of different lengths and two
// ffmpeg JPEGs.
class ProjectSourceFiles : public ::testing::Test {
 protected:
  // Runs once for the fixture, so the tests share these files and must not change them. dir_ has
  // to be set first, because Path() reads it.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    bool ok = false;
    // The pairs hold the addresses of the static strings, so the assignment in the loop fills
    // video_ and longer_ themselves. The frame count also goes into the file name. At 30 fps, 3
    // and 6 frames are nominally 100 and 200 ms, which leaves room for the trim end of 80 and the
    // split at 40 used further down.
    for (const auto& [path, frames] : {std::pair{&video_, "3"}, std::pair{&longer_, "6"}}) {
      *path = Path(std::string("shot_") + frames + ".corv");
      atelier::testing::runTool({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", frames,
                                 "--fps", "30", "--corv", *path},
                                ok);
      ASSERT_TRUE(ok) << *path;
    }
    for (std::string* path : {&photo_, &photo2_}) {
      *path = Path(path == &photo_ ? "photo.jpg" : "photo_2.jpg");
      // The picture comes from ffmpeg's generated test source, so no input file is needed. Both
      // photos hold the same picture and are told apart by path alone.
      atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=512x256",
                                 "-frames:v", "1", *path},
                                ok);
      ASSERT_TRUE(ok) << *path;
    }
  }
  static void TearDownTestSuite() {
    // The metadata cache outlives the suite, so its entries go before the directory they describe.
    // Deleting the QTemporaryDir removes the files from disk, and the null pointer keeps a stale
    // directory from being used if the suite is set up again.
    MetadataCache::instance().clear();
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }
  // Goes through the same process-wide cache as the program. The tests compare the returned
  // pointer with an item's asset, so they also rely on one path giving one shared asset for as
  // long as the cache is not cleared. A file without metadata gives null.
  static std::shared_ptr<orxrender::Asset> AssetOf(const std::string& path) {
    const auto meta = MetadataCache::instance().getMetadata(QString::fromStdString(path), true);
    return meta ? meta->GetAsset() : nullptr;
  }
  // Builds a request for exactly one file, whose path also serves as the name. The photo cases
  // leave both times at 0.
  static PreviewFilePath Request(const std::string& path, int64_t startMs = 0, int64_t endMs = 0) {
    PreviewFilePath request;
    request.paths = QStringList{QString::fromStdString(path)};
    request.name = request.paths.first();
    request.startMs = startMs;
    request.endMs = endMs;
    return request;
  }
  // The file's size on disk less the trailer that the metadata reader finds.
  static int64_t MediaBytes(const std::string& path) {
    // The file source has to be open before the reader is opened on it. The trailer is expected to
    // be larger than zero, since otherwise the result would simply be the file size and the length
    // checks would prove little. A file of 1000 bytes with a trailer of 200 would give 800.
    extra_info::FileSource file(path);
    int64_t length = 0;
    EXPECT_EQ(file.Open(length), 0) << path;
    extra_info::IOTool reader(&file);
    EXPECT_EQ(reader.Open(), 0) << path;
    const int32_t trailer = reader.GetTrailerSize();
    EXPECT_GT(trailer, 0) << path;
    return static_cast<int64_t>(std::filesystem::file_size(path)) - trailer;
  }
  static int64_t DurationMs(const std::string& path) {
    const auto video = std::dynamic_pointer_cast<orxrender::VideoAsset>(AssetOf(path));
    // The asset's duration is in seconds and the cast cuts off any fraction of a millisecond, so
    // 0.0999 s gives 99. The tests compare item trims with this value exactly, so the rounding
    // here must match the items'. The -1 for a file that is no video fails the caller's check for
    // a positive duration.
    return video ? static_cast<int64_t>(video->GetDuration() * 1000) : -1;
  }

  static constexpr const char* kOffset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  // Static because the suite-wide set-up and tear-down are static and the files are made once for
  // all tests of the fixture.
  static QTemporaryDir* dir_;
  static std::string video_;
  static std::string longer_;
  static std::string photo_;
  static std::string photo2_;
};

QTemporaryDir* ProjectSourceFiles::dir_ = nullptr;
std::string ProjectSourceFiles::video_;
std::string ProjectSourceFiles::longer_;
std::string ProjectSourceFiles::photo_;
std::string ProjectSourceFiles::photo2_;

TEST_F(ProjectSourceFiles, BuildersPlaceTheRealItems) {
  const int64_t duration = DurationMs(video_);
  ASSERT_GT(duration, 0);
  // Passing a project decides the segment count in the cases below: the export form with one gives
  // the clip one segment, and with nullptr it gives none.
  const auto project = std::make_shared<ProjectSettings>();
  const QStringList group = {QString::fromStdString(photo_), QString::fromStdString(photo2_)};
  enum Kind { kVideo, kPhoto, kGroup };
  // Each builder on a source that holds one photo already: where the item
  // lands, its kind, trims, segment count and files.
  struct Case {
    const char* what;
    std::function<bool(ProjectSource&)> add;
    bool placed;
    // For a refused item, this and the expectations after it are placeholders: the loop moves on
    // before reading them.
    int index;
    Kind kind;
    int64_t trimStart, trimEnd;
    size_t segments;
    std::vector<std::string> files;
  };
  // The cases pin down how trims are limited. Start -5 with end 0 becomes 0 to the full duration,
  // so an end of 0 means the whole file; 20 to 80 is kept as given, for a clip of 60 ms; an end of
  // 99999 is cut back to the file's duration. Position 2 is refused because the source holds only
  // one item.
  const std::vector<Case> cases = {
      {"export form with a project, whole file",
       [&](ProjectSource& s) { return s.addVideoClip({video_}, project, -5, 0, -1); }, true, 1, kVideo, 0, duration,
       1, {video_}},
      {"export form without a project, in front",
       [&](ProjectSource& s) { return s.addVideoClip({video_, longer_}, nullptr, 20, 80, 0); }, true, 0, kVideo, 20,
       80, 0, {video_, longer_}},
      {"export form past the end of the list",
       [&](ProjectSource& s) { return s.addVideoClip({video_}, project, 0, 0, 2); }, false, -1, kVideo, 0, 0, 0, {}},
      {"preview request, end past the file",
       [&](ProjectSource& s) { return s.addVideoClip(Request(video_, 10, 99999), -1); }, true, 1, kVideo, 10,
       duration, 0, {video_}},
      {"single photo",
       [&](ProjectSource& s) { return s.addSingleImage(Request(photo_), 30000000, 1.0f, -1); }, true, 1, kPhoto, 0, 0,
       0, {photo_}},
      {"merged photo group, known by its first file",
       [&](ProjectSource& s) { return s.addVirtualImage(group, 30000000, 1.0f, 1); }, true, 1, kGroup, 0, 0, 0,
       {photo_}},
  };
  const auto photoAsset = AssetOf(photo_);
  ASSERT_NE(std::dynamic_pointer_cast<orxrender::ImageAsset>(photoAsset), nullptr);
  for (const Case& c : cases) {
    auto source = std::make_shared<ProjectSource>();
    // The item already held lasts 500 ms, so appending and inserting in front lead to different
    // indexes and start offsets.
    const auto held = Item(500);
    ASSERT_TRUE(source->addItem(held, -1));
    EXPECT_EQ(c.add(*source), c.placed) << c.what;
    if (!c.placed) {
      EXPECT_EQ(source->items(), std::vector<std::shared_ptr<ProjectItem>>{held}) << c.what;
      continue;
    }
    ASSERT_EQ(source->count(), 2) << c.what;
    // With exactly two items, 1 - index is the other slot: a clip placed at 1 leaves the held item
    // at 0, and the reverse. The count is asserted first because both look-ups depend on it.
    EXPECT_EQ(source->items()[1 - c.index], held) << c.what;
    const std::shared_ptr<ProjectItem> item = source->items()[c.index];
    switch (c.kind) {
      case kVideo:
        ASSERT_NE(std::dynamic_pointer_cast<VideoClipItem>(item), nullptr) << c.what;
        // A clip made from two files still takes its asset from the first one.
        EXPECT_EQ(item->asset(), AssetOf(video_)) << c.what;
        EXPECT_EQ(item->duration(), c.trimEnd - c.trimStart) << c.what;
        break;
      case kPhoto:
      case kGroup:
        ASSERT_NE(std::dynamic_pointer_cast<SingleImageItem>(item), nullptr) << c.what;
        // A merged group also passes the cast to SingleImageItem above, so only this second cast
        // separates it from a single photo.
        EXPECT_EQ(std::dynamic_pointer_cast<VirtualImageItem>(item) != nullptr, c.kind == kGroup) << c.what;
        EXPECT_EQ(item->asset(), photoAsset) << c.what;
        EXPECT_EQ(item->duration(), 30000000) << c.what;
        // The 30,000,000 ms handed to the builder come out as 30,000 frames, one for every 1,000
        // ms.
        EXPECT_EQ(item->frameCount(), 30000) << c.what;
        break;
    }
    EXPECT_EQ(item->trimStart(), c.trimStart) << c.what;
    EXPECT_EQ(item->trimEnd(), c.trimEnd) << c.what;
    EXPECT_EQ(item->segments().size(), c.segments) << c.what;
    EXPECT_EQ(source->filePathsAt(c.index), c.files) << c.what;
    // The second item starts where the first ends: at 500 when the held item is in front, at 60
    // when the 20 to 80 clip is.
    EXPECT_EQ(source->startOffsetAt(1), source->items()[0]->duration()) << c.what;
  }
}

TEST_F(ProjectSourceFiles, ExporterClipsFollowTheItems) {
  ASSERT_NE(std::dynamic_pointer_cast<orxrender::VideoAsset>(AssetOf(video_)), nullptr);
  const int64_t firstBytes = MediaBytes(video_);
  ASSERT_NE(firstBytes, MediaBytes(longer_)) << "the two files must tell their sizes apart";
  const auto project = std::make_shared<ProjectSettings>();

  // (what, the items added in order, the clip types, the media lengths).
  using Add = std::function<bool(ProjectSource&)>;
  // Two files in one call make one item, and later one clip, not two.
  const Add pair = [&](ProjectSource& s) { return s.addVideoClip({video_, longer_}, project, 0, 0, -1); };
  const Add photo = [&](ProjectSource& s) { return s.addSingleImage(Request(photo_), 30000000, 1.0f, -1); };
  // Both builders without files still answer true and put an item in the list. That is what lets
  // the cases below place an item without files between ordinary ones.
  const Add noFiles = [](ProjectSource& s) { return s.addVideoClip(std::vector<std::string>{}, nullptr, 0, 0, -1); };
  const Add noPaths = [](ProjectSource& s) { return s.addVideoClip(PreviewFilePath{}, -1); };
  struct ClipCase {
    const char* what;
    std::vector<Add> adds;
    std::vector<int32_t> types;
    std::vector<int64_t> lengths;
  };
  // Clip building stops at the first item without files instead of skipping it, so the photo after
  // it in the second case gives no clip. Image clips carry a media length of 0.
  const std::vector<ClipCase> cases = {
      {"video and photo", {pair, photo}, {cor::kExporterFileClip, cor::kExporterImageClip}, {firstBytes, 0}},
      {"the second item without files ends the list", {pair, noFiles, photo}, {cor::kExporterFileClip}, {firstBytes}},
      {"a request without paths ends it too", {photo, noPaths, pair}, {cor::kExporterImageClip}, {0}},
      {"a first item without files gives none", {noFiles, pair}, {}, {}},
  };
  for (const ClipCase& c : cases) {
    auto source = std::make_shared<ProjectSource>();
    for (const Add& add : c.adds) ASSERT_TRUE(add(*source)) << c.what;
    const auto clips = source->buildExporterClips();
    ASSERT_EQ(clips.size(), c.types.size()) << c.what;
    for (size_t i = 0; i < clips.size(); ++i) {
      EXPECT_EQ(clips[i]->GetType(), c.types[i]) << c.what << " " << i;
      // Image clips must pass this cast too, as the URL and length checks are shared by both
      // types.
      const auto file = std::dynamic_pointer_cast<cor::ExporterFileClip>(clips[i]);
      ASSERT_NE(file, nullptr) << c.what;
      // For the item of two videos the length is that of the first file alone; mediaSizesAt() is
      // the call that lists both.
      EXPECT_EQ(file->mediaDataLength, c.lengths[i]) << c.what << " " << i;
      // The clip's index can be used as the item's index because the list is cut short and never
      // filtered.
      EXPECT_EQ(file->urls, source->filePathsAt(static_cast<int>(i))) << c.what;
      EXPECT_EQ(file->sourceContext, nullptr);
    }
  }

  // The video's clip: its trim, and segments the owner's way round, (scale,
  // start, end), once the item's own segment is replaced by two.
  auto source = std::make_shared<ProjectSource>();
  ASSERT_TRUE(pair(*source));
  const int64_t duration = DurationMs(video_);
  ASSERT_EQ(source->timeScalesAt(0).size(), 1u) << "the project's one segment";
  // Here the fields run start, end, scale, so the second segment covers 40 to the end at scale
  // 4.0. The exporter's segments are compared as scale, start, end with whole milliseconds, which
  // would expose a conversion that copied the fields in order.
  source->items()[0]->setSegments(
      {cor::TimeScale{0.0, 40.0, 1.0, 30.0, false}, cor::TimeScale{40.0, static_cast<double>(duration), 4.0, 30.0, false}});
  const auto clip = std::dynamic_pointer_cast<cor::ExporterFileClip>(source->buildExporterClips().at(0));
  EXPECT_EQ(clip->start, 0);
  // The clip's end stays at the file's own duration although the second segment has a scale of
  // 4.0: the scaling is carried in the segments, not in the trim.
  EXPECT_EQ(clip->end, duration);
  EXPECT_EQ(clip->mediaDataLength, firstBytes);
  const std::vector<std::tuple<double, int64_t, int64_t>> expected = {{1.0, 0, 40}, {4.0, 40, duration}};
  ASSERT_EQ(clip->segments.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::make_tuple(clip->segments[i].timeScale, clip->segments[i].start, clip->segments[i].end), expected[i]);
  }
  const auto segments = source->exporterTimeScalesAt(0);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].timeScale, 4.0);
  // The item's segment was given 30.0 together with false, yet the exporter's side must show 0.0,
  // so the rate is not passed on as it stands.
  EXPECT_EQ(segments[1].repeatFps, 0.0) << "nothing repeated";
  EXPECT_EQ(source->assetAt(0), AssetOf(video_));
  EXPECT_EQ(source->assetAtTime(duration / 2), AssetOf(video_));
  EXPECT_EQ(source->mediaSizesAt(0), (std::vector<int64_t>{firstBytes, MediaBytes(longer_)}));
}

// A delegate with the base's behaviour only.
class PlainDelegate : public RenderDelegateBase {
 public:
  void OnFrameRendered() override {}
  void OnDiscardFrameRendered() override {}
  // These two read the base's own throttle time and callback list, which lets the tests check them
  // without adding anything to the base.
  int64_t lastTicks() const { return lastCallbackTicks_; }
  size_t callbackCount() const { return frameCallbacks_.size(); }
};

// The throttle's clock, moved by the test (100-ns ticks).
class DelegateClock : public ::testing::Test {
 protected:
  static constexpr int64_t kMs = 10000;
  void SetUp() override {
    // The clock belongs to the class, not to one delegate, and must be in place before a delegate
    // is constructed, because construction takes the first reading. The lambda holds this
    // fixture's pointer, so TearDown has to remove it before the fixture goes away.
    RenderDelegateBase::setTickClock([this] { return now_; });
  }
  void TearDown() override { RenderDelegateBase::setTickClock(nullptr); }

  // Builds a group whose samples have no frame behind them, only a sample time, which is enough
  // for the recording and the throttle. An empty list makes a group without samples, a different
  // case from having no group.
  static std::shared_ptr<cor::VideoSampleGroup> Group(std::vector<double> sampleTimes) {
    std::vector<std::shared_ptr<cor::MediaSample>> samples;
    for (double t : sampleTimes) {
      auto sample = std::make_shared<cor::MediaSample>(std::shared_ptr<AVFrame>());
      sample->GetMeta()->sampleTime = t;
      samples.push_back(sample);
    }
    return std::make_shared<cor::VideoSampleGroup>(samples, std::vector<std::shared_ptr<cor::MediaSample>>{});
  }

  // Starting far above zero makes a reading taken at construction distinguishable from a field
  // that was merely left at 0.
  int64_t now_ = 1000000 * kMs;
};

TEST_F(DelegateClock, CallbacksRunAtMostOnceEverySixtyMilliseconds) {
  PlainDelegate delegate;
  // Construction counts as the first run for the throttle, which is why a group arriving 59 ms
  // later is still held back.
  EXPECT_EQ(delegate.lastTicks(), now_);
  EXPECT_EQ(delegate.currentSampleTime(), 0);
  std::vector<int> order;
  delegate.AddFrameCallback([&] { order.push_back(1); });
  // Calling an empty std::function throws, so it has to be dropped when added and not when the
  // callbacks run.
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
    // A running total, not a count for this step.
    size_t runs;
  };
  // The recorded time is the first sample's, cut toward zero: 1234.9 gives 1234 with the 5.0
  // ignored, and -0.5 gives 0. It changes with every group, even when the callbacks are held back,
  // as at 130. The group without samples sets it back to 0 instead of keeping 2000. The interval
  // is measured from the last run, not the last group: 230 - 170 is 60 and does not run, 231 - 170
  // is 61 and does.
  const std::vector<Step> steps = {
      {59, {10.0}, 10, 0},        {100, {1234.9, 5.0}, 1234, 1}, {130, {2000.0}, 2000, 1},
      {170, {}, 0, 2},            {230, {-0.5}, 0, 2},           {231, {40.0}, 40, 3},
  };
  const int64_t start = now_;
  for (const Step& s : steps) {
    now_ = start + s.atMs * kMs;
    delegate.OnSequenceSourceChanged(nullptr, nullptr, Group(s.times));
    EXPECT_EQ(delegate.currentSampleTime(), s.recorded) << s.atMs;
    // Two callbacks are registered, so each run adds two entries.
    EXPECT_EQ(order.size(), 2 * s.runs) << s.atMs;
  }
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? 1 : 2) << "insertion order";

  // The source hands over no group at all when it has none.
  now_ += 100 * kMs;
  delegate.OnSequenceSourceChanged(nullptr, nullptr, nullptr);
  EXPECT_EQ(delegate.currentSampleTime(), 0);
  // The missing group counts for the throttle as well: it comes 100 ms after the run at 231,
  // making a fourth run of two callbacks.
  EXPECT_EQ(order.size(), 8u);
}

TEST(RenderDelegateBaseTest, CastsHooksAndScreenshotWarning) {
  PlainDelegate delegate;
  QObject* object = &delegate;
  EXPECT_EQ(qobject_cast<RenderDelegateBase*>(object), &delegate);
  // The listener is a second base next to QObject, so its address inside the object can differ.
  // The expected value is therefore a static_cast, which makes the same adjustment, and not the
  // object pointer itself.
  EXPECT_EQ(qobject_cast<orxrender::SequenceSourceListener*>(object),
            static_cast<orxrender::SequenceSourceListener*>(&delegate));
  EXPECT_NE(delegate.qt_metacast("atelier::RenderDelegateBase"), nullptr);
  EXPECT_NE(delegate.qt_metacast("orxrender::SequenceSourceListener"), nullptr);
  // A class name the delegate does not derive from must give null, which shows that the two
  // look-ups above really match names.
  EXPECT_EQ(delegate.qt_metacast("atelier::ProjectSource"), nullptr);
  EXPECT_EQ(delegate.parent(), nullptr);

  // The capture has to exist before the hooks are called, or their output would be missed.
  LogCapture log;
  // The base version only logs that it should be overridden and writes no picture. The two hook
  // calls together must produce that message exactly once.
  delegate.TakeScreenShot("/tmp/never_written.png");
  delegate.ApplyProjectView();
  const std::string& text = log.text();
  EXPECT_EQ(occurrences(text, "Please override this method in child class"), 1u) << text;
  EXPECT_NE(text.find(" W render_delegate_base.cpp:"), std::string::npos) << text;
  EXPECT_FALSE(QFileInfo::exists("/tmp/never_written.png"));
  // Neither hook may touch the callback list or the recorded frame time.
  EXPECT_EQ(delegate.callbackCount(), 0u);
  EXPECT_EQ(delegate.currentSampleTime(), 0);
}

}  // namespace
}  // namespace atelier
