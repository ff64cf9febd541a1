// The project exporter apart from rendering: its clips (audio denoise
// weights, the auto-framing clip's plain segments), its configuration
// callbacks (render effects and borders, pixel formats, codec, preset, tune,
// spherical tags, threads, the container's creation time, no CUDA context
// here) and its signals (outcomes, every fifth progress call per exporter).
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <Source/VideoAsset.h>
#include <av_toolbox/setting_keys.h>
#include <exporter/renderExporter.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <nlohmann/json.hpp>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "fixed_item.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_type.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "sample_writer.h"
#include "models/stitching_prefs.h"
#include "project/rendering/exporter_render_delegate.h"
#include "project/rendering/project_export_render.h"
#include "Renderer/OffscreenRender.h"
#include "Base/MediaTextureGroup.h"
#include "Source/SequenceSource.h"
#include "RenderModel/RenderModel.h"
#include "Filters/FilterObject/FilterObject.h"
#include <av_toolbox/frame_util.h>
#include <exporter/MediaUnit.h>
#include <cstring>
#include "project/rendering/project_exporter.h"
#include "scratch_suite.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace atelier {
namespace {

using atelier::testing::FixedItem;
using Key = cor::InputSettingKey;

template <Key K>
bool Has(const cor::InputSettings& s) {
  return s.count(K) != 0;
}
template <Key K>
cor::InputSettingType<K> Get(const cor::InputSettings& s) {
  return cor::SettingCast<K>(s.at(K));
}

class ProjectExport : public atelier::testing::ScratchSuite {
 protected:
  static void SetUpTestSuite() {
    ScratchSuite::SetUpTestSuite();
    for (const auto& [name, tags] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"dated.mp4", {"-metadata", "creation_time=2020-05-31T17:04:09.000000Z"}}, {"undated.mp4", {}}}) {
      std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x160:rate=25",
                                       "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p"};
      argv.insert(argv.end(), tags.begin(), tags.end());
      argv.push_back(Path(name));
      const knife::ProcessResult r = knife::RunProcess(argv);
      Require(r.Succeeded(), "ffmpeg made no " + name + ": " + r.output);
    }
  }

  // A source of one video clip of the file (with two speed segments) and one
  // of a second file, and a record for it.
  std::shared_ptr<ProjectSource> Source(const std::string& name) {
    const std::string path = Path(name);
    const auto asset = MetadataCache::instance().getMetadata(QString::fromStdString(path), true)->GetAsset();
    auto item = std::make_shared<FixedItem>(1000, std::vector<std::string>{path}, asset, std::vector<int64_t>{1234});
    item->setTrim(0, 1000);
    item->setScales({cor::TimeScale{0.0, 500.0, 1.0, 30.0, false}, cor::TimeScale{500.0, 1000.0, 2.0, 30.0, false}});
    auto second = std::make_shared<FixedItem>(1000, std::vector<std::string>{path}, asset, std::vector<int64_t>{99});
    second->setTrim(0, 1000);
    auto source = std::make_shared<ProjectSource>();
    source->addItem(item, -1);
    source->addItem(second, -1);
    return source;
  }
  std::shared_ptr<PersistentExportParam> Record(const std::string& name) {
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = QString::fromStdString(Path(name));
    param->exportKind = PersistentExportParam::Video;
    param->setResolution(320, 160);
    param->exporterInfo = std::make_shared<cor::ExporterInfo>();
    param->exporterInfo->width = 320;
    param->exporterInfo->height = 160;
    param->exporterInfo->softwareEncoder = true;
    param->exporterInfo->destFile = Path("out.mp4");
    return param;
  }
};

TEST_F(ProjectExport, ClipsCarryTheDenoiseWeightsAndAutoFramingDropsTheSegments) {
  struct Case {
    int denoiseType;
    bool on;
    float background, voice;
  };
  for (const Case& c : std::vector<Case>{{0, false, 0.8f, 2.0f}, {1, true, 0.9f, 2.0f}, {2, true, 0.1f, 5.0f},
                                         {5, true, 0.0f, 0.0f}}) {
    auto param = Record("dated.mp4");
    param->denoiseType = c.denoiseType;
    ProjectExporter exporter(Source("dated.mp4"), param, nullptr);
    ASSERT_EQ(exporter.clips().size(), 2u);
    for (const auto& clip : exporter.clips()) {
      const auto* file = dynamic_cast<const cor::ExporterFileClip*>(clip.get());
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->denoiseAudio, c.on) << c.denoiseType;
      EXPECT_EQ(file->denoiseBgmWeight, c.background) << c.denoiseType;
      EXPECT_EQ(file->denoiseVoiceWeight, c.voice) << c.denoiseType;
    }
    ASSERT_NE(exporter.exporter(), nullptr);
    exporter.Release();
  }

  // Kind 9: the same files and range, no speed segments beyond the filler,
  // the file type, the denoise values and media length kept.
  for (int kind : {PersistentExportParam::Video, PersistentExportParam::AutoFramingClip}) {
    auto param = Record("dated.mp4");
    param->exportKind = kind;
    param->denoiseType = 2;
    ProjectExporter exporter(Source("dated.mp4"), param, nullptr);
    const auto* first = dynamic_cast<const cor::ExporterFileClip*>(exporter.clips().at(0).get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->urls, std::vector<std::string>{Path("dated.mp4")});
    EXPECT_EQ(first->start, 0);
    EXPECT_EQ(first->end, 1000);
    EXPECT_EQ(first->mediaDataLength, 1234);
    EXPECT_EQ(first->GetType(), cor::kExporterFileClip);
    EXPECT_TRUE(first->denoiseAudio);
    EXPECT_EQ(first->denoiseVoiceWeight, 5.0f);
    if (kind == PersistentExportParam::AutoFramingClip) {
      ASSERT_EQ(first->segments.size(), 1u) << "one scale-1 filler over the clip";
      EXPECT_EQ(first->segments[0].timeScale, 1.0);
    } else {
      ASSERT_EQ(first->segments.size(), 2u);
      EXPECT_EQ(first->segments[1].timeScale, 2.0);
    }
    exporter.Release();
  }
}

