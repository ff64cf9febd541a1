// Muxer: the 360-degree description, the spatial-audio box, make and model
// languages, header failures, Close, the QuickTime audio cache, the
// camera-motion track, and our boxes through a byte sink and a local file.
#include <gtest/gtest.h>

#include <filesystem>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

#include "av_toolbox/muxer.h"
#include "av_toolbox/packet_util.h"
#include "editor2/codec/ffmpeg_encoder.h"
#include "mux_test_util.h"
#include "knifebase/AsideFile.h"

using namespace zvtest;
namespace fs = std::filesystem;

namespace {

std::string TempPath(const std::string& name) { return TempFile(name); }

// Fills in just enough codec parameters to describe an H.264 stream without an encoder. A test
// that writes real packets replaces them with the encoder's.
std::shared_ptr<AVStream> VideoStream(cor::Muxer& muxer) {
  auto st = muxer.NewStream();
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = 64;
  st->codecpar->height = 32;
  st->time_base = {1, 25};
  return st;
}

// The returned pointer belongs to the stream and lives no longer than its side data; null means
// that no entry of the type exists.
const uint8_t* SideData(AVStream* st, AVPacketSideDataType type) {
  for (int i = 0; i < st->nb_side_data; ++i)
    if (st->side_data[i].type == type) return st->side_data[i].data;
  return nullptr;
}

// Opens an AAC encoder and returns its packets for `n` frames of 1024 samples.
std::vector<std::shared_ptr<AVPacket>> AacPackets(cor::FFmpegEncoder& enc, int n) {
  // EXPECT is used because the ASSERT macros need a function that returns void. A failure is
  // recorded and the helper carries on.
  EXPECT_EQ(enc.Open(AudioSettings()), nullptr);
  std::vector<std::shared_ptr<AVPacket>> packets;
  // Time stamps count samples, so frame i starts at i * 1024.
  for (int i = 0; i < n; ++i) EXPECT_EQ(enc.EncodeFrame(ToneFrame(i * 1024), packets), nullptr);
  // The encoder holds frames back, and without the flush their packets would be missing from the
  // result.
  EXPECT_EQ(enc.Flush(packets), nullptr);
  return packets;
}

// The i-th record of a camera-motion stream: `size` bytes of i, 40 ms apart.
std::shared_ptr<AVPacket> MotionRecord(int i, int size, int stream) {
  auto p = cor::NewPacket();
  EXPECT_EQ(av_new_packet(p.get(), size), 0);
  memset(p->data, i, p->size);
  // In milliseconds, which matches the 1/1000 time base that the callers give the stream: record 3
  // starts at 120.
  p->pts = p->dts = i * 40;
  p->duration = 40;
  p->stream_index = stream;
  return p;
}

}  // namespace

