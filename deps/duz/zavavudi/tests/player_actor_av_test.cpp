// The preview player end to end on camera files made by the sample writer
// (their trailers cut off through the media sizes), with audio through OpenAL
// Soft's wave-file back end. Presentation times come from the render callback
// on the steady clock; the written file tells when each sound was heard: its
// origin is the release time minus its duration. The bursts are 10 ms of a
// 1 kHz tone at every whole second, made by the ffmpeg program.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "av_toolbox/media_sample.h"
#include "editor2/preview2/Previewer2.h"
#include "editor2/preview2/VideoTrackReader.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "media_fixtures.h"
#include "openal_wave.h"
#include "player/ClipConfig.h"
#include "player/RenderTrack.h"
#include "sample_writer.h"
#include "llog_testing/wait_limit.h"
#include "llog_testing/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using cor::Previewer2;
using cor::PreviewerNotifyType;
using SteadyClock = std::chrono::steady_clock;

double NowMs() {
  return std::chrono::duration<double, std::milli>(SteadyClock::now().time_since_epoch()).count();
}

std::string& Dir() {
  static std::string dir;
  return dir;
}
std::string WavPath() { return Dir() + "/out.wav"; }

class WaveBackEnd : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string templ_ = llog_testing::ScratchTempDir() + "zv_actor_av_XXXXXX";
    char* templ = templ_.data();
    Dir() = mkdtemp(templ);
    zvtest::UseOpenALWaveBackEnd(Dir(), WavPath());
  }
  void TearDown() override { fs::remove_all(Dir()); }
};
const auto* kWave = ::testing::AddGlobalTestEnvironment(new WaveBackEnd);

constexpr const char* kBursts =
    "aevalsrc=exprs='if(lt(mod(t,1),0.01),0.5*sin(2*PI*1000*t),0)':s=48000:c=stereo";
constexpr const char* kTone = "aevalsrc=exprs='0.5*sin(2*PI*1000*t)':s=48000:c=stereo";

std::string CameraFile(const std::string& name, int seconds, const std::string& audio) {
  corv_sample::SampleOptions o;
  o.seconds = seconds;
  o.lens_size = 64;
  o.audio_source = audio;
  const std::string path = Dir() + "/" + name + ".corv";
  std::string error;
  EXPECT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
  return path;
}

// Channel 0 of the file's first audio stream as ffmpeg decodes it, at 48 kHz.
std::vector<float> DecodedAudio(const std::string& file) {
  const std::string raw = Dir() + "/decoded.raw";
  zvtest::Run("ffmpeg -v error -y -i " + file + " -map 0:a:0 -ac 1 -ar 48000 -f s16le " + raw);
  const auto bytes = zvtest::ReadFileBytes(raw);
  fs::remove(raw);
  std::vector<float> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    out[i] = v / 32768.0f;
  }
  return out;
}