TEST_F(ProjectExport, EncoderDecoderAndRenderConfiguration) {
  struct Case {
    const char* what;
    int codec;
    int stereo;
    int width, height;
    AVCodecID codecId;  // AV_CODEC_ID_NONE: not set
    const char* preset;
    const char* tune;
    const char* projection;
    const char* stereoType;
    int threads;  // -1: not set
  };
  const std::vector<Case> cases = {
      {"H.264 plain", 0, 64, 3840, 1920, AV_CODEC_ID_NONE, nullptr, nullptr, nullptr, nullptr, -1},
      {"HEVC stacked 5760", 1, 16, 5760, 5760, AV_CODEC_ID_HEVC, "fast", "zerolatency", "equirectangular", "top-bottom", 4},
      {"HEVC stacked 3840", 1, 32, 3840, 3840, AV_CODEC_ID_HEVC, "fast", "zerolatency", "equirectangular", "top-bottom", -1},
      {"ProRes side by side", 2, 2, 3840, 1920, AV_CODEC_ID_PRORES, nullptr, nullptr, "tiled equirectangular",
       "left-right", -1},
      {"flags 5", 0, 5, 3840, 1920, AV_CODEC_ID_NONE, nullptr, nullptr, "tiled equirectangular", "top-bottom", -1},
      {"flags 8", 0, 8, 3840, 1920, AV_CODEC_ID_NONE, nullptr, nullptr, "tiled equirectangular", "top-bottom", -1},
      // Only one side above 4096: the thread rule needs both.
      {"HEVC stacked 8192 x 4096", 1, 16, 8192, 4096, AV_CODEC_ID_HEVC, "fast", "zerolatency", "equirectangular",
       "top-bottom", -1},
      {"H.264 stacked 4096 x 8192", 0, 32, 4096, 8192, AV_CODEC_ID_NONE, nullptr, nullptr, "equirectangular",
       "top-bottom", -1},
      // Flags 16 and 4 together: the first row that matches (4 or 8) wins.
      {"flags 20", 0, 20, 5760, 5760, AV_CODEC_ID_NONE, "fast", nullptr, "tiled equirectangular", "top-bottom", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto param = Record("dated.mp4");
    param->encodingFormat = c.codec;
    param->stereoLayout = c.stereo;
    param->setResolution(c.width, c.height);
    ProjectExporter exporter(Source("dated.mp4"), param, nullptr);
    cor::InputSettings s;
    exporter.ConfigureEncoderSettings(s);
    EXPECT_EQ(Has<Key::kCodecID>(s), c.codecId != AV_CODEC_ID_NONE);
    if (c.codecId != AV_CODEC_ID_NONE) {
      EXPECT_EQ(Get<Key::kCodecID>(s), c.codecId);
    }
    EXPECT_EQ(Has<Key::kVideoPreset>(s), c.preset != nullptr);
    if (c.preset) {
      EXPECT_EQ(Get<Key::kVideoPreset>(s), c.preset);
    }
    EXPECT_EQ(Has<Key::kVideoTune>(s), c.tune != nullptr);
    if (c.tune) {
      EXPECT_EQ(Get<Key::kVideoTune>(s), c.tune);
    }
    EXPECT_EQ(Has<Key::kSphericalProjection>(s), c.projection != nullptr);
    if (c.projection) {
      EXPECT_EQ(Get<Key::kSphericalProjection>(s), c.projection);
      EXPECT_EQ(Get<Key::kStereoType>(s), c.stereoType);
    }
    EXPECT_EQ(Has<Key::kVideoThreads>(s), c.threads >= 0);
    if (c.threads >= 0) {
      EXPECT_EQ(Get<Key::kVideoThreads>(s), c.threads);
    }
    EXPECT_EQ(Has<Key::kProresPreferApple>(s), c.codec == 2);
    if (c.codec == 2) {
      EXPECT_TRUE(Get<Key::kProresPreferApple>(s));
    }
    // No CUDA context here: neither the encoder's nor the decoders' key.
    EXPECT_FALSE(Has<Key::kExternalHWAccelContext>(s));
    cor::OutputSettings decoder;
    exporter.ConfigureDecoderSettings(0, decoder);
    EXPECT_EQ(decoder.count(cor::OutputSettingKey::kExternalHWAccelContext), 0u);
    exporter.Release();
  }

  // Pixel formats: ProRes is UYVY422 whatever the encoding; software
  // encoding YUV420P.
  for (const auto& [codec, software, expected] :
       std::vector<std::tuple<int, bool, AVPixelFormat>>{{2, true, AV_PIX_FMT_UYVY422},
                                                          {2, false, AV_PIX_FMT_UYVY422},
                                                          {0, true, AV_PIX_FMT_YUV420P},
                                                          {1, true, AV_PIX_FMT_YUV420P}}) {
    auto param = Record("dated.mp4");
    param->encodingFormat = codec;
    param->exporterInfo->softwareEncoder = software;
    ProjectExporter exporter(Source("dated.mp4"), param, nullptr);
    AVPixelFormat format = AV_PIX_FMT_NV12;
    exporter.ConfigureVideoEncoder(format);
    EXPECT_EQ(format, expected) << codec << " " << software;
    exporter.Release();
  }

  // The render information: none refused; the border and the effects.
  auto param = Record("dated.mp4");
  param->slowMotionPadding = true;
  param->enableHuelift = true;
  param->enableDenoise = true;
  param->hdrStrength = 0.7;
  param->denoiseLevel = 6.0;
  ProjectExporter exporter(Source("dated.mp4"), param, nullptr);
  std::shared_ptr<cor::FrameRenderInfo> none;
  EXPECT_FALSE(exporter.ConfigureRender(cor::ClipInfo{}, none, cor::TransformRenderInfo{}));
  auto info = std::make_shared<cor::FrameRenderInfo>();
  llog_testing::LogCapture log;
  EXPECT_TRUE(exporter.ConfigureRender(cor::ClipInfo{}, info, cor::TransformRenderInfo{}));
  for (int extent : {info->extentLeft, info->extentRight, info->extentTop, info->extentBottom}) EXPECT_EQ(extent, 96);
  EXPECT_TRUE(info->hdr);
  EXPECT_FALSE(info->superNight);
  EXPECT_TRUE(info->denoise);
  EXPECT_FLOAT_EQ(info->hdrStrength, 0.7f);
  EXPECT_FLOAT_EQ(info->denoiseLevel, 6.0f);
  EXPECT_EQ(info->accelType, 0);
  EXPECT_NE(log.text().find("enable hdr: 1, enable super night: 0, enable denoise: 1"), std::string::npos) << log.text();
  exporter.Release();
}

TEST_F(ProjectExport, TheContainerGetsTheSourcesCreationTime) {
  // (source, expected creation time: empty for "about now").
  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
           {"dated.mp4", "2020-05-31T17:04:09.000000Z"}, {"undated.mp4", ""}}) {
    ProjectExporter exporter(Source(name), Record(name), nullptr);
    cor::InputSettings s;
    exporter.FillContainerMetadata(s);
    ASSERT_TRUE(Has<Key::kMetadata>(s)) << name;
    const cor::MetadataPairs pairs = Get<Key::kMetadata>(s);
    ASSERT_EQ(pairs.size(), 1u);
    const std::string value = pairs.at("creation_time");
    if (!expected.empty()) {
      EXPECT_EQ(value, expected);
    } else {
      std::tm parsed{};
      ASSERT_NE(strptime(value.c_str(), "%Y-%m-%d %H:%M:%S", &parsed), nullptr) << value;
      parsed.tm_isdst = -1;
      EXPECT_LE(std::abs(std::difftime(std::mktime(&parsed), std::time(nullptr))), 60.0) << value;
    }
    exporter.Release();
  }
  // A source that cannot be opened leaves the settings as they were.
  auto param = Record("dated.mp4");
  param->filePath = QString::fromStdString(Path("missing.mp4"));
  ProjectExporter exporter(Source("dated.mp4"), param, nullptr);
  cor::InputSettings s;
  exporter.FillContainerMetadata(s);
  EXPECT_TRUE(s.empty());
  exporter.Release();
}

