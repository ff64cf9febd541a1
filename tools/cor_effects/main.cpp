// Runs the photo adjustments and effects on a picture:
//
//   cor_effects IN OUT [--adjust NAME=A[,B]]... [--dehaze S,M,C,SH] [--cartoon] [--underwater] [--compute auto|cpu|vulkan]
//   cor_effects IN [OUT] --tune
//
// --adjust runs one of the six adjustments (brightnessConstrast, clarity,
// colortTintAndTemperature, highlightAndShadow, saturation, unsharpMask)
// with its amounts (a missing second amount is 0); --dehaze runs the
// composite dehaze enhancement with strength S, median size M, clarity C and
// shadow SH; --cartoon runs the cartoon style and --underwater the
// underwater colour correction, both on the back end --compute names (cpu
// unless given; auto takes Vulkan where its device is a real GPU and the CPU
// where it is a software one such as lavapipe, RIR_DEVICE_KIND=software|real
// saying which in its place); steps run in the order given. --tune opens the dehaze tuning
// window on the picture (needs a display; "q" ends it). Pictures are read
// and written by OpenCV (8 or 16 bits, as BGR); OUT is written beside
// itself first and then renamed, so a failed run leaves no OUT.
//
// Exit status 0 on success, 1 on a failure ("cor_effects: error: ..."),
// 2 on bad arguments, 3 for --tune where no display opens.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "common/picture_io.h"
#include "common/tool_display.h"
#include "imageProc/dehaze.h"
#include "imageProc/imageProc.h"
#include "rir/cartoon_style.h"
#include "rir/underwater_correction.h"
#include "llog/program_help.h"
#include "rir/whole_picture.h"

namespace {

namespace fs = std::filesystem;

// The usage lines, printed on bad arguments and at the head of --help.
constexpr const char* kUsage =
    "usage: cor_effects IN OUT [--adjust NAME=A[,B]]... [--dehaze S,M,C,SH] [--cartoon] [--underwater] [--compute auto|cpu|vulkan]\n"
    "       cor_effects IN [OUT] --tune\n";

int usage() {
  std::fprintf(stderr,
               "%sNAME: brightnessConstrast, clarity, colortTintAndTemperature, highlightAndShadow,\n"
               "      saturation, unsharpMask\n",
               kUsage);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "cor_effects: error: %s\n", message.c_str());
  return 1;
}

struct Step {
  bool dehaze = false;
  bool cartoon = false;
  bool underwater = false;
  std::string name;  // of the adjustment
  std::vector<int> amounts;
};

struct Options {
  std::string in, out;
  std::vector<Step> steps;
  bool tune = false;
  rir::ComputeType compute = rir::kComputeCpu;  // of the cartoon and underwater steps
};

// Integers separated by commas, every one of them well formed.
bool parseInts(const std::string& text, std::vector<int>& values) {
  values.clear();
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    int v = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + end, v);
    if (ec != std::errc() || ptr != text.data() + end || end == start) return false;
    values.push_back(v);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool parse(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--adjust" || a == "--dehaze") {
      if (i + 1 >= argc) return false;
      const std::string value = argv[++i];
      Step step;
      step.dehaze = a == "--dehaze";
      std::string amounts = value;
      if (!step.dehaze) {
        const size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0) return false;
        step.name = value.substr(0, eq);
        amounts = value.substr(eq + 1);
      }
      if (!parseInts(amounts, step.amounts)) return false;
      if (step.dehaze && step.amounts.size() != 4) return false;
      o.steps.push_back(std::move(step));
    } else if (a == "--cartoon") {
      Step step;
      step.cartoon = true;
      o.steps.push_back(std::move(step));
    } else if (a == "--underwater") {
      Step step;
      step.underwater = true;
      o.steps.push_back(std::move(step));
    } else if (a == "--compute") {
      if (i + 1 >= argc) return false;
      const std::string v = argv[++i];
      if (v == "auto") {
        o.compute = rir::kComputeAuto;
      } else if (v == "cpu") {
        o.compute = rir::kComputeCpu;
      } else if (v == "vulkan") {
        o.compute = rir::kComputeVulkan;
      } else {
        return false;
      }
    } else if (a == "--tune") {
      o.tune = true;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) return false;
  o.in = positional[0];
  if (positional.size() == 2) o.out = positional[1];
  if (o.out.empty() && !o.tune) return false;
  return o.tune || !o.steps.empty();
}

// The six adjustments by name, with their number of amounts.
struct Adjustment {
  const char* name;
  int amounts;
  int (*two)(cv::InputArray, cv::OutputArray, int, int);
  int (*one)(cv::InputArray, cv::OutputArray, int);
};
constexpr Adjustment kAdjustments[] = {
    {"brightnessConstrast", 2, rir::imageProc::brightnessConstrast, nullptr},
    {"clarity", 1, nullptr, rir::imageProc::clarity},
    {"colortTintAndTemperature", 2, rir::imageProc::colortTintAndTemperature, nullptr},
    {"highlightAndShadow", 2, rir::imageProc::highlightAndShadow, nullptr},
    {"saturation", 1, nullptr, rir::imageProc::saturation},
    {"unsharpMask", 1, nullptr, rir::imageProc::unsharpMask},
};

