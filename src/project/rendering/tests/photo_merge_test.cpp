// Photo groups merged into a video: twelve ffmpeg-made 2:1 JPEGs through the
// photo render (offscreen, under X) and the sequence exporter, the file read
// back by ffprobe and ffmpeg and compared with the photos resized by OpenCV;
// the render's refusals and the merger's outcomes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <cstdio>
#include <exporter/sequenceExporter.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "jpeg_whole_testing/hostile_jpegs.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "meta_data/metadata_cache.h"
#include "project/rendering/photo_sequence_merger.h"
#include "project/rendering/photo_sequence_render.h"
#include "scratch_suite.h"
#include "Renderer/OffscreenRender.h"
#include "RenderModel/CompositeRenderModel.h"
#include <av_toolbox/media_sample.h>

namespace atelier {
namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 128;
constexpr int kPhotos = 12;

std::string RunTool(const std::vector<std::string>& argv, bool& ok) {
  const knife::ProcessResult r = knife::RunProcess(argv);
  ok = r.Succeeded();
  return r.output;
}

// The merger's one outcome, waited for on a condition (the signal comes on
// the exporter's thread, connected directly as the export job connects it).
struct Outcome {
  std::mutex mutex;
  std::condition_variable cv;
  int reports = 0;
  cor::Exporter::State state = cor::Exporter::kStateError;
  int code = -1;
  QString desc;
  std::vector<double> progress;

  void Watch(PhotoSequenceMerger& merger) {
    QObject::connect(
        &merger, &PhotoSequenceMerger::exportFinished, &merger,
        [this](cor::Exporter::State s, int c, QString d) {
          std::lock_guard<std::mutex> lock(mutex);
          ++reports;
          state = s;
          code = c;
          desc = d;
          cv.notify_all();
        },
        Qt::DirectConnection);
    QObject::connect(
        &merger, &PhotoSequenceMerger::progressChanged, &merger,
        [this](double p) {
          std::lock_guard<std::mutex> lock(mutex);
          progress.push_back(p);
        },
        Qt::DirectConnection);
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [this] { return reports > 0; });
  }
};

class PhotoMerge : public atelier::testing::ScratchSuite {
 protected:
  static void SetUpTestSuite() {
    ScratchSuite::SetUpTestSuite();
    bool ok = false;
    RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
         "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=12", "-frames:v",
         std::to_string(kPhotos), "-q:v", "2", Path("IMG_%02d.jpg")},
        ok);
    Require(ok, "ffmpeg made no photos");
  }
  static std::string Photo(int k) {
    char name[32];
    std::snprintf(name, sizeof(name), "IMG_%02d.jpg", k + 1);
    return Path(name);
  }

  // An interval group of the photos (or the given paths), registered under
  // its first path, and export parameters for it.
  std::shared_ptr<PersistentExportParam> Group(const std::string& dest, std::vector<std::string> paths = {}) {
    if (paths.empty()) {
      for (int k = 0; k < kPhotos; ++k) paths.push_back(Photo(k));
    }
    auto group = std::make_shared<SourceGroup>();
    for (const std::string& p : paths) group->addPath(QString::fromStdString(p));
    group->setFootageType(5);
    registry_.addSourceGroup(QString::fromStdString(paths.front()), group);
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = QString::fromStdString(paths.front());
    param->exportKind = PersistentExportParam::MergeToVideo;
    param->setResolution(kWidth, kHeight);
    auto info = std::make_shared<cor::ExporterInfo>();
    info->destFile = dest;
    info->width = kWidth;
    info->height = kHeight;
    info->fps = 25;
    info->bitrate = 8000000;
    info->softwareEncoder = true;
    info->softwareDecoder = true;
    param->exporterInfo = info;
    return param;
  }

  SourceGroupManager registry_;
};

