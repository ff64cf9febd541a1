// cor_footage meta FILE...
//
// meta: one JSON line per file: media type, display size, camera, lens type,
// recording mode, offset, frame rate, duration. A missing or damaged file
// prints its defaults; the exit status is 0 whenever the arguments are usable,
// 1 when a file could not be read at all (named with the cause; the others
// are described).
#include <QCoreApplication>
#include <QString>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cor_footage/commands.h"
#include "meta_data/metadata_cache.h"

namespace cor_footage {

int meta(int argc, char** argv) {
  if (argc < 3 || !onlyFiles(argc, argv)) return Usage();
  QCoreApplication app(argc, argv);
  // A file that is not there (or cannot be read) has no facts to give: nothing
  // is done, and the reason is said.
  if (namesUnreadable(std::vector<std::string>(argv + 2, argv + argc))) return 1;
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

}  // namespace cor_footage
