// importer_host: our own host of the importer plug-in. It loads the plug-in,
// runs a selector script for one clip and prints every result and record
// field as key=value lines.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "importer_host/host_script.h"
#include "importer_host/importer_host.h"
#include "knifebase/AsideFile.h"
#include "llog/program_help.h"

namespace {

// Shared by Usage(), which prints it on standard error with exit code 2, and by the help text, so
// both show the same option list.
constexpr const char* kUsage =
    "usage: importer_host [--selectors LIST] [--frames K,...] [--yuv OUT.y4m | --bgra OUT.png]\n"
    "                     [--audio START,COUNT;... OUT.f32le] [--audio-threads N] [--cache-hit] [--interface-version V]\n"
    "                     [--pixel-format F,...] [--no-formats] [--frame-size WxH] [--row-padding N]\n"
    "                     [--create-fails] [--reload] [--path-prefix P] [--memory-headroom KIB] [--prefs FILE] [--copy-to PATH [--copy-stop | --copy-stop-at N] [--trim-frames N]]\n"
    "                     PLUGIN CLIP";

// Returning 2 lets the option branches of main write `return Usage()` and end the process with the
// code that the help gives for bad arguments.
int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

// Accepts the text only when the whole of it is one number. from_chars takes no leading blanks or
// plus sign and needs no terminating zero, so it can read a slice of a longer argument.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: "12x" parses as 12 without an error but stops before the x, while an
  // empty text or a number too large for T sets ec.
  return ec == std::errc() && end == text.data() + text.size();
}

// Replaces the contents of `values`, so a list on the command line takes the place of the
// defaults, and an option given twice keeps its last list. On false, `values` may hold the items
// read before the bad one.
template <typename T>
bool ParseList(std::string_view text, char separator, std::vector<T>& values) {
  values.clear();
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    T value{};
    // At the last item `at` is npos and substr takes the rest. An empty item between two
    // separators, as in "1,,2", is refused here because ParseNumber fails on empty text.
    if (!ParseNumber(text.substr(0, at), value)) return false;
    values.push_back(value);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return !values.empty();
}

// Reads blocks separated by semicolons, each a start and a count: "0,4;10,3" gives {0,4} and
// {10,3}.
bool ParseAudio(std::string_view text, std::vector<std::pair<int64_t, int32_t>>& blocks) {
  blocks.clear();
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    const std::size_t at = text.find(';');
    std::vector<int64_t> pair;
    // Both numbers are read as 64 bits, so a count beyond the 32-bit range is caught here rather
    // than cut by the cast below. The start may be negative, the count may be zero.
    if (!ParseList(text.substr(0, at), ',', pair) || pair.size() != 2 || pair[1] < 0 || pair[1] > INT32_MAX) return false;
    blocks.emplace_back(pair[0], static_cast<int32_t>(pair[1]));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return !blocks.empty();
}

// The block written to a file of this run's own beside `path`, then put in
// place.
bool SavePreferences(const std::string& path, const std::vector<char>& block) {
  return knife::WriteFileAside(path, block.data(), block.size());
}

}  // namespace

