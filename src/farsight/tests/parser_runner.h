// Runs a frame parser on a thread of its own, as the task manager does, and
// records its signals.
#pragma once

#include <string>
#include <vector>

#include "farsight/tracker/frame_parser.h"

namespace atelier {

struct ParserRun {
  bool finished = false;
  int finishedCount = 0;
  bool succeed = false;
  int started = 0;
  std::vector<float> progress;
  bool progressBeforeFinish1 = false;
};

ParserRun runParser(FrameParser& parser);
// Parameters over [0, end] ms; without an offset the footage skips stitching.
FrameParser::Params params(std::vector<std::string> paths, const std::string& offset, int64_t end);

}  // namespace atelier
