// The preview player actor on short clips made by the ffmpeg program: its
// lifecycle, bad states, prepare, the pump's end, seeks, steps, settings and
// buffering notices. Waits are on conditions the notifier signals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "av_toolbox/media_sample.h"
#include "editor2/preview2/FileSource.h"
#include "editor2/preview2/Previewer2.h"
#include "eventloop/Event.h"
#include "eventloop/EventDispatcher.h"
#include "media_fixtures.h"
#include "player/RenderTrack.h"
#include "player_test_util.h"
#include "sample_writer.h"
#include "llog_testing/wait_limit.h"
#include "llog_testing/scratch_folder.h"

namespace fs = std::filesystem;
using cor::Previewer2;
using cor::PreviewerNotifyType;
using playertest::CaptureLog;
using playertest::Has;

namespace {

struct Files {
  std::string dir;
  std::string a;    // testsrc2 320x240, 30 fps, 1 s, H.264, GOP 15, no audio
  std::string wav;  // 1 s of a 440 Hz tone, 48 kHz stereo
  std::string png;  // one picture
  std::string mjpeg;  // the same pictures as a, motion JPEG in AVI, 30 fps
};

const Files& F() {
  static const Files files = [] {
    Files f;
    std::string templ_ = llog_testing::ScratchTempDir() + "zv_actor_XXXXXX";
    char* templ = templ_.data();
    f.dir = mkdtemp(templ);
    static std::string cleanup = f.dir;
    std::atexit([] { fs::remove_all(cleanup); });
    const std::string src = "ffmpeg -v error -y -f lavfi -i ";
    f.a = f.dir + "/a.mp4";
    zvtest::Run(src + "testsrc2=size=320x240:rate=30 -t 1 -c:v libx264 -pix_fmt yuv420p -g 15"
                      " -bf 0 -sc_threshold 0 " + f.a);
    f.wav = f.dir + "/tone.wav";
    zvtest::Run(src + "sine=frequency=440:sample_rate=48000 -t 1 -ac 2 " + f.wav);
    f.mjpeg = f.dir + "/a.avi";
    zvtest::Run(src + "testsrc2=size=320x240:rate=30 -t 1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p " +
                f.mjpeg);
    f.png = f.dir + "/still.png";
    zvtest::Run(src + "testsrc2=size=320x240:rate=1 -frames:v 1 " + f.png);
    return f;
  }();
  return files;
}

std::shared_ptr<cor::ClipConfig> VideoClip(double end = 1000, const std::string& url = "") {
  auto c = std::make_shared<cor::FileClipConfig>(cor::AVType::VIDEO);
  c->urls = {url.empty() ? F().a : url};
  c->startTimeMsInSrc = 0;
  c->endTimeMsInSrc = end;
  c->totalSrcDuration = 1000;
  c->width = 320;
  c->height = 240;
  c->hasAudio = false;
  c->clipId = 0;
  return c;
}

std::shared_ptr<cor::ClipConfig> AudioClip(const std::string& url) {
  auto c = std::make_shared<cor::FileClipConfig>(cor::AVType::AUDIO);
  c->urls = {url};
  c->startTimeMsInSrc = 0;
  c->endTimeMsInSrc = 1000;
  c->totalSrcDuration = 1000;
  c->hasVideo = false;
  c->clipId = 1;
  return c;
}

std::shared_ptr<cor::ClipConfig> ImageClip(double durationMs, double fps) {
  auto c = std::make_shared<cor::ImageClipConfig>();
  c->path = F().png;
  c->durationMs = durationMs;
  c->fps = fps;
  return c;
}

struct Notice {
  PreviewerNotifyType kind;
  int value;
  int extra;
  std::string domain;
  std::string desc;
};

// A player with a notifier that records every notice and wakes the waiters.
struct Rig {
  std::shared_ptr<Previewer2> player = std::make_shared<Previewer2>();
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<Notice> notices;
  std::vector<double> shown;  // media times of the groups handed to the render callback
  std::vector<int> playerIds;
  std::vector<std::string> md5s;  // framemd5 of each shown group's first frame
  std::function<void(PreviewerNotifyType)> hold;  // run in the notifier, unlocked

