// The FFmpeg demuxer, the facade and the media asset against ffprobe and
// `ffmpeg -f framemd5` on files made by the ffmpeg program.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <map>

#include "av_toolbox/av_demuxer.h"
#include "av_toolbox/av_io_source.h"
#include "av_toolbox/demuxer.h"
#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/mjpeg_demuxer.h"
#include "media_fixtures.h"
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avio.h>
}

namespace {

using zvtest::Media;

class Demux : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cor::InitFFmpeg();
    Media();
  }
};

// FFmpeg returns null for a type it has no name for, and the result is compared as a string, so
// null is replaced here.
const char* MediaTypeName(int t) {
  const char* s = av_get_media_type_string(static_cast<AVMediaType>(t));
  return s ? s : "unknown";
}

// Keeps numerator and denominator as they stand, without reducing them, because the result is
// compared with ffprobe's text such as "1/48000".
std::string Rational(AVRational r) { return std::to_string(r.num) + "/" + std::to_string(r.den); }

TEST_F(Demux, TracksDurationsMetadataMatchFfprobe) {
  for (const std::string& file : {Media().h264_mp4, Media().odd_h264_mp4, Media().hevc_mp4}) {
    SCOPED_TRACE(file);
    cor::MediaAsset asset(file);
    ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
    const auto probe = zvtest::FfprobeJson("-show_streams -show_format", file);
    const auto& streams = probe["streams"];
    // Must hold before the loop, which indexes the tracks by ffprobe's stream positions.
    ASSERT_EQ(asset.GetTracks().size(), streams.size());
    for (size_t i = 0; i < streams.size(); ++i) {
      const auto& s = streams[i];
      const auto& t = *asset.GetTracks()[i];
      EXPECT_EQ(t.stream_index, s["index"].get<int>());
      EXPECT_EQ(MediaTypeName(t.media_type), s["codec_type"].get<std::string>());
      EXPECT_EQ(avcodec_get_name(static_cast<AVCodecID>(t.codec_id)), s["codec_name"].get<std::string>());
      EXPECT_EQ(Rational(t.time_base), s["time_base"].get<std::string>());
      // duration_ts is counted in the stream's own time base, which was compared just above, so no
      // conversion is needed.
      EXPECT_EQ(t.duration, s["duration_ts"].get<int64_t>());
      EXPECT_EQ(t.nb_frames, std::stoll(s["nb_frames"].get<std::string>()));
      if (s["codec_type"] == "video") {
        EXPECT_EQ(t.width, s["width"].get<int>());
        EXPECT_EQ(t.height, s["height"].get<int>());
        EXPECT_EQ(Rational(t.frame_rate), s["avg_frame_rate"].get<std::string>());
        // The MP4 configuration record became Annex B parameter sets.
        ASSERT_FALSE(t.extradata.empty());
        // A start code begins with a zero byte, while the MP4 configuration record begins with its
        // version, 1. The first byte is therefore enough to tell the two forms apart.
        EXPECT_EQ(t.extradata[0], 0);
      } else {
        EXPECT_EQ(t.sample_rate, std::stoi(s["sample_rate"].get<std::string>()));
        EXPECT_EQ(t.channels, s["channels"].get<int>());
        EXPECT_TRUE(t.key_frame_timestamps.empty());
      }
    }
    const double seconds = std::stod(probe["format"]["duration"].get<std::string>());
    // ffprobe prints seconds and the demuxer gives milliseconds; the tolerance of 1 ms absorbs
    // rounding.
    EXPECT_NEAR(asset.demuxer()->GetDuration(), seconds * 1000, 1.0);
    EXPECT_EQ(asset.GetBitRate(), std::stoll(probe["format"]["bit_rate"].get<std::string>()));
    // Comparing whole maps makes an extra tag fail as well as a missing or changed one, whatever
    // order ffprobe prints them in.
    std::map<std::string, std::string> tags;
    for (auto& [k, v] : probe["format"]["tags"].items()) tags[k] = v.get<std::string>();
    EXPECT_EQ(asset.GetMetadata(), tags);
  }
}

