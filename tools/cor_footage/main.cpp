// cor_footage: what the footage library reads of files.
//
//   cor_footage meta FILE...
//   cor_footage import FILE...
//   cor_footage recalibrate FILE [--time MS]
//
// meta: one JSON line per file: media type, display size, camera, lens type,
// recording mode, offset, frame rate, duration. A missing or damaged file
// prints its defaults; the exit status is 0 whenever the arguments are usable,
// 1 when a file could not be read at all (named with the cause; the others
// are described).
// import: the footage loader on the files as given; one JSON line per unit
// (type, badge, source path, paths), progress on standard error. Projects go
// to the configured project folder. Exit status 1 when the import failed or
// refused a file as the window's import does (a type it does not open, an
// empty or damaged file: named with the cause, nothing imported), when the
// loader could not read or prepare a file (named with the cause; the others
// are imported), or when a project it writes could not be written (named
// with the cause; an older project file is kept).
// recalibrate: the stitching optimiser's offset for the file at the time.
//
//   cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [--clip ID] [FILE OUT.png ...]
//
// thumb: thumbnails drawn by the program's thumbnail service, in one process:
// each FILE becomes a footage unit of its own, its task (400 x 400 panorama
// view unless given) is queued in order, and each delivered RGBA picture is
// written to its OUT.png; with --clip, the sphere view of the file's
// auto-framed clip of that id, looking at its tracked subject at the time
// (the clip's sequence from the file's side files). Options apply to the
// FILE before them. Needs an X
// display. Exit status 1 when the service fails a request (damaged media:
// at once, or after its time limit) or a picture does not arrive within
// 60 s (the others are still written).
//
//   cor_footage export IN OUT [--codec h264|hevc|prores] [--size WxH] [--start S --end S] [--stereo FLAGS]
//                     [--effect hdr|denoise] [--stabilize | --no-stabilize] [--no-dynamic-stitch]
//                     [--no-image-fusion] [--bitrate B] [--road auto|gl|cpu] [--filter enhance|underwater]
//                     [--logo IMAGE] [--view PAN,TILT,FOV]
//
// export: the project export an export job runs, headless: a project source
// of one clip of IN (the range in seconds, the whole video unless given), a
// project exporter with its export render, software decoding and encoding,
// the file's size and frame rate unless given. Progress goes to standard
// error, one JSON line of the result to standard output ("stitched" true
// for a dual-lens panorama stitched from its lenses; false for other footage,
// and when the file's lens offset could not be stitched: the frames exported
// as they are, with a line saying so and no 360-degree tags; a flat clip
// carries no 360-degree tags either, an equirectangular one keeps them;
// "stabilized",
// "dynamic_stitch" and "image_fusion" the choices it ran with). --effect turns on
// the export dialogs' AI effect of that name ("Huelift" or "Remove Grain"):
// the frames go through the export's enhancement. The stitching and picture
// choices are a new project's of IN, as the window's export takes them
// (dynamic stitching and image fusion on, stabilised by a camera file's
// gyro); --no-dynamic-stitch, --no-image-fusion and --no-stabilize turn one
// off, --stabilize turns the stabilisation on; --bitrate sets the video's
// bits per second;
// --filter turns on the project's colour enhancement or underwater colour
// filter (repeatable); --logo puts IMAGE at the nadir as the export's logo;
// --road forces the render engine (gl) or the CPU blend plan (cpu) where the
// automatic choice would take the other; --view reframes the export to the
// flat view of pan, tilt and vertical field of view in degrees (a project's
// key frame at the start, seen from the sphere's centre), as the window
// exports a reframed clip; a second --view is the view at the end, the view
// moving from the first to it. "road" in the result tells which
// road drew the frames and why. Needs an X display.
// Exit status 0 only when the export finished; 1 when it failed or the input
// is not a video, with the reason on standard error and no file at OUT.
//
//   cor_footage farsight FILE... [--timeout S]
//
// farsight: the auto-framing analysis the footage list's button starts, run
// by the program's task manager one file at a time, headless: each file is
// imported as a footage unit (its project written to the project folder), its
// run prints one JSON line per tenth of progress, then one with the side
// files written and the clips added to its project. Needs an X display and
// the detection models in the program folder's data folder. Exit status 0
// when every file was analysed; 1 when a file could not be imported or
// analysed or its run took longer than the timeout (default 600 s).
//
// Every command ends with 2 and its usage on bad arguments; thumb, export
// and farsight end with 3 where no display opens (asked before Qt starts).
#include <array>
#include <cmath>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QEventLoop>
#include <QTimer>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include <nlohmann/json.hpp>

#include "Core/private/qt/qtPlatform.h"
#include "common/tool_display.h"
#include "Util/OryolLogger.h"
#include "av_toolbox/demuxer.h"
#include "app/atelier_application.h"
#include "exporter/util/VideoWriter.h"
#include "knifebase/ImageAside.h"
#include "llog/llog.h"
#include "llog/program_help.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "knifebase/MemoryRelease.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/footage_loader.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "project/rendering/project_export_render.h"
#include "project/rendering/project_exporter.h"
#include "project/rendering/project_source.h"
#include "thumbnail/async_thumbnail_service.h"
#include "utilities/footage_check.h"
#include "utilities/path_resolver.h"
#include "utilities/stitching_optimizer.h"