// The tags and the side data are checked apart because they can differ. A fisheye projection is
// stored as text only, an unknown stereo word keeps its text but gets no side data, and the tiled
// projection is stored under another name.
TEST(Muxer, PanoramaMetadataCases) {
  struct Case {
    const char* spherical;
    const char* stereo;
    const char* stored;
    int projection;  // -1: no side data
    // Again -1 means that no side data is expected.
    int stereo_type;
  } cases[] = {
      {"tiled equirectangular", "mono", "half_equirectangular", AV_SPHERICAL_EQUIRECTANGULAR_TILE, AV_STEREO3D_2D},
      {"fisheye", "mono", "fisheye", -1, AV_STEREO3D_2D},
      {"equirectangular", "sideways", "equirectangular", AV_SPHERICAL_EQUIRECTANGULAR, -1},
      {"cubemap", "top-bottom", "cubemap", AV_SPHERICAL_CUBEMAP, AV_STEREO3D_TOPBOTTOM},
      {"equirectangular", "left-right", "equirectangular", AV_SPHERICAL_EQUIRECTANGULAR, AV_STEREO3D_SIDEBYSIDE},
  };
  for (const auto& c : cases) {
    // The muxer is never opened here; the settings are read back from the stream in memory.
    cor::Muxer muxer(cor::NewOutputAVFormatContext("mp4", TempPath("meta.mp4")));
    auto st = VideoStream(muxer);
    muxer.set_panorama_video_metadata(st, c.spherical, c.stereo);
    // -1 is FFmpeg's "unofficial" compliance level, at which its mp4 muxer agrees to write the
    // spherical and stereo boxes.
    EXPECT_EQ(muxer.context()->strict_std_compliance, -1);
    EXPECT_STREQ(av_dict_get(st->metadata, "spherical_mapping", nullptr, 0)->value, c.stored);
    EXPECT_STREQ(av_dict_get(st->metadata, "stereo_3d", nullptr, 0)->value, c.stereo);
    auto* map = reinterpret_cast<const AVSphericalMapping*>(SideData(st.get(), AV_PKT_DATA_SPHERICAL));
    if (c.projection < 0) {
      EXPECT_EQ(map, nullptr) << c.spherical;
    } else {
      ASSERT_NE(map, nullptr) << c.spherical;
      EXPECT_EQ(int(map->projection), c.projection);
      // The bounds are 0.32 fixed-point fractions of the full picture: 1073741824 / 2^32 = 0.25. A
      // quarter cut off on the left and on the right leaves the middle half, or 180 of 360
      // degrees.
      const uint32_t side = c.projection == AV_SPHERICAL_EQUIRECTANGULAR_TILE ? 1073741824u : 0u;
      EXPECT_EQ(map->bound_left, side);
      EXPECT_EQ(map->bound_right, side);
      EXPECT_EQ(map->bound_top, 0u);
    }
    auto* s3d = reinterpret_cast<const AVStereo3D*>(SideData(st.get(), AV_PKT_DATA_STEREO3D));
    if (c.stereo_type < 0) {
      EXPECT_EQ(s3d, nullptr);
    } else {
      ASSERT_NE(s3d, nullptr);
      EXPECT_EQ(int(s3d->type), c.stereo_type);
    }
  }
}

TEST(Muxer, SpatialAudioBoxAndMakeLanguage) {
  const std::string path = TempPath("spatial.mp4");
  cor::FFmpegEncoder enc;
  // Encoding comes first because the stream's parameters are copied from an encoder that is
  // already open.
  auto packets = AacPackets(enc, 10);
  {
    cor::Muxer muxer(cor::NewOutputAVFormatContext("mp4", path));
    auto st = muxer.NewStream();
    ASSERT_GE(avcodec_parameters_from_context(st->codecpar, enc.GetCodecContext().get()), 0);
    st->time_base = {1, 48000};
    EXPECT_EQ(muxer.set_spatial_audio(st), 0);
    // The plain key and the one with a language are both accepted, yet only one make atom may
    // result, as checked below.
    EXPECT_EQ(muxer.SetMetadata("make", "Corvana"), 0);
    EXPECT_EQ(muxer.SetMetadata("make-eng", "Corvana"), 0);
    EXPECT_EQ(muxer.SetMetadata("model", ""), 0);
    ASSERT_EQ(muxer.Open(nullptr), 0);
    for (auto& p : packets) {
      p->stream_index = 0;
      ASSERT_EQ(muxer.WritePacket(p, {1, 48000}), 0);
    }
    EXPECT_EQ(muxer.Close(), 0);
    // A second Close must do no harm and report success again.
    EXPECT_EQ(muxer.Close(), 0);
  }
  // Read only after the muxer's scope has ended, when the file is complete.
  auto bytes = ReadFileBytes(path);
  auto mp4a = FindPath(bytes, "moov/trak/mdia/minf/stbl/stsd/mp4a");
  ASSERT_EQ(mp4a.size(), 1u);
  // The child boxes of an audio sample entry start after its 8 byte header and 28 bytes of fixed
  // fields.
  auto kids = Children(bytes, mp4a[0].offset + 8 + 28, mp4a[0].offset + mp4a[0].size);
  ASSERT_GE(kids.size(), 2u);
  EXPECT_EQ(kids[0].type, "esds");
  EXPECT_EQ(kids[1].type, "SA3D");
  // In order: size 36, type, version 0, ambisonic type 0, order 1, channel ordering 0,
  // normalisation 0, 4 channels, and the channel map 0 to 3. Order 1 needs (1 + 1)^2 = 4 channels,
  // and 8 + 12 + 4 * 4 gives the 36 bytes.
  const std::vector<uint8_t> sa3d = {0, 0, 0, 36, 'S', 'A', '3', 'D', 0, 0, 0, 0, 0, 1, 0, 0,
                                     0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + kids[1].offset, bytes.begin() + kids[1].offset + 36), sa3d);
  auto mak = FindPath(bytes, "moov/udta/\xA9mak");
  ASSERT_EQ(mak.size(), 1u);
  // The atom starts with a 16 bit text length, here the seven letters of the make, followed by the
  // language code.
  EXPECT_EQ(Be16(mak[0].payload(bytes)), 7);
  // Each letter less 0x60 takes five bits: e = 5, n = 14 and g = 7 give 5 * 1024 + 14 * 32 + 7 =
  // 5575, which is 0x15C7.
  EXPECT_EQ(Be16(mak[0].payload(bytes) + 2), 0x15C7);  // "eng"
  EXPECT_TRUE(FindPath(bytes, "moov/udta/\xA9mod").empty());  // empty text: no atom
  auto j = FfprobeJson("-show_format -show_streams -count_frames", path);
  EXPECT_EQ(j["format"]["tags"]["make"], "Corvana");
  EXPECT_EQ(j["streams"][0]["codec_name"], "aac");
}

