/*
 * Drives an importer plug-in through a list of selectors and prints what it answered as
 * "key=value" lines, which ReadScriptOutput can read back into a map. RunScript builds one Script
 * for the run, and its Step prepares the raw records for a selector, makes the call through
 * ImporterHost and prints the result, the fields and whether the record's guard held. What one
 * call learns of the clip is kept in ClipState and handed to later calls, so the order of the
 * selectors matters: opening and reading the clip's info come before frames and sound. Frames and
 * samples can also go to files, whose streams stay open across steps. A plug-in error is only
 * recorded and printed, while an output file that could not be delivered makes the run return
 * false.
 */
#include "importer_host/host_script.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/resource.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "knifebase/ImageAside.h"

namespace importer_host {
namespace {

using namespace importer_api;

// One field of a host record, by its byte offset.
struct Field {
  const char* key;
  std::size_t offset;
  char kind;  // b u8, h i16, i i32, l i64, f float, p pointer (set or not), s text
  // Read only for kind 's'; the other kinds have their width fixed by the type Print reads.
  std::size_t length = 0;
};

// Writes one line, "prefix.key=value". Pointers are reduced to 1 or 0 because their addresses
// differ from run to run, and floats get nine significant digits, enough to restore the same
// float.
void Print(std::FILE* out, const std::string& prefix, const RawRecord& rec, const Field& f) {
  const std::string key = prefix + "." + f.key;
  switch (f.kind) {
    case 'b': std::fprintf(out, "%s=%u\n", key.c_str(), rec.Get<uint8_t>(f.offset)); break;
    case 'h': std::fprintf(out, "%s=%d\n", key.c_str(), rec.Get<int16_t>(f.offset)); break;
    case 'i': std::fprintf(out, "%s=%d\n", key.c_str(), rec.Get<int32_t>(f.offset)); break;
    case 'l': std::fprintf(out, "%s=%" PRId64 "\n", key.c_str(), rec.Get<int64_t>(f.offset)); break;
    case 'f': std::fprintf(out, "%s=%.9g\n", key.c_str(), static_cast<double>(rec.Get<float>(f.offset))); break;
    case 'p': std::fprintf(out, "%s=%d\n", key.c_str(), rec.Get<void*>(f.offset) ? 1 : 0); break;
    case 's': std::fprintf(out, "%s=%s\n", key.c_str(), rec.Text(f.offset, f.length).c_str()); break;
    default: break;
  }
}

// The table is taken by reference to array so that N follows from it and a new field needs no
// count changed. The guard line comes last and tells whether the plug-in wrote past the record's
// end.
template <std::size_t N>
void PrintAll(std::FILE* out, const std::string& prefix, const RawRecord& rec, const Field (&fields)[N]) {
  for (const Field& f : fields) Print(out, prefix, rec, f);
  std::fprintf(out, "%s.guard_intact=%d\n", prefix.c_str(), rec.GuardIntact() ? 1 : 0);
}

// Each size goes with the field table after it, and offset plus width must stay within the size.
// The layouts are packed: several 8-byte values sit at offsets such as 20, 33 or 54, so they are
// reached by byte offset and not through a plain struct.
constexpr std::size_t kImportInfoSize = 80;
const Field kImportInfoFields[] = {
    {"can_save", 8, 'i'},     {"can_delete", 12, 'i'},  {"has_setup", 36, 'i'},
    {"dont_cache", 40, 'i'},  {"setup_on_double_click", 44, 'i'}, {"keep_loaded", 48, 'i'},
    {"priority", 52, 'i'},    {"can_calc_sizes", 64, 'i'},        {"can_trim", 68, 'i'},
    {"avoid_audio_conform", 72, 'i'}};

// The format selectors are asked index by index up to this many.
constexpr intptr_t kMaxFormatIndex = 64;
// The last field ends exactly here: 300 + 256 = 556. Extensions uses the same two bounds as
// literals, so a change here must be made there too.
constexpr std::size_t kFormatSize = 556;
constexpr uint8_t kFormatFill = 0xEE;
const Field kFormatFields[] = {{"file_type", 0, 'i'},        {"flags", 4, 'i'},
                               {"format_name", 12, 's', 256}, {"short_name", 268, 's', 32},
                               {"extension", 300, 's', 256}};

constexpr std::size_t kOpenSize = 56;
const Field kOpenFields[] = {{"file_ref_out", 20, 'p'}, {"private_data", 36, 'p'}};

constexpr std::size_t kAccessSize = 28;
// Set by the last field, 5369 + 4 = 5373; most of the bytes between 214 and 5357 are not printed.
constexpr std::size_t kInfoSize = 5373;
const Field kInfoFields[] = {
    {"has_video", 0, 'b'},       {"has_audio", 1, 'b'},         {"width", 2, 'i'},
    {"height", 6, 'i'},          {"depth", 12, 'h'},            {"subtype", 14, 'i'},
    {"field_type", 18, 'b'},     {"alpha_type", 22, 'b'},       {"byte31", 31, 'b'},
    {"byte32", 32, 'b'},         {"pixel_aspect_num", 34, 'i'}, {"pixel_aspect_den", 38, 'i'},
    {"field50", 50, 'i'},        {"field54", 54, 'l'},          {"rate_scale", 162, 'i'},
    {"rate_sample_size", 166, 'i'}, {"video_duration", 170, 'i'}, {"audio_channels", 174, 'i'},
    {"audio_sample_rate", 178, 'f'}, {"audio_sample_type", 182, 'i'}, {"audio_duration", 186, 'l'},
    {"access_modes", 194, 'i'},  {"private_data", 198, 'p'},    {"has_data_rate", 214, 'b'},
    {"vr_projection", 5357, 'i'}, {"vr_stereo_type", 5361, 'i'}, {"vr_horizontal_view", 5365, 'i'},
    {"vr_vertical_view", 5369, 'i'}};

constexpr std::size_t kPixelFormatSize = 12;
const Field kPixelFormatFields[] = {{"pixel_format", 8, 'i'}};

constexpr std::size_t kSourceVideoSize = 56;
constexpr std::size_t kAudioSize = 28;
constexpr std::size_t kPrefsSize = 12;
const Field kPrefsFields[] = {{"length", 8, 'i'}};

constexpr std::size_t kDataRateSize = 32;
const Field kDataRateFields[] = {{"byte_count", 16, 'i'}, {"baseline", 28, 'i'}};

constexpr std::size_t kCalcSizeSize = 40;
const Field kCalcSizeFields[] = {{"size", 24, 'l'}};

constexpr std::size_t kFrameSizeSize = 32;
const Field kFrameSizeFields[] = {{"width", 24, 'i'}, {"height", 28, 'i'}};

constexpr std::size_t kTimeInfoSize = 404;
const Field kTimeInfoFields[] = {{"recorded_time_code", 16, 's', 18}, {"alternate_time_code", 42, 's', 18},
                                 {"recorded_reel_name", 68, 's', 40}, {"alternate_reel_name", 108, 's', 40},
                                 {"log_comment", 148, 's', 256}};

constexpr std::size_t kAnalysisSize = 28;
constexpr std::size_t kCopySize = 64;
// An odd size because the callback pointer starts at byte 33 and the pointer after it at 41: 41 +
// 8 = 49.
constexpr std::size_t kSaveSize = 49;
constexpr std::size_t kGenericSize = 512;

// The cases are generated from the selector list, so a selector added there is named here without
// an edit. Two entries with one value would not compile, being duplicate cases.
const char* NameOf(int32_t selector) {
  switch (selector) {
#define IMPORTER_SELECTOR_NAME(name, value) \
  case value:                               \
    return #name;
    IMPORTER_SELECTORS(IMPORTER_SELECTOR_NAME)
#undef IMPORTER_SELECTOR_NAME
    default: return "Selector";
  }
}

// The number is always appended, so selectors that share the fallback name still get different
// keys.
std::string Key(int32_t selector) { return std::string(NameOf(selector)) + "_" + std::to_string(selector); }

// The extensions of a format record, each ended by a null, up to an empty
// one or the field's end, joined by commas.
std::string Extensions(const RawRecord& format) {
  // For "mov", null, "mp4", null, null: "mov" is read at 300, "mp4" at 304, and the empty text at
  // 308 ends the loop, giving "mov,mp4".
  std::string joined;
  for (std::size_t at = 300; at < 556;) {
    const std::string one = format.Text(at, 556 - at);
    // A text counts only if its null lies inside the field. One that runs up to byte 556 is
    // dropped, so a field left at its fill value gives no extensions.
    if (one.empty() || at + one.size() >= 556 || format.bytes()[at + one.size()] != 0) break;
    joined += (joined.empty() ? "" : ",") + one;
    at += one.size() + 1;
  }
  return joined;
}

// The host's progress callback of a copy: the calls it got. It answers
// kProgressContinue (1), or kProgressAbort (0) at call stopAt (from 1) and
// after it; calls after the stop are counted apart.
struct CopyProgress {
  int stopAt = 0;  // 0: never stop
  int calls = 0;
  int callsAfterStop = 0;
  // Both stay -1 when the callback was never called, which prints as "-1/-1".
  int32_t lastDone = -1, lastTotal = -1;
  bool rising = true;
};
int32_t OnCopyProgress(int32_t done, int32_t total, void* data) {
  auto* p = static_cast<CopyProgress*>(data);
  // Tested before calls is raised, so the call that is first told to stop is not counted as late.
  // With stopAt 2, call 2 returns the abort with callsAfterStop still 0, and call 3 raises it to
  // 1.
  if (p->stopAt > 0 && p->calls >= p->stopAt) ++p->callsAfterStop;
  // Equal values are allowed; only a step back clears the flag, and nothing sets it again.
  if (p->calls > 0 && done < p->lastDone) p->rising = false;
  ++p->calls;
  p->lastDone = done;
  p->lastTotal = total;
  return p->stopAt > 0 && p->calls >= p->stopAt ? kProgressAbort : kProgressContinue;
}
void PrintProgress(std::FILE* out, const std::string& key, const CopyProgress& progress) {
  std::fprintf(out, "%s.progress_calls=%d\n%s.progress_last=%d/%d\n%s.progress_rising=%d\n", key.c_str(),
               progress.calls, key.c_str(), progress.lastDone, progress.lastTotal, key.c_str(),
               progress.rising ? 1 : 0);
  std::fprintf(out, "%s.progress_calls_after_stop=%d\n", key.c_str(), progress.callsAfterStop);
}

// What the host knows of the clip between calls.
struct ClipState {
  // Replaced by the reference that selector 39 hands back, then passed with later calls.
  uint64_t fileRef = kNoFileRef;
  // Owned by the plug-in. The host only carries it from the records of selectors 39 and 37 into
  // the later ones, until selector 9 clears it.
  Handle privateData = nullptr;
  int32_t fileType = kFileTypeVideo;
  // The default holds until selector 27 names another format.
  int32_t pixelFormat = kPixelFormatYuv420Planar;
  // Zero until selector 37 fills them in; the code that uses the rate and the channels has a
  // fallback for that.
  int32_t width = 0, height = 0, rateScale = 0, rateSampleSize = 0, channels = 0, frameCount = 0;
  // Records hold a pointer into this string, so it must not change while one of them is in use.
  std::u16string path;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Without a valid rate a frame lasts 1/30 second. Otherwise the division comes first, which keeps
// the intermediate value small: a scale of 30000 and a sample size of 1001 give kTicksPerSecond /
// 30000 * 1001.
int64_t TicksPerFrame(const ClipState& clip) {
  if (clip.rateScale <= 0 || clip.rateSampleSize <= 0) return ImporterHost::kTicksPerSecond / 30;
  return ImporterHost::kTicksPerSecond / clip.rateScale * clip.rateSampleSize;
}

// Puts the frame number before the extension, so "out.png" and frame 12 give "out-12.png". A path
// without a dot gets the number at its end.
std::string NumberedPath(const std::string& path, int64_t frame, bool numbered) {
  if (!numbered) return path;
  const std::size_t dot = path.find_last_of('.');
  const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
  return stem + "-" + std::to_string(frame) + ext;
}

class Script {
 public:
  Script(ImporterHost& host, const ScriptOptions& options, std::FILE* out)
      : host_(host), options_(options), out_(out) {
    // The prefix is only for the path the plug-in sees. The steps that delete or cut the clip work
    // on options_.clip without it.
    clip_.path = Utf16(options.pathPrefix + options.clip);
    if (EndsWith(options.clip, ".corp")) clip_.fileType = kFileTypePhoto;
  }

