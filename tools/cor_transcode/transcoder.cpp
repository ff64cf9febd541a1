#include "transcoder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <system_error>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/media_asset.h"
#include "av_toolbox/scaler.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "editor2/writer/media_asset_writer.h"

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

// Where the writer puts the file before it replaces the output: beside it,
// so the final rename stays on one file system.
std::string StagingPath(const std::string& output) {
  fs::path p(output);
  fs::path name = "." + p.filename().string() + ".transcoding.mp4";
  return (p.parent_path() / name).string();
}

void RemoveQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// A started writer must be finished before it goes away; on a failure the
// staged file is dropped so the output path is left alone.
class WriteSession {
 public:
  explicit WriteSession(std::string staging) : staging_(std::move(staging)) {}
  ~WriteSession() { Abandon(); }

  cor::MediaAssetWriter* writer() const { return writer_.get(); }
  void Start(std::unique_ptr<cor::MediaAssetWriter> w) { writer_ = std::move(w); }
  void MarkStarted() { started_ = true; }

  std::shared_ptr<cor::Error> Finish() {
    started_ = false;
    return writer_->FinishWriting();
  }

  void Abandon() {
    if (writer_ && started_) writer_->FinishWriting();
    started_ = false;
    writer_.reset();
    RemoveQuietly(staging_);
  }

 private:
  std::string staging_;
  std::unique_ptr<cor::MediaAssetWriter> writer_;
  bool started_ = false;
};

}  // namespace

bool Transcode(const std::string& input, const std::string& output, const TranscodeOptions& options,
               TranscodeResult& result, std::string& error) {
  result = TranscodeResult{};
  std::error_code ec;
  if (!fs::is_regular_file(input, ec)) {
    error = "cannot open input " + input + ": no such file";
    return false;
  }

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
  result.width = track->width & ~1;
  result.height = track->height & ~1;
  const AVRational tb = track->time_base;
  AVRational fps = track->frame_rate;
  if (fps.num <= 0 || fps.den <= 0) fps = AVRational{30, 1};

  auto reader = std::make_shared<cor::MediaAssetReader>(asset);
  std::map<OK, cor::any> decode_settings;
  decode_settings[OK::kEnableVideoHwaccel] = false;
  auto frames = std::make_shared<cor::MediaAssetReaderFrameOutput>(track, decode_settings, nullptr);
  reader->AddOutput(frames);
  for (const auto& t : asset->GetTracks())
    if (t->stream_index != track->stream_index) reader->DiscardTrack(t->stream_index);
  if (auto err = reader->StartReading()) {
    error = "cannot start reading " + input + ": " + Describe(*err);
    return false;
  }

  const std::string staging = StagingPath(output);
  cor::WriterSettings container;
  if (!options.tags.empty()) container[IK::kMetadata] = options.tags;
  cor::WriterSettings video;
  video[IK::kCodecID] = AV_CODEC_ID_H264;
  video[IK::kEnableVideoHwaccel] = false;
  video[IK::kTimebase] = tb;
  video[IK::kVideoFramerate] = fps;
  video[IK::kVideoPixelFormat] = AV_PIX_FMT_YUV420P;
  video[IK::kVideoWidth] = result.width;
  video[IK::kVideoHeight] = result.height;
  video[IK::kVideoPreset] = options.preset;
  video[IK::kSphericalProjection] = std::string("equirectangular");
  video[IK::kStereoType] = std::string("mono");

  WriteSession session(staging);
  session.Start(std::make_unique<cor::MediaAssetWriter>(staging, "mp4", container));
  auto input_stream = std::make_shared<cor::MediaAssetWriterFrameInput>(video);
  session.writer()->AddInput(input_stream);
  if (auto err = session.writer()->StartWriting()) {
    error = "cannot start writing " + output + ": " + Describe(*err);
    return false;
  }
  session.MarkStarted();
  if (auto enc = input_stream->encoder()) result.encoder = enc->encoder_name();

  cor::Scaler scaler(result.width, result.height, AV_PIX_FMT_YUV420P, 0);
  const int64_t expected = track->nb_frames;
  int64_t first_pts = AV_NOPTS_VALUE;
  int64_t last_pts = AV_NOPTS_VALUE;
  while (true) {
    std::shared_ptr<cor::MediaSample> sample;
    if (auto err = frames->NextSample(sample)) {
      error = "decode failed after " + std::to_string(result.frames) + " frames: " + Describe(*err);
      return false;
    }
    if (!sample) break;  // end of the track
    std::shared_ptr<AVFrame> frame = sample->GetFrame();
    if (!frame) continue;  // a discontinuity marker carries no picture
    int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    if (pts == AV_NOPTS_VALUE)
      pts = last_pts == AV_NOPTS_VALUE ? 0 : last_pts + av_rescale_q(1, av_inv_q(fps), tb);
    if (first_pts == AV_NOPTS_VALUE) first_pts = pts;
    if (last_pts != AV_NOPTS_VALUE && pts <= last_pts) {
      error = "frame " + std::to_string(result.frames) + " does not advance in time";
      return false;
    }
    last_pts = pts;

    std::shared_ptr<AVFrame> picture = frame;
    if (frame->format != AV_PIX_FMT_YUV420P || frame->width != result.width || frame->height != result.height) {
      if (!scaler.EnsureContext(frame) || scaler.ScaleFrame(frame, picture) < 0 || !picture) {
        error = "cannot convert frame " + std::to_string(result.frames) + " to yuv420p";
        return false;
      }
    }
    picture->pts = pts - first_pts;
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    if (auto err = input_stream->AppendSample(cor::NewMediaSampleWithFrame(picture))) {
      error = "encode failed at frame " + std::to_string(result.frames) + ": " + Describe(*err);
      return false;
    }
    ++result.frames;
    if (options.progress) options.progress(result.frames, std::max(expected, result.frames));
  }
  if (result.frames == 0) {
    error = input + ": no video frame could be decoded";
    return false;
  }
  if (auto err = session.Finish()) {
    error = "cannot finish " + output + ": " + Describe(*err);
    return false;
  }
  fs::rename(staging, output, ec);
  if (ec) {
    error = "cannot move the result to " + output + ": " + ec.message();
    return false;
  }
  const int64_t span = last_pts - first_pts + av_rescale_q(1, av_inv_q(fps), tb);
  result.duration_seconds = double(span) * tb.num / tb.den;
  return true;
}

}  // namespace cor_transcode
