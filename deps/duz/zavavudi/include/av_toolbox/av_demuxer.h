// cor::AVDemuxer: IDemuxer over libavformat. Opens a URL or reads an
// IOSource through FFmpeg's custom I/O (optionally through a read-ahead
// BufferedIOSource), converts MP4 H.264/HEVC to Annex B, gives raw H.264
// synthetic timestamps and MJPEG a fixed frame rate, and reads an MP4 edit
// list's index by its edits (cor::EditedIndex), or, where the list holds
// many edits, follows the list itself over the media's own times
// (cor::EditListPlan).
#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "av_toolbox/bsf_filter.h"
#include "av_toolbox/edit_list.h"
#include "av_toolbox/i_demuxer.h"
#include "av_toolbox/stream_index.h"

namespace cor {

class AVDemuxer : public IDemuxer {
 public:
  AVDemuxer(const std::string& url, int64_t network_id);
  ~AVDemuxer() override;

  int Open(const std::map<std::string, std::string>* options,
           const std::shared_ptr<IOSource>& source) override;
  std::string GetUrl() override { return url_; }
  void SetReadBufferOptions(int buffer_size, int reserve,
                            const BufferIOListener& listener) override;
  void ReleaseBuffer(int value) override;
  void SetFastParse(bool fast) override { fast_parse_ = fast; }
  AVFormatContext* GetFormatContext() override { return ctx_; }
  AVStream* GetVideoStream() override { return StreamAt(video_index_); }
  AVStream* GetAudioStream() override { return StreamAt(audio_index_); }
  AVStream* GetDataStream() override { return StreamAt(data_index_); }
  bool GetMetadata(const std::string& key, std::string* value) override;
  std::map<std::string, std::string> GetAllMetadata() override;
  AVStream* GetStream(unsigned index) override;
  AVStream* GetBestStream(int media_type) override;
  int64_t GetVideoDuration() override;
  int64_t GetAudioDuration() override;
  int64_t GetDuration() override;
  int64_t GetBitRate() override;
  int GetVideoStreamIndex() override { return video_index_; }
  int GetAudioStreamIndex() override { return audio_index_; }
  int GetSubtitleStreamIndex() override { return subtitle_index_; }
  int GetDataStreamIndex() override { return data_index_; }
  bool HasSphericalInfo() override { return GetSphericalProjection(nullptr); }
  bool HasStereo3DInfo() override { return GetStereo3DType(nullptr); }
  bool GetSphericalProjection(int* projection) override;
  bool GetStereo3DType(int* type) override;
  int GetStreamCount() override;
  int NextPacket(std::shared_ptr<AVPacket>& packet) override;
  int Seek(int stream_index, int64_t timestamp, int flags) override;
  void Interrupt() override;
  void Flush() override;
  void Close() override;
  const EditListPlan* GetEditListPlan() override { return plan_.get(); }
  std::string GetRefusal() override { return refusal_; }
  bool StreamEnded(int stream_index) override {
    return aux_ && stream_index != video_index_ && aux_eof_ && !aux_next_;
  }

 private:
  // Builds plan_ from the movie box and FFmpeg's index of the video track
  // (read with FFmpeg's edit-list handling off); false where it cannot.
  bool FollowEditList(const mp4::Movie& movie);
  // The streams' start, duration and frame count as the edits show them,
  // and each other stream moved by its own first edit.
  void FitStreamsToPlan();
  // A packet read under plan_: its times and discard flag set; true where
  // it is not handed out (outside the segment read, or a repeat).
  bool DropByPlan(AVPacket& packet);
  // The next packet handed out under plan_ (ReadShown), and with a second
  // read for the other streams, the earlier of the two reads' (ReadMerged).
  int ReadShown(AVPacket* packet);
  int ReadMerged(AVPacket* packet);
  void OpenOtherStreams();
  void DropPending();
  // The read goes to a segment's first sample.
  int StartSegment(int index, const EditListPlan::Segment& segment);
  // The time handed to FFmpeg for a seek to timestamp on stream.
  static int64_t StartSeekTime(AVStream* stream, int64_t timestamp, int flags);
  AVStream* StreamAt(int index);
  int ReadPacket(std::shared_ptr<AVPacket>& packet);
  // FFmpeg's next packet, after those a seek read ahead.
  int ReadFormatPacket(AVPacket* packet);
  void DropReadAhead();
  // A video packet of an edited index that is not handed out: one before
  // where a seek starts the read, or a hidden sample no shown frame needs.
  bool SkipVideoPacket(const AVPacket& packet);
  // After a seek in an index of several edits: the read starts at the entry
  // of the first edit that shows the time (FFmpeg's search takes the times
  // to rise and may land in a later edit, whose hidden samples hold it).
  int StartInEdit(int stream_index, int64_t timestamp);
  static int InterruptCallback(void* opaque);

  ReadBufferOptions buffer_;
  double frame_rate_ = 30.0;
  bool fast_parse_ = false;
  bool closed_ = false;
  bool end_signalled_ = false;
  std::atomic<bool> interrupted_{false};
  // Not found until Open has run.
  int video_index_ = AVERROR_STREAM_NOT_FOUND;
  int audio_index_ = AVERROR_STREAM_NOT_FOUND;
  int data_index_ = AVERROR_STREAM_NOT_FOUND;
  int subtitle_index_ = AVERROR_STREAM_NOT_FOUND;
  std::string url_;
  AVFormatContext* ctx_ = nullptr;
  std::shared_ptr<BSFFilter> bsf_;
  std::shared_ptr<IOSource> byte_source_;
  std::mutex mutex_;
  // The video stream's index where it hides samples; null otherwise.
  std::unique_ptr<EditedIndex> edited_;
  int skip_before_ = -1;  // the entry a seek starts the read at
  // The video track's edit list followed by this reader; null otherwise.
  std::unique_ptr<EditListPlan> plan_;
  // Why Open refused the file (its movie box cannot be read as it stands).
  std::string refusal_;
  int segment_index_ = 0;
  EditListPlan::Segment segment_;
  bool plan_started_ = false;
  bool video_ended_ = false;
  bool unknown_packet_logged_ = false;
  // Per stream: the move of its own first edit (its time base) and the
  // decode time of the last packet handed out (repeats after a jump back).
  std::vector<int64_t> stream_shift_;
  std::vector<int64_t> last_handed_dts_;
  // The other streams' read where the edits go back in the file.
  AVFormatContext* aux_ = nullptr;
  AVPacket* video_next_ = nullptr;
  AVPacket* aux_next_ = nullptr;
  bool video_eof_ = false;
  bool aux_eof_ = false;
  std::deque<AVPacket*> read_ahead_;
  bool raw_h264_ = false;
  int64_t frame_counter_ = 0;
  int64_t network_id_;
};

// True for "rtmp://", "rtmps://", "rtmpt://", "rtmpte://" and "rtmpts://" URLs.
bool IsRtmpUrl(const std::string& url);

// A JPEG stream without a container (FFmpeg's raw motion-JPEG reader and its
// image readers), as the camera's time-lapse is stored: it has no frame times
// of its own. Motion JPEG in MOV, MP4 or AVI has the container's.
bool IsRawJpegStream(const AVFormatContext* ctx);

// Container metadata of a format context: one entry by exact key, or all
// entries (a later duplicate key overwrites). Shared by both demuxers.
bool GetFormatMetadata(const AVFormatContext* ctx, const std::string& key, std::string* value);
std::map<std::string, std::string> GetAllFormatMetadata(const AVFormatContext* ctx);

}  // namespace cor