  // Runs every selector, also after a refusal, so the output shows how the plug-in behaves from
  // there on. The return value speaks of the output files alone; a caller that cares about a
  // refusal must look at that string. Either pointer may be null.
  bool Run(std::string* refusal, std::string* outputError) {
    const std::vector<int32_t> selectors = options_.selectors.empty() ? DefaultScript() : options_.selectors;
    for (int32_t selector : selectors) Step(selector);
    if (refusal) *refusal = refusal_;
    if (outputError) *outputError = outputError_;
    if (!outputError_.empty()) std::fprintf(out_, "Host.output_failed=1\n");
    return outputError_.empty();
  }

 private:
  // With audioThreads above 1 this runs on several threads at once, so anything added here must
  // allow for that.
  int32_t Call(int32_t selector, void* p1, void* p2) {
    const int32_t result = host_.Call(selector, p1, p2);
    return result;
  }
  // An output that was asked for and not written: the first such file and
  // why.
  void OutputFailed(const std::string& file, const std::string& why) {
    if (outputError_.empty()) outputError_ = file + ": " + why;
  }

  void Result(const std::string& key, int32_t result) { std::fprintf(out_, "%s.result=%d\n", key.c_str(), result); }
  // The first refusal of the plug-in's start or of the clip: its selector
  // and the plug-in's code.
  void Refused(int32_t selector, int32_t result, const char* what) {
    if (result == 0 || !refusal_.empty()) return;
    refusal_ = std::string("the plug-in ") + what + ": " + Key(selector) + " answered " + std::to_string(result);
  }

