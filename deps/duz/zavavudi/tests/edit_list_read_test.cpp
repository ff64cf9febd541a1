// MP4 edit lists of many entries and of contiguous edits, read through the
// media asset and the pull reader, against ffmpeg's decode of the same file:
// every picture ffmpeg gives, in its order and with its md5; a read that
// starts at a time gives the frames the edits show from that time on (the
// unedited clip's frames, as ffmpeg decodes them, at the times the edits
// give them: ffmpeg's own times after a split are a frame late, and after
// edits of 1 ms rounded to whole ticks); the samples no shown frame needs
// are not handed out. The edit lists are written by the
// tools' edit-list writer on clips ffmpeg makes, with B-frames in closed and
// open groups of pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/media_asset.h"
#include "decode_test_util.h"
#include "media_fixtures.h"

namespace {

namespace fs = std::filesystem;

enum Gop { kClosed, kOpen, kOne };

class EditListRead : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string((fs::temp_directory_path() / ("edit_list_read_" + std::to_string(::getpid()))).string());
    fs::create_directories(*dir_);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  // Two seconds of 64 x 48 H.264 at 30 fps with three B-frames and a key
  // frame every 20 frames (closed groups, or open ones whose leading
  // B-frames refer to the group before) or only the first (one group), and
  // AAC; then the edit list `how`.
  static std::string Clip(Gop gop, const std::string& how) {
    const char* kind = gop == kOpen ? "open" : gop == kClosed ? "closed" : "one";
    const std::string source = *dir_ + "/" + kind + ".mp4";
    if (!fs::exists(source))
      zvtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=30 -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -pix_fmt yuv420p -bf 3 -g " +
                  std::string(gop == kOne ? "250" : "20") + " -x264-params open-gop=" +
                  std::string(gop == kOpen ? "1" : "0") + ":scenecut=0 -c:a aac " + source);
    std::string name = how;
    for (char& c : name)
      if (c == ':') c = '_';
    const std::string out = *dir_ + "/" + kind + "_" + name + ".mp4";
    zvtest::Run("/usr/bin/python3 " EDIT_LIST_WRITER " " + source + " " + out + " " + how);
    return out;
  }
  // ffmpeg's decoded frames of the file, in its order: md5 and best-effort
  // time (in the stream's time base).
  struct Truth {
    std::vector<std::string> md5;
    std::vector<int64_t> time;
  };
  static Truth FfmpegFrames(const std::string& file) {
    Truth t;
    for (const zvtest::FrameMd5& f : zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0 -fps_mode passthrough"))
      t.md5.push_back(f.md5);
    std::istringstream lines(zvtest::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp -of csv=p=0 " + file));
    for (std::string line; std::getline(lines, line);) {
      while (!line.empty() && (line.back() == ',' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) t.time.push_back(std::stoll(line));
    }
    return t;
  }
  // What the edits show, from ffmpeg's decode of the unedited clip: its
  // frames from its first time on; for "many:N:media" the first picture at
  // 0, then the clip after the N - 1 edits of 1 ms (exactly, in the
  // stream's time base); for "split:MS" the clip as it is.
  static Truth Shown(Gop gop, const std::string& how) {
    const char* kind = gop == kOpen ? "open" : gop == kClosed ? "closed" : "one";
    Clip(gop, how);
    Truth t = FfmpegFrames(*dir_ + "/" + kind + ".mp4");
    if (t.time.empty()) return t;
    const int64_t first = *std::min_element(t.time.begin(), t.time.end());
    int64_t shift = 0;
    if (how.find(":media") != std::string::npos) {
      const int64_t edits = std::stoll(how.substr(5)) - 1;
      shift = edits * 15360 / 1000;
      t.md5.insert(t.md5.begin(), t.md5.front());
      t.time.insert(t.time.begin(), first);
    }
    for (size_t i = 1; i < t.time.size(); ++i) t.time[i] += shift;
    for (int64_t& v : t.time) v -= first;
    return t;
  }
  static std::vector<std::string> Md5s(const std::vector<std::shared_ptr<AVFrame>>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(zvtest::FrameMd5Hex(f.get()));
    return out;
  }
  // The pictures in order, each run of one picture once. Edits of 1 ms that
  // each show the same key frame alone give it once, held over all of them:
  // such a list is judged by its pictures, not by how often one repeats.
  static std::vector<std::string> Pictures(std::vector<std::string> md5s, const std::string& how) {
    if (how.find(":media") == std::string::npos) return md5s;
    md5s.erase(std::unique(md5s.begin(), md5s.end()), md5s.end());
    return md5s;
  }
  static std::string* dir_;
};

std::string* EditListRead::dir_ = nullptr;

struct EditCase {
  Gop gop;
  const char* how;
};

const char* Name(Gop gop) { return gop == kOpen ? ", open groups" : gop == kClosed ? ", closed groups" : ", one group"; }

const EditCase kEditCases[] = {
    {kClosed, "many:301:media"}, {kOpen, "many:301:media"}, {kOne, "many:301:media"}, {kClosed, "split:1000"},
    {kOpen, "split:1000"},       {kOpen, "split:700"},      {kOne, "split:1000"},     {kClosed, "many:301"},
};

TEST_F(EditListRead, EveryFrameFfmpegDecodesInItsOrder) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(std::string(c.how) + Name(c.gop));
    const std::string file = Clip(c.gop, c.how);
    const Truth truth = FfmpegFrames(file);
    ASSERT_GE(truth.md5.size(), 60u);
    zvtest::ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(Pictures(Md5s(zvtest::DrainFrames(*rig.output)), c.how), Pictures(truth.md5, c.how));
  }
}

