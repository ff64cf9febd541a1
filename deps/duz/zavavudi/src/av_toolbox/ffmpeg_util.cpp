/*
 * Connects FFmpeg's logging to the program's own log and turns error numbers and enum values into
 * text. InitFFmpeg sets the level through SetFFmpegLogLevel, which also installs the callback;
 * after that, FFmpeg's messages pass the callback, are compared with one shared level and are
 * formatted by Output. A per-thread counter marks stretches in which a refused decoder is
 * expected, and such messages are handled as verbose.
 */
#include "av_toolbox/ffmpeg_util.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/bprint.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "av_toolbox/no_throw.h"
#include "llog/llog.h"
#include "llog/stlog.h"

namespace cor {
namespace {

// Atomic because the callback reads it on FFmpeg's threads while another thread may set it.
// Relaxed order is enough, since no other data is published through it.
std::atomic<int32_t> g_ffmpeg_level{kLogWarn};

const std::map<int32_t, const char*>& LogLevelNames() {
  static const std::map<int32_t, const char*> names = {
      {kLogTrace, "TRACE"}, {kLogDebug, "DEBUG"}, {kLogVerbose, "VERBOSE"},
      {kLogInfo, "INFO"},   {kLogWarn, "WARN"},   {kLogError, "ERROR"},
  };
  return names;
}

const std::map<int32_t, const char*>& ClipTypeNames() {
  static const std::map<int32_t, const char*> names = {
      {static_cast<int32_t>(ClipType::FILE), "FILE"},
      {static_cast<int32_t>(ClipType::EMPTY), "EMPTY"},
      {static_cast<int32_t>(ClipType::IMAGE), "IMAGE"},
  };
  return names;
}

// A lookup that throws like the table lookups the log printers always used.
const char* LookupName(const std::map<int32_t, const char*>& table, int32_t key) {
  auto it = table.find(key);
  if (it == table.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

// A counter rather than a flag, so that nested scopes on one thread work: the inner scope's end
// leaves the outer one active. Being per thread, it has no effect on messages logged from other
// threads.
thread_local int t_expected_refusals = 0;

}  // namespace

ExpectedDecoderRefusals::ExpectedDecoderRefusals() { ++t_expected_refusals; }
ExpectedDecoderRefusals::~ExpectedDecoderRefusals() { --t_expected_refusals; }

bool ExpectedDecoderRefusals::Expected(const char* fmt) {
  // The test sees the raw format string with its placeholders, not the finished text, so it needs
  // no formatting and works on fixed fragments.
  if (t_expected_refusals == 0 || fmt == nullptr) return false;
  // libavcodec's and libavformat's own texts for a decoder the whitelist
  // keeps from opening.
  return (std::strncmp(fmt, "Codec (", 7) == 0 && std::strstr(fmt, ") not on whitelist") != nullptr) ||
         std::strncmp(fmt, "Failed to open codec in ", 24) == 0;
}

void InitFFmpeg() {
  static std::once_flag once;
  std::call_once(once, [] {
    LLOG(INFO) << "ffmpeg init";
    // av_register_all is gone from this FFmpeg; registration is implicit.
    avformat_network_init();
    SetFFmpegLogLevel(kLogWarn);
  });
}

void SetFFmpegLogLevel(int32_t level) {
  // The name lookup throws for a value outside the table. When that happens while this line is
  // streamed, neither the level nor the callback has been changed yet.
  LLOG(INFO) << "set ffmpeg lovel: " << static_cast<LogLevel>(level);
  g_ffmpeg_level.store(level, std::memory_order_relaxed);
  av_log_set_callback(&FFmpegLogCallback);
}

int32_t GetFFmpegLogLevel() { return g_ffmpeg_level.load(std::memory_order_relaxed); }

namespace {

void LogFromFFmpeg(void* avcl, int level, const char* fmt, va_list vl) {
  const int32_t current = g_ffmpeg_level.load(std::memory_order_relaxed);
  int32_t toolbox_level = -1;
  // The level is rewritten before the switch, so both the threshold test and the severity chosen
  // in Output treat the message as verbose.
  if ((level == AV_LOG_ERROR || level == AV_LOG_WARNING) && ExpectedDecoderRefusals::Expected(fmt))
    level = AV_LOG_VERBOSE;
  switch (level) {
    // Fatal messages skip the threshold and are written at any configured level.
    case AV_LOG_FATAL:
      Output(avcl, level, "ffmpeg", fmt, vl);
      return;
    case AV_LOG_ERROR: toolbox_level = kLogError; break;
    case AV_LOG_WARNING: toolbox_level = kLogWarn; break;
    case AV_LOG_INFO: toolbox_level = kLogInfo; break;
    case AV_LOG_VERBOSE: toolbox_level = kLogVerbose; break;
    case AV_LOG_DEBUG: toolbox_level = kLogDebug; break;
    case AV_LOG_TRACE: toolbox_level = kLogTrace; break;
    // A level without a case, such as AV_LOG_PANIC, is reported and its message written whatever
    // the threshold.
    default:
      STLog::Instance().warn("ffmpeg", "unknown ffmpeg log level: %d", level);
      Output(avcl, level, "ffmpeg", fmt, vl);
      return;
  }
  if (current <= toolbox_level) Output(avcl, level, "ffmpeg", fmt, vl);
}

}  // namespace

void FFmpegLogCallback(void* avcl, int level, const char* fmt, va_list vl) {
  // FFmpeg calls this from its own threads too: a line that cannot be made
  // (no memory for it) is dropped, never thrown into C code.
  NoThrow([&] { LogFromFFmpeg(avcl, level, fmt, vl); });
}

void Output(void* avcl, int level, const char* tag, const char* fmt, va_list vl) {
  AVBPrint prefix;
  // The last argument caps the text, terminator included: 128 bytes for the prefix and 1024 for
  // the message. Longer text is cut rather than treated as an error.
  av_bprint_init(&prefix, 0, 128);
  if (avcl) {
    // An FFmpeg object that can log starts with a pointer to its AVClass, hence the double
    // indirection. That pointer may itself be null, which the next line allows for.
    AVClass* cls = *static_cast<AVClass**>(avcl);
    const char* name = (cls && cls->item_name) ? cls->item_name(avcl) : "null";
    av_bprintf(&prefix, "%s @ %p", name, avcl);
  } else {
    av_bprintf(&prefix, "%s @ %p", "null", static_cast<void*>(nullptr));
  }
  AVBPrint message;
  av_bprint_init(&message, 0, 1024);
  av_vbprintf(&message, fmt, vl);

  int32_t severity = LLOG_INFO;
  switch (level) {
    case AV_LOG_FATAL:
    case AV_LOG_ERROR: severity = LLOG_ERROR; break;
    case AV_LOG_WARNING: severity = LLOG_WARNING; break;
    case AV_LOG_VERBOSE:
    case AV_LOG_DEBUG:
    case AV_LOG_TRACE: severity = LLOG_VERBOSE; break;
    default: severity = LLOG_INFO; break;
  }
  // The texts are freed whether or not the line could be written.
  NoThrow([&] { LogMessage(tag, "cor::Output", 0, severity).stream() << prefix.str << " " << message.str; });
  av_bprint_finalize(&prefix, nullptr);
  av_bprint_finalize(&message, nullptr);
}

std::string AVErrorToString(int errnum) {
  char buf[64] = {0};
  // The text is cut to fit the buffer, terminator included. For a number FFmpeg doesn't know it
  // still writes a generic message.
  av_strerror(errnum, buf, sizeof(buf));
  return std::string(buf);
}

std::ostream& AVTypeToStream(std::ostream& os, AVType type) {
  // Each value other than 0 prints as AUDIO, whereas a clip type outside its table throws.
  os << (static_cast<int32_t>(type) == 0 ? "VIDEO" : "AUDIO");
  return os;
}

std::ostream& ClipTypeToStream(std::ostream& os, ClipType type) {
  os << LookupName(ClipTypeNames(), static_cast<int32_t>(type));
  return os;
}

std::ostream& operator<<(std::ostream& os, LogLevel level) {
  return os << LookupName(LogLevelNames(), static_cast<int32_t>(level));
}
std::ostream& operator<<(std::ostream& os, AVType type) { return AVTypeToStream(os, type); }
std::ostream& operator<<(std::ostream& os, ClipType type) { return ClipTypeToStream(os, type); }

}  // namespace cor
