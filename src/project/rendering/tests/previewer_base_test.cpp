// The previewer base without a renderer: the player's options, the track
// configurations of the project's first item (a synthcam camera video and an
// ffmpeg JPEG, through the items of the project), the audio-denoise weights
// from the current project, and the forwarding calls without a player.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "player/ClipConfig.h"
#include "player/RenderTrack.h"
#include "project/project_items.h"
#include "project/rendering/previewer_base.h"
#include "project/rendering/project_source.h"
#include "sample_writer.h"

// Checks what a previewer makes of the current footage: the tests build a project source, usually
// through SourceOf, give it to an ItemPreviewer, call CreateMediaClips, and compare the tracks and
// the audioChanged signals with what they expect. The scratch folder and its two media files are
// made once and shared by the suite, while the current preview and the source groups live in the
// application and outlast a previewer. SourceOf replaces the current preview, so a test that needs
// another preview kind sets it after SourceOf and before CreateMediaClips.
QApplication* atelier::testing::createTestApplication(int& argc, char** argv) {
  return new atelier::AtelierApplication(argc, argv);
}

namespace atelier {
namespace {

// The subclass contract at its least: no renderer, the player made on the
// caller's thread, the item's own time scales.
class ItemPreviewer : public PreviewerBase {
 public:
  using PreviewerBase::PreviewerBase;
  void InitRender() override {}
  void Prepare() override { CreatePlayer(); }
  // Reads item 0 alone, which is enough because SourceOf puts exactly one item in its source.
  std::vector<cor::TimeScale> GetTimeScales() override { return project()->timeScalesAt(0); }
};

class PreviewerBaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    ASSERT_TRUE(dir_->isValid());
    video_ = Path("shot.corv");
    bool ok = false;
    // Six frames at 30 fps last 6 / 30 s = 200 ms, the clip end and duration that the video test
    // expects. Changing either number here means changing those checks.
    atelier::testing::runTool({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", "6",
                               "--fps", "30", "--corv", video_},
                              ok);
    ASSERT_TRUE(ok);
    photo_ = Path("photo.jpg");
    // The test pattern has no end of its own, so "-frames:v 1" is what stops ffmpeg after a single
    // picture.
    atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=512x256",
                               "-frames:v", "1", photo_},
                              ok);
    ASSERT_TRUE(ok);
  }
  static void TearDownTestSuite() {
    // The metadata cache is emptied while the files still exist; deleting dir_ then removes the
    // folder with everything in it.
    MetadataCache::instance().clear();
    delete dir_;
    dir_ = nullptr;
  }
  // The application outlives each test, so without this reset the next one would start with the
  // previous test's file as its footage.
  void TearDown() override { AtelierApplication::instance()->setCurrentPreview(PreviewFilePath()); }

  // Only joins the name to the scratch folder, without creating a file. It needs dir_, so it works
  // between SetUpTestSuite and TearDownTestSuite.
  static std::string Path(const std::string& name) { return dir_->filePath(QString::fromStdString(name)).toStdString(); }
  // The path serves as both the single entry and the name, and SourceOf uses that name as the key
  // of the source group. The preview kind keeps its default.
  static PreviewFilePath Request(const std::string& path) {
    PreviewFilePath request;
    request.paths = QStringList{QString::fromStdString(path)};
    request.name = request.paths.first();
    return request;
  }
  // A project source of one item for the file, previewed as the current
  // footage; its project registered with the application when asked.
  static std::shared_ptr<ProjectSource> SourceOf(const std::string& path, bool video,
                                                 std::shared_ptr<ProjectSettings> project = nullptr) {
    const PreviewFilePath request = Request(path);
    // A group already registered under this name is kept, so a second call with a different
    // project would not replace the first one. Callers that want other settings must change the
    // project they registered.
    if (project && !AtelierApplication::instance()->sourceGroupManager()->getSourceGroup(request.name)) {
      auto group = std::make_shared<SourceGroup>();
      group->addPath(request.name);
      group->setProjectSettings(project);
      AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(request.name, group);
    }
    AtelierApplication::instance()->setCurrentPreview(request);
    auto source = std::make_shared<ProjectSource>();
    std::shared_ptr<ProjectItem> item;
    if (video) {
      item = std::make_shared<VideoClipItem>(request);
    } else {
      item = std::make_shared<SingleImageItem>(request, 3000, 30.0f);
    }
    source->addItem(item, -1);
    return source;
  }

  static constexpr const char* kOffset =
      "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_528";
  // Held by pointer so that the folder's life runs from suite setup to suite teardown, not until
  // static destruction.
  static QTemporaryDir* dir_;
  static std::string video_;
  static std::string photo_;
};

