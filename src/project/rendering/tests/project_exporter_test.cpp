// The project exporter apart from rendering: its clips (audio denoise
// weights, the auto-framing clip's plain segments), its configuration
// callbacks (render effects and borders, pixel formats, codec, preset, tune,
// spherical tags, threads, the container's creation time, no CUDA context
// here) and its signals (outcomes, every fifth progress call per exporter).
#include <gtest/gtest.h>

#include <QMetaObject>
#include <Source/VideoAsset.h>
#include <av_toolbox/setting_keys.h>
#include <exporter/renderExporter.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "fixed_item.h"
#include "knifebase/Process.h"
#include "llog_testing/log_capture.h"
#include "meta_data/metadata_cache.h"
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
      ASSERT_TRUE(knife::RunProcess(argv).Succeeded()) << name;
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

}  // namespace
}  // namespace atelier
