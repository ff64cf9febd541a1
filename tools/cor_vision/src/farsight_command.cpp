// cor_vision farsight and hero: the auto-framing analyses of a panorama
// video as the program runs them. farsight follows people, cars and dogs
// over the sphere and prints each track (label, first and last frame, the
// direction per frame); hero prints the followed person's direction per
// frame.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "bva/detect/detector_factory.h"
#include "bva/farsight/hero_tracker.h"
#include "bva/farsight/spherical_tracker.h"
#include "command.h"
#include "common/tool_io.h"

namespace cor_vision {
namespace {

// Parse reads the options, then the detector and the video are opened, and frames scaled to one
// analysis size go to a tracker one by one. Both commands share these helpers and differ in when
// they print: farsight holds its output until the last frame is tracked, while hero prints during
// the loop. The run functions are declared ahead of the Command tables because each table stores
// its function's address and each function hands its table back to Parse.
int RunFarsight(int argc, char** argv);
int RunHero(int argc, char** argv);

const Command kFarsight{
    "farsight",
    "[--size WxH] MODEL VIDEO",
    "people, cars and dogs tracked over the sphere of a panorama video, one JSON line a track",
    {{"--size WxH", "the analysis size the frames are brought to (default 1024x512)"}},
    {},
    RunFarsight};

const Command kHero{
    "hero",
    "[--size WxH] MODEL VIDEO",
    "the most prominent person of a panorama video followed, one JSON line a frame",
    {{"--size WxH", "the analysis size the frames are brought to (default 1024x512)"}},
    {},
    RunHero};

// Left untouched by Parse, size stays at 1024x512, which already meets the 2:1 rule that --size is
// checked against.
struct Arguments {
  cv::Size size{1024, 512};
  std::string model, video;
};

// Returns 0 with the result filled in, or the exit status of the usage error, which the callers
// return unchanged.
int Parse(const Command& command, int argc, char** argv, Arguments& a) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    const std::string s = argv[i];
    // A --size given as the last argument has no value to take, so it falls to the option branch
    // below and is refused.
    if (s == "--size" && i + 1 < argc) {
      int w = 0, h = 0;
      char x = 0;
      // The separator is read as a character and compared, so 1024x512 passes (1024 = 2 * 512),
      // while 1024,512 and 1000x512 are refused.
      if (std::sscanf(argv[++i], "%d%c%d", &w, &x, &h) != 3 || x != 'x' || w < 64 || h < 32 || w != 2 * h)
        return UsageError(command, "--size takes WxH of a 2:1 panorama, at least 64x32");
      a.size = {w, h};
    } else if (!s.empty() && s[0] == '-') {
      return UsageError(command, "unknown option " + s);
    } else {
      positional.push_back(s);
    }
  }
  if (positional.size() != 2) return UsageError(command, "a model and a video are needed");
  a.model = positional[0];
  a.video = positional[1];
  return 0;
}

// The detector as the analyses build it (person, car and dog, thresholds 0.4
// and 0.45); nullptr with the message when the model does not load.
std::shared_ptr<bva::Detector> OpenDetector(const std::string& model, int& status) {
  bva::Yolov3DetectionConfig config(1);
  config.score_threshold = 0.4f;
  config.nms_threshold = 0.45f;
  auto detector = bva::CreateObjectDetector(model, config);
  status = detector->GetStatus();
  // The detector's own status leaves through the reference and becomes the exit code, so a null
  // result always comes with a non-zero status.
  if (status != 0) {
    PrintDetectorRefusal(status, detector->GetStatusText(), model);
    return nullptr;
  }
  return detector;
}

bool OpenVideo(const char* name, const std::string& path, cv::VideoCapture& video) {
  // FFmpeg alone: with any back end, a path FFmpeg cannot read would next be
  // taken for the name of a USB camera and every USB device probed.
  video.open(path, cv::CAP_FFMPEG);
  if (!video.isOpened()) {
    std::fprintf(stderr, "cor_vision %s: cannot read the video %s\n", name, path.c_str());
    return false;
  }
  return true;
}

// The next frame at the analysis size, as 8-bit BGR.
bool NextFrame(cv::VideoCapture& video, cv::Size size, cv::Mat& frame) {
  // Decoding goes into a local picture, so the caller's frame is replaced only after a successful
  // read and has the analysis size whatever the video's resolution.
  cv::Mat raw;
  if (!video.read(raw) || raw.empty()) return false;
  if (raw.channels() == 4) cv::cvtColor(raw, raw, cv::COLOR_BGRA2BGR);
  cv::resize(raw, frame, size, 0, 0, cv::INTER_LINEAR);
  return true;
}