QTemporaryDir* PreviewerBaseTest::dir_ = nullptr;
std::string PreviewerBaseTest::video_;
std::string PreviewerBaseTest::photo_;

TEST_F(PreviewerBaseTest, NoItemsGiveNoTracksButThePlayerIsMade) {
  auto previewer = std::make_shared<ItemPreviewer>(std::make_shared<ProjectSource>(), nullptr);
  atelier::testing::LogCapture log;
  EXPECT_TRUE(previewer->CreateMediaClips().empty());
  EXPECT_EQ(atelier::testing::occurrences(log.text(), "There isn't any items in project source. Render track will be empty!"), 1);

  // Without a player the queries answer false and 0 and the calls do nothing.
  EXPECT_FALSE(previewer->IsPlaying());
  EXPECT_EQ(previewer->GetVolume(), 0.0);
  EXPECT_EQ(previewer->GetCurrentTime(), 0.0);
  previewer->StepBack(1);
  previewer->SeekToSourceTime(100);
  previewer->Stop();

  previewer->Prepare();
  ASSERT_NE(previewer->player(), nullptr);
  // The machine has no CUDA device: the context option is never set.
  const auto options = previewer->PlayerOptions();
  // With the three lookups below, this size shows that the options hold nothing else.
  ASSERT_EQ(options.size(), 3u);
  EXPECT_TRUE(cor::any_cast<bool>(options.at(PreviewerBase::kOptionHardwareDecoding)));
  EXPECT_EQ(cor::any_cast<int>(options.at(PreviewerBase::kOptionFixed3)), 0);
  EXPECT_TRUE(cor::any_cast<bool>(options.at(PreviewerBase::kOptionFixed7)));
  EXPECT_EQ(options.count(PreviewerBase::kOptionCudaContext), 0u);
  // The same query gave 0.0 before Prepare, so 1.0 comes from the player, even though the source
  // is empty.
  EXPECT_EQ(previewer->GetVolume(), 1.0);
  previewer->Stop();
  EXPECT_EQ(previewer->player(), nullptr);
}

TEST_F(PreviewerBaseTest, VideoClipCarriesItsAudioAndTheProjectDenoiseWeights) {
  struct Case {
    int denoiseType;  // -1: no project
    bool denoise;
    // weight1 is compared with the clip's denoiseBgmWeight, weight2 with its denoiseVoiceWeight.
    float weight1, weight2;
  };
  // The case without a project has to come first, because the group registered by the later ones
  // is not removed here. Types 0 and 2 share the weights 0.1 and 5.0 and differ only in the
  // denoise flag, so both flag and weights are checked.
  const std::vector<Case> cases = {
      {-1, false, 0.1f, 5.0f}, {0, false, 0.1f, 5.0f}, {1, true, 0.9f, 2.0f}, {2, true, 0.1f, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.denoiseType);
    // One project for the footage, registered on first use and changed after.
    static const auto project = std::make_shared<ProjectSettings>();
    auto previewer = std::make_shared<ItemPreviewer>(SourceOf(video_, true, c.denoiseType >= 0 ? project : nullptr),
                                                     nullptr);
    // Set after the previewer is built but before CreateMediaClips, so the test also shows that
    // the type is read when the clips are made.
    if (c.denoiseType >= 0) project->stitchingPrefs()->denoise_type = c.denoiseType;
    ASSERT_EQ(AtelierApplication::instance()->currentProjectSettings(), c.denoiseType >= 0 ? project : nullptr);
    // A spy records only what is emitted after its creation, so it must exist before
    // CreateMediaClips.
    QSignalSpy audio(previewer.get(), &PreviewerBase::audioChanged);
    const auto tracks = previewer->CreateMediaClips();
    // synthcam's camera video has an AAC track: video and audio tracks.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[1]->type, cor::AVType::AUDIO);
    ASSERT_EQ(tracks[0]->clips.size(), 1u);
    const auto clip = std::dynamic_pointer_cast<cor::FileClipConfig>(tracks[0]->clips[0]);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->urls, std::vector<std::string>{video_});
    EXPECT_TRUE(clip->hasAudio);
    EXPECT_EQ(clip->startTimeMsInSrc, 0.0);
    EXPECT_NEAR(clip->endTimeMsInSrc, 200.0, 1.0);
    EXPECT_NEAR(clip->totalSrcDuration, 200.0, 1.0);
    EXPECT_EQ(clip->mediaSizes.size(), 1u);
    EXPECT_EQ(clip->denoise, c.denoise);
    EXPECT_FLOAT_EQ(clip->denoiseBgmWeight, c.weight1);
    EXPECT_FLOAT_EQ(clip->denoiseVoiceWeight, c.weight2);
    ASSERT_EQ(audio.count(), 1);
    EXPECT_TRUE(audio.at(0).at(0).toBool());
  }
}