namespace {

// Each of `files` that is not there or cannot be read, named with the reason
// on standard error; true when there was one. A command given such a file
// does nothing.
bool namesUnreadable(const std::vector<std::string>& files) {
  bool unreadable = false;
  for (const std::string& file : files) {
    const QFileInfo info(QString::fromLocal8Bit(file.c_str()));
    const char* reason = !info.exists() ? "no such file" : !info.isReadable() ? "the file cannot be read" : nullptr;
    if (reason == nullptr) continue;
    std::cerr << "cor_footage: " << file << ": " << reason << "\n";
    unreadable = true;
  }
  return unreadable;
}

int Usage() {
  std::cerr << "usage: cor_footage meta FILE...\n"
               "       cor_footage import FILE...\n"
               "       cor_footage recalibrate FILE [--time MS]\n"
               "       cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [--clip ID] [FILE OUT.png ...]\n"
               "       cor_footage export IN OUT [--codec h264|hevc|prores] [--size WxH] [--start S --end S] "
               "[--stereo FLAGS] [--effect hdr|denoise] [--stabilize | --no-stabilize] [--no-dynamic-stitch] "
               "[--no-image-fusion] [--bitrate B] [--road auto|gl|cpu] [--filter enhance|underwater] [--logo IMAGE] [--view PAN,TILT,FOV]\n"
               "       cor_footage farsight FILE... [--timeout S]\n";
  return 2;
}

std::string Json(const nlohmann::json& line) {
  return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int Import(int argc, char** argv) {
  QStringList files;
  for (int i = 2; i < argc; ++i) files.push_back(QString::fromLocal8Bit(argv[i]));
  atelier::FootageLoader loader(files, std::make_shared<atelier::SourceGroupManager>());
  QObject::connect(&loader, &atelier::FootageLoader::progressChanged, [](int progress, const QString& text) {
    std::cerr << progress << " " << text.toStdString() << "\n";
  });
  loader.LoadFootagesAsync();
  if (!loader.failure().empty()) {
    std::cerr << "cor_footage: the import failed: " << loader.failure() << "\n";
    return 1;
  }
  // A file the loader could not read or prepare is named with its cause;
  // the others are imported.
  int status = 0;
  for (const QString& refusal : loader.refusals()) {
    std::cerr << "cor_footage: " << refusal.toLocal8Bit().constData() << "\n";
    status = 1;
  }
  for (const auto& unit : loader.loadedGroups()) {
    // The project the import writes (a new one, or one it completes) could
    // not be written: the older file is kept, and the import says so.
    if (const QString unsaved = unit->projectSaveError(); !unsaved.isEmpty()) {
      std::cerr << "cor_footage: the project was not saved: " << unsaved.toLocal8Bit().constData() << "\n";
      status = 1;
    }
    nlohmann::json paths = nlohmann::json::array();
    for (const QString& path : unit->paths()) paths.push_back(path.toStdString());
    std::cout << Json({{"type", unit->footageType()},
                       {"badge", unit->badgeCode()},
                       {"source_path", unit->groupPath().toStdString()},
                       {"paths", paths}})
              << "\n";
  }
  return status;
}

int Recalibrate(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--time") == 0)) return Usage();
  int64_t time = 0;
  if (argc == 5) {
    try {
      time = std::stoll(argv[4]);
    } catch (const std::exception&) {
      return Usage();
    }
  }
  if (!QFileInfo(QString::fromLocal8Bit(argv[2])).isFile()) {
    std::cerr << "cor_footage: no file " << argv[2] << "\n";
    return 1;
  }
  atelier::StitchingOptimizer optimizer(argv[2], time);
  QString result;
  QObject::connect(&optimizer, &atelier::StitchingOptimizer::optimizationFinished,
                   [&result](const QString& offset) { result = offset; });
  optimizer.optimize();
  std::cout << Json({{"path", argv[2]}, {"offset", result.toStdString()}}) << "\n";
  return 0;
}

struct ThumbRequest {
  std::string file, out;
  int width = 400, height = 400;
  bool square = false;
  long long timeMs = 0;
  int clip = 0;  // an auto-framed clip of the file (its sequence id); 0: the file itself
};

// "WxH" with both sides in 2..8192.
bool parseSize(const std::string& v, int& width, int& height) {
  char* end = nullptr;
  const long w = std::strtol(v.c_str(), &end, 10);
  if (*end != 'x') return false;
  const long h = std::strtol(end + 1, &end, 10);
  if (*end || w < 2 || h < 2 || w > 8192 || h > 8192) return false;
  width = int(w), height = int(h);
  return true;
}

bool parseThumbs(int argc, char** argv, std::vector<ThumbRequest>& requests) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--square" || a == "--size" || a == "--time" || a == "--clip") {
      if (requests.empty() || requests.back().out.empty()) return false;
      ThumbRequest& r = requests.back();
      if (a == "--square") {
        r.square = true;
        continue;
      }
      if (i + 1 >= argc) return false;
      const std::string v = argv[++i];
      char* end = nullptr;
      if (a == "--time") {
        r.timeMs = std::strtoll(v.c_str(), &end, 10);
        if (*end || r.timeMs < 0) return false;
      } else if (a == "--clip") {
        const long clip = std::strtol(v.c_str(), &end, 10);
        if (*end || v.empty() || clip < 1 || clip > 0x7fffffff) return false;
        r.clip = int(clip);
      } else if (!parseSize(v, r.width, r.height)) {
        return false;
      }
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (requests.empty() || !requests.back().out.empty()) {
      requests.push_back({a, {}});
    } else {
      requests.back().out = a;
    }
  }
  return !requests.empty() && !requests.back().out.empty();
}

