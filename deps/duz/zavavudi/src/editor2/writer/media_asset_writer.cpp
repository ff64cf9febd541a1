/*
 * Writes encoded media to a container through a shared muxer. The writer creates the muxer and
 * applies container settings, StartWriting lets each input add its stream and then opens the
 * output, and FinishWriting or DiscardWriting ends it. A frame input encodes samples before
 * handing packets to the muxer, while a packet input passes on packets that are already encoded.
 * Inputs must be added before StartWriting, because that is where they get the muxer they append
 * to.
 */
#include "editor2/writer/media_asset_writer.h"

#include <cerrno>
#include <sstream>

extern "C" {
#include <libavutil/opt.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "llog/llog.h"

namespace cor {
namespace {

std::string KeyName(InputSettingKey key) {
  std::ostringstream os;
  os << key;
  return os.str();
}

// kMetadata: every pair into `dict`, replacing existing keys.
void SetMetadataPairs(AVDictionary** dict, const any& value) {
  auto pairs = SettingCast<InputSettingKey::kMetadata>(value);
  for (const auto& [k, v] : pairs) {
    LLOG(INFO) << "set metadata: " << k << "=" << v;
    av_dict_set(dict, k.c_str(), v.c_str(), 0);
  }
}

}  // namespace

MediaAssetWriter::MediaAssetWriter(const std::string& url, const std::string& container_type,
                                   const WriterSettings& settings)
    : url_(url), settings_(settings) {
  std::string type = container_type;
  // The length check keeps size - 3 from wrapping around. A url ending in "mov" or "MOV" overrides
  // the requested type, so "clip.mov" with "mp4" is still written as mov.
  if (url.size() > 2) {
    const std::string tail = url.substr(url.size() - 3);
    if (tail == "mov" || tail == "MOV") {
      LLOG(WARNING) << "incorrect outputFileType " << container_type << ", url " << url
                    << ", mov container should alloc with 'mov' format. ";
      type = "mov";
    }
  }
  muxer_ = std::make_shared<Muxer>(NewOutputAVFormatContext(type, url));
  // Settings are applied after the muxer exists, because ParseSetting writes straight into its
  // format context.
  for (const auto& [key, value] : settings_) ParseSetting(key, value);
}

MediaAssetWriter::~MediaAssetWriter() {
  // StartWriting clears this flag and only FinishWriting or DiscardWriting sets it again, so one
  // of them must run before a started writer is destroyed, even after an append has failed.
  CHECK_MSG(writingFinished_, "You must FinishWriting if you have started writing.");
  muxer_.reset();
  inputs_.clear();
  settings_.clear();
}

void MediaAssetWriter::ParseSetting(InputSettingKey key, const any& value) {
  AVFormatContext* ctx = muxer_->context().get();
  switch (key) {
    case InputSettingKey::kMetadata:
      SetMetadataPairs(&ctx->metadata, value);
      break;
    case InputSettingKey::kOutputFragmentedMp4: {
      const bool on = SettingCast<InputSettingKey::kOutputFragmentedMp4>(value);
      const std::string name = ctx->oformat ? ctx->oformat->name : "unknown";
      // Fragmenting is applied only when the chosen format is named "mp4"; for others, such as
      // mov, the request is skipped without an error. With frag_custom the muxer cuts a fragment
      // when told to, which is what AppendSample does through FlushFragment.
      if (on && name == "mp4") {
        // The flags live in this context only; FFmpeg's shared "mp4" format
        // description is never written.
        av_opt_set(ctx->priv_data, "movflags", "frag_custom+empty_moov", 0);
        muxer_->set_fragmented(true);
        LLOG(INFO) << "output fragmented mp4: " << "yes";
      }
      break;
    }
    case InputSettingKey::kProresPreferApple:
      muxer_->set_apple_spec();
      LLOG(VERBOSE) << "WriteInput set_apple_spec ";
      break;
    default:
      LLOG(WARNING) << "invalid key: " << KeyName(key);
      break;
  }
}

void MediaAssetWriter::AddInput(const std::shared_ptr<AbstractMediaAssetWriterInput>& input) {
  inputs_.push_back(input);
}

// Each input creates its stream in Init, so all of them are initialized before the muxer is
// opened. The first failure stops the start and leaves writingFinished_ as it was.
std::shared_ptr<Error> MediaAssetWriter::StartWriting() {
  for (const auto& input : inputs_) {
    if (auto err = input->Init(muxer_)) return err;
  }
  int ret = muxer_->Open(nullptr);
  // The destination is named with its cause: the user's folder is what fails.
  if (ret != 0) return MakeError(ret, kAVMediaErrorDomain, "cannot write " + url_ + ": " + AVErrorToString(ret));
  writingFinished_ = false;
  return nullptr;
}

// Tells failures of the output location, such as a missing folder, denied access or a full disk,
// from other errors. FFmpeg reports system errors as negated errno values, so the codes are
// compared through AVERROR, and only within the media error domain.
bool IsDestinationError(const Error& error) {
  if (error.domain == nullptr || std::string(error.domain) != kAVMediaErrorDomain) return false;
  for (int code : {ENOENT, ENOTDIR, EISDIR, EACCES, EPERM, EROFS, ENOSPC, EDQUOT, ENAMETOOLONG})
    if (error.code == AVERROR(code)) return true;
  return false;
}

std::shared_ptr<Error> MediaAssetWriter::FinishWriting() {
  std::shared_ptr<Error> result;
  // Inputs are finished first because flushing still writes packets into the muxer. A failure does
  // not stop the loop, so the others are flushed and the muxer is closed anyway. The last error
  // wins, and one from Close replaces those of the inputs.
  for (const auto& input : inputs_) {
    if (auto err = input->Finish()) result = err;
  }
  int ret = muxer_->Close();
  if (ret != 0) result = MakeAVError(ret, "");
  writingFinished_ = true;
  return result;
}

std::shared_ptr<Error> MediaAssetWriter::DiscardWriting() {
  // Flush errors are ignored because the output is being thrown away; only a failure to discard is
  // reported.
  for (const auto& input : inputs_) input->Finish();
  std::shared_ptr<Error> result;
  if (int ret = muxer_->Discard(); ret != 0) result = MakeAVError(ret, "discard");
  writingFinished_ = true;
  return result;
}

void MediaAssetWriter::SetNetworkId(int64_t id) { muxer_->set_network_id(id); }

MediaAssetWriterFrameInput::MediaAssetWriterFrameInput(const WriterSettings& settings)
    : inputSettings_(settings) {
  auto itr = inputSettings_.find(InputSettingKey::kTimebase);
  // The time base is mandatory because the muxer is given it with each packet to interpret the
  // timestamps.
  CHECK_MSG(itr != inputSettings_.end(), "MediaAssetWriterFrameInput: timebase must be set in setting.");
  timeBase_ = SettingCast<InputSettingKey::kTimebase>(itr->second);
  encoder_ = std::make_shared<FFmpegEncoder>();
}

std::shared_ptr<Error> MediaAssetWriterFrameInput::Init(const std::shared_ptr<Muxer>& muxer) {
  muxer_ = muxer;
  // The encoder is opened before its parameters are copied to the stream, since opening it settles
  // them. Settings come after NewStream because ParseSetting writes to stream_.
  if (auto err = encoder_->Open(inputSettings_)) return err;
  stream_ = muxer_->NewStream();
  if (!stream_) return MakeError(-1, "com.corvana.duz.MediaAssetWriterFrameInput", "new stream failed");
  int ret = avcodec_parameters_from_context(stream_->codecpar, encoder_->GetCodecContext().get());
  if (ret < 0) return MakeAVError(ret, "parameters from context");
  streamIndex_ = stream_->index;
  LLOG(VERBOSE) << "timebase: " << timeBase_.num << "/" << timeBase_.den;
  for (const auto& [key, value] : inputSettings_) ParseSetting(key, value);
  const bool video = stream_->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  // The projection and the stereo type arrive as separate settings, so they are combined only
  // after the loop, and only if both were given.
  if (video && !sphericalProjection_.empty() && !stereoType_.empty())
    muxer_->set_panorama_video_metadata(stream_, sphericalProjection_, stereoType_);
  // Only video inputs cut fragments, so an audio input does not add cuts of its own; 0 turns
  // cutting off. The default of 90 frames is three seconds at 30 frames per second.
  if (!video || !muxer_->fragmented()) {
    framesPerFragment_ = 0;
  } else if (framesEveryFragmentSetting_ > 0) {
    framesPerFragment_ = framesEveryFragmentSetting_;
  } else {
    framesPerFragment_ = 90;
    LLOG(INFO) << "use default fragment size: " << 90 << " video frames";
  }
  return nullptr;
}

void MediaAssetWriterFrameInput::ParseSetting(InputSettingKey key, const any& value) {
  switch (key) {
    case InputSettingKey::kOutStreamTimebase: {
      auto tb = SettingCast<InputSettingKey::kOutStreamTimebase>(value);
      stream_->time_base = tb;
      LLOG(VERBOSE) << "WriterInput set output timebase(in format info):" << tb.num << "/" << tb.den;
      break;
    }
    case InputSettingKey::kVideoFramerate: {
      auto fr = SettingCast<InputSettingKey::kVideoFramerate>(value);
      stream_->avg_frame_rate = fr;
      LLOG(VERBOSE) << "WriterInput set framerate:" << fr.num << "/" << fr.den;
      break;
    }
    case InputSettingKey::kSphericalProjection:
      sphericalProjection_ = SettingCast<InputSettingKey::kSphericalProjection>(value);
      LLOG(VERBOSE) << "WriteInput set spherical projection: " << sphericalProjection_;
      break;
    case InputSettingKey::kStereoType:
      stereoType_ = SettingCast<InputSettingKey::kStereoType>(value);
      LLOG(VERBOSE) << "WriteInput set stereo 3d: " << stereoType_;
      break;
    case InputSettingKey::kFramesEveryFragment:
      framesEveryFragmentSetting_ = SettingCast<InputSettingKey::kFramesEveryFragment>(value);
      LLOG(VERBOSE) << "WriteInput set frames every fragment: " << framesEveryFragmentSetting_;
      break;
    case InputSettingKey::kMetadata:
      SetMetadataPairs(&stream_->metadata, value);
      break;
    case InputSettingKey::kProresPreferApple:
      muxer_->set_apple_spec();
      LLOG(VERBOSE) << "WriteInput set_apple_spec ";
      break;
    default:
      // The same settings also configure the encoder, so keys that mean nothing to the stream are
      // expected here and are not an error.
      LLOG(INFO) << "MediaAssetWriterFrameInput ignore unsuported setting: " << KeyName(key);
      break;
  }
}

// Stops at the first failed write; the packets after it are not written.
std::shared_ptr<Error> MediaAssetWriterFrameInput::WritePackets(
    std::vector<std::shared_ptr<AVPacket>>& packets) {
  for (const auto& pkt : packets) {
    pkt->stream_index = streamIndex_;
    int ret = muxer_->WritePacket(pkt, timeBase_);
    if (ret != 0) return MakeAVError(ret, "");
  }
  return nullptr;
}

std::shared_ptr<Error> MediaAssetWriterFrameInput::AppendSample(const std::shared_ptr<MediaSample>& sample) {
  if (!muxer_ || !sample || !sample->GetFrame())
    return MakeError(-1, "com.corvana.duz.MediaAssetWriterFrameInput", "no frame to append");
  if (framesPerFragment_ > 0) {
    const int64_t before = appendedFrames_++;
    // The fragment is closed before the frame that starts the next one. With 90 frames per
    // fragment, frames 0 to 89 pass, and the flush comes as frames 90, 180 and so on arrive. The
    // test for before > 0 avoids a flush ahead of the first frame, since 0 % 90 is also 0.
    if (before > 0 && before % framesPerFragment_ == 0) {
      int ret = muxer_->FlushFragment();
      if (ret < 0) return MakeAVError(ret, "MediaAssetWriterInput write new fragment");
    }
  }
  std::vector<std::shared_ptr<AVPacket>> packets;
  if (auto err = encoder_->EncodeFrame(sample->GetFrame(), packets)) return err;
  return WritePackets(packets);
}

std::shared_ptr<Error> MediaAssetWriterFrameInput::Finish() {
  // Without a muxer Init never ran, so there is nothing to flush.
  if (!muxer_) return nullptr;
  std::vector<std::shared_ptr<AVPacket>> packets;
  if (auto err = encoder_->Flush(packets)) {
    // The end of stream already reached: nothing is left to write.
    if (err->code == AVERROR_EOF) return nullptr;
    // Any other failure lost the encoder's last packets: that is an error.
    LLOG(ERROR) << "encoder flush failed: " << *err;
    return err;
  }
  return WritePackets(packets);
}

MediaAssetWriterPacketInput::MediaAssetWriterPacketInput(const AVCodecParameters* parameters,
                                                         AVRational time_base)
    : timeBase_(time_base) {
  // The parameters are deep-copied, so the caller may free its own right after construction. A
  // null argument leaves the allocated defaults.
  parameters_ = avcodec_parameters_alloc();
  CHECK(parameters_ != nullptr);
  if (parameters) CHECK(avcodec_parameters_copy(parameters_, parameters) >= 0);
}

MediaAssetWriterPacketInput::~MediaAssetWriterPacketInput() { avcodec_parameters_free(&parameters_); }

std::shared_ptr<Error> MediaAssetWriterPacketInput::Init(const std::shared_ptr<Muxer>& muxer) {
  muxer_ = muxer;
  auto stream = muxer_->NewStream();
  if (!stream) return MakeError(-1, "com.corvana.duz.MediaAssetWriterPacketInput", "new stream failed");
  int ret = avcodec_parameters_copy(stream->codecpar, parameters_);
  if (ret < 0) return MakeAVError(ret, "parameters copy");
  stream->time_base = timeBase_;
  streamIndex_ = stream->index;
  return nullptr;
}

std::shared_ptr<Error> MediaAssetWriterPacketInput::AppendPacket(const std::shared_ptr<AVPacket>& packet) {
  if (!muxer_ || !packet)
    return MakeError(-1, "com.corvana.duz.MediaAssetWriterPacketInput", "no packet to append");
  // This changes the caller's packet, whose previous stream index is lost.
  packet->stream_index = streamIndex_;
  int ret = muxer_->WritePacket(packet, timeBase_);
  if (ret != 0) return MakeAVError(ret, "");
  return nullptr;
}

}  // namespace cor