// Channel 0 of the written file (RIFF, 16-bit interleaved).
std::vector<float> WrittenAudio(const std::string& path) {
  const auto b = zvtest::ReadFileBytes(path);
  std::vector<float> out;
  size_t at = 12;
  int channels = 2;
  while (at + 8 <= b.size()) {
    uint32_t size;
    std::memcpy(&size, b.data() + at + 4, 4);
    const std::string id(reinterpret_cast<const char*>(b.data() + at), 4);
    if (id == "fmt ") {
      uint16_t c;
      std::memcpy(&c, b.data() + at + 10, 2);
      channels = c;
    } else if (id == "data") {
      const size_t end = std::min(b.size(), at + 8 + static_cast<size_t>(size));
      for (size_t p = at + 8; p + 2 * channels <= end; p += 2 * channels) {
        int16_t v;
        std::memcpy(&v, b.data() + p, 2);
        out.push_back(v / 32768.0f);
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// Onsets (ms from the first sample) of the sounds: the first sample above the
// threshold after at least 200 ms below it (or after the start).
std::vector<double> Onsets(const std::vector<float>& s, float threshold = 0.1f) {
  std::vector<double> out;
  const size_t quiet = 48000 / 5;
  size_t lastLoud = 0;
  bool any = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::fabs(s[i]) < threshold) continue;
    if (!any || i - lastLoud >= quiet) out.push_back(i / 48.0);
    any = true;
    lastLoud = i;
  }
  return out;
}

struct Shown {
  double wallMs, mediaMs, srcMs;
};

// One player on a camera file: its video and its own audio track.
struct Playback {
  std::shared_ptr<Previewer2> player = std::make_shared<Previewer2>();
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<Shown> shown;
  std::vector<double> completeWallMs;
  bool prepared = false;
  int failures = 0;
  double releaseWallMs = 0;

  Playback(const std::string& file, double rate) {
    int32_t width = 0, height = 0;
    int64_t durationMs = 0;
    EXPECT_TRUE(cor::ParseVideoInfo(file, &width, &height, &durationMs));
    extra_info::FileSource source(file);
    extra_info::IOTool tool(&source);
    EXPECT_EQ(tool.Open(), 0);
    EXPECT_GT(tool.GetTrailerStart(), 0);
    auto video = std::make_shared<cor::FileClipConfig>(cor::AVType::VIDEO);
    video->urls = {file};
    video->mediaSizes = {tool.GetTrailerStart()};
    video->endTimeMsInSrc = static_cast<double>(durationMs);
    video->totalSrcDuration = static_cast<double>(durationMs);
    video->width = width;
    video->height = height;
    video->hasAudio = true;
    auto audio = std::make_shared<cor::FileClipConfig>(*video);
    audio->avType = cor::AVType::AUDIO;
    audio->hasVideo = false;
    player->SetCacheDir(Dir() + "/cache");
    player->SetPlayRate(rate);
    player->BuildRenderTracks(
        {cor::MakeVideoTrackConfig({video}), cor::MakeAudioTrackConfig({audio}, 1.0)});
    player->SetVideoRender([this](const std::shared_ptr<cor::VideoSampleGroup>& g) {
      const double wall = NowMs();
      if (g->samples.empty() || !g->samples[0]->GetMeta()) return;
      const auto meta = g->samples[0]->GetMeta();
      std::lock_guard<std::mutex> lock(mutex);
      shown.push_back({wall, meta->sampleTime, meta->srcTime});
      cond.notify_all();
    });
    player->SetNotifier([this](Previewer2*, PreviewerNotifyType kind, int value, int,
                               const std::string&, const std::string&, const cor::any&) {
      std::lock_guard<std::mutex> lock(mutex);
      if (kind == PreviewerNotifyType::PREPARE) {
        prepared = true;
        EXPECT_EQ(value, 0);
      } else if (kind == PreviewerNotifyType::COMPLETE) {
        completeWallMs.push_back(NowMs());
      } else if (kind == PreviewerNotifyType::FAIL) {
        ++failures;
      }
      cond.notify_all();
    });
    player->PrepareAsync(0);
  }
  ~Playback() { Release(); }

  bool WaitFor(const std::function<bool()>& done, int seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * seconds)), done);
  }
  // Plays to the end; false when the end did not come in time.
  bool PlayToTheEnd(int seconds) {
    if (!WaitFor([&] { return prepared; }, 20)) return false;
    player->Play();
    return WaitFor([&] { return !completeWallMs.empty(); }, seconds);
  }
  void Release() {
    if (releaseWallMs > 0) return;
    // The release handler closes the audio output first.
    releaseWallMs = NowMs();
    player->Release();
  }
};

// What the written file holds, on the steady clock: call after the release.
struct Heard {
  std::vector<float> samples;
  double originMs = 0;  // wall time of the first written sample
  explicit Heard(double releaseWallMs) : samples(WrittenAudio(WavPath())) {
    originMs = releaseWallMs - samples.size() / 48.0;
  }
  std::vector<double> OnsetWallMs() const {
    auto v = Onsets(samples);
    for (auto& t : v) t += originMs;
    return v;
  }
};

// Waits until the back end has written `bytes` bytes: it writes in real time.
bool WaitFileSize(const std::string& path, uintmax_t bytes, int limitMs) {
  const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  inotify_add_watch(fd, path.c_str(), IN_MODIFY);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(limitMs));
  std::error_code ec;
  bool done = false;
  while (!(done = fs::file_size(path, ec) >= bytes)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char buf[4096];
      while (read(fd, buf, sizeof(buf)) > 0) {
      }
    }
  }
  close(fd);
  return done;
}