TEST(Muxer, HeaderFailureClosesAndKeepsTheOldFile) {
  const std::string path = TempPath("header_fail.mp4");
  // Known old content, so that any write to the target path by the failed export would show.
  WriteFileBytes(path, {9, 9, 9});
  cor::Muxer muxer(cor::NewOutputAVFormatContext("mp4", path));
  auto st = muxer.NewStream();  // no codec: the header is refused
  EXPECT_LT(muxer.Open(nullptr), 0);
  EXPECT_FALSE(muxer.opened());
  // Close after a failed Open has nothing left to finish and reports success.
  EXPECT_EQ(muxer.Close(), 0);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{9, 9, 9}));
  // No side file may stay behind next to the target either.
  EXPECT_TRUE(knife::AsidesOf(path).empty());
  // The lookups differ on a miss: a bad index throws, while a media type that is not there gives
  // null.
  EXPECT_THROW(muxer.GetStream(3), std::out_of_range);
  EXPECT_EQ(muxer.FindStream(AVMEDIA_TYPE_AUDIO), nullptr);
}

TEST(Muxer, AppleModeCachesAudioInRuns) {
  const std::string path = TempPath("apple_audio.mov");
  cor::FFmpegEncoder enc;
  // 40 * 1024 / 48000 is about 853 ms, enough to pass the 600 ms mark and still leave a shorter
  // remainder for Close to write.
  auto packets = AacPackets(enc, 40);  // about 850 ms
  cor::Muxer muxer(cor::NewOutputAVFormatContext("mov", path));
  muxer.set_apple_spec();
  auto st = muxer.NewStream();
  ASSERT_GE(avcodec_parameters_from_context(st->codecpar, enc.GetCodecContext().get()), 0);
  st->time_base = {1, 48000};
  ASSERT_EQ(muxer.Open(nullptr), 0);
  // avio_tell also counts bytes that still wait in FFmpeg's output buffer, so the position moves
  // as soon as the muxer hands over packets and stands still while they are cached.
  auto size_now = [&] { return avio_tell(muxer.context()->pb); };
  const int64_t after_header = size_now();
  size_t i = 0;
  for (; i < 3; ++i) {
    packets[i]->stream_index = 0;
    ASSERT_EQ(muxer.WritePacket(packets[i], {1, 48000}), 0);
  }
  EXPECT_EQ(size_now(), after_header);  // 3 packets, 40 ms: still cached
  // Stops after the first packet that moves the position, so packets[i - 1] is the one that
  // released the run. A distance of 28 packets is 597 ms and one of 29 is 619 ms.
  for (; i < packets.size() && size_now() == after_header; ++i) {
    packets[i]->stream_index = 0;
    ASSERT_EQ(muxer.WritePacket(packets[i], {1, 48000}), 0);
  }
  // The first run went out once 600 ms were cached.
  EXPECT_GE(av_rescale_q(packets[i - 1]->pts - packets[0]->pts, st->time_base, {1, 1000}), 600);
  for (; i < packets.size(); ++i) {
    packets[i]->stream_index = 0;
    ASSERT_EQ(muxer.WritePacket(packets[i], {1, 48000}), 0);
  }
  EXPECT_EQ(muxer.Close(), 0);
  auto j = FfprobeJson("-show_streams -count_packets", path);
  // ffprobe prints the count as a string. It matches only if Close also wrote the packets that
  // were still cached.
  EXPECT_EQ(j["streams"][0]["nb_read_packets"], std::to_string(packets.size()));
}