struct Signals {
  std::vector<std::tuple<int, int, QString>> finished;
  std::vector<int> failed;
  std::vector<std::pair<int, int>> warned;
  std::atomic<int> progress{0};

  void Watch(ProjectExporter& e) {
    QObject::connect(
        &e, &ProjectExporter::exportFinished, &e,
        [this](cor::Exporter::State s, int a, QString d) { finished.emplace_back(s, a, d); }, Qt::DirectConnection);
    QObject::connect(
        &e, &ProjectExporter::exportFailed, &e, [this](int s) { failed.push_back(s); }, Qt::DirectConnection);
    QObject::connect(
        &e, &ProjectExporter::exportWarned, &e, [this](cor::Exporter::State s, int a) { warned.emplace_back(s, a); },
        Qt::DirectConnection);
    QObject::connect(
        &e, &ProjectExporter::progressChanged, &e, [this](double) { ++progress; }, Qt::DirectConnection);
  }
};

TEST_F(ProjectExport, StatesBecomeSignals) {
  auto error = std::make_shared<cor::Error>();
  error->code = 5;
  error->desc = "writer broke";
  struct Case {
    const char* what;
    cor::Exporter::State state;
    int addition;
    std::vector<std::tuple<int, int, QString>> finished;
    std::vector<int> failed;
    std::vector<std::pair<int, int>> warned;
  };
  const std::vector<Case> cases = {
      {"finished", cor::Exporter::kStateFinished, 0, {{2, 0, "Finished"}}, {}, {}},
      {"cancelled", cor::Exporter::kStateCancelled, 0, {{1, 0, "Cancel"}}, {}, {}},
      {"error, addition 1", cor::Exporter::kStateError, 1, {}, {1}, {}},
      {"error, addition 7", cor::Exporter::kStateError, 7, {{0, 5, "writer broke"}}, {}, {}},
      {"notice", cor::Exporter::kStateMessage, 1, {}, {}, {{3, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectExporter exporter(Source("dated.mp4"), Record("dated.mp4"), nullptr);
    Signals got;
    got.Watch(exporter);
    llog_testing::LogCapture log;
    exporter.HandleState(c.state, c.addition, error);
    EXPECT_EQ(got.finished, c.finished);
    EXPECT_EQ(got.failed, c.failed);
    EXPECT_EQ(got.warned, c.warned);
    EXPECT_EQ(llog_testing::occurrences(log.text(), "Error occurred for exporting: "), c.failed.empty() ? 0u : 1u);
    exporter.Release();
  }
  EXPECT_GE(QMetaType::type("cor::Exporter::State"), 0);
}

TEST_F(ProjectExport, EveryFifthProgressCallOfEachExporterIsReported) {
  // Two exporters reporting at once: ten calls each give two signals each
  // (calls 1 and 6), whatever the other one does.
  ProjectExporter a(Source("dated.mp4"), Record("dated.mp4"), nullptr);
  ProjectExporter b(Source("dated.mp4"), Record("dated.mp4"), nullptr);
  Signals sa, sb;
  sa.Watch(a);
  sb.Watch(b);
  std::atomic<bool> go{false};
  auto report = [&go](ProjectExporter& e) {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < 10; ++i) e.ProgressHandler(0.1 * i);
  };
  std::thread ta(report, std::ref(a));
  std::thread tb(report, std::ref(b));
  go.store(true);
  ta.join();
  tb.join();
  EXPECT_EQ(sa.progress.load(), 2);
  EXPECT_EQ(sb.progress.load(), 2);
  a.Release();
  b.Release();
}


// A camera file of synthcam through the whole road an export job takes: a
// project source of one clip, the exporter and its export render, the file
// read back by ffprobe.
class CameraExport : public atelier::testing::ScratchSuite {
 protected:
  static constexpr const char* kOffset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  static void SetUpTestSuite() {
    ScratchSuite::SetUpTestSuite();
    const knife::ProcessResult r = knife::RunProcess({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", "60",
                                   "--fps", "30", "--rotate", "0,0,1,20", "--corv", Path("shot.corv")});
    Require(r.Succeeded(), "synthcam made no camera file (exit " + std::to_string(r.exitCode) + ", signal " +
                               std::to_string(r.signal) + "): " + r.output);
  }

  // The record an export job of the file to dest makes: the size, 30
  // frames a second, software decoding and encoding.
  static std::shared_ptr<PersistentExportParam> VideoRecord(const std::string& file, const std::string& dest,
                                                           int width, int height, int bitrate) {
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = QString::fromStdString(file);
    param->setResolution(width, height);
    auto info = std::make_shared<cor::ExporterInfo>();
    info->destFile = dest;
    info->width = width;
    info->height = height;
    info->fps = 30;
    info->bitrate = bitrate;
    info->softwareEncoder = true;
    info->softwareDecoder = true;
    param->exporterInfo = info;
    return param;
  }

  struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::tuple<int, int, QString>> finished;
    void Watch(ProjectExporter& e) {
      QObject::connect(
          &e, &ProjectExporter::exportFinished, &e,
          [this](cor::Exporter::State s, int a, QString d) {
            std::lock_guard<std::mutex> lock(mutex);
            finished.emplace_back(s, a, d);
            cv.notify_all();
          },
          Qt::DirectConnection);
    }
    void Wait() {
      std::unique_lock<std::mutex> lock(mutex);
      cv.wait(lock, [this] { return !finished.empty(); });
    }
  };
};

// One export of the camera file through the project source, the exporter
// and its render; the ffprobe answer for the video stream and the format.
struct ExportCase {
  const char* what;  // the test's name
  int codec;  // 0 H.264, 1 HEVC, 2 ProRes
  const char* file;
  int stereoFlags;
  bool spherical;
  const char* codecName;
  const char* pixFmt;
  const char* profile;     // nullptr: not checked
  const char* projection;  // nullptr: no spherical side data
  const char* stereo;      // nullptr: no stereo side data
};

const ExportCase kExportCases[] = {
    {"H264_360", 0, "h264.mp4", 64, true, "h264", "yuv420p", nullptr, "equirectangular", "2D"},
    {"Hevc", 1, "hevc.mp4", 64, false, "hevc", "yuv420p", "Main", nullptr, nullptr},
    {"ProRes", 2, "prores.mov", 64, false, "prores", "yuv422p10le", nullptr, nullptr, nullptr},
    {"StackedStereo", 0, "stereo16.mp4", 16, false, "h264", "yuv420p", nullptr, "equirectangular", "top and bottom"},
    {"TiledStereo", 0, "stereo5.mp4", 5, false, "h264", "yuv420p", nullptr, "tiled equirectangular", "top and bottom"},
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.what; }

class CameraExportCodec : public CameraExport, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(CameraExportCodec, ExportsWithItsTags) {
  const ExportCase& c = GetParam();
  const std::string corv = Path("shot.corv");
  const auto asset = MetadataCache::instance().getMetadata(QString::fromStdString(corv), true)->GetAsset();
  ASSERT_NE(std::dynamic_pointer_cast<orxrender::VideoAsset>(asset), nullptr);
  // The clip as the export job adds it: the program's own video item.
  auto source = std::make_shared<ProjectSource>();
  ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{corv}, nullptr, 0, 2000, -1));
  ASSERT_EQ(source->assetAt(0), asset) << "the item takes the cached asset";
  const auto param = VideoRecord(corv, Path(c.file), 1920, 960, 20000000);
  param->exportKind = PersistentExportParam::Video;
  param->endTime = 2.0f;
  param->encodingFormat = c.codec;
  param->stereoLayout = c.stereoFlags;
  param->exporterInfo->spherical = c.spherical;

  ProjectExporter exporter(source, param, nullptr);
  exporter.SetRender(std::make_shared<ProjectExportRender>(source, param, nullptr));
  Outcome o;
  o.Watch(exporter);
  const std::time_t before = std::time(nullptr);
  exporter.Start();
  o.Wait();
  exporter.Release();
  ASSERT_EQ(o.finished.size(), 1u);
  ASSERT_EQ(std::get<0>(o.finished[0]), cor::Exporter::kStateFinished) << std::get<2>(o.finished[0]).toStdString();
  EXPECT_EQ(std::get<2>(o.finished[0]), "Finished");

  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams",
                         "-show_format", "-of", "json", Path(c.file)});
  ASSERT_TRUE(probe.Succeeded());
  const auto j = nlohmann::json::parse(probe.output);
  const auto& video = j["streams"][0];
  EXPECT_EQ(video["codec_name"], c.codecName);
  EXPECT_EQ(video["pix_fmt"], c.pixFmt);
  if (c.profile) {
    EXPECT_EQ(video["profile"], c.profile);
  }
  EXPECT_EQ(video["width"], 1920);
  EXPECT_EQ(video["height"], 960);
  EXPECT_EQ(video["nb_read_frames"], "60");
  std::string projection, stereo;
  for (const auto& side : video.value("side_data_list", nlohmann::json::array())) {
    if (side.value("side_data_type", "") == "Spherical Mapping") projection = side.value("projection", "");
    if (side.value("side_data_type", "") == "Stereo 3D") stereo = side.value("type", "");
  }
  EXPECT_EQ(projection, c.projection ? c.projection : "") << probe.output;
  EXPECT_EQ(stereo, c.stereo ? c.stereo : "") << probe.output;
  // The camera file has no creation time: the export's local time, which
  // the muxer stores as UTC (the tests run under TZ=Asia/Tokyo).
  const std::string creation = j["format"]["tags"].value("creation_time", "");
  std::tm stored{};
  ASSERT_NE(strptime(creation.c_str(), "%Y-%m-%dT%H:%M:%S", &stored), nullptr) << creation;
  EXPECT_LE(std::abs(std::difftime(timegm(&stored), before)), 60.0) << creation;

  if (c.codec == 0 && c.spherical) {
    // The frames are pictures of the scene, not the clear colour: frame 30
    // has the scene's detail all over the panorama.
    ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-i", Path(c.file), "-vf", "select=eq(n\\,30)",
                                   "-frames:v", "1", Path("frame30.png")})
                    .Succeeded());
    const cv::Mat frame = cv::imread(Path("frame30.png"));
    ASSERT_EQ(frame.size(), cv::Size(1920, 960));
    for (int band = 0; band < 4; ++band) {
      cv::Scalar mean, deviation;
      cv::meanStdDev(frame(cv::Rect(band * 480, 240, 480, 480)), mean, deviation);
      EXPECT_GT(deviation[0] + deviation[1] + deviation[2], 20.0) << "band " << band;
    }
    // Frame 30 against cor_stitch's CPU panorama of the same camera frame:
    // rows within 60 degrees of the horizon, without 15 degrees on either
    // side of the two seams (longitudes 90 and 270). The rig turns 20
    // degrees a second, so frame 0's panorama matches clearly worse.
    const auto stitched = [&](int k) {
      char name[32];
      std::snprintf(name, sizeof(name), "frames/frame_%04d.png", k);
      const std::string out = Path("stitched_" + std::to_string(k) + ".png");
      EXPECT_TRUE(knife::RunProcess({COR_STITCH, "--no-seam", "--size", "1920x960", "--offset", kOffset, Path(name),
                                     out})
                      .Succeeded());
      return cv::imread(out);
    };
    cv::Mat mask = cv::Mat::zeros(960, 1920, CV_8U);
    mask(cv::Rect(0, 160, 1920, 640)).setTo(255);
    for (int seam : {480, 1440}) mask(cv::Rect(seam - 80, 0, 160, 960)).setTo(0);
    const auto maskedPsnr = [&](const cv::Mat& a, const cv::Mat& b) {
      cv::Mat diff;
      cv::absdiff(a, b, diff);
      diff.convertTo(diff, CV_32F);
      diff = diff.mul(diff);
      const double mse = cv::mean(diff, mask)[0] + cv::mean(diff, mask)[1] + cv::mean(diff, mask)[2];
      return 10.0 * std::log10(255.0 * 255.0 / (mse / 3.0));
    };
    const cv::Mat same = stitched(30);
    ASSERT_EQ(same.size(), frame.size());
    const double psnr = maskedPsnr(frame, same);
    EXPECT_GT(psnr, 24.0);
    EXPECT_GT(psnr, maskedPsnr(frame, stitched(0)) + 3.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CameraExportCodec, ::testing::ValuesIn(kExportCases),
                         [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.what); });