TEST_F(PreviewerBaseTest, AutoFramedClipAnnouncesItsAudioAgain) {
  auto previewer = std::make_shared<ItemPreviewer>(SourceOf(video_, true), nullptr);
  PreviewFilePath request = AtelierApplication::instance()->currentPreview();
  request.type = PreviewKind::kFarsightClip;
  AtelierApplication::instance()->setCurrentPreview(request);
  QSignalSpy audio(previewer.get(), &PreviewerBase::audioChanged);
  ASSERT_EQ(previewer->CreateMediaClips().size(), 2u);
  // A plain clip of this same video announces its audio once; the auto-framed kind adds the second
  // signal.
  ASSERT_EQ(audio.count(), 2);
  EXPECT_TRUE(audio.at(0).at(0).toBool());
  EXPECT_TRUE(audio.at(1).at(0).toBool());
}

// Camera videos of our own trailer writer: one without an audio stream
// (ffmpeg's frames with the trailer appended), and a Heron bullet-time clip
// (120 fps) with audio, plain and as an auto-framed clip.
TEST_F(PreviewerBaseTest, SilentAndBulletTimeVideosAreMuted) {
  std::string error;
  const std::string silent = Path("silent.corv");
  bool ok = false;
  // ffmpeg cannot tell the container from the .corv ending, hence "-f mp4". The only input is a
  // picture source, so the file gets no audio stream.
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=256x128:rate=30",
                             "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f", "mp4", silent},
                            ok);
  ASSERT_TRUE(ok);
  corv_sample::SampleOptions heron2;
  heron2.camera = "Corvana Heron2";
  // Changes the file in place, so it must follow the ffmpeg run, which would overwrite the
  // trailer.
  ASSERT_EQ(corv_sample::AppendTrailer(silent, heron2, true, error), 0) << error;
  corv_sample::SampleOptions bullet;
  bullet.camera = "Corvana Heron";
  bullet.fps = 120;
  bullet.lens_size = 64;
  const std::string bulletTime = Path("bullet.corv");
  ASSERT_EQ(corv_sample::MakeVideo(bulletTime, bullet, error), 0) << error;

  struct Case {
    const char* what;
    std::string path;
    int previewKind;
    size_t tracks;
    std::vector<bool> announced;
  };
  // The last two cases use the same file, so the preview kind alone turns one track and {false}
  // into two tracks and {false, true}.
  const std::vector<Case> cases = {
      {"no audio stream", silent, PreviewKind::kFile, 1, {false}},
      {"bullet time", bulletTime, PreviewKind::kFile, 1, {false}},
      {"bullet time, auto-framed clip", bulletTime, PreviewKind::kFarsightClip, 2, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto previewer = std::make_shared<ItemPreviewer>(SourceOf(c.path, true), nullptr);
    // Repeated in each pass because SourceOf has just put back a request with the default kind.
    PreviewFilePath request = AtelierApplication::instance()->currentPreview();
    request.type = c.previewKind;
    AtelierApplication::instance()->setCurrentPreview(request);
    QSignalSpy audio(previewer.get(), &PreviewerBase::audioChanged);
    const auto tracks = previewer->CreateMediaClips();
    ASSERT_EQ(tracks.size(), c.tracks);
    const auto clip = std::dynamic_pointer_cast<cor::FileClipConfig>(tracks[0]->clips[0]);
    ASSERT_NE(clip, nullptr);
    // Two tracks mean video plus audio, so the expected flag follows from the track count.
    EXPECT_EQ(clip->hasAudio, c.tracks == 2);
    ASSERT_EQ(audio.count(), int(c.announced.size()));
    for (size_t i = 0; i < c.announced.size(); ++i) EXPECT_EQ(audio.at(int(i)).at(0).toBool(), c.announced[i]) << i;
  }
}

TEST_F(PreviewerBaseTest, JpegIsOneLongImageClipWithoutAudioSignal) {
  auto previewer = std::make_shared<ItemPreviewer>(SourceOf(photo_, false), nullptr);
  QSignalSpy audio(previewer.get(), &PreviewerBase::audioChanged);
  const auto tracks = previewer->CreateMediaClips();
  ASSERT_GE(tracks.size(), 1u);
  ASSERT_EQ(tracks[0]->clips.size(), 1u);
  const auto image = std::dynamic_pointer_cast<cor::ImageClipConfig>(tracks[0]->clips[0]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->path, photo_);
  // SourceOf makes the image item with 3000, so the clip's length is not that argument.
  EXPECT_EQ(image->durationMs, 10000000.0);
  EXPECT_EQ(image->fps, 30.0);
  // Unlike a silent video, which announces false once, an image announces nothing.
  EXPECT_EQ(audio.count(), 0);
}

}  // namespace
}  // namespace atelier
