// The job interface: progress, state reports, size estimate, the Qt meta type,
// the event codes of both jobs, the error table, the configuration defaults
// and the media units.
#include "exporter/Exporter.h"
#include "exporter/ExporterErrors.h"
#include "exporter/MediaUnit.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QVariant>
#include <gtest/gtest.h>

#include "av_toolbox/frame_util.h"
#include "exporter_testing/LogCapture.h"

namespace cor {
namespace {

// The smallest job: what the base class gives, nothing more.
class BareJob : public Exporter {
 public:
  void Start() override {}
  void Cancel() override {}
  void Release() override {}
  // Adds the two static estimates, as a real job does, but takes its inputs from the plain fields
  // below so that a test can set them freely.
  int64_t GetEstimatedFileSize() override {
    return EstimatedAudioBytes(durationMs, audioBitrate) + EstimatedVideoBytes(durationMs, videoBitrate);
  }
  int64_t durationMs = 0;
  int64_t audioBitrate = 0;
  int64_t videoBitrate = 0;
};

using testing_support::LogCapture;

// Values above 1 are cut to 1, while negative ones pass through unchanged: 1.7 is stored as 1.0,
// but -0.2 stays -0.2. The callback gets the stored value, not the one passed in.
TEST(ExporterInterface, ProgressIsCappedAboveOnlyAndReported) {
  struct Case {
    double in;
    double stored;
  };
  const Case cases[] = {{1.7, 1.0}, {-0.2, -0.2}, {0.25, 0.25}, {1.0, 1.0}};
  for (const Case& c : cases) {
    BareJob job;
    std::vector<double> reported;
    job.progressCallback = [&](double p) { reported.push_back(p); };
    job.SetProgress(c.in);
    EXPECT_DOUBLE_EQ(job.GetProgress(), c.stored) << c.in;
    // Exactly one report per call; the assertion also guards the index on the next line.
    ASSERT_EQ(reported.size(), 1u) << c.in;
    EXPECT_DOUBLE_EQ(reported[0], c.stored) << c.in;
  }
}

// Covers both forms of ReportState: the one with a code passes it on, the one without reports code
// 0. The error arrives as the same object, not as a copy.
TEST(ExporterInterface, EmptyCallbacksAreSkippedAndStatesCarryTheirCode) {
  BareJob job;
  job.SetProgress(0.5);
  job.ReportState(Exporter::kStateFinished, nullptr);  // nothing installed: nothing happens
  EXPECT_DOUBLE_EQ(job.GetProgress(), 0.5);

  struct Report {
    Exporter::State state;
    int32_t code;
    std::shared_ptr<Error> error;
  };
  std::vector<Report> reports;
  job.stateCallback = [&](Exporter::State s, int32_t code, const std::shared_ptr<Error>& e) {
    reports.push_back({s, code, e});
  };
  auto err = MakeExporterError(ExporterErrorSite::InvalidClipType);
  job.ReportState(Exporter::kStateMessage, 1, nullptr);
  job.ReportState(Exporter::kStateError, err);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].state, Exporter::kStateMessage);
  EXPECT_EQ(reports[0].code, 1);
  EXPECT_EQ(reports[1].state, Exporter::kStateError);
  EXPECT_EQ(reports[1].code, 0);
  EXPECT_EQ(reports[1].error, err);
}

// Progress is written on the job's threads and read anywhere; under
// ThreadSanitizer this shows the value is shared without a race.
TEST(ExporterInterface, ProgressReadWhileWritten) {
  BareJob job;
  // Atomic because both threads use it; a plain bool would itself be the kind of race this test is
  // meant to rule out.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i <= 1000; ++i) job.SetProgress(i / 1000.0);
    done = true;
  });
  double last = 0;
  // A single writer stores rising values, so a reader must never see a drop. If the writer ends
  // before the loop starts, this simply stays true and only the final value is checked.
  bool monotonic = true;
  while (!done) {
    const double p = job.GetProgress();
    if (p < last) monotonic = false;
    last = p;
  }
  // Joined before the last read, which makes the final value certain: 1000 / 1000.0 is 1.0.
  writer.join();
  EXPECT_TRUE(monotonic);
  EXPECT_DOUBLE_EQ(job.GetProgress(), 1.0);
}