  explicit Rig(bool hook = true) {
    if (!hook) return;
    player->SetCacheDir("file://" + F().dir + "/cache");
    player->SetNotifier([this](Previewer2*, PreviewerNotifyType kind, int value, int extra,
                               const std::string& domain, const std::string& desc,
                               const cor::any&) {
      std::function<void(PreviewerNotifyType)> h;
      {
        std::lock_guard<std::mutex> lock(mutex);
        notices.push_back({kind, value, extra, domain, desc});
        cond.notify_all();
        h = hold;
      }
      if (h) h(kind);
    });
    player->SetVideoRender([this](const std::shared_ptr<cor::VideoSampleGroup>& g) {
      std::lock_guard<std::mutex> lock(mutex);
      shown.push_back(g->samples.empty() ? -1 : g->samples[0]->GetMeta()->sampleTime);
      playerIds.push_back(g->index);
      md5s.push_back(g->samples.empty() || !g->samples[0]->GetFrame()
                         ? std::string()
                         : zvtest::DecodedFrameMd5(g->samples[0]->GetFrame().get()));
      cond.notify_all();
    });
  }
  ~Rig() { player->Release(); }

  // Waits (up to 20 s) until a notice of the kind (and value, when given) came.
  Notice Wait(PreviewerNotifyType kind, int extra = std::numeric_limits<int>::min()) {
    std::unique_lock<std::mutex> lock(mutex);
    Notice found{};
    const bool ok = cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] {
      for (const auto& n : notices) {
        if (n.kind == kind && (extra == std::numeric_limits<int>::min() || n.extra == extra)) {
          found = n;
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(ok) << "no notice " << cor::PreviewerNotifyTypeName(kind);
    return found;
  }
  int Count(PreviewerNotifyType kind) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const auto& x : notices) n += x.kind == kind;
    return n;
  }
  std::vector<Notice> Of(PreviewerNotifyType kind) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Notice> out;
    for (const auto& x : notices)
      if (x.kind == kind) out.push_back(x);
    return out;
  }
  void Prepare(const std::vector<std::shared_ptr<cor::ClipConfig>>& video,
               const std::vector<std::shared_ptr<cor::ClipConfig>>& audio = {},
               double start = 0) {
    std::vector<std::shared_ptr<cor::RenderTrackConfig>> tracks{
        cor::MakeVideoTrackConfig(video)};
    if (!audio.empty()) tracks.push_back(cor::MakeAudioTrackConfig(audio, 1.0));
    player->BuildRenderTracks(tracks);
    player->PrepareAsync(start);
  }
  // Waits until n groups have been shown; returns the framemd5 of the last.
  std::string WaitShown(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    const bool ok =
        cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] { return shown.size() >= n; });
    EXPECT_TRUE(ok) << "shown " << shown.size() << " of " << n;
    return ok ? md5s[n - 1] : std::string();
  }
  size_t ShownCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return shown.size();
  }
  // Seeks and waits for its notice; the framemd5 of the first frame shown after it.
  std::string SeekAndWait(double target) {
    const size_t before = ShownCount();
    const int id = player->Seek(target);
    EXPECT_EQ(Wait(PreviewerNotifyType::SEEK, id).value, 0);
    std::lock_guard<std::mutex> lock(mutex);
    return shown.size() > before ? md5s[before] : std::string();
  }
  // Holds the notifier (and so the thread that sends it) at the first
  // notice of the kind until the returned function is called; waits until
  // it is held.
  std::function<void()> HoldAt(PreviewerNotifyType kind) {
    auto gate = std::make_shared<std::promise<void>>();
    auto open = gate->get_future().share();
    auto entered = std::make_shared<std::promise<void>>();
    auto held = entered->get_future().share();
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto done = std::make_shared<std::atomic<bool>>(false);
      hold = [kind, open, entered, done](PreviewerNotifyType k) {
        if (k != kind || done->exchange(true)) return;
        entered->set_value();
        open.wait();
      };
    }
    return [gate, held] {
      held.wait();
      gate->set_value();
    };
  }
  // Waits until the dispatcher has run everything posted before (through an
  // event of the ignored type). Only while the pump is not held by a paused
  // video queue.
  void Drain() {
    std::mutex m;
    std::condition_variable c;
    bool done = false;
    auto e = cor::Event::Create(6, player, player->GetDispatcher());
    e->SetCompletion([&](bool) {
      std::lock_guard<std::mutex> lock(m);
      done = true;
      c.notify_all();
    });
    e->Post();
    std::unique_lock<std::mutex> lock(m);
    EXPECT_TRUE(c.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] { return done; }));
  }
  // Waits until n notices of the kind came.
  void WaitCount(PreviewerNotifyType kind, size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] {
      size_t k = 0;
      for (const auto& x : notices) k += x.kind == kind;
      return k >= n;
    })) << cor::PreviewerNotifyTypeName(kind);
  }
};

}  // namespace