TEST_F(CameraExport, ACancelledExportLeavesNoFile) {
  const std::string corv = Path("shot.corv");
  const auto asset = MetadataCache::instance().getMetadata(QString::fromStdString(corv), true)->GetAsset();
  // The clip as the export job adds it: the program's own video item.
  auto source = std::make_shared<ProjectSource>();
  ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{corv}, nullptr, 0, 2000, -1));
  ASSERT_EQ(source->assetAt(0), asset) << "the item takes the cached asset";
  const auto param = VideoRecord(corv, Path("cancelled.mp4"), 1920, 960, 8000000);
  ProjectExporter exporter(source, param, nullptr);
  exporter.SetRender(std::make_shared<ProjectExportRender>(source, param, nullptr));
  Outcome o;
  o.Watch(exporter);
  // Cancel once the export is halfway.
  std::atomic<bool> cancelled{false};
  QObject::connect(
      &exporter, &ProjectExporter::progressChanged, &exporter,
      [&](double p) {
        if (p >= 0.5 && !cancelled.exchange(true)) exporter.Cancel();
      },
      Qt::DirectConnection);
  exporter.Start();
  o.Wait();
  exporter.Release();
  ASSERT_EQ(o.finished.size(), 1u);
  EXPECT_EQ(o.finished[0], std::make_tuple(1, 0, QString("Cancel")));
  EXPECT_TRUE(cancelled.load());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("cancelled.mp4"))));
}