// These descriptions are made without a muxer, so every field a reader relies on has to come from
// the arguments or from defaults.
TEST(Muxer, StandAloneStreamDescriptions) {
  const uint8_t extra[3] = {1, 2, 3};
  auto v = cor::NewVideoStreamDescription(640, 320, {30, 1}, {1, 90000}, AV_CODEC_ID_HEVC,
                                          AV_PIX_FMT_NV12, extra, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(v->codecpar->width, 640);
  EXPECT_EQ(v->codecpar->format, AV_PIX_FMT_NV12);
  EXPECT_EQ(v->avg_frame_rate.num, 30);
  EXPECT_EQ(v->time_base.den, 90000);
  ASSERT_EQ(v->codecpar->extradata_size, 3);
  EXPECT_EQ(v->codecpar->extradata[2], 3);
  // The byte behind the three given ones belongs to the zeroed padding that FFmpeg's bit readers
  // require after extradata.
  EXPECT_EQ(v->codecpar->extradata[3], 0);
  auto a = cor::NewAudioStreamDescription(AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 2, 44100, nullptr, 0,
                                          {1, 44100});
  ASSERT_NE(a, nullptr);
  // The caller names neither codec nor frame size: AAC with 1024 samples per frame is assumed.
  EXPECT_EQ(a->codecpar->codec_id, AV_CODEC_ID_AAC);
  EXPECT_EQ(a->codecpar->ch_layout.nb_channels, 2);
  EXPECT_EQ(a->codecpar->frame_size, 1024);
  EXPECT_EQ(a->codecpar->extradata, nullptr);
}

// Writes a short video with a data track beside it in both containers, then examines the data
// track's boxes byte by byte and asks ffprobe whether it sees the same packets.
TEST(Muxer, CameraMotionTrack) {
  for (const char* format : {"mp4", "mov"}) {
    const std::string path = TempFile(std::string("camm.") + format);
    {
      cor::Muxer muxer(cor::NewOutputAVFormatContext(format, path));
      auto v = VideoStream(muxer);
      cor::FFmpegEncoder enc;
      ASSERT_EQ(enc.Open(VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1})), nullptr);
      // Replaces the hand-made parameters with those of the open encoder, including its extradata;
      // the time base is kept.
      ASSERT_GE(avcodec_parameters_from_context(v->codecpar, enc.GetCodecContext().get()), 0);
      auto camm = muxer.NewStream();
      camm->codecpar->codec_type = AVMEDIA_TYPE_DATA;
      camm->codecpar->codec_tag = MKTAG('c', 'a', 'm', 'm');
      camm->time_base = {1, 1000};
      ASSERT_EQ(muxer.Open(nullptr), 0);
      std::vector<std::shared_ptr<AVPacket>> packets;
      for (int i = 0; i < 4; ++i) {
        auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
        f->pts = i;
        ASSERT_EQ(enc.EncodeFrame(f, packets), nullptr);
      }
      ASSERT_EQ(enc.Flush(packets), nullptr);
      for (auto& p : packets) {
        p->stream_index = 0;
        ASSERT_EQ(muxer.WritePacket(p, {1, 25}), 0);
      }
      for (int i = 0; i < 5; ++i) {
        // The records grow from 12 to 28 bytes, so the sizes cannot be stored as one common value.
        ASSERT_EQ(muxer.WritePacket(MotionRecord(i, 12 + 4 * i, 1), {1, 1000}), 0);
      }
      ASSERT_EQ(muxer.Close(), 0);
    }
    const bool mov = std::string(format) == "mov";
    auto bytes = ReadFileBytes(path);
    auto traks = FindPath(bytes, "moov/trak");
    ASSERT_EQ(traks.size(), 2u) << format;
    // The second track: handler, sample entry, no media header.
    std::vector<uint8_t> trak(bytes.begin() + traks[1].offset, bytes.begin() + traks[1].offset + traks[1].size);
    // The track was copied out, so box offsets count from the copy's start and paths begin at
    // "trak".
    auto hdlr = FindPath(trak, "trak/mdia/hdlr");
    ASSERT_EQ(hdlr.size(), 1u);
    const uint8_t* h = hdlr[0].payload(trak);
    // After 4 bytes of version and flags come the component type, the handler type and 12 further
    // bytes, which puts the name at offset 24. QuickTime sets the component type to "mhlr" where
    // mp4 leaves zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 4), 4), mov ? "mhlr" : std::string(4, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 8), 4), "camm");
    const std::string name = "CameraMetadataMotionHandler";
    if (mov) {
      // QuickTime stores the name with a length byte in front, mp4 as text that ends in a zero
      // byte.
      EXPECT_EQ(h[24], name.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 25), name.size()), name);
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 24)), name);
    }
    auto entry = FindPath(trak, "trak/mdia/minf/stbl/stsd/camm");
    ASSERT_EQ(entry.size(), 1u);
    // The entry is nothing but its 8 byte header, 6 reserved bytes and the 2 byte data reference
    // index, which is checked next.
    EXPECT_EQ(entry[0].size, 16u);
    EXPECT_EQ(Be16(entry[0].payload(trak) + 6), 1);
    EXPECT_TRUE(FindPath(trak, "trak/mdia/minf/gmhd").empty());
    auto stsz = FindPath(trak, "trak/mdia/minf/stbl/stsz");
    ASSERT_EQ(stsz.size(), 1u);
    EXPECT_EQ(Be32(stsz[0].payload(trak) + 4), 0u);  // per-sample sizes
    EXPECT_EQ(Be32(stsz[0].payload(trak) + 8), 5u);
    // The size table starts 12 bytes into the payload, after the flags, the common size and the
    // count. The fifth entry must be 12 + 4 * 4 = 28.
    EXPECT_EQ(Be32(stsz[0].payload(trak) + 12 + 4 * 4), 28u);
    auto j = FfprobeJson("-show_streams -count_packets", path);
    ASSERT_EQ(j["streams"].size(), 2u) << format;
    EXPECT_EQ(j["streams"][1]["codec_type"], "data");
    EXPECT_EQ(j["streams"][1]["codec_tag_string"], "camm");
    EXPECT_EQ(j["streams"][1]["nb_read_packets"], "5");
    EXPECT_EQ(j["streams"][0]["nb_read_packets"], "4");
  }
}

