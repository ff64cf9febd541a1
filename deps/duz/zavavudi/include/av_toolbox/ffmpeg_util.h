// Process-wide FFmpeg set-up, the bridge of FFmpeg's log output into the
// program log, error texts and the printers of the toolbox's small enums.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ostream>
#include <string>

namespace cor {

// Level filter for FFmpeg's own messages.
enum LogLevel : int32_t {
  kLogTrace = 0,
  kLogDebug = 1,
  kLogVerbose = 2,
  kLogInfo = 3,
  kLogWarn = 4,
  kLogError = 5,
};

enum class AVType : int32_t { VIDEO = 0, AUDIO = 1 };
enum class ClipType : int32_t { FILE = 1, EMPTY = 2, IMAGE = 3 };

// Runs the one-time set-up (network init, level WARN); later calls return at once.
void InitFFmpeg();
// Logs "set ffmpeg lovel: <name>", stores the level and installs the callback.
// Throws std::out_of_range for a value outside 0..5 (level unchanged).
void SetFFmpegLogLevel(int32_t level);
// The level currently applied to FFmpeg's messages.
int32_t GetFFmpegLogLevel();

// While one is alive on a thread, FFmpeg's refusals of the decoders a fast
// probe keeps out on purpose (its codec whitelist: "Codec (h264) not on
// whitelist ..." and "Failed to open codec in avformat_find_stream_info")
// are logged on that thread as verbose lines, not as errors and warnings;
// every other message keeps its level.
class ExpectedDecoderRefusals {
 public:
  ExpectedDecoderRefusals();
  ~ExpectedDecoderRefusals();
  ExpectedDecoderRefusals(const ExpectedDecoderRefusals&) = delete;
  ExpectedDecoderRefusals& operator=(const ExpectedDecoderRefusals&) = delete;
  // True when the message (FFmpeg's format text) is such a refusal and one
  // is alive on this thread.
  static bool Expected(const char* fmt);
};

// Installed with av_log_set_callback.
void FFmpegLogCallback(void* avcl, int level, const char* fmt, va_list vl);
// Formats one FFmpeg message and writes it as one program log line whose file
// field is `tag` and whose line number is 0.
void Output(void* avcl, int level, const char* tag, const char* fmt, va_list vl);

// FFmpeg's text for an error number (at most 63 characters).
std::string AVErrorToString(int errnum);

std::ostream& AVTypeToStream(std::ostream& os, AVType type);
// Throws std::out_of_range("invalid map<K, T> key") outside 1..3.
std::ostream& ClipTypeToStream(std::ostream& os, ClipType type);

// Throws std::out_of_range("invalid map<K, T> key") outside 0..5.
std::ostream& operator<<(std::ostream& os, LogLevel level);
std::ostream& operator<<(std::ostream& os, AVType type);
std::ostream& operator<<(std::ostream& os, ClipType type);

}  // namespace cor
