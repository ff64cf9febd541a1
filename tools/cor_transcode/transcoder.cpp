#include "transcoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/demuxer.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/stream_index.h"
#include "av_toolbox/packet_util.h"
#include "av_toolbox/scaler.h"
#include "knifebase/AsideFile.h"
#include "knifebase/AutoQueue.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "editor2/writer/media_asset_writer.h"
#include "llog/llog.h"
#include "stitch_stage.h"

namespace cor_transcode {
namespace {

namespace fs = std::filesystem;
using IK = cor::InputSettingKey;
using OK = cor::OutputSettingKey;

std::string Describe(const cor::Error& e) {
  std::ostringstream os;
  os << e;
  return os.str();
}

// A started writer must be finished before it goes away; on a failure it is
// discarded (the writer's own file beside the output goes) so the output
// path is left alone.
class WriteSession {
 public:
  WriteSession() = default;
  ~WriteSession() { Abandon(); }

  cor::MediaAssetWriter* writer() const { return writer_.get(); }
  void Start(std::unique_ptr<cor::MediaAssetWriter> w) { writer_ = std::move(w); }
  void MarkStarted() { started_ = true; }

  std::shared_ptr<cor::Error> Finish() {
    started_ = false;
    return writer_->FinishWriting();
  }

  void Abandon() {
    if (writer_ && started_) writer_->DiscardWriting();
    started_ = false;
    writer_.reset();
  }

 private:
  std::unique_ptr<cor::MediaAssetWriter> writer_;
  bool started_ = false;
};

// The camera-motion record of one gyro sample: type 2 (angular rate, rad/s),
// little-endian, as the camera motion metadata layout gives it.
std::shared_ptr<AVPacket> GyroRecord(const extra_info::GyroSample& s, int64_t pts_ms, int64_t duration_ms) {
  uint8_t record[16] = {0, 0, 2, 0};
  for (int i = 0; i < 3; ++i) {
    const float v = static_cast<float>(s.gyro[i]);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int b = 0; b < 4; ++b) record[4 + i * 4 + b] = uint8_t(bits >> (8 * b));
  }
  auto packet = cor::NewPacket();
  CHECK(av_new_packet(packet.get(), sizeof(record)) == 0);
  std::memcpy(packet->data, record, sizeof(record));
  packet->pts = packet->dts = pts_ms;
  packet->duration = duration_ms;
  return packet;
}

bool CarriedInMp4(int codec_id) {
  const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
  return mp4 && avformat_query_codec(mp4, static_cast<AVCodecID>(codec_id), FF_COMPLIANCE_NORMAL) == 1;
}

// The size of the first video stream as the container's header gives it
// (no frame decoded, even sizes); false when there is none.
bool HeaderVideoSize(const std::string& path, int& width, int& height) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return false;
  width = height = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    width = par->width & ~1;
    height = par->height & ~1;
    break;
  }
  avformat_close_input(&ctx);
  return width > 0 && height > 0;
}

}  // namespace