TEST_F(PhotoMerge, TwelvePhotosBecomeTwelveFrames) {
  const std::string dest = Path("merged.mp4");
  auto param = Group(dest);
  PhotoSequenceMerger merger(param, registry_);
  ASSERT_NE(merger.render()->group(), nullptr);
  Outcome o;
  o.Watch(merger);
  const std::time_t before = std::time(nullptr);
  merger.start();
  o.Wait();
  merger.release();
  EXPECT_EQ(merger.exporter(), nullptr);
  ASSERT_EQ(o.state, cor::Exporter::kStateFinished) << o.desc.toStdString();
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.desc, "Finished");
  EXPECT_EQ(o.reports, 1);
  ASSERT_FALSE(o.progress.empty());
  EXPECT_DOUBLE_EQ(o.progress.back(), 1.0);
  EXPECT_EQ(merger.render()->offscreenRender(), nullptr) << "released at the end of the run";

  bool ok = false;
  const std::string probe = RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of",
                                 "json", dest},
                                ok);
  ASSERT_TRUE(ok);
  const auto j = nlohmann::json::parse(probe);
  ASSERT_EQ(j["streams"].size(), 1u) << "no audio stream";
  const auto& video = j["streams"][0];
  EXPECT_EQ(video["codec_type"], "video");
  EXPECT_EQ(video["pix_fmt"], "yuv420p");
  EXPECT_EQ(video["width"], kWidth);
  EXPECT_EQ(video["height"], kHeight);
  EXPECT_EQ(video["nb_read_frames"], std::to_string(kPhotos));
  // creation_time: the local time of the run, which the muxer stores as UTC.
  ASSERT_TRUE(j["format"]["tags"].contains("creation_time")) << probe;
  std::tm stored{};
  const std::string creation = j["format"]["tags"]["creation_time"];
  ASSERT_NE(strptime(creation.c_str(), "%Y-%m-%dT%H:%M:%S", &stored), nullptr) << creation;
  const std::time_t written = timegm(&stored);
  EXPECT_LE(std::abs(static_cast<double>(written - before)), 60.0) << creation;

  // Frame k is photo k at the output size (cv::resize; the photos have that
  // size already). Both sides went through 4:2:0 chroma, which costs the
  // saturated colour bars of the test pictures some dB: the reference is
  // ffmpeg's own H.264 round trip of the same photos at the same rate, and
  // ours must come within 1.5 dB of it.
  RunTool({"ffmpeg", "-v", "error", "-y", "-i", dest, Path("out_%02d.png")}, ok);
  ASSERT_TRUE(ok);
  RunTool({"ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", Path("IMG_%02d.jpg"), "-c:v", "libx264", "-b:v",
           "8M", "-pix_fmt", "yuv420p", Path("reference.mp4")},
          ok);
  ASSERT_TRUE(ok);
  RunTool({"ffmpeg", "-v", "error", "-y", "-i", Path("reference.mp4"), Path("ref_%02d.png")}, ok);
  ASSERT_TRUE(ok);
  const auto frame = [](const std::string& pattern, int k) {
    char name[32];
    std::snprintf(name, sizeof(name), pattern.c_str(), k + 1);
    return cv::imread(Path(name));
  };
  const auto photo = [](int k) {
    cv::Mat resized;
    cv::resize(cv::imread(Photo(k)), resized, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
    return resized;
  };
  for (int k = 0; k < kPhotos; ++k) {
    const cv::Mat got = frame("out_%02d.png", k);
    const cv::Mat reference = frame("ref_%02d.png", k);
    ASSERT_FALSE(got.empty()) << k;
    ASSERT_FALSE(reference.empty()) << k;
    const double psnr = cv::PSNR(got, photo(k));
    const double floor = cv::PSNR(reference, photo(k)) - 1.5;
    EXPECT_GT(psnr, floor) << "frame " << k;
    // And not the neighbouring photo: the frames keep their order.
    if (k + 1 < kPhotos) {
      EXPECT_GT(psnr, cv::PSNR(got, photo(k + 1)) + 3.0) << "frame " << k;
    }
  }
}

