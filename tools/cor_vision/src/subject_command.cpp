// cor_vision subject: one subject followed through a video from the area
// drawn around it, as the program's subject tracking does (detector,
// long-term tracker, re-identification), one JSON line per frame.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "bva/detect/detector_factory.h"
#include "command.h"
#include "fcp/base_tracker.h"
#include "llog/llog.h"

namespace cor_vision {
namespace {

int RunSubject(int argc, char** argv);

const Command kSubject{"subject",
                       "VIDEO X,Y,W,H [--models DIR]",
                       "the subject inside the box X,Y,W,H (pixels of the first frame) followed through a video, one "
                       "JSON line a frame",
                       {{"--models DIR",
                         "the folder of the detector (yolov3_mnasnet05_pcd_32bit.mnn, else the installed "
                         "nanodet_coco_416.onnx) and reid_32bit.mnn; default: data/farsight_model beside the "
                         "program; without a detector the box is followed by the short-term tracker alone"}},
                       {{2, "bad arguments, or the box is not inside the first frame"}},
                       RunSubject};

// The facade for a video: frames as they come, nothing to set up.
class VideoSubject : public fcp::BaseTracker {
 public:
  int OnInit() override { return 0; }
  void OnTraced(double) override {}
};

// The program's own model folder: data/farsight_model beside it, where the
// build tree links the network the set-up installs.
std::string OwnModelFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "data/farsight_model";
  return (self.parent_path() / "data" / "farsight_model").string();
}

int RunSubject(int argc, char** argv) {
  std::string video, box, models;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--models" && i + 1 < argc)
      models = argv[++i];
    else if (!a.empty() && a[0] == '-')
      return UsageError(kSubject, "unknown option " + a);
    else if (video.empty())
      video = a;
    else if (box.empty())
      box = a;
    else
      return UsageError(kSubject, "too many arguments");
  }
  if (video.empty() || box.empty()) return UsageError(kSubject, "a video and a box are needed");
  // Standard output holds the JSON lines alone: the tracker's log lines go
  // to standard error, warnings and errors only.
  SetLogOption(0, "WARNING");
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_WARNING);
  cv::Rect2d area;
  if (!ParseBox(box, area.x, area.y, area.width, area.height))
    return UsageError(kSubject, "the box is X,Y,W,H in pixels");
  cv::VideoCapture capture(video, cv::CAP_FFMPEG);  // a file, never a camera
  cv::Mat frame;
  if (!capture.isOpened() || !capture.read(frame) || frame.empty()) {
    std::fprintf(stderr, "cor_vision subject: cannot read the video %s\n", video.c_str());
    return 1;
  }
  if (frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
  if (!(area.x >= 0 && area.y >= 0 && area.width > 0 && area.height > 0 && area.x + area.width <= frame.cols &&
        area.y + area.height <= frame.rows)) {
    std::fprintf(stderr, "cor_vision subject: the box %s is not inside the %d x %d frame\n", box.c_str(), frame.cols,
                 frame.rows);
    return 2;
  }
  fcp::BaseTracker::TrackerParam p;
  if (models.empty()) models = OwnModelFolder();
  p.detectModelPath = bva::DetectorModelIn(models);
  p.reidModelPath = (std::filesystem::path(models) / "reid_32bit.mnn").string();
  p.viewWidth = frame.cols;
  p.viewHeight = frame.rows;
  p.centerX = (area.x + area.width / 2) / frame.cols;
  p.centerY = (area.y + area.height / 2) / frame.rows;
  p.widthRatio = area.width / frame.cols;
  p.heightRatio = area.height / frame.rows;
  VideoSubject tracker;
  tracker.Init(p);
  for (int index = 0; !frame.empty(); index++) {
    if (frame.channels() == 4) cv::cvtColor(frame, frame, cv::COLOR_BGRA2BGR);
    // The tracker takes the frame's time in milliseconds.
    tracker.Trace(capture.get(cv::CAP_PROP_POS_MSEC), frame);
    const cv::Rect2d& b = tracker.GetRect();
    const nlohmann::json line = {
        {"index", index}, {"box", {b.x, b.y, b.width, b.height}}, {"code", tracker.GetLastResult()}};
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
    if (!capture.read(frame)) break;
  }
  return 0;
}

}  // namespace

COR_VISION_COMMAND(kSubject);

}  // namespace cor_vision
