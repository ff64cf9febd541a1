// cormedia_client: a client of the media-source library, as the importer
// plug-in is one. It loads the library by name, takes its three C functions,
// creates a hub, prints every query for each path as key=value lines and
// deletes the hub.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CorMedia/MediaSourceHub.h"
#include "knifebase/DynamicLibrary.h"
#include "llog/program_help.h"

namespace {

constexpr const char* kUsage = "usage: cormedia_client [--init] [--prepare] [--gui-path DIR] LIB [PATH...]";

int Usage() {
  std::fprintf(stderr, "%s\n", kUsage);
  return 64;
}

void PrintQueries(SourceHub& hub, const std::string& path) {
  const SourceHub::Rational rate = hub.framerate(path);
  const std::shared_ptr<MediaAttributes> attributes = hub.getMediaAttributes(path);
  std::printf("path=%s\n", path.c_str());
  std::printf("width=%d\n", hub.width(path));
  std::printf("height=%d\n", hub.height(path));
  std::printf("framerate=%d/%d\n", rate.num, rate.den);
  std::printf("framerateVal=%.17g\n", hub.framerateVal(path));
  std::printf("durationS=%.17g\n", hub.durationS(path));
  std::printf("totalVideoFrames=%lld\n", static_cast<long long>(hub.totalVideoFrames(path)));
  std::printf("mediaAttributes=%s\n", attributes ? "yes" : "none");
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
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(kUsage,
                           {{"--init", "run the hub's start-up (log file ~/corvana/corplugin.log) first"},
                            {"--prepare", "register each PATH with prepare before its queries"},
                            {"--gui-path DIR", "hand DIR to setGuiLibraryPath (default: the library's folder)"}},
                           {{0, "every query was printed"},
                            {1, "the library or one of its functions could not be found"},
                            {64, "bad arguments"}});
  bool init = false, prepare = false;
  std::string guiPath, library;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--init") == 0) {
      init = true;
    } else if (std::strcmp(argv[i], "--prepare") == 0) {
      prepare = true;
    } else if (std::strcmp(argv[i], "--gui-path") == 0) {
      if (++i >= argc) return Usage();
      guiPath = argv[i];
    } else if (library.empty()) {
      library = argv[i];
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (library.empty()) return Usage();

  knife::LibraryHandle handle = knife::LoadLibraryByName(library.c_str());
  if (!handle) {
    std::fprintf(stderr, "cannot load %s\n", library.c_str());
    return 1;
  }
  auto allocate = reinterpret_cast<MediaSourceAllocatorFn>(knife::LibrarySymbol(handle, "mediaSourceAllocator"));
  auto destroy = reinterpret_cast<MediaSourceDeleterFn>(knife::LibrarySymbol(handle, "mediaSourceDeleter"));
  auto setGuiPath = reinterpret_cast<SetGuiLibraryPathFn>(knife::LibrarySymbol(handle, "setGuiLibraryPath"));
  if (!allocate || !destroy || !setGuiPath) {
    std::fprintf(stderr, "%s lacks mediaSourceAllocator, mediaSourceDeleter or setGuiLibraryPath\n",
                 library.c_str());
    knife::FreeLibrary(handle);
    return 1;
  }
  if (guiPath.empty()) {
    const std::size_t slash = library.find_last_of('/');
    guiPath = slash == std::string::npos ? std::string(".") : library.substr(0, slash);
  }
  setGuiPath(guiPath);

  {
    std::shared_ptr<SourceHub> hub(allocate(), [destroy](SourceHub* h) {
      destroy(static_cast<MediaSourceHub*>(h));
    });
    if (init) hub->initialize();
    for (const std::string& path : paths) {
      if (prepare) std::printf("prepare=%d\n", hub->prepare(path) ? 1 : 0);
      PrintQueries(*hub, path);
    }
  }
  knife::FreeLibrary(handle);
  return 0;
}
