// cor::FFmpegDecoder: frames equal ffmpeg's for each fixture, forced hardware
// choices fall back to software here, the hardware trial and its re-feed,
// end of stream, and the full-range 4:2:2 conversion.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "av_toolbox/codec_util.h"
#include "av_toolbox/hwaccel_util.h"
#include "decode_test_util.h"
#include "editor2/codec/FFmpegDecoder.h"

namespace {

using cor::OutputSettingKey;
using Settings = std::map<OutputSettingKey, cor::any>;

// Checks the frame count, the picture hashes in order and strictly rising timestamps. A failed
// ASSERT returns from this helper alone, and the calling test goes on.
void ExpectFramesMatchFfmpeg(const std::vector<std::shared_ptr<AVFrame>>& frames,
                             const std::string& file) {
  // The two options stop ffmpeg from rotating pictures and from dropping or repeating frames to
  // fit a rate, so its list has one entry per decoded frame.
  auto expected =
      zvtest::FfmpegFrameMd5("-noautorotate -i " + file + " -map 0:v:0 -fps_mode passthrough");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(frames.size(), expected.size()) << file;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(zvtest::FrameMd5Hex(frames[i].get()), expected[i].md5) << file << " frame " << i;
    if (i > 0) {
      EXPECT_GT(frames[i]->pts, frames[i - 1]->pts) << file << " frame " << i;
    }
  }
}

// Covers H.264, HEVC, an odd-sized H.264 file and MJPEG in AVI through the whole chain of asset,
// reader and output, not the bare decoder.
TEST(FrameMd5, EveryFixtureThroughThePullReader) {
  const auto& m = zvtest::Media();
  const auto& d = zvtest::DecodeMedia();
  for (const std::string& file : {m.h264_mp4, m.hevc_mp4, m.odd_h264_mp4, d.mjpeg_avi}) {
    SCOPED_TRACE(file);
    auto rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
    ExpectFramesMatchFfmpeg(zvtest::DrainFrames(*rig.output), file);
  }
}

TEST(FrameMd5, MotionJpegThroughOurOwnDemuxer) {
  const std::string file = zvtest::Media().mjpeg;  // 97x61, 20 images
  auto asset = std::make_shared<cor::MediaAsset>(file);
  // The switch is set before Load, where the asset opens the file and needs to know which demuxer
  // to use.
  asset->SetEnableMjpegDemuxer(true);
  // Load and StartReading report success as a null error.
  ASSERT_EQ(asset->Load(cor::kNoNetworkId), nullptr);
  auto track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO)[0];
  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  auto output = std::make_shared<cor::MediaAssetReaderFrameOutput>(
      track, std::map<cor::OutputSettingKey, cor::any>{}, nullptr);
  reader->AddOutput(output);
  ASSERT_EQ(reader->StartReading(), nullptr);
  auto frames = zvtest::DrainFrames(*output);
  auto expected = zvtest::FfmpegFrameMd5("-i " + file + " -map 0:v:0 -fps_mode passthrough");
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(zvtest::FrameMd5Hex(frames[i].get()), expected[i].md5) << "frame " << i;
  }
}

