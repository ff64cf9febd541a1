// The pull reader and its outputs, reading to a time, frame-time lists and
// screenshots, checked against ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <thread>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "av_toolbox/packet_util.h"

#include "av_toolbox/video_parser.h"
#include "decode_test_util.h"
#include "editor2/preview2/VideoTimeParser.h"
#include "player/RenderTrack.h"

namespace {

using zvtest::ReaderRig;

// Tests how decoded frames and packets are pulled out of media files, and at which times. A
// MediaAssetReader sorts the packets it reads into one sink per track, and an attached output
// pulls from its own sink and decodes, so draining one track fills the sinks of the others. A seek
// or an overflow leaves a discontinuity marker for an output that has already read, and a read to
// a time passes over it. Some tests swap the reader for a prepared packet list to control sizes
// and key flags. The frame-time, clip-window and screenshot tests work from file paths without a
// reader.
std::shared_ptr<cor::MediaAssetReaderFrameOutput> AddAudioOutput(ReaderRig& rig) {
  auto track = rig.asset->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO)[0];
  auto out = std::make_shared<cor::MediaAssetReaderFrameOutput>(
      track, std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
  rig.reader->AddOutput(out);
  return out;
}

// Sinks are addressed by stream index, and this picks the same first audio track that
// AddAudioOutput attaches.
int AudioIndex(const ReaderRig& rig) {
  return rig.asset->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO)[0]->stream_index;
}

TEST(MediaAssetReader, OtherTracksWaitInTheirSinks) {
  ReaderRig rig = zvtest::MakeReaderRig(zvtest::DecodeMedia().h264_gop, AVMEDIA_TYPE_VIDEO);
  auto audio = AddAudioOutput(rig);
  const int a = AudioIndex(rig);
  // Pulling 30 pictures at 10 fps takes the reader about three seconds into the file, and the
  // audio packets met on the way have to be kept somewhere.
  for (int i = 0; i < 30; ++i) {
    std::shared_ptr<cor::MediaSample> s;
    ASSERT_EQ(rig.output->NextSample(s), nullptr);
    ASSERT_NE(s, nullptr);
  }
  const size_t parked = rig.reader->GetSinkSampleCount(a);
  EXPECT_GT(parked, 100u);  // attached outputs are not trimmed
  std::shared_ptr<cor::MediaSample> s;
  ASSERT_EQ(audio->NextSample(s), nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(rig.reader->GetSinkSampleCount(a), 0u);  // the whole list moved to the output
  // The audio comes out in file order and complete.
  auto frames = zvtest::DrainFrames(*audio);
  auto probe = zvtest::FfprobeJson("-select_streams a -show_frames -show_entries frame=pts",
                                   zvtest::DecodeMedia().h264_gop);
  // One frame was already taken by the NextSample call above, hence the + 1 here and the i + 1
  // offset in the loop.
  ASSERT_EQ(frames.size() + 1, probe["frames"].size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]->pts, probe["frames"][i + 1]["pts"].get<int64_t>());
  }
}

TEST(MediaAssetReader, UnattachedSinksAreBounded) {
  ReaderRig rig = zvtest::MakeReaderRig(zvtest::DecodeMedia().h264_gop, AVMEDIA_TYPE_VIDEO);
  const int a = AudioIndex(rig);
  std::string log = zvtest::CaptureLog([&] { zvtest::DrainFrames(*rig.output); });
  // The warning appears once for the track, not once per packet.
  EXPECT_EQ(zvtest::CountOf(log, "add sink which has no ouput yet, id: " + std::to_string(a)), 1u);
  // The whole file has been read, yet the sink of a track without an output stays at 99 packets,
  // whereas the attached one in the previous test grew past 100.
  EXPECT_EQ(rig.reader->GetSinkSampleCount(a), 99u);
  // State 2 is what the reader reports once the file is read to its end; after a seek it reports 1
  // again.
  EXPECT_EQ(rig.reader->GetState(), 2);
  EXPECT_TRUE(rig.reader->IsTrackEnded(rig.track->stream_index));
  EXPECT_FALSE(rig.reader->IsTrackEnded(a));  // its list is not empty
  // A late output gets the parked packets, starting at a key frame.
  auto audio = AddAudioOutput(rig);
  auto frames = zvtest::DrainFrames(*audio);
  // At most 99 packets were parked; the lower bound leaves room for two that give no frame of
  // their own.
  EXPECT_GE(frames.size(), 97u);
  // A track counts as ended only when the file is finished and its list is empty, so the answer
  // changes once the late output has drained it.
  EXPECT_TRUE(rig.reader->IsTrackEnded(a));
}

