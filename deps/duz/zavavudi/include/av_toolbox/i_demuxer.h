// cor::IDemuxer: the abstract demuxer. Status results are FFmpeg error
// numbers (0 success); durations are milliseconds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "av_toolbox/io_source.h"

namespace cor {

class EditListPlan;

// Network id meaning "no network binding".
inline constexpr int64_t kNoNetworkId = -2147483648LL;

class IDemuxer {
 public:
  virtual ~IDemuxer() = default;
  virtual int Open(const std::map<std::string, std::string>* options,
                   const std::shared_ptr<IOSource>& source) = 0;
  virtual std::string GetUrl() = 0;
  virtual void SetReadBufferOptions(int buffer_size, int reserve,
                                    const BufferIOListener& listener) = 0;
  virtual void ReleaseBuffer(int value) = 0;
  virtual void SetFastParse(bool fast) = 0;
  virtual AVFormatContext* GetFormatContext() = 0;
  virtual AVStream* GetVideoStream() = 0;
  virtual AVStream* GetAudioStream() = 0;
  virtual AVStream* GetDataStream() = 0;
  virtual bool GetMetadata(const std::string& key, std::string* value) = 0;
  virtual std::map<std::string, std::string> GetAllMetadata() = 0;
  virtual AVStream* GetStream(unsigned index) = 0;
  virtual AVStream* GetBestStream(int media_type) = 0;
  virtual int64_t GetVideoDuration() = 0;
  virtual int64_t GetAudioDuration() = 0;
  virtual int64_t GetDuration() = 0;
  virtual int64_t GetBitRate() = 0;
  virtual int GetVideoStreamIndex() = 0;
  virtual int GetAudioStreamIndex() = 0;
  virtual int GetSubtitleStreamIndex() = 0;
  virtual int GetDataStreamIndex() = 0;
  virtual bool HasSphericalInfo() = 0;
  virtual bool HasStereo3DInfo() = 0;
  virtual bool GetSphericalProjection(int* projection) = 0;
  virtual bool GetStereo3DType(int* type) = 0;
  virtual int GetStreamCount() = 0;
  virtual int NextPacket(std::shared_ptr<AVPacket>& packet) = 0;
  virtual int Seek(int stream_index, int64_t timestamp, int flags) = 0;
  virtual void Interrupt() = 0;
  virtual void Flush() = 0;
  virtual void Close() = 0;
  // The video track's edit list where the demuxer follows it itself (the
  // packets' times are then the ones it shows); null otherwise.
  virtual const EditListPlan* GetEditListPlan() { return nullptr; }
  // Why Open refused the file, in words a user reads (its time scales or
  // edit list cannot be read as they stand); empty where it gave no cause.
  virtual std::string GetRefusal() { return {}; }
  // Whether the stream has handed out its last packet while others go on
  // (a read of its own came to its end); false where it is not known.
  virtual bool StreamEnded(int /*stream_index*/) { return false; }
};

}  // namespace cor
