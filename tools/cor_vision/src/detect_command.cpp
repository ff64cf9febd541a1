// cor_vision detect: the detector of a model file (YOLOv3 or NanoDet, as the
// file's description gives) on one picture, one JSON line per detection
// (label, class, score, box in the picture's pixels).
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "bva/detect/detector_factory.h"
#include "command.h"
#include "common/tool_io.h"
#include "rir/whole_picture.h"

namespace cor_vision {
namespace {

int RunDetect(int argc, char** argv);

const Command kDetect{
    "detect",
    "[--task 0|1] [--threshold T] MODEL IMAGE",
    "objects in a picture through the model's detector (YOLOv3 or NanoDet), one JSON line each",
    {{"--task 0|1", "0: the 80 COCO classes; 1: person, car and dog (default)"},
     {"--threshold T",
      "the score threshold of decoding and suppression (default: the configuration's, 0.1; "
      "a NanoDet model's is at least 0.35)"}},
    {{3, "the detector refused the picture"}, {16, "the model does not match the task's class count"}},
    RunDetect};

int RunDetect(int argc, char** argv) {
  int task = 1;
  float threshold = -1.f;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--task" && i + 1 < argc) {
      if (!cor_tools::ParseNumber(argv[++i], task) || (task != 0 && task != 1))
        return UsageError(kDetect, "--task takes 0 or 1");
    } else if (a == "--threshold" && i + 1 < argc) {
      if (!cor_tools::ParseNumber(argv[++i], threshold) || threshold < 0.f || threshold > 1.f)
        return UsageError(kDetect, "--threshold takes a number from 0 to 1");
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(kDetect, "unknown option " + a);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return UsageError(kDetect, "a model and a picture are needed");
  // Grey, grey-and-alpha and four-channel pictures (and 16-bit ones) are
  // read as the 8-bit colour picture the detectors take.
  // A JPEG is judged whole (and within the memory the program holds) first.
  std::string why;
  const cv::Mat image = rir::ReadWholePicture(positional[1], cv::IMREAD_COLOR, &why);
  if (image.empty()) {
    std::fprintf(stderr, "cor_vision detect: cannot read the picture: %s\n", why.c_str());
    return 1;
  }
  bva::Yolov3DetectionConfig config(task);
  if (threshold >= 0.f) config.score_threshold = threshold;
  const std::shared_ptr<bva::Detector> detector = bva::CreateObjectDetector(positional[0], config);
  if (detector->GetStatus() != 0) {
    PrintDetectorRefusal(detector->GetStatus(), detector->GetStatusText(), positional[0]);
    return detector->GetStatus();
  }
  std::vector<bva::ObjectDetection> found;
  const int rc = detector->Detect(image, found, true);
  if (rc != 0) {
    std::fprintf(stderr, "cor_vision detect: detection failed on the %d-channel picture %s, error code: %d\n",
                 image.channels(), positional[1].c_str(), rc);
    return rc;
  }
  for (const bva::ObjectDetection& d : found) {
    const nlohmann::json line = {{"label", d.label},
                                 {"class_id", d.class_id},
                                 {"score", d.score},
                                 {"box", {d.box.x, d.box.y, d.box.width, d.box.height}}};
    std::printf("%s\n", line.dump().c_str());
  }
  return 0;
}

}  // namespace

void PrintDetectorRefusal(int status, const std::string& why, const std::string& model) {
  const std::string text = why.empty() ? "the network " + model + " could not be opened" : why;
  std::fprintf(stderr, "failed to open detector, error code: %d: %s\n", status, text.c_str());
}

COR_VISION_COMMAND(kDetect);

}  // namespace cor_vision