TEST_F(Demux, RotationFromTheDisplayMatrix) {
  cor::MediaAsset asset(Media().h264_mp4);
  ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
  auto video = asset.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  ASSERT_EQ(video.size(), 1u);
  // ffprobe prints the matrix's counter-clockwise angle; the track holds the
  // clockwise turn a player applies (FFmpeg's own autorotate), in [0, 360).
  const auto probe = zvtest::FfprobeJson("-select_streams v:0 -show_streams", Media().h264_mp4);
  double ccw = 0;
  for (const auto& sd : probe["streams"][0]["side_data_list"])
    if (sd["side_data_type"] == "Display Matrix") ccw = sd["rotation"].get<double>();
  // Guards against a fixture without a matrix, for which the comparison below would prove nothing.
  ASSERT_NE(ccw, 0.0);
  // The outer fmod folds the turn into range: -90 counter-clockwise gives 450 and then 90, while
  // 90 gives 270.
  EXPECT_NEAR(video[0]->rotation, std::fmod(360.0 - ccw, 360.0), 1e-6);
  cor::MediaAsset plain(Media().odd_h264_mp4);
  ASSERT_FALSE(plain.Load(cor::kNoNetworkId));
  EXPECT_EQ(plain.GetTracks()[0]->rotation, 0.0);
}

TEST_F(Demux, KeyFrameTimesMatchFfprobe) {
  for (const std::string& file : {Media().h264_mp4, Media().hevc_mp4}) {
    SCOPED_TRACE(file);
    cor::MediaAsset asset(file);
    ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
    const auto probe =
        zvtest::FfprobeJson("-select_streams v:0 -show_entries packet=dts,flags", file);
    // Key frames are listed by decode time, not presentation time; the two can differ in a stream
    // with B-frames.
    std::vector<int64_t> keys;
    for (const auto& p : probe["packets"])
      if (p["flags"].get<std::string>().find('K') != std::string::npos) keys.push_back(p["dts"]);
    auto video = asset.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
    ASSERT_EQ(video.size(), 1u);
    // With a single key frame, a list holding just the first packet would pass.
    EXPECT_GT(keys.size(), 1u);
    EXPECT_EQ(video[0]->key_frame_timestamps, keys);
  }
}

// Every packet of our demuxer, in order, against ffmpeg's copy of the same
// file through the same bitstream filter.
void ExpectPacketsEqualFramemd5(const std::string& file, const std::string& bsf) {
  cor::Demuxer demuxer(file, 0, cor::kNoNetworkId);
  ASSERT_EQ(demuxer.Open(nullptr, nullptr), 0);
  // All streams are mapped, so audio packets and the interleaving are compared too, but the
  // bitstream filter applies to video only.
  const auto want = zvtest::FfmpegFrameMd5("-i " + file + " -map 0 -c copy -bsf:v " + bsf);
  ASSERT_FALSE(want.empty());
  std::vector<zvtest::FrameMd5> got;
  std::shared_ptr<AVPacket> pkt;
  int r;
  while ((r = demuxer.NextPacket(pkt)) == 0) {
    // The digest is taken inside the loop because pkt is reused for the next packet.
    got.push_back({pkt->stream_index, pkt->dts, pkt->pts, pkt->duration, pkt->size,
                   zvtest::Md5Hex(pkt->data, pkt->size)});
  }
  EXPECT_EQ(r, AVERROR_EOF);
  EXPECT_EQ(demuxer.NextPacket(pkt), AVERROR_EOF);  // and it stays there
  // Stops here on a different count, since the loop below indexes both lists with one counter.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].stream, want[i].stream);
    EXPECT_EQ(got[i].dts, want[i].dts);
    EXPECT_EQ(got[i].pts, want[i].pts);
    EXPECT_EQ(got[i].size, want[i].size);
    EXPECT_EQ(got[i].md5, want[i].md5);
  }
  // Annex B output: every video packet starts with a start code.
  AVStream* v = demuxer.GetVideoStream();
  // Packet bytes are already covered by the digests above. What is checked here is the stream's
  // parameter sets, which may be absent but otherwise have to begin with the zero byte of a start
  // code.
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->codecpar->extradata_size == 0 || v->codecpar->extradata[0] == 0);
}

