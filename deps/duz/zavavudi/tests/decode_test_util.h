// Helpers of the decode tests: log capture, frame digests in the layout of
// `ffmpeg -f framemd5`, small fixtures of the decode area and the pull
// reader set-up.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "av_toolbox/media_asset.h"
#include "editor2/reader/MediaAssetReader.h"
#include "editor2/reader/MediaAssetReaderOutput.h"
#include "media_fixtures.h"

namespace zvtest {

struct DecodeFiles {
  std::string mjpeg_avi;     // 96x64 motion JPEG, yuvj420p, 12 images
  std::string mjpeg422_avi;  // 96x64 motion JPEG, yuvj422p, 12 images
  std::string h264_gop;      // 64x48 H.264 at 10 fps, 12 s, key frame every 2 s, no B-frames, AAC audio
  std::string h264_ref1;     // H.264, one reference frame, no B-frames
  std::string h264_ref4;     // H.264, four reference frames, B-frames
  std::string hevc_nob;      // HEVC without B-frames
  std::string audio_only;    // AAC in MP4
};
const DecodeFiles& DecodeMedia();

// Standard output and error written while f runs.
std::string CaptureLog(const std::function<void()>& f);
size_t CountOf(const std::string& text, const std::string& needle);

// MD5 of the frame's planes packed without padding, as framemd5 writes it.
std::string FrameMd5Hex(const AVFrame* frame);

// A loaded asset, a reader over it and one frame output on its first track
// of the media type.
struct ReaderRig {
  std::shared_ptr<cor::MediaAsset> asset;
  std::shared_ptr<cor::MediaAssetReader> reader;
  std::shared_ptr<cor::MediaAssetReaderFrameOutput> output;
  std::shared_ptr<cor::MediaAssetTrack> track;
};
ReaderRig MakeReaderRig(const std::string& url, int media_type,
                        std::map<cor::OutputSettingKey, cor::any> settings = {});

// Every decoded frame of the output, in order, until the end of stream.
std::vector<std::shared_ptr<AVFrame>> DrainFrames(cor::MediaAssetReaderFrameOutput& output);

}  // namespace zvtest
