// cor_footage: what the footage library reads of files.
//
//   cor_footage meta FILE...
//   cor_footage import FILE...
//   cor_footage recalibrate FILE [--time MS]
//
// meta: one JSON line per file: media type, display size, camera, lens type,
// recording mode, offset, frame rate, duration. A missing or damaged file
// prints its defaults; the exit status is 0 whenever the arguments are usable.
// import: the footage loader on the files as given; one JSON line per unit
// (type, badge, source path, paths), progress on standard error. Projects go
// to the configured project folder.
// recalibrate: the stitching optimiser's offset for the file at the time.
//
//   cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [FILE OUT.png ...]
//
// thumb: thumbnails drawn by the program's thumbnail service, in one process:
// each FILE becomes a footage unit of its own, its task (400 x 400 panorama
// view unless given) is queued in order, and each delivered RGBA picture is
// written to its OUT.png. Options apply to the FILE before them. Needs an X
// display. Exit status 1 when a picture does not arrive within 60 s (the
// others are still written), 64 on bad arguments.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <cstring>
#include <iostream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include <nlohmann/json.hpp>

#include "Core/private/qt/qtPlatform.h"
#include "app/atelier_application.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_loader.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "thumbnail/async_thumbnail_service.h"
#include "utilities/stitching_optimizer.h"

namespace {

int Usage() {
  std::cerr << "usage: cor_footage meta FILE...\n"
               "       cor_footage import FILE...\n"
               "       cor_footage recalibrate FILE [--time MS]\n"
               "       cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [FILE OUT.png ...]\n";
  return 64;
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
  for (const auto& unit : loader.loadedGroups()) {
    nlohmann::json paths = nlohmann::json::array();
    for (const QString& path : unit->paths()) paths.push_back(path.toStdString());
    std::cout << Json({{"type", unit->footageType()},
                       {"badge", unit->badgeCode()},
                       {"source_path", unit->groupPath().toStdString()},
                       {"paths", paths}})
              << "\n";
  }
  return 0;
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
};

bool parseThumbs(int argc, char** argv, std::vector<ThumbRequest>& requests) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--square" || a == "--size" || a == "--time") {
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
      } else {
        const long w = std::strtol(v.c_str(), &end, 10);
        if (*end != 'x') return false;
        const long h = std::strtol(end + 1, &end, 10);
        if (*end || w < 2 || h < 2 || w > 8192 || h > 8192) return false;
        r.width = int(w), r.height = int(h);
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
  Oryol::PlatformSetupStage0();
  atelier::AtelierApplication app(argc, argv);
  Oryol::PlatformSetupStage1(&app);
  LogOptions::Instance().min_severity = LLOG_WARNING;
  atelier::AsyncThumbnailService& service = atelier::AsyncThumbnailService::instance();
  QObject owner;
  std::map<int, bool> done;
  int failures = 0;
  // Each request's key is its file, size and time; results are matched in order.
  QObject::connect(&service, &atelier::AsyncThumbnailService::thumbnailReady, &owner,
                   [&](QString path, int clip, QObject* from, int w, int h, qlonglong ms) {
                     if (from != &owner) return;
                     const std::shared_ptr<AVFrame> image = service.takeThumbnail(path, clip, w, h, ms);
                     if (!image) return;
                     for (size_t i = 0; i < requests.size(); ++i) {
                       const ThumbRequest& r = requests[i];
                       if (done[int(i)] || QString::fromLocal8Bit(r.file.c_str()) != path || r.width != w ||
                           r.height != h || r.timeMs != ms)
                         continue;
                       done[int(i)] = true;
                       cv::Mat bgra;
                       cv::cvtColor(cv::Mat(image->height, image->width, CV_8UC4, image->data[0],
                                            size_t(image->linesize[0])),
                                    bgra, cv::COLOR_RGBA2BGRA);
                       if (!cv::imwrite(r.out, bgra)) {
                         std::cerr << "cor_footage: cannot write " << r.out << "\n";
                         ++failures;
                       } else {
                         std::cout << r.out << ": " << image->width << " x " << image->height << "\n";
                       }
                       break;
                     }
                   });
  const auto registry = app.sourceGroupManager();
  for (const ThumbRequest& r : requests) {
    const QString path = QString::fromLocal8Bit(r.file.c_str());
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
    task.owner = &owner;
    service.addTask(task);
  }
  // The tool runs the service itself, whatever the workspace setting says.
  service.start();
  QElapsedTimer sinceLast;
  sinceLast.start();
  size_t delivered = 0;
  while (delivered < requests.size() && sinceLast.elapsed() < 60000) {
    app.processEvents(QEventLoop::WaitForMoreEvents, 200);
    size_t now = 0;
    for (const auto& [index, ok] : done) now += ok ? 1 : 0;
    if (now != delivered) sinceLast.restart();
    delivered = now;
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    if (done[int(i)]) continue;
    std::cerr << "cor_footage: no thumbnail of " << requests[i].file << " within 60 s\n";
    ++failures;
  }
  service.stop();
  service.waitForWorker();
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "thumb") == 0) return thumbnails(argc, argv);
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command != "meta" && command != "import" && command != "recalibrate") return Usage();
  QCoreApplication app(argc, argv);
  // V and I lines go to standard output, which holds the JSON lines.
  LogOptions::Instance().min_severity = LLOG_WARNING;
  if (command == "import") return Import(argc, argv);
  if (command == "recalibrate") return Recalibrate(argc, argv);
  for (int i = 2; i < argc; ++i) {
    const auto meta = atelier::MetadataCache::instance().getMetadata(QString::fromLocal8Bit(argv[i]), false);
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
  return 0;
}