TEST_F(Demux, AnnexBConversionEqualsFfmpegBsf) {
  ExpectPacketsEqualFramemd5(Media().h264_mp4, "h264_mp4toannexb");
  ExpectPacketsEqualFramemd5(Media().hevc_mp4, "hevc_mp4toannexb");
}

TEST_F(Demux, RawH264GetsSyntheticTimestamps) {
  cor::AVDemuxer d(Media().raw_h264, cor::kNoNetworkId);
  ASSERT_EQ(d.Open(nullptr, nullptr), 0);
  EXPECT_EQ(d.GetVideoDuration(), -1);  // ffprobe: duration N/A
  EXPECT_EQ(d.GetDuration(), -1);
  const AVRational tb = d.GetVideoStream()->time_base;
  std::shared_ptr<AVPacket> pkt;
  int64_t n = 0;
  while (d.NextPacket(pkt) == 0) {
    // A raw stream carries no container times, so packet n is expected at n * 1001/30000 s.
    // Rescaling from the count each time keeps rounding from adding up. In a 1/1200000 time base,
    // for example, packet 3 would be at 120120.
    const int64_t want = av_rescale_q(n, AVRational{1001, 30000}, tb);
    ASSERT_EQ(pkt->pts, want) << n;
    ASSERT_EQ(pkt->dts, want) << n;
    ++n;
  }
  EXPECT_EQ(n, 25);
  // The seek reports success although the demuxer stays at the end of the stream, so its return
  // value alone does not tell a caller that the position changed.
  EXPECT_EQ(d.Seek(0, 12345, 0), 0);
  EXPECT_EQ(d.NextPacket(pkt), AVERROR_EOF);  // the seek did not move
}

TEST_F(Demux, QueriesAndStreamIndices) {
  cor::AVDemuxer d(Media().h264_mp4, cor::kNoNetworkId);
  // Before Open the queries answer with -1 or null, so they can be called without a format
  // context.
  EXPECT_EQ(d.GetDuration(), -1);
  EXPECT_EQ(d.GetBitRate(), -1);
  EXPECT_EQ(d.GetVideoStream(), nullptr);
  ASSERT_EQ(d.Open(nullptr, nullptr), 0);
  EXPECT_EQ(d.GetVideoStreamIndex(), 0);
  EXPECT_EQ(d.GetAudioStreamIndex(), 1);
  EXPECT_LT(d.GetSubtitleStreamIndex(), 0);
  EXPECT_EQ(d.GetStreamCount(), 2);
  EXPECT_EQ(d.GetBestStream(AVMEDIA_TYPE_AUDIO), d.GetAudioStream());
  // One past the last stream gives null.
  EXPECT_EQ(d.GetStream(2), nullptr);
  EXPECT_EQ(d.GetVideoDuration(), 2000);
  // Starts non-empty so that the test can see a failed lookup clear the string. The projection
  // query below does the opposite: on failure it leaves the caller's value as it was.
  std::string value = "x";
  EXPECT_FALSE(d.GetMetadata("no-such-key", &value));
  EXPECT_EQ(value, "");
  EXPECT_TRUE(d.GetMetadata("title", &value));
  EXPECT_EQ(value, "zavavudi");
  int proj = -7;
  EXPECT_FALSE(d.GetSphericalProjection(&proj));
  EXPECT_EQ(proj, -7);
  EXPECT_FALSE(d.HasStereo3DInfo());
}

TEST_F(Demux, RtmpUrls) {
  for (const char* u : {"rtmp://h/a", "RTMPS://h/a", "rtmpt://h", "rtmpte://h", "rtmpts://h"})
    EXPECT_TRUE(cor::IsRtmpUrl(u)) << u;
  for (const char* u : {"rtmpx://h", "rtsp://h", "http://rtmp://", "rtmp:/h"})
    EXPECT_FALSE(cor::IsRtmpUrl(u)) << u;
}