// The reader is put together by hand because the track has to be discarded before StartReading.
// The packets are then neither parked nor warned about.
TEST(MediaAssetReader, DiscardedTracksAreDropped) {
  auto asset = std::make_shared<cor::MediaAsset>(zvtest::DecodeMedia().h264_gop);
  ASSERT_EQ(asset->Load(cor::kNoNetworkId), nullptr);
  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  auto vt = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO)[0];
  auto at = asset->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO)[0];
  reader->DiscardTrack(at->stream_index);
  auto out = std::make_shared<cor::MediaAssetReaderFrameOutput>(vt, std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
  reader->AddOutput(out);
  EXPECT_EQ(reader->StartReading(), nullptr);
  std::string log = zvtest::CaptureLog([&] { zvtest::DrainFrames(*out); });
  EXPECT_EQ(log.find("add sink which has no ouput yet"), std::string::npos);
  EXPECT_EQ(reader->GetSinkSampleCount(at->stream_index), 0u);
}

TEST(MediaAssetReader, SeekQueuesOneMarkerForOutputsThatRead) {
  ReaderRig rig = zvtest::MakeReaderRig(zvtest::DecodeMedia().h264_gop, AVMEDIA_TYPE_VIDEO);
  auto audio = AddAudioOutput(rig);
  const int v = rig.track->stream_index, a = AudioIndex(rig);
  EXPECT_EQ(rig.reader->SeekTo(v, 0, AVSEEK_FLAG_BACKWARD), nullptr);
  EXPECT_EQ(rig.reader->GetSinkSampleCount(v), 0u);  // nothing pulled yet: no marker
  std::shared_ptr<cor::MediaSample> s;
  ASSERT_EQ(rig.output->NextSample(s), nullptr);
  EXPECT_EQ(rig.reader->SeekTo(v, 0, AVSEEK_FLAG_BACKWARD), nullptr);
  // The count of 1 is the marker alone, so packets parked before the seek are gone. The audio
  // output is attached but has never pulled, and gets no marker.
  EXPECT_EQ(rig.reader->GetSinkSampleCount(v), 1u);
  EXPECT_EQ(rig.reader->GetSinkSampleCount(a), 0u);
  EXPECT_EQ(rig.reader->GetState(), 1);
  // The packet output reports the jump once.
  auto err = rig.output->MediaAssetReaderOutput::NextSample(s);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->desc, "received discontinuous packet, maybe asset seeked");
  EXPECT_EQ(rig.output->MediaAssetReaderOutput::NextSample(s), nullptr);
  EXPECT_NE(s, nullptr);
}

TEST(MediaAssetReaderDeathTest, TwoOutputsForOneTrack) {
  ReaderRig rig = zvtest::MakeReaderRig(zvtest::DecodeMedia().h264_ref1, AVMEDIA_TYPE_VIDEO);
  auto second = std::make_shared<cor::MediaAssetReaderFrameOutput>(
      rig.track, std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
  // The check fires in a child process, so the reader in this process is unchanged and the removal
  // below still finds the first output attached.
  EXPECT_DEATH(rig.reader->AddOutput(second), "Check failed");
  rig.reader->RemoveOutput(rig.output);
  rig.reader->AddOutput(second);  // after removal a new output is fine
  EXPECT_FALSE(zvtest::DrainFrames(*second).empty());
  std::vector<std::shared_ptr<cor::MediaSample>> batch;
  // 99 is a stream index that no output was added for; asking for it returns an error instead of
  // ending the process.
  auto err = rig.reader->AppendOutputSample(99, batch);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->desc, "output not add to reader");
}

TEST(FrameOutput, EndOnlyAfterTheLastFrameWasHandedOut) {
  ReaderRig rig = zvtest::MakeReaderRig(zvtest::Media().h264_mp4, AVMEDIA_TYPE_VIDEO);
  size_t frames = 0;
  bool ended_early = false;
  for (int guard = 0; guard < 1000; ++guard) {
    // Has to be asked before the pull: the test looks for an output that claims the end and still
    // delivers a frame, as could happen while the decoder holds delayed pictures.
    const bool end = rig.output->IsEnd();
    std::shared_ptr<cor::MediaSample> s;
    ASSERT_EQ(rig.output->NextSample(s), nullptr);
    if (end && s) ended_early = true;
    // A null sample without an error is the end of the stream. The guard of 1000 stops the loop if
    // that never comes, far above the 50 frames in the file.
    if (!s) break;
    ++frames;
  }
  EXPECT_FALSE(ended_early);
  EXPECT_TRUE(rig.output->IsEnd());
  EXPECT_EQ(frames, 50u);
}

