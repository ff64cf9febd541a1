// cor_footage thumb FILE OUT.png [--size WxH] [--square] [--time MS] [--clip ID] [FILE OUT.png ...]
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
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "Core/private/qt/qtPlatform.h"
#include "app/atelier_application.h"
#include "common/tool_display.h"
#include "cor_footage/commands.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "knifebase/ImageAside.h"
#include "knifebase/MemoryRelease.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "thumbnail/async_thumbnail_service.h"

namespace cor_footage {
namespace {

struct ThumbRequest {
  std::string file, out;
  int width = 400, height = 400;
  bool square = false;
  long long timeMs = 0;
  int clip = 0;  // an auto-framed clip of the file (its sequence id); 0: the file itself
};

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

}  // namespace

int thumb(int argc, char** argv) {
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

}  // namespace cor_footage
