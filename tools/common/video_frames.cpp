/*
 * Open links an asset, a reader and a frame output into one chain and starts it, and Next then
 * pulls one decoded picture per call from the end of that chain. Next uses the output that Open
 * creates, so a successful Open has to come first. Framework errors become text through Describe
 * and go back in the caller's string.
 */
#include "common/video_frames.h"

#include <map>
#include <sstream>

#include "av_toolbox/media_asset.h"
#include "av_toolbox/media_sample.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"

namespace cor_tools {

namespace {

std::string Describe(const cor::Error& e) {
  std::ostringstream os;
  os << e;
  return os.str();
}

}  // namespace

VideoFrames::VideoFrames() = default;
VideoFrames::~VideoFrames() = default;

bool VideoFrames::Open(const std::string& path, std::string& error) {
  asset_ = std::make_shared<cor::MediaAsset>(path);
  if (auto err = asset_->Load(cor::kNoNetworkId)) {
    error = "cannot open " + path + " as media: " + Describe(*err);
    return false;
  }
  auto videos = asset_->GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  if (videos.empty()) {
    error = path + " has no video track";
    return false;
  }
  reader_ = std::make_shared<cor::MediaAssetReader>(asset_);
  std::map<cor::OutputSettingKey, cor::any> settings;
  cor::SetSetting<cor::OutputSettingKey::kEnableVideoHwaccel>(settings, false);
  frames_ = std::make_shared<cor::MediaAssetReaderFrameOutput>(videos.front(), settings, nullptr);
  reader_->AddOutput(frames_);
  // No output takes the other streams, further video tracks included, so they are dropped before
  // reading starts.
  for (const auto& t : asset_->GetTracks())
    if (t->stream_index != videos.front()->stream_index) reader_->DiscardTrack(t->stream_index);
  if (auto err = reader_->StartReading()) {
    error = "cannot start reading " + path + ": " + Describe(*err);
    return false;
  }
  return true;
}

bool VideoFrames::Next(std::shared_ptr<AVFrame>& frame, std::string& error) {
  // Cleared first, so neither an error nor the end of the track leaves the previous picture with
  // the caller.
  frame.reset();
  while (true) {
    std::shared_ptr<cor::MediaSample> sample;
    if (auto err = frames_->NextSample(sample)) {
      error = "decode failed after " + std::to_string(decoded_) + " frames: " + Describe(*err);
      return false;
    }
    if (!sample) return true;  // the end of the track
    frame = sample->GetFrame();
    if (!frame) continue;  // a discontinuity marker carries no picture
    // Markers are skipped before this point, so a failure after three pictures reads "after 3
    // frames".
    ++decoded_;
    return true;
  }
}

}  // namespace cor_tools