namespace {

// A seekable in-memory byte sink that counts what it is given and can be made
// to fail from its n-th write on.
class MemorySink : public cor::IOSource {
 public:
  std::vector<uint8_t> bytes;
  int64_t pos = 0;
  // Counts every byte received, also those that overwrite earlier ones, so it exceeds bytes.size()
  // when the muxer goes back to patch something.
  int64_t written = 0;
  int writes = 0;
  // Negative means never fail. Otherwise this many writes succeed and the rest are refused.
  int fail_from = -1;
  bool IsSeekable() override { return true; }
  bool IsWritable() override { return true; }
  int Read(uint8_t*, int) override { return AVERROR(ENOSYS); }
  int Write(const uint8_t* data, int size) override {
    // A refused write is not counted, so once the limit is reached all later writes fail as well.
    if (fail_from >= 0 && writes >= fail_from) return AVERROR(EIO);
    ++writes;
    // Grows only when the write passes the end: 4 bytes at position 10 turn 12 bytes into 14,
    // while a write after seeking back replaces bytes in place.
    if (bytes.size() < size_t(pos + size)) bytes.resize(pos + size);
    memcpy(bytes.data() + pos, data, size);
    pos += size;
    written += size;
    return size;
  }
  int64_t Seek(int64_t offset, int whence) override {
    whence &= ~AVSEEK_FORCE;
    // A size query answers without moving the position.
    if (whence == AVSEEK_SIZE) return int64_t(bytes.size());
    pos = whence == SEEK_SET ? offset : whence == SEEK_CUR ? pos + offset : int64_t(bytes.size()) + offset;
    return pos;
  }
  void Interrupt() override {}
};

// An export with everything our boxes describe: a spherical video stream, a
// spatial AAC stream, a camera-motion track, make and model; plain or
// fragmented; into `url` or, when given, the sink. The first failure, or 0.
int WriteBoxedExport(const std::string& url, const std::shared_ptr<cor::IOSource>& sink, bool fragmented) {
  // The streams are created in the order video, audio, camera motion, and the packets below rely
  // on the resulting indices 0, 1 and 2.
  cor::Muxer muxer(cor::NewOutputAVFormatContext("mp4", url));
  if (fragmented) {
    // frag_custom cuts a fragment only on request, and empty_moov writes the index without samples
    // ahead of the media data. Both must be set before the header is written in Open.
    av_opt_set(muxer.context()->priv_data, "movflags", "frag_custom+empty_moov", 0);
    muxer.set_fragmented(true);
  }
  cor::FFmpegEncoder venc;
  EXPECT_EQ(venc.Open(VideoSettings(AV_CODEC_ID_H264, 64, 32, AV_PIX_FMT_YUV420P, {1, 25}, {25, 1})), nullptr);
  auto v = muxer.NewStream();
  EXPECT_GE(avcodec_parameters_from_context(v->codecpar, venc.GetCodecContext().get()), 0);
  v->time_base = {1, 25};
  muxer.set_panorama_video_metadata(v, "equirectangular", "mono");
  cor::FFmpegEncoder aenc;
  auto audio = AacPackets(aenc, 10);
  auto a = muxer.NewStream();
  EXPECT_GE(avcodec_parameters_from_context(a->codecpar, aenc.GetCodecContext().get()), 0);
  a->time_base = {1, 48000};
  EXPECT_EQ(muxer.set_spatial_audio(a), 0);
  auto camm = muxer.NewStream();
  camm->codecpar->codec_type = AVMEDIA_TYPE_DATA;
  camm->codecpar->codec_tag = MKTAG('c', 'a', 'm', 'm');
  camm->time_base = {1, 1000};
  muxer.SetMetadata("make", "Corvana");
  muxer.SetMetadata("model", "Atelier One");
  // Everything that describes the streams has to be in place by now, as Open writes the header. A
  // null sink means that the output goes to the url.
  if (int r = muxer.Open(sink)) return r;
  std::vector<std::shared_ptr<AVPacket>> video;
  for (int i = 0; i < 8; ++i) {
    auto f = PatternFrame(64, 32, AV_PIX_FMT_YUV420P, i);
    f->pts = i;
    EXPECT_EQ(venc.EncodeFrame(f, video), nullptr);
  }
  EXPECT_EQ(venc.Flush(video), nullptr);
  for (size_t i = 0; i < video.size(); ++i) {
    // One cut is requested in the middle, after four of the eight video packets. Here only a
    // negative result is a failure, whereas the other calls return 0 on success.
    if (fragmented && i == 4)
      if (int r = muxer.FlushFragment(); r < 0) return r;
    video[i]->stream_index = 0;
    if (int r = muxer.WritePacket(video[i], {1, 25})) return r;
  }
  for (auto& p : audio) {
    p->stream_index = 1;
    if (int r = muxer.WritePacket(p, {1, 48000})) return r;
  }
  for (int i = 0; i < 8; ++i) {
    if (int r = muxer.WritePacket(MotionRecord(i, 12, 2), {1, 1000})) return r;
  }
  // Finishing the file writes too, so its result is passed on and a failure at the very end is not
  // lost.
  return muxer.Close();
}

// What a reader finds of our boxes in `path`.
void ExpectBoxes(const std::string& path, bool fragmented) {
  // Names the file in each failure, as the same checks run on several outputs. A failed ASSERT
  // leaves only this function, and the caller goes on.
  SCOPED_TRACE(path);
  auto bytes = ReadFileBytes(path);
  auto traks = FindPath(bytes, "moov/trak");
  ASSERT_EQ(traks.size(), 3u);
  // Exactly one of the three tracks may carry the uuid box with the spherical description.
  EXPECT_EQ(FindPath(bytes, "moov/trak/uuid").size(), 1u);
  EXPECT_EQ(FindPath(bytes, "moov/trak/mdia/minf/stbl/stsd/mp4a/SA3D").size(), 1u);
  EXPECT_EQ(FindPath(bytes, "moov/trak/mdia/minf/stbl/stsd/camm").size(), 1u);
  EXPECT_EQ(FindPath(bytes, "moov/udta/\xA9mak").size(), 1u);
  EXPECT_EQ(FindPath(bytes, "moov/udta/\xA9mod").size(), 1u);
  // A moof box must be there when the export is fragmented and must be absent otherwise.
  EXPECT_EQ(!FindPath(bytes, "moof").empty(), fragmented);
  auto j = FfprobeJson("-show_streams -show_format -count_packets", path);
  ASSERT_EQ(j["streams"].size(), 3u);
  // Stays false if the side data entry is missing altogether, so absence fails just like a wrong
  // projection.
  bool spherical = false;
  for (const auto& sd : j["streams"][0]["side_data_list"])
    if (sd["side_data_type"] == "Spherical Mapping") spherical = sd["projection"] == "equirectangular";
  EXPECT_TRUE(spherical) << j["streams"][0].dump();
  EXPECT_EQ(j["streams"][0]["nb_read_packets"], "8");
  EXPECT_EQ(j["streams"][2]["codec_tag_string"], "camm");
  EXPECT_EQ(j["streams"][2]["nb_read_packets"], "8");
  EXPECT_EQ(j["format"]["tags"]["model"], "Atelier One");
  if (fragmented) {
    // The fragment index points at the fragments.
    auto tfra = FindPath(bytes, "mfra/tfra");
    ASSERT_FALSE(tfra.empty());
    const uint8_t* t = tfra[0].payload(bytes);
    // The payload holds flags, track id and field lengths, then the entry count at 12 and the
    // entries from 16. An entry is a time followed by the moof offset, each 8 bytes wide in
    // version 1 and 4 in version 0, so the offset lies at 24 or 20.
    const bool v1 = t[0] == 1;
    ASSERT_GE(Be32(t + 12), 1u);
    const uint64_t moof = v1 ? Be64(t + 16 + 8) : Be32(t + 16 + 4);
    // Guards the read below: the box type sits 4 bytes after the offset, behind the box size.
    ASSERT_LT(moof + 8, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + moof + 4), 4), "moof");
  }
}

}  // namespace

