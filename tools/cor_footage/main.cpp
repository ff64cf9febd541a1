// cor_footage: what the footage library reads of files.
//
//   cor_footage meta FILE...
//
// One JSON line per file: media type, display size, camera, lens type,
// recording mode, offset, frame rate, duration. A missing or damaged file
// prints its defaults; the exit status is 0 whenever the arguments are usable.
#include <QCoreApplication>
#include <cstring>
#include <iostream>

#include <nlohmann/json.hpp>

#include "llog/llog.h"
#include "meta_data/metadata_cache.h"

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "meta") != 0) {
    std::cerr << "usage: cor_footage meta FILE...\n";
    return 64;
  }
  QCoreApplication app(argc, argv);
  // V and I lines go to standard output, which holds the JSON lines.
  LogOptions::Instance().min_severity = LLOG_WARNING;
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
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return 0;
}