  // The record points into clip_.path and copies fileRef as it is now, so it is built anew for
  // each call and not kept.
  RawRecord Access() {
    RawRecord access(kAccessSize);
    access.Set<const char16_t*>(12, clip_.path.c_str());
    access.Set<uint64_t>(20, clip_.fileRef);
    return access;
  }

  // The k...Step cases are actions of the host itself and make no plug-in call. All other cases
  // build the record, call, print, and then take over what later steps need.
  void Step(int32_t selector) {
    const std::string key = Key(selector);
    switch (selector) {
      case kDeleteClipStep: {
        // The error_code overload does not throw, so a file that is missing or cannot be removed
        // prints 0 and the script goes on.
        std::error_code ec;
        std::fprintf(out_, "DeleteClip.removed=%d\n", std::filesystem::remove(options_.clip, ec) ? 1 : 0);
        break;
      }
      case kCutClipStep: {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(options_.clip, ec);
        // Keeps the first half, rounded down: 1001 bytes become 500. If the size could not be read
        // the file is left alone and -1 is printed.
        if (!ec) std::filesystem::resize_file(options_.clip, size / 2, ec);
        std::fprintf(out_, "CutClip.size=%lld\n", ec ? -1LL : static_cast<long long>(size / 2));
        break;
      }
      case kBoundMemoryStep: {
        // The address space bounded to what the process holds now and the
        // headroom asked: later frames and sound run out of memory.
        long long limit = -1;
        // VmSize is given in units of 1024 bytes, hence the shifts by 10. A value of 20480 with a
        // headroom of 1024 makes a limit of 21504 KiB, the number printed below.
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
          if (line.rfind("VmSize:", 0) == 0)
            limit = (std::stoll(line.substr(7)) << 10) + (static_cast<long long>(options_.memoryHeadroomKib) << 10);
        // Soft and hard limit are both lowered, so an ordinary process cannot raise the bound
        // again: it holds for the rest of the process, not just for this script.
        const rlimit bound{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        // A negative limit means no VmSize line was found; it is tested first, so the converted
        // value never reaches setrlimit.
        if (limit < 0 || setrlimit(RLIMIT_AS, &bound) != 0) limit = -1;
        std::fprintf(out_, "BoundMemory.limit_kib=%lld\n", limit < 0 ? -1LL : limit >> 10);
        break;
      }
      case 0: {
        // Filled so that a field the plug-in leaves alone stands out: an int32 of 0xEE bytes
        // prints as -286331154.
        RawRecord info(kImportInfoSize, 0xEE);
        const int32_t result = Call(selector, info.data(), nullptr);
        Result(key, result);
        Refused(selector, result, "failed its start");
        PrintAll(out_, key, info, kImportInfoFields);
        break;
      }
      case 14:
        // Index by index until the importer answers anything but 0 (the
        // index past its last format), as the editor asks.
        for (intptr_t index = 0, result = 0; result == 0 && index < kMaxFormatIndex; ++index) {
          // Filled, so that bytes the importer must not write can be seen.
          RawRecord format(kFormatSize, kFormatFill);
          const std::string k = key + "[" + std::to_string(index) + "]";
          // The index itself travels in the pointer-sized first parameter; it is not an address.
          // The answer that ends the loop is printed as well, so the last entry is normally the
          // refusal.
          result = Call(selector, reinterpret_cast<void*>(index), format.data());
          Result(k, static_cast<int32_t>(result));
          PrintAll(out_, k, format, kFormatFields);
          std::fprintf(out_, "%s.reserved8_untouched=%d\n", k.c_str(), format.BytesAre(8, 12, kFormatFill) ? 1 : 0);
          std::fprintf(out_, "%s.extensions=%s\n", k.c_str(), Extensions(format).c_str());
        }
        break;
      case 39: {
        RawRecord open(kOpenSize);
        open.Set<int32_t>(8, clip_.fileType);
        open.Set<const char16_t*>(12, clip_.path.c_str());
        open.Set<uint64_t>(20, clip_.fileRef);
        open.Set<Handle>(36, clip_.privateData);
        open.Set<int32_t>(52, 7);
        // The plug-in can return its file reference in two places, here or at byte 20 of the
        // record, so both start with the current value.
        uint64_t ref = clip_.fileRef;
        const int32_t result = Call(selector, &ref, open.data());
        Result(key, result);
        Refused(selector, result, "refused the clip");
        PrintAll(out_, key, open, kOpenFields);
        clip_.privateData = open.Get<Handle>(36);
        // The record's reference wins if it is neither 0 nor kNoFileRef; otherwise the one
        // returned through the first parameter is taken. If neither is usable the old reference
        // stays.
        if (open.Get<uint64_t>(20) != 0 && open.Get<uint64_t>(20) != kNoFileRef) clip_.fileRef = open.Get<uint64_t>(20);
        else if (ref != kNoFileRef) clip_.fileRef = ref;
        break;
      }
      case 37: {
        RawRecord access = Access();
        RawRecord info(kInfoSize);
        info.Set<int32_t>(46, 7);
        info.Set<Handle>(198, clip_.privateData);
        Result(key, Call(selector, access.data(), info.data()));
        PrintAll(out_, key, info, kInfoFields);
        // From here on the facts of the clip are kept for other steps. If this selector is left
        // out, frames are timed at 1/30 second, sound is asked with one channel, and an untrimmed
        // copy has length 0.
        clip_.privateData = info.Get<Handle>(198);
        clip_.width = info.Get<int32_t>(2);
        clip_.height = info.Get<int32_t>(6);
        clip_.rateScale = info.Get<int32_t>(162);
        clip_.rateSampleSize = info.Get<int32_t>(166);
        clip_.channels = info.Get<int32_t>(174);
        // The duration is counted in units of the rate scale: 300300 with a sample size of 1001 is
        // 300 frames. The test avoids a division by zero.
        clip_.frameCount = clip_.rateSampleSize > 0 ? info.Get<int32_t>(170) / clip_.rateSampleSize : 0;
        break;
      }
      case 27: {
        // Index by index until the importer answers anything but 0; the
        // host uses the first format (printed without an index).
        for (intptr_t index = 0, result = 0; result == 0 && index < kMaxFormatIndex; ++index) {
          RawRecord format(kPixelFormatSize);
          format.Set<Handle>(0, clip_.privateData);
          const std::string k = index == 0 ? key : key + "[" + std::to_string(index) + "]";
          result = Call(selector, reinterpret_cast<void*>(index), format.data());
          Result(k, static_cast<int32_t>(result));
          PrintAll(out_, k, format, kPixelFormatFields);
          // Zero means no format was named, and the earlier one is kept. Formats at later indexes
          // are printed but not used.
          if (index == 0 && format.Get<int32_t>(8) != 0) clip_.pixelFormat = format.Get<int32_t>(8);
        }
        break;
      }
      case 47: Frames(key); break;
      case 25: Audio(key); break;
      case 38: {
        // The block's size is asked once; afterwards the host hands the
        // block it keeps with the clip.
        RawRecord access = Access();
        // A reference to the host's own block, so what is assigned here and what the plug-in
        // writes into it are seen by later steps, including Frames.
        std::vector<char>& block = host_.Preferences();
        if (block.empty()) {
          RawRecord prefs(kPrefsSize);
          Result(key + "[size]", Call(selector, access.data(), prefs.data()));
          PrintAll(out_, key + "[size]", prefs, kPrefsFields);
          const int32_t length = prefs.Get<int32_t>(8);
          // Only lengths from 1 to 4096 are accepted. Any other leaves the block empty, which
          // skips the second call and makes the next such step ask for the size again.
          if (length > 0 && length <= 4096) block.assign(static_cast<std::size_t>(length), 0);
        }
        if (!block.empty()) {
          RawRecord prefs(kPrefsSize);
          prefs.Set<char*>(0, block.data());
          prefs.Set<int32_t>(8, static_cast<int32_t>(block.size()));
          Result(key, Call(selector, access.data(), prefs.data()));
          int64_t counter = 0;
          // Reads bytes 24 to 31, hence the minimum of 32. A copy is used because the char block
          // promises no alignment for an int64_t; a shorter block prints 0.
          if (block.size() >= 32) std::memcpy(&counter, block.data() + 24, 8);
          std::fprintf(out_, "%s.counter=%" PRId64 "\n", key.c_str(), counter);
        }
        break;
      }
      case 44: {
        // A copy of the whole clip (or of its first trimFrames frames) to
        // copyTo, with the host's progress callback.
        RawRecord access = Access();
        const std::u16string dest = Utf16(options_.copyTo);
        // The record carries this object's address, and OnCopyProgress gets it back as its data
        // argument. Like dest it must outlive the call.
        CopyProgress progress;
        progress.stopAt = options_.copyStopAt;
        RawRecord copy(kCopySize);
        copy.Set<Handle>(0, clip_.privateData);
        // Frames are turned into rate units: 10 frames at a sample size of 1001 give 10010.
        copy.Set<int32_t>(20, (options_.trimFrames > 0 ? options_.trimFrames : clip_.frameCount) * clip_.rateSampleSize);
        copy.Set<int32_t>(24, clip_.channels > 0 ? 1 : 0);
        copy.Set<int32_t>(28, 1);
        copy.Set<const char16_t*>(32, dest.c_str());
        copy.Set<int32_t>(44, clip_.rateSampleSize);
        copy.Set<CopyProgressFn>(48, &OnCopyProgress);
        copy.Set<void*>(56, &progress);
        Result(key, Call(selector, access.data(), copy.data()));
        PrintProgress(out_, key, progress);
        std::fprintf(out_, "%s.guard_intact=%d\n", key.c_str(), copy.GuardIntact() ? 1 : 0);
        break;
      }
      case 40: {
        // A copy (no move) of the clip's file to copyTo, with the host's
        // progress callback.
        const std::u16string source = Utf16(options_.clip), dest = Utf16(options_.copyTo);
        CopyProgress progress;
        progress.stopAt = options_.copyStopAt;
        // Both paths come straight from the options, without the prefix that Access hands over.
        RawRecord save(kSaveSize);
        save.Set<const char16_t*>(16, source.c_str());
        save.Set<const char16_t*>(24, dest.c_str());
        save.Set<uint8_t>(32, 0);
        save.Set<CopyProgressFn>(33, &OnCopyProgress);
        save.Set<void*>(41, &progress);
        Result(key, Call(selector, save.data(), nullptr));
        PrintProgress(out_, key, progress);
        std::fprintf(out_, "%s.guard_intact=%d\n", key.c_str(), save.GuardIntact() ? 1 : 0);
        break;
      }
      case 13: {
        RawRecord rate(kDataRateSize);
        rate.Set<Handle>(0, clip_.privateData);
        // The first of two calls on one record: this one only learns the byte count. The same
        // record is then used again with a buffer, so the private data set above is still in it.
        Result(key + "[size]", Call(selector, nullptr, rate.data()));
        PrintAll(out_, key + "[size]", rate, kDataRateFields);
        const int32_t bytes = rate.Get<int32_t>(16);
        if (bytes > 0) {
          // Exactly as large as the plug-in asked for, so its guard shows a plug-in that writes
          // more than it announced.
          RawRecord entries(static_cast<std::size_t>(bytes));
          rate.Set<char*>(20, reinterpret_cast<char*>(entries.data()));
          Result(key, Call(selector, nullptr, rate.data()));
          PrintAll(out_, key, rate, kDataRateFields);
          std::fprintf(out_, "%s.entry0=%u,%d\n", key.c_str(), entries.Get<uint32_t>(0), entries.Get<int32_t>(4));
          // Every entry as its bytes, with K for a key frame (the first
          // word's high bit).
          std::string all;
          // An entry is 8 bytes, with flags in the first word and the size in the second. A first
          // word of 0x80000001 with size 5000 prints as "5000K". A tail shorter than 8 bytes is
          // skipped, so 20 bytes give two entries.
          for (std::size_t at = 0; at + 8 <= static_cast<std::size_t>(bytes); at += 8)
            all += (all.empty() ? "" : ",") + std::to_string(entries.Get<int32_t>(at + 4)) +
                   ((entries.Get<uint32_t>(at) & 0x80000000u) ? "K" : "");
          std::fprintf(out_, "%s.entries=%s\n", key.c_str(), all.c_str());
          std::fprintf(out_, "%s.entries_guard_intact=%d\n", key.c_str(), entries.GuardIntact() ? 1 : 0);
        }
        break;
      }
      case 42: {
        RawRecord access = Access();
        RawRecord size(kCalcSizeSize);
        size.Set<Handle>(0, clip_.privateData);
        // The parameters are the other way round than for selector 37: the record comes first and
        // the access record second.
        Result(key, Call(selector, size.data(), access.data()));
        PrintAll(out_, key, size, kCalcSizeFields);
        break;
      }
      case 45:
        // Both indexes are asked whatever the first one answers, unlike the format loops.
        for (int32_t index = 0; index < 2; ++index) {
          RawRecord size(kFrameSizeSize);
          size.Set<Handle>(0, clip_.privateData);
          size.Set<int32_t>(20, index);
          const std::string k = key + "[" + std::to_string(index) + "]";
          Result(k, Call(selector, size.data(), nullptr));
          PrintAll(out_, k, size, kFrameSizeFields);
        }
        break;
      // The two selectors share one record layout; their results stay apart because the key holds
      // the selector.
      case 52: case 53: {
        RawRecord info(kTimeInfoSize);
        info.Set<Handle>(0, clip_.privateData);
        Result(key, Call(selector, nullptr, info.data()));
        PrintAll(out_, key, info, kTimeInfoFields);
        break;
      }
      case 12: {
        // Starts as zeros, so a plug-in that writes nothing gives an empty text.
        std::vector<char> text(256, 0);
        RawRecord analysis(kAnalysisSize);
        analysis.Set<Handle>(0, clip_.privateData);
        analysis.Set<int32_t>(16, static_cast<int32_t>(text.size()));
        analysis.Set<char*>(20, text.data());
        Result(key, Call(selector, nullptr, analysis.data()));
        std::fprintf(out_, "%s.text=%s\n", key.c_str(), text.data());
        break;
      }
      case 8: {
        // A copy is handed over, so clip_.fileRef keeps its value even if the plug-in changes this
        // one.
        uint64_t ref = clip_.fileRef;
        Result(key, Call(selector, &ref, nullptr));
        break;
      }
      case 9: {
        uint64_t ref = clip_.fileRef;
        Result(key, Call(selector, &ref, clip_.privateData));
        // Later steps then pass null and not the old handle.
        clip_.privateData = nullptr;
        Suites(key);
        break;
      }
      case 1:
        Result(key, Call(selector, nullptr, nullptr));
        Suites(key);
        // Printed after the call, so the counts include what the plug-in gave back during it.
        std::fprintf(out_, "Host.frames_created=%d\nHost.frames_disposed=%d\nHost.clone_calls=%d\n",
                     host_.FramesCreated(), host_.FramesDisposed(), host_.CloneCalls());
        std::fprintf(out_, "Host.handles_live=%d\n", host_.HandlesLive());
        break;
      default: {
        // Selectors without a case of their own get two filled blocks. "untouched" is 1 only if
        // every byte and both guards are unchanged, which shows that the plug-in wrote nothing for
        // a selector it does not handle.
        RawRecord p1(kGenericSize, 0xEE), p2(kGenericSize, 0xEE);
        Result(key, Call(selector, p1.data(), p2.data()));
        std::fprintf(out_, "%s.untouched=%d\n", key.c_str(),
                     p1.BytesAre(0, kGenericSize, 0xEE) && p2.BytesAre(0, kGenericSize, 0xEE) && p1.GuardIntact() &&
                             p2.GuardIntact() ? 1 : 0);
        break;
      }
    }
    // Flushed after each step, so the lines so far are not lost in the buffer if the plug-in
    // brings the process down in the next call.
    std::fflush(out_);
  }

  // The suites acquired and not released so far.
  void Suites(const std::string& key) {
    int held = 0;
    std::string names;
    for (const std::string& name : ImporterHost::SuiteNames()) {
      const int n = host_.Acquired(name) - host_.Released(name);
      std::fprintf(out_, "%s.acquired[%s]=%d\n", key.c_str(), name.c_str(), host_.Acquired(name));
      // A negative balance, more releases than acquisitions, is named too. The sum can hide it: +1
      // and -1 give suites_held=0, while both names still appear in the list.
      if (n != 0) names += (names.empty() ? "" : ",") + name;
      held += n;
    }
    std::fprintf(out_, "%s.suites_held=%d\n%s.held=%s\n", key.c_str(), held, key.c_str(), names.c_str());
  }

  // The YUV frames of every frame call of the script go into one Y4M file.
  void Frames(const std::string& key) {
    // A member, so that a second frame step writes on in the same file.
    std::ofstream& y4m = y4m_;
    for (int64_t index : options_.frames) {
      const std::string k = key + "[" + std::to_string(index) + "]";
      // The requested formats in order of preference, all at one size.
      std::vector<FrameFormat> formats;
      // Without a list the clip's own format is the only one offered. The vector must stay as it
      // is until the call returns, since the record points at its data.
      if (options_.pixelFormats.empty())
        formats.push_back(FrameFormat{options_.frameWidth, options_.frameHeight, clip_.pixelFormat});
      // 0 in the list stands for the format the importer named.
      for (const int32_t pixelFormat : options_.pixelFormats)
        formats.push_back(
            FrameFormat{options_.frameWidth, options_.frameHeight, pixelFormat != 0 ? pixelFormat : clip_.pixelFormat});
      FrameHandle frame = nullptr;
      RawRecord video(kSourceVideoSize);
      video.Set<Handle>(0, clip_.privateData);
      video.Set<int64_t>(12, index * TicksPerFrame(clip_));
      video.Set<FrameFormat*>(20, options_.noFormats ? nullptr : formats.data());
      video.Set<int32_t>(28, options_.noFormats ? 0 : static_cast<int32_t>(formats.size()));
      // The plug-in delivers its frame by writing the handle here; it stays null if it delivers
      // none.
      video.Set<FrameHandle*>(36, &frame);
      const std::vector<char>& block = host_.Preferences();
      if (!block.empty()) {
        video.Set<const void*>(44, block.data());
        video.Set<int32_t>(52, static_cast<int32_t>(block.size()));
      }
      // The host's counters run over its whole life, so they are noted before the call and only
      // the differences are printed for this frame.
      const int created = host_.FramesCreated(), disposed = host_.FramesDisposed(), clones = host_.CloneCalls();
      const int32_t result = Call(47, nullptr, video.data());
      Result(k, result);
      Frame* f = host_.FrameOf(frame);
      std::fprintf(out_, "%s.frame=%d\n", k.c_str(), f ? 1 : 0);
      // Frames the importer made and neither handed over nor gave back.
      const int kept = f && !f->cached ? 1 : 0;
      // Created minus disposed minus the frame handed over. Two created, one disposed and one
      // delivered give 0. A delivered frame marked as cached is not subtracted.
      std::fprintf(out_, "%s.leaked=%d\n", k.c_str(),
                   host_.FramesCreated() - created - (host_.FramesDisposed() - disposed) - kept);
      std::fprintf(out_, "%s.guard_intact=%d\n", k.c_str(), video.GuardIntact() ? 1 : 0);
      std::fprintf(out_, "%s.clone_calls=%d\n", k.c_str(), host_.CloneCalls() - clones);
      // A frame asked for a file and not delivered leaves that file without
      // it: the run fails, naming the file and the plug-in's answer.
      const std::string& wanted = !options_.yuvOut.empty() ? options_.yuvOut : options_.bgraOut;
      if (result != 0 || !f) {
        if (!wanted.empty())
          OutputFailed(wanted, "frame " + std::to_string(index) + " not written: " + k + " answered " +
                                   std::to_string(result) + (f ? "" : ", no frame"));
        // Only this frame is given up; the remaining ones are still asked for.
        continue;
      }
      std::fprintf(out_, "%s.size=%dx%d\n", k.c_str(), f->width, f->height);
      std::fprintf(out_, "%s.pixel_format=%d\n", k.c_str(), f->pixelFormat);
      std::fprintf(out_, "%s.row_bytes=%d\n", k.c_str(), f->rowBytes[0]);
      std::fprintf(out_, "%s.padding_intact=%d\n", k.c_str(), ImporterHost::PaddingIntact(*f) ? 1 : 0);
      if (!options_.yuvOut.empty() && IsYuv420Planar(f->pixelFormat)) {
        // A Y4M stream has a single header, so a file that already exists is continued without
        // one. Its size and rate are not compared with the new frames.
        if (!y4m.is_open() && options_.appendOutputs && std::filesystem::exists(options_.yuvOut)) {
          y4m.open(options_.yuvOut, std::ios::binary | std::ios::app);
        } else if (!y4m.is_open()) {
          y4m.open(options_.yuvOut, std::ios::binary);
          // Scale and sample size are the rate as a fraction, for example F30000:1001. Without a
          // valid rate the header says 30:1.
          const int32_t num = clip_.rateScale > 0 ? clip_.rateScale : 30;
          const int32_t den = clip_.rateSampleSize > 0 ? clip_.rateSampleSize : 1;
          y4m << "YUV4MPEG2 W" << f->width << " H" << f->height << " F" << num << ":" << den
              << " Ip A1:1 C420jpeg\n";
        }
        y4m << "FRAME\n";
        y4m.write(reinterpret_cast<const char*>(f->bytes.data()), static_cast<std::streamsize>(f->bytes.size()));
        // Pushes the frame out now, so that a failed write shows in the test below and is reported
        // for this output at once.
        y4m.flush();
        if (!y4m) OutputFailed(options_.yuvOut, std::string("cannot write: ") + std::strerror(errno));
      } else if (!options_.yuvOut.empty()) {
        OutputFailed(options_.yuvOut, "frame " + std::to_string(index) + " is no YUV frame (pixel format " +
                                          std::to_string(f->pixelFormat) + ")");
      }
      if (!options_.bgraOut.empty() && f->pixelFormat == kPixelFormatBgra) {
        // The frame's bottom row comes first: written upright.
        const cv::Mat bgra(f->height, f->width, CV_8UC4, f->bytes.data(), static_cast<std::size_t>(f->rowBytes[0]));
        cv::Mat upright;
        // Flip code 0 reverses the order of the rows. The result goes into its own Mat because
        // bgra only wraps the frame's bytes, which therefore stay as the plug-in delivered them.
        cv::flip(bgra, upright, 0);
        // Each frame is its own PNG, so with more than one the index goes into the name to keep
        // them from overwriting each other.
        const std::string png = NumberedPath(options_.bgraOut, index, options_.frames.size() > 1);
        if (!knife::WriteImageAside(png, upright)) OutputFailed(png, "cannot write the PNG");
      } else if (!options_.bgraOut.empty()) {
        OutputFailed(options_.bgraOut, "frame " + std::to_string(index) + " is no BGRA frame (pixel format " +
                                           std::to_string(f->pixelFormat) + ")");
      }
    }
  }

  // The blocks of every audio call go into one file. Buffers start as
  // kAudioCanary, so samples the plug-in did not deliver show as such.
  void Audio(const std::string& key) {
    std::ofstream& samples = samples_;
    // Opened at the first audio step only; later steps continue the same stream. Without
    // appendOutputs that first opening empties the file.
    if (!options_.audioOut.empty() && !samples.is_open()) {
      samples.open(options_.audioOut, options_.appendOutputs ? std::ios::binary | std::ios::app : std::ios::binary);
      if (!samples.is_open()) OutputFailed(options_.audioOut, std::string("cannot write: ") + std::strerror(errno));
    }
    const int32_t channels = clip_.channels > 0 ? clip_.channels : 1;
    struct Answer {
      int32_t result = 0;
      std::vector<std::vector<float>> buffers;
    };
    // Sized before any thread starts and never resized, so each thread can fill its own element
    // without a lock.
    std::vector<Answer> answers(options_.audio.size());
    const auto ask = [&](std::size_t block) {
      const auto& [start, count] = options_.audio[block];
      Answer& answer = answers[block];
      // One buffer per channel. A negative count gives empty buffers, yet the count itself is
      // passed on unchanged, so the plug-in's answer to it can be seen.
      answer.buffers.assign(static_cast<std::size_t>(channels),
                            std::vector<float>(static_cast<std::size_t>(count > 0 ? count : 0), kAudioCanary));
      // The record takes an array of channel pointers, which must live until the call returns.
      std::vector<float*> pointers;
      for (auto& b : answer.buffers) pointers.push_back(b.data());
      RawRecord audio(kAudioSize);
      audio.Set<int64_t>(0, start);
      audio.Set<int32_t>(8, count);
      audio.Set<float**>(12, pointers.data());
      audio.Set<Handle>(20, clip_.privateData);
      answer.result = Call(25, nullptr, audio.data());
    };
    if (options_.audioThreads > 1) {
      // The blocks asked from several threads at once, each taking the next
      // block not yet asked; the answers are printed in block order.
      std::atomic<std::size_t> next{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < options_.audioThreads; ++t)
        threads.emplace_back([&] {
          // fetch_add gives each block number to exactly one thread. A thread ends when its number
          // is past the last block, so having more threads than blocks does no harm.
          for (std::size_t block; (block = next.fetch_add(1)) < answers.size();) ask(block);
        });
      // All threads must have ended before the answers are read, and before next, which they use
      // by reference, goes out of scope.
      for (std::thread& thread : threads) thread.join();
    } else {
      for (std::size_t block = 0; block < answers.size(); ++block) ask(block);
    }
    for (std::size_t block = 0; block < answers.size(); ++block) {
      const int32_t count = options_.audio[block].second;
      const std::vector<std::vector<float>>& buffers = answers[block].buffers;
      const int32_t result = answers[block].result;
      Result(key + "[" + std::to_string(block) + "]", result);
      // A refused block adds nothing to the file, not even silence, so the blocks after it move
      // forward.
      if (result != 0 || !samples.is_open()) continue;
      // Turns the separate channel buffers into interleaved floats in the machine's byte order.
      // Two channels come out as channel 0 sample 0, channel 1 sample 0, channel 0 sample 1, and
      // so on.
      for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < channels; ++c)
          samples.write(reinterpret_cast<const char*>(&buffers[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]),
                        sizeof(float));
      samples.flush();
      if (!samples) OutputFailed(options_.audioOut, std::string("cannot write: ") + std::strerror(errno));
    }
  }

