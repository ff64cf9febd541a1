// What the analysis selectors say of a clip's file as it is: its video codec,
// size, rate and data rate, and each coded frame's bytes and whether it is a
// key frame, read from the container's index (nothing is decoded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corimport {

struct CodedFrame {
  uint32_t bytes = 0;
  bool key = false;
};

struct FileAnalysis {
  std::string codec;        // "H.264", "HEVC", "JPEG", or FFmpeg's name of the codec
  int32_t width = 0, height = 0;
  double frameRate = 0.0;   // frames a second
  int64_t bitRate = 0;      // the video stream's bits a second
  std::vector<CodedFrame> frames;  // in the file's order
};

// The analysis of the first video stream of path; false when the file has
// none or cannot be read.
bool AnalyseFile(const std::string& path, FileAnalysis& out);

// "H.264 camera video, 5760 x 2880, 29.97 fps, 120.0 Mbit/s" (a file of one
// frame: "JPEG camera photo, 6080 x 3040").
std::string AnalysisText(const FileAnalysis& analysis);

}  // namespace corimport
