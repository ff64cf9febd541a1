// Selectors that answer from the clip header: the analysis text, the
// data-rate analysis, the preferred frame size and the time information.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "clip_analysis.h"
#include "clip_records.h"
#include "selectors.h"

namespace corimport {
namespace {

using namespace importer_api;

const char* AnalysisTextOf(int32_t subtype) {
  if (subtype == kSubtypeRaw) return "Uncompressed 8-bit RGB";
  if (subtype == kSubtype10BitYuv) return "Uncompressed 10-bit YUV (v410)";
  return "RLE Compressed 8-bit RGB";
}

struct Rate {
  int32_t scale = 0;
  int32_t sampleSize = 0;
};

// The clip's ticks per frame as a rate, through the host's time suite.
Rate RateOf(const TimeSuite* time, int64_t ticksPerFrame) {
  Rate rate;
  int64_t ticksPerSecond = 0;
  if (!time || ticksPerFrame <= 0 || !time->getTicksPerSecond || time->getTicksPerSecond(&ticksPerSecond) != 0)
    return rate;
  if (ticksPerSecond > 0 && ticksPerSecond % ticksPerFrame == 0) {
    rate.scale = static_cast<int32_t>(ticksPerSecond / ticksPerFrame);
    rate.sampleSize = 1;
    return rate;
  }
  struct Known {
    int32_t code, scale, sampleSize;
  };
  static constexpr Known kKnown[] = {{kRate2997, 30000, 1001}, {kRate5994, 60000, 1001}, {kRate23976, 24000, 1001}};
  if (!time->getTicksPerFrame) return rate;
  for (const Known& k : kKnown) {
    int64_t ticks = 0;
    if (time->getTicksPerFrame(k.code, &ticks) == 0 && ticks == ticksPerFrame) {
      rate.scale = k.scale;
      rate.sampleSize = k.sampleSize;
      break;
    }
  }
  return rate;
}

// The five texts of the time information, as (header field, record field, size).
template <typename Fn>
void ForEachTimeField(ClipHeader& header, TimeInfoRec& rec, Fn&& fn) {
  fn(header.alternateReelName, rec.alternateReelName, sizeof(rec.alternateReelName));
  fn(header.alternateTimeCode, rec.alternateTimeCode, sizeof(rec.alternateTimeCode));
  fn(header.recordedReelName, rec.recordedReelName, sizeof(rec.recordedReelName));
  fn(header.recordedTimeCode, rec.recordedTimeCode, sizeof(rec.recordedTimeCode));
  fn(header.logComment, rec.logComment, sizeof(rec.logComment));
}
static_assert(sizeof(ClipHeader::alternateReelName) == sizeof(TimeInfoRec::alternateReelName));
static_assert(sizeof(ClipHeader::alternateTimeCode) == sizeof(TimeInfoRec::alternateTimeCode));
static_assert(sizeof(ClipHeader::recordedReelName) == sizeof(TimeInfoRec::recordedReelName));
static_assert(sizeof(ClipHeader::recordedTimeCode) == sizeof(TimeInfoRec::recordedTimeCode));
static_assert(sizeof(ClipHeader::logComment) == sizeof(TimeInfoRec::logComment));

}  // namespace

int32_t AnalysisText(const SelectorCall& call) {
  auto* rec = static_cast<AnalysisRec*>(call.param2);
  const ClipLocalRec* local = rec ? LocalRec(rec->privateData) : nullptr;
  if (!local) return Code(Result::NoContent);
  if (rec->buffer && rec->bufferSize > 0) {
    // The file as it is; the header's subtype only for a file that cannot
    // be read.
    FileAnalysis analysis;
    const std::string text = local->fileRef && AnalyseFile(local->fileRef->path, analysis)
                                 ? AnalysisText(analysis)
                                 : std::string(AnalysisTextOf(local->header.videoSubtype));
    BoundedCopy(rec->buffer, static_cast<std::size_t>(rec->bufferSize), text.c_str(), text.size());
  }
  return Code(Result::Ok);
}

int32_t DataRateAnalysis(const SelectorCall& call) {
  auto* rec = static_cast<DataRateRec*>(call.param2);
  const ClipLocalRec* local = rec ? LocalRec(rec->privateData) : nullptr;
  if (!local) return Code(Result::NoContent);
  const ClipHeader& header = local->header;
  // One entry a coded frame of the file: its duration (the clip's sample
  // size) with the high bit for a key frame, and its bytes. A file that
  // cannot be read gets an entry a frame of the header's raw size.
  FileAnalysis analysis;
  const bool analysed = local->fileRef && AnalyseFile(local->fileRef->path, analysis) && !analysis.frames.empty();
  const int64_t count = analysed ? static_cast<int64_t>(analysis.frames.size()) : header.frameCount;
  const int32_t frames = static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
  if (!rec->buffer) {
    // Whole entries only, within what the 32-bit count can say.
    const int64_t bytes = static_cast<int64_t>(frames) * 8;
    rec->byteCount = static_cast<int32_t>(bytes <= INT32_MAX ? bytes : INT32_MAX / 8 * 8);
    return Code(Result::Ok);
  }
  rec->baseline = 0;
  const Rate rate = RateOf(local->timeSuite, header.ticksPerFrame);
  // As many entries as the host's buffer holds, never past it.
  const int64_t room = rec->byteCount > 0 ? rec->byteCount / 8 : 0;
  const int64_t entries = frames < room ? frames : room;
  const int32_t raw = static_cast<int32_t>(4 * static_cast<int64_t>(header.width) * header.height);
  for (int64_t i = 0; i < entries; ++i) {
    const bool key = analysed ? analysis.frames[static_cast<std::size_t>(i)].key : true;
    const uint32_t first = static_cast<uint32_t>(rate.sampleSize) | (key ? 0x80000000u : 0u);
    const int32_t second = analysed ? static_cast<int32_t>(analysis.frames[static_cast<std::size_t>(i)].bytes) : raw;
    std::memcpy(rec->buffer + i * 8, &first, 4);
    std::memcpy(rec->buffer + i * 8 + 4, &second, 4);
  }
  return Code(Result::Ok);
}

int32_t PreferredFrameSize(const SelectorCall& call) {
  auto* rec = static_cast<FrameSizeRec*>(call.param1);
  const ClipLocalRec* local = rec ? LocalRec(rec->privateData) : nullptr;
  if (!local || rec->index != 0) return Code(Result::OtherError);
  rec->width = local->header.width;
  rec->height = local->header.height;
  return Code(Result::Ok);
}

int32_t GetTimeInfo(const SelectorCall& call) {
  auto* rec = static_cast<TimeInfoRec*>(call.param2);
  ClipLocalRec* local = rec ? LocalRec(rec->privateData) : nullptr;
  if (!local) return Code(Result::NoContent);
  ForEachTimeField(local->header, *rec, [](char* header, char* field, std::size_t size) {
    BoundedCopy(field, size, header, size);
  });
  return Code(Result::Ok);
}

int32_t SetTimeInfo(const SelectorCall& call) {
  auto* rec = static_cast<TimeInfoRec*>(call.param2);
  ClipLocalRec* local = rec ? LocalRec(rec->privateData) : nullptr;
  if (!local) return Code(Result::NoContent);
  // The header in memory changes; nothing is written to the clip's file.
  ForEachTimeField(local->header, *rec, [](char* header, char* field, std::size_t size) {
    BoundedCopy(header, size, field, size);
  });
  return Code(Result::Ok);
}

}  // namespace corimport
