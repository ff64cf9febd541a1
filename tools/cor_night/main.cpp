// cor_night denoise [--type T] [--sigma S] [--window N] IN OUT
// A video through the multi-frame denoiser in BGR24, drained at the end,
// written as FFV1 in Matroska. A failure or an unreadable input ends with
// status 1 and the reason, and leaves no output.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

#include "common/tool_io.h"
#include "llog/llog.h"
#include "llog/program_help.h"
#include "rir/sequenceDenoise.h"

namespace {

constexpr const char* kUsage = "usage: cor_night denoise [--type T] [--sigma S] [--window N] IN OUT";

int usage() {
  std::cerr << kUsage << "\n";
  return 64;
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
  uint32_t window = 7;
  std::string in, out;
};

// Frames out are written to `tmp` (opened on the first frame).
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

int denoise(const Options& o) {
  cv::VideoCapture in(o.in, cv::CAP_FFMPEG);
  if (!in.isOpened()) return fail("cannot read " + o.in);
  double fps = in.get(cv::CAP_PROP_FPS);
  if (!(fps > 0)) fps = 25.0;

  rir::sequenceDenoise dn;
  rir::Status s = dn.open(o.type);
  if (!s.ok()) return fail("denoise open failed: " + s.ToString());
  dn.setSigma(o.sigma);
  dn.setRefCount(o.window);
  s = dn.setPixelFormat(rir::kPixelBGR24);
  if (!s.ok()) return fail(s.ToString());

  const std::string tmp = o.out + ".part.mkv";
  int framesIn = 0;
  std::string error;
  bool ok = true;
  {
    Output out(tmp, fps);
    std::vector<cv::Mat> ready;
    cv::Mat frame;
    while (ok && in.read(frame) && !frame.empty()) {
      ++framesIn;
      s = dn.denoiseVideoFrame(frame, ready);
      if (s.code == rir::kOk)
        ok = out.write(ready, error);
      else if (s.code != rir::kEagain)
        ok = false, error = "frame " + std::to_string(framesIn) + ": " + s.ToString();
    }
    if (ok && framesIn == 0) ok = false, error = "no video frames in " + o.in;
    while (ok) {
      s = dn.denoiseVideoFrame(cv::Mat(), ready);
      if (s.code == rir::kEof) break;
      if (s.code != rir::kOk) ok = false, error = "end of stream: " + s.ToString();
      else ok = out.write(ready, error);
    }
    out.close();
    if (ok) {
      std::cout << "frames in: " << framesIn << ", frames out: " << out.written()
                << ", compute type: " << rir::ComputeTypeName(dn.computeType()) << "\n";
      if (out.written() != framesIn) ok = false, error = "frames were lost";
    }
  }
  if (ok && std::rename(tmp.c_str(), o.out.c_str()) != 0) ok = false, error = "cannot write " + o.out;
  if (!ok) {
    std::remove(tmp.c_str());
    return fail(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_night denoise [--type T] [--sigma S] [--window N] IN OUT\n"
        "  a video denoised over a window of frames, written as FFV1 in Matroska",
        {{"--type T", "compute type: auto (default), cpu, simd, opencl, cuda, vulkan or its number"},
         {"--sigma S", "difference below which a neighbour frame counts fully (default 6)"},
         {"--window N", "frames averaged around each frame (default 7)"}},
        {{0, "every frame was denoised and written"},
         {1, "the input could not be read, or denoising or writing failed (nothing written)"},
         {64, "bad arguments"}});
  SetLogOption(0, "WARNING");
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "denoise") return usage();
  Options o;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--type" && hasValue) {
      if (!parseType(args[++i], o.type)) return usage();
    } else if (a == "--sigma" && hasValue) {
      if (!cor_tools::ParseNumber(args[++i].c_str(), o.sigma) || !(o.sigma > 0)) return usage();
    } else if (a == "--window" && hasValue) {
      if (!cor_tools::ParseNumber(args[++i].c_str(), o.window) || o.window == 0) return usage();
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
    return denoise(o);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
