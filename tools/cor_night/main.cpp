// cor_night denoise [--type T] [--sigma S] [--window N] IN OUT
// cor_night photo OUT IN1 ... IN9
// cor_night video [--type T] [--noise L] IN OUT
// denoise: a video through the multi-frame denoiser in BGR24; video: through
// the night video (brightened, then denoised); both drained at the end and
// written as FFV1 in Matroska. photo: nine burst frames into one night photo
// (JPEG or PNG by OUT's extension). A failure, a wrong frame count or an
// unreadable input ends with status 1 and the reason, and leaves no output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "common/picture_io.h"
#include "common/tool_io.h"
#include "knifebase/AsideFile.h"
#include "llog/llog.h"
#include "llog/program_help.h"
#include "rir/sequenceDenoise.h"
#include "rir/burst_frame.h"
#include "rir/superNight.h"
#include "rir/superNightVideo.h"

namespace {

constexpr const char* kUsage =
    "usage: cor_night denoise [--type T] [--sigma S] [--window N] IN OUT\n"
    "       cor_night photo OUT IN1 ... IN9\n"
    "       cor_night video [--type T] [--noise L] IN OUT";

int usage() {
  std::cerr << kUsage << "\n";
  return 2;
}

int fail(const std::string& reason) {
  std::cerr << "cor_night: " << reason << "\n";
  return 1;
}

bool parseType(const std::string& text, int32_t& type) {
  if (cor_tools::ParseNumber(text.c_str(), type)) return true;
  if (text == "simd") {
    type = rir::kComputeSimd;
    return true;
  }
  type = rir::ComputeTypeFromName(text);
  return type >= 0;
}

struct Options {
  int32_t type = rir::kComputeAuto;
  float sigma = 6.0f;
  float noise = 3.0f;
  uint32_t window = 7;
  std::string in, out;
};

// Frames out are written to the aside file (opened on the first frame).
class Output {
 public:
  Output(std::string path, double fps) : path_(std::move(path)), fps_(fps) {}
  ~Output() {
    if (writer_.isOpened()) writer_.release();
  }
  bool write(const std::vector<cv::Mat>& frames, std::string& error) {
    for (const cv::Mat& f : frames) {
      if (!writer_.isOpened() &&
          !writer_.open(path_, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), fps_, f.size())) {
        error = "cannot write " + path_;
        return false;
      }
      writer_.write(f);
      ++written_;
    }
    return true;
  }
  void close() { writer_.release(); }
  int written() const { return written_; }

 private:
  std::string path_;
  double fps_;
  cv::VideoWriter writer_;
  int written_ = 0;
};

// One frame through a stream filter: 0 with frames, -20 none yet, -21 the
// end (draining only), anything else a failure.
using StreamStep = std::function<rir::Status(const cv::Mat&, std::vector<cv::Mat>&)>;

// The input opened and the output's aside file made, before any back end
// opens (and prints its start-up lines): a run refused for either says only
// why, on standard error.
struct Stream {
  cv::VideoCapture in;
  // A file of this run's own beside OUT (named .mkv: the writer takes the
  // container from the name); a killed run's is removed by the next.
  knife::AsideFile aside;
};

// Every frame of the stream's input through `step`, drained with empty
// frames, written to o.out (aside, then renamed); `typeName` names the back
// end in the summary.
int runStream(const Options& o, Stream& stream, const StreamStep& step,
              const std::function<std::string()>& typeName) {
  cv::VideoCapture& in = stream.in;
  knife::AsideFile& aside = stream.aside;
  double fps = in.get(cv::CAP_PROP_FPS);
  if (!(fps > 0)) fps = 25.0;
  const std::string tmp = aside.path();
  int framesIn = 0;
  std::string error;
  bool ok = true;
  {
    Output out(tmp, fps);
    std::vector<cv::Mat> ready;
    cv::Mat frame;
    rir::Status s;
    while (ok && in.read(frame) && !frame.empty()) {
      ++framesIn;
      s = step(frame, ready);
      if (s.code == rir::kOk)
        ok = out.write(ready, error);
      else if (s.code != rir::kEagain)
        ok = false, error = "frame " + std::to_string(framesIn) + ": " + s.ToString();
    }
    if (ok && framesIn == 0) ok = false, error = "no video frames in " + o.in;
    for (int idle = 0; ok;) {
      s = step(cv::Mat(), ready);
      if (s.code == rir::kEof) break;
      // A filter may answer -20 while its delays drain, never for long.
      if (s.code == rir::kEagain && ++idle < 16) continue;
      if (s.code != rir::kOk) ok = false, error = "end of stream: " + s.ToString();
      else ok = out.write(ready, error);
    }
    out.close();
    if (ok) {
      std::cout << "frames in: " << framesIn << ", frames out: " << out.written()
                << ", compute type: " << typeName() << "\n";
      if (out.written() != framesIn) ok = false, error = "frames were lost";
    }
  }
  if (ok && !aside.Commit()) ok = false, error = "cannot write " + o.out + ": " + std::strerror(errno);
  if (!ok) {
    aside.Discard();
    return fail(error);
  }
  return 0;
}