TEST(FrameMd5, FullRange422ComesOutAs420) {
  const std::string file = zvtest::DecodeMedia().mjpeg422_avi;
  auto rig = zvtest::MakeReaderRig(file, AVMEDIA_TYPE_VIDEO);
  auto frames = zvtest::DrainFrames(*rig.output);
  // ffmpeg's own 4:2:2 pictures, reduced to 4:2:0 by averaging chroma row pairs.
  const int w = 96, h = 64;
  const std::string raw = zvtest::RunCommand("ffmpeg -nostdin -v error -i " + file +
                                             " -f rawvideo -pix_fmt yuvj422p -");
  // A 4:2:2 picture takes two bytes per pixel: 96 * 64 * 2 = 12288. Twelve frames make 147456
  // bytes.
  const size_t frame_size = static_cast<size_t>(w * h * 2);
  ASSERT_EQ(raw.size(), frame_size * 12);
  ASSERT_EQ(frames.size(), 12u);
  auto probe = zvtest::FfprobeJson("-select_streams v -show_frames -show_entries frame=pts", file);
  for (size_t i = 0; i < frames.size(); ++i) {
    const AVFrame* f = frames[i].get();
    ASSERT_EQ(f->format, AV_PIX_FMT_YUVJ420P);
    ASSERT_EQ(f->width, w);
    ASSERT_EQ(f->height, h);
    EXPECT_EQ(f->pts, probe["frames"][i]["pts"].get<int64_t>());
    // The 4:2:0 picture has 6144 luma bytes and two chroma planes of 1536, together 9216.
    std::vector<uint8_t> expect(w * h * 3 / 2);
    const auto* src = reinterpret_cast<const uint8_t*>(raw.data()) + i * frame_size;
    std::memcpy(expect.data(), src, w * h);
    // Source chroma planes are 48 * 64 = 3072 bytes, starting at 6144 and 9216. The reduced ones
    // are half as high and start at 6144 and 7680.
    for (int p = 0; p < 2; ++p) {
      const uint8_t* plane = src + w * h + p * (w / 2) * h;
      uint8_t* out = expect.data() + w * h + p * (w / 2) * (h / 2);
      // Output row y averages source rows 2y and 2y+1, with halves rounded up: 100 and 101 give
      // (201 + 1) >> 1 = 101. The hash compares exact bytes, so another rounding would fail.
      for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x)
          out[y * (w / 2) + x] = static_cast<uint8_t>(
              (plane[2 * y * (w / 2) + x] + plane[(2 * y + 1) * (w / 2) + x] + 1) >> 1);
    }
    EXPECT_EQ(zvtest::FrameMd5Hex(f), zvtest::Md5Hex(expect.data(), static_cast<int>(expect.size())))
        << "frame " << i;
  }
}

// Packets of the first video stream of a file.
std::vector<std::shared_ptr<AVPacket>> Packets(const std::string& file,
                                              std::shared_ptr<cor::MediaAssetTrack>* track) {
  auto asset = std::make_shared<cor::MediaAsset>(file);
  EXPECT_EQ(asset->Load(cor::kNoNetworkId), nullptr);
  *track = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO)[0];
  std::vector<std::shared_ptr<AVPacket>> out;
  while (true) {
    std::shared_ptr<cor::MediaSample> s;
    // A read error and an empty sample both end the loop, so the list holds whatever was read up
    // to that point.
    if (asset->ReadPacket(s) || !s) break;
    // The asset returns packets of all streams in file order, and other streams must not reach a
    // video decoder.
    if (s->GetPacket()->stream_index == (*track)->stream_index) out.push_back(s->GetPacket());
  }
  return out;
}

// The minimum a decoder needs to open a track. Tests add further keys, such as a name or a switch,
// to the returned map.
Settings TrackSettings(const cor::MediaAssetTrack& t) {
  Settings s;
  s[OutputSettingKey::kCodecID] = static_cast<AVCodecID>(t.codec_id);
  s[OutputSettingKey::kExtradata] = cor::Extradata(t.extradata.data(), static_cast<int32_t>(t.extradata.size()));
  s[OutputSettingKey::kVideoWidth] = t.width;
  s[OutputSettingKey::kVideoHeight] = t.height;
  return s;
}

std::vector<std::shared_ptr<AVFrame>> DecodeAll(cor::FFmpegDecoder& dec,
                                                const std::vector<std::shared_ptr<AVPacket>>& packets) {
  std::vector<std::shared_ptr<AVFrame>> frames;
  for (const auto& p : packets) {
    std::vector<std::shared_ptr<cor::MediaSample>> out;
    // The limit 0 lets a call hand out all frames that are ready, so no queue has to be emptied
    // before SendEOF. A limit of 1 makes that extra step necessary.
    auto err = dec.DecodePacket(p, out, 0);
    EXPECT_EQ(err, nullptr) << (err ? err->desc : "");
    for (auto& s : out) frames.push_back(s->GetFrame());
  }
  // SendEOF returns one delayed frame per call, and a null sample means the codec is empty.
  // Leaving on an error as well keeps a failing decoder from looping forever.
  while (true) {
    std::shared_ptr<cor::MediaSample> s;
    auto err = dec.SendEOF(s);
    EXPECT_EQ(err, nullptr);
    if (err || !s) break;
    frames.push_back(s->GetFrame());
  }
  return frames;
}

