// Clip configurations, clips and their time maps, and the file clip's reading
// services.
#include <gtest/gtest.h>

#include <cmath>
#include <locale>
#include <random>

#include "player/Clip.h"
#include "player/ClipConfig.h"
#include "player/PreviewTracksBuilder.h"
#include "player_test_util.h"

namespace {

using cor::AVType;
using cor::ClipType;
using cor::EmptyClip;
using cor::FileClip;
using cor::ImageClip;
using cor::TimeScale;
using playertest::CaptureLog;
using playertest::FileConfig;
using playertest::Has;
using playertest::Scale;

// Builds a clip at index 0, which gives labels such as audio[0][FILE]. S and E are the transition
// lengths at its start and end. A failed build still returns the clip, so callers check IsValid
// when it matters.
std::shared_ptr<FileClip> Built(const std::shared_ptr<cor::FileClipConfig>& config,
                                double mediaStart = 0, double S = 0, double E = 0) {
  auto clip = std::make_shared<FileClip>(config);
  clip->Build(config->avType == AVType::VIDEO ? "video" : "audio", 0, mediaStart, S, E);
  return clip;
}

// ---- configurations ----

TEST(ClipConfig, DefaultsKindsCopiesAndFactory) {
  cor::FileClipConfig file(AVType::AUDIO);
  EXPECT_EQ(file.avType, AVType::AUDIO);
  EXPECT_TRUE(file.urls.empty());
  EXPECT_TRUE(file.mediaSizes.empty());
  EXPECT_EQ(file.muteScaleThreshold, 1.0);
  EXPECT_EQ(file.volume, 1.0);
  EXPECT_FLOAT_EQ(file.denoiseBgmWeight, 0.8f);
  EXPECT_FLOAT_EQ(file.denoiseVoiceWeight, 2.0f);
  EXPECT_TRUE(file.hasAudio);
  EXPECT_TRUE(file.hasVideo);
  EXPECT_FALSE(file.loop);
  EXPECT_EQ(file.clipId, -1);
  EXPECT_TRUE(file.name.empty());
  EXPECT_EQ(file.GetClipType(), ClipType::FILE);

  cor::ImageClipConfig image;
  EXPECT_EQ(image.fps, 30.0);
  EXPECT_EQ(image.mediaSize, 0);
  EXPECT_FALSE(image.fromMemory);
  EXPECT_EQ(image.GetClipType(), ClipType::IMAGE);

  auto empty = cor::MakeEmptyClipConfig(1500, 200);
  EXPECT_EQ(empty->GetClipType(), ClipType::EMPTY);
  EXPECT_EQ(empty->durationMs, 1500);
  EXPECT_EQ(empty->endCutscenesDuration, 200);

  // Copies own their lists; a cast to the wrong kind is empty.
  file.urls = {"a.mp4", "b.mp4"};
  file.timescales = {Scale(0, 10, 2)};
  file.name = "named";
  // The copy is taken before the two changes below, so it must keep the old URL and the old
  // factor.
  cor::FileClipConfig copy(file);
  file.urls[0] = "changed";
  file.timescales[0].factor = 3;
  EXPECT_EQ(copy.urls, (std::vector<std::string>{"a.mp4", "b.mp4"}));
  EXPECT_EQ(copy.timescales[0].factor, 2);
  EXPECT_EQ(copy.name, "named");
  // Held through the base pointer, the empty clip can be cast back to its own kind but not to a
  // file clip.
  std::shared_ptr<cor::ClipConfig> base = empty;
  EXPECT_EQ(std::dynamic_pointer_cast<cor::FileClipConfig>(base), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<cor::EmptyClipConfig>(base), nullptr);
}

// ---- time model and maps ----

TEST(FileClip, DoubleSpeedScaleMapsMediaToSource) {
  // The factor is media time per source time: 2.0 makes source 2000 to 4000 last 4000 ms, so the
  // clip grows from 10000 to 12000.
  auto clip = Built(FileConfig(AVType::AUDIO, 0, 10000, 10000, {Scale(2000, 4000, 2.0)}), 100);
  ASSERT_TRUE(clip->IsValid());
  // One configured scale becomes three, because the build fills the uncovered source before and
  // after it with factor 1.
  ASSERT_EQ(clip->fullTimeScales.size(), 3u);
  const double expect[3][3] = {{0, 2000, 1}, {2000, 4000, 2}, {4000, 10000, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(clip->fullTimeScales[i].scaleStartTimeMs, expect[i][0]);
    EXPECT_EQ(clip->fullTimeScales[i].scaleEndTimeMs, expect[i][1]);
    EXPECT_EQ(clip->fullTimeScales[i].factor, expect[i][2]);
  }
  EXPECT_EQ(clip->duration, 12000);
  // Media 3000 is 1000 into the stretched part, which is 500 of source, hence 2500. Media 7000 is
  // 1000 past its end at 6000, hence 5000.
  const struct {
    double media, src;
  } cases[] = {{0, 0}, {2000, 2000}, {3000, 2500}, {6000, 4000}, {7000, 5000}, {12000, 10000}};
  for (const auto& c : cases) {
    double src = -1, ext = -1, back = -1;
    // The clip starts at media 100, so that offset is added on the way in and must come back from
    // the inverse map. Without transitions src and ext are equal.
    ASSERT_TRUE(clip->MapMediaTimeToSrcTime(100 + c.media, &src, &ext)) << c.media;
    EXPECT_DOUBLE_EQ(src, c.src) << c.media;
    EXPECT_DOUBLE_EQ(ext, c.src) << c.media;
    ASSERT_TRUE(clip->MapSrcTimeToMediaTime(c.src, &back));
    EXPECT_DOUBLE_EQ(back, 100 + c.media);
  }
}

// Half of each transition extends the source range: 1000 at the start gives -500, and 2000 at the
// end gives 11000. The media range is therefore 11500 long, from 5000 to 16500, and GetMediaEnd
// lies one whole end transition before that, at 14500.
TEST(FileClip, BuiltWithTransitionsAndItsText) {
  auto config = FileConfig(AVType::VIDEO, 0, 10000, 20000);
  config->fps = 25;
  config->width = 640;
  config->height = 480;
  std::shared_ptr<FileClip> clip;
  std::string log = CaptureLog([&] { clip = Built(config, 5000, 1000, 2000); });
  EXPECT_FALSE(Has(log, "add repeat"));
  EXPECT_EQ(clip->duration, 10000);
  EXPECT_EQ(clip->GetMediaEnd(), 14500);
  EXPECT_EQ(clip->GetExtendedMediaEnd(), 16500);
  EXPECT_EQ(clip->srcStartExtend, -500);
  EXPECT_EQ(clip->srcEndExtend, 11000);
  // In the start extension src stops at the clip's start, 0, while ext goes on down to -500. At
  // the far end both reach 11000.
  const struct {
    double media, src, ext;
  } cases[] = {{5000, 0, -500}, {5600, 100, 100}, {16500, 11000, 11000}};
  for (const auto& c : cases) {
    double src = -1, ext = -1;
    ASSERT_TRUE(clip->MapMediaTimeToSrcTime(c.media, &src, &ext));
    EXPECT_DOUBLE_EQ(src, c.src) << c.media;
    EXPECT_DOUBLE_EQ(ext, c.ext) << c.media;
  }
  const std::string text = clip->ToString();
  EXPECT_EQ(text.rfind("video[0][FILE]\n{start extend media: 5000.000000~14500.000000},\n"
                       "{origin media      : 5500.000000~15500.000000},\n"
                       "{src             : 0.000000~10000.000000},\n",
                       0),
            0u)
      << text;
  EXPECT_TRUE(Has(text, "{src all extend  : -500.000000~11000.000000},\n"));
  EXPECT_TRUE(Has(text, "{scale: -500.000000~10000.000000@1.000000x, },"));
  EXPECT_TRUE(Has(text, "{w: 640, h: 480, fps: 25.000000},{uri: /media/clip.mp4 }"));
  EXPECT_EQ(clip->GetSrcStart(), std::make_pair(0.0, -500.0));
  // A configured name replaces the label.
  config->name = "opening";
  EXPECT_EQ(Built(config)->GetLabel(), "opening");
}

// The scale is configured without repeats, but the start transition needs source from before 0,
// which the file cannot give. The build then sets 30 repeats a second on that scale and logs it.
TEST(FileClip, StartTransitionGivesAConfiguredScaleRepeats) {
  auto config = FileConfig(AVType::VIDEO, 0, 4000, 4000, {Scale(0, 2000, 1.0, 0)});
  std::shared_ptr<FileClip> clip;
  std::string log = CaptureLog([&] { clip = Built(config, 0, 1000, 0); });
  EXPECT_EQ(clip->srcStartExtend, -500);
  EXPECT_EQ(clip->fullTimeScales.front().repeatFps, 30);
  EXPECT_TRUE(Has(log,
                  "add repeat to fps 30 param for repeating start cutscens of clip: "
                  "video[0][FILE]"));
}

// At 30 fps a frame covers 33.3 ms of source, and factor 2 shows it for 66.7 ms of media. So src
// stays on frame 0 for t from 0 to 65 and moves to 33.3 at 66.
TEST(FileClip, RepeatOffsetsInASlowedVideoScale) {
  auto config = FileConfig(AVType::VIDEO, 0, 1000, 1000, {Scale(0, 1000, 2.0, 30)});
  config->fps = 30;
  auto clip = Built(config);
  for (int t = 0; t <= 66; ++t) {
    double src = -1, ext = -1, repeat = 0;
    ASSERT_TRUE(clip->MapMediaTimeToSrcTime(t, &src, &ext, &repeat));
    if (t < 66) {
      EXPECT_DOUBLE_EQ(src, 0) << t;
      // The repeat offset is -1 while the frame is first shown. From 33 on, one repeat interval
      // later, it is the media time itself.
      EXPECT_DOUBLE_EQ(repeat, t >= 33 ? t : -1) << t;
    } else {
      EXPECT_NEAR(src, 1000.0 / 30, 1e-9);
    }
  }
}

// The clip covers media 2000 to 4000. A time 50 ms outside is accepted and clamped to the nearest
// source end; one 150 ms outside is refused with a log line that names the range.
TEST(FileClip, MediaTimesOutsideTheClipWithinTolerance) {
  auto clip = Built(FileConfig(AVType::AUDIO, 1000, 3000, 5000), 2000);
  const struct {
    double media;
    bool ok;
    double src;
  } cases[] = {{1950, true, 1000}, {1850, false, 0}, {4050, true, 3000}, {4150, false, 0}};
  for (const auto& c : cases) {
    double src = -1, ext = -1;
    std::string log;
    bool ok = false;
    log = CaptureLog([&] { ok = clip->MapMediaTimeToSrcTime(c.media, &src, &ext); });
    EXPECT_EQ(ok, c.ok) << c.media;
    if (c.ok) {
      EXPECT_EQ(src, c.src);
      EXPECT_EQ(ext, c.src);
    } else {
      EXPECT_TRUE(Has(log, "FileClip: map media time " + std::to_string(int(c.media)) +
                               " failed, clip media time range: 2000~4000"))
          << log;
    }
  }
  // Source to media clamps without limit.
  double media = -1;
  // This direction has no tolerance limit: any source time is accepted and lands on one of the
  // clip's media ends.
  EXPECT_TRUE(clip->MapSrcTimeToMediaTime(-100000, &media));
  EXPECT_EQ(media, 2000);
  EXPECT_TRUE(clip->MapSrcTimeToMediaTime(100000, &media));
  EXPECT_EQ(media, 4000);
}

// Media 500 in a clip that starts at source 1000 gives a read start of 1500. Clearing the position
// puts the read start back to the clip's own start.
TEST(FileClip, SeekPositionAndReadStart) {
  auto clip = Built(FileConfig(AVType::AUDIO, 1000, 3000, 5000), 0);
  clip->SeekToMediaTime(500);
  EXPECT_EQ(clip->GetReadStart(), std::make_pair(1500.0, 1500.0));
  clip->ClearSeekPosition();
  EXPECT_EQ(clip->GetReadStart(), clip->GetSrcStart());
  // A seek before the clip leaves no position set, while one past its end is kept and clamped to
  // the source end, 3000.
  CaptureLog([&] { clip->SeekToMediaTime(-500); });
  EXPECT_FALSE(clip->seekPositionSet);
  CaptureLog([&] { clip->SeekToMediaTime(9000); });
  EXPECT_TRUE(clip->seekPositionSet);
  EXPECT_EQ(clip->seekSrcTime, 3000);
}

// Mapping before Build is a programming error and ends the process. After a failed Build the same
// call returns false instead, as the next test shows. The text is a regular expression, hence the
// escaped brackets.
TEST(FileClip, MappingAnUnbuiltClipStops) {
  FileClip clip(FileConfig(AVType::AUDIO, 0, 1000, 1000));
  double src = 0, ext = 0;
  EXPECT_DEATH(clip.MapMediaTimeToSrcTime(0, &src, &ext), "FloatEqual\\(mediaStart, -1.0\\)");
}

// Each row breaks one rule for scales: a factor other than 0, an end inside the source range, no
// overlap with the scale before, a start not after the end, and a range that is not empty. The
// message names the index and the values at fault.
TEST(FileClip, BuildFailuresLeaveTheClipInvalid) {
  const struct {
    const char* name;
    double start, end;
    std::vector<TimeScale> scales;
    std::string text;
  } cases[] = {
      {"factor 0",
       0,
       1000,
       {Scale(0, 500, 0)},
       "audio[0][FILE] invalid timescale: idx 0 factor: 0"},
      {"end past range",
       0,
       1000,
       {Scale(0, 1500, 1)},
       "audio[0][FILE] invalid timescale: startTimeInSrc 0 endTimeInSrc 1000, timescale idx 0 "
       "scaleEndTimeMs 1500 prevEnd 0"},
      {"overlap",
       0,
       1000,
       {Scale(0, 600, 1), Scale(500, 800, 2)},
       "audio[0][FILE] invalid timescale: startTimeInSrc 0 endTimeInSrc 1000, timescale idx 1 "
       "scaleStartTimeMs 500 prevEnd 600"},
      {"start after end",
       0,
       1000,
       {Scale(600, 400, 2)},
       "audio[0][FILE] invalid timescale: startTimeInSrc 0 endTimeInSrc 1000, timescale idx 0 "
       "scaleStartTimeMs 600 scaleEndTimeMs 400"},
      {"empty range",
       500,
       500,
       {},
       "audio[0][FILE] fullTimeScales empty!! startTimeMsInSrc 500 endTimeMsInSrc 500 "
       "timescales 0"},
  };
  for (const auto& c : cases) {
    std::shared_ptr<FileClip> clip;
    std::string log = CaptureLog(
        [&] { clip = Built(FileConfig(AVType::AUDIO, c.start, c.end, 1000, c.scales)); });
    EXPECT_FALSE(clip->IsValid()) << c.name;
    EXPECT_EQ(clip->GetErrorMessage(), c.text) << c.name;
    EXPECT_TRUE(Has(log, c.text)) << c.name;
    double src = 0, ext = 0, media = 0;
    // Both maps refuse a clip whose build failed, without ending the process.
    EXPECT_FALSE(clip->MapMediaTimeToSrcTime(0, &src, &ext)) << c.name;
    EXPECT_FALSE(clip->MapSrcTimeToMediaTime(0, &media)) << c.name;
  }
  // Index 3 shows up in the label of the message, so a bad clip can be found in its track.
  EmptyClip empty(-1, 0);
  CaptureLog([&] { empty.Build("audio", 3, 0, 0, 0); });
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetErrorMessage(), "audio[3][EMPTY] invalid durationMs -1");
}

// The image lasts 3000 with a transition of 1000 after it. Its own part ends half a transition
// early, at 2500, and the extended part half a transition late, at 3500, which is media 8500.
TEST(ImageClip, MapsAroundItsTransition) {
  auto config = std::make_shared<cor::ImageClipConfig>();
  config->path = "/media/still.png";
  config->durationMs = 3000;
  ImageClip clip(config);
  clip.Build("video", 1, 5000, 0, 1000);
  const struct {
    double media;
    bool ok;
    double src, ext;
  } cases[] = {{5000, true, 0, 0},       {7400, true, 2400, 2400}, {8400, true, 2500, 3400},
               {8550, true, 2500, 3500}, {8650, false, 0, 0},      {4950, true, 0, 0},
               {4850, false, 0, 0}};
  for (const auto& c : cases) {
    // In the transition src is held at 2500 while ext runs on: media 8400 gives 2500 and 3400.
    // Media 8550 is within the tolerance and clamps to 3500, and 8650 is refused.
    double src = -1, ext = -1;
    bool ok = false;
    CaptureLog([&] { ok = clip.MapMediaTimeToSrcTime(c.media, &src, &ext); });
    EXPECT_EQ(ok, c.ok) << c.media;
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(src, c.src) << c.media;
    EXPECT_DOUBLE_EQ(ext, c.ext) << c.media;
  }
  double media = -1;
  EXPECT_TRUE(clip.MapSrcTimeToMediaTime(2400, &media));
  EXPECT_EQ(media, 7400);
  // 3550 is past the extended end by 50 and clamps to media 8500. Unlike a file clip, an image
  // refuses a source time too far out, such as 3700.
  EXPECT_TRUE(clip.MapSrcTimeToMediaTime(3550, &media));
  EXPECT_EQ(media, 8500);
  std::string log = CaptureLog([&] { EXPECT_FALSE(clip.MapSrcTimeToMediaTime(3700, &media)); });
  EXPECT_TRUE(Has(log, "ImageClip: map src time3700.000000 to media time failed"));
  EXPECT_EQ(clip.ToString(),
            "video[1][IMAGE]\n{start extend media: 5000.000000~7500.000000},\n"
            "{origin media      : 5000.000000~8000.000000},\n"
            "{end cutscenes duration: 1000.000000},{fps: 30.000000}");
  EXPECT_EQ(clip.GetPath(), "/media/still.png");
  // -0.0 compares equal to 0.0, so the sign does not matter to this check.
  EXPECT_EQ(clip.GetSrcStart(), std::make_pair(0.0, -0.0));
}

// ---- reading services ----

TEST(FileClip, RepeatAndTailRepeatLists) {
  // Factor 4 puts source 250 at media 1000 and source 280 at 1120. Repeats at 30 a second fill
  // that gap at 1033 and 1067; 1100 is left out, being less than one 33.3 ms step before the next
  // sample.
  auto slow = Built(FileConfig(AVType::AUDIO, 0, 10000, 10000, {Scale(0, 10000, 4.0, 30)}));
  double off = 0;
  EXPECT_EQ(slow->GetRepeatedSamplesMediaTime(250, 250, 1000, 280, 1120, &off),
            (std::vector<double>{1033, 1067}));
  EXPECT_EQ(off, -1);
  // The gap to 1060 is 60 ms: 1033 would be only 27 ms before the next sample, so the list is
  // empty.
  EXPECT_TRUE(slow->GetRepeatedSamplesMediaTime(250, 250, 1000, 265, 1060, &off).empty());
  EXPECT_TRUE(slow->GetRepeatedSamplesMediaTime(250, 280, 1000, 280, 1120, &off).empty());
  EXPECT_TRUE(slow->GetRepeatedSamplesMediaTime(250, 290, 1000, 280, 1120, &off).empty());
  // The same gap with a repeat rate of 0 yields nothing.
  auto noRepeat = Built(FileConfig(AVType::AUDIO, 0, 10000, 10000, {Scale(0, 10000, 4.0, 0)}));
  EXPECT_TRUE(noRepeat->GetRepeatedSamplesMediaTime(250, 250, 1000, 280, 1120, &off).empty());

  // After a last frame at 1900 the clip still has 100 ms to fill, so repeats come at 1933 and
  // 1967, before the end at 2000. From 1970 the next step would be past the end.
  auto video = Built(FileConfig(AVType::VIDEO, 0, 2000, 2000));
  EXPECT_EQ(video->GetEndRepeatedSamplesMediaTime(1900), (std::vector<double>{1933, 1967}));
  EXPECT_TRUE(video->GetEndRepeatedSamplesMediaTime(1970).empty());
}

// Adds up a span piece by piece: 1500 to 3500 is 500 + 1000 * 2 + 500 = 3000. Source outside the
// clip's range counts with factor 1, and an empty span gives 0.
TEST(FileClip, SourceSpanToMediaDuration) {
  auto clip = Built(FileConfig(AVType::AUDIO, 0, 10000, 10000, {Scale(2000, 3000, 2.0)}));
  const struct {
    double start, length, media;
  } cases[] = {{2500, 1000, 1500}, {0, 2000, 2000},
               {1500, 2000, 3000}, {9500, 1000, 1000} /* leaves the range */,
               {-10, 100, 100},    {100, 0, 0}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(clip->MapSrcSpanToMediaDuration(c.start, c.length), c.media) << c.start;
  // A scale holds its start but not its end, so 2000 is inside and 3000 is already back at factor
  // 1.
  EXPECT_TRUE(clip->IsInScaledTimeScale(2000));
  EXPECT_FALSE(clip->IsInScaledTimeScale(3000));
  // The list compared spells out the factor 1 part before the scale and omits the one after it,
  // and still counts as the same. A different factor over 2000 to 3000 does not.
  EXPECT_TRUE(clip->IsSameTimeScales({Scale(0, 2000, 1), Scale(2000, 3000, 2)}));
  EXPECT_FALSE(clip->IsSameTimeScales({Scale(0, 2000, 1), Scale(2000, 3000, 1)}));
}

TEST(FileClip, SplitByFileAndAccessors) {
  auto config = FileConfig(AVType::VIDEO, 0, 1000, 1000);
  config->urls = {"/m/a.mp4", "/m/b.mp4"};
  config->mediaSizes = {100, 200};
  config->clipId = 7;
  auto clip = Built(config);
  EXPECT_TRUE(clip->HasMultipleFiles());
  EXPECT_EQ(clip->GetMediaSize(1), 200);
  // An index outside the list gives size 0 rather than reading past it.
  EXPECT_EQ(clip->GetMediaSize(2), 0);
  EXPECT_EQ(clip->GetMediaSize(-1), 0);
  EXPECT_EQ(clip->GetClipId(), 7);
  EXPECT_EQ(clip->GetStreamSpecifier(), "v:0");
  // Each part takes one URL and remembers its index and the total count. The parts are already
  // built, so they can map times without another Build.
  auto parts = clip->SplitByFile();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0]->FileHasAudio(0));
  EXPECT_FALSE(parts[1]->FileHasAudio(0));
  EXPECT_EQ(parts[1]->GetUrl(), "/m/b.mp4");
  EXPECT_EQ(parts[1]->fileIndex, 1);
  EXPECT_EQ(parts[0]->fileCount, 2);
  EXPECT_EQ(parts[1]->fileCount, 2);
  EXPECT_TRUE(parts[1]->built);
  EXPECT_EQ(Built(FileConfig(AVType::AUDIO, 0, 1000, 1000))->GetStreamSpecifier(), "a:0");
}