// The rows define the four modes. All of them return a frame whose time matches exactly. Modes 0
// and 1 otherwise take the next frame, and past the end 0 falls back to the last frame while 1
// returns nothing. Modes 2 and 3 take the frame before the target, and when there is none 2 falls
// back to the first frame while 3 returns an error.
struct ToTimeCase {
  const char* name;
  int target_kind;  // 0 exact frame 35, 1 just after frame 35, 2 past the end, 3 before the start
  int mode;
  int expected_frame;  // index, -1 none
  bool expect_error;
};

TEST(FrameOutput, NextSampleToTimeModes) {
  const std::string file = zvtest::DecodeMedia().h264_gop;
  auto probe = zvtest::FfprobeJson("-select_streams v -show_frames -show_entries frame=pts", file);
  std::vector<int64_t> pts;
  for (const auto& f : probe["frames"]) pts.push_back(f["pts"].get<int64_t>());
  ASSERT_EQ(pts.size(), 120u);
  // Passthrough keeps ffmpeg from repeating or dropping pictures, so entry i belongs to frame i of
  // the pts list.
  const auto md5 = zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0 -fps_mode passthrough");
  const ToTimeCase cases[] = {
      {"exact m0", 0, 0, 35, false},     {"exact m1", 0, 1, 35, false},
      {"exact m2", 0, 2, 35, false},     {"exact m3", 0, 3, 35, false},
      {"between m0", 1, 0, 36, false},   {"between m1", 1, 1, 36, false},
      {"between m2", 1, 2, 35, false},   {"between m3", 1, 3, 35, false},
      {"past end m0", 2, 0, 119, false}, {"past end m1", 2, 1, -1, false},
      {"past end m2", 2, 2, 119, false}, {"past end m3", 2, 3, 119, false},
      {"before m0", 3, 0, 0, false},     {"before m1", 3, 1, 0, false},
      {"before m2", 3, 2, 0, false},     {"before m3", 3, 3, -1, true},
  };
  for (const ToTimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
    std::shared_ptr<cor::MediaSample> s;
    // Read, then seek back; a target before the first frame is asked of a
    // fresh output (after a seek the reader wants a key frame at or before it).
    const bool seek = c.target_kind != 3;
    // Only an output that has already read gets a marker at a seek. These five pulls make sure of
    // it, and the log check below depends on it.
    for (int i = 0; seek && i < 5; ++i) ASSERT_EQ(rig.output->NextSample(s), nullptr);
    // Targets are in the track's time base. One unit past frame 35 lies between frames 35 and 36,
    // so it separates the modes that look forward from those that look back.
    int64_t target = c.target_kind == 0 ? pts[35]
                     : c.target_kind == 1 ? pts[35] + 1
                     : c.target_kind == 2 ? pts.back() + 100000
                                          : -1000;
    if (seek) {
      ASSERT_EQ(rig.reader->SeekTo(rig.track->stream_index, target, AVSEEK_FLAG_BACKWARD), nullptr);
    }
    std::shared_ptr<cor::Error> err;
    std::string log = zvtest::CaptureLog([&] { err = rig.output->NextSampleToTime(target, c.mode, s); });
    // The marker must be met in each row that seeks and must be absent in the rows that start
    // fresh.
    EXPECT_EQ(log.find("NextSampleToTime: met discontinous packet") != std::string::npos, seek);
    if (c.expect_error) {
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->desc, "no sample timestamp smaller than target");
      EXPECT_EQ(s, nullptr);
      continue;
    }
    EXPECT_EQ(err, nullptr);
    // Leaves just this row, so the remaining rows of the table still run.
    if (err) continue;
    if (c.expected_frame < 0) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    EXPECT_NE(s, nullptr);
    if (!s) continue;
    EXPECT_EQ(s->GetFrame()->pts, pts[c.expected_frame]);
    // The hash proves that the picture is the right one and not merely stamped with the right
    // time.
    EXPECT_EQ(zvtest::FrameMd5Hex(s->GetFrame().get()), md5[c.expected_frame].md5);
  }
}