TEST(Muxer, BoxesReachASinkAndALocalFileAlike) {
  for (bool fragmented : {false, true}) {
    const std::string file = TempFile(fragmented ? "boxed_frag.mp4" : "boxed.mp4");
    ASSERT_EQ(WriteBoxedExport(file, nullptr, fragmented), 0);
    auto sink = std::make_shared<MemorySink>();
    // With a sink the name serves only as a label, and the next check makes sure that no such file
    // appears.
    ASSERT_EQ(WriteBoxedExport("memory.mp4", sink, fragmented), 0);
    EXPECT_FALSE(fs::exists("memory.mp4"));
    const std::string from_sink = TempFile(fragmented ? "sink_frag.mp4" : "sink.mp4");
    // The sink's bytes are saved to disk because ffprobe needs a path.
    WriteFileBytes(from_sink, sink->bytes);
    ExpectBoxes(file, fragmented);
    ExpectBoxes(from_sink, fragmented);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files byte by byte.
    EXPECT_TRUE(ReadFileBytes(file) == sink->bytes) << "file and sink differ";
    // Every byte goes out once; a plain file's mdat size is written twice.
    EXPECT_LE(sink->written, int64_t(sink->bytes.size()) + (fragmented ? 0 : 4));
  }
}

// A first export without failures counts the writes. The export is then repeated once per write k,
// with write k and all later ones refused, so an error at any stage from the header to the closing
// index must come back as a negative result.
TEST(Muxer, FailingSinkIsReportedAtEveryWrite) {
  auto probe = std::make_shared<MemorySink>();
  ASSERT_EQ(WriteBoxedExport("memory.mp4", probe, false), 0);
  for (int k = 0; k < probe->writes; ++k) {
    auto sink = std::make_shared<MemorySink>();
    sink->fail_from = k;
    EXPECT_LT(WriteBoxedExport("memory.mp4", sink, false), 0) << "write " << k;
  }
}