// A process locale that groups digits and writes a decimal comma.
struct GroupingPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character has the value 3, not the digit: groups of three, so 1234 would print as 1.234.
  std::string do_grouping() const override { return "\3"; }
};

TEST(Clip, TextsIgnoreTheProcessLocale) {
  // Streams take the global locale when they are constructed, so all texts under test are made
  // while this one is set. The locale owns the facet made with new and deletes it. The old locale
  // is put back before the first check.
  const std::locale old =
      std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  EmptyClip empty(-12345.5, 0);
  auto file = Built(FileConfig(AVType::AUDIO, 0, 10000, 20000), 5000, 1000, 2000);
  std::string log = CaptureLog([&] {
    empty.Build("audio", 1234, 0, 0, 0);
    double src = 0, ext = 0;
    // 1234.5 lies well before the clip's start at 5000, so the map fails and its log line carries
    // a fraction to check.
    file->MapMediaTimeToSrcTime(1234.5, &src, &ext);
  });
  const std::string text = file->ToString();
  std::locale::global(old);
  // With the process locale applied the number would read -12.345,5.
  EXPECT_EQ(empty.GetErrorMessage(), "audio[1234][EMPTY] invalid durationMs -12345.5");
  EXPECT_TRUE(Has(log, "FileClip: map media time 1234.5 failed, clip media time range: 5000~16500"))
      << log;
  EXPECT_TRUE(Has(text, "{start extend media: 5000.000000~14500.000000}")) << text;
}

