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
#include <QCoreApplication>
#include <QObject>
#include <cstring>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "models/footage_loader.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/stitching_optimizer.h"

namespace {

int Usage() {
  std::cerr << "usage: cor_footage meta FILE...\n"
               "       cor_footage import FILE...\n"
               "       cor_footage recalibrate FILE [--time MS]\n";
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

}  // namespace

int main(int argc, char** argv) {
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
