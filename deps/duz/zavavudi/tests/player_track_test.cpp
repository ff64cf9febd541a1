// Render tracks: layout, loop unrolling, mute ranges, spans and the maps.
#include <gtest/gtest.h>

#include <random>

#include "player/RenderTrack.h"
#include "player_test_util.h"

namespace {

using cor::AVType;
using cor::ClipType;
using cor::FileClip;
using cor::RenderTrack;
using playertest::CaptureLog;
using playertest::FileConfig;
using playertest::Has;
using playertest::Scale;
using Configs = std::vector<std::shared_ptr<cor::ClipConfig>>;

// Builds without a hint, as a video track needs none. The result is not checked here: a failed
// build also returns a track, so callers look at IsValid() themselves.
std::shared_ptr<RenderTrack> Video(const Configs& clips) {
  auto track = std::make_shared<RenderTrack>(cor::MakeVideoTrackConfig(clips));
  CaptureLog([&] { track->BuildTrack(); });
  return track;
}

std::shared_ptr<cor::EmptyClipConfig> Empty(double duration, double E = 0) {
  return cor::MakeEmptyClipConfig(duration, E);
}

// The hint supplies the video's length for the loop clip and its fast stretches for the muting, so
// it has to be built before it is passed in.
std::shared_ptr<RenderTrack> Music(const Configs& clips, const std::shared_ptr<RenderTrack>& hint,
                                   std::string* log = nullptr) {
  auto track = std::make_shared<RenderTrack>(cor::MakeBgmTrackConfig(clips, 0.3));
  std::string text = CaptureLog([&] { track->BuildTrack(hint); });
  if (log) *log = text;
  return track;
}

// The clip covers source 0 to span, and offset is where its first pass begins. The pieces unrolled
// from it take their ids upward from clipId.
std::shared_ptr<cor::FileClipConfig> LoopConfig(double span, double offset, int clipId) {
  auto c = FileConfig(AVType::AUDIO, 0, span, span);
  c->loop = true;
  c->loopOffset = offset;
  c->clipId = clipId;
  return c;
}

TEST(RenderTrack, FactoriesAndOwnConfiguration) {
  auto video = cor::MakeVideoTrackConfig({});
  EXPECT_EQ(video->name, "video");
  EXPECT_EQ(video->type, AVType::VIDEO);
  EXPECT_EQ(video->weight, 0.0);
  auto audio = cor::MakeAudioTrackConfig({}, 0.7);
  EXPECT_EQ(audio->name, "audio");
  EXPECT_FALSE(audio->muteAccordingHint);
  EXPECT_FALSE(audio->isBgm);
  auto bgm = cor::MakeBgmTrackConfig({}, 0.3);
  EXPECT_EQ(bgm->name, "bgm");
  EXPECT_TRUE(bgm->muteAccordingHint);
  EXPECT_TRUE(bgm->isBgm);
  RenderTrack bgmTrack(bgm);
  EXPECT_TRUE(bgmTrack.IsBgm());
  EXPECT_EQ(bgmTrack.GetWeight(), 0.3);

  RenderTrack v(AVType::VIDEO, false);
  RenderTrack a(AVType::AUDIO, true);
  const std::string vn = v.GetName(), an = a.GetName();
  ASSERT_EQ(vn.rfind("vtrack_", 0), 0u);
  ASSERT_EQ(an.rfind("atrack_", 0), 0u);
  // Both kinds of track draw their number from one counter, so the track constructed right after v
  // gets the next one. The 7 skips the prefix "vtrack_" or "atrack_".
  EXPECT_EQ(std::stoi(an.substr(7)), std::stoi(vn.substr(7)) + 1);
  EXPECT_EQ(v.GetWeight(), 1.0);
  auto clip = std::make_shared<cor::EmptyClip>(1000, 0);
  // AddClip returns the index the clip will have. Adding the same clip twice gives two entries,
  // which is why the build below reaches 2 clips and 2000 ms.
  EXPECT_EQ(v.AddClip(clip), 0);
  EXPECT_EQ(v.AddClip(clip), 1);
  EXPECT_EQ(v.GetClipCount(), 0);  // laid out at the build
  v.BuildTrack();
  EXPECT_EQ(v.GetClipCount(), 2);
  EXPECT_EQ(v.GetDuration(), 2000);
  EXPECT_DEATH(v.AddClip(nullptr), "clip != nullptr");
}

TEST(RenderTrack, SpansDurationsAndClipStarts) {
  auto empty = Video({});
  EXPECT_TRUE(empty->IsValid());
  EXPECT_TRUE(empty->HasBuilt());
  EXPECT_EQ(empty->GetClipCount(), 0);
  EXPECT_EQ(empty->GetDuration(), 0);

  auto track = Video({Empty(1000), Empty(2000), Empty(500)});
  ASSERT_EQ(track->GetClipCount(), 3);
  // Without transitions a start is the sum of the lengths before it: 0, then 1000, then 1000 +
  // 2000 = 3000.
  const double starts[] = {0, 1000, 3000};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(track->GetClip(i)->mediaStart, starts[i]);
  EXPECT_EQ(track->GetDuration(), 3500);
  EXPECT_EQ(track->GetDurationMs(), 3500);
  // The millisecond getter rounds to the nearest whole number, with a half going up: 2.5 gives 3
  // and 2.4 gives 2.
  EXPECT_EQ(Video({Empty(2.5)})->GetDurationMs(), 3);
  EXPECT_EQ(Video({Empty(2.4)})->GetDurationMs(), 2);

  // With transitions: each clip starts half-way into the one before.
  auto cut = Video({FileConfig(AVType::VIDEO, 0, 4000, 4000, {}, 1000),
                    FileConfig(AVType::VIDEO, 0, 3000, 3000, {}, 0)});
  ASSERT_EQ(cut->GetClipCount(), 2);
  // Half of the 1000 ms transition is taken off the first clip: 4000 - 500 = 3500. The second clip
  // gets the other half in front of its own 3000, so the track ends at 3500 + 500 + 3000 = 7000.
  EXPECT_EQ(cut->GetClip(1)->mediaStart, 3500);
  EXPECT_EQ(cut->GetClip(1)->startCutscenesDuration, 1000);
  EXPECT_EQ(cut->GetDuration(), 7000);
}

// The last clip has no successor to blend into, so its transition is set to 0 in the built clip
// and logged. The build still counts as valid.
TEST(RenderTrack, LastClipTransitionBuildsAsZero) {
  auto track = std::make_shared<RenderTrack>(
      cor::MakeVideoTrackConfig({FileConfig(AVType::VIDEO, 0, 2000, 2000, {}, 500)}));
  std::string log = CaptureLog([&] { track->BuildTrack(); });
  EXPECT_TRUE(track->IsValid());
  EXPECT_EQ(track->GetClip(0)->endCutscenesDuration, 0);
  EXPECT_TRUE(
      Has(log, "invalid end cutscenes in last clip of track: videovalue: 500, should be: 0"));
}

TEST(RenderTrack, BuildFailures) {
  // Kind against track type.
  auto audio = std::make_shared<RenderTrack>(
      cor::MakeAudioTrackConfig({Empty(100), FileConfig(AVType::VIDEO, 0, 1000, 1000)}, 1.0));
  // An audio build requires a built hint even when nothing is to be muted or looped; an empty
  // video track is enough.
  auto hint = Video({});
  std::string log = CaptureLog([&] { audio->BuildTrack(hint); });
  EXPECT_FALSE(audio->IsValid());
  // IsValid() and HasBuilt() answer different questions. After a failure this audio track reports
  // not built while the video track below reports built, so only IsValid() tells whether a build
  // succeeded.
  EXPECT_FALSE(audio->HasBuilt());
  EXPECT_EQ(audio->GetErrorMessage(), "AUDIO track add VIDEO clip, index 1");
  EXPECT_TRUE(Has(log, "AUDIO track add VIDEO clip, index 1"));
  EXPECT_EQ(audio->GetClipCount(), 1);  // the clips before the failing one stay

  // An invalid clip: a failed video track still reports built.
  auto video = std::make_shared<RenderTrack>(
      cor::MakeVideoTrackConfig({Empty(100), FileConfig(AVType::VIDEO, 500, 500, 1000)}));
  log = CaptureLog([&] { video->BuildTrack(); });
  // The log entry spreads the clip's description over several lines, while the stored error
  // message checked below is a single line with the cause.
  EXPECT_TRUE(Has(log, "bad clip config: \nvideo[1][FILE]\n{start extend media: ")) << log;
  EXPECT_FALSE(video->IsValid());
  EXPECT_TRUE(video->HasBuilt());
  EXPECT_EQ(video->GetErrorMessage(),
            "bad clip config: video[1][FILE] fullTimeScales empty!! startTimeMsInSrc 500 "
            "endTimeMsInSrc 500 timescales 0");
  EXPECT_EQ(video->GetClipCount(), 1);
  double src = 0, ext = 0;
  int index = -1;
  // Time 50 lies inside the first clip, which was laid out, yet an invalid track refuses to map
  // it.
  EXPECT_FALSE(video->AccurateMapMediaTimeToSrcTime(50, &index, &src, &ext));

  auto noHint = std::make_shared<RenderTrack>(cor::MakeAudioTrackConfig({Empty(10)}, 1.0));
  EXPECT_DEATH(noHint->BuildTrack(nullptr), "hintTrack != nullptr");
  auto unbuilt = std::make_shared<RenderTrack>(cor::MakeVideoTrackConfig({}));
  // A hint that exists but has not been built stops the program as well, since its layout would
  // not be there to read.
  EXPECT_DEATH(noHint->BuildTrack(unbuilt), "hintTrack->HasBuilt\\(\\)");
}

TEST(RenderTrack, GetClipOutsideTheTrackStops) {
  auto track = Video({Empty(100), Empty(100)});
  EXPECT_DEATH(track->GetClip(2), "GetClip, bad index: 2, total clip count: 2");
  EXPECT_DEATH(track->GetClip(-1), "GetClip, bad index: -1, total clip count: 2");
}

// The loop clip is repeated until the audio reaches the video's end. With span 3000, offset 500
// and a 10000 ms video, the first piece has 3000 - 500 = 2500, two whole passes bring it to 8500,
// and the last is cut to 1500.
TEST(RenderTrack, LoopClipUnrolling) {
  const struct {
    const char* name;
    double video;
    double before;  // length of an audio clip before the loop clip, 0 for none
    std::vector<double> spans, starts;
    // Difference between a piece's clip id and the loop clip's 10000. A value of -1 leaves the id
    // unchecked, for a clip that does not come from the loop.
    std::vector<int> idDelta;
  } cases[] = {
      {"unrolled", 10000, 0, {2500, 3000, 3000, 1500}, {0, 2500, 5500, 8500}, {0, 1, 2, 3}},
      {"short video", 2000, 0, {2000}, {0}, {0}},
      {"dropped", 3000, 4000, {4000}, {0}, {-1}},
      {"exact", 5500, 0, {2500, 3000}, {0, 2500}, {0, 1}},
  };
  for (const auto& c : cases) {
    Configs clips;
    if (c.before > 0) clips.push_back(FileConfig(AVType::AUDIO, 0, c.before, c.before));
    clips.push_back(LoopConfig(3000, 500, 10000));
    auto track = Music(clips, Video({Empty(c.video)}));
    ASSERT_TRUE(track->IsValid()) << c.name << track->GetErrorMessage();
    // In "dropped" the clip before the loop already passes the video's end, so the loop adds no
    // piece. In "exact" 2500 + 3000 meets the end at 5500, and no zero-length piece may follow.
    ASSERT_EQ(track->GetClipCount(), static_cast<int>(c.spans.size())) << c.name;
    double sum = 0;
    for (size_t i = 0; i < c.spans.size(); ++i) {
      auto clip = std::static_pointer_cast<FileClip>(track->GetClip(static_cast<int>(i)));
      EXPECT_DOUBLE_EQ(clip->GetMediaEnd() - clip->mediaStart, c.spans[i]) << c.name << i;
      EXPECT_DOUBLE_EQ(clip->mediaStart, c.starts[i]) << c.name << i;
      if (c.idDelta[i] >= 0) { EXPECT_EQ(clip->GetClipId(), 10000 + c.idDelta[i]) << c.name << i; }
      sum += c.spans[i];
    }
    // A clip in front of the loop is not shortened to the video: "dropped" keeps 4000 ms against a
    // video of 3000. The lengths therefore have to agree only when the loop clip stands alone.
    if (c.before == 0) { EXPECT_DOUBLE_EQ(track->GetDuration(), c.video) << c.name; }
  }
  // The first piece starts at the offset, the later ones play the whole clip.
  auto track = Music({LoopConfig(3000, 500, 10000)}, Video({Empty(10000)}));
  auto first = std::static_pointer_cast<FileClip>(track->GetClip(0));
  auto second = std::static_pointer_cast<FileClip>(track->GetClip(1));
  EXPECT_EQ(first->GetSrcStart().first, 500);
  EXPECT_EQ(second->GetSrcStart().first, 0);
}

TEST(RenderTrack, LoopedPiecesAddUpToTheVideo) {
  // The fixed seed gives the same 50 rounds on each run, so a failure can be repeated.
  std::mt19937 rng(83);
  for (int round = 0; round < 50; ++round) {
    // The modulo keeps the offset below the span, since an offset equal to it would make the build
    // fail. The video may be as short as 1 ms, which also covers a first piece that is cut.
    const double span = 200 + rng() % 5000, offset = rng() % static_cast<int>(span);
    const double video = 1 + rng() % 40000;
    auto track = Music({LoopConfig(span, offset, 10000)}, Video({Empty(video)}));
    ASSERT_TRUE(track->IsValid()) << track->GetErrorMessage();
    EXPECT_NEAR(track->GetDuration(), video, 1e-6) << span << " " << offset << " " << video;
    double running = 0;
    for (int i = 0; i < track->GetClipCount(); ++i) {
      // Each piece has to begin where the one before ended, so a gap or an overlap shows even if
      // the total happens to be right.
      EXPECT_NEAR(track->GetClip(i)->mediaStart, running, 1e-6);
      running = track->GetClip(i)->GetMediaEnd();
    }
  }
}

TEST(RenderTrack, LoopFailures) {
  std::string log;
  // Nothing could follow a clip that repeats up to the video's end, so a loop clip at index 0 of 2
  // is refused. Both clips are still in the track afterwards.
  auto notLast = Music({LoopConfig(3000, 0, 1), FileConfig(AVType::AUDIO, 0, 1000, 1000)},
                       Video({Empty(10000)}), &log);
  EXPECT_FALSE(notLast->IsValid());
  EXPECT_FALSE(notLast->HasBuilt());
  EXPECT_EQ(notLast->GetErrorMessage(),
            "the loop clip is not the last one! track info: clip count: 2 loopAudioClipIndex 0");
  EXPECT_EQ(notLast->GetClipCount(), 2);

  auto scaled = LoopConfig(3000, 0, 1);
  // Time scales on a loop clip are refused when a factor differs from 1.0, here 1.5.
  scaled->timescales = {Scale(0, 1000, 1.5)};
  auto withScale = Music({scaled}, Video({Empty(10000)}));
  EXPECT_EQ(withScale->GetErrorMessage(),
            "bgm[0][FILE] loop clip has timescales but the factor is not 1.0, value: 1.5");

  // The ban on transitions covers the clips before the loop too: the message names clip 0, which
  // is a plain file clip.
  auto cut = FileConfig(AVType::AUDIO, 0, 1000, 1000, {}, 200);
  auto withCut = Music({cut, LoopConfig(3000, 0, 1)}, Video({Empty(10000)}));
  EXPECT_EQ(withCut->GetErrorMessage(),
            "bgm[0][FILE] in render track with loop clip has end cutscenes, value 200");

  // An offset at or past the span leaves nothing to play: refused, not a crash.
  for (double offset : {3000.0, 4500.0}) {
    auto beyond = Music({LoopConfig(3000, offset, 1)}, Video({Empty(10000)}), &log);
    EXPECT_FALSE(beyond->IsValid()) << offset;
    EXPECT_FALSE(beyond->HasBuilt());
    EXPECT_TRUE(Has(beyond->GetErrorMessage(), std::to_string(int(offset)))) << offset;
    EXPECT_TRUE(Has(beyond->GetErrorMessage(), "span 3000")) << beyond->GetErrorMessage();
    EXPECT_TRUE(Has(log, beyond->GetErrorMessage()));
  }
}

TEST(RenderTrack, MuteRangesFollowTheFastVideo) {
  // Video: media 2000..4000 plays source 2000..6000 at double speed.
  auto videoConfig = FileConfig(AVType::VIDEO, 0, 12000, 12000, {Scale(2000, 6000, 0.5)});
  // The video's 12000 ms of source shrink to 10000 ms of media, because 4000 of them play in 2000.
  // The music is given the same length, so both tracks end together.
  auto music = FileConfig(AVType::AUDIO, 0, 10000, 10000);
  music->afadeIn = 2500.4;
  music->afadeOut = 700.6;
  auto track = Music({music}, Video({videoConfig}));
  ASSERT_TRUE(track->IsValid()) << track->GetErrorMessage();
  ASSERT_EQ(track->GetMuteRanges().size(), 1u);
  EXPECT_EQ(track->GetMuteRanges()[0], std::make_pair(2000.0, 4000.0));
  ASSERT_EQ(track->GetClipCount(), 3);
  // The fade-in of 2500.4 cannot be longer than the piece it plays in and is cut to 2000. The
  // piece after the gap starts without a fade-in, and its fade-out of 700.6 is rounded to 701.
  const struct {
    ClipType type;
    double start, end, fadeIn, fadeOut;
  } pieces[] = {{ClipType::FILE, 0, 2000, 2000, 700.6},
                {ClipType::EMPTY, 2000, 4000, 0, 0},
                {ClipType::FILE, 4000, 10000, 0, 701}};
  for (int i = 0; i < 3; ++i) {
    auto clip = track->GetClip(i);
    EXPECT_EQ(clip->GetClipType(), pieces[i].type) << i;
    EXPECT_DOUBLE_EQ(clip->mediaStart, pieces[i].start) << i;
    EXPECT_DOUBLE_EQ(clip->GetMediaEnd(), pieces[i].end) << i;
    EXPECT_EQ(clip->index, i);
    // The middle piece is an empty clip with another config type, and the static cast below does
    // not check what it is given.
    if (pieces[i].type != ClipType::FILE) continue;
    auto config = std::static_pointer_cast<cor::FileClipConfig>(clip->GetConfig());
    EXPECT_DOUBLE_EQ(config->afadeIn, pieces[i].fadeIn) << i;
    EXPECT_DOUBLE_EQ(config->afadeOut, pieces[i].fadeOut) << i;
    // The music runs on silently under the muted stretch instead of pausing: the second file piece
    // resumes at source 4000, not 2000. Source and media times agree because the music is unscaled
    // and starts at 0.
    EXPECT_DOUBLE_EQ(config->startTimeMsInSrc, pieces[i].start) << i;
    EXPECT_DOUBLE_EQ(config->endTimeMsInSrc, pieces[i].end) << i;
  }

  // Threshold 0 on the video switches the muting off: one fresh copy.
  videoConfig->muteScaleThreshold = 0;
  // The same music config is built a second time. One clip ending at 10000 shows that the earlier
  // split left the config's range as it was.
  auto kept = Music({music}, Video({videoConfig}));
  ASSERT_EQ(kept->GetClipCount(), 1);
  EXPECT_TRUE(kept->GetMuteRanges().empty());
  EXPECT_EQ(kept->GetClip(0)->GetMediaEnd(), 10000);

  // A plain audio track is never muted.
  auto plain = std::make_shared<RenderTrack>(cor::MakeAudioTrackConfig({music}, 1.0));
  // The threshold goes back to 1.0, above the factor 0.5, so this video would mute a bgm track.
  // Otherwise the missing mute ranges would prove nothing.
  videoConfig->muteScaleThreshold = 1.0;
  auto hint = Video({videoConfig});
  CaptureLog([&] { plain->BuildTrack(hint); });
  EXPECT_EQ(plain->GetClipCount(), 1);
  EXPECT_TRUE(plain->GetMuteRanges().empty());
}

TEST(RenderTrack, MapBordersAndTolerance) {
  // The layout is media 0 to 2000 from source 1000 to 3000, an empty clip up to 3000, then media
  // 3000 to 4000 from source 0 to 1000. The cases show a time 50 ms outside the track moved to its
  // border and one 150 ms outside refused.
  auto track = Video({FileConfig(AVType::VIDEO, 1000, 3000, 5000), Empty(1000),
                      FileConfig(AVType::VIDEO, 0, 1000, 1000)});
  const struct {
    double media;
    bool ok;
    int index;
    double src;
    // Text the log has to contain; null leaves the log unchecked.
    const char* log;
  } cases[] = {
      {-50, true, 0, 1000, "map media time to src time, round media time: -50->0"},
      {-150, false, -1, 0, "failed map media time to src time, media time: -150 too small"},
      {2000, true, 1, 0, "map media time to clip video[1][EMPTY], media time: 2000"},
      {2500, true, 1, 0, nullptr},
      {3000, true, 2, 0, nullptr},     // end of an inner clip: the next clip
      {4000, true, 2, 1000, nullptr},  // end of the last clip: the last clip
      {4050, true, 2, 1000, "map media time to src time, round media time: 4050->4000"},
      {4150, false, -1, 0, "failed map media time to src time, media time: 4150 too big"},
  };
  for (const auto& c : cases) {
    int index = -1;
    double src = -1, ext = -1;
    bool ok = false;
    std::string log =
        CaptureLog([&] { ok = track->AccurateMapMediaTimeToSrcTime(c.media, &index, &src, &ext); });
    EXPECT_EQ(ok, c.ok) << c.media;
    if (c.log) { EXPECT_TRUE(Has(log, c.log)) << c.media << log; }
    // After a refusal the outputs are not compared, so the index and source time in those rows
    // have no meaning.
    if (!c.ok) continue;
    EXPECT_EQ(index, c.index) << c.media;
    EXPECT_DOUBLE_EQ(src, c.src) << c.media;
  }
  double media = -1;
  EXPECT_TRUE(track->AccurateMapSrcTimeToMediaTime(0, 2000, &media));
  // Source 2000 is 1000 past the clip's source start of 1000, and the clip starts at media 0.
  EXPECT_EQ(media, 1000);
  std::string log;
  // An empty clip has no source to map from, so a valid index is not enough for this direction.
  log = CaptureLog([&] { EXPECT_FALSE(track->AccurateMapSrcTimeToMediaTime(1, 0, &media)); });
  EXPECT_TRUE(Has(log,
                  "failed map src time to media time, clip type not support map, clip "
                  "index: 1 src time: 0"));
  // With three clips, index 3 is the first one past the end. Unlike GetClip, which stops the
  // program, the map returns false and logs the track's description.
  log = CaptureLog([&] { EXPECT_FALSE(track->AccurateMapSrcTimeToMediaTime(3, 0, &media)); });
  EXPECT_TRUE(Has(log,
                  "failed map src time to media time, clip index out range, clip index: 3 "
                  "src time: 0"));
  EXPECT_TRUE(Has(log, "video, duration: 4000, clip count: 3"));
  EXPECT_FALSE(track->AccurateMapSrcTimeToMediaTime(-1, 0, &media));
}

TEST(RenderTrack, ImageClipsMapThroughTheTrack) {
  auto image = std::make_shared<cor::ImageClipConfig>();
  image->durationMs = 2000;
  image->endCutscenesDuration = 400;
  auto track = Video({image, FileConfig(AVType::VIDEO, 0, 1000, 1000)});
  ASSERT_TRUE(track->IsValid());
  // Half of the 400 ms transition comes off the image's 2000.
  EXPECT_EQ(track->GetClip(1)->mediaStart, 1800);
  int index = -1;
  double src = -1, ext = -1, media = -1;
  ASSERT_TRUE(track->AccurateMapMediaTimeToSrcTime(500, &index, &src, &ext));
  EXPECT_EQ(index, 0);
  // An image has no timeline of its own, so its source time is the time since the clip began.
  EXPECT_EQ(src, 500);
  ASSERT_TRUE(track->AccurateMapSrcTimeToMediaTime(0, 1500, &media));
  EXPECT_EQ(media, 1500);
  ASSERT_TRUE(track->AccurateMapMediaTimeToSrcTime(1900, &index, &src, &ext));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(src, 0);  // inside the transition, before the clip's source start
  // The second clip starts at media 1800, but its source begins after half the transition, at
  // 2000. Media 1900 is 100 before that: the source time stays at 0 and the shortfall is returned
  // as -100.
  EXPECT_EQ(ext, -100);
}

TEST(RenderTrack, ClipStartsAreRunningSumsOfSpans) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    Configs clips;
    const int n = 1 + rng() % 6;
    for (int i = 0; i < n; ++i) {
      // Transitions are 0, 100 or 200 ms and lengths at least 500, so a clip stays longer than its
      // transitions even when the scale below takes 100 ms off.
      const double length = 500 + rng() % 4000, E = (rng() % 3) * 100.0;
      if (rng() % 3 == 0) {
        clips.push_back(Empty(length, E));
      } else {
        // The source is 1000 ms longer than the part used, and the scaled range 100 to 300 fits
        // within the shortest clip. The factor runs from 0.5 to 3.0, so clips get both shorter and
        // longer.
        clips.push_back(FileConfig(AVType::VIDEO, 0, length, length + 1000,
                                   {Scale(100, 300, 0.5 + (rng() % 6) * 0.5)}, E));
      }
    }
    auto track = Video(clips);
    ASSERT_TRUE(track->IsValid()) << track->GetErrorMessage();
    double running = 0;
    for (int i = 0; i < track->GetClipCount(); ++i) {
      auto clip = track->GetClip(i);
      EXPECT_NEAR(clip->mediaStart, running, 1e-6);
      // The values come from the built clip, not from its config, because the build sets the last
      // clip's transition to 0. Each transition counts half for the clip it ends and half for the
      // clip it starts.
      running +=
          clip->startCutscenesDuration * 0.5 + clip->duration - clip->endCutscenesDuration * 0.5;
    }
    EXPECT_NEAR(track->GetDuration(), running, 1e-6);
  }
}

}  // namespace
