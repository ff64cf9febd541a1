// cor::Muxer: one FFmpeg output context and every write into it (streams,
// output, header, packets, fragment cuts, trailer, close), the 360-degree
// description of a video stream, the spatial-audio mark of an audio stream and
// the QuickTime compatibility mode. MP4 and MOV outputs of every kind (local
// file, URL, caller's byte sink) get the boxes FFmpeg does not write on their
// way out; local files are written aside and moved into place when complete.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/io_source.h"

namespace knife {
class AsideFile;
}

namespace cor {
namespace mp4 {
class BoxOutput;
}

class Muxer {
 public:
  explicit Muxer(const std::shared_ptr<AVFormatContext>& ctx);
  ~Muxer();
  Muxer(const Muxer&) = delete;
  Muxer& operator=(const Muxer&) = delete;

  std::shared_ptr<AVStream> NewStream();
  // Throws std::out_of_range outside the list.
  std::shared_ptr<AVStream> GetStream(int index) const;
  std::shared_ptr<AVStream> FindStream(AVMediaType type) const;

  int Open(const std::shared_ptr<IOSource>& source);
  int WritePacket(const std::shared_ptr<AVPacket>& packet, AVRational time_base);
  int FlushFragment();
  int Close();
  // Ends the output without completing it: no trailer, the local file
  // written beside the destination is removed and the destination is left as
  // it was. The status of closing the output, else 0.
  int Discard();

  void set_panorama_video_metadata(const std::shared_ptr<AVStream>& st, const std::string& spherical,
                                   const std::string& stereo);
  int set_spatial_audio(const std::shared_ptr<AVStream>& st);
  void set_apple_spec();
  void set_network_id(int64_t id);
  int SetMetadata(const std::string& key, const std::string& value);
  void Interrupt();

  // The output context (format, flags, private options, metadata); empty after Close.
  std::shared_ptr<AVFormatContext> context() const { return ctx_; }
  bool fragmented() const { return fragmented_; }
  void set_fragmented(bool on) { fragmented_ = on; }
  bool apple_mode() const { return apple_; }
  bool opened() const { return opened_; }

 private:
  int flush_audio_cache_q(bool force);
  int CloseOutput();

  std::vector<std::shared_ptr<AVStream>> streams_;
  std::mutex mutex_;
  bool interrupted_ = false;
  std::shared_ptr<AVFormatContext> ctx_;
  std::shared_ptr<IOSource> source_;
  bool opened_ = false;
  bool fragmented_ = false;
  bool apple_ = false;
  std::vector<std::shared_ptr<AVPacket>> audioCache_;
  int64_t networkId_ = -2147483648LL;
  std::unique_ptr<knife::AsideFile> aside_;  // where a local file is written until Close
  std::vector<int> cammStreams_;
  AVIOContext* destPb_ = nullptr;  // the file or URL behind the box layer
  std::unique_ptr<mp4::BoxOutput> boxes_;
};

std::shared_ptr<AVFormatContext> NewOutputAVFormatContext(const std::string& format,
                                                          const std::string& url);

// Stand-alone stream descriptions (not attached to any context).
std::shared_ptr<AVStream> NewVideoStreamDescription(int width, int height, AVRational frame_rate,
                                                    AVRational time_base, AVCodecID codec_id,
                                                    int pix_fmt);
std::shared_ptr<AVStream> NewVideoStreamDescription(int width, int height, AVRational frame_rate,
                                                    AVRational time_base, AVCodecID codec_id,
                                                    int pix_fmt, const uint8_t* extradata,
                                                    int length);
std::shared_ptr<AVStream> NewAudioStreamDescription(int sample_fmt, uint64_t channel_layout,
                                                    int channels, int sample_rate,
                                                    const uint8_t* extradata, int length,
                                                    AVRational time_base);

}  // namespace cor