TEST(Previewer2Test, NewPlayersAndBadStates) {
  std::shared_ptr<Previewer2> first, second;
  std::string log = CaptureLog([&] {
    first = std::make_shared<Previewer2>();
    second = std::make_shared<Previewer2>();
  });
  EXPECT_GE(first->GetId(), 1000);
  EXPECT_EQ(second->GetId(), first->GetId() + 1);
  EXPECT_EQ(second->GetSerialId(), first->GetSerialId() + 1);
  EXPECT_FALSE(first->IsPlaying());
  auto st = first->GetStatus();
  EXPECT_TRUE(st.tracks.empty());
  EXPECT_EQ(st.positionMs, 0);
  int clip = 0;
  double s = 0, e = 0, r = 0;
  EXPECT_FALSE(first->MapMediaTimeToSrcTime(0, &clip, &s, &e, &r));
  EXPECT_EQ(first->GetClipEndTime(0), 0);

  // Before prepare: calls answered with -1 and their lines; Pause is accepted.
  struct Case {
    const char* line;
    std::function<int()> call;
  };
  const std::vector<Case> before{
      {"play on bad state, not prepare: ", [&] { first->Play(); return -1; }},
      {"StepForward on bad state, not prepared: ", [&] { return first->StepForward(1); }},
      {"StepBack on bad state, not prepared: ", [&] { return first->StepBack(1); }},
      {"seek on bad state", [&] { return first->Seek(10); }},
  };
  for (const auto& c : before) {
    int result = 0;
    log = CaptureLog([&] { result = c.call(); });
    EXPECT_EQ(result, -1) << c.line;
    EXPECT_TRUE(Has(log, c.line)) << log;
  }
  first->Pause();
  EXPECT_FALSE(first->IsPlaying());

  // Unknown events are logged and dropped; 6 silently.
  log = CaptureLog([&] {
    first->PostEventForTesting(3);
    first->PostEventForTesting(8);
    first->PostEventForTesting(6);
    first->Release();
  });
  EXPECT_TRUE(Has(log, "unknown event: 3")) << log;
  EXPECT_TRUE(Has(log, "unknown event: 8")) << log;
  EXPECT_FALSE(Has(log, "unknown event: 6")) << log;

  // After release: refusals; a second Release only logs its first line.
  const std::vector<Case> after{
      {"play on bad state, released: ", [&] { first->Play(); return -1; }},
      {"pause on bad state, released: ", [&] { first->Pause(); return -1; }},
      {"StepForward on bad state, released: ", [&] { return first->StepForward(1); }},
      {"StepBack on bad state, released: ", [&] { return first->StepBack(1); }},
      {"seek on bad state", [&] { return first->Seek(10); }},
      {"call on bad state, released: ", [&] { first->SetForceVideoKeyFrameOnly(true); return -1; }},
  };
  for (const auto& c : after) {
    int result = 0;
    log = CaptureLog([&] { result = c.call(); });
    EXPECT_EQ(result, -1) << c.line;
    EXPECT_TRUE(Has(log, c.line)) << log;
  }
  log = CaptureLog([&] { first->Release(); });
  EXPECT_TRUE(Has(log, "Previewer2 release: ")) << log;
  EXPECT_FALSE(Has(log, "Previewer2 released: ")) << log;
  second->Release();
}

TEST(Previewer2Test, MainTrackIsTheFirstVideoTrackWithADuration) {
  auto player = std::make_shared<Previewer2>();
  auto empty = cor::MakeVideoTrackConfig({});
  auto five = cor::MakeVideoTrackConfig({ImageClip(5000, 25)});
  player->BuildRenderTracks({empty, five});
  ASSERT_NE(player->GetMainTrack(), nullptr);
  EXPECT_EQ(player->GetDuration(), 5000);
  EXPECT_EQ(player->GetClipEndTime(0), 5000);
  EXPECT_EQ(player->GetClipEndTime(1), 0);
  player->Release();

  auto none = std::make_shared<Previewer2>();
  none->BuildRenderTracks({cor::MakeAudioTrackConfig({AudioClip(F().wav)}, 1.0)});
  EXPECT_EQ(none->GetMainTrack(), nullptr);
  int clip = 0;
  double s = 0, e = 0, r = 0;
  EXPECT_FALSE(none->MapMediaTimeToSrcTime(0, &clip, &s, &e, &r));
  none->Release();
}