// Overrides the choice alone and ignores codec and size, so the context still comes from the base
// class and meets the real absence of hardware.
class ForcedChoice : public cor::DecoderHWHook {
 public:
  explicit ForcedChoice(int type) : type_(type) {}
  int ChooseAccel(int, int, int, bool) override { return type_; }

 private:
  int type_;
};

TEST(HardwareFallback, ForcedChoicesFallBackToSoftware) {
  struct Case {
    int type;
    int codec_file;  // 0 h264, 1 hevc
    const char* select;
    std::vector<const char*> lines;
  };
  // Each row lists the lines that its way of failing must log. CUDA fails when the codec opens,
  // QSV when it gets its first packet, and DXVA2 and D3D11VA when the device is created.
  const Case cases[] = {
      {cor::kHWDeviceCuda, 0, "select accel: CUDA",
       {"hw decode detecting enabled", "avcodec open failed:",
        "hardware decoder detecting finish, not support resolution: 176x100 is not supported, failed open: "}},
      {cor::kHWDeviceCuda, 1, "select accel: CUDA",
       {"hardware decoder detecting finish, not support resolution: 128x72"}},
      {cor::kHWDeviceQSV, 0, "select accel: QSV",
       {"hw decode detecting enabled", "hardware decoding detecting finish, it failed: "}},
      {cor::kHWDeviceDXVA2, 0, "select accel: DXVA2", {"av_hwdevice_ctx_create(dxva2) failed:"}},
      {cor::kHWDeviceD3D11VA, 1, "select accel: D3D11VA", {"av_hwdevice_ctx_create(D3D11) failed:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    const std::string file = c.codec_file == 0 ? zvtest::Media().h264_mp4 : zvtest::Media().hevc_mp4;
    std::shared_ptr<cor::MediaAssetTrack> track;
    auto packets = Packets(file, &track);
    cor::FFmpegDecoder dec;
    // The hook and the callback are set before Open, since Open already picks the accelerator and
    // may already send a report.
    dec.SetHWHook(std::make_shared<ForcedChoice>(c.type));
    std::vector<cor::VideoDecoderInfo> reports;
    dec.videoDecoderInfoCallback_ = [&](const cor::VideoDecoderInfo& i) { reports.push_back(i); };
    std::shared_ptr<cor::Error> err;
    std::vector<std::shared_ptr<AVFrame>> frames;
    // Some paths fail at open, others (QSV opens its session lazily) at the
    // first packet; both end in software with every frame intact.
    std::string log = zvtest::CaptureLog([&] {
      err = dec.Open(TrackSettings(*track));
      if (!err) frames = DecodeAll(dec, packets);
    });
    ASSERT_EQ(err, nullptr);
    EXPECT_NE(log.find(c.select), std::string::npos) << log;
    for (const char* line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_FALSE(dec.IsHwaccelEnabled());
    EXPECT_FALSE(dec.IsHwDecodeDetecting());
    EXPECT_EQ(dec.GetPixelFormat(), track->format);
    // Just the last report is checked, as it must describe the decoder that remained in use.
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().hwaccelEnabled);
    EXPECT_EQ(reports.back().codecID, track->codec_id);
    // The frames must match from the first one on, so packets sent to the failed hardware decoder
    // cannot be lost in the switch.
    ExpectFramesMatchFfmpeg(frames, file);
  }
}

TEST(HardwareFallback, RetryReopensWithTheNextName) {
  std::shared_ptr<cor::MediaAssetTrack> track;
  // Called for the track alone; the packets are dropped because the switch under test happens
  // inside Open.
  Packets(zvtest::Media().h264_mp4, &track);
  cor::FFmpegDecoder dec;
  dec.SetHWHook(std::make_shared<ForcedChoice>(cor::kHWDeviceCuda));
  Settings s = TrackSettings(*track);
  s[OutputSettingKey::kName] = std::string("main");
  std::string log = zvtest::CaptureLog([&] { EXPECT_EQ(dec.Open(s), nullptr); });
  // h264[id:N](main) for the hardware open, h264[id:N+1](main) for the software one.
  size_t at = log.find("h264[id:");
  ASSERT_NE(at, std::string::npos);
  // The search text is 8 characters long, so the number starts at at + 8, and stoi stops at the
  // closing bracket. If the hardware attempt logged id 7, the name must now hold id 8.
  int first = std::stoi(log.substr(at + 8));
  EXPECT_EQ(dec.GetName(), "h264[id:" + std::to_string(first + 1) + "](main) ");
}

TEST(HardwareFallback, AutoSwitchOffKeepsTheOpenError) {
  std::shared_ptr<cor::MediaAssetTrack> track;
  auto packets = Packets(zvtest::Media().h264_mp4, &track);
  cor::FFmpegDecoder dec;
  dec.SetHWHook(std::make_shared<ForcedChoice>(cor::kHWDeviceCuda));
  Settings s = TrackSettings(*track);
  // Without this switch, the failed hardware open is final and Open returns its error instead of
  // trying software.
  s[OutputSettingKey::kAutoSwitchToSoftwareDecoding] = false;
  std::shared_ptr<cor::Error> err;
  zvtest::CaptureLog([&] { err = dec.Open(s); });
  ASSERT_NE(err, nullptr);
  EXPECT_NE(err->desc.find("(Open Decoder)"), std::string::npos) << err->desc;
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  // Compares pointers: the decoder keeps the error object from Open and hands out the same one for
  // each later call. Flush resets a stream but does not clear a failed open.
  EXPECT_EQ(dec.DecodePacket(packets[0], out, 0), err);
  dec.Flush();
  EXPECT_EQ(dec.DecodePacket(packets[0], out, 0), err);
  std::shared_ptr<cor::MediaSample> s2;
  EXPECT_EQ(dec.SendEOF(s2), err);
  // No codec is open, so the format is -1, the value of AV_PIX_FMT_NONE.
  EXPECT_EQ(dec.GetPixelFormat(), -1);
}

// A hardware path that opens but fails inside the decoder after a number of
// surfaces, like a device lost mid-stream before its first frame.
class FailingSurfaces : public cor::DecoderHWHook {
 public:
  explicit FailingSurfaces(int surfaces) : surfaces_(surfaces) {}
  int ChooseAccel(int, int, int, bool) override { return cor::kHWDeviceCuda; }
  std::shared_ptr<AVCodecContext> MakeHwaccelContext(int codec_id, bool, void*, bool, int) override {
    auto ctx = cor::NewAVDecodeContextFromID(codec_id);
    // The callback below is a plain function pointer and cannot capture, so it finds the hook
    // through opaque. That pointer does not own the hook, which must outlive the context.
    ctx->opaque = this;
    // One thread keeps the countdown on the calling thread and the failure at a fixed point. Frame
    // threads could request buffers ahead of time and in parallel.
    ctx->thread_count = 1;
    ctx->get_buffer2 = [](AVCodecContext* c, AVFrame* f, int flags) -> int {
      auto* self = static_cast<FailingSurfaces*>(c->opaque);
      // The old value is tested before the decrement: starting at 2, the first two requests
      // succeed and the third fails with EIO.
      if (self->surfaces_-- <= 0) return AVERROR(EIO);
      return avcodec_default_get_buffer2(c, f, flags);
    };
    return ctx;
  }

 private:
  int surfaces_;
};

// A hardware path that works (it is the software decoder in disguise).
class WorkingHardware : public cor::DecoderHWHook {
 public:
  int ChooseAccel(int, int, int, bool) override { return cor::kHWDeviceCuda; }
  std::shared_ptr<AVCodecContext> MakeHwaccelContext(int codec_id, bool, void*, bool, int) override {
    // The decoder treats this as hardware because the choice above said CUDA. The success path can
    // thus be tested without a device.
    return cor::NewAVDecodeContextFromID(codec_id);
  }
};

TEST(HardwareTrial, FailureBeforeTheFirstFrameRefeedsEveryPacket) {
  std::shared_ptr<cor::MediaAssetTrack> track;
  const std::string file = zvtest::Media().h264_mp4;  // B-frames: frames come out late
  auto packets = Packets(file, &track);
  cor::FFmpegDecoder dec;
  // Two surfaces are too few for this stream to deliver a frame, so the failure hits while the
  // trial is still undecided.
  dec.SetHWHook(std::make_shared<FailingSurfaces>(2));
  std::vector<cor::VideoDecoderInfo> reports;
  dec.videoDecoderInfoCallback_ = [&](const cor::VideoDecoderInfo& i) { reports.push_back(i); };
  ASSERT_EQ(dec.Open(TrackSettings(*track)), nullptr);
  // A successful open does not settle the trial. Until a frame arrives or decoding fails, the
  // decoder stays in the detecting state and sends no report.
  EXPECT_TRUE(dec.IsHwDecodeDetecting());
  EXPECT_TRUE(reports.empty());
  std::vector<std::shared_ptr<AVFrame>> frames;
  std::string log = zvtest::CaptureLog([&] { frames = DecodeAll(dec, packets); });
  EXPECT_EQ(zvtest::CountOf(log, "hardware decoding detecting finish, it failed: "), 1u) << log;
  EXPECT_NE(log.find(", switch to software decoding"), std::string::npos);
  EXPECT_FALSE(dec.IsHwaccelEnabled());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].hwaccelEnabled);
  // The software decoder must receive the packets already spent on the hardware attempt. Without
  // that, the count and the first hashes would differ.
  ExpectFramesMatchFfmpeg(frames, file);
}

