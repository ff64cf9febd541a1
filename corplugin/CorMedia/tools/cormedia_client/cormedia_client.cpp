// cormedia_client: a client of the media-source library, as the importer
// plug-in is one. It loads the library by name, takes its three C functions,
// creates a hub, prints every query for each path as key=value lines and
// deletes the hub. With --frame it also writes the frame of a time (YUV 4:2:0
// as one-frame y4m, or BGRA as PNG), with --audio a range of samples as
// interleaved f32le, after the settings of --settings were handed over.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "CorMedia/MediaSourceHub.h"
#include "knifebase/AsideFile.h"
#include "knifebase/DynamicLibrary.h"
#include "llog/program_help.h"

namespace {

// Printed both for bad arguments and at the head of the help text. It has to keep step with the
// argument loop in main.
constexpr const char* kUsage =
    "usage: cormedia_client [--init] [--prepare] [--gui-path DIR] [--settings FILE.json] "
    "[--frame MS --yuv OUT.y4m | --rgba OUT.png] [--audio START,COUNT OUT.f32le] LIB [PATH...]";

// What is asked of each path beyond its queries.
struct Requests {
  std::string settings;
  // -1 means that no frame is asked for, because 0 is a valid time: the start of the clip.
  int64_t frameMs = -1;
  std::string yuv, rgba;
  // A start of -1 means no audio request. The count is in samples per channel, so a stereo request
  // writes twice as many floats.
  int64_t audioStart = -1, audioCount = 0;
  std::string audio;
};

// The settings of a JSON file: the members of MediaSettings by name (0 or 1
// for the flags), at the top level or under "Response" (the dialog's answer
// in a share file). False with a message for a file that is not such JSON.
bool ReadSettings(const std::string& file, MediaSettings& s, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file;
    return false;
  }
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
  // next line turns into an ordinary error message.
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    error = file + " is not a JSON object";
    return false;
  }
  // Both branches refer into doc, so nothing is copied and doc has to outlive j. The contains test
  // must come first, because looking up a missing key in a constant object is not allowed.
  const nlohmann::json& j = doc.contains("Response") && doc["Response"].is_object() ? doc["Response"] : doc;
  // Takes any number and treats every value but 0 as true. JSON true and false are not numbers, so
  // they are passed over and the member keeps its value.
  const auto flag = [&](const char* key, bool& out) {
    if (j.contains(key) && j[key].is_number()) out = j[key].get<double>() != 0.0;
  };
  // Takes integers only: 2 is accepted, while 2.0 or "2" leaves the member as it was.
  const auto number = [&](const char* key, int32_t& out) {
    if (j.contains(key) && j[key].is_number_integer()) out = j[key].get<int32_t>();
  };
  // A member missing from the file keeps the value it already has in the caller's object, so a
  // file needs to name only what it changes.
  flag("enable_stabilization", s.enable_stabilization);
  flag("enable_directional", s.enable_directional);
  flag("enable_dynamic_stitching", s.enable_dynamic_stitching);
  flag("enable_image_fusion", s.enable_image_fusion);
  flag("enable_drone_flag", s.enable_drone_flag);
  number("dewarp_type", s.dewarp_type);
  number("accessory", s.accessory);
  number("projection_layout", s.projection_layout);
  return true;
}

// Written to a file of this run's own beside `path` and renamed into place.
bool WriteFile(const std::string& path, const std::string& bytes) {
  return knife::WriteFileAside(path, bytes.data(), bytes.size());
}

