// cor::MjpegDemuxer: IDemuxer for plain sequences of JPEG images. FFmpeg only
// probes the single stream; a scan with FFmpeg's MJPEG parser builds a frame
// index (offset, size), and packets are read at the indexed offsets with
// timestamps at 30 frames per second and frame-accurate seeks.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "av_toolbox/i_demuxer.h"

namespace cor {

// FFmpeg parser context plus the decoder context it needs.
class CodecParser {
 public:
  explicit CodecParser(int codec_id);
  ~CodecParser();
  CodecParser(const CodecParser&) = delete;
  CodecParser& operator=(const CodecParser&) = delete;

  bool IsValid() const { return parser_ != nullptr && codec_ctx_ != nullptr; }
  // Feeds the data (size 0 flushes) and appends one packet per complete frame,
  // its pos = the frame's offset in all bytes fed. 0 or the parser's error.
  // `data` must be followed by AV_INPUT_BUFFER_PADDING_SIZE readable bytes.
  int Parse(const uint8_t* data, int size, std::vector<std::shared_ptr<AVPacket>>& packets);
  // Number of complete frames in `data` (fed from position 0), or an error.
  int CountFrames(const uint8_t* data, int size);

 private:
  int Feed(const uint8_t* data, int size, std::vector<std::shared_ptr<AVPacket>>* packets,
           int* frames);

  AVCodecParserContext* parser_ = nullptr;
  AVCodecContext* codec_ctx_ = nullptr;
  int64_t fed_ = 0;
};

class MjpegDemuxer : public IDemuxer {
 public:
  struct IndexEntry {
    int64_t offset;
    int32_t size;
  };

  MjpegDemuxer(const std::string& url, int64_t scan_limit, int64_t network_id);
  ~MjpegDemuxer() override;

  int Open(const std::map<std::string, std::string>* options,
           const std::shared_ptr<IOSource>& source) override;
  std::string GetUrl() override { return url_; }
  void SetReadBufferOptions(int buffer_size, int reserve,
                            const BufferIOListener& listener) override;
  void ReleaseBuffer(int value) override;
  void SetFastParse(bool fast) override { fast_parse_ = fast; }
  AVFormatContext* GetFormatContext() override { return ctx_; }
  AVStream* GetVideoStream() override;
  AVStream* GetAudioStream() override { return nullptr; }
  AVStream* GetDataStream() override { return nullptr; }
  bool GetMetadata(const std::string& key, std::string* value) override;
  std::map<std::string, std::string> GetAllMetadata() override;
  AVStream* GetStream(unsigned index) override { return index == 0 ? GetVideoStream() : nullptr; }
  AVStream* GetBestStream(int media_type) override {
    return media_type == AVMEDIA_TYPE_VIDEO ? GetVideoStream() : nullptr;
  }
  int64_t GetVideoDuration() override;
  int64_t GetAudioDuration() override { return -1; }
  int64_t GetDuration() override { return GetVideoDuration(); }
  int64_t GetBitRate() override { return ctx_ ? ctx_->bit_rate : 0; }
  int GetVideoStreamIndex() override { return 0; }
  int GetAudioStreamIndex() override { return AVERROR_STREAM_NOT_FOUND; }
  int GetSubtitleStreamIndex() override { return AVERROR_STREAM_NOT_FOUND; }
  int GetDataStreamIndex() override { return AVERROR_STREAM_NOT_FOUND; }
  bool HasSphericalInfo() override { return false; }
  bool HasStereo3DInfo() override { return false; }
  bool GetSphericalProjection(int*) override { return false; }
  bool GetStereo3DType(int*) override { return false; }
  int GetStreamCount() override { return 1; }
  int NextPacket(std::shared_ptr<AVPacket>& packet) override;
  int Seek(int stream_index, int64_t timestamp, int flags) override;
  void Interrupt() override;
  void Flush() override {}
  void Close() override;

  // The frame index built by the scan (empty before it).
  const std::vector<IndexEntry>& frame_index() const { return index_; }

 private:
  int ScanAllFrames();
  int OpenReadIO();
  static int InterruptCallback(void* opaque);

  std::string url_;
  int64_t scan_limit_;
  std::shared_ptr<IOSource> caller_source_;
  AVFormatContext* ctx_ = nullptr;
  int frame_rate_ = 30;
  bool fast_parse_ = false;
  bool scanned_ = false;
  std::mutex scan_mutex_;
  std::shared_ptr<IOSource> scan_source_;
  std::vector<IndexEntry> index_;
  std::mutex open_mutex_;
  std::shared_ptr<IOSource> open_source_;
  std::shared_ptr<IOSource> read_source_;
  int64_t read_pos_ = 0;
  std::mutex read_mutex_;
  int sticky_error_ = 0;
  std::atomic<bool> interrupted_{false};
  ReadBufferOptions buffer_;
  uint64_t packet_index_ = 0;
  bool closed_ = false;
  int64_t network_id_;
};

}  // namespace cor