// ---- identities over random scale lists ----

std::vector<TimeScale> RandomScales(std::mt19937& rng, double start, double end) {
  // Gives sorted scales that do not overlap, with factors from 0.25 to 4. About half of them
  // follow the one before without a gap, so both adjoining scales and filled gaps are covered. The
  // list may be empty if the first scale would already pass the end.
  std::uniform_real_distribution<double> gap(0, 400), length(1, 1500), factor(0.25, 4);
  std::vector<TimeScale> scales;
  double t = start;
  while (true) {
    const double s = t + (rng() % 2 ? gap(rng) : 0);
    const double e = s + length(rng);
    if (e > end) break;
    scales.push_back(Scale(s, e, factor(rng), 30));
    t = e;
  }
  return scales;
}

TEST(FileClip, MapsAreInverseContinuousAndMonotone) {
  // The fixed seed gives the same generator sequence on every run, so a failing round can be
  // repeated.
  std::mt19937 rng(20261219);
  for (int round = 0; round < 40; ++round) {
    // start is 0 to 1999 and the range 2000 to 9999 ms long.
    const double start = rng() % 2000, end = start + 2000 + rng() % 8000;
    auto scales = RandomScales(rng, start, end);
    auto clip = Built(FileConfig(AVType::VIDEO, start, end, end + 1000, scales), 300);
    ASSERT_TRUE(clip->IsValid()) << clip->GetErrorMessage();
    double sum = 0;
    for (const TimeScale& s : clip->fullTimeScales)
      sum += (s.scaleEndTimeMs - s.scaleStartTimeMs) * s.factor;
    EXPECT_NEAR(clip->duration, sum, 1e-6);
    // The builder computes this length from the configured scales alone, without the filled-in
    // ones, so the two sums check each other.
    EXPECT_NEAR(clip->duration, cor::MediaLengthOfSourceRange(start, end, scales), 1e-6);

    // m is the media time at which the current segment begins; the clip itself starts at 300.
    double m = 300;
    for (const TimeScale& s : clip->fullTimeScales) {
      const double len = (s.scaleEndTimeMs - s.scaleStartTimeMs) * s.factor;
      // The fractions stay off 0 and 1, where two segments meet, so each probe lies clearly inside
      // its own segment.
      for (double f : {0.001, 0.25, 0.5, 0.999}) {
        double src = 0, ext = 0, back = 0;
        ASSERT_TRUE(clip->MapMediaTimeToSrcTime(m + f * len, &src, &ext));
        ASSERT_TRUE(clip->MapSrcTimeToMediaTime(ext, &back));
        EXPECT_NEAR(back, m + f * len, 1e-6);
      }
      m += len;
    }
    // -1e300 marks that there is no earlier step, so the first time has no step size to check.
    double prev = -1e300, prevT = 300;
    // The odd step of 7.3 ms makes the probes fall at varying places in the segments and cross
    // their borders without hitting them regularly.
    for (double t = 300; t <= 300 + clip->duration; t += 7.3) {
      double src = 0, ext = 0;
      ASSERT_TRUE(clip->MapMediaTimeToSrcTime(t, &src, &ext));
      EXPECT_GE(ext, prev) << t;
      // The fastest segment runs at factor 0.25: a step of 7.3 ms moves the
      // source by at most 7.3 / 0.25.
      if (prev > -1e300) {
        // The most a full step can move the source is 7.3 / 0.25 = 29.2 ms; a jump at a segment
        // border would exceed it.
        EXPECT_LE(ext - prev, (t - prevT) / 0.25 + 1e-6) << t;
      }
      prev = ext;
      prevT = t;
    }
  }
}

}  // namespace