int thumbnails(int argc, char** argv) {
  std::vector<ThumbRequest> requests;
  if (!parseThumbs(argc, argv, requests)) return Usage();
  // A file that is not there or cannot be read is named and counted as a
  // failure; the others are still drawn.
  int failures = 0;
  std::vector<ThumbRequest> readable;
  for (const ThumbRequest& r : requests) {
    if (namesUnreadable({r.file}))
      ++failures;
    else
      readable.push_back(r);
  }
  requests.swap(readable);
  if (requests.empty()) return 1;
  if (!cor_tools::DisplayOpens("cor_footage", argc, argv)) return cor_tools::kNoDisplayStatus;
  // The allocator set up as the window sets it before its first window.
  knife::KeepLargeBlocksReturnable();
  Oryol::PlatformSetupStage0();
  atelier::AtelierApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  LogOptions::Instance().min_severity = LLOG_WARNING;
  atelier::AsyncThumbnailService& service = atelier::AsyncThumbnailService::instance();
  QObject owner;
  std::map<int, bool> done;
  // Each request's key is its file, size and time; results are matched in
  // order, to the first request with that key not yet ended (-1: none).
  const auto pending = [&](const QString& path, int clip, int w, int h, qlonglong ms) {
    for (size_t i = 0; i < requests.size(); ++i) {
      const ThumbRequest& r = requests[i];
      if (!done.count(int(i)) && QString::fromLocal8Bit(r.file.c_str()) == path && r.clip == clip &&
          r.width == w && r.height == h && r.timeMs == ms)
        return int(i);
    }
    return -1;
  };
  QObject::connect(&service, &atelier::AsyncThumbnailService::thumbnailReady, &owner,
                   [&](QString path, int clip, QObject* from, int w, int h, qlonglong ms) {
                     if (from != &owner) return;
                     const std::shared_ptr<AVFrame> image = service.takeThumbnail(path, clip, w, h, ms);
                     const int i = image ? pending(path, clip, w, h, ms) : -1;
                     if (i < 0) return;
                     const ThumbRequest& r = requests[size_t(i)];
                     done[i] = true;
                     cv::Mat bgra;
                     cv::cvtColor(cv::Mat(image->height, image->width, CV_8UC4, image->data[0],
                                          size_t(image->linesize[0])),
                                  bgra, cv::COLOR_RGBA2BGRA);
                     if (!knife::WriteImageAside(r.out, bgra)) {
                       std::cerr << "cor_footage: cannot write " << r.out << "\n";
                       ++failures;
                     } else {
                       std::cout << r.out << ": " << image->width << " x " << image->height << "\n";
                     }
                   });
  // A request the service could not draw ends at once, as a failure.
  QObject::connect(&service, &atelier::AsyncThumbnailService::thumbnailFailed, &owner,
                   [&](QString path, int clip, QObject* from, int w, int h, qlonglong ms, QString cause) {
                     const int i = from == &owner ? pending(path, clip, w, h, ms) : -1;
                     if (i < 0) return;
                     done[i] = false;
                     std::cerr << "cor_footage: no thumbnail of " << requests[size_t(i)].file << ": "
                               << (cause.isEmpty() ? std::string("the service could not draw it")
                                                   : cause.toLocal8Bit().toStdString())
                               << "\n";
                     ++failures;
                   });
  const auto registry = app.sourceGroupManager();
  for (size_t i = 0; i < requests.size(); ++i) {
    const ThumbRequest& r = requests[i];
    const QString path = QString::fromLocal8Bit(r.file.c_str());
    // An auto-framed clip the file's analysis does not hold has no view:
    // refused naming the clip, the other requests still drawn.
    if (r.clip > 0 && !atelier::AnalysisTaskManager::getSequence(path, r.clip)) {
      std::cerr << "cor_footage: no thumbnail of " << r.file << ": it has no auto-framed clip " << r.clip
                << " (its analysis holds no clip of that id)\n";
      done[int(i)] = false;
      ++failures;
      continue;
    }
    if (!registry->getSourceGroup(path) && QFileInfo(path).isFile()) {
      const auto meta = atelier::MetadataCache::instance().getMetadata(path, true);
      auto group = std::make_shared<atelier::SourceGroup>();
      group->addPath(path);
      group->setFootageType(meta->IsVideo() ? 0 : 3);
      group->setGroupPath(path);
      meta->SetSourceGroup(group);
      registry->addSourceGroup(path, group);
    }
    atelier::ThumbnailTask task;
    task.filePath = path;
    task.timeStampMs = r.timeMs;
    task.width = r.width;
    task.height = r.height;
    task.square = r.square ? 1 : 0;
    if (r.clip > 0) {
      // The clip's sphere view, its camera on the tracked subject.
      task.clipId = r.clip;
      task.viewKind = 1;
    }
    task.owner = &owner;
    service.addTask(task);
  }
  // The tool runs the service itself, whatever the workspace setting says.
  service.start();
  QElapsedTimer sinceLast;
  sinceLast.start();
  size_t ended = 0;
  while (ended < requests.size() && sinceLast.elapsed() < 60000) {
    app.processEvents(QEventLoop::WaitForMoreEvents, 200);
    if (done.size() != ended) sinceLast.restart();
    ended = done.size();
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    if (done.count(int(i))) continue;
    std::cerr << "cor_footage: no thumbnail of " << requests[i].file << " within 60 s\n";
    ++failures;
  }
  service.stop();
  service.waitForWorker();
  return failures == 0 ? 0 : 1;
}