TEST(Previewer2Test, NotificationLogNames) {
  // SEEK is never logged; other kinds by name, unknown ones as "Unknown".
  const std::vector<std::pair<int, const char*>> names{
      {1, "PREPARE"}, {2, "COMPLETE"}, {4, "FAIL"}, {5, "REBUFFER"},
      {6, "VIDEO_DECODER_HWACCEL_REPORT"}, {20, "PREPARE_CACHE_PROGRESS"}, {9, "Unknown"}};
  for (const auto& [kind, name] : names)
    EXPECT_STREQ(cor::PreviewerNotifyTypeName(static_cast<PreviewerNotifyType>(kind)), name);
  EXPECT_STREQ(Previewer2::StateName(1), "PREPARED");
  EXPECT_STREQ(Previewer2::StateName(7), "Unknown");
  Rig rig;
  std::string log = CaptureLog([&] {
    rig.Prepare({VideoClip()});
    rig.Wait(PreviewerNotifyType::PREPARE);
    rig.player->Seek(500);
    rig.Wait(PreviewerNotifyType::SEEK);
  });
  EXPECT_TRUE(Has(log, "previewer notify: PREPARE, value: 0, extra: 0")) << log;
  EXPECT_FALSE(Has(log, "previewer notify: SEEK")) << log;
}

TEST(Previewer2Test, TrackSetErrors) {
  struct Case {
    std::vector<std::shared_ptr<cor::RenderTrackConfig>> tracks;
    std::string desc;
  };
  auto badAudio = cor::MakeAudioTrackConfig({AudioClip(F().wav)}, 1.0);
  badAudio->name = "music";
  auto cfg = std::static_pointer_cast<cor::FileClipConfig>(badAudio->clips[0]);
  cfg->startTimeMsInSrc = 900;
  cfg->endTimeMsInSrc = 100;  // an empty range: the track fails its build
  const std::vector<Case> cases{
      {{cor::MakeAudioTrackConfig({AudioClip(F().wav)}, 1.0)},
       "unsupported video render track count: 0"},
      {{cor::MakeVideoTrackConfig({VideoClip()}), cor::MakeVideoTrackConfig({VideoClip()})},
       "unsupported video render track count: 2"},
      {{cor::MakeVideoTrackConfig({VideoClip()}), badAudio}, "track invalid [music]. reason: "},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.player->BuildRenderTracks(c.tracks);
    rig.player->PrepareAsync(0);
    auto n = rig.Wait(PreviewerNotifyType::PREPARE);
    EXPECT_EQ(n.value, -2);
    EXPECT_EQ(n.domain, "com.corvana.duz.preview2");
    EXPECT_EQ(n.desc.rfind(c.desc, 0), 0u) << n.desc;
    if (c.desc.rfind("track invalid", 0) == 0) { EXPECT_EQ(n.desc.back(), '\n'); }
    rig.Drain();
    EXPECT_EQ(rig.Count(PreviewerNotifyType::COMPLETE), 0);
    // A seek on the failed player is answered at once.
    const int id = rig.player->Seek(100);
    EXPECT_EQ(rig.Wait(PreviewerNotifyType::SEEK, id).value, 0);
  }
}

TEST(Previewer2Test, PreparedWhilePausedOwesCompleteUntilPlay) {
  Rig rig;
  rig.player->SetOptions({{3, cor::any(0)}});
  rig.Prepare({VideoClip(300)});
  EXPECT_EQ(rig.Wait(PreviewerNotifyType::PREPARE).value, 0);
  {
    std::lock_guard<std::mutex> lock(rig.mutex);
    ASSERT_FALSE(rig.shown.empty());
    EXPECT_EQ(rig.shown[0], 0);
    EXPECT_EQ(rig.playerIds[0], rig.player->GetId());
  }
  EXPECT_FALSE(rig.player->IsPlaying());
  // Paused: the rest is stepped through; the end is reached but not announced.
  EXPECT_EQ(rig.player->StepForward(100), 0);
  {
    std::unique_lock<std::mutex> lock(rig.mutex);
    rig.cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] { return rig.shown.size() >= 9; });
  }
  rig.Drain();
  rig.Drain();
  EXPECT_EQ(rig.Count(PreviewerNotifyType::COMPLETE), 0);
  rig.player->Play();
  auto n = rig.Wait(PreviewerNotifyType::COMPLETE);
  EXPECT_EQ(n.extra, rig.player->GetSerialId());
  rig.Drain();
  EXPECT_EQ(rig.Count(PreviewerNotifyType::COMPLETE), 1);
}

