// cor::Demuxer: the demuxer callers create. Starts with the FFmpeg demuxer and,
// when allowed, switches to the motion-JPEG demuxer for motion-JPEG inputs.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "av_toolbox/i_demuxer.h"

namespace cor {

class Demuxer {
 public:
  // network_id: kNoNetworkId without a network binding; scan_limit 0 for
  // none, else the length of the file's media part (a camera file's bytes in
  // front of its trailer). A file opened by URL whose media part is a JPEG
  // stream is then read within that length alone, FFmpeg's probe included.
  Demuxer(const std::string& url, int64_t scan_limit, int64_t network_id);
  ~Demuxer();

  int Open(const std::map<std::string, std::string>* options,
           const std::shared_ptr<IOSource>& source);
  void set_enable_mjpeg_demuxer(bool enable);
  void SetReadBufferOptions(int buffer_size, int reserve, const BufferIOListener& listener);
  void SetFastParse(bool fast);

  void ReleaseBuffer(int value);
  AVFormatContext* GetFormatContext() { return inner_->GetFormatContext(); }
  AVStream* GetVideoStream() { return inner_->GetVideoStream(); }
  AVStream* GetAudioStream() { return inner_->GetAudioStream(); }
  AVStream* GetDataStream() { return inner_->GetDataStream(); }
  bool GetMetadata(const std::string& key, std::string* value) {
    return inner_->GetMetadata(key, value);
  }
  std::map<std::string, std::string> GetAllMetadata() { return inner_->GetAllMetadata(); }
  AVStream* GetStream(unsigned index) { return inner_->GetStream(index); }
  AVStream* GetBestStream(int media_type) { return inner_->GetBestStream(media_type); }
  int64_t GetVideoDuration() { return inner_->GetVideoDuration(); }
  int64_t GetAudioDuration() { return inner_->GetAudioDuration(); }
  int64_t GetDuration() { return inner_->GetDuration(); }
  int64_t GetBitRate() { return inner_->GetBitRate(); }
  bool HasSphericalInfo() { return inner_->HasSphericalInfo(); }
  bool HasStereo3DInfo() { return inner_->HasStereo3DInfo(); }
  bool GetSphericalProjection(int* projection) { return inner_->GetSphericalProjection(projection); }
  bool GetStereo3DType(int* type) { return inner_->GetStereo3DType(type); }
  int GetStreamCount() { return inner_->GetStreamCount(); }
  int NextPacket(std::shared_ptr<AVPacket>& packet) { return inner_->NextPacket(packet); }
  int Seek(int stream_index, int64_t timestamp, int flags) {
    return inner_->Seek(stream_index, timestamp, flags);
  }
  // Any thread; sticky, and carried over to the motion-JPEG demuxer of a switch.
  void Interrupt();
  void Flush() { inner_->Flush(); }
  void Close() { inner_->Close(); }
  const EditListPlan* GetEditListPlan() { return inner_->GetEditListPlan(); }
  std::string GetRefusal() { return inner_->GetRefusal(); }
  bool StreamEnded(int stream_index) { return inner_->StreamEnded(stream_index); }

  // The demuxer in use (the FFmpeg one, or the motion-JPEG one after a switch).
  IDemuxer* inner() const { return inner_.get(); }

 private:
  std::shared_ptr<IDemuxer> inner_;
  std::string url_;
  int64_t scan_limit_;
  ReadBufferOptions buffer_;
  bool fast_parse_ = false;
  bool mjpeg_enabled_ = false;
  int64_t network_id_;
  std::mutex inner_mutex_;  // the switch in Open against Interrupt from another thread
  bool interrupted_ = false;
};

}  // namespace cor