TEST(FrameOutput, ReadingToATimeDropsPacketsBeforeTheKeyFrameAndFlushes) {
  const std::string file = zvtest::DecodeMedia().h264_gop;
  ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
  std::shared_ptr<cor::MediaSample> s;
  ASSERT_EQ(rig.output->NextSample(s), nullptr);
  // Time units per frame, valid for a time base of 1/den: a den of 10240 would give 1024.
  const int64_t step = rig.track->time_base.den / 10;  // 10 fps
  ASSERT_EQ(rig.reader->SeekTo(rig.track->stream_index, 0, AVSEEK_FLAG_BACKWARD), nullptr);
  std::string log = zvtest::CaptureLog(
      [&] { ASSERT_EQ(rig.output->NextSampleToTime(65 * step, 1, s), nullptr); });
  EXPECT_NE(log.find("NextSampleToTime, flush decoder"), std::string::npos);
  // The ASSERT inside the lambda leaves only the lambda, so the sample must be checked again
  // before it is used.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetFrame()->pts, 65 * step);
}

TEST(FrameTimes, MatchFfprobePackets) {
  for (const std::string& file : {zvtest::Media().h264_mp4, zvtest::DecodeMedia().h264_gop}) {
    SCOPED_TRACE(file);
    auto probe = zvtest::FfprobeJson("-select_streams v -show_packets -show_entries packet=dts_time", file);
    std::vector<double> expected;
    for (const auto& p : probe["packets"]) expected.push_back(std::stod(p["dts_time"].get<std::string>()));
    for (double& t : expected) t = t * 1000.0;
    // Times are counted from the first packet's DTS, which can be negative when pictures are
    // reordered: with a first DTS of -80 ms, a packet at 20 ms is listed as 100.
    const double origin = expected.front();
    for (double& t : expected) t -= origin;
    std::vector<double> got;
    // With a 0 to 0 window and SetExact the parser returns the times of the whole file.
    ASSERT_EQ(cor::VideoTimeParser(file, 0, 0, 0, 0).SetExact().Parse(got), 0);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 0.01);
  }
  // A window with the 2000 ms margins and a lead and tail.
  const std::string file = zvtest::DecodeMedia().h264_gop;
  std::vector<double> got;
  ASSERT_EQ(cor::VideoTimeParser(file, 5000, 6000, 500, 300).Parse(got), 0);
  ASSERT_FALSE(got.empty());
  EXPECT_NEAR(got.front(), 2500, 0.01);  // 5000 - 2000 - 500
  EXPECT_NEAR(got.back(), 8400, 0.01);   // the first time above 6000 + 2000 + 300
  // 2500 to 8400 in steps of 100 ms, both ends included, is 60 times.
  EXPECT_EQ(got.size(), 60u);
  std::vector<double> none;
  // A file that opens but has no video gets its own code, distinct from the failure for a missing
  // file.
  EXPECT_EQ(cor::VideoTimeParser(zvtest::DecodeMedia().audio_only, 0, 0, 0, 0).Parse(none),
            cor::kNoIndexedVideoStream);
  EXPECT_NE(cor::VideoTimeParser("/nonexistent/file.mp4", 0, 0, 0, 0).Parse(none), 0);
}

TEST(Screenshot, KeyFrameAtOrBeforeTheTime) {
  const std::string file = zvtest::DecodeMedia().h264_gop;
  const auto md5 = zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0 -fps_mode passthrough");
  auto probe = zvtest::FfprobeJson("-select_streams v -show_frames -show_entries frame=pts_time,key_frame", file);
  cor::VideoParser parser(file);
  ASSERT_TRUE(parser.Open());
  struct Case {
    int64_t ms;
    int frame;
  };
  // At 10 fps, 11500 ms is frame 115, whose preceding key frame is 100; 1999 ms still belongs to
  // key frame 0 and 2000 ms hits key frame 20 exactly. The times are not in ascending order, so
  // the one parser also has to go backwards.
  for (const Case& c : {Case{10000, 100}, Case{11500, 100}, Case{0, 0}, Case{1999, 0}, Case{2000, 20}}) {
    SCOPED_TRACE(c.ms);
    std::shared_ptr<AVFrame> f;
    ASSERT_EQ(parser.ScreenshotAt(c.ms, f), 0);
    // Checks the expectation itself: the listed frame has to be a key frame in the test media.
    EXPECT_EQ(probe["frames"][c.frame]["key_frame"].get<int>(), 1);
    // The screenshot's pts is in milliseconds, not in the stream's time base.
    EXPECT_EQ(f->pts, std::llround(std::stod(probe["frames"][c.frame]["pts_time"].get<std::string>()) * 1000));
    EXPECT_EQ(zvtest::FrameMd5Hex(f.get()), md5[c.frame].md5);
  }
  cor::VideoParser audio(zvtest::DecodeMedia().audio_only);
  ASSERT_TRUE(audio.Open());
  std::shared_ptr<AVFrame> f;
  // Opening succeeds for a file with sound only; the missing video shows up when a picture is
  // asked for.
  EXPECT_EQ(audio.ScreenshotAt(0, f), -1);
  cor::VideoParser missing("/nonexistent/file.mp4");
  EXPECT_FALSE(missing.Open());
}

}  // namespace