TEST(Previewer2Test, TwoQuickSeeksAndASeekPastTheEnd) {
  Rig rig;
  // The dispatcher thread is held in the PREPARE notice: both seeks come
  // before it runs either.
  auto release = rig.HoldAt(PreviewerNotifyType::PREPARE);
  rig.Prepare({VideoClip()});
  rig.Wait(PreviewerNotifyType::PREPARE);
  const int n = rig.player->Seek(200);
  const int m = rig.player->Seek(400);
  EXPECT_EQ(m, n + 1);
  EXPECT_EQ(rig.player->GetSerialId(), m);
  EXPECT_TRUE(rig.player->IsSeeking());
  EXPECT_EQ(rig.player->GetStatus().positionMs, 400);
  EXPECT_TRUE(rig.player->GetStatus().tracks.empty());
  release();
  EXPECT_EQ(rig.Wait(PreviewerNotifyType::SEEK, n).value, -302);
  EXPECT_EQ(rig.Wait(PreviewerNotifyType::SEEK, m).value, 0);
  EXPECT_FALSE(rig.player->IsSeeking());
  auto st = rig.player->GetStatus();
  EXPECT_NEAR(st.positionMs, 400, 34);
  ASSERT_EQ(st.tracks.size(), 1u);
  EXPECT_NEAR(st.tracks.begin()->second.srcTimeMs, 400, 34);

  // Past the end: the end of video is announced (paused: owed), then SEEK 0.
  const int k = rig.player->Seek(5000);
  EXPECT_EQ(rig.Wait(PreviewerNotifyType::SEEK, k).value, 0);
  EXPECT_EQ(rig.Count(PreviewerNotifyType::COMPLETE), 0);
  rig.player->Play();
  EXPECT_EQ(rig.Wait(PreviewerNotifyType::COMPLETE).extra, k);
}

TEST(Previewer2Test, StepBackAndStepForward) {
  Rig rig;
  rig.Prepare({VideoClip()});
  rig.Wait(PreviewerNotifyType::PREPARE);
  // On the very start.
  std::string log = CaptureLog([&] { EXPECT_EQ(rig.player->StepBack(1), -1); });
  EXPECT_TRUE(Has(log, "StepBack on start")) << log;
  // While playing.
  rig.player->Play();
  log = CaptureLog([&] {
    EXPECT_EQ(rig.player->StepBack(1), -1);
    EXPECT_EQ(rig.player->StepForward(1), -1);
  });
  EXPECT_TRUE(Has(log, "StepBack can only be called in paused state: ")) << log;
  EXPECT_TRUE(Has(log, "StepForward can only be called in paused state: ")) << log;
  rig.player->Pause();
  const double frame = 1000.0 / 30;
  const int id = rig.player->Seek(20 * frame);
  rig.Wait(PreviewerNotifyType::SEEK, id);
  // Back one frame, and across the key frame at 15 (GOP 15) by six.
  const std::vector<std::pair<int, int>> steps{{1, 19}, {6, 13}};
  for (const auto& [count, frameNo] : steps) {
    const int s = rig.player->StepBack(count);
    ASSERT_GT(s, 0);
    EXPECT_NEAR(rig.player->GetStatus().positionMs, frameNo * frame, 1) << count;
    rig.Wait(PreviewerNotifyType::SEEK, s);
    EXPECT_NEAR(rig.player->GetStatus().positionMs, frameNo * frame, 1) << count;
  }
  // StepForward(-3) never takes the pending count below 0.
  EXPECT_EQ(rig.player->StepForward(2), 0);
  {
    std::unique_lock<std::mutex> lock(rig.mutex);
    rig.cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] {
      return !rig.shown.empty() && std::fabs(rig.shown.back() - 15 * frame) < 1;
    });
  }
  EXPECT_EQ(rig.player->StepForward(-3), 0);
  // Had the count gone to -1, this step would show nothing.
  EXPECT_EQ(rig.player->StepForward(1), 0);
  {
    std::unique_lock<std::mutex> lock(rig.mutex);
    EXPECT_TRUE(rig.cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] {
      return std::fabs(rig.shown.back() - 16 * frame) < 1;
    }));
  }
}

TEST(Previewer2Test, StepBackWalksImageClipsAt25Fps) {
  Rig rig;
  rig.Prepare({ImageClip(1000, 25), ImageClip(1000, 25)});
  rig.Wait(PreviewerNotifyType::PREPARE);
  const int id = rig.player->Seek(1100);
  rig.Wait(PreviewerNotifyType::SEEK, id);
  // The image clip shows frames on its 40 ms grid: 1080 for 1100.
  ASSERT_NEAR(rig.player->GetStatus().positionMs, 1100, 40);
  const int s = rig.player->StepBack(5);
  ASSERT_GT(s, id);
  // 2 frames in the second clip (100 / 40), 3 more in the first: 1000 - 120.
  EXPECT_NEAR(rig.player->GetStatus().positionMs, 880, 1e-6);
  rig.Wait(PreviewerNotifyType::SEEK, s);
}