// Least-squares slope of y over x.
double Slope(const std::vector<double>& x, const std::vector<double>& y) {
  double mx = 0, my = 0;
  for (size_t i = 0; i < x.size(); ++i) mx += x[i], my += y[i];
  mx /= x.size();
  my /= y.size();
  double sxy = 0, sxx = 0;
  for (size_t i = 0; i < x.size(); ++i) sxy += (x[i] - mx) * (y[i] - my), sxx += (x[i] - mx) * (x[i] - mx);
  return sxx > 0 ? sxy / sxx : 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// Every burst is heard within 45 ms of the presentation of the frame at its
// source time, the offsets spread by at most 20 ms over the minute, and the
// end is announced once.
TEST(Previewer2AvTest, BurstsAreHeardWithTheirFramesOverAMinute) {
  const std::string file = CameraFile("bursts60", 60, kBursts);
  const auto bursts = Onsets(DecodedAudio(file));
  ASSERT_EQ(bursts.size(), 60u);
  for (size_t k = 0; k < bursts.size(); ++k) EXPECT_NEAR(bursts[k], 1000.0 * k, 1) << k;
  // A loaded machine now and then holds the presentation or the output
  // thread: a run in which a frame came up more than 10 ms behind the steady
  // pace of the others is spoilt by the load, not by the player, and is
  // repeated, up to three runs in all.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Playback run(file, 1.0);
    ASSERT_TRUE(run.PlayToTheEnd(120));
    run.Release();
    EXPECT_EQ(run.completeWallMs.size(), 1u);
    EXPECT_EQ(run.failures, 0);
    ASSERT_FALSE(run.shown.empty());
    EXPECT_NEAR(run.shown.back().srcMs, 59966.7, 1);
    EXPECT_GE(run.completeWallMs.front(), run.shown.back().wallMs);
    std::vector<double> lag;
    for (size_t i = 1; i < run.shown.size(); ++i) lag.push_back(run.shown[i].wallMs - run.shown[i].srcMs);
    const double pace = Median(lag);
    double late = 0;
    for (double l : lag) late = std::max(late, l - pace);
    const auto heard = Heard(run.releaseWallMs).OnsetWallMs();
    std::vector<double> offsets;
    bool framesFound = true;
    // The first frame is shown by the prepare, before the clock runs: from
    // the second burst on.
    for (size_t k = 1; k < bursts.size(); ++k) {
      const Shown* frame = nullptr;
      for (const auto& s : run.shown)
        if (s.srcMs <= bursts[k] + 0.5) frame = &s;
      if (frame == nullptr) {
        framesFound = false;
        break;
      }
      EXPECT_NEAR(frame->srcMs, bursts[k], 34) << k;
      double best = 1e9;
      for (double h : heard)
        if (std::fabs(h - frame->wallMs) < std::fabs(best)) best = h - frame->wallMs;
      offsets.push_back(best);
    }
    ASSERT_TRUE(framesFound);
    const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
    std::printf("attempt %d: heard minus shown: %.1f to %.1f ms, median %.1f ms; latest frame %.1f ms behind\n",
                attempt, *lo, *hi, Median(offsets), late);
    if (late > 10 && attempt < 2) continue;
    for (size_t k = 0; k < offsets.size(); ++k) EXPECT_LE(std::fabs(offsets[k]), 45) << "burst " << k + 1;
    EXPECT_LE(*hi - *lo, 20);
    break;
  }
}

// The play clock as the video queue runs it (sync mode 1): media time =
// m0 + (wall - w0) x rate; a frame is due 5 ms of media before its time, and a
// frame shown more than 10 ms of media late sets the clock to its time.
// Rebuilt from the frames shown after the first (the prepare shows that one
// before the clock runs).
struct ClockTrace {
  struct Segment {
    double w0, m0;
  };
  static constexpr double kEarlyMs = 5;
  double rate;
  std::vector<Segment> segments;
  std::vector<double> media, offMs;  // per frame: its media time, shown minus its clock time (wall ms)