namespace {

// ts and te bound the clip in source milliseconds. tr is the transition at the clip's end, which
// widens this clip's tail and the lead of the clip after it.
std::shared_ptr<cor::FileClipConfig> FileClip(const std::string& url, double ts, double te, double tr) {
  auto c = std::make_shared<cor::FileClipConfig>(cor::AVType::VIDEO);
  c->urls = {url};
  c->startTimeMsInSrc = ts;
  c->endTimeMsInSrc = te;
  c->endCutscenesDuration = tr;
  return c;
}

TEST(VideoTimePicker, TransitionsWidenTheNeighbouringClips) {
  const std::string file = zvtest::DecodeMedia().h264_gop;  // frames every 100 ms
  auto track = std::make_shared<cor::RenderTrackConfig>();
  auto image = std::make_shared<cor::ImageClipConfig>();
  // Without the rounding, the window of the slow clip would start at 2000.4 instead of 2000.
  image->endCutscenesDuration = 1999.6;  // rounds to 2000
  auto slow = FileClip(file, 6000, 7000, 0);
  slow->timescales = {{5000, 8000, 2.0}};  // half speed
  track->clips = {FileClip(file, 3000, 4000, 1000), image, slow, std::make_shared<cor::EmptyClipConfig>()};
  auto audio = std::make_shared<cor::RenderTrackConfig>();
  audio->type = cor::AVType::AUDIO;
  cor::PreviewerVideoTimePicker picker;
  std::vector<std::shared_ptr<std::vector<double>>> out;
  // The audio track is passed first, so the picker has to find the video track and not simply take
  // the first one.
  ASSERT_EQ(picker.Calculte({audio, track}, out), 0);
  // There is one list per clip. The image and the empty clip get empty lists, which keeps the
  // indexes in step with the clips.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(picker.times.size(), 4u);
  // Clip 0: lead 0 (no carry), tail 1000 / 2: window 1000 .. 6500.
  EXPECT_NEAR(out[0]->front(), 1000, 0.01);
  // 4000 + 2000 + 500 = 6500, and the list runs on to the first frame time above that.
  EXPECT_NEAR(out[0]->back(), 6600, 0.01);
  EXPECT_TRUE(out[1]->empty());
  // Clip 2: lead = 2000 (the image's transition) x 2 / 2 = 2000: from 6000 - 2000 - 2000.
  EXPECT_NEAR(out[2]->front(), 2000, 0.01);
  EXPECT_TRUE(out[3]->empty());

  cor::PreviewerVideoTimePicker none;
  std::vector<std::shared_ptr<std::vector<double>>> out2;
  // Without a video track the call fails and times stays empty; the same holds below when a clip's
  // file cannot be parsed.
  EXPECT_EQ(none.Calculte({audio}, out2), AVERROR_EXTERNAL);
  EXPECT_TRUE(none.times.empty());
  auto bad = std::make_shared<cor::RenderTrackConfig>();
  bad->clips = {FileClip("/nonexistent/clip.mp4", 0, 0, 0)};
  std::string log = zvtest::CaptureLog([&] { EXPECT_LT(none.Calculte({bad}, out2), 0); });
  EXPECT_NE(log.find("clipIndex 0 url /nonexistent/clip.mp4 parse videotime failed"), std::string::npos);
  EXPECT_TRUE(none.times.empty());
}

}  // namespace

namespace {

// Both outputs pull from one reader at the same time, and whichever thread reads the file also
// parks packets for the other. Comparing the complete results shows that no frame is lost,
// repeated or damaged by the interleaving.
TEST(MediaAssetReader, TracksPulledFromTwoThreads) {
  const std::string file = zvtest::DecodeMedia().h264_gop;
  ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
  auto audio = AddAudioOutput(rig);
  std::vector<std::shared_ptr<AVFrame>> video_frames, audio_frames;
  std::thread t([&] { audio_frames = zvtest::DrainFrames(*audio); });
  video_frames = zvtest::DrainFrames(*rig.output);
  // audio_frames is written by the other thread, so it must not be read before the join.
  t.join();
  const auto md5 = zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0 -fps_mode passthrough");
  ASSERT_EQ(video_frames.size(), md5.size());
  for (size_t i = 0; i < md5.size(); ++i) EXPECT_EQ(zvtest::FrameMd5Hex(video_frames[i].get()), md5[i].md5);
  auto probe = zvtest::FfprobeJson("-select_streams a -show_frames -show_entries frame=pts", file);
  EXPECT_EQ(audio_frames.size(), probe["frames"].size());
}

}  // namespace