// The frame and audio requests of one path; 0, or 1 when one failed.
int RunRequests(SourceHub& hub, const std::string& path, const Requests& r) {
  int rc = 0;
  // The settings come first so that the frame and audio requests below run under them. A file that
  // cannot be read ends the requests for this path, since output made with other settings would
  // not be what was asked for.
  if (!r.settings.empty()) {
    // Each path gets a new object, so a hub that holds on to one is not affected by the next path.
    auto settings = std::make_shared<MediaSettings>();
    std::string error;
    if (!ReadSettings(r.settings, *settings, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    hub.updateSettings(settings, path);
  }
  // The size is asked for after the settings have been handed over, so the buffers fit what the
  // hub reports at that point.
  const int w = hub.width(path), h = hub.height(path);
  if (r.frameMs >= 0 && !r.yuv.empty()) {
    // In 4:2:0 each chroma plane has half the width and half the height: 1920x1080 takes 2,073,600
    // bytes of Y and 518,400 each of U and V. The cast to size_t comes before the product, so it
    // is not computed in int.
    std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    // The strides equal the plane widths, with no padding. That is what lets each plane be written
    // below as one block.
    int32_t strides[3] = {w, w / 2, w / 2};
    // With no valid size the hub is not asked at all, and the request counts as answered with -1.
    const int32_t answer = w > 0 && h > 0 ? hub.getVideoFrameYUV(r.frameMs, planes, strides, path) : -1;
    std::printf("frame=%d\n", answer);
    const SourceHub::Rational rate = hub.framerate(path);
    std::ostringstream out;
    // The y4m header carries the rate as a fraction, so 30000/1001 is written as F30000:1001
    // without rounding. It marks the picture as progressive with square pixels, and the planes
    // have to follow the FRAME line in the order Y, U, V.
    out << "YUV4MPEG2 W" << w << " H" << h << " F" << rate.num << ":" << rate.den << " Ip A1:1 C420mpeg2\nFRAME\n";
    out.write(reinterpret_cast<const char*>(y.data()), static_cast<std::streamsize>(y.size()));
    out.write(reinterpret_cast<const char*>(u.data()), static_cast<std::streamsize>(u.size()));
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
    // The file is written only after an answer of 0, so a failed request leaves an earlier file of
    // that name as it was. The failure is only noted, and an audio request still runs.
    if (answer != 0) {
      rc = 1;
    } else if (!WriteFile(r.yuv, out.str())) {
      std::fprintf(stderr, "cannot write %s\n", r.yuv.c_str());
      rc = 1;
    }
  }
  if (r.frameMs >= 0 && !r.rgba.empty()) {
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    const int32_t answer = w > 0 && h > 0 ? hub.getVideoFrameRGBA(r.frameMs, pixels.data(), path) : -1;
    std::printf("frame=%d\n", answer);
    // The hub's bytes are B, G, R, A, top row first: OpenCV's own order.
    std::vector<uint8_t> png;
    if (answer != 0) {
      // The Mat only points at the pixels and copies nothing, so the vector has to live until the
      // encoding is done. If the encoding fails, the write is skipped and the same message covers
      // both.
      rc = 1;
    } else if (!cv::imencode(".png", cv::Mat(h, w, CV_8UC4, pixels.data()), png) ||
               !WriteFile(r.rgba, std::string(png.begin(), png.end()))) {
      std::fprintf(stderr, "cannot write %s\n", r.rgba.c_str());
      rc = 1;
    }
  }
  if (r.audioStart >= 0) {
    const int channels = hub.channels(path);
    // One buffer per channel, as the hub fills them separately. A negative channel count becomes
    // zero buffers instead of a huge size.
    std::vector<std::vector<float>> buffers(size_t(channels > 0 ? channels : 0), std::vector<float>(size_t(r.audioCount)));
    std::vector<float*> pointers;
    // The pointers stay valid because neither the outer vector nor any of the buffers changes size
    // afterwards.
    for (auto& b : buffers) pointers.push_back(b.data());
    const int32_t answer =
        channels > 0 ? hub.getAudioFrame(r.audioStart, r.audioCount, pointers.data(), path) : -1;
    std::printf("audio=%d\n", answer);
    std::string bytes;
    // Reserves the exact size up front, as the loop appends four bytes at a time: 48,000 samples
    // in two channels make 48,000 * 2 * 4 = 384,000 bytes.
    bytes.reserve(size_t(r.audioCount) * buffers.size() * sizeof(float));
    // Takes sample i of each channel before moving on to i + 1, so stereo comes out as L0 R0 L1
    // R1. The floats are copied in the machine's own byte order, which is f32le on a little-endian
    // one.
    for (int64_t i = 0; i < r.audioCount; ++i) {
      for (const auto& b : buffers) bytes.append(reinterpret_cast<const char*>(&b[size_t(i)]), sizeof(float));
    }
    if (answer != 0) {
      rc = 1;
    } else if (!WriteFile(r.audio, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", r.audio.c_str());
      rc = 1;
    }
  }
  // Output to a pipe or file is buffered, so it is flushed here. The lines of this path are then
  // out even if the work on a later path ends the process.
  std::fflush(stdout);
  return rc;
}

// Bad arguments: the usage on standard error and status 2.
int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 2;
}

void PrintQueries(SourceHub& hub, const std::string& path) {
  const SourceHub::Rational rate = hub.framerate(path);
  const std::shared_ptr<MediaAttributes> attributes = hub.getMediaAttributes(path);
  std::printf("path=%s\n", path.c_str());
  std::printf("width=%d\n", hub.width(path));
  std::printf("height=%d\n", hub.height(path));
  std::printf("framerate=%d/%d\n", rate.num, rate.den);
  // 17 significant digits are enough to read the same double back, so a script can compare these
  // values exactly.
  std::printf("framerateVal=%.17g\n", hub.framerateVal(path));
  std::printf("durationS=%.17g\n", hub.durationS(path));
  // The cast gives printf the type that %lld expects, whichever type the hub's 64-bit count is on
  // the platform.
  std::printf("totalVideoFrames=%lld\n", static_cast<long long>(hub.totalVideoFrames(path)));
  std::printf("mediaAttributes=%s\n", attributes ? "yes" : "none");
  // With no attributes the line above says "none" and the lines of this block are left out, so a
  // reader of the output must not count on a fixed number of lines.
  if (attributes) {
    std::printf("support_stabilization=%d\n", attributes->support_stabilization ? 1 : 0);
    std::printf("is_video=%d\n", attributes->is_video ? 1 : 0);
    std::printf("is_unsupported=%d\n", attributes->is_unsupported ? 1 : 0);
    std::printf("source_media_type=%d\n", attributes->source_media_type);
    std::printf("sub_media_type=%d\n", attributes->sub_media_type);
    std::printf("is_bullet_time=%d\n", attributes->is_bullet_time ? 1 : 0);
    std::printf("camera_type=%d\n", attributes->camera_type);
    std::printf("view_aspect=%d\n", attributes->view_aspect);
  }
  std::printf("shouldShowSettingsDialog=%d\n", hub.shouldShowSettingsDialog(path) ? 1 : 0);
  std::printf("hasVideo=%d\n", hub.hasVideo(path) ? 1 : 0);
  std::printf("sampleRate=%.17g\n", hub.sampleRate(path));
  std::printf("channels=%d\n", hub.channels(path));
  std::printf("numAudioSamples=%lld\n", static_cast<long long>(hub.numAudioSamples(path)));
  std::printf("hasAudio=%d\n", hub.hasAudio(path) ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the argument checks, so help is printed even when no library is named.
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(kUsage,
                           {{"--init", "run the hub's start-up (log file ~/corvana/corplugin.log) first"},
                            {"--prepare", "register each PATH with prepare before its queries"},
                            {"--gui-path DIR", "hand DIR to setGuiLibraryPath (default: the library's folder)"},
                            {"--settings FILE.json", "hand the settings of FILE (MediaSettings members, or a share "
                                                     "file's \"Response\") to each PATH first"},
                            {"--frame MS", "request the frame at MS milliseconds of each PATH (implies --init "
                                           "and --prepare)"},
                            {"--yuv OUT.y4m", "write that frame in YUV 4:2:0 as a one-frame y4m file"},
                            {"--rgba OUT.png", "write that frame in BGRA (top row first) as a PNG file"},
                            {"--audio START,COUNT OUT.f32le", "write COUNT samples from START of each PATH as "
                                                              "interleaved 32-bit floats (implies --prepare)"}},
                           {{0, "every query was printed and every request answered 0"},
                            {1, "the library or one of its functions could not be found, the settings file "
                                "could not be read, or a frame or audio request answered -1 or its file could "
                                "not be written"},
                            {2, "bad arguments (an unknown option among them), with the usage"}});
  bool init = false, prepare = false;
  Requests requests;
  std::string guiPath, library;
  std::vector<std::string> paths;
  // Options and plain arguments may come in any order. An option takes the next argument as its
  // value, whatever it looks like, by moving i forward.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--init") == 0) {
      init = true;
    } else if (std::strcmp(argv[i], "--prepare") == 0) {
      prepare = true;
    } else if (std::strcmp(argv[i], "--gui-path") == 0) {
      if (++i >= argc) return Usage();
      guiPath = argv[i];
    } else if (std::strcmp(argv[i], "--settings") == 0) {
      if (++i >= argc) return Usage();
      requests.settings = argv[i];
    } else if (std::strcmp(argv[i], "--frame") == 0) {
      if (++i >= argc) return Usage();
      char* end = nullptr;
      requests.frameMs = std::strtoll(argv[i], &end, 10);
      // strtoll stops at the first character it cannot use, so "12x" leaves end on the x and is
      // turned down. Negative times are refused too, because -1 stands for no request.
      if (!end || *end != '\0' || requests.frameMs < 0) return Usage();
    } else if (std::strcmp(argv[i], "--yuv") == 0) {
      if (++i >= argc) return Usage();
      requests.yuv = argv[i];
    } else if (std::strcmp(argv[i], "--rgba") == 0) {
      if (++i >= argc) return Usage();
      requests.rgba = argv[i];
    } else if (std::strcmp(argv[i], "--audio") == 0) {
      if (i + 2 >= argc) return Usage();
      long long start = -1, count = 0;
      char tail = 0;
      // The extra %c catches trailing text: "0,48000" fills two values, "0,48000x" three and "0"
      // only one, and anything but two is refused. The count may be at most 2^28 = 268,435,456
      // samples, which is 1 GiB of floats per channel.
      if (std::sscanf(argv[++i], "%lld,%lld%c", &start, &count, &tail) != 2 || start < 0 || count <= 0 ||
          count > (1LL << 28))
        return Usage();
      requests.audioStart = start;
      requests.audioCount = count;
      requests.audio = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return Usage();  // an unknown option, never a library or a path
    } else if (library.empty()) {
      library = argv[i];
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (library.empty()) return Usage();
  // A frame needs exactly one output, and an output needs a frame.
  if ((requests.frameMs >= 0) != (requests.yuv.empty() != requests.rgba.empty()) ||
      (!requests.yuv.empty() && !requests.rgba.empty()))
    return Usage();
  // A frame request needs the hub's start-up as well as prepared paths, while audio and settings
  // need only the paths prepared.
  if (requests.frameMs >= 0) init = true;
  if (requests.frameMs >= 0 || requests.audioStart >= 0 || !requests.settings.empty()) prepare = true;

  knife::LibraryHandle handle = knife::LoadLibraryByName(library.c_str());
  if (!handle) {
    std::fprintf(stderr, "cannot load %s\n", library.c_str());
    return 1;
  }
  // The symbols come without a type, so the compiler cannot check these casts. The function types
  // have to match what the library exports under these names.
  auto allocate = reinterpret_cast<MediaSourceAllocatorFn>(knife::LibrarySymbol(handle, "mediaSourceAllocator"));
  auto destroy = reinterpret_cast<MediaSourceDeleterFn>(knife::LibrarySymbol(handle, "mediaSourceDeleter"));
  auto setGuiPath = reinterpret_cast<SetGuiLibraryPathFn>(knife::LibrarySymbol(handle, "setGuiLibraryPath"));
  // All three are checked before anything is called, so a library that lacks one is released
  // without a hub ever having been created.
  if (!allocate || !destroy || !setGuiPath) {
    std::fprintf(stderr, "%s lacks mediaSourceAllocator, mediaSourceDeleter or setGuiLibraryPath\n",
                 library.c_str());
    knife::FreeLibrary(handle);
    return 1;
  }
  if (guiPath.empty()) {
    // For "/opt/x/lib.so" the folder is "/opt/x". A bare "lib.so" has no slash and gives ".", the
    // current folder.
    const std::size_t slash = library.find_last_of('/');
    guiPath = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
  }
  // Handed over before the hub is created, so the folder is already set when the library builds
  // it.
  setGuiPath(guiPath);

  int rc = 0;
  {
    // The hub goes back to the library's own deleter, so the side that created it also destroys
    // it. The cast is needed because the pointer is held as the base type. The enclosing block
    // makes sure this happens before FreeLibrary, while the code of the hub and its deleter is
    // still loaded.
    std::shared_ptr<SourceHub> hub(allocate(), [destroy](SourceHub* h) {
      destroy(static_cast<MediaSourceHub*>(h));
    });
    if (init) hub->initialize();
    for (const std::string& path : paths) {
      // A failed prepare is printed but does not change the exit status, and the queries of that
      // path still run.
      if (prepare) std::printf("prepare=%d\n", hub->prepare(path) ? 1 : 0);
      PrintQueries(*hub, path);
      // One failed path makes the status 1, and the remaining paths are still handled. The output
      // names are the same for every path, so with several paths the last successful one is what
      // the file holds.
      if (RunRequests(*hub, path, requests) != 0) rc = 1;
    }
    // Paired with initialize through the same flag, and called while the hub still exists, as its
    // deletion follows at the end of the block.
    if (init) hub->finalize();
  }
  knife::FreeLibrary(handle);
  return rc;
}