// The Quill's static time-lapse (footage type 8: a motion-JPEG stream with
// the camera trailer, which holds a JPEG thumbnail, behind it) exported as a
// video through the project source: one output frame per frame recorded.
TEST_F(CameraExport, AStaticTimeLapseExportsTheFramesItRecorded) {
  const std::string thumbnail = Path("thumbnail.jpg");
  const knife::ProcessResult made = knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                       "color=c=red:s=96x96", "-frames:v", "1", "-c:v", "mjpeg",
                                                       "-f", "image2", thumbnail});
  ASSERT_TRUE(made.Succeeded()) << made.output;
  QFile file(QString::fromStdString(thumbnail));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  corv_sample::SampleOptions o;
  o.motion_jpeg = true;
  o.camera = "Corvana Quill";
  o.single_lens = true;
  o.lens_size = 320;
  o.seconds = 1;
  o.offset = "1_160.000_160.000_160.000_0.000_0.000_0.000_320_320_528";
  o.extra_metadata["sub_media_type"] = std::string("\x08\0\0\0", 4);
  o.extra_blocks.push_back({2, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  const std::string corv = Path("timelapse.corv");
  std::string error;
  ASSERT_EQ(corv_sample::MakeVideo(corv, o, error), 0) << error;
  const QString path = QString::fromStdString(corv);
  auto group = std::make_shared<SourceGroup>();
  group->addPath(path);
  group->setFootageType(FootageType::kVideoStaticTimelapse);
  MetadataCache::instance().getMetadata(path, true)->SetSourceGroup(group);

  auto source = std::make_shared<ProjectSource>();
  ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{corv}, nullptr, 0, 1000, -1));
  const auto param = VideoRecord(corv, Path("timelapse.mp4"), 640, 320, 4000000);
  param->exportKind = PersistentExportParam::Video;
  param->endTime = 1.0f;
  ProjectExporter exporter(source, param, nullptr);
  exporter.SetRender(std::make_shared<ProjectExportRender>(source, param, nullptr));
  Outcome outcome;
  outcome.Watch(exporter);
  exporter.Start();
  outcome.Wait();
  exporter.Release();
  ASSERT_EQ(outcome.finished.size(), 1u);
  ASSERT_EQ(std::get<0>(outcome.finished[0]), cor::Exporter::kStateFinished)
      << std::get<2>(outcome.finished[0]).toStdString();
  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams", "-of",
                         "json", Path("timelapse.mp4")});
  ASSERT_TRUE(probe.Succeeded()) << probe.output;
  EXPECT_EQ(nlohmann::json::parse(probe.output)["streams"][0]["nb_read_frames"], "30") << probe.output;
  MetadataCache::instance().clear();
}