TEST_F(Demux, FastParseStillDescribesTheStreams) {
  cor::MediaAsset asset(Media().h264_mp4);
  asset.SetFastParse(true);
  ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
  ASSERT_EQ(asset.GetTracks().size(), 2u);
  EXPECT_EQ(asset.GetTracks()[0]->width, 176);
  EXPECT_EQ(asset.GetTracks()[1]->sample_rate, 48000);
  // FFmpeg refuses decoders outside this list. H.264 is not on it, so the width checked above has
  // to be found without decoding a picture.
  EXPECT_EQ(asset.demuxer()->GetFormatContext()->codec_whitelist, std::string("mov_text,aac,mp3"));
}

TEST_F(Demux, AssetErrors) {
  cor::MediaAsset asset(Media().h264_mp4);
  EXPECT_TRUE(asset.GetMetadata().empty());
  // Cancelling before the load has begun still counts: the next Load fails with the asset's own
  // error, code -1, and leaves no demuxer behind.
  asset.CancelLoading();
  auto e = asset.Load(cor::kNoNetworkId);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, -1);
  EXPECT_STREQ(e->domain, "com.corvana.duz.MediaAsset");
  EXPECT_EQ(e->desc, "load interrupted");
  EXPECT_FALSE(asset.demuxer());

  cor::MediaAsset eof(Media().odd_h264_mp4);
  ASSERT_FALSE(eof.Load(cor::kNoNetworkId));
  std::shared_ptr<cor::MediaSample> s;
  int packets = 0;
  std::shared_ptr<cor::Error> err;
  // The end of the file arrives as an error object, not as an empty sample, so this loop stops on
  // it and the code tells the end from a real failure.
  while (!(err = eof.ReadPacket(s))) {
    ASSERT_TRUE(s->GetPacket());
    ++packets;
  }
  EXPECT_EQ(packets, 30);
  EXPECT_EQ(err->code, AVERROR_EOF);
  EXPECT_NE(err->desc.find("(read packet)"), std::string::npos);

  cor::MediaAsset missing(Media().dir + "/missing.mp4");
  auto m = missing.Load(cor::kNoNetworkId);
  ASSERT_TRUE(m);
  // The code is FFmpeg's own, and the step that failed is named in parentheses in the description,
  // here "(open demuxer)" and above "(read packet)".
  EXPECT_EQ(m->code, AVERROR(ENOENT));
  EXPECT_NE(m->desc.find("(open demuxer)"), std::string::npos);
}

TEST_F(Demux, TruncatedAndDamagedFilesGiveErrors) {
  {
    cor::MediaAsset asset(Media().no_moov_mp4);
    auto e = asset.Load(cor::kNoNetworkId);
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->domain, "com.corvana.avmedia");
  }
  {
    cor::MediaAsset asset(Media().truncated_mp4);
    // Loading works, so the cut shows only while packets are read.
    ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
    std::shared_ptr<cor::MediaSample> s;
    int n = 0;
    std::shared_ptr<cor::Error> e;
    while (!(e = asset.ReadPacket(s))) ++n;
    EXPECT_LT(n, 100);  // fewer than the 50 video + ~94 audio packets of the whole file
    // Either code is accepted, because a cut can look like the plain end of the file or like a
    // broken packet.
    EXPECT_TRUE(e->code == AVERROR_EOF || e->code == AVERROR_INVALIDDATA) << *e;
  }
  // Overwrite stretches of the index and the media data: every load and read
  // ends with a result, never a crash.
  const auto good = zvtest::ReadFileBytes(Media().dir + "/faststart.mp4");
  for (size_t at : {40u, 200u, 400u, 800u, 1500u, 3000u, 6000u}) {
    for (uint8_t fill : {0x00, 0xff, 0x7f}) {
      // Each round damages a fresh copy, so exactly one stretch of at most 48 bytes is
      // overwritten. The min with the file size keeps the writes inside the buffer.
      auto bad = good;
      for (size_t i = at; i < std::min(bad.size(), at + 48); ++i) bad[i] = fill;
      const std::string path = Media().dir + "/damaged.mp4";
      zvtest::WriteFileBytes(path, bad);
      cor::MediaAsset asset(path);
      // Refusing the file is a valid result; only a file that loads goes on to be read.
      if (asset.Load(cor::kNoNetworkId)) continue;
      std::shared_ptr<cor::MediaSample> s;
      int n = 0;
      while (!asset.ReadPacket(s) && n < 10000) ++n;
      // Reaching the cap would mean that reading goes on without ever reporting an end or an
      // error.
      EXPECT_LT(n, 10000);
    }
  }
}