struct ExportRequest {
  std::string in, out;
  int codec = 0;  // 0 H.264, 1 HEVC, 2 ProRes
  int width = 0, height = 0;  // 0: the file's display size
  double start = 0.0, end = -1.0;  // seconds; end < 0: the whole video
  int stereo = 64;  // 64: no stereo layout
  bool huelift = false, removeGrain = false;  // --effect hdr, --effect denoise
  // Against a new project's choices: 1 on, 0 off, -1 the project's.
  int stabilize = -1;  // --stabilize, --no-stabilize
  int dynamicStitch = -1;  // --no-dynamic-stitch
  int imageFusion = -1;  // --no-image-fusion
  int64_t bitrate = 0;  // --bitrate: bits per second; 0: a third of a bit per pixel and frame
  std::string road = "auto";  // --road auto|gl|cpu
  bool enhance = false, underwater = false;  // --filter enhance, --filter underwater
  std::string logo;  // --logo: the logo's picture
  // --view PAN,TILT,FOV (degrees): the view at the start, and at the end
  // where given twice.
  std::vector<std::array<double, 3>> views;
};

bool parseExport(int argc, char** argv, ExportRequest& r) {
  std::vector<std::string> files;
  bool hasStart = false, hasEnd = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.empty() || a[0] != '-') {
      files.push_back(a);
      continue;
    }
    if (a == "--stabilize" || a == "--no-stabilize") {
      r.stabilize = a == "--stabilize" ? 1 : 0;
      continue;
    }
    if (a == "--no-dynamic-stitch") {
      r.dynamicStitch = 0;
      continue;
    }
    if (a == "--no-image-fusion") {
      r.imageFusion = 0;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--codec") {
      static const std::map<std::string, int> codecs = {{"h264", 0}, {"hevc", 1}, {"prores", 2}};
      const auto found = codecs.find(v);
      if (found == codecs.end()) return false;
      r.codec = found->second;
    } else if (a == "--size") {
      if (!parseSize(v, r.width, r.height)) return false;
    } else if (a == "--start" || a == "--end") {
      const double seconds = std::strtod(v.c_str(), &end);
      if (v.empty() || *end || !(seconds >= 0.0) || seconds > 1e7) return false;
      (a == "--start" ? r.start : r.end) = seconds;
      (a == "--start" ? hasStart : hasEnd) = true;
    } else if (a == "--stereo") {
      const long flags = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || flags < 0 || flags > 0xffff) return false;
      r.stereo = int(flags);
    } else if (a == "--road") {
      if (v != "auto" && v != "gl" && v != "cpu") return false;
      r.road = v;
    } else if (a == "--bitrate") {
      const long long bits = std::strtoll(v.c_str(), &end, 10);
      if (v.empty() || *end || bits < 1000 || bits > 2000000000) return false;
      r.bitrate = bits;
    } else if (a == "--filter") {
      if (v == "enhance") {
        r.enhance = true;
      } else if (v == "underwater") {
        r.underwater = true;
      } else {
        return false;
      }
    } else if (a == "--logo") {
      if (v.empty()) return false;
      r.logo = v;
    } else if (a == "--view") {
      double angles[3];
      const char* at = v.c_str();
      for (int k = 0; k < 3; ++k) {
        angles[k] = std::strtod(at, &end);
        if (end == at || (k < 2 ? *end != ',' : *end != '\0') || !std::isfinite(angles[k])) return false;
        at = end + (k < 2 ? 1 : 0);
      }
      if (std::fabs(angles[0]) > 360.0 || std::fabs(angles[1]) > 90.0 || !(angles[2] > 0.0 && angles[2] < 180.0))
        return false;
      if (r.views.size() == 2) return false;
      r.views.push_back({angles[0], angles[1], angles[2]});
    } else if (a == "--effect") {
      if (v == "hdr") {
        r.huelift = true;
      } else if (v == "denoise") {
        r.removeGrain = true;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  if (hasStart != hasEnd || (hasEnd && r.end <= r.start) || files.size() != 2) return false;
  r.in = files[0];
  r.out = files[1];
  return true;
}

int exportVideo(int argc, char** argv) {
  ExportRequest r;
  if (!parseExport(argc, argv, r)) return Usage();
  const auto fail = [](const std::string& why) {
    std::cerr << "cor_footage: " << why << "\n";
    return 1;
  };
  const QString in = QString::fromLocal8Bit(r.in.c_str());
  const QString out = QString::fromLocal8Bit(r.out.c_str());
  if (!QFileInfo(in).isFile()) return fail("no file " + r.in);
  if (QFileInfo(in).canonicalFilePath() == QFileInfo(out).canonicalFilePath())
    return fail("the output would overwrite " + r.in);
  if (!cor_tools::DisplayOpens("cor_footage", argc, argv)) return cor_tools::kNoDisplayStatus;
  // The allocator set up as the window sets it before its first window
  // (frame-sized blocks mapped on their own, small pages): the export costs
  // the memory the window's export costs.
  knife::KeepLargeBlocksReturnable();
  Oryol::PlatformSetupStage0();
  QApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  LogOptions::Instance().min_severity = LLOG_WARNING;

  const auto meta = atelier::MetadataCache::instance().getMetadata(in, true);
  if (!meta || !meta->IsVideo() || !meta->GetAsset()) {
    // A movie box the media reader refuses (a time scale or an edit list it
    // cannot read as it stands) is named with its cause.
    cor::Demuxer probe(r.in, 0, cor::kNoNetworkId);
    probe.SetFastParse(true);
    const std::string refusal = probe.Open(nullptr, nullptr) != 0 ? probe.GetRefusal() : std::string();
    probe.Close();
    if (!refusal.empty()) return fail("no export of " + r.in + ": " + refusal);
    return fail(r.in + " is not a video");
  }
  // The file's footage unit, of the type the window's list gives it (a
  // static time-lapse reads its frames bounded by its media length).
  if (!meta->GetSourceGroup()) {
    auto group = std::make_shared<atelier::SourceGroup>();
    group->addPath(in);
    group->setGroupPath(in);
    group->setFootageType(atelier::FootageLoader::footageTypeOf(meta->GetAsset()));
    meta->SetSourceGroup(group);
  }
  const double duration = meta->GetDurationMs() / 1000.0;
  if (r.end < 0.0) r.end = duration;
  if (r.end <= r.start || (duration > 0.0 && r.end > duration + 1e-3))
    return fail("the range " + std::to_string(r.start) + " to " + std::to_string(r.end) + " s is not within the " +
                std::to_string(duration) + " s of " + r.in);
  if (r.width == 0) {
    // The file's size, or the nearest the encoder takes (as the window's
    // export dialog offers it).
    const atelier::DisplaySize size = meta->GetDisplaySize();
    std::tie(r.width, r.height) = cor::EncodableFrameSize(size.width, size.height);
  } else if (const std::string cause = cor::UnencodableSizeCause(r.width, r.height); !cause.empty()) {
    return fail("no export of " + r.in + " at --size " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                ": " + cause);
  }
  const int fps = int(meta->GetFrameRate() + 0.5f);
  if (r.width < 2 || r.height < 2 || fps <= 0) return fail(r.in + " has no usable size or frame rate");
  // A panorama is stitched: below the least its blend draws it is refused
  // before the export, the size named.
  const bool panorama = atelier::PersistentExportParam::isSphericalFootage(meta.get());
  if (const std::string cause = panorama ? cor::UnstitchableSizeCause(r.width, r.height) : std::string();
      !cause.empty())
    return fail("no export of " + r.in + " at --size " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                ": " + cause);

  auto source = std::make_shared<atelier::ProjectSource>();
  if (!source->addVideoClip(std::vector<std::string>{r.in}, nullptr, int64_t(r.start * 1000.0 + 0.5),
                            int64_t(r.end * 1000.0 + 0.5), -1))
    return fail("cannot make a clip of " + r.in);
  auto param = std::make_shared<atelier::PersistentExportParam>();
  param->filePath = in;
  param->exportKind = atelier::PersistentExportParam::Video;
  param->setResolution(r.width, r.height);
  param->startTime = float(r.start);
  param->endTime = float(r.end);
  param->encodingFormat = r.codec;
  param->stereoLayout = r.stereo;
  param->setAiEffects(false, r.huelift, r.removeGrain);
  // The choices a new project of the file has, as the window's export
  // dialog takes them, then the options.
  atelier::StitchingPrefs prefs;
  prefs.applyFileDefaults(in);
  param->takeStitchingChoices(prefs);
  if (r.stabilize >= 0) param->stabilization = r.stabilize == 1;
  if (r.dynamicStitch >= 0) param->dynamicStitching = r.dynamicStitch == 1;
  if (r.imageFusion >= 0) param->imageFusion = r.imageFusion == 1;
  param->colorEnhancement = param->colorEnhancement || r.enhance;
  param->underWaterCorrection = param->underWaterCorrection || r.underwater;
  if (!r.logo.empty()) {
    if (!QFileInfo(QString::fromLocal8Bit(r.logo.c_str())).isFile()) return fail("no logo picture " + r.logo);
    param->logoEnabled = true;
    param->logoPath = QString::fromLocal8Bit(r.logo.c_str());
    // 30 degrees square, at the nadir.
    param->logoSize = 0.5235988f;
    param->logoLocation = 0;
  }
  if (!r.views.empty()) {
    // The player's capture mode with a key frame at the start (and one at
    // the end of the range where two views are given).
    param->wideroamMode = true;
    param->projectSettings = std::make_shared<atelier::ProjectSettings>();
    for (size_t k = 0; k < r.views.size(); ++k) {
      atelier::CameraTransform view;
      view.distance = 0.0;
      view.pan = atelier::Angle::degrees(r.views[k][0]);
      view.tilt = atelier::Angle::degrees(r.views[k][1]);
      view.roll = atelier::Angle::degrees(0.0);
      view.fov = atelier::Angle::degrees(r.views[k][2]);
      const int64_t at = k == 0 ? 0 : int64_t((r.end - r.start) * 1000.0 + 0.5);
      param->projectSettings->addKeyFrame(atelier::KeyFrame(k == 0 ? "start" : "end", at, view));
    }
  }
  param->destFile = out;
  param->frameRate = meta->GetFrameRate();
  // About a third of a bit per pixel and frame.
  param->bitrate = r.bitrate > 0 ? r.bitrate : std::min<int64_t>(int64_t(r.width) * r.height * fps / 3, 400000000);
  // A panorama's own tags unless a stereo layout gives its own; a flat clip
  // carries none, as in the window's export.
  param->spherical = r.stereo == 64 && panorama;
  // The export queue's own set-up of the job (its frame rate, its queues
  // between decoder, render and writer), on software decoding and encoding.
  auto info = atelier::RunnableExporter::makeSoftwareExporterInfo(*param);
  param->exporterInfo = info;

  std::mutex mutex;
  std::condition_variable ended;
  bool done = false, finished = false, plain = false;
  std::string outcome;
  std::shared_ptr<atelier::ProjectExportRender> render;
  {
    atelier::ProjectExporter exporter(source, param, nullptr);
    render = std::make_shared<atelier::ProjectExportRender>(source, param, nullptr);
    render->setRoad(r.road);
    exporter.SetRender(render);
    const auto end = [&](bool ok, const std::string& text) {
      std::lock_guard<std::mutex> lock(mutex);
      if (done) return;
      done = true, finished = ok, outcome = text;
      ended.notify_all();
    };
    QObject::connect(
        &exporter, &atelier::ProjectExporter::exportFinished, &exporter,
        [&](cor::Exporter::State state, int addition, QString desc) {
          end(state == cor::Exporter::kStateFinished,
              desc.toStdString() + " (state " + std::to_string(int(state)) + ", " + std::to_string(addition) + ")");
        },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::exportFailed, &exporter,
        [&](int subState) { end(false, "the export failed (" + std::to_string(subState) + ")"); },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::exportWarned, &exporter,
        [](cor::Exporter::State state, int addition) {
          std::cerr << "warning: state " << int(state) << ", " << addition << "\n";
        },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::plainPictureExport, &exporter,
        [&](QString note) {
          plain = true;
          std::cerr << "cor_footage: " << r.in << ": " << note.toStdString() << "\n";
        },
        Qt::DirectConnection);
    QObject::connect(
        &exporter, &atelier::ProjectExporter::progressChanged, &exporter,
        [](double progress) { std::cerr << "progress " << progress << "\n"; }, Qt::DirectConnection);
    exporter.Start();
    {
      std::unique_lock<std::mutex> lock(mutex);
      ended.wait(lock, [&] { return done; });
    }
    exporter.Release();
  }
  // A failed export leaves the output as it was: its writer removes only the
  // file it wrote beside it, never a file another run put at the output.
  if (!finished) {
    return fail("no export of " + r.in + ": " + outcome);
  }
  // The rate the file was written at, as ffprobe gives it (29.97 for a
  // 30000/1001 file, not the whole number the bit rate is worked out from).
  const double writtenFps = std::round(double(meta->GetFrameRate()) * 1000.0) / 1000.0;
  std::cout << Json({{"path", r.out}, {"width", r.width}, {"height", r.height}, {"fps", writtenFps},
                     {"start", r.start}, {"end", r.end}, {"stitched", !plain && meta->GetMediaType() && meta->GetMediaType()->GetCode() == 1}, {"road", render->roadNote()},
                     {"stabilized", param->stabilization}, {"dynamic_stitch", param->dynamicStitching},
                     {"image_fusion", param->imageFusion}})
            << "\n";
  return 0;
}


// One analysis at a time through the task manager, as the footage list's
// queue runs them.
int farsight(int argc, char** argv) {
  QStringList files;
  int timeoutSeconds = 600;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeout") == 0) {
      if (i + 1 >= argc) return Usage();
      try {
        timeoutSeconds = std::stoi(argv[++i]);
      } catch (const std::exception&) {
        return Usage();
      }
      if (timeoutSeconds <= 0) return Usage();
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      files.push_back(QString::fromLocal8Bit(argv[i]));
    }
  }
  if (files.isEmpty()) return Usage();
  std::vector<std::string> inputs;
  for (const QString& file : files) inputs.push_back(file.toLocal8Bit().toStdString());
  if (namesUnreadable(inputs)) return 1;
  if (!cor_tools::DisplayOpens("cor_footage", argc, argv)) return cor_tools::kNoDisplayStatus;
  Oryol::PlatformSetupStage0();
  atelier::AtelierApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  LogOptions::Instance().min_severity = LLOG_WARNING;
  atelier::AnalysisTaskManager& analyses = atelier::AnalysisTaskManager::instance();
  int failures = 0;
  for (const QString& file : files) {
    atelier::FootageLoader loader(QStringList{file}, std::make_shared<atelier::SourceGroupManager>());
    loader.LoadFootagesAsync();
    const auto groups = loader.loadedGroups();
    if (!loader.failure().empty() || groups.empty() || !groups.front()->isVideo()) {
      std::cerr << "cor_footage: not a video footage: " << file.toStdString() << "\n";
      ++failures;
      continue;
    }
    const std::shared_ptr<atelier::SourceGroup> group = groups.front();
    const QString path = group->groupPath();
    const auto project = group->projectSettings();
    const size_t clipsBefore = project && project->farsightSettings() ? project->farsightSettings()->clips().size() : 0;
    QEventLoop loop;
    bool succeed = false;
    int tenth = -1;
    QObject context;
    QObject::connect(&analyses, &atelier::AnalysisTaskManager::analysisProgress, &context,
                     [&](const QString& p, float progress) {
                       const int now = static_cast<int>(progress * 10.0f);
                       if (p != path || now <= tenth) return;
                       tenth = now;
                       std::cout << Json({{"path", path.toStdString()}, {"progress", now / 10.0}}) << std::endl;
                     });
    QObject::connect(&analyses, &atelier::AnalysisTaskManager::analysisFinished, &context,
                     [&](const QString& p, bool ok) {
                       if (p != path) return;
                       succeed = ok;
                       loop.quit();
                     });
    QTimer::singleShot(timeoutSeconds * 1000, &loop, [&] {
      std::cerr << "cor_footage: the analysis took longer than " << timeoutSeconds << " s: " << path.toStdString()
                << "\n";
      analyses.removeAnalysisTask(path);
      loop.quit();
    });
    analyses.addAnalysisTask(path);
    // A file with results, or one that cannot be read, answers at once.
    if (analyses.hasUnfinishedTask()) loop.exec();
    else succeed = analyses.isAnalysisFinished(path);
    if (!succeed) {
      std::cerr << "cor_footage: the analysis failed: " << path.toStdString() << "\n";
      ++failures;
      continue;
    }
    nlohmann::json sides = nlohmann::json::array();
    for (const QString& side : atelier::util::PathResolver::getAnalysisResultPaths(path))
      if (QFileInfo::exists(side)) sides.push_back(side.toStdString());
    nlohmann::json clips = nlohmann::json::array();
    if (project && project->farsightSettings()) {
      const auto& all = project->farsightSettings()->clips();
      for (size_t i = clipsBefore; i < all.size(); ++i)
        clips.push_back({{"id", all[i]->id}, {"trim_end", all[i]->trim_end}, {"duration", all[i]->clip_duration}});
    }
    std::cout << Json({{"path", path.toStdString()}, {"side_files", sides}, {"clips", clips}}) << std::endl;
  }
  analyses.abortAllTasks();
  return failures == 0 ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_footage meta FILE...\n"
        "       cor_footage import FILE...\n"
        "       cor_footage recalibrate FILE [--time MS]\n"
        "       cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [--clip ID] [FILE OUT.png ...]\n"
        "       cor_footage export IN OUT [--codec h264|hevc|prores] [--size WxH] [--start S --end S] [--stereo FLAGS]\n"
        "                          [--effect hdr|denoise] [--stabilize | --no-stabilize] [--no-dynamic-stitch]\n"
        "                          [--no-image-fusion] [--bitrate B] [--road auto|gl|cpu]\n"
        "                          [--filter enhance|underwater] [--logo IMAGE] [--view PAN,TILT,FOV]\n"
        "       cor_footage farsight FILE... [--timeout S]",
        {{"meta", "one JSON line of footage metadata per file"},
         {"import", "the footage units the import makes of the files, as JSON lines"},
         {"recalibrate", "the lens offset recalibrated from one frame, as a JSON line"},
         {"thumb", "footage thumbnails through the thumbnail service (needs an X display)"},
         {"export", "one video exported through the project exporter (needs an X display)"},
         {"--time MS", "the frame's time in milliseconds"},
         {"--size WxH", "the thumbnail or export size"},
         {"--square", "a square thumbnail"},
         {"--clip ID", "the thumbnail of the file's auto-framed clip ID, looking at its tracked subject"},
         {"--codec h264|hevc|prores", "the export's encoder (default h264)"},
         {"--start S --end S", "the exported range in seconds"},
         {"--stereo FLAGS", "the stereo layout flags of the export"},
         {"--effect hdr|denoise", "the export's AI effect: Huelift or Remove Grain"},
         {"--stabilize", "the export stabilised by the camera's gyro (a new project's choice for a camera file)"},
         {"--no-stabilize", "the export unstabilised"},
         {"--no-dynamic-stitch", "the fixed seam in place of a new project's dynamic stitching"},
         {"--no-image-fusion", "no fusion of the lenses' colours (a new project fuses them)"},
         {"--bitrate B", "the export's video bits per second"},
         {"--road auto|gl|cpu", "who draws the export: the automatic choice, the render engine or the blend plan"},
         {"--filter enhance|underwater", "the project's colour enhancement or underwater colour filter on the export"},
         {"--logo IMAGE", "the export's logo: IMAGE at the nadir"},
         {"--view PAN,TILT,FOV", "a reframed export: the flat view of those angles in degrees (twice: at the start and at the end)"},
         {"farsight", "the auto-framing analysis of each file, its progress, side files and clips (needs an X display)"},
         {"--timeout S", "the longest a file's analysis may take, in seconds (default 600)"}},
        {{0, "done"},
         {1, "a missing or unreadable input, or a thumbnail, the export or an analysis failed (or timed out), "
             "with the reason"},
         {2, "bad arguments"},
         {3, "thumb, export or farsight where no display can be opened"}});
  // Standard output holds the JSON lines (and the thumb command's lines)
  // only: V and I lines, the libraries' timings and the engine's messages
  // among them, stay off it.
  LogOptions::Instance().min_severity = LLOG_WARNING;
  orxrender::InstallOryolLogger();
  if (argc >= 2 && std::strcmp(argv[1], "thumb") == 0) return thumbnails(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "export") == 0) return exportVideo(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "farsight") == 0) return farsight(argc, argv);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command != "meta" && command != "import" && command != "recalibrate") return Usage();
  // No file name starts with '-' here: such a word is an unknown option.
  for (int i = 2; i < argc; ++i)
    if (argv[i][0] == '-' && !(command == "recalibrate" && i == 3 && std::strcmp(argv[i], "--time") == 0))
      return Usage();
  QCoreApplication app(argc, argv);
  if (command == "meta" || command == "import") {
    // A file that is not there (or cannot be read) has no facts to give and
    // makes no footage: nothing is done, and the reason is said.
    std::vector<std::string> files(argv + 2, argv + argc);
    if (namesUnreadable(files)) return 1;
  }
  if (command == "import") {
    // The import takes what the window's import takes: a file the window
    // refuses (a type it does not open, an empty or damaged file) is named
    // with its cause, and nothing is imported.
    bool refused = false;
    for (int i = 2; i < argc; ++i) {
      const QString path = QString::fromLocal8Bit(argv[i]);
      QString detail;
      const atelier::util::FootageProblem problem = atelier::util::footageFileProblem(path, &detail);
      const QString cause = atelier::util::footageProblemCause(problem, false, detail);
      if (cause.isEmpty()) continue;
      std::cerr << "cor_footage: " << argv[i] << ": " << cause.toStdString() << "\n";
      refused = true;
    }
    if (refused) return 1;
  }
  if (command == "import") return Import(argc, argv);
  if (command == "recalibrate") return Recalibrate(argc, argv);
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::shared_ptr<atelier::CorvaMetaData> meta;
    try {
      meta = atelier::MetadataCache::instance().getMetadata(QString::fromLocal8Bit(argv[i]), false);
    } catch (const std::exception& e) {
      std::cerr << "cor_footage: " << argv[i] << ": cannot be read: " << e.what() << "\n";
      status = 1;
      continue;
    }
    const atelier::DisplaySize size = meta->GetDisplaySize();
    nlohmann::json line = {
        {"path", meta->GetPath()},
        {"media_type", meta->GetMediaType()->GetCode()},
        {"video", meta->IsVideo()},
        {"display_width", size.width},
        {"display_height", size.height},
        {"camera", meta->GetCameraType()},
        {"lens_type", meta->GetLensType()},
        {"recording_mode", meta->GetRecordingMode()},
        {"offset", meta->GetStoredOffset()},
        {"frame_rate", meta->GetFrameRate()},
        {"duration_ms", meta->GetDurationMs()},
    };
    std::cout << Json(line) << "\n";
  }
  return status;
}