int RunFarsight(int argc, char** argv) {
  Arguments a;
  if (const int rc = Parse(kFarsight, argc, argv, a)) return rc;
  int status = 0;
  const auto detector = OpenDetector(a.model, status);
  if (!detector) return status;
  cv::VideoCapture video;
  if (!OpenVideo("farsight", a.video, video)) return 1;
  bva::SphericalTrackerConfig config;
  config.detector_config = {false, 0.2, 10.0};
  config.tracker_config = {10, 30, 15, true, false, 0.5};
  // The tracker is built for the same width and height that NextFrame scales to; the two must stay
  // equal.
  bva::FarsightSpericalTracker tracker(detector, a.size.width, a.size.height, config);
  tracker.SetTargetClasses(bva::AnalysisClasses());
  cv::Mat frame;
  int64_t index = 0;
  for (; NextFrame(video, a.size, frame); index++) {
    const int rc = tracker.Track(frame, index);
    // Codes 41 and 42 do not stop the run: the loop goes on with the next frame. Any other
    // non-zero code ends it before a single track is printed.
    if (rc != 0 && rc != 41 && rc != 42) {
      std::fprintf(stderr, "cor_vision farsight: detection failed at frame %lld, error code: %d\n",
                   static_cast<long long>(index), rc);
      return rc;
    }
  }
  // The index is raised after each tracked frame, so here it equals the number of frames read, and
  // 0 means that none could be decoded.
  if (index == 0) {
    std::fprintf(stderr, "cor_vision farsight: the video %s has no frame\n", a.video.c_str());
    return 1;
  }
  // Comes after the last Track call and before GetFinishedTracks is read below.
  tracker.Finish();
  std::vector<bva::TrackPtr> tracks;
  // Kind by kind, as the program merges them.
  bva::PostProcessTracksPerClass(tracker.GetFinishedTracks(), {0.05, 1.0 / 6, 0.4, 60, 30, false}, tracks);
  for (const bva::TrackPtr& t : tracks) {
    nlohmann::json directions = nlohmann::json::array();
    for (int64_t f : t->frame_indexes) {
      double azimuth = 0, polar = 0;
      // A frame without angles is left out rather than written as zeros, so a track with first 3
      // and last 5 may list directions for 3 and 5 alone.
      if (t->AnglesAt(f, azimuth, polar)) directions.push_back({f, azimuth, polar});
    }
    // front() and back() rely on each track holding at least one frame index.
    const nlohmann::json line = {{"label", t->label},
                                 {"first", t->frame_indexes.front()},
                                 {"last", t->frame_indexes.back()},
                                 {"directions", directions}};
    std::printf("%s\n", line.dump().c_str());
  }
  return 0;
}

int RunHero(int argc, char** argv) {
  Arguments a;
  if (const int rc = Parse(kHero, argc, argv, a)) return rc;
  int status = 0;
  const auto detector = OpenDetector(a.model, status);
  if (!detector) return status;
  cv::VideoCapture video;
  if (!OpenVideo("hero", a.video, video)) return 1;
  bva::HeroTrackerConfig config;
  config.switch_frames = 5;
  config.tracker_config = {10, 30, 15, true, false, 0.5};
  bva::HeroTracker tracker(detector, a.size.width, a.size.height, config);
  cv::Mat frame;
  int64_t index = 0;
  for (; NextFrame(video, a.size, frame); index++) {
    const int rc = tracker.Track(frame, index);
    nlohmann::json line = {{"index", index}, {"status", rc}};
    // With code 40 the line is still printed, holding index and status but no angles, so the
    // output keeps one line per frame. Other codes stop the run, and the lines already printed
    // stay.
    if (rc == 0) {
      const auto [azimuth, polar] = tracker.GetDirection();
      line["azimuth"] = azimuth;
      line["polar"] = polar;
    } else if (rc != 40) {
      std::fprintf(stderr, "cor_vision hero: detection failed at frame %lld, error code: %d\n",
                   static_cast<long long>(index), rc);
      return rc;
    }
    std::printf("%s\n", line.dump().c_str());
  }
  if (index == 0) {
    std::fprintf(stderr, "cor_vision hero: the video %s has no frame\n", a.video.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Must stay below the definition of kFarsight: the registration copies it during static
// initialisation, which follows the order of definition within a source file.
COR_VISION_COMMAND(kFarsight);
COR_VISION_COMMAND(kHero);

}  // namespace cor_vision