TEST(Previewer2Test, SettingsRefuseBadValuesAndKeyFrameOnlyReSeeks) {
  Rig rig;
  // Rates: only positive finite numbers are taken.
  const std::vector<double> bad{0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()};
  rig.player->SetPlayRate(2.0);
  for (double r : bad) {
    std::string log = CaptureLog([&] { rig.player->SetPlayRate(r); });
    EXPECT_TRUE(Has(log, "SetPlayRate invalid value ")) << r;
    EXPECT_EQ(rig.player->GetPlayRate(), 2.0) << r;
  }
  rig.player->SetPlayRate(1.0);
  std::string log = CaptureLog([&] { rig.player->SetBgmWeight(1.5); });
  EXPECT_TRUE(Has(log, "SetBgmWeight invalid value 1.5")) << log;
  rig.player->SetVolume(0.25);
  EXPECT_EQ(rig.player->GetVolume(), 0.25);
  rig.Prepare({VideoClip()});
  rig.Wait(PreviewerNotifyType::PREPARE);
  // No audio track: the volume is the player's own.
  EXPECT_EQ(rig.player->GetVolume(), 0.25);
  const int id = rig.player->Seek(300);
  rig.Wait(PreviewerNotifyType::SEEK, id);
  const double shownAt = rig.player->GetStatus().positionMs;
  rig.player->SetForceVideoKeyFrameOnly(true);
  EXPECT_EQ(rig.player->GetSerialId(), id);
  rig.WaitCount(PreviewerNotifyType::SEEK, 2);
  EXPECT_EQ(rig.Of(PreviewerNotifyType::SEEK).size(), 2u);
  EXPECT_EQ(rig.Of(PreviewerNotifyType::SEEK).back().extra, id);
  EXPECT_EQ(rig.Of(PreviewerNotifyType::SEEK).back().value, 0);
  // Key frames only: the frame shown is the key frame at or before the time.
  EXPECT_LE(rig.player->GetStatus().positionMs, shownAt + 1e-6);
}

TEST(Previewer2Test, BufferingReportSequence) {
  Rig rig;
  rig.Prepare({VideoClip(300)});
  rig.Wait(PreviewerNotifyType::PREPARE);
  // Before the first group nothing opens; at the end the queue is empty.
  rig.player->Play();
  rig.Wait(PreviewerNotifyType::COMPLETE);
  auto report = [&](int progress, int index, int source = 0, int code = cor::kBufferIOProgress) {
    auto r = std::make_shared<cor::BufferIOSourceEvent>();
    r->type = static_cast<cor::BufferIOCBType>(code);
    r->value = progress;
    r->clipIndex = source;
    r->partIndex = index;
    rig.player->OnBufferIOSourceEvent(r);
  };
  // Queue idle: a start report opens the notice once the last pump is more
  // than 100 ms old; until then the same report opens nothing.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 10));
  while (rig.Count(PreviewerNotifyType::REBUFFER) == 0 && std::chrono::steady_clock::now() < until) {
    report(0, 0);
    std::unique_lock<std::mutex> lock(rig.mutex);
    rig.cond.wait_for(lock, std::chrono::milliseconds(20));
  }
  ASSERT_EQ(rig.Count(PreviewerNotifyType::REBUFFER), 1);
  // Another source, and index 2, change nothing.
  report(50, 0, 7);
  report(50, 2);
  EXPECT_EQ(rig.Count(PreviewerNotifyType::REBUFFER), 1);
  report(40, 0);
  report(80, 1);
  report(20, 0);
  auto seq = rig.Of(PreviewerNotifyType::REBUFFER);
  ASSERT_EQ(seq.size(), 4u);
  const std::vector<std::pair<int, int>> want{{500, 0}, {501, 40}, {501, 80}, {501, 50}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seq[i].value, want[i].first) << i;
    EXPECT_EQ(seq[i].extra, want[i].second) << i;
  }
  // 100 on index 0 gives (100 + 80) / 2 = 90 and stays open; 100 on 1 closes.
  report(100, 0);
  report(100, 1);
  seq = rig.Of(PreviewerNotifyType::REBUFFER);
  ASSERT_EQ(seq.size(), 6u);
  EXPECT_EQ(seq[4].value, 501);
  EXPECT_EQ(seq[4].extra, 90);
  EXPECT_EQ(seq[5].value, 502);
  EXPECT_EQ(seq[5].extra, 100);
}