TEST(ExporterInterface, SizeEstimate) {
  BareJob job;
  job.durationMs = 10000;
  job.audioBitrate = 128000;
  job.videoBitrate = 20000000;
  // 128000 bit/s is 16000 bytes a second, so 10 seconds give 160000. For video, 2500000 bytes a
  // second over 10 seconds give 25000000, and the factor of 1.1 raises that to 27500000.
  EXPECT_EQ(Exporter::EstimatedAudioBytes(10000, 128000), 160000);
  EXPECT_EQ(Exporter::EstimatedVideoBytes(10000, 20000000), 27500000);
  EXPECT_EQ(job.GetEstimatedFileSize(), 160000 + 27500000);
  // The video share truncates after the 1.1 factor: 1001 ms at 8000 bit/s is
  // 1001 bytes, x 1.1 = 1101.1.
  EXPECT_EQ(Exporter::EstimatedVideoBytes(1001, 8000), 1101);
  // The integer division comes first: 999 ms at 8 bit/s is 0 bytes.
  EXPECT_EQ(Exporter::EstimatedAudioBytes(999, 8), 0);
}

// Registering again must return the same id, so callers may repeat it. The lookup by text needs
// the fully qualified name, and a QVariant holding a state must carry that same id.
TEST(ExporterInterface, StateIsAQtMetaTypeByName) {
  const int id = RegisterExporterMetaTypes();
  EXPECT_EQ(RegisterExporterMetaTypes(), id);
  EXPECT_EQ(QMetaType::type("cor::Exporter::State"), id);
  const QVariant v = QVariant::fromValue(Exporter::kStateCancelled);
  EXPECT_EQ(v.userType(), id);
  EXPECT_EQ(v.value<Exporter::State>(), Exporter::kStateCancelled);
}

// The two jobs number their events separately: 4 is kEventTurnBack for a render job but
// kEventError for a sequence job. A code therefore means something only together with its job
// kind, and the first number past each list must give no name.
TEST(ExporterInterface, EventCodesOfBothJobs) {
  struct Case {
    ExportJobKind job;
    int32_t code;
    const char* name;  // nullptr: unknown to that job
  };
  const Case cases[] = {
      {ExportJobKind::kRender, 0, "kEventPrepare"},  {ExportJobKind::kRender, 1, "kEventCancel"},
      {ExportJobKind::kRender, 2, "kEventNext"},     {ExportJobKind::kRender, 3, "kEventComplete"},
      {ExportJobKind::kRender, 4, "kEventTurnBack"}, {ExportJobKind::kRender, 5, "kEventError"},
      {ExportJobKind::kRender, 6, nullptr},          {ExportJobKind::kRender, -1, nullptr},
      {ExportJobKind::kSequence, 3, "kEventComplete"}, {ExportJobKind::kSequence, 4, "kEventError"},
      {ExportJobKind::kSequence, 5, nullptr},        {ExportJobKind::kSequence, -1, nullptr},
  };
  for (const Case& c : cases) {
    const char* name = ExportJobEventName(c.job, c.code);
    if (c.name) {
      ASSERT_NE(name, nullptr) << c.code;
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr) << c.code;
    }
  }
  // Pins the constants themselves, since the table above checks only the name lookup.
  EXPECT_EQ(RenderExporterEvents::kEventTurnBack, 4);
  EXPECT_EQ(SequenceExporterEvents::kEventError, 4);
}

TEST(ExporterInterface, UnknownEventIsOnlyLogged) {
  // Must exist before the calls below, or their log lines would be missed.
  LogCapture capture;
  // The render list ends at 5, so 9 is refused and logged, while 2 is a known sequence event that
  // passes without a log line.
  const bool render9 = AcceptExportJobEvent(ExportJobKind::kRender, 9);
  const bool sequence2 = AcceptExportJobEvent(ExportJobKind::kSequence, 2);
  const std::string log = capture.text();
  EXPECT_FALSE(render9);
  EXPECT_TRUE(sequence2);
  EXPECT_NE(log.find("unknown event: 9"), std::string::npos) << log;
  EXPECT_EQ(log.find("unknown event: 2"), std::string::npos) << log;
}