int denoise(const Options& o, Stream& stream) {
  rir::sequenceDenoise dn;
  rir::Status s = dn.open(o.type);
  if (!s.ok()) return fail("denoise open failed: " + s.ToString());
  dn.setSigma(o.sigma);
  dn.setRefCount(o.window);
  s = dn.setPixelFormat(rir::kPixelBGR24);
  if (!s.ok()) return fail(s.ToString());
  return runStream(
      o, stream, [&](const cv::Mat& f, std::vector<cv::Mat>& out) { return dn.denoiseVideoFrame(f, out); },
      [&] { return std::string(rir::ComputeTypeName(dn.computeType())); });
}

int video(const Options& o, Stream& stream) {
  auto night = std::make_shared<rir::superNightVideo>();
  rir::Status s = night->open(o.type);
  if (!s.ok()) return fail("night video open failed: " + s.ToString());
  if (!(s = night->setPixelFormat(rir::kPixelBGR24)).ok()) return fail(s.ToString());
  if (!(s = night->setNoiseLevel(o.noise)).ok()) return fail(s.ToString());
  return runStream(
      o, stream, [&](const cv::Mat& f, std::vector<cv::Mat>& out) { return night->run(f, out); },
      [&] { return std::string(rir::ComputeTypeName(night->computeType())); });
}

// The burst in the order the photo-group path hands it over (first and last
// exchanged), one night photo written aside and renamed over OUT.
int photo(const std::string& outPath, const std::vector<std::string>& inputs) {
  std::vector<cv::Mat> frames;
  for (const std::string& path : inputs) {
    std::string why;
    cv::Mat frame = rir::ReadBurstFrame(path, &why);
    if (frame.empty()) return fail(why);
    frames.push_back(frame);
  }
  if (frames.size() > 1) std::swap(frames.front(), frames.back());
  rir::superNight night;
  cv::Mat result;
  const rir::Status s = night.run(frames, result);
  if (!s.ok()) return fail("night photo failed: " + s.ToString());
  std::string error;
  if (!cor_tools::WritePictureAside(outPath, result, error)) return fail(error);
  std::cout << "photo: " << result.cols << "x" << result.rows << " from " << inputs.size() << " frames\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_night denoise [--type T] [--sigma S] [--window N] IN OUT\n"
        "       cor_night photo OUT IN1 ... IN9\n"
        "       cor_night video [--type T] [--noise L] IN OUT\n"
        "  denoise: a video denoised over a window of frames, written as FFV1 in Matroska\n"
        "  photo: nine burst frames (JPEG) merged into one night photo, JPEG or PNG by OUT's name\n"
        "  video: a dark video brightened and denoised, written as FFV1 in Matroska",
        {{"--type T", "compute type: auto (default), cpu, simd, opencl, cuda, vulkan or its number"},
         {"--sigma S", "denoise: difference below which a neighbour frame counts fully (default 6)"},
         {"--window N", "denoise: frames averaged around each frame (default 7)"},
         {"--noise L", "video: the noise level handed to the denoiser (default 3)"}},
        {{0, "every frame (or the photo) was made and written"},
         {1, "an input could not be read, the frame count was wrong, or a stage or writing failed "
             "(nothing written)"},
         {2, "bad arguments"}});
  SetLogOption(0, "WARNING");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string command = args[0];
  if (command == "photo") {
    if (args.size() < 3) return usage();
    for (size_t i = 1; i < args.size(); ++i)
      if (!args[i].empty() && args[i][0] == '-') return usage();
    try {
      return photo(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  if (command != "denoise" && command != "video") return usage();
  const bool isVideo = command == "video";
  Options o;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--type" && hasValue) {
      if (!parseType(args[++i], o.type)) return usage();
    } else if (!isVideo && a == "--sigma" && hasValue) {
      if (!cor_tools::ParseNumber(args[++i].c_str(), o.sigma) || !(o.sigma > 0)) return usage();
    } else if (!isVideo && a == "--window" && hasValue) {
      if (!cor_tools::ParseNumber(args[++i].c_str(), o.window) || o.window == 0) return usage();
    } else if (isVideo && a == "--noise" && hasValue) {
      if (!cor_tools::ParseNumber(args[++i].c_str(), o.noise) || !(o.noise > 0)) return usage();
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return usage();
  o.in = positional[0];
  o.out = positional[1];
  try {
    Stream stream;
    if (!stream.in.open(o.in, cv::CAP_FFMPEG)) return fail("cannot read " + o.in);
    if (!stream.aside.Create(o.out, ".mkv")) return fail("cannot write " + o.out + ": " + std::strerror(errno));
    return isVideo ? video(o, stream) : denoise(o, stream);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