TEST(HardwareTrial, FirstFrameConfirmsTheHardwarePath) {
  std::shared_ptr<cor::MediaAssetTrack> track;
  const std::string file = zvtest::Media().h264_mp4;
  auto packets = Packets(file, &track);
  cor::FFmpegDecoder dec;
  dec.SetHWHook(std::make_shared<WorkingHardware>());
  std::vector<cor::VideoDecoderInfo> reports;
  dec.videoDecoderInfoCallback_ = [&](const cor::VideoDecoderInfo& i) { reports.push_back(i); };
  ASSERT_EQ(dec.Open(TrackSettings(*track)), nullptr);
  std::vector<std::shared_ptr<AVFrame>> frames;
  std::string log = zvtest::CaptureLog([&] { frames = DecodeAll(dec, packets); });
  EXPECT_EQ(zvtest::CountOf(log, "hardware decode detecting finish, it works"), 1u);
  // The trial produces a single report, sent once the outcome is known, here with hardware
  // confirmed by the first frame.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].hwaccelEnabled);
  EXPECT_TRUE(dec.IsHwaccelEnabled());
  EXPECT_FALSE(dec.IsHwDecodeDetecting());
  ExpectFramesMatchFfmpeg(frames, file);
}

TEST(FFmpegDecoder, DefaultsAudioAndSoftwareSwitch) {
  {
    cor::FFmpegDecoder dec;
    // No codec ID is set, and the decoder falls back to H.264. A maximum frame count of 0 counts
    // as no limit and is left out of the settings line.
    Settings s;
    s[OutputSettingKey::kEnableVideoHwaccel] = false;
    s[OutputSettingKey::kDecodeThreads] = 4;
    s[OutputSettingKey::kMaxOutputFrameCount] = 0;
    std::string log = zvtest::CaptureLog([&] { EXPECT_EQ(dec.Open(s), nullptr); });
    EXPECT_STREQ(dec.GetCodecContext()->codec->name, "h264");
    EXPECT_NE(log.find("settings: , enable video hwaccel: 0, threads: 4"), std::string::npos) << log;
    EXPECT_EQ(log.find("max out frame count"), std::string::npos);
  }
  {
    cor::FFmpegDecoder dec;
    std::vector<cor::VideoDecoderInfo> reports;
    dec.videoDecoderInfoCallback_ = [&](const cor::VideoDecoderInfo& i) { reports.push_back(i); };
    Settings s;
    // Audio skips the accelerator choice entirely, yet the callback still gets one report, with
    // hardware off.
    s[OutputSettingKey::kCodecID] = AV_CODEC_ID_AAC;
    std::string log = zvtest::CaptureLog([&] { EXPECT_EQ(dec.Open(s), nullptr); });
    EXPECT_EQ(log.find("select accel"), std::string::npos);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].hwaccelEnabled);
    EXPECT_EQ(reports[0].codecID, AV_CODEC_ID_AAC);
  }
  {
    cor::FFmpegDecoder dec;
    Settings s;
    // An ID that no decoder has makes Open return an error with code -1 and the number in its
    // text, not a null codec context later on.
    s[OutputSettingKey::kCodecID] = static_cast<AVCodecID>(99999);
    auto err = dec.Open(s);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -1);
    EXPECT_NE(err->desc.find("no this codec: 99999"), std::string::npos);
  }
}