  ClockTrace(const std::vector<Shown>& shown, double r) : rate(r) {
    // Start: the median of the first second's frames.
    std::vector<double> base;
    for (size_t i = 1; i < shown.size() && base.size() < 30; ++i)
      base.push_back(shown[i].wallMs - shown[i].mediaMs / rate);
    segments.push_back({Median(base), -kEarlyMs});
    for (size_t i = 1; i < shown.size(); ++i) {
      const Shown& f = shown[i];
      if (MediaAt(f.wallMs) > f.mediaMs + 10) segments.push_back({f.wallMs, f.mediaMs});
      media.push_back(f.mediaMs);
      const Segment& s = segments.back();
      offMs.push_back(f.wallMs - (s.w0 + (f.mediaMs - kEarlyMs - s.m0) / rate));
    }
  }
  double MediaAt(double wall) const {
    const Segment* s = &segments.front();
    for (const auto& x : segments)
      if (x.w0 <= wall) s = &x;
    return s->m0 + (wall - s->w0) * rate;
  }
};

// At rates 0.5 and 2.0, on 10 s of media: frames are presented when the clock
// reaches their media time (within 10 ms), every burst heard lies near the
// media time of the clock, and neither drifts. The bound for the bursts: the
// audio player writes a buffer up to 100 ms of media early or late, and about
// 80 ms of audio sit in the output, which plays at the normal speed; at rate
// 0.5 that is within 120 ms; at rate 2.0 those 80 ms are 160 ms of media and
// half the buffers come too late to be written at all.
TEST(Previewer2AvTest, RatesFollowTheClockWithoutDrift) {
  const std::string file = CameraFile("bursts10", 10, kBursts);
  const auto bursts = Onsets(DecodedAudio(file));
  ASSERT_EQ(bursts.size(), 10u);
  struct Case {
    double rate;
    double lateBoundMs;  // media ms
    size_t minHeard;
  };
  struct Figures {
    size_t completes = 0, frames = 0, steps = 0;
    double worst = 0, frameDrift = 0, audioDrift = 0;
    std::vector<double> offsets;  // heard bursts minus their times on the clock, media ms
    bool Within(const Case& c) const {
      bool ok = completes == 1 && frames > 250 && worst <= 10 && std::fabs(frameDrift) <= 5 &&
                offsets.size() >= c.minHeard && std::fabs(audioDrift) <= 40;
      for (double o : offsets) ok = ok && o >= -120 && o <= c.lateBoundMs;
      return ok;
    }
  };
  auto measure = [&](double rate) {
    Figures f;
    Playback run(file, rate);
    if (!run.PlayToTheEnd(60)) return f;
    run.Release();
    f.completes = run.completeWallMs.size();
    f.frames = run.shown.size();
    if (f.frames < 2) return f;
    const ClockTrace clock(run.shown, rate);
    f.steps = clock.segments.size() - 1;
    for (double o : clock.offMs) f.worst = std::max(f.worst, std::fabs(o));
    f.frameDrift = Slope(clock.media, clock.offMs) * (clock.media.back() - clock.media.front());
    // Bursts heard, each against its nearest burst on the clock.
    std::vector<double> at;
    for (double h : Heard(run.releaseWallMs).OnsetWallMs()) {
      const double clockMedia = clock.MediaAt(h);
      double best = 1e9;
      for (double b : bursts)
        if (std::fabs(clockMedia - b) < std::fabs(best)) best = clockMedia - b;
      at.push_back(clockMedia);
      f.offsets.push_back(best);
    }
    // A buffer's write time jitters by about 15 ms of media (the feeding
    // thread's 10 ms waits, the output's periods and restarts): a trend within
    // 40 ms over the run is no drift, while audio 0.5 % off the play clock
    // would give 50 ms. Above rate 1 the output, playing at the normal speed,
    // falls behind until late buffers are dropped: its lag saws between the
    // bounds above, and there is no steady offset to drift.
    if (rate <= 1 && at.size() >= 2) f.audioDrift = Slope(at, f.offsets) * (at.back() - at.front());
    return f;
  };
  for (const Case& c : {Case{0.5, 120, 8}, Case{2.0, 100 + 80 * 2.0 + 20, 2}}) {
    SCOPED_TRACE("rate " + std::to_string(c.rate));
    // A loaded machine now and then holds the presentation thread past the
    // bound: a spoilt run is repeated, up to three times.
    Figures f;
    for (int attempt = 0; attempt < 3; ++attempt) {
      f = measure(c.rate);
      std::string list;
      for (double o : f.offsets) list += " " + std::to_string(std::lround(o));
      std::printf("rate %.1f, attempt %d: frames within %.1f ms, drift %.1f ms, %zu clock steps; "
                  "%zu bursts heard at (ms of media):%s, drift %.1f ms\n",
                  c.rate, attempt, f.worst, f.frameDrift, f.steps, f.offsets.size(), list.c_str(),
                  f.audioDrift);
      if (f.Within(c)) break;
    }
    EXPECT_EQ(f.completes, 1u);
    EXPECT_GT(f.frames, 250u);
    EXPECT_LE(f.worst, 10);
    EXPECT_LE(std::fabs(f.frameDrift), 5);
    EXPECT_GE(f.offsets.size(), c.minHeard);
    for (double o : f.offsets) {
      EXPECT_GE(o, -120);
      EXPECT_LE(o, c.lateBoundMs);
    }
    EXPECT_LE(std::fabs(f.audioDrift), 40);
  }
}