// Runs one step on the picture; false with the reason when it cannot.
bool runStep(const Step& step, rir::ComputeType compute, cv::Mat& picture, std::string& error) {
  if (step.cartoon) {
    // The effect's pipeline holds two frames: the picture, then empty
    // frames until it has drained.
    if (picture.type() != CV_8UC3) {
      error = "--cartoon takes 8-bit pictures only";
      return false;
    }
    rir::CartoonStyle style;
    rir::Status st = style.open(compute);
    style.setPixelFormat(rir::kPixelBGR24);
    cv::Mat out;
    if (st.ok()) st = style.CartoonFrame(picture, &out);
    for (int i = 0; i < 4 && st.code == rir::kEagain; ++i) st = style.CartoonFrame(cv::Mat(), &out);
    if (st.code != rir::kEof || out.empty()) {
      error = "the cartoon effect refused the picture (" + st.ToString() + ")";
      return false;
    }
    picture = out;
    return true;
  }
  if (step.underwater) {
    if (picture.type() != CV_8UC3) {
      error = "--underwater takes 8-bit pictures only";
      return false;
    }
    rir::UnderwaterCorrection2 correction;
    rir::Status st = correction.Open(picture.cols, picture.rows, compute);
    correction.SetPixelFormat(rir::kPixelBGR24);
    cv::Mat out(picture.size(), CV_8UC3);
    if (st.ok()) st = correction.ProcessImage(picture, out);
    if (!st.ok()) {
      error = "the underwater correction refused the picture (" + st.ToString() + ")";
      return false;
    }
    picture = out;
    return true;
  }
  if (step.dehaze) {
    if (picture.type() != CV_8UC3) {
      error = "--dehaze takes 8-bit pictures only";
      return false;
    }
    cv::Mat out;
    rir::imageProc::dehazeEnhance(picture, out, step.amounts[0], step.amounts[1], step.amounts[2], step.amounts[3]);
    if (out.empty()) {
      error = "the dehaze refused the picture";
      return false;
    }
    picture = out;
    return true;
  }
  for (const Adjustment& a : kAdjustments) {
    if (step.name != a.name) continue;
    if (static_cast<int>(step.amounts.size()) > a.amounts) {
      error = step.name + " takes " + std::to_string(a.amounts) + (a.amounts == 1 ? " amount" : " amounts");
      return false;
    }
    const int first = step.amounts[0], second = step.amounts.size() > 1 ? step.amounts[1] : 0;
    cv::Mat out;
    const int code = a.two ? a.two(picture, out, first, second) : a.one(picture, out, first);
    if (code != 0) {
      error = step.name + " refused the picture (code " + std::to_string(code) + ")";
      return false;
    }
    picture = out;
    return true;
  }
  error = "no adjustment named " + step.name;
  return false;
}


}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv)) {
    return llog::PrintHelp(
        (std::string(kUsage) +
         "Runs the photo adjustments on a picture, in the order given, and writes OUT (aside, then renamed).\n"
        "NAME: brightnessConstrast, clarity, colortTintAndTemperature, highlightAndShadow, saturation,\n"
         "unsharpMask; amounts as the adjustment takes them (clamped to -100 .. 100).")
            .c_str(),
        {{"--adjust NAME=A[,B]", "one adjustment with its amount (two for the two-amount ones)"},
         {"--dehaze S,M,C,SH", "haze removal: strength, minimum light, contrast, shadow"},
         {"--cartoon", "the cartoon style: flat colours, soft dark outlines and a cool colour look"},
         {"--underwater", "underwater colour correction: the weak red lifted, grey-world balance, levels stretched"},
         {"--compute auto|cpu|vulkan", "the back end of the cartoon and underwater steps (cpu unless given; auto: Vulkan on a real GPU, the CPU where Vulkan's device is a software one)"},
         {"--tune", "the interactive tuning window (needs a display; q ends it)"}},
        {{0, "OUT written"},
         {1, "a missing or unreadable input, an unknown name, a refused picture or a failed write; no OUT"},
         {2, "bad arguments"},
         {3, "--tune where no display can be opened"}});
  }
  Options o;
  if (!parse(argc, argv, o)) return usage();
  if (o.tune && !cor_tools::DisplayOpens("cor_effects", argc, argv)) return cor_tools::kNoDisplayStatus;

  std::error_code ec;
  if (!fs::is_regular_file(o.in, ec)) return fail("cannot read " + o.in + ": no such file");
  // Refused with its cause where its picture does not decode whole or
  // within the memory the program holds.
  std::string unread;
  cv::Mat picture = rir::ReadWholePicture(o.in, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, &unread);
  if (picture.empty()) return fail(unread);

  for (const Step& step : o.steps) {
    std::string error;
    try {
      if (!runStep(step, o.compute, picture, error)) return fail(error);
    } catch (const cv::Exception& e) {
      return fail(std::string("OpenCV refused the picture: ") + e.what());
    }
  }
  if (o.tune) {
    if (picture.type() != CV_8UC3) return fail("--tune takes 8-bit pictures only");
    try {
      rir::imageProc::DarkChannelDehazer dehazer;
      rir::imageProc::dehazeTuningWindow(dehazer, picture, "cor_effects");
    } catch (const cv::Exception& e) {
      return fail(std::string("the tuning window failed: ") + e.what());
    }
  }
  if (!o.out.empty()) {
    std::string error;
    if (!cor_tools::WritePictureAside(o.out, picture, error)) return fail(error);
  }
  return 0;
}