// The player's steady clock, moved by the test; every reading is counted
// and wakes the waiters.
struct FakeSteadyClock {
  std::mutex mutex;
  std::condition_variable cond;
  int64_t now = 1000000;
  int readings = 0;
  std::function<int64_t()> Fn() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex);
      ++readings;
      cond.notify_all();
      return now;
    };
  }
  void Set(int64_t t) {
    std::lock_guard<std::mutex> lock(mutex);
    now = t;
  }
  void WaitReadings(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(cond.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] { return readings >= n; }))
        << readings << " of " << n;
  }
};

// A start report opens a rebuffering notice only when the presentation queue
// is empty and the last pump began more than 100 ms before it.
TEST(Previewer2Test, StartReportNeedsAnIdleQueueAndAQuietPump) {
  auto startReport = [](Previewer2& p) {
    auto r = std::make_shared<cor::BufferIOSourceEvent>();
    r->type = cor::kBufferIOProgress;
    r->value = 0;
    r->clipIndex = 0;
    r->partIndex = 0;
    p.OnBufferIOSourceEvent(r);
  };
  const int64_t t0 = 1000000;
  {
    // Queue idle at the end: the last pump began at t0.
    FakeSteadyClock clock;
    Rig rig;
    rig.player->SetSteadyClockForTesting(clock.Fn());
    rig.Prepare({VideoClip(300)});
    rig.Wait(PreviewerNotifyType::PREPARE);
    rig.player->Play();
    rig.Wait(PreviewerNotifyType::COMPLETE);
    const std::vector<std::pair<int64_t, int>> table{{t0, 0}, {t0 + 100, 0}, {t0 + 101, 1}};
    for (const auto& [now, notices] : table) {
      clock.Set(now);
      startReport(*rig.player);
      EXPECT_EQ(rig.Count(PreviewerNotifyType::REBUFFER), notices) << now - t0 << " ms";
    }
    EXPECT_EQ(rig.Of(PreviewerNotifyType::REBUFFER).front().value, 500);
  }
  {
    // Paused after prepare: the pump queues groups that wait for the clock.
    // Its third reading starts the second pump, after the first queued a group.
    FakeSteadyClock clock;
    Rig rig;
    rig.player->SetSteadyClockForTesting(clock.Fn());
    rig.Prepare({VideoClip(300)});
    rig.Wait(PreviewerNotifyType::PREPARE);
    clock.WaitReadings(3);
    clock.Set(t0 + 10000);
    startReport(*rig.player);
    EXPECT_EQ(rig.Count(PreviewerNotifyType::REBUFFER), 0);
    // Once the queue has played out, the same report opens the notice.
    rig.player->Play();
    rig.Wait(PreviewerNotifyType::COMPLETE);
    clock.Set(t0 + 20000);
    startReport(*rig.player);
    EXPECT_EQ(rig.Count(PreviewerNotifyType::REBUFFER), 1);
  }
}

TEST(Previewer2Test, PlaysVideoWithAudioToTheEndOnce) {
  Rig rig;
  rig.player->SetBgmWeight(0.3);
  rig.Prepare({VideoClip(500)}, {AudioClip(F().wav)});
  EXPECT_EQ(rig.Wait(PreviewerNotifyType::PREPARE).value, 0);
  rig.player->Play();
  EXPECT_TRUE(rig.player->IsPlaying());
  rig.Wait(PreviewerNotifyType::COMPLETE);
  rig.Drain();
  EXPECT_EQ(rig.Count(PreviewerNotifyType::COMPLETE), 1);
  EXPECT_EQ(rig.Count(PreviewerNotifyType::FAIL), 0);
  std::lock_guard<std::mutex> lock(rig.mutex);
  EXPECT_GE(rig.shown.size(), 14u);
  for (size_t i = 1; i < rig.shown.size(); ++i) EXPECT_GT(rig.shown[i], rig.shown[i - 1]);
}

