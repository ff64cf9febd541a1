// The preview track builder: ids, silence for clips without audio, muting,
// the last clip's transition and the background-music track.
#include <gtest/gtest.h>

#include "player/PreviewTracksBuilder.h"
#include "player/RenderTrack.h"
#include "player_test_util.h"

namespace {

using cor::AVType;
using cor::ClipType;
using cor::PreviewTracksBuilder;
using playertest::Scale;

// Adds a file clip with fixed values for all that the tests do not vary. E is the length of the
// transition after the clip, and the total source length is always 1000 ms more than end.
void AddFile(PreviewTracksBuilder& b, bool hasAudio, double start, double end,
             std::vector<cor::TimeScale> scales = {}, double E = 0) {
  b.AddFileClip({"/m/clip.mp4"}, hasAudio, start, end, end + 1000, E, scales, 1.0, 1.0, 1000, 1000,
                true, {123}, 0.9f, 2.0f, 0, 0, 0);
}

// Gives null for an image or empty clip, so the tests call it on positions known to hold file
// clips.
std::shared_ptr<cor::FileClipConfig> AsFile(const std::shared_ptr<cor::ClipConfig>& c) {
  return std::dynamic_pointer_cast<cor::FileClipConfig>(c);
}

TEST(PreviewTracksBuilder, NothingAddedGivesNoTracks) {
  EXPECT_TRUE(PreviewTracksBuilder().Build().empty());
}

// Clips without sound still yield an audio track: each image gets an empty clip of the same length
// and transition, so the two tracks stay aligned.
TEST(PreviewTracksBuilder, ImagesGiveSilenceOfTheirLength) {
  PreviewTracksBuilder b;
  // A null path marks the second image as held in memory; a real path leaves fromMemory false.
  b.AddImageClip("/m/a.png", 10000000, 300, 30, 0).AddImageClip(nullptr, 2000, 400, 25);
  auto tracks = b.Build();
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[0]->name, "video");
  EXPECT_EQ(tracks[1]->name, "audio");
  EXPECT_EQ(tracks[1]->weight, 1.0);
  ASSERT_EQ(tracks[0]->clips.size(), 2u);
  auto first = std::static_pointer_cast<cor::ImageClipConfig>(tracks[0]->clips[0]);
  auto second = std::static_pointer_cast<cor::ImageClipConfig>(tracks[0]->clips[1]);
  EXPECT_EQ(first->path, "/m/a.png");
  EXPECT_FALSE(first->fromMemory);
  EXPECT_TRUE(second->fromMemory);
  EXPECT_EQ(second->fps, 25);
  EXPECT_EQ(first->endCutscenesDuration, 300);
  EXPECT_EQ(second->endCutscenesDuration, 0);  // the last clip has no transition after it
  const double durations[] = {10000000, 2000}, cuts[] = {300, 0};
  for (int i = 0; i < 2; ++i) {
    auto empty = std::static_pointer_cast<cor::EmptyClipConfig>(tracks[1]->clips[i]);
    EXPECT_EQ(empty->GetClipType(), ClipType::EMPTY);
    EXPECT_EQ(empty->durationMs, durations[i]);
    EXPECT_EQ(empty->endCutscenesDuration, cuts[i]);
  }
}

// Ids count file clips alone: the image between the first two takes none, so they run 0, 1, 2 over
// video positions 0, 2 and 3. An audio copy carries the id of its video clip.
TEST(PreviewTracksBuilder, ClipIdsAudioCopiesAndSilence) {
  PreviewTracksBuilder b;
  AddFile(b, true, 0, 5000, {}, 500);
  b.AddImageClip("/m/a.png", 1000, 0, 30, 0);
  AddFile(b, false, 0, 10000, {Scale(2000, 4000, 2.0)}, 700);
  // The 800 ms transition given here is dropped on both tracks, as no clip follows.
  AddFile(b, true, 100, 900, {}, 800);
  auto tracks = b.Build();
  ASSERT_EQ(tracks.size(), 2u);
  const auto& video = tracks[0]->clips;
  const auto& audio = tracks[1]->clips;
  ASSERT_EQ(video.size(), 4u);
  ASSERT_EQ(audio.size(), 4u);
  EXPECT_EQ(AsFile(video[0])->clipId, 0);
  EXPECT_EQ(AsFile(video[2])->clipId, 1);
  EXPECT_EQ(AsFile(video[3])->clipId, 2);
  EXPECT_EQ(AsFile(video[0])->mediaSizes, (std::vector<int64_t>{123}));
  EXPECT_FLOAT_EQ(AsFile(video[0])->denoiseBgmWeight, 0.9f);
  EXPECT_EQ(AsFile(audio[0])->avType, AVType::AUDIO);
  EXPECT_EQ(AsFile(audio[0])->clipId, 0);
  EXPECT_EQ(AsFile(audio[3])->clipId, 2);
  EXPECT_NE(audio[0], video[0]);  // a copy, not the same configuration
  auto silence = std::static_pointer_cast<cor::EmptyClipConfig>(audio[2]);
  // The silence lasts as long as the clip plays, not as long as its source: 2000 + 2000 * 2 + 6000
  // = 12000.
  EXPECT_EQ(silence->durationMs, 12000);
  EXPECT_EQ(silence->endCutscenesDuration, 700);
  EXPECT_EQ(AsFile(video[3])->endCutscenesDuration, 0);
  EXPECT_EQ(AsFile(audio[3])->endCutscenesDuration, 0);
  EXPECT_EQ(AsFile(video[0])->endCutscenesDuration, 500);

  // The tracks build, and the silence keeps step with the video.
  auto v = std::make_shared<cor::RenderTrack>(tracks[0]);
  auto a = std::make_shared<cor::RenderTrack>(tracks[1]);
  playertest::CaptureLog([&] {
    v->BuildTrack();
    // The audio track is built against the video track, so that one has to be built first.
    a->BuildTrack(v);
  });
  ASSERT_TRUE(v->IsValid()) << v->GetErrorMessage();
  ASSERT_TRUE(a->IsValid()) << a->GetErrorMessage();
  EXPECT_DOUBLE_EQ(a->GetDuration(), v->GetDuration());
}