#ifdef COR_FOOTAGE
// cor_footage export with its standard error (for the messages).
knife::ProcessResult ExportTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" 2>&1", COR_FOOTAGE, "export"};
  argv.insert(argv.end(), args.begin(), args.end());
  return knife::RunProcess(argv);
}

// The tool runs the same road headless: the camera file from 0.5 s to its
// end (frames 15 to 59) in HEVC at half size, read back by ffprobe.
TEST_F(CameraExport, TheToolExportsARangeOfTheFile) {
  const std::string out = Path("tool.mp4");
  const knife::ProcessResult r =
      ExportTool({Path("shot.corv"), out, "--codec", "hevc", "--size", "960x480", "--start", "0.5", "--end", "2"});
  ASSERT_TRUE(r.Succeeded()) << r.exitCode << " " << r.output;
  EXPECT_NE(r.output.find("progress "), std::string::npos) << r.output;
  const knife::ProcessResult probe =
      knife::RunProcess({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_streams",
                         "-of", "json", out});
  ASSERT_TRUE(probe.Succeeded());
  const auto video = nlohmann::json::parse(probe.output)["streams"][0];
  EXPECT_EQ(video["codec_name"], "hevc");
  EXPECT_EQ(video["width"], 960);
  EXPECT_EQ(video["height"], 480);
  EXPECT_EQ(video["nb_read_frames"], "45");
  std::string projection;
  for (const auto& side : video.value("side_data_list", nlohmann::json::array()))
    if (side.value("side_data_type", "") == "Spherical Mapping") projection = side.value("projection", "");
  EXPECT_EQ(projection, "equirectangular") << probe.output;
  std::remove(out.c_str());
}

// Bad arguments, inputs that are not videos and exports that cannot be
// written end with a message, a non-zero status and no file.
TEST_F(CameraExport, TheToolReportsErrorsAndLeavesNoFile) {
  {
    std::FILE* text = std::fopen(Path("notes.txt").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("not a video\n", text);
    std::fclose(text);
  }
  const std::string corv = Path("shot.corv");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;
    int status;
    std::string message;
  };
  const std::string out = Path("bad.mp4");
  const std::vector<Case> cases = {
      {"unknown codec", {corv, out, "--codec", "vp9"}, out, 2, "usage:"},
      {"start without end", {corv, out, "--start", "1"}, out, 2, "usage:"},
      {"end before start", {corv, out, "--start", "1.5", "--end", "0.5"}, out, 2, "usage:"},
      {"missing input", {Path("absent.corv"), out}, out, 1, "no file"},
      {"not a video", {Path("notes.txt"), out}, out, 1, "is not a video"},
      {"range past the end", {corv, out, "--start", "1", "--end", "9"}, out, 1, "is not within"},
      // A folder that cannot take the file is named with its cause.
      {"absent folder", {corv, Path("absent/out.mp4")}, Path("absent/out.mp4"), 1,
       "no export of " + corv + ": cannot write " + Path("absent/out.mp4") + ": No such file or directory"},
      {"a file for a folder", {corv, Path("notes.txt/out.mp4")}, Path("notes.txt/out.mp4"), 1,
       "no export of " + corv + ": cannot write " + Path("notes.txt/out.mp4") + ": Not a directory"},
      {"ProRes in MP4", {corv, out, "--codec", "prores", "--start", "0", "--end", "0.5"}, out, 1, "no export of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const knife::ProcessResult r = ExportTool(c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, 0) << r.output;
    EXPECT_EQ(r.exitCode, c.status) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(c.out)));
  }
}
#endif

// A unit of one grey frame of the camera file's size, of the clip and time.
// A grey frame at timeMs in its file, timed exportMs in the export (the file
// time when negative), as the export job stamps its units.
std::shared_ptr<cor::MediaUnit> GreyUnit(int32_t clip, double timeMs, const cor::any* asset = nullptr,
                                         double exportMs = -1.0) {
  auto frame = cor::NewVideoFrame(1920, 960, AV_PIX_FMT_YUV420P, 32);
  for (int p = 0; p < 3; ++p) {
    const int rows = p == 0 ? 960 : 480;
    for (int r = 0; r < rows; ++r) std::memset(frame->data[p] + r * frame->linesize[p], p == 0 ? 100 : 128, p == 0 ? 1920 : 960);
  }
  auto sample = cor::NewMediaSampleWithFrame(frame);
  sample->GetMeta()->clipIndex = clip;
  sample->GetMeta()->srcTime = exportMs < 0.0 ? timeMs : exportMs;
  sample->GetMeta()->srcTimeMs = timeMs;
  sample->GetMeta()->sampleTime = timeMs;
  if (asset) sample->GetMeta()->extras["asset"] = *asset;
  auto unit = std::make_shared<cor::MediaUnit>(cor::kMediaUnitVideo, static_cast<int64_t>(timeMs));
  unit->samples.push_back(sample);
  return unit;
}