// Pins code, domain and text for each listed site. Codes are shared, such as 222 for a missing
// video or audio track, so the domain or the text is needed to tell such sites apart. Spelling and
// letter case count: RenderExporter and renderExporter are different domains.
TEST(ExporterInterface, ErrorSites) {
  struct Case {
    ExporterErrorSite site;
    int32_t code;
    const char* domain;
    const char* desc;
  };
  const Case cases[] = {
      {ExporterErrorSite::NoVideoTrack, 222, "SingleVideoReader", "no video tracks"},
      {ExporterErrorSite::NoAudioTrack, 222, "AudioReader", "no audio tracks"},
      {ExporterErrorSite::ConfigureRender, 224, "RenderExporter", "configuration render failed!"},
      {ExporterErrorSite::SequenceConfigureRender, 224, "sequence export", "configuration render"},
      {ExporterErrorSite::UpdateDiscardUnit, 225, "RenderComponent", "update discard unit"},
      {ExporterErrorSite::UpdateImageUnit, 225, "RenderComponent", "update image unit"},
      {ExporterErrorSite::SequenceRenderSample, 226, "sequence export", "render mediaSample"},
      {ExporterErrorSite::InvalidClipType, 229, "RenderExporter", "invalid clip type!"},
      {ExporterErrorSite::CutsceneToYuvInputNull, 230, "renderExporter",
       "videotool_box to yuv input is null"},
      {ExporterErrorSite::CutsceneReadFile, 231, "CutsceneCache", "read file to vector error"},
      {ExporterErrorSite::UnderwaterQueue, 232, "export UnderwaterCorrection2", "frame queue error"},
      {ExporterErrorSite::RenderMissing, 233, "com.corvana.exporter", "render is null!"},
  };
  for (const Case& c : cases) {
    auto e = MakeExporterError(c.site);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, c.code);
    EXPECT_STREQ(e->domain, c.domain);
    EXPECT_EQ(e->desc, c.desc);
  }
  // With a text argument, the site supplies the code and domain while the caller supplies the
  // description.
  auto encoder = MakeExporterError(ExporterErrorSite::CutsceneEncode, "Invalid argument");
  EXPECT_EQ(encoder->code, kErrCutsceneWrite);
  EXPECT_STREQ(encoder->domain, "CutsceneCache");
  EXPECT_EQ(encoder->desc, "Invalid argument");
  // 223, 227 and 228 are not codes of the pipeline.
  EXPECT_STREQ(ExporterErrorName(229), "kErrInvalidClipType");
  // 221 and 234 lie just outside the range of codes, and the other three are gaps inside it; none
  // may have a name.
  for (int32_t unused : {223, 227, 228, 221, 234}) EXPECT_EQ(ExporterErrorName(unused), nullptr);
}

// Compares the whole text, so a new, renamed or reordered field, or a changed default, fails here
// until the expected string is updated with it. Unset optional fields print as null.
TEST(ExporterInterface, ConfigurationDefaultsInFieldOrder) {
  EXPECT_EQ(ExporterInfo().ToString(),
            "destFile= cacheDir= width=0 height=0 bitrate=0 fps=0 turnBack=false spherical=false "
            "fallbackTo30Fps=false restartJobQueuePerClip=false softwareDecoder=false "
            "softwareEncoder=false jobQueueSize=2 writerQueueSize=2 reserved1=1 bgmFadeOutSeconds=1 "
            "containerFlag=0 overlayEndMs=null presetOverride=null metadataMake=null "
            "metadataModel=null metadataComment=null frameRate=null highProfile=false "
            "colorStandard=0");
  EXPECT_EQ(FrameRenderInfo().ToString(),
            "overlayRect=0,0,0x0 overlayPicture=null extentLeft=0 extentRight=0 extentBottom=0 "
            "extentTop=0 render=null denoise=false hdr=false superNight=false cartoon=false "
            "underwater=false superNightParam=3 hdrStrength=0.3 denoiseParamA=0 denoiseParamB=1 "
            "denoiseLevel=3 accelType=0 renderOption=0");
  ExporterInfo info;
  // Once set, optional fields print their content: the rate as a numerator and denominator, the
  // preset as its plain text.
  info.frameRate = std::make_shared<AVRational>(AVRational{30000, 1001});
  info.presetOverride = std::make_shared<std::string>("slow");
  const std::string text = info.ToString();
  EXPECT_NE(text.find("frameRate=30000/1001"), std::string::npos) << text;
  EXPECT_NE(text.find("presetOverride=slow"), std::string::npos) << text;
}

