#include "exporter/WrittenPictureCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/stat.h>

#include "av_toolbox/mp4_movie.h"

namespace cor {

namespace {

// The output ms of source [start, end) through the clip's speed segments,
// as the clip's own duration counts them.
double OutputMs(const ExporterFileClip& clip, int64_t start, int64_t end) {
  double total = 0;
  for (const ClipSpeedSegment& seg : clip.segments) {
    const int64_t from = std::max(seg.start, start), to = std::min(seg.end, end);
    if (to > from) total += static_cast<double>(to - from) * seg.timeScale;
  }
  return total;
}

// A local file's path (a path, or a file: URL) that is a regular file; empty
// for a stream, a pipe or a device, whose boxes are not read again.
std::string RegularFile(const std::string& url) {
  std::string path = url.rfind("file:", 0) == 0 ? url.substr(5) : url;
  if (path.find("://") != std::string::npos) return {};
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? path : std::string();
}

std::string Seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", ms / 1000.0);
  return text;
}

}  // namespace

ExpectedPicture ExpectedExportPicture(const std::vector<std::shared_ptr<ExporterClip>>& clips, bool turnBack) {
  ExpectedPicture out;
  out.known = !clips.empty();
  for (const auto& c : clips) {
    if (!c || c->frameQuota > 0) {
      out.known = false;
      break;
    }
    auto* file = dynamic_cast<ExporterFileClip*>(c.get());
    if (!file || file->GetType() != kExporterFileClip || file->urls.empty()) {
      out.ms += static_cast<double>(c->GetDuration());
      continue;
    }
    int64_t end = file->end;
    mp4::Movie movie;
    const std::string path = RegularFile(file->urls.front());
    if (!path.empty() && mp4::ReadMovie(path, &movie, nullptr) && !movie.fragmented) {
      const mp4::MovieTrack* video = mp4::VideoTrack(movie);
      const double shown = video ? mp4::ShownSeconds(movie, *video) : -1;
      if (shown >= 0) {
        const double shownMs = shown * 1000.0;
        // A source frame as long as the output shows it: slowed, it holds
        // for several output frames.
        double slowest = 1.0;
        for (const ClipSpeedSegment& seg : file->segments) slowest = std::max(slowest, seg.timeScale);
        if (video->timedSamples > 0)
          out.frameMs = std::max(out.frameMs, static_cast<double>(video->mediaTicks) * 1000.0 * slowest /
                                                  static_cast<double>(video->timedSamples) / video->mediaScale);
        end = std::min<int64_t>(end, static_cast<int64_t>(std::llround(std::min(shownMs, 9.0e15))));
        if (out.source.empty()) {
          out.source = file->urls.front();
          out.sourceMs = shownMs;
          out.tableCause = mp4::SampleTablesCause(*video);
          if (out.tableCause.empty() && video->compositionDropped)
            out.tableCause = "its composition offsets lie past 2^28 ticks and cannot be read, so its frames' times are not known";
        }
      }
    }
    out.ms += OutputMs(*file, file->start, std::max(end, file->start));
  }
  if (turnBack) out.ms *= 2;
  return out;
}

std::string WrittenPictureCause(const ExpectedPicture& expected, int64_t framesWritten, const AVRational& frameRate) {
  // No frame at all is the writer's own refusal, in its own words.
  if (!expected.known || expected.source.empty() || framesWritten <= 0 || frameRate.num <= 0 || frameRate.den <= 0)
    return {};
  const double fps = static_cast<double>(frameRate.num) / frameRate.den;
  const double frames = expected.ms * fps / 1000.0;
  const double written = static_cast<double>(framesWritten);
  const double slack = std::max(1.5, std::min(expected.frameMs, 1000.0) * fps / 1000.0 + 0.5);
  if (std::fabs(written - frames) <= slack) return {};
  std::string cause = "the export wrote " + std::to_string(framesWritten) + " frames (" +
                      Seconds(written * 1000.0 / fps) + " of picture) where " + expected.source + " shows " +
                      std::to_string(std::llround(frames)) + " (" + Seconds(expected.ms) + ")";
  if (!expected.tableCause.empty()) cause += ": " + expected.tableCause;
  return cause;
}

}  // namespace cor
