// The settings selector: the hub shows the settings dialog for the clip, the
// importer reads the user's answer from the share file, hands it to the hub,
// which renders the clip with it from the next frame on, and keeps it in the
// host's preferences block (clip_settings.h), which the host stores with the
// clip.
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "CorMedia/MediaSourceHub.h"
#include "clip_records.h"
#include "clip_settings.h"
#include "importer_common/share_fields.h"
#include "importer_common/share_file_path.h"
#include "media_binding.h"
#include "selectors.h"

namespace corimport {

using namespace importer_api;

int32_t GetPrefs(const SelectorCall& call) {
  const auto* access = static_cast<const FileAccessRec*>(call.param1);
  auto* prefs = static_cast<PrefsRec*>(call.param2);
  if (!prefs) return Code(Result::Ok);
  if (prefs->length == 0) {
    prefs->length = kPrefsLength;
    return Code(Result::Ok);
  }
  const ClipFileRef* ref = access ? FileRefFromValue(access->fileRef) : nullptr;
  std::shared_ptr<SourceHub> hub = Hub();
  if (!ref || !hub || !hub->shouldShowSettingsDialog(ref->path)) return Code(Result::Ok);
  // A block handed back with a project carries the clip's settings before
  // any frame was asked: the dialog starts from them.
  auto kept = std::make_shared<MediaSettings>();
  if (LoadSettings(prefs->block, prefs->length, *kept)) hub->updateSettings(kept, ref->path);
  // The block differs after every dialog.
  if (prefs->block && prefs->length >= kPrefsLength) {
    int64_t counter = 0;
    std::memcpy(&counter, prefs->block + kCounterOffset, sizeof(counter));
    ++counter;
    std::memcpy(prefs->block + kCounterOffset, &counter, sizeof(counter));
  }
  const std::string share = importer_common::SharedFilePath();
  // An answer left behind by an earlier dialog must not be read as this
  // dialog's: a Cancel writes nothing.
  std::error_code ec;
  if (!share.empty()) std::filesystem::remove(share, ec);
  hub->showSettingsDialog(ref->path, share);
  auto settings = std::make_shared<MediaSettings>();
  if (importer_common::ReadShareResponse(share, settings.get())) {
    hub->updateSettings(settings, ref->path);
    StoreSettings(prefs->block, prefs->length, *settings);
  }
  return Code(Result::Ok);
}

}  // namespace corimport