TEST_F(CameraExport, TheRenderFeedsItsDelegateWhichBuildsTheModelOnce) {
  const std::string corv = Path("shot.corv");
  const auto asset = MetadataCache::instance().getMetadata(QString::fromStdString(corv), true)->GetAsset();
  // The clip as the export job adds it: the program's own video item.
  auto source = std::make_shared<ProjectSource>();
  ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{corv}, nullptr, 0, 2000, -1));
  ASSERT_EQ(source->assetAt(0), asset) << "the item takes the cached asset";
  auto param = std::make_shared<PersistentExportParam>();
  param->filePath = QString::fromStdString(corv);
  param->setResolution(1920, 960);
  param->projectSettings = std::make_shared<ProjectSettings>();
  param->projectSettings->stitchingPrefs()->setMotionBlur(true);
  param->exporterInfo = std::make_shared<cor::ExporterInfo>();
  param->exporterInfo->width = 1920;
  param->exporterInfo->height = 960;
  param->exporterInfo->softwareEncoder = true;
  ProjectExportRender render(source, param, nullptr);
  const cor::MediaPosition at(0, 0, 0, 0);

  // A unit whose clip has no item fails (and starts the render).
  EXPECT_FALSE(render.UpdateSample(GreyUnit(1, 0)));
  ASSERT_TRUE(render.initialized());
  auto delegate = std::dynamic_pointer_cast<ExporterRenderDelegate>(render.renderDelegate());
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->panoViewMode(), ExporterRenderDelegate::kFlatPanorama);

  // An "asset" of another type is logged and counts as none: no model yet.
  {
    llog_testing::LogCapture log;
    const cor::any wrong(int32_t{5});
    EXPECT_TRUE(render.UpdateSample(GreyUnit(0, 0, &wrong)));
    EXPECT_NE(log.text().find("any_cast badcast"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("Rendering asset is empty!"), std::string::npos) << log.text();
    EXPECT_EQ(delegate->asset(), nullptr);
    EXPECT_FALSE(delegate->modelBuilt());
  }

  // Units without output before an output frame: the model is built from
  // the item's asset, the motion-blur filters end its list once each, and
  // the blend weight steps 1/2, 1/3, 1/4.
  for (int k = 1; k <= 3; ++k) EXPECT_TRUE(render.UpdateDiscardedSample(at, GreyUnit(0, 33.0 * k), 1.0, 1.0));
  EXPECT_EQ(delegate->asset(), asset);
  ASSERT_TRUE(delegate->modelBuilt());
  orxrender::RenderModel* root = render.offscreenRender()->GetRootRenderModel().get();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetModelType().GetType(), orxrender::RenderModelType::PLANE_STITCHING);
  const auto& filters = root->GetFilters();
  ASSERT_GE(filters.size(), 2u);
  EXPECT_EQ(filters[filters.size() - 2]->GetName(), "MotionBlurProFilter");
  EXPECT_EQ(filters.back()->GetName(), "RoundedRectangleFilter");
  int blur = 0;
  for (const auto& f : filters) blur += f->GetName() == "MotionBlurProFilter";
  EXPECT_EQ(blur, 1);
  EXPECT_DOUBLE_EQ(delegate->blendWeight(), 0.25);
  std::shared_ptr<cor::MediaSample> out;
  ASSERT_EQ(render.RenderMediaSample(at, out, 0, cor::RenderHint{}), nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_DOUBLE_EQ(delegate->blendWeight(), 1.0) << "an output frame resets the weight";
  // The delegate goes before the renderer's context does.
  delegate.reset();
  render.ClipFinished();
}


// Units without output are rendered into a discarded frame of the render's
// size: the output grown by the 96-pixel border when it is on, and the
// width rounded up to a multiple of 4 as for every other frame. The reader
// only takes a frame of the renderer's own size, so a rendered discard unit
// shows the frame had that size.
TEST_F(CameraExport, DiscardedFramesHaveTheRenderSize) {
  const std::string corv = Path("shot.corv");
  struct Case {
    int width, height;
    bool border;
    int renderWidth, renderHeight;
  };
  for (const Case& c : std::vector<Case>{{3840, 1920, true, 4032, 2112}, {1918, 960, false, 1920, 960}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.border ? " with border" : ""));
    auto source = std::make_shared<ProjectSource>();
    ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{corv}, nullptr, 0, 2000, -1));
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = QString::fromStdString(corv);
    param->setResolution(c.width, c.height);
    param->slowMotionPadding = c.border;
    param->exporterInfo = std::make_shared<cor::ExporterInfo>();
    param->exporterInfo->width = c.width;
    param->exporterInfo->height = c.height;
    param->exporterInfo->softwareEncoder = true;
    ProjectExportRender render(source, param, nullptr);
    // The render engine's frames are what is measured (a software OpenGL
    // would take the blend plan for the panorama without a border).
    render.setRoad("gl");
    EXPECT_EQ(param->paddedRenderSize(), std::make_pair(c.width + 192, c.height + 192));
    const cor::MediaPosition at(0, 0, 0, 0);
    for (int k = 1; k <= 2; ++k) ASSERT_TRUE(render.UpdateDiscardedSample(at, GreyUnit(0, 33.0 * k), 1.0, 1.0));
    auto delegate = std::dynamic_pointer_cast<ExporterRenderDelegate>(render.renderDelegate());
    ASSERT_NE(delegate, nullptr);
    ASSERT_TRUE(delegate->modelBuilt()) << "the discarded units were rendered";
    EXPECT_EQ(render.renderSize(), std::make_pair(c.renderWidth, c.renderHeight));
    EXPECT_EQ(render.offscreenRender()->GetWidth(), c.renderWidth);
    EXPECT_EQ(render.offscreenRender()->GetHeight(), c.renderHeight);
    delegate.reset();
    render.ClipFinished();
  }
}