// Parses the options into two structs, host behaviour in `host` and the script's work in `script`,
// then loads the plug-in, runs the script once or twice, stores the preferences and derives the
// exit code from what was remembered on the way.
int main(int argc, char** argv) {
  // Answered ahead of the option loop, so a help request needs neither a plug-in nor a clip.
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        kUsage,
        {{"--selectors LIST", "the selectors to call, comma-separated (default 0,36,14,39,37,27,45,47,25,38,13,42,52,8,9,1)"},
         {"--frames K,...", "frame indices the frame selector asks for (default 0)"},
         {"--yuv OUT.y4m", "write the YUV frames as one Y4M file"},
         {"--bgra OUT.png", "write each BGRA frame as a PNG (OUT-K.png for more than one frame)"},
         {"--audio START,COUNT;... OUT.f32le", "audio blocks of the audio selector, written as interleaved 32-bit floats"},
         {"--cache-hit", "the host's frame cache holds every frame"},
         {"--interface-version V", "the host's interface version (default 23)"},
         {"--pixel-format F,...", "ask the frames in these pixel formats, in order of preference (numbers; default the one the importer names)"},
         {"--no-formats", "ask the frames with no format list (any format will do)"},
         {"--frame-size WxH", "ask the frames at W x H (default 0 x 0, which the importer fills in)"},
         {"--row-padding N", "BGRA frames have N bytes after each row"},
         {"--create-fails", "the frame creator refuses every frame"},
         {"--reload", "after the script, free the plug-in, load it again and run the script a second time"},
         {"--path-prefix P", "put P before the clip path the plug-in is given"},
         {"--audio-threads N", "ask the audio blocks from N threads at once (default 1)"},
         {"--memory-headroom KIB", "at step 1002 the address space is bounded to its size then and KIB more (default 0)"},
         {"--prefs FILE", "the clip's preferences block, read from FILE when it exists and written back at the end"},
         {"--copy-to PATH", "the destination of the trim selector's whole-clip copy and of the save selector's copy"},
         {"--copy-stop", "the copy's progress callback answers 0 (stop) at its first call; otherwise it answers 1 (go on)"},
         {"--copy-stop-at N", "the copy's progress callback answers 0 (stop) at its N-th call"},
         {"--trim-frames N", "the trim selector asks for the clip's first N frames instead of the whole clip"}},
        {{0, "the script ran and every output was written"},
         {1, "the plug-in or its entry point could not be found, the plug-in failed its Init or refused the clip (its code on standard error), or an output could not be written, such as a frame of --yuv or --bgra the plug-in did not deliver (the file and the cause on standard error)"},
         {2, "bad arguments"}});

  // Options that are not given leave these structs at their own defaults; the loop below writes
  // just the fields it is told to.
  importer_host::HostOptions host;
  importer_host::ScriptOptions script;
  std::vector<std::string> positional;
  bool reload = false;
  std::string prefsFile;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Takes the following argument as the option's value and moves `i` past it, so the loop does
    // not read it again as an option or a path. A value may itself begin with a dash; false means
    // the command line ended.
    auto next = [&](std::string_view& value) {
      if (i + 1 >= argc) return false;
      value = argv[++i];
      return true;
    };
    std::string_view value;
    if (arg == "--selectors") {
      if (!next(value) || !ParseList(value, ',', script.selectors)) return Usage();
    } else if (arg == "--frames") {
      if (!next(value) || !ParseList(value, ',', script.frames)) return Usage();
    } else if (arg == "--yuv") {
      if (!next(value)) return Usage();
      script.yuvOut = value;
    } else if (arg == "--bgra") {
      if (!next(value)) return Usage();
      script.bgraOut = value;
    } else if (arg == "--audio") {
      // This option takes two arguments. The conditions run left to right: fetch the block list,
      // parse it, and then fetch the output path into the same `value`.
      if (!next(value) || !ParseAudio(value, script.audio) || !next(value)) return Usage();
      script.audioOut = value;
    } else if (arg == "--cache-hit") {
      host.cacheHit = true;
    } else if (arg == "--interface-version") {
      if (!next(value) || !ParseNumber(value, host.interfaceVersion)) return Usage();
    } else if (arg == "--pixel-format") {
      if (!next(value) || !ParseList(value, ',', script.pixelFormats)) return Usage();
    } else if (arg == "--no-formats") {
      script.noFormats = true;
    } else if (arg == "--prefs") {
      if (!next(value)) return Usage();
      prefsFile = value;
    } else if (arg == "--copy-to") {
      if (!next(value)) return Usage();
      script.copyTo = value;
    } else if (arg == "--copy-stop") {
      // Shorthand for --copy-stop-at 1. Both options write the same field, so the later one on the
      // command line wins.
      script.copyStopAt = 1;
    } else if (arg == "--copy-stop-at") {
      // Calls are counted from 1, so 0 and negative numbers are refused rather than taken as "do
      // not stop".
      if (!next(value) || !ParseNumber(value, script.copyStopAt) || script.copyStopAt < 1) return Usage();
    } else if (arg == "--trim-frames") {
      if (!next(value) || !ParseNumber(value, script.trimFrames) || script.trimFrames < 1) return Usage();
    } else if (arg == "--frame-size") {
      std::vector<int32_t> size;
      // "64x32" splits at the x into {64, 32}. One number or three are refused by the size check,
      // which has to come before the two elements are read. Zero is allowed, since 0 x 0 leaves
      // the size to the importer.
      if (!next(value) || !ParseList(value, 'x', size) || size.size() != 2 || size[0] < 0 || size[1] < 0) return Usage();
      script.frameWidth = size[0];
      script.frameHeight = size[1];
    } else if (arg == "--row-padding") {
      if (!next(value) || !ParseNumber(value, host.rowPadding) || host.rowPadding < 0 || host.rowPadding > 4096)
        return Usage();
    } else if (arg == "--create-fails") {
      host.createFails = true;
    } else if (arg == "--reload") {
      reload = true;
    } else if (arg == "--audio-threads") {
      if (!next(value) || !ParseNumber(value, script.audioThreads) || script.audioThreads < 1 || script.audioThreads > 64)
        return Usage();
    } else if (arg == "--memory-headroom") {
      if (!next(value) || !ParseNumber(value, script.memoryHeadroomKib) || script.memoryHeadroomKib < 0) return Usage();
    } else if (arg == "--path-prefix") {
      if (!next(value)) return Usage();
      script.pathPrefix = value;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // An unknown option ends the run instead of being taken for a path. The length test above
      // lets a lone "-" through as a positional argument.
      return Usage();
    } else {
      // Positional arguments may stand between options; just their order counts, the plug-in first
      // and the clip second.
      positional.emplace_back(arg);
    }
  }
  // The two picture outputs exclude each other, and this can be judged only after the loop, since
  // they may come in either order.
  if (positional.size() != 2 || (!script.yuvOut.empty() && !script.bgraOut.empty())) return Usage();
  script.clip = positional[1];

  importer_host::ImporterHost importer(host);
  // The preferences block kept with the clip, as a project stores it.
  if (!prefsFile.empty()) {
    // A file that does not exist yet leaves the stream unopened, the iterators meet at once and
    // the block starts empty. A first run with a new preferences file is therefore no error.
    std::ifstream in(prefsFile, std::ios::binary);
    importer.Preferences().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string error;
  // Nothing has run at this point, so a failed load returns directly, without writing the
  // preferences file.
  if (!importer.Load(positional[0], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The script runs to its end (and again after a reload) whatever failed;
  // the first output not written fails the run after the preferences are
  // kept.
  std::string refusal, outputError, firstOutputError;
  // The failure is remembered, not returned, so that the reload and the saving of preferences
  // below still take place.
  if (!importer_host::RunScript(importer, script, stdout, &refusal, &outputError)) firstOutputError = outputError;
  std::string firstRefusal = refusal;
  if (reload) {
    // A second load cycle: the lines of the second run come later and win.
    importer.Unload();
    // Loads into the same host object, so the host's state, such as the preferences block, carries
    // over from the first run to the second.
    const bool loaded = importer.Load(positional[0], &error);
    std::printf("Reload.loaded=%d\n", loaded ? 1 : 0);
    // Set between the two runs, so that just the second call of RunScript sees it.
    script.appendOutputs = true;
    std::fflush(stdout);
    if (!loaded) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // RunScript must stand first in this condition: with the operands swapped, an output error of
    // the first run would skip the second run altogether. An error of the second run is kept only
    // if the first had none.
    if (!importer_host::RunScript(importer, script, stdout, &refusal, &outputError) && firstOutputError.empty())
      firstOutputError = outputError;
    if (firstRefusal.empty()) firstRefusal = refusal;
  }
  // Saved after the last run, so the file receives the block as the script left it, also when the
  // plug-in refused the clip.
  if (!prefsFile.empty() && !SavePreferences(prefsFile, importer.Preferences())) {
    std::fprintf(stderr, "cannot write %s\n", prefsFile.c_str());
    return 1;
  }
  // A plug-in that would not start or refused the clip, or an output that
  // was not written: the run failed, whatever the script printed.
  std::fflush(stdout);
  // Both causes are reported when both occurred, each on its own line. The refusal is prefixed
  // with the clip path as typed.
  if (!firstRefusal.empty()) std::fprintf(stderr, "%s: %s\n", script.clip.c_str(), firstRefusal.c_str());
  if (!firstOutputError.empty()) std::fprintf(stderr, "%s\n", firstOutputError.c_str());
  if (!firstRefusal.empty() || !firstOutputError.empty()) return 1;
  return 0;
}
