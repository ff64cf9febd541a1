/*
 * Reads a container's description through FFmpeg without decoding a picture. The stream's
 * parameters give codec, size and rate, and the demuxer's index gives each coded frame's size and
 * key flag. Those frames also feed a fallback data rate, and their count decides between the video
 * and photo wording.
 */
#include "clip_analysis.h"

#include <charconv>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace corimport {

bool AnalyseFile(const std::string& path, FileAnalysis& out) {
  out = FileAnalysis();
  AVFormatContext* format = nullptr;
  // A failed open frees the context itself, so there is nothing to close on this return.
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) return false;
  bool ok = false;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) {
      AVStream* stream = format->streams[index];
      const AVCodecParameters* codec = stream->codecpar;
      if (codec->codec_id == AV_CODEC_ID_H264)
        out.codec = "H.264";
      else if (codec->codec_id == AV_CODEC_ID_HEVC)
        out.codec = "HEVC";
      else if (codec->codec_id == AV_CODEC_ID_MJPEG)
        out.codec = "JPEG";
      else
        out.codec = avcodec_get_name(codec->codec_id);
      out.width = codec->width;
      out.height = codec->height;
      if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        out.frameRate = av_q2d(stream->avg_frame_rate);
      // An empty index is not a failure: the call still succeeds with no frames, so callers must
      // check for that.
      const int entries = avformat_index_get_entries_count(stream);
      int64_t bytes = 0;
      for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (!entry) break;
        out.frames.push_back(CodedFrame{static_cast<uint32_t>(entry->size), (entry->flags & AVINDEX_KEYFRAME) != 0});
        bytes += entry->size;
      }
      // 300 frames at 30 fps last 10 seconds, so 15,000,000 indexed bytes give 12,000,000 bits a
      // second. Without a frame rate the fallback is 0.
      const double seconds = out.frameRate > 0.0 ? static_cast<double>(out.frames.size()) / out.frameRate : 0.0;
      out.bitRate = codec->bit_rate > 0 ? codec->bit_rate
                                        : (seconds > 0.0 ? static_cast<int64_t>(static_cast<double>(bytes) * 8 / seconds) : 0);
      ok = true;
    }
  }
  avformat_close_input(&format);
  return ok;
}

namespace {

// A number with `decimals` places, whatever the process's locale.
std::string Fixed(double value, int decimals) {
  char text[32];
  // to_chars writes no terminator, so the returned end pointer sets the string's length.
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return std::string(text, result.ptr);
}

}  // namespace

std::string AnalysisText(const FileAnalysis& a) {
  std::string text = a.codec + (a.frames.size() > 1 ? " camera video, " : " camera photo, ") +
                     std::to_string(a.width) + " x " + std::to_string(a.height);
  if (a.frames.size() > 1)
    text += ", " + Fixed(a.frameRate, 2) + " fps, " + Fixed(static_cast<double>(a.bitRate) / 1e6, 1) + " Mbit/s";
  return text;
}

}  // namespace corimport