TEST_F(EditListRead, HiddenSamplesNoShownFrameNeedsAreNotHandedOut) {
  // 300 edits of 1 ms before the clip, each decoding from the first key
  // frame: FFmpeg's index holds every sample up to the next key frame for
  // each, hidden but for the first, which each edit after the first shows
  // again (its picture held from the first edit on, handed out once).
  for (Gop gop : {kClosed, kOpen}) {
    SCOPED_TRACE(Name(gop));
    const std::string file = Clip(gop, "many:301:media");
    const Truth truth = FfmpegFrames(file);
    ASSERT_GT(truth.md5.size(), 300u);
    const size_t shown = truth.md5.size() - 299;
    cor::MediaAsset asset(file);
    ASSERT_EQ(asset.Load(cor::kNoNetworkId), nullptr);
    const auto video = asset.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
    ASSERT_FALSE(video.empty());
    const int index = video[0]->stream_index;
    const int entries = avformat_index_get_entries_count(asset.demuxer()->GetStream(index));
    size_t handed = 0;
    std::shared_ptr<cor::MediaSample> s;
    while (!asset.ReadPacket(s))
      if (s && s->GetPacket() && s->GetPacket()->stream_index == index) ++handed;
    // The shown samples and the hidden ones before them in each edit (at
    // most a group of 20 for the last edit's B-frames).
    EXPECT_GE(handed, shown);
    EXPECT_LE(handed, shown + 20) << "of an index of " << entries;
    // FFmpeg's index holds each stored sample once: the edits are laid over
    // it by the reader, not copied into it.
    EXPECT_EQ(entries, 60);
  }
}

TEST_F(EditListRead, AVideoTrackLastsAsLongAsItsEditsShow) {
  // 300 edits of 1 ms show 0.3 s more than the media's two seconds: the
  // track ends with ffmpeg's last shown frame, one frame long. A clip split
  // in two contiguous edits shows just the media: the track keeps the
  // stream's duration as ffprobe gives it.
  const struct {
    Gop gop;
    const char* how;
    bool longer;
  } rows[] = {{kClosed, "many:301:media", true},
              {kOpen, "many:301:media", true},
              {kOne, "many:301:media", true},
              {kOne, "split:1000", false},
              {kClosed, "split:700", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.how) + Name(r.gop));
    const std::string file = Clip(r.gop, r.how);
    cor::MediaAsset asset(file);
    ASSERT_EQ(asset.Load(cor::kNoNetworkId), nullptr);
    const auto video = asset.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
    ASSERT_FALSE(video.empty());
    const AVRational tb = video[0]->time_base;
    if (!r.longer) {
      const std::string stored = zvtest::RunCommand(
          "ffprobe -v error -select_streams v:0 -show_entries stream=duration_ts -of csv=p=0 " + file);
      EXPECT_EQ(video[0]->duration, std::stoll(stored));
      continue;
    }
    const Truth truth = FfmpegFrames(file);
    ASSERT_FALSE(truth.time.empty());
    const int64_t frame = av_rescale_q(1, AVRational{1, 30}, tb);
    const int64_t shownEnd = *std::max_element(truth.time.begin(), truth.time.end()) + frame;
    EXPECT_NEAR(static_cast<double>(cor::TrackEnd(*video[0])), static_cast<double>(shownEnd),
                static_cast<double>(frame) / 2)
        << "time base " << tb.num << "/" << tb.den;
  }
}

TEST_F(EditListRead, AReadFromATimeGivesFfmpegsFramesFromThatTimeOn) {
  // Times in either edit of a clip split in two, and among the edits of
  // 1 ms: the first frame is the first ffmpeg shows at or after the time,
  // the rest follow as ffmpeg gives them.
  struct Read {
    Gop gop;
    const char* how;
    double seconds;
  } reads[] = {{kClosed, "split:1000", 0.5}, {kClosed, "split:1000", 1.3},   {kOpen, "split:1000", 0.5},
               {kOpen, "split:1000", 1.5},   {kOpen, "split:700", 0.9},      {kOpen, "split:700", 0.2},
               {kOne, "split:1000", 0.5},    {kOne, "split:1000", 1.3},      {kOne, "split:700", 0.4},
               {kOpen, "many:301:media", 0.15}, {kOpen, "many:301:media", 1.2}};
  for (const Read& r : reads) {
    SCOPED_TRACE(std::string(r.how) + " from " + std::to_string(r.seconds) + " s" + Name(r.gop));
    const std::string file = Clip(r.gop, r.how);
    const Truth truth = Shown(r.gop, r.how);
    zvtest::ReaderRig rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
    const int64_t target = av_rescale_q(static_cast<int64_t>(r.seconds * 1000), AVRational{1, 1000},
                                        rig.track->time_base);
    size_t first = 0;
    while (first < truth.time.size() && truth.time[first] < target) ++first;
    ASSERT_LT(first, truth.md5.size());
    ASSERT_EQ(rig.reader->SeekTo(rig.track->stream_index, target, AVSEEK_FLAG_BACKWARD), nullptr);
    std::shared_ptr<cor::MediaSample> s;
    ASSERT_EQ(rig.output->NextSampleToTime(target, cor::kNextSampleAtOrAfterOnly, s), nullptr);
    ASSERT_TRUE(s && s->GetFrame());
    std::vector<std::shared_ptr<AVFrame>> frames = {s->GetFrame()};
    for (const auto& f : zvtest::DrainFrames(*rig.output)) frames.push_back(f);
    EXPECT_EQ(Pictures(Md5s(frames), r.how),
              Pictures(std::vector<std::string>(truth.md5.begin() + first, truth.md5.end()), r.how));
  }
}

}  // namespace