// The constructor takes four values and derives the fifth: the render time starts as the media
// time, 1234 here. The reserved field stays 0, and a new unit has no samples and no extra value.
TEST(MediaUnits, PositionTakesTheMediaTimeAsRenderTime) {
  const MediaPosition p(2, 1234, 400, 9400);
  EXPECT_EQ(p.clipIndex, 2);
  EXPECT_EQ(p.mediaTimeMs, 1234);
  EXPECT_DOUBLE_EQ(p.renderTimeMs, 1234.0);
  EXPECT_EQ(p.clipTimeMs, 400);
  EXPECT_EQ(p.reserved, 0);
  EXPECT_EQ(p.outputTimeMs, 9400);
  const MediaUnit u(kMediaUnitAudio, 77);
  EXPECT_EQ(u.extraValue, 0);
  EXPECT_TRUE(u.samples.empty());
}

// Stamping a video unit must give each sample a new record instead of writing into the old one,
// which other holders may still be using. Audio units are left as they are.
TEST(MediaUnits, ReaderVideoUnitsGetFreshMetadata) {
  auto video = std::make_shared<MediaUnit>(kMediaUnitVideo, 500);
  for (int i = 0; i < 2; ++i) video->samples.push_back(NewMediaSampleWithFrame(NewAVFrame()));
  // A second reference to the first sample's record, kept to see afterwards whether stamping wrote
  // into it.
  const auto shared = video->samples[0]->GetMeta();
  shared->trackName = "kept elsewhere";
  video->samples[1]->SetMeta(shared);  // both samples came with one record

  StampReaderUnit(*video, 3, 90.0);
  // The samples came in sharing one record, so different pointers show that each got its own.
  ASSERT_NE(video->samples[0]->GetMeta(), video->samples[1]->GetMeta());
  for (const auto& s : video->samples) {
    const MediaSampleMeta& m = *s->GetMeta();
    // The clip index passed in fills both index fields, the unit's time of 500 fills both time
    // fields, and the rotation is copied. The remaining fields are back at their defaults, so the
    // old track name is gone.
    EXPECT_EQ(m.clipIndex, 3);
    EXPECT_EQ(m.urlIndex, 3);
    EXPECT_EQ(m.urlCount, 2);
    EXPECT_DOUBLE_EQ(m.srcTime, 500.0);
    EXPECT_DOUBLE_EQ(m.sampleTime, 500.0);
    EXPECT_DOUBLE_EQ(m.rotation, 90.0);
    EXPECT_EQ(m.trackName, "");
    EXPECT_DOUBLE_EQ(m.repeatOffsetMs, -1.0);
    EXPECT_TRUE(m.extras.empty());
  }
  // The old record still has its name, so it was replaced rather than cleared.
  EXPECT_EQ(shared->trackName, "kept elsewhere");

  auto audio = std::make_shared<MediaUnit>(kMediaUnitAudio, 500);
  audio->samples.push_back(NewMediaSampleWithFrame(NewAVFrame()));
  const auto audioMeta = audio->samples[0]->GetMeta();
  StampReaderUnit(*audio, 3, 90.0);
  // The same record is still attached, and its clip index is still -1, so the 3 passed in was not
  // applied.
  EXPECT_EQ(audio->samples[0]->GetMeta(), audioMeta);
  EXPECT_EQ(audioMeta->clipIndex, -1);
}

}  // namespace
}  // namespace cor