TEST_F(PhotoMerge, IndexesOutsideTheGroupAndPhotosWithoutMetadataFail) {
  auto param = Group(Path("unused.mp4"));
  PhotoSequenceRender render(param, registry_);
  for (int index : {-1, kPhotos}) {
    llog_testing::LogCapture log;
    std::shared_ptr<cor::MediaSample> out;
    EXPECT_FALSE(render.GetMediaSample(kPhotos, index, out)) << index;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(llog_testing::occurrences(log.text(), "Current frame index out of range, total files: 12 current index: " +
                                                        std::to_string(index)),
              1u)
        << log.text();
  }
  EXPECT_EQ(render.offscreenRender(), nullptr) << "nothing is made for a refused index";

  // A parameter record whose path has no group gives no frame at all.
  auto other = std::make_shared<PersistentExportParam>();
  other->filePath = QString::fromStdString(Path("not_registered.jpg"));
  PhotoSequenceRender none(other, registry_);
  std::shared_ptr<cor::MediaSample> out;
  EXPECT_FALSE(none.GetMediaSample(1, 0, out));

  // A member file that cannot be read fails with its name and cause instead
  // of rendering a placeholder.
  auto missing = Group(Path("unused2.mp4"), {Path("gone_01.jpg"), Photo(0)});
  PhotoSequenceRender partly(missing, registry_);
  {
    llog_testing::LogCapture log;
    EXPECT_FALSE(partly.GetMediaSample(2, 0, out));
    const std::string refusal =
        "Failed to merge photo 1 of 2 into the video: cannot read " + Path("gone_01.jpg") + ": No such file or directory";
    EXPECT_EQ(partly.failure().toStdString(), refusal);
    EXPECT_NE(log.text().find(refusal), std::string::npos) << log.text();
  }
  // The next member renders, at the export size, with the renderer made once.
  ASSERT_TRUE(partly.GetMediaSample(2, 1, out));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetFrame()->width, kWidth);
  EXPECT_EQ(out->GetFrame()->height, kHeight);
  EXPECT_EQ(out->GetFrame()->format, AV_PIX_FMT_YUV420P);
  const auto renderer = partly.offscreenRender();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetWidth(), kWidth);
  ASSERT_TRUE(partly.GetMediaSample(2, 1, out));
  EXPECT_EQ(partly.offscreenRender(), renderer);
  partly.Release();
  EXPECT_EQ(partly.offscreenRender(), nullptr);
  EXPECT_EQ(partly.rootRenderModel(), nullptr);
}

TEST_F(PhotoMerge, CancelAndErrorOutcomes) {
  // Cancelled before the first frame: (1, 0, "Cancel") and one report.
  {
    PhotoSequenceMerger merger(Group(Path("cancelled.mp4")), registry_);
    Outcome o;
    o.Watch(merger);
    merger.cancel();
    merger.start();
    o.Wait();
    merger.release();
    EXPECT_EQ(o.state, cor::Exporter::kStateCancelled);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.desc, "Cancel");
    EXPECT_EQ(o.reports, 1);
  }
  // An exporter that asks for a thirteenth photo: the render refuses it and
  // the export fails with the exporter's own code and text.
  {
    auto param = Group(Path("too_many.mp4"));
    PhotoSequenceMerger merger(param, registry_);
    auto job = std::make_shared<cor::SequenceExporter>(kPhotos + 1, nullptr, param->exporterInfo);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    cor::Exporter::State state = cor::Exporter::kStateFinished;
    std::shared_ptr<cor::Error> error;
    job->SetConfigureRenderCallback([&](std::shared_ptr<cor::SequenceRender>& out) {
      out = merger.render();
      return true;
    });
    job->SetRenderFinishedCallback([&] {
      merger.render()->Release();
      return true;
    });
    job->SetEncoderSettingsCallback(
        [](cor::InputSettings& settings) { settings[cor::InputSettingKey::kVideoPixelFormat] = AV_PIX_FMT_YUV420P; });
    job->stateCallback = [&](cor::Exporter::State s, int32_t, const std::shared_ptr<cor::Error>& e) {
      std::lock_guard<std::mutex> lock(m);
      state = s;
      error = e;
      done = true;
      cv.notify_all();
    };
    llog_testing::LogCapture log;
    job->Start();
    {
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return done; });
    }
    job->Release();
    EXPECT_EQ(state, cor::Exporter::kStateError);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(llog_testing::occurrences(log.text(), "total files: 12 current index: 12"), 1u) << log.text();
    // The merger passes such a record through unchanged.
    Outcome o;
    o.Watch(merger);
    merger.exporter()->stateCallback(cor::Exporter::kStateError, 0, error);
    EXPECT_EQ(o.state, cor::Exporter::kStateError);
    EXPECT_EQ(o.code, error->code);
    EXPECT_EQ(o.desc.toStdString(), error->desc);
    merger.release();
  }
}