bool Transcode(const std::string& input, const std::string& output, const TranscodeOptions& options,
               TranscodeResult& result, std::string& error) {
  result = TranscodeResult{};
  const auto started = std::chrono::steady_clock::now();
  auto since = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  };
  std::error_code ec;
  if (!fs::is_regular_file(input, ec)) {
    error = "cannot open input " + input + ": no such file";
    return false;
  }

  // The stitcher's set-up (the blender's maps and seam for the lens and
  // panorama sizes) needs nothing of the frames: it is built on a thread of
  // its own while the input's streams are probed, the reader starts, the
  // first frame decodes and the encoder opens, and waited for before the
  // first frame is stitched. It starts with the frame size the container's
  // header gives, before the probe (which decodes frames) tells the track's.
  auto stitcher = std::make_unique<StitchStage>();
  std::string stitch_error;
  bool stitch_ready = true;
  std::exception_ptr stitch_thrown;  // what a library threw in the set-up, rethrown here
  std::thread stitch_setup;
  // The panorama's size: as given, else the lens frames' width and half as high.
  auto panorama_size = [&](int lens_width, int& width, int& height) {
    width = options.panorama_width > 0 ? options.panorama_width : lens_width;
    height = options.panorama_height > 0 ? options.panorama_height : (width / 2) & ~1;
  };
  int setup_width = 0, setup_height = 0;
  auto start_setup = [&](int width, int height) {
    setup_width = width;
    setup_height = height;
    int pano_width = 0, pano_height = 0;
    panorama_size(width, pano_width, pano_height);
    stitch_ready = true;
    stitch_error.clear();
    stitch_thrown = nullptr;
    stitch_setup = std::thread([&, width, height, pano_width, pano_height] {
      try {
        stitch_ready = stitcher->Init(options.offset, width, height, pano_width, pano_height, stitch_error);
      } catch (...) {
        stitch_ready = false;
        stitch_thrown = std::current_exception();
      }
    });
  };
  // Every way out of this function waits for the set-up first.
  struct Joiner {
    std::thread& thread;
    ~Joiner() {
      if (thread.joinable()) thread.join();
    }
  } join_setup{stitch_setup};
  // Waits for the set-up; false with its message (or its exception again)
  // when it failed.
  auto stitcher_ready = [&]() -> bool {
    if (stitch_setup.joinable()) stitch_setup.join();
    if (stitch_thrown) std::rethrow_exception(stitch_thrown);
    if (!stitch_ready) error = stitch_error;
    return stitch_ready;
  };
  int header_width = 0, header_height = 0;
  if (options.stitch && HeaderVideoSize(input, header_width, header_height)) start_setup(header_width, header_height);

  auto asset = std::make_shared<cor::MediaAsset>(input);
  if (auto err = asset->Load(cor::kNoNetworkId)) {
    error = "cannot open " + input + " as media: " + Describe(*err);
    return false;
  }
  auto videos = asset->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (videos.empty()) {
    error = input + " has no video track";
    return false;
  }
  auto track = videos.front();
  if (track->width <= 0 || track->height <= 0 || track->time_base.num <= 0 || track->time_base.den <= 0) {
    error = input + ": the video track has no usable size or time base";
    return false;
  }
  const int in_width = track->width & ~1;
  const int in_height = track->height & ~1;
  result.width = in_width;
  result.height = in_height;
  const AVRational tb = track->time_base;
  AVRational fps = track->frame_rate;
  if (fps.num <= 0 || fps.den <= 0) fps = AVRational{30, 1};

  // The first audio track is copied as it is, when MP4 can hold it.
  std::shared_ptr<cor::MediaAssetTrack> audio_track;
  auto audios = asset->GetTracksWithMediaType(AVMEDIA_TYPE_AUDIO);
  if (audios.empty()) {
    result.audio = "none in the input";
  } else if (!audios.front()->codecpar || !CarriedInMp4(audios.front()->codec_id)) {
    result.audio = std::string("dropped (") + avcodec_get_name(static_cast<AVCodecID>(audios.front()->codec_id)) +
                   " cannot be carried in MP4)";
  } else {
    audio_track = audios.front();
    result.audio = std::string("copied (") + avcodec_get_name(static_cast<AVCodecID>(audio_track->codec_id)) + ")";
  }

  // The set-up made for the track's own size (the panorama's follows it
  // unless given): one made for another size is waited for and made again.
  if (options.stitch) {
    panorama_size(in_width, result.width, result.height);
    result.stitched = true;
    if (!stitch_setup.joinable() || setup_width != in_width || setup_height != in_height) {
      if (stitch_setup.joinable()) stitch_setup.join();
      stitcher = std::make_unique<StitchStage>();
      start_setup(in_width, in_height);
    }
  }

  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  std::map<OK, cor::any> decode_settings;
  cor::SetSetting<OK::kEnableVideoHwaccel>(decode_settings, false);
  // The codec's own threads (as many as it takes; unset, a 5.7K H.264 file
  // decodes on one thread and that alone holds the road to about 16 frames a
  // second).
  cor::SetSetting<OK::kDecodeThreads>(decode_settings, 0);
  auto frames = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, decode_settings, nullptr);
  reader->AddOutput(frames);
  std::shared_ptr<cor::MediaAssetReaderOutput> audio_packets;
  if (audio_track) {
    audio_packets = std::make_shared<cor::MediaAssetReaderOutput>(audio_track);
    reader->AddOutput(audio_packets);
  }
  for (const auto& t : asset->GetTracks())
    if (t->stream_index != track->stream_index && (!audio_track || t->stream_index != audio_track->stream_index))
      reader->DiscardTrack(t->stream_index);
  if (auto err = reader->StartReading()) {
    error = "cannot start reading " + input + ": " + Describe(*err);
    return false;
  }

  // The next picture of the track as yuv420p; empty at the end.
  cor::Scaler scaler(in_width, in_height, AV_PIX_FMT_YUV420P, 0);
  int64_t decoded = 0;
  auto next_picture = [&](std::shared_ptr<AVFrame>& picture, std::string& error) -> bool {
    picture.reset();
    while (true) {
      std::shared_ptr<cor::MediaSample> sample;
      if (auto err = frames->NextSample(sample)) {
        error = "decode failed after " + std::to_string(decoded) + " frames: " + Describe(*err);
        return false;
      }
      if (!sample) return true;  // end of the track
      std::shared_ptr<AVFrame> frame = sample->GetFrame();
      if (!frame) continue;  // a discontinuity marker carries no picture
      picture = frame;
      if (frame->format != AV_PIX_FMT_YUV420P || frame->width != in_width || frame->height != in_height) {
        if (!scaler.EnsureContext(frame) || scaler.ScaleFrame(frame, picture) < 0 || !picture) {
          error = "cannot convert frame " + std::to_string(decoded) + " to yuv420p";
          return false;
        }
        picture->pts = frame->pts;
        picture->best_effort_timestamp = frame->best_effort_timestamp;
        picture->color_range = frame->color_range;
      }
      ++decoded;
      return true;
    }
  };
  std::shared_ptr<AVFrame> picture;
  if (!next_picture(picture, error)) return false;
  if (!picture) {
    error = input + ": no video frame could be decoded";
    return false;
  }

  cor::WriterSettings container;
  if (!options.tags.empty()) cor::SetSetting<IK::kMetadata>(container, options.tags);
  cor::WriterSettings video;
  cor::SetSetting<IK::kCodecID>(video, AV_CODEC_ID_H264);
  cor::SetSetting<IK::kEnableVideoHwaccel>(video, false);
  cor::SetSetting<IK::kTimebase>(video, tb);
  cor::SetSetting<IK::kVideoFramerate>(video, fps);
  cor::SetSetting<IK::kVideoPixelFormat>(video, AV_PIX_FMT_YUV420P);
  // The source's range travels with the picture.
  if (picture->color_range != AVCOL_RANGE_UNSPECIFIED)
    cor::SetSetting<IK::kVideoColorRange>(video, picture->color_range);
  cor::SetSetting<IK::kVideoWidth>(video, result.width);
  cor::SetSetting<IK::kVideoHeight>(video, result.height);
  cor::SetSetting<IK::kVideoPreset>(video, options.preset);
  if (result.stitched) {
    cor::SetSetting<IK::kSphericalProjection>(video, std::string("equirectangular"));
    cor::SetSetting<IK::kStereoType>(video, std::string("mono"));
  }

  WriteSession session;
  session.Start(std::make_unique<cor::MediaAssetWriter>(output, "mp4", container));
  auto video_input = std::make_shared<cor::MediaAssetWriterFrameInput>(video);
  session.writer()->AddInput(video_input);
  std::shared_ptr<cor::MediaAssetWriterPacketInput> audio_input;
  if (audio_track) {
    AVCodecParameters par = *audio_track->codecpar;
    par.codec_tag = 0;  // the MP4 writer picks its own
    audio_input = std::make_shared<cor::MediaAssetWriterPacketInput>(&par, audio_track->time_base);
    session.writer()->AddInput(audio_input);
  }
  std::shared_ptr<cor::MediaAssetWriterPacketInput> motion_input;
  if (!options.gyro.empty()) {
    auto par = std::shared_ptr<AVCodecParameters>(avcodec_parameters_alloc(),
                                                  [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    CHECK(par != nullptr);
    par->codec_type = AVMEDIA_TYPE_DATA;
    par->codec_tag = MKTAG('c', 'a', 'm', 'm');
    motion_input = std::make_shared<cor::MediaAssetWriterPacketInput>(par.get(), AVRational{1, 1000});
    session.writer()->AddInput(motion_input);
  }
  if (auto err = session.writer()->StartWriting()) {
    // A set-up that failed beside it (the memory both ask for) says why first.
    if (!stitcher_ready()) return false;
    error = "cannot start writing " + output + ": " + Describe(*err);
    return false;
  }
  session.MarkStarted();
  if (auto enc = video_input->encoder()) result.encoder = enc->encoder_name();
  // A set-up that failed leaves nothing at the output (the staged file goes).
  if (!stitcher_ready()) return false;

  // Audio packets and gyro records up to a time of the output (in `tb`).
  const int64_t frame_span = av_rescale_q(1, av_inv_q(fps), tb);
  int64_t first_pts = AV_NOPTS_VALUE;
  std::shared_ptr<AVPacket> pending_audio;
  bool audio_done = !audio_packets;
  auto write_audio_until = [&](int64_t until, bool all) -> bool {
    while (!audio_done) {
      if (!pending_audio) {
        std::shared_ptr<cor::MediaSample> sample;
        if (auto err = audio_packets->NextSample(sample)) {
          error = "reading the audio failed: " + Describe(*err);
          return false;
        }
        if (!sample) {
          audio_done = true;
          break;
        }
        if (!sample->GetPacket()) continue;
        pending_audio = sample->GetPacket();
      }
      const AVRational atb = audio_track->time_base;
      const int64_t shift = av_rescale_q(first_pts, tb, atb);
      const int64_t at = pending_audio->pts != AV_NOPTS_VALUE ? pending_audio->pts : pending_audio->dts;
      if (!all && at != AV_NOPTS_VALUE && av_rescale_q(at - shift, atb, tb) > until) break;
      if (pending_audio->pts != AV_NOPTS_VALUE) pending_audio->pts -= shift;
      if (pending_audio->dts != AV_NOPTS_VALUE) pending_audio->dts -= shift;
      if (auto err = audio_input->AppendPacket(pending_audio)) {
        error = "writing the audio failed: " + Describe(*err);
        return false;
      }
      pending_audio.reset();
    }
    return true;
  };
  size_t next_gyro = 0;
  int64_t last_motion_ms = -1;
  auto write_motion_until = [&](int64_t until) -> bool {
    if (!motion_input) return true;
    const int64_t until_ms = av_rescale_q(until, tb, AVRational{1, 1000});
    for (; next_gyro < options.gyro.size(); ++next_gyro) {
      const auto& s = options.gyro[next_gyro];
      const int64_t at = s.timestamp - options.gyro_time_of_first_frame_ms;
      if (at > until_ms) break;
      if (at <= last_motion_ms) continue;  // before the video, or not advancing
      // A record lasts until the next one; the last as long as the one before.
      int64_t duration = last_motion_ms >= 0 ? at - last_motion_ms : 1;
      if (next_gyro + 1 < options.gyro.size())
        duration = options.gyro[next_gyro + 1].timestamp - options.gyro_time_of_first_frame_ms - at;
      if (auto err = motion_input->AppendPacket(GyroRecord(s, at, std::max<int64_t>(duration, 1)))) {
        error = "writing the camera motion failed: " + Describe(*err);
        return false;
      }
      last_motion_ms = at;
      ++result.motion_samples;
    }
    return true;
  };

  // Decoding, stitching and encoding overlap: the decoder and the stitcher
  // each run on their own thread, up to kAhead frames ahead of the stage
  // after them; this thread encodes and writes. A stage's failure ends the
  // stages after it with its message.
  struct Staged {
    std::shared_ptr<AVFrame> picture;  // empty at the end
    bool failed = false;
    std::string error;
    // What a library threw on a stage's thread, rethrown on this one.
    std::exception_ptr thrown;
    bool ends() const { return failed || thrown || !picture; }
  };
  constexpr int kAhead = 3;
  std::shared_ptr<AVFrame> first_picture = std::move(picture);
  knife::AutoQueue<Staged> decodedFrames(kAhead, [&, first = first_picture](bool* last) mutable {
    Staged s;
    try {
      if (first) {
        s.picture = std::move(first);
        first.reset();
        return s;
      }
      const auto busy = std::chrono::steady_clock::now();
      if (!next_picture(s.picture, s.error)) s.failed = true;
      result.decode_seconds += since(busy);
    } catch (...) {
      s.thrown = std::current_exception();
    }
    *last = s.ends();
    return s;
  });
  first_picture.reset();
  int64_t stitched_frames = 0;
  knife::AutoQueue<Staged> stitchedFrames(kAhead, [&](bool* last) {
    Staged s = decodedFrames.Next();
    *last = s.ends();
    if (*last || !result.stitched) return s;
    try {
      std::shared_ptr<AVFrame> panorama;
      std::string why;
      const auto busy = std::chrono::steady_clock::now();
      const bool stitched = stitcher->Stitch(*s.picture, panorama, why);
      result.stitch_seconds += since(busy);
      if (!stitched) {
        s.failed = true;
        s.error = "stitching frame " + std::to_string(stitched_frames) + " failed: " + why;
        *last = true;
        return s;
      }
      ++stitched_frames;
      s.picture = std::move(panorama);
    } catch (...) {
      s.thrown = std::current_exception();
      *last = true;
    }
    return s;
  });
  result.setup_seconds = since(started);
  const auto frames_started = std::chrono::steady_clock::now();
  decodedFrames.StartExecutor();
  stitchedFrames.StartExecutor();

  // The frames the file shows (not the samples its edit list hides).
  const auto demuxer = asset->demuxer();
  const int64_t expected =
      demuxer ? cor::ShownFrameCount(demuxer->GetStream(static_cast<unsigned>(track->stream_index))) : 0;
  int64_t last_pts = AV_NOPTS_VALUE;
  for (;;) {
    Staged staged = stitchedFrames.Next();
    if (staged.thrown) std::rethrow_exception(staged.thrown);
    if (staged.failed) {
      error = staged.error;
      return false;
    }
    if (!staged.picture) break;
    picture = std::move(staged.picture);
    int64_t pts = picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
    if (pts == AV_NOPTS_VALUE) pts = last_pts == AV_NOPTS_VALUE ? 0 : last_pts + frame_span;
    if (first_pts == AV_NOPTS_VALUE) first_pts = pts;
    if (last_pts != AV_NOPTS_VALUE && pts <= last_pts) {
      error = "frame " + std::to_string(result.frames) + " does not advance in time";
      return false;
    }
    last_pts = pts;
    picture->pts = pts - first_pts;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    const auto busy = std::chrono::steady_clock::now();
    const auto appended = video_input->AppendSample(cor::NewMediaSampleWithFrame(picture));
    result.encode_seconds += since(busy);
    if (appended) {
      error = "encode failed at frame " + std::to_string(result.frames) + ": " + Describe(*appended);
      return false;
    }
    picture.reset();
    ++result.frames;
    if (!write_audio_until(pts - first_pts, false) || !write_motion_until(pts - first_pts)) return false;
    if (options.progress) options.progress(result.frames, std::max(expected, result.frames));
  }
  // An input that ends before its index does was cut short: not a result.
  if (expected > 0 && result.frames < expected) {
    error = "the input ended after " + std::to_string(result.frames) + " of " + std::to_string(expected) +
            " frames";
    return false;
  }
  // The stitcher's maps, plans and pools (over a gigabyte at 5.7K) are let go
  // while the encoder drains its last frames (the stitch thread is done
  // with them: it made the last item); with no thread to spare, at the end.
  std::thread release_stitcher;
  try {
    if (result.stitched) release_stitcher = std::thread([&stitcher] { stitcher.reset(); });
  } catch (const std::system_error&) {
  }
  struct Releaser {
    std::thread& thread;
    ~Releaser() {
      if (thread.joinable()) thread.join();
    }
  } join_release{release_stitcher};
  const int64_t span = last_pts - first_pts + frame_span;
  if (!write_audio_until(0, true) || !write_motion_until(span - 1)) return false;
  if (auto err = session.Finish()) {
    error = "cannot finish " + output + ": " + Describe(*err);
    return false;
  }
  result.frames_seconds = since(frames_started);
  result.duration_seconds = double(span) * tb.num / tb.den;
  return true;
}

void RemoveStaged(const std::string& output) { knife::RemoveStaleAsides(output); }

}  // namespace cor_transcode
