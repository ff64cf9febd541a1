// cor::MediaAsset: one media file or URL opened for reading. Describes every
// stream as a MediaAssetTrack and hands out packets as media samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/rational.h>
}

#include "av_toolbox/demuxer.h"
#include "av_toolbox/error.h"
#include "av_toolbox/io_source.h"
#include "av_toolbox/media_sample.h"

struct AVStream;

namespace cor {

inline constexpr const char* kMediaAssetErrorDomain = "com.corvana.duz.MediaAsset";

struct MediaAssetTrack {
  MediaAssetTrack() = default;
  ~MediaAssetTrack();
  MediaAssetTrack(const MediaAssetTrack&) = delete;
  MediaAssetTrack& operator=(const MediaAssetTrack&) = delete;

  // Copies every field from the stream (a demuxer's stream or a stand-alone
  // description); key_frame_timestamps is left to the media asset, which
  // reads its demuxer's index.
  static std::shared_ptr<MediaAssetTrack> FromStream(const AVStream* st);

  int media_type = -1;  // AVMEDIA_TYPE_*
  int stream_index = -1;
  int width = 0;
  int height = 0;
  AVRational time_base{0, 1};
  int64_t duration = 0;  // stream time base
  // Where the track's first frame is shown (stream time base; 0 when not
  // known): an edit list that starts with an empty edit, or B-frames without
  // an edit list, put it after 0.
  int64_t start_time = 0;
  int codec_id = 0;
  // The average frame rate; a demuxer's track whose frames step evenly
  // takes the rate they step by (EvenFrameRate).
  AVRational frame_rate{0, 1};
  AVRational base_rate{0, 1};   // the stream's base (real) frame rate
  std::vector<uint8_t> extradata;
  int format = -1;
  int sample_rate = 0;
  uint64_t channel_layout = 0;
  int bits_per_coded_sample = 0;
  int channels = 0;
  AVCodecParameters* codecpar = nullptr;  // owned copy
  // Degrees clockwise, a quarter turn in [0, 360): from the display matrix,
  // else the "rotate" entry, each taken as its nearest quarter turn.
  double rotation = 0.0;
  int64_t nb_frames = 0;
  bool has_spherical = false;
  int spherical_projection = 0;
  bool has_stereo3d = false;
  int stereo3d_type = 0;
  std::vector<int64_t> key_frame_timestamps;  // video tracks: index key frames
};

// Where the track's last frame ends, in its time base: its start and its
// duration (what its edit list shows).
int64_t TrackEnd(const MediaAssetTrack& track);

class MediaAsset {
 public:
  explicit MediaAsset(const std::string& url, int64_t scan_limit = 0);
  ~MediaAsset();

  std::string GetUrl() const { return url_; }
  void SetReadBufferOptions(int buffer_size, int reserve, const BufferIOListener& listener);
  void SetBufferEventListener(const BufferIOListener& listener);
  void SetFastParse(bool fast);
  void SetEnableMjpegDemuxer(bool enable);

  std::shared_ptr<Error> Load(int64_t network_id);
  const std::vector<std::shared_ptr<MediaAssetTrack>>& GetTracks() const { return tracks_; }
  std::vector<std::shared_ptr<MediaAssetTrack>> GetTracksWithMediaType(int media_type) const;
  std::shared_ptr<Error> ReadPacket(std::shared_ptr<MediaSample>& sample);
  std::shared_ptr<Error> Seek(int stream_index, int64_t timestamp, int flags);
  // The stream has handed out its last packet while others go on.
  bool StreamEnded(int stream_index);
  std::map<std::string, std::string> GetMetadata();
  void Flush();
  int64_t GetBitRate();
  void ReleaseBuffer(int value);
  // Any thread: fails a later Load, interrupts a running one or the reads.
  void CancelLoading();

  std::shared_ptr<Demuxer> demuxer() const { return demuxer_; }

 private:
  void OnBufferEvent(BufferIOCBType type, int value, const cor::any& data);

  std::string url_;
  int64_t scan_limit_;
  std::vector<std::shared_ptr<MediaAssetTrack>> tracks_;
  std::shared_ptr<Demuxer> demuxer_;
  std::mutex mutex_;
  std::atomic<bool> cancelled_{false};  // also read by the read-ahead thread
  bool read_buffer_options_set_ = false;
  int buffer_size_ = 0;
  int reserve_ = 0;
  std::mutex listener_mutex_;
  BufferIOListener listener_;
  bool fast_parse_set_ = false;
  bool fast_parse_ = false;
  bool mjpeg_set_ = false;
  bool mjpeg_ = false;
};

}  // namespace cor