// Where the blend plan draws the picture alone (a camera file's panorama
// on a software OpenGL), the road is chosen before anything is made for the
// renderer: no renderer, frame source or delegate is made, and the frames
// still come in the encoder's format. On the render engine's road all
// three are there.
TEST_F(CameraExport, ThePlanRoadMakesNoRenderer) {
  const std::string corv = Path("shot.corv");
  for (const char* road : {"auto", "gl"}) {
    SCOPED_TRACE(road);
    auto source = std::make_shared<ProjectSource>();
    ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{corv}, nullptr, 0, 2000, -1));
    auto param = VideoRecord(corv, Path("plan.mp4"), 1920, 960, 4000000);
    ProjectExportRender render(source, param, nullptr);
    render.setRoad(road);
    ASSERT_TRUE(render.UpdateSample(GreyUnit(0, 0)));
    ASSERT_TRUE(render.initialized());
    const bool plan = std::string(road) == "auto";
    ASSERT_EQ(render.usesPlanRoad(), plan) << render.roadNote();
    EXPECT_EQ(render.offscreenRender() != nullptr, !plan);
    EXPECT_EQ(render.sequenceSource() != nullptr, !plan);
    EXPECT_EQ(render.renderDelegate() != nullptr, !plan);
    EXPECT_EQ(render.outputPixelFormat(), int(AV_PIX_FMT_YUV420P));
    std::shared_ptr<cor::MediaSample> out;
    ASSERT_EQ(render.RenderMediaSample(cor::MediaPosition(0, 0, 0, 0), out, 0, cor::RenderHint{}), nullptr);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->GetFrame(), nullptr);
    EXPECT_EQ(out->GetFrame()->width, 1920);
    EXPECT_EQ(out->GetFrame()->height, 960);
    EXPECT_EQ(out->GetFrame()->format, AV_PIX_FMT_YUV420P);
    render.ClipFinished();
    EXPECT_FALSE(render.initialized());
  }
}

TEST_F(CameraExport, TimeLapseFramesOutsideTheRangeAreSkipped) {
  // A time-lapse recording (sub media type 2) at 25 fps, exported from 1.0 s
  // to 3.0 s: the range ends one frame (40 ms) after 3.0 s, each frame held
  // against it at its time in the file (the export times it from the
  // in-point). A plain camera file (mode 0) has no window. The recording's
  // lenses are of lens type 1, which no lens table has.
  const std::string lapse = Path("lapse.corv");
  ASSERT_TRUE(knife::RunProcess({CORV_SAMPLE, "video", lapse, "--seconds", "4", "--fps", "25", "--lens", "64",
                                 "--camera", "Corvana Heron2", "--meta", "sub_media_type=02000000", "--offset",
                                 "2_32.000_32.000_32.000_0.000_0.000_0.000_32.000_96.000_32.000_0.000_0.000_180.000_"
                                 "128_64_1"})
                  .Succeeded());
  struct Case {
    std::string file;
    int mode;
    std::vector<std::pair<double, bool>> frames;  // source ms, fed to the source
  };
  const std::vector<Case> cases = {
      {lapse, 2, {{999.0, false}, {1000.0, true}, {3039.0, true}, {3041.0, false}}},
      {Path("shot.corv"), 0, {{999.0, true}, {3041.0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto asset = MetadataCache::instance().getMetadata(QString::fromStdString(c.file), true)->GetAsset();
    ASSERT_NE(asset, nullptr);
    // The clip as the export job adds it: the program's own video item.
    auto source = std::make_shared<ProjectSource>();
    ASSERT_TRUE(source->addVideoClip(std::vector<std::string>{c.file}, nullptr, 0, 4000, -1));
    ASSERT_EQ(source->assetAt(0), asset) << "the item takes the cached asset";
    auto param = std::make_shared<PersistentExportParam>();
    param->filePath = QString::fromStdString(c.file);
    param->setResolution(640, 320);
    param->startTime = 1.0f;
    param->endTime = 3.0f;
    param->exporterInfo = std::make_shared<cor::ExporterInfo>();
    param->exporterInfo->width = 640;
    param->exporterInfo->height = 320;
    param->exporterInfo->softwareEncoder = true;
    ProjectExportRender render(source, param, nullptr);
    // The render engine's frame source is what is read back.
    render.setRoad("gl");
    EXPECT_EQ(render.recordingMode(), c.mode);
    llog_testing::LogCapture log;
    double last = -1.0;
    for (const auto& [ms, fed] : c.frames) {
      EXPECT_TRUE(render.UpdateSample(GreyUnit(0, ms, nullptr, std::max(0.0, ms - 1000.0)))) << ms;
      if (fed) last = ms;
      const auto group = render.sequenceSource()->GetFrameGroup();
      if (last < 0) {
        EXPECT_EQ(group, nullptr) << ms;
      } else {
        ASSERT_NE(group, nullptr) << ms;
        EXPECT_EQ(group->GetSampleGroup()->samples.front()->GetMeta()->srcTime, last) << ms;
      }
    }
    if (c.mode == 2) {
      // Lenses without a row in the lens tables: the model falls back to a
      // flat one instead of stitching without lenses.
      EXPECT_NE(log.text().find("no fisheye model for the offset"), std::string::npos);
      const auto root = render.offscreenRender()->GetRootRenderModel();
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(root->GetModelType().GetType(), orxrender::RenderModelType::PLANE);
    }
    render.ClipFinished();
  }
}

}  // namespace
}  // namespace atelier