// After Pause the frame shown and the status stay, and the written audio falls
// silent once the output's queue has played out (within 100 ms).
TEST(Previewer2AvTest, PauseHoldsTheFrameAndSilencesTheAudio) {
  const std::string file = CameraFile("tone10", 10, kTone);
  // The last sound after the pause (ms); the frame and status checks on the way.
  auto pauseOnce = [&]() -> double {
    Playback run(file, 1.0);
    if (!run.WaitFor([&] { return run.prepared; }, 20)) return 1e9;
    run.player->Play();
    if (!run.WaitFor([&] { return !run.shown.empty() && run.shown.back().mediaMs >= 2000; }, 20))
      return 1e9;
    std::error_code ec;
    const uintmax_t sizeAtPause = fs::file_size(WavPath(), ec);
    const double pauseWallMs = NowMs();
    run.player->Pause();
    EXPECT_FALSE(run.player->IsPlaying());
    // 150 ms and then 600 ms of output later (4 bytes per sample frame).
    EXPECT_TRUE(WaitFileSize(WavPath(), sizeAtPause + 150 * 192, 5000));
    auto count = [&] {
      std::lock_guard<std::mutex> lock(run.mutex);
      return run.shown.size();
    };
    const size_t shownA = count();
    const auto a = run.player->GetStatus();
    EXPECT_TRUE(WaitFileSize(WavPath(), sizeAtPause + 600 * 192, 5000));
    const auto b = run.player->GetStatus();
    EXPECT_EQ(count(), shownA);
    EXPECT_EQ(b.positionMs, a.positionMs);
    EXPECT_EQ(a.tracks.size(), b.tracks.size());
    for (const auto& [id, t] : a.tracks) {
      EXPECT_TRUE(b.tracks.count(id)) << id;
      if (!b.tracks.count(id)) continue;
      EXPECT_EQ(b.tracks.at(id).srcTimeMs, t.srcTimeMs) << id;
      EXPECT_EQ(b.tracks.at(id).clipIndex, t.clipIndex) << id;
    }
    {
      std::lock_guard<std::mutex> lock(run.mutex);
      EXPECT_EQ(a.positionMs, run.shown.back().mediaMs);
      EXPECT_GE(a.positionMs, 2000);
    }
    run.Release();
    const Heard heard(run.releaseWallMs);
    size_t last = 0;
    for (size_t i = 0; i < heard.samples.size(); ++i)
      if (std::fabs(heard.samples[i]) >= 0.1f) last = i;
    return heard.originMs + last / 48.0 - pauseWallMs;
  };
  // The tone is heard up to the pause, and not after 100 ms past it. A
  // starved output thread on a loaded machine may write late: a spoilt run is
  // repeated, up to three times.
  double lastMs = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    lastMs = pauseOnce();
    std::printf("attempt %d: last sound %.1f ms after the pause\n", attempt, lastMs);
    if (lastMs >= -30 && lastMs <= 100) break;
  }
  EXPECT_GE(lastMs, -30);
  EXPECT_LE(lastMs, 100);
}