// framemd5 of every frame of the file, in presentation order.
std::vector<std::string> Frames(const std::string& file) {
  std::vector<std::string> out;
  for (const auto& f : zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0")) out.push_back(f.md5);
  return out;
}

TEST(Previewer2Test, SeeksLandOnTheRequestedFrame) {
  const auto truth = Frames(F().a);
  ASSERT_EQ(truth.size(), 30u);
  const double frame = 1000.0 / 30;
  // On frame times the frame itself; between two frame times, the later one
  // (the first frame at or after the source time).
  struct Case {
    double target;
    int frameNo;
  };
  const std::vector<Case> cases{{0, 0},           {7 * frame, 7},    {14 * frame, 14},
                                {29 * frame, 29}, {7.5 * frame, 8},  {14.6 * frame, 15},
                                {2 * frame, 2},   {15.2 * frame, 16}};
  Rig rig;
  rig.Prepare({VideoClip()});
  rig.Wait(PreviewerNotifyType::PREPARE);
  EXPECT_EQ(rig.WaitShown(1), truth[0]);
  for (const auto& c : cases)
    EXPECT_EQ(rig.SeekAndWait(c.target), truth[c.frameNo]) << c.target << " ms";
}

TEST(Previewer2Test, PausedStepsShowTheNeighbouringFrames) {
  struct Case {
    std::string file;
    int from;  // frame sought first
  };
  // The H.264 clip has a key frame every 15 frames: 15 -> 14 crosses one.
  const std::vector<Case> cases{{F().a, 15}, {F().a, 10}, {F().mjpeg, 5}};
  const double frame = 1000.0 / 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " from frame " + std::to_string(c.from));
    const auto truth = Frames(c.file);
    ASSERT_EQ(truth.size(), 30u);
    Rig rig;
    rig.Prepare({VideoClip(1000, c.file)});
    rig.Wait(PreviewerNotifyType::PREPARE);
    ASSERT_EQ(rig.SeekAndWait(c.from * frame), truth[c.from]);
    // Back one frame.
    const size_t before = rig.ShownCount();
    const int id = rig.player->StepBack(1);
    ASSERT_GT(id, 0);
    rig.Wait(PreviewerNotifyType::SEEK, id);
    EXPECT_EQ(rig.WaitShown(before + 1), truth[c.from - 1]);
    EXPECT_NEAR(rig.player->GetStatus().positionMs, (c.from - 1) * frame, 1);
    // Forward three: exactly the next three frames, in order.
    const size_t base = rig.ShownCount();
    ASSERT_EQ(rig.player->StepForward(3), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(rig.WaitShown(base + i), truth[c.from - 1 + i]) << i;
  }
}

using Previewer2DeathTest = ::testing::Test;

TEST(Previewer2DeathTest, ContractChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto p = std::make_shared<Previewer2>();
        p->PrepareAsync(0);
        p->PrepareAsync(0);
      },
      "prepare multiple times");
  EXPECT_DEATH({ auto p = std::make_shared<Previewer2>(); }, "MUST release before destruct");
  EXPECT_DEATH(
      {
        auto p = std::make_shared<Previewer2>();
        cor::Event::Create(1, p, p->GetDispatcher())->SetData("serialId", 0)->Post();
        p->Release();
      },
      "mediaTimeMs");
  EXPECT_DEATH(
      {
        Rig rig;
        rig.player->SetNotifier([](Previewer2* self, PreviewerNotifyType, int, int,
                                   const std::string&, const std::string&,
                                   const cor::any&) { self->Release(); });
        rig.Prepare({VideoClip()});
        rig.Wait(PreviewerNotifyType::PREPARE);
      },
      "Release called on the player's own dispatcher thread");
}

// The sample camera file's audio comes from a lavfi expression when one is
// given, else it is silence; volumedetect tells them apart.
TEST(CameraSampleAudioTest, AudioSourceReplacesTheSilentTrack) {
  struct Case {
    std::string source;
    double minPeakDb;
    double maxPeakDb;
  };
  // A full-scale 1 kHz sine peaks at 0 dB; silence reads as -91 dB.
  const std::vector<Case> cases{{"", -200, -80},
                                {"aevalsrc=sin(2*PI*1000*t):s=48000", -1, 0.1}};
  for (const auto& c : cases) {
    corv_sample::SampleOptions o;
    o.seconds = 1;
    o.lens_size = 64;
    o.audio_source = c.source;
    const std::string path = F().dir + "/sample" + std::to_string(c.source.size()) + ".corv";
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    const std::string out = zvtest::RunCommand(
        "ffmpeg -hide_banner -nostats -i " + path + " -map 0:a -af volumedetect -f null - 2>&1");
    const auto at = out.find("max_volume: ");
    ASSERT_NE(at, std::string::npos) << out;
    const double peak = std::stod(out.substr(at + 12));
    EXPECT_GE(peak, c.minPeakDb) << c.source;
    EXPECT_LE(peak, c.maxPeakDb) << c.source;
  }
}