namespace {

TEST(MediaAssetReader, SinksOfUnreadOutputsAreBounded) {
  ReaderRig rig = zvtest::MakeReaderRig(zvtest::DecodeMedia().h264_gop, AVMEDIA_TYPE_VIDEO);
  auto audio = AddAudioOutput(rig);
  // An attached output's sink grows past 100 packets in the test that sets no limit; here it is
  // trimmed once it holds more than 50.
  rig.reader->SetAttachedSinkLimit(50);
  const int a = AudioIndex(rig);
  std::shared_ptr<cor::MediaSample> first;
  ASSERT_EQ(audio->NextSample(first), nullptr);  // the audio output has read once
  ASSERT_NE(first, nullptr);
  std::string log = zvtest::CaptureLog([&] { zvtest::DrainFrames(*rig.output); });
  // The bound is the limit plus one.
  EXPECT_LE(rig.reader->GetSinkSampleCount(a), 51u);
  EXPECT_EQ(zvtest::CountOf(log, "sink of track " + std::to_string(a) + " holds 51 packets"), 1u);
  std::shared_ptr<cor::MediaSample> s;
  auto err = audio->NextSample(s);  // the gap is reported once
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->desc, "received discontinuous packet, maybe asset seeked");
  auto frames = zvtest::DrainFrames(*audio);
  // No more than 50 packets survive the trimming, and the lower bound allows for a few that give
  // no frame.
  EXPECT_GE(frames.size(), 45u);
  EXPECT_LE(frames.size(), 50u);
}

}  // namespace

namespace {

// A packet source of prepared samples for one track.
class ListReader : public cor::IMediaAssetReader {
 public:
  std::list<std::shared_ptr<cor::MediaSample>> samples;
  // Hands out one packet per call and ignores the stream index. An empty list is not an error:
  // nothing is added, and IsTrackEnded tells the output that the stream is over.
  std::shared_ptr<cor::Error> AppendOutputSample(
      int, std::vector<std::shared_ptr<cor::MediaSample>>& out) override {
    if (!samples.empty()) {
      out.push_back(samples.front());
      samples.pop_front();
    }
    return nullptr;
  }
  bool IsTrackEnded(int) override { return samples.empty(); }
};

// Fills the video and the audio fields alike, so one helper serves both kinds of codec. Timestamps
// count milliseconds, and packets given to an output on this track need stream index 0.
std::shared_ptr<cor::MediaAssetTrack> FakeTrack(int codec, int width, int height) {
  auto t = std::make_shared<cor::MediaAssetTrack>();
  t->codec_id = codec;
  t->width = width;
  t->height = height;
  t->stream_index = 0;
  t->time_base = AVRational{1, 1000};
  t->sample_rate = 48000;
  t->channels = 2;
  t->channel_layout = AV_CH_LAYOUT_STEREO;
  t->format = AV_SAMPLE_FMT_FLTP;
  return t;
}

TEST(FrameOutput, OversizedVideoPacketsAreRefused) {
  // 3 x 64 x 64 + 1 = 12289 bytes, one more than the limit for a 64x64 picture.
  std::vector<uint8_t> bytes(3 * 64 * 64 + 1, 0);
  // The audio codec gets the same bytes and picture size, to show that the limit applies to video
  // only.
  for (int codec : {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}) {
    SCOPED_TRACE(codec);
    auto reader = std::make_shared<ListReader>();
    reader->samples.push_back(std::make_shared<cor::MediaSample>(
        cor::NewPacketFromBuf(bytes.data(), static_cast<int32_t>(bytes.size()), 7, 7, true, 0)));
    // 70x90 counts as 64x64 after rounding down to multiples of 32.
    auto out = std::make_shared<cor::MediaAssetReaderFrameOutput>(FakeTrack(codec, 70, 90),
                                                                  std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
    ASSERT_EQ(out->Open(), nullptr);
    out->AttachReader(reader);
    std::shared_ptr<cor::MediaSample> s;
    std::shared_ptr<cor::Error> err;
    zvtest::CaptureLog([&] { err = out->NextSample(s); });
    if (codec == AV_CODEC_ID_H264) {
      ASSERT_NE(err, nullptr);
      EXPECT_EQ(err->desc, "Invalid packet size 12289 pts 7");
      EXPECT_STREQ(err->domain, "com.corvana.duz.MediaAssetReaderFrameOutput");
    } else {
      // Zero bytes may well fail to decode as AAC, so any other error is accepted here.
      EXPECT_TRUE(err == nullptr || err->desc.find("Invalid packet size") == std::string::npos);
    }
  }
}

TEST(FrameOutput, KeyFlagFromThePacket) {
  const std::string file = zvtest::DecodeMedia().h264_gop;
  for (bool from_packet : {true, false}) {
    SCOPED_TRACE(from_packet);
    auto asset = std::make_shared<cor::MediaAsset>(file);
    ASSERT_EQ(asset->Load(cor::kNoNetworkId), nullptr);
    auto track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO)[0];
    auto reader = std::make_shared<ListReader>();
    while (true) {
      std::shared_ptr<cor::MediaSample> s;
      // Either an error or a null sample ends the copying.
      if (asset->ReadPacket(s) || !s) break;
      if (s->GetPacket()->stream_index != track->stream_index) continue;
      auto p = cor::ClonePacket(s->GetPacket());
      // Matches the stream index that FakeTrack sets.
      p->stream_index = 0;
      // The size is taken before the push, so this alters packet 20 counted from 0, which holds
      // the key picture shown as frame 20.
      if (reader->samples.size() == 20) p->flags &= ~AV_PKT_FLAG_KEY;  // an IDR said not to be key
      reader->samples.push_back(std::make_shared<cor::MediaSample>(p));
    }
    auto t = FakeTrack(track->codec_id, track->width, track->height);
    // H.264 in MP4 keeps its parameter sets in the extradata and not in the packets, so the
    // decoder could not start without it.
    t->extradata = track->extradata;
    std::map<cor::OutputSettingKey, cor::any> settings;
    settings[cor::OutputSettingKey::kOutputKeyFrameFlagAccordingPacket] = from_packet;
    auto out = std::make_shared<cor::MediaAssetReaderFrameOutput>(t, settings, nullptr);
    ASSERT_EQ(out->Open(), nullptr);
    out->AttachReader(reader);
    auto frames = zvtest::DrainFrames(*out);
    ASSERT_EQ(frames.size(), 120u);
    EXPECT_EQ(frames[0]->key_frame, 1);
    // With the setting on, the frame takes the packet's cleared flag; with it off, the decoder's
    // own finding that this is a key picture stands. Frames 0 and 40 keep their packet flags and
    // are key in both runs.
    EXPECT_EQ(frames[20]->key_frame, from_packet ? 0 : 1);
    EXPECT_EQ(frames[40]->key_frame, 1);
  }
}

}  // namespace