// A member of the series that does not decode whole (cut short, coded with
// arithmetic coding, which the render engine's decoder draws black, or gone
// before the merge): the merge refuses the whole job before its first frame,
// naming the member and its cause, and writes no video. A member deleted
// while the merge runs ends it with the same refusal, not the exporter's
// code for a missing frame.
TEST_F(PhotoMerge, AMemberThatDoesNotDecodeWholeRefusesTheMerge) {
  bool ok = false;
  const std::string whole = jpeg_whole_testing::ReadFile(Photo(5));
  ASSERT_TRUE(jpeg_whole_testing::WriteFile(Path("cut_06.jpg"), whole.substr(0, whole.size() / 3)));
  const std::string arithmetic = RunTool({"jpegtran", "-arithmetic", Photo(5)}, ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(jpeg_whole_testing::WriteFile(Path("arith_06.jpg"), arithmetic));
  const struct {
    const char* member;
    const char* cause;
  } cases[] = {
      {"cut_06.jpg", " does not decode whole: "},
      {"arith_06.jpg", " is coded in a way this program does not read: "},
      {"gone_06.jpg", ": No such file or directory"},
  };
  // The merge of `paths` into `dest`, its outcome in `o`; `onFrame` (when
  // given) runs on the exporter's thread as each frame is written.
  const auto merge = [this](const std::vector<std::string>& paths, const std::string& dest, Outcome& o,
                            const std::function<void()>& onFrame) {
    registry_.removeSourceGroup(QString::fromStdString(paths.front()));
    PhotoSequenceMerger merger(Group(dest, paths), registry_);
    if (onFrame)
      QObject::connect(&merger, &PhotoSequenceMerger::progressChanged, &merger, [&](double) { onFrame(); },
                       Qt::DirectConnection);
    o.Watch(merger);
    merger.start();
    o.Wait();
    merger.release();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    std::vector<std::string> paths;
    for (int k = 0; k < kPhotos; ++k) paths.push_back(k == 5 ? Path(c.member) : Photo(k));
    const std::string dest = Path(std::string("refused_") + c.member + ".mp4");
    Outcome o;
    merge(paths, dest, o, nullptr);
    EXPECT_EQ(o.state, cor::Exporter::kStateError);
    EXPECT_EQ(o.code, -1);
    const std::string desc = o.desc.toStdString();
    EXPECT_EQ(desc.rfind("Failed to merge photo 6 of 12 into the video: ", 0), 0u) << desc;
    EXPECT_NE(desc.find(Path(c.member) + c.cause), std::string::npos) << desc;
    EXPECT_EQ(o.reports, 1);
    EXPECT_TRUE(o.progress.empty()) << "no frame was drawn";
    EXPECT_FALSE(std::ifstream(dest).good()) << "no video is written";
  }

  // The last member deleted once the first frame is written.
  std::vector<std::string> paths;
  for (int k = 0; k < kPhotos; ++k) paths.push_back(Photo(k));
  const std::string last = Path("last_12.jpg");
  ASSERT_TRUE(jpeg_whole_testing::WriteFile(last, jpeg_whole_testing::ReadFile(Photo(kPhotos - 1))));
  paths.back() = last;
  const std::string dest = Path("vanished.mp4");
  Outcome o;
  merge(paths, dest, o, [&] { std::remove(last.c_str()); });
  EXPECT_EQ(o.state, cor::Exporter::kStateError);
  EXPECT_EQ(o.code, -1);
  EXPECT_EQ(o.desc.toStdString(),
            "Failed to merge photo 12 of 12 into the video: cannot read " + last + ": No such file or directory");
  EXPECT_FALSE(std::ifstream(dest).good()) << "no video is kept";
}

// Camera photos of one group each: a stereo photo (two lenses of type 32,
// variant 4, in 180-degree mode) and a synthcam panorama photo.
class CameraPhotos : public PhotoMerge {
 protected:
  static void SetUpTestSuite() {
    PhotoMerge::SetUpTestSuite();
    std::string offset;
    for (unsigned char c :
         std::string("2_160.000_160.000_158.000_0.000_0.000_0.000_480.000_160.000_158.000_0.000_0.000_0.000_640_320_1056")) {
      static const char* kDigits = "0123456789abcdef";
      offset += kDigits[c >> 4];
      offset += kDigits[c & 15];
    }
    bool ok = false;
    const std::string out =
        RunTool({CORV_SAMPLE, "photo", Path("stereo.corp"), "--camera", "Corvana ZEPHYR", "--meta",
                 "zephyr_status_mode=01000000", "--meta", "offset=" + offset},
                ok);
    Require(ok, "corv_sample made no stereo photo: " + out);
    const std::string cam = RunTool(
        {SYNTHCAM_PROGRAM, "--offset",
         "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528",
         "--out", Path("pano_frames"), "--frames", "1", "--corp", Path("pano.corp")},
        ok);
    Require(ok, "synthcam made no panorama photo: " + cam);
    Require(cv::imwrite(Path("logo.png"), cv::Mat(64, 64, CV_8UC3, cv::Scalar(0, 0, 255))), "no logo picture");
  }
  // The luma plane of a rendered frame.
  static cv::Mat Luma(const std::shared_ptr<cor::MediaSample>& sample) {
    const AVFrame* f = sample->GetFrame().get();
    return cv::Mat(f->height, f->width, CV_8U, f->data[0], f->linesize[0]).clone();
  }
};

// A stereo photo renders as the two-eye panorama pair (no stabiliser, no
// logo) at the export size.
TEST_F(CameraPhotos, AStereoPhotoRendersBothEyes) {
  for (int layout : {16, 1}) {
    SCOPED_TRACE(layout);
    auto param = Group(Path("unused_stereo.mp4"), {Path("stereo.corp")});
    param->setResolution(512, 512);
    param->stereoLayout = layout;
    param->logoEnabled = true;
    param->logoPath = QString::fromStdString(Path("logo.png"));
    PhotoSequenceRender render(param, registry_);
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_TRUE(render.GetMediaSample(1, 0, out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetFrame()->width, 512);
    EXPECT_EQ(out->GetFrame()->height, 512);
    auto* composite = render.rootRenderModel()->AsCompositeRenderModel();
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetSetup().subModels.size(), 2u);
    render.Release();
  }
}

// The logo of a panorama photo: position 2 puts it on the horizon a
// quarter of the width from the left (this rig's +x, as for videos), and
// nothing changes without the flag.
TEST_F(CameraPhotos, APanoramaPhotoCarriesTheLogo) {
  const auto rendered = [&](bool logo) {
    auto param = Group(Path("unused_pano.mp4"), {Path("pano.corp")});
    param->setResolution(960, 480);
    param->logoEnabled = logo;
    param->logoLocation = 2;
    param->logoSize = 0.6f;
    param->logoPath = QString::fromStdString(Path("logo.png"));
    PhotoSequenceRender render(param, registry_);
    std::shared_ptr<cor::MediaSample> out;
    EXPECT_TRUE(render.GetMediaSample(1, 0, out));
    cv::Mat luma = out ? Luma(out) : cv::Mat();
    render.Release();
    return luma;
  };
  const cv::Mat plain = rendered(false), again = rendered(false), marked = rendered(true);
  ASSERT_EQ(plain.size(), cv::Size(960, 480));
  ASSERT_EQ(marked.size(), plain.size());
  EXPECT_EQ(cv::norm(plain, again, cv::NORM_INF), 0.0) << "the render repeats itself";
  cv::Mat changed;
  cv::absdiff(plain, marked, changed);
  changed = changed > 30;
  const cv::Moments m = cv::moments(changed, true);
  ASSERT_GT(m.m00, 500.0) << "the logo covers a patch";
  EXPECT_NEAR(m.m10 / m.m00, 240.0, 12.0);
  EXPECT_NEAR(m.m01 / m.m00, 240.0, 12.0);
}

TEST(LogoDirections, CodesToDirections) {
  struct Case {
    int code;
    float x, y, z;
  };
  for (const Case& c : std::vector<Case>{{0, 0, -1, 0}, {1, 0, 1, 0}, {2, 1, 0, 0}, {3, -1, 0, 0}, {7, 0, -1, 0},
                                         {-1, 0, -1, 0}}) {
    const LogoDirection d = logoDirectionOfCode(c.code);
    EXPECT_EQ(d.x, c.x) << c.code;
    EXPECT_EQ(d.y, c.y) << c.code;
    EXPECT_EQ(d.z, c.z) << c.code;
  }
}

}  // namespace
}  // namespace atelier