TEST_F(Demux, FacadeChoosesTheMjpegDemuxerOnlyWhenAllowed) {
  struct Case {
    std::string file;
    bool enable;
    bool mjpeg;
  };
  const Case cases[] = {{Media().h264_mp4, true, false},
                        {Media().mjpeg, false, false},
                        {Media().mjpeg, true, true},
                        {Media().jpeg, false, false},
                        {Media().jpeg, true, true}};  // image2 with one MJPEG stream
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.enable ? " on" : " off"));
    cor::Demuxer d(c.file, 0, cor::kNoNetworkId);
    // Set before Open, so that the choice checked through inner() afterwards reflects the switch.
    d.set_enable_mjpeg_demuxer(c.enable);
    ASSERT_EQ(d.Open(nullptr, nullptr), 0);
    // The cast gives null for any other demuxer type, which turns the choice into a yes or no.
    EXPECT_EQ(dynamic_cast<cor::MjpegDemuxer*>(d.inner()) != nullptr, c.mjpeg);
    std::shared_ptr<AVPacket> pkt;
    int n = 0;
    while (d.NextPacket(pkt) == 0) ++n;
    EXPECT_GT(n, 0);
    if (c.file == Media().mjpeg) {
      // Holds for the rows with the switch off and on alike, so both demuxers have to split the
      // file into the same number of packets.
      EXPECT_EQ(n, 20);
    }
    if (c.file == Media().jpeg) {
      EXPECT_EQ(n, 1);
    }
  }
}

TEST_F(Demux, BufferedAssetReadsTheSamePacketsAndReportsFill) {
  auto collect = [](cor::MediaAsset& a) {
    std::vector<std::string> md5s;
    std::shared_ptr<cor::MediaSample> s;
    while (!a.ReadPacket(s)) md5s.push_back(zvtest::Md5Hex(s->GetPacket()->data, s->GetPacket()->size));
    return md5s;
  };
  cor::MediaAsset plain(Media().h264_mp4);
  ASSERT_FALSE(plain.Load(cor::kNoNetworkId));
  // The callback's state is declared before the buffered asset and so outlives it. The mutex is
  // needed because reports can come from the read-ahead thread while the test reads packets.
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<int> progress;
  int ends = 0;
  cor::MediaAsset buffered(Media().h264_mp4);
  buffered.SetReadBufferOptions(64 * 1024, 8 * 1024, [&](cor::BufferIOCBType t, int v, cor::any) {
    std::lock_guard<std::mutex> lock(mutex);
    if (t == cor::kBufferIOProgress) progress.push_back(v);
    if (t == cor::kBufferIOEnd) {
      ++ends;
      ended.notify_all();
    }
  });
  ASSERT_FALSE(buffered.Load(cor::kNoNetworkId));
  // Digests are compared in order, so a lost, repeated or reordered packet fails as well as a
  // changed one.
  EXPECT_EQ(collect(buffered), collect(plain));
  // The demuxer's last packet lies before the index at the file's end, so the
  // read-ahead thread may reach the end of the file after the last packet is
  // handed out: wait for its end report.
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate is tested before waiting, so an end reported earlier is not missed. The lock is
  // declared after the asset and is released before the asset is destroyed, which leaves a late
  // callback free to take the mutex.
  EXPECT_TRUE(ended.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 20)), [&] { return ends >= 1; }));
  EXPECT_FALSE(progress.empty());
}

