// The one check at the end of every timeline export: the frames written
// against what the clips' sources hold by their own sample tables and edit
// lists, so that an export which leaves part of its clips out (or writes
// more than they hold, from a damaged index) is a failure that names the
// file, never a success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

#include "exporter/ExporterClip.h"

namespace cor {

// The output the clips should give: its length in ms, and the file whose
// own tables bound it where one does (with what they say of themselves).
struct ExpectedPicture {
  bool known = false;  // every clip's length is known
  double ms = 0;
  std::string source;      // the file a shortfall is laid to: the first whose tables bound its clip
  double sourceMs = 0;     // the picture that file's own tables show
  double frameMs = 0;       // the longest source frame in output time (a rate change may end it early)
  std::string tableCause;  // why its sample tables cannot be read as they stand; empty where they can
};

// The clips' output length, each file clip's range held to the picture its
// first file's movie box shows (a file with no readable movie box is held
// to its range alone); turnBack doubles it. Unknown where a clip writes a
// quota of frames rather than its length.
ExpectedPicture ExpectedExportPicture(const std::vector<std::shared_ptr<ExporterClip>>& clips, bool turnBack);

// Why frames written at frameRate are not the expected picture: short of it
// or past it by more than an output frame and a half and more than a source
// frame and half an output frame (a rate change may end the last source
// frame's hold early), in words that name the source,
// what it shows and what was written. Empty where they agree, where nothing
// is known to hold them to, or where no frame was written (the writer
// refuses that itself).
std::string WrittenPictureCause(const ExpectedPicture& expected, int64_t framesWritten, const AVRational& frameRate);

}  // namespace cor