// With all clip audio muted and no music there is nothing to play, so the audio track is left out
// entirely rather than filled with silence.
TEST(PreviewTracksBuilder, MutedClipAudio) {
  PreviewTracksBuilder b;
  AddFile(b, true, 0, 1000);
  AddFile(b, true, 0, 2000);
  auto tracks = b.SetMuteClipAudio(true).Build();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0]->type, AVType::VIDEO);
  for (const auto& c : tracks[0]->clips) EXPECT_FALSE(AsFile(c)->hasAudio);
}

// A music weight of 0.25 leaves 1 - 0.25 = 0.75 for the clips' own audio. The music becomes a
// third track with one looping clip.
TEST(PreviewTracksBuilder, BackgroundMusic) {
  PreviewTracksBuilder b;
  AddFile(b, true, 0, 1000);
  // The numbers are, in order, the music's length, its loop offset, the mix weight, the volume and
  // the two fades. Weight and volume are separate: one goes to the track, the other to the clip.
  b.SetBackgroundMusic("/m/song.mp3", 60000, 1500, 0.25, 0.8, 2000, 3000);
  auto tracks = b.Build();
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_DOUBLE_EQ(tracks[1]->weight, 0.75);
  const auto& bgm = tracks[2];
  EXPECT_EQ(bgm->name, "bgm");
  EXPECT_TRUE(bgm->isBgm);
  EXPECT_TRUE(bgm->muteAccordingHint);
  EXPECT_DOUBLE_EQ(bgm->weight, 0.25);
  ASSERT_EQ(bgm->clips.size(), 1u);
  auto music = AsFile(bgm->clips[0]);
  EXPECT_EQ(music->avType, AVType::AUDIO);
  EXPECT_EQ(music->urls, (std::vector<std::string>{"/m/song.mp3"}));
  EXPECT_EQ(music->startTimeMsInSrc, 0);
  EXPECT_EQ(music->endTimeMsInSrc, 60000);
  EXPECT_EQ(music->totalSrcDuration, 60000);
  EXPECT_TRUE(music->loop);
  EXPECT_EQ(music->loopOffset, 1500);
  EXPECT_EQ(music->volume, 0.8);
  EXPECT_EQ(music->afadeIn, 2000);
  EXPECT_EQ(music->afadeOut, 3000);
  // A fixed id, far from the file clips' ids, which count up from 0.
  EXPECT_EQ(music->clipId, 10000);
  EXPECT_TRUE(music->hasAudio);
  EXPECT_FALSE(music->hasVideo);

  // Build can be called again on the same builder; with music disabled the third track disappears
  // although its settings were given.
  EXPECT_EQ(b.SetBackgroundMusicDisabled(true).Build().size(), 2u);
}

// Each scale multiplies its stretch of source by its factor, and stretches between scales count
// once. The last row is 1000 * 0.5 + 1000 + 1000 * 4 = 5500. An empty range has length 0.
TEST(PreviewTracksBuilder, MediaLengthOfASourceRange) {
  const struct {
    double start, end;
    std::vector<cor::TimeScale> scales;
    double length;
  } cases[] = {{0, 10000, {Scale(2000, 4000, 2.0)}, 12000},
               {0, 10000, {}, 10000},
               {500, 500, {}, 0},
               {0, 3000, {Scale(0, 1000, 0.5), Scale(2000, 3000, 4)}, 5500}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(cor::MediaLengthOfSourceRange(c.start, c.end, c.scales), c.length);
}

}  // namespace
