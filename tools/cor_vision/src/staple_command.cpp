// cor_vision staple: the single-target tracker on a video from a starting
// box, one JSON line per frame (index, box, status).
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "bva/staple/staple_tracker.h"
#include "command.h"

namespace cor_vision {
namespace {

// Follows one box through a video: the first frame checks the box and starts the tracker, and each
// later frame updates it. Results are printed as they come, so a long video gives output from the
// start.
int RunStaple(int argc, char** argv);

const Command kStaple{
    "staple",
    "VIDEO X,Y,W,H",
    "a box followed through a video by the single-target tracker, one JSON line a frame",
    {},
    {{2, "bad arguments, the box is not inside the first frame, or the tracker refuses it"}},
    RunStaple};

int RunStaple(int argc, char** argv) {
  if (argc != 3) return UsageError(kStaple, "a video and a box are needed");
  cv::Rect2d box;
  if (!ParseBox(argv[2], box.x, box.y, box.width, box.height)) return UsageError(kStaple, "the box is X,Y,W,H in pixels");
  cv::VideoCapture video(argv[1], cv::CAP_FFMPEG);  // a file, never a camera
  cv::Mat frame;
  // The first frame is read before the box is judged, since its size sets the limits.
  if (!video.isOpened() || !video.read(frame) || frame.empty()) {
    std::fprintf(stderr, "cor_vision staple: cannot read the video %s\n", argv[1]);
    return 1;
  }
  if (frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
  // Touching the edge is allowed: in a 640 x 480 frame the box 600,400,40,80 ends exactly at 640
  // and 480 and passes.
  if (box.x < 0 || box.y < 0 || box.width <= 0 || box.height <= 0 || box.x + box.width > frame.cols ||
      box.y + box.height > frame.rows) {
    std::fprintf(stderr, "cor_vision staple: the box %s is not inside the %d x %d frame\n", argv[2], frame.cols,
                 frame.rows);
    return 2;
  }
  bva::StapleTracker tracker;
  const int started = tracker.Init(frame, box);
  if (started != 0) {
    std::fprintf(stderr, "cor_vision staple: the tracker refuses the box (status %d)\n", started);
    return 2;
  }
  auto print = [](int index, const cv::Rect2d& b, int status) {
    const nlohmann::json line = {{"index", index}, {"box", {b.x, b.y, b.width, b.height}}, {"status", status}};
    std::printf("%s\n", line.dump().c_str());
  };
  // Init has already used frame 0, so its line repeats the given box with status 0 and the loop
  // starts at 1.
  print(0, box, 0);
  for (int index = 1; video.read(frame) && !frame.empty(); index++) {
    if (frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
    // A non-zero status is reported in the frame's line and does not end the loop.
    const int status = tracker.Update(frame, box);
    print(index, box, status);
  }
  return 0;
}

}  // namespace

COR_VISION_COMMAND(kStaple);

}  // namespace cor_vision