// AAC read to a time equals an uninterrupted decode: from the start (the
// first packet's priming samples dropped by the decoder) and after a seek
// that lands one frame early (the packet before the requested one decoded
// first). The encoder's noise substitution is off: its noise depends on the
// whole decode history, so no restarted decoder could repeat it.
TEST(FrameOutput, AacToATimeMatchesAnUninterruptedDecode) {
  const std::string file = zvtest::Media().dir + "/dec_aac_nopns.m4a";
  zvtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
              "-ac 2 -c:a aac -aac_pns 0 " + file);
  ReaderRig whole = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_AUDIO);
  const std::vector<std::shared_ptr<AVFrame>> ref = zvtest::DrainFrames(*whole.output);
  // Two seconds at 48000 Hz and 1024 samples a frame is about 94 frames, so index 30 used below is
  // well inside.
  ASSERT_GT(ref.size(), 40u);
  ASSERT_EQ(ref[0]->pts, 0);  // the priming frame is not handed out
  // Compares bytes without a tolerance. It assumes planar float, where extended_data has one plane
  // per channel with nb_samples floats in it.
  auto same = [](const AVFrame& a, const AVFrame& b) {
    if (a.pts != b.pts || a.nb_samples != b.nb_samples) return false;
    for (int c = 0; c < a.ch_layout.nb_channels; ++c)
      if (std::memcmp(a.extended_data[c], b.extended_data[c], sizeof(float) * a.nb_samples) != 0) return false;
    return true;
  };
  ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_AUDIO);
  std::shared_ptr<cor::MediaSample> s;
  ASSERT_EQ(rig.output->NextSampleToTime(0, 1, s), nullptr);
  ASSERT_TRUE(s && s->GetFrame());
  EXPECT_TRUE(same(*s->GetFrame(), *ref[0]));
  const size_t k = 30;
  // Aims one frame before the wanted one, because an AAC frame is overlapped with its predecessor:
  // decoding frame 30 alone would give different samples.
  ASSERT_EQ(rig.reader->SeekTo(rig.track->stream_index, ref[k - 1]->pts, AVSEEK_FLAG_BACKWARD), nullptr);
  // This output has already handed out frame 0, so it is reset between the seek and the next timed
  // read.
  rig.output->Reset();
  ASSERT_EQ(rig.output->NextSampleToTime(ref[k]->pts, 1, s), nullptr);
  ASSERT_TRUE(s && s->GetFrame());
  EXPECT_TRUE(same(*s->GetFrame(), *ref[k]));
}