  ImporterHost& host_;
  // Held by reference, like the host, so both must outlive the Script.
  const ScriptOptions& options_;
  std::FILE* out_;
  ClipState clip_;
  std::ofstream y4m_;
  std::ofstream samples_;
  std::string outputError_;
  std::string refusal_;
};

}  // namespace

// The order carries the data: 39 gives the file reference and private data, 37 the rate and
// channels, and 27 the pixel format, all before 47 and 25 use them. 9 clears the private data, so
// it comes after every step that hands it over, and 1 comes last to print the final counts.
std::vector<int32_t> DefaultScript() { return {0, 36, 14, 39, 37, 27, 45, 47, 25, 38, 13, 42, 52, 8, 9, 1}; }

// Splits at the first equals sign, so "a.b=x=y" gives the key "a.b" and the value "x=y". Lines
// without one are skipped. A key printed twice keeps its last value, so a selector repeated in a
// script shows only its later answers.
std::map<std::string, std::string> ReadScriptOutput(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The Script is a temporary, so its output files are closed by the time this returns and the
// caller can read them.
bool RunScript(ImporterHost& host, const ScriptOptions& options, std::FILE* out, std::string* refusal,
               std::string* outputError) {
  return Script(host, options, out).Run(refusal, outputError);
}

}  // namespace importer_host
