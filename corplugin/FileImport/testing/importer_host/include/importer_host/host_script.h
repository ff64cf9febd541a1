// The host's selector script: the calls a video editor makes for one clip,
// each result and the fields of each record printed as key=value lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "importer_host/importer_host.h"

namespace importer_host {

struct ScriptOptions {
  std::string clip;                                   // the clip's path (UTF-8)
  std::string pathPrefix;                             // put before the path the plug-in is given
  std::vector<int32_t> selectors;                     // empty: DefaultScript()
  std::vector<int64_t> frames = {0};                  // frame indices of the frame selector
  std::string yuvOut;                                 // .y4m of the YUV frames
  std::string bgraOut;                                // .png of the BGRA frames
  std::vector<std::pair<int64_t, int32_t>> audio = {{0, 1024}};  // (start, count) blocks
  std::string audioOut;                               // interleaved 32-bit float samples
  int audioThreads = 1;                               // threads asking the audio blocks at once
  std::vector<int32_t> pixelFormats;                  // the frames' formats in order; empty: the one the importer names
  bool noFormats = false;                             // ask the frames with no format list (any format)
  int32_t frameWidth = 0, frameHeight = 0;            // the frames' size; 0 x 0: the importer fills it in
  std::string copyTo;                                 // the destination of the trim selector (a whole-clip copy)
  int copyStopAt = 0;                                 // the progress callback asks the copy to stop at this call (from 1); 0 never
  int trimFrames = 0;                                 // the trim selector asks for the clip's first frames; 0 the whole clip
  bool appendOutputs = false;                         // the Y4M and audio outputs go on after an earlier run's
  int64_t memoryHeadroomKib = 0;                      // what the memory bound (kBoundMemoryStep) leaves above the size then
};

// A step of a selector list that is no selector: the host deletes the
// clip's file there.
inline constexpr int32_t kDeleteClipStep = 1000;
// Another: the host cuts the clip's file to half its size there (a file
// still being copied, or on a share that drops, while the clip is open).
inline constexpr int32_t kCutClipStep = 1001;
// Another: the host bounds its address space to what it holds there and
// ScriptOptions::memoryHeadroomKib more, so that later requests run out of
// memory.
inline constexpr int32_t kBoundMemoryStep = 1002;

// What an audio buffer holds before the plug-in writes it: samples it does
// not deliver keep this value in the audio output.
inline constexpr float kAudioCanary = 8.0f;

// The editor's calling order, with the other selectors of a session between
// audio and close: 0, 36, 14 (index by index to the first non-zero answer),
// 39, 37, 27 (likewise), 45, 47, 25, 38, 13, 42, 52, 8, 9, 1.
std::vector<int32_t> DefaultScript();

// The key=value lines of a script's output (later lines win; other lines,
// such as the plug-in's own log lines, are left out).
std::map<std::string, std::string> ReadScriptOutput(const std::string& output);

// Runs the script on a loaded host; the lines go to out. False when an
// output file asked for was not written whole: a frame for it the plug-in
// did not deliver (or delivered in the other kind of format), or a write
// that failed; `outputError`, when given, then names the file and why.
// `refusal`, when given, says how the plug-in refused to start (its Init)
// or to open the clip, with its code; empty when it did neither.
bool RunScript(ImporterHost& host, const ScriptOptions& options, std::FILE* out, std::string* refusal = nullptr,
               std::string* outputError = nullptr);

}  // namespace importer_host
