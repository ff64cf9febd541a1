// Brightens one picture from its own content through the single-image HDR:
//
//   cor_single_hdr IN OUT [--version 1|2] [--compute auto|cpu|vulkan|opencl|cuda]
//                  [--format bgr|bgra|i420] [--soft] [--detail W] [--frames N]
//
// The picture goes to the facade in the chosen pixel format, as one image, or
// with --frames N as N video frames followed by the empty frame that flushes
// a back end holding one frame back. Prints the resolved compute type and the
// status. Exit status 0 when OUT was written, 1 on a failure (nothing is
// written), 2 on bad arguments.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/picture_io.h"
#include "hdr_single_image/singleImageHdr.h"
#include "llog/program_help.h"
#include "rir/whole_picture.h"

namespace {

constexpr const char* kUsage =
    "usage: cor_single_hdr IN OUT [--version 1|2] [--compute auto|cpu|vulkan|opencl|cuda]\n"
    "                      [--format bgr|bgra|i420] [--soft] [--detail W] [--frames N]\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

struct Options {
  std::string in, out;
  rir::singleImageHdr::AlgVer version = rir::singleImageHdr::V1;
  rir::ComputeType compute = rir::kComputeAuto;
  int32_t format = rir::kPixelBGR24;
  bool soft = false;
  bool hasDetail = false;
  float detail = 0.3f;
  int frames = 0;  // 0: one image
};

template <class T>
bool number(const std::string& text, T& into) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), into);
  return ec == std::errc() && ptr == text.data() + text.size();
}

bool parse(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    std::string v;
    auto value = [&] {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    if (a == "--version") {
      if (!value() || (v != "1" && v != "2")) return false;
      o.version = v == "1" ? rir::singleImageHdr::V1 : rir::singleImageHdr::V2;
    } else if (a == "--compute") {
      if (!value()) return false;
      if (v == "auto") {
        o.compute = rir::kComputeAuto;
      } else if (v == "cpu" || v == "vulkan" || v == "opencl" || v == "cuda") {
        o.compute = static_cast<rir::ComputeType>(rir::ComputeTypeFromName(v));
      } else {
        return false;
      }
    } else if (a == "--format") {
      if (!value()) return false;
      if (v == "bgr") {
        o.format = rir::kPixelBGR24;
      } else if (v == "bgra") {
        o.format = rir::kPixelBGRA32;
      } else if (v == "i420") {
        o.format = rir::kPixelYUV420;
      } else {
        return false;
      }
    } else if (a == "--soft") {
      o.soft = true;
    } else if (a == "--detail") {
      if (!value() || !number(v, o.detail)) return false;
      o.hasDetail = true;
    } else if (a == "--frames") {
      if (!value() || !number(v, o.frames) || o.frames < 1) return false;
    } else if (a.size() > 1 && a[0] == '-') {
      return false;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return false;
  o.in = positional[0];
  o.out = positional[1];
  return true;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "cor_single_hdr: %s\n", message.c_str());
  return 1;
}

int failStatus(const char* what, const rir::Status& s) {
  std::printf("status: %s\n", s.ToString().c_str());
  return fail(std::string(what) + ": " + s.ToString());
}

// The picture (BGR) in the facade's pixel format, and back.
bool toFormat(const cv::Mat& bgr, int32_t format, cv::Mat& out) {
  if (format == rir::kPixelBGRA32) {
    cv::cvtColor(bgr, out, cv::COLOR_BGR2BGRA);
  } else if (format == rir::kPixelYUV420) {
    if (bgr.cols % 2 != 0 || bgr.rows % 2 != 0) return false;
    cv::cvtColor(bgr, out, cv::COLOR_BGR2YUV_I420);
  } else {
    out = bgr;
  }
  return true;
}

void toBgr(const cv::Mat& in, int32_t format, cv::Mat& bgr) {
  // The first version's Vulkan back end answers images in BGRA whatever the
  // format.
  if (format == rir::kPixelBGRA32 || (format == rir::kPixelBGR24 && in.channels() == 4)) {
    cv::cvtColor(in, bgr, cv::COLOR_BGRA2BGR);
  } else if (format == rir::kPixelYUV420) {
    cv::cvtColor(in, bgr, cv::COLOR_YUV2BGR_I420);
  } else {
    bgr = in;
  }
}


}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv)) {
    return llog::PrintHelp(
        (std::string(kUsage) +
         "Brightens one picture from its own content (single-image HDR) and writes OUT (aside, then renamed);\n"
         "prints the compute type it used and the status.")
            .c_str(),
        {{"--version 1|2", "the algorithm version (default 1)"},
         {"--compute TYPE", "auto (default), cpu, vulkan, opencl or cuda; types not built here are refused"},
         {"--format bgr|bgra|i420", "the frame layout handed to the enhancer (default bgr)"},
         {"--soft", "the soft effect level"},
         {"--detail W", "the detail blend weight"},
         {"--frames N", "N copies as a video stream, then the empty flush frame"}},
        {{0, "OUT written"}, {1, "a missing or unreadable input or an enhancement failure; nothing written"}, {2, "bad arguments"}});
  }
  Options o;
  if (!parse(argc, argv, o)) return usage();

  // A photo cut short or damaged, coded in a way the decoders do not read,
  // or claiming a picture larger than the program holds is refused with its
  // cause, before anything is allocated for its picture.
  std::string unread;
  const cv::Mat picture = rir::ReadWholePicture(o.in, cv::IMREAD_COLOR, &unread);
  if (picture.empty()) return fail(unread);
  cv::Mat input;
  if (!toFormat(picture, o.format, input)) return fail("i420 needs an even width and height");

  rir::singleImageHdr hdr;
  const rir::ComputeType wanted = o.compute == rir::kComputeAuto
                                      ? rir::singleImageHdr::GetComputeTypes(o.version).front()
                                      : o.compute;
  rir::Status s = hdr.open(o.compute, o.version);
  std::printf("compute type: %s\n", rir::ComputeTypeName(s.ok() ? hdr.computeType() : wanted));
  if (!s.ok()) return failStatus("open failed", s);
  if (o.hasDetail) hdr.setDetailBlend(o.detail);
  if (o.soft) hdr.setEffectLevel(rir::singleImageHdr::kSoft);
  s = hdr.setPixelFormat(o.format);
  if (!s.ok()) return failStatus("pixel format refused", s);

  cv::Mat result;
  if (o.frames == 0) {
    s = hdr.hdrImage(input, result);
    if (!s.ok()) return failStatus("enhancement failed", s);
  } else {
    cv::Mat out;
    bool have = false;
    for (int i = 0; i < o.frames; i++) {
      s = hdr.hdrVideoFrame(input, out);
      if (s.ok()) {
        out.copyTo(result);
        have = true;
      } else if (s.code != rir::kEagain) {
        return failStatus("enhancement failed", s);
      }
    }
    // The empty frame hands back a frame still held, or answers end of stream.
    s = hdr.hdrVideoFrame(cv::Mat(), out);
    if (s.ok()) {
      out.copyTo(result);
      have = true;
    } else if (s.code != rir::kEof) {
      return failStatus("flush failed", s);
    }
    if (!have) return failStatus("no frame came back", s);
    s = rir::Status(rir::kOk);
  }
  std::printf("status: %s\n", s.ToString().c_str());

  cv::Mat bgr;
  toBgr(result, o.format, bgr);
  std::string error;
  if (!cor_tools::WritePictureAside(o.out, bgr, error)) return fail(error);
  return 0;
}