TEST(FFmpegDecoder, OneFramePerCallAndEndOfStream) {
  std::shared_ptr<cor::MediaAssetTrack> track;
  auto packets = Packets(zvtest::Media().h264_mp4, &track);
  cor::FFmpegDecoder dec;
  Settings s = TrackSettings(*track);
  s[OutputSettingKey::kEnableVideoHwaccel] = false;
  ASSERT_EQ(dec.Open(s), nullptr);
  size_t got = 0;
  for (const auto& p : packets) {
    std::vector<std::shared_ptr<cor::MediaSample>> out;
    // With a limit of 1, a call returns at most one frame even if more are ready. The rest stay
    // inside, and packets that cannot be fed yet are queued.
    ASSERT_EQ(dec.DecodePacket(p, out, 1), nullptr);
    EXPECT_LE(out.size(), 1u);
    got += out.size();
  }
  // Frames still inside the codec and packets still queued come out one per call.
  while (true) {
    std::vector<std::shared_ptr<cor::MediaSample>> out;
    if (dec.PendingPacketsEmpty()) break;
    // A null packet feeds nothing new; it lets the decoder work through its queue. The queue must
    // be empty before SendEOF, or those packets would miss the end of the stream.
    ASSERT_EQ(dec.DecodePacket(nullptr, out, 1), nullptr);
    got += out.size();
  }
  size_t tail = 0;
  while (true) {
    std::shared_ptr<cor::MediaSample> sample;
    ASSERT_EQ(dec.SendEOF(sample), nullptr);
    if (!sample) break;
    ++tail;
  }
  // The B-frames in this file delay output, so some frames must appear only during draining.
  EXPECT_GT(tail, 0u);
  // One frame per packet overall, which shows that neither the limit nor the draining loses or
  // repeats a frame.
  EXPECT_EQ(got + tail, packets.size());
  std::vector<std::shared_ptr<cor::MediaSample>> out;
  std::string log = zvtest::CaptureLog([&] {
    // After SendEOF the codec is draining and takes no input, so a packet is refused with code -3.
    auto err = dec.DecodePacket(packets[0], out, 1);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->code, -3);
  });
  EXPECT_NE(log.find("Draining output buffer, can't feed packet any more"), std::string::npos);
  // Flush ends the draining state, and the same decoder accepts packets again without being
  // reopened.
  dec.Flush();
  EXPECT_EQ(dec.DecodePacket(packets[0], out, 1), nullptr);
}

}  // namespace