// Counts reads; Interrupt is recorded.
class CountingSource : public cor::IOSource {
 public:
  bool IsSeekable() override { return true; }
  bool IsWritable() override { return false; }
  // Delivers no data and leaves the buffer alone; the test needs only the number of calls.
  int Read(uint8_t*, int) override {
    ++reads;
    return AVERROR_EOF;
  }
  int Write(const uint8_t*, int) override { return AVERROR(EINVAL); }
  void Interrupt() override { interrupted = true; }
  int reads = 0;
  bool interrupted = false;
};

TEST_F(Demux, InterruptBeforeOpenWithAByteSource) {
  for (bool mjpeg : {false, true}) {
    auto src = std::make_shared<CountingSource>();
    std::unique_ptr<cor::IDemuxer> d;
    if (mjpeg) {
      d = std::make_unique<cor::MjpegDemuxer>(Media().mjpeg, 0, cor::kNoNetworkId);
    } else {
      d = std::make_unique<cor::AVDemuxer>(Media().h264_mp4, cor::kNoNetworkId);
    }
    // The interrupt comes before there is anything to stop, so the demuxer has to remember it.
    // Open then returns the exit code without a single read from the source.
    d->Interrupt();
    EXPECT_EQ(d->Open(nullptr, src), AVERROR_EXIT);
    EXPECT_EQ(src->reads, 0);
  }
}

TEST_F(Demux, AVIOSourceOverAFile) {
  const int64_t size = static_cast<int64_t>(zvtest::ReadFileBytes(Media().mjpeg).size());
  cor::AVIOSource src(Media().mjpeg, 0, AVIO_FLAG_READ, cor::kNoNetworkId);
  EXPECT_TRUE(src.IsSeekable());
  EXPECT_FALSE(src.IsWritable());
  // AVSEEK_SIZE asks for the size and moves nothing; AVSEEK_FORCE is a flag that may be combined
  // with it.
  EXPECT_EQ(src.Seek(0, AVSEEK_SIZE | AVSEEK_FORCE), size);
  EXPECT_EQ(src.Seek(-10, SEEK_END), size - 10);
  uint8_t buf[64];
  // Ten bytes are left after the seek, so a request for 64 returns the short count, and the end is
  // reported only by the next read.
  EXPECT_EQ(src.Read(buf, 64), 10);  // whole-request reads stop only at the end
  EXPECT_EQ(src.Read(buf, 64), AVERROR_EOF);
  // Seeking back after the end makes the source readable again.
  EXPECT_EQ(src.Seek(0, SEEK_SET), 0);
  EXPECT_EQ(src.Read(buf, 2), 2);
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_EQ(buf[1], 0xD8);  // JPEG start of image

  // Construction reports nothing for a missing file; the open error comes back from Read and from
  // Seek.
  cor::AVIOSource missing(Media().dir + "/missing.bin", 1, AVIO_FLAG_READ, cor::kNoNetworkId);
  EXPECT_EQ(missing.Read(buf, 1), AVERROR(ENOENT));
  EXPECT_EQ(missing.Seek(0, SEEK_SET), AVERROR(ENOENT));
}

TEST_F(Demux, NoBufferEventsAfterCancel) {
  // Atomic because the callback may run on another thread, and declared first so that it outlives
  // the asset.
  std::atomic<int> events{0};
  cor::MediaAsset asset(Media().h264_mp4);
  asset.SetReadBufferOptions(32 * 1024, 4 * 1024, [&](cor::BufferIOCBType, int, cor::any) { ++events; });
  ASSERT_FALSE(asset.Load(cor::kNoNetworkId));
  asset.CancelLoading();
  // Taken after the cancel, so events from loading are allowed for and only later ones change the
  // count.
  const int before = events;
  std::shared_ptr<cor::MediaSample> s;
  // Reads on until an error ends the loop, giving a cancelled asset the chance to send events it
  // should no longer send.
  while (!asset.ReadPacket(s)) {
  }
  EXPECT_EQ(events, before);
}

}  // namespace