// A timed request of sound after a seek by the picture hands out the first
// frame ffprobe shows at or after the time (or, asked for the one before,
// the frame that holds the time, and the frame after it next): at a frame's own time and
// inside a frame, for AC-3 (1536 samples a frame) and AAC in MP4 (whose
// first packet starts before 0: the encoder's priming samples, cut by the
// file's edit list).
TEST(FrameOutput, SoundToATimeIsTheFirstFrameFfprobeShowsAtOrAfterIt) {
  for (const char* codec : {"ac3", "aac"}) {
    SCOPED_TRACE(codec);
    const std::string file = zvtest::Media().dir + "/dec_to_time_" + codec + ".mp4";
    // With -g 15 at 30 fps a key picture comes at least every half second, so a seek by the
    // picture lands up to that far ahead of the sound wanted.
    zvtest::Run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x32:rate=30 -f lavfi -i "
                            "sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 -g 15 -ac 2 -c:a ") + codec + " " + file);
    const auto probe = zvtest::FfprobeJson("-select_streams a -show_frames -show_entries frame=pts", file);
    std::vector<int64_t> shown;
    for (const auto& f : probe["frames"]) shown.push_back(f["pts"].get<int64_t>());
    ASSERT_GT(shown.size(), 60u);
    // The whole part picks a shown frame and the fraction a point inside it: 30.0 is the start of
    // frame 30, and 47.25 lies a quarter of the way from 47 to 48.
    for (const double at : {30.0, 30.5, 47.25, 1.0, 0.5}) {
      SCOPED_TRACE("at frame " + std::to_string(at));
      const size_t whole = static_cast<size_t>(at);
      // For AC-3 in units of 1/48000 s, 30.5 gives the time of frame 30 plus 768, half of 1536.
      const int64_t target =
          shown[whole] + static_cast<int64_t>((at - static_cast<double>(whole)) * double(shown[whole + 1] - shown[whole]));
      // The first frame at or after the target: 30 for 30.0, but 31 for 30.5.
      const size_t expected = static_cast<size_t>(
          std::lower_bound(shown.begin(), shown.end(), target) - shown.begin());
      ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_AUDIO);
      // Sought by the picture, as a ranged read seeks.
      const auto picture = rig.asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO).front();
      // A seek expects the time base of the stream it names, so the target is converted from the
      // audio's units to the picture's.
      ASSERT_EQ(rig.reader->SeekTo(picture->stream_index, av_rescale_q(target, rig.track->time_base, picture->time_base),
                                   AVSEEK_FLAG_BACKWARD),
                nullptr);
      std::shared_ptr<cor::MediaSample> s;
      ASSERT_EQ(rig.output->NextSampleToTime(target, cor::kNextSampleAtOrAfterOnly, s), nullptr);
      ASSERT_TRUE(s && s->GetFrame());
      EXPECT_EQ(s->GetFrame()->pts, shown[expected]) << "target " << target;
      // The frame that holds the time, and then the one after it.
      const size_t holding = shown[expected] == target ? expected : expected - 1;
      // A second rig keeps the first read from affecting this one. The picture track of the first
      // rig still applies, as both open the same file.
      ReaderRig again = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_AUDIO);
      ASSERT_EQ(again.reader->SeekTo(picture->stream_index,
                                     av_rescale_q(target, again.track->time_base, picture->time_base),
                                     AVSEEK_FLAG_BACKWARD),
                nullptr);
      ASSERT_EQ(again.output->NextSampleToTime(target, cor::kNextSampleBeforeElseAtOrAfter, s), nullptr);
      ASSERT_TRUE(s && s->GetFrame());
      EXPECT_EQ(s->GetFrame()->pts, shown[holding]) << "target " << target;
      // Finding the frame that holds the time can mean looking at the one after it; that frame
      // must still be handed out next and not be lost.
      ASSERT_EQ(again.output->NextSample(s), nullptr);
      ASSERT_TRUE(s && s->GetFrame());
      EXPECT_EQ(s->GetFrame()->pts, shown[holding + 1]) << "the frame after the one handed out";
    }
  }
}
