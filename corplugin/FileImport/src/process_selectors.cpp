// Initialise and shut down: the process's binding of the media-source
// library and what the importer tells the host about itself.
#include "clip_records.h"
#include "media_binding.h"
#include "selectors.h"

namespace corimport {

using namespace importer_api;

int32_t Initialize(const SelectorCall& call) {
  if (!LoadMediaSourceLibrary()) return Code(Result::InitFailed);
  EnsureHub();
  if (!Hub()) return Code(Result::InitFailed);
  auto* info = static_cast<ImportInfoRec*>(call.param1);
  if (!info) return Code(Result::Ok);
  info->canSave = 1;
  info->canDelete = 1;
  info->hasSetup = 1;
  info->dontCache = 0;
  info->setupOnDoubleClick = 0;
  info->keepLoaded = 0;
  info->priority = 100;
  info->canCalcSizes = 1;
  info->canTrim = 1;
  if (call.stdParams && call.stdParams->interfaceVersion >= 6) info->avoidAudioConform = 1;
  return Code(Result::Ok);
}

int32_t Shutdown(const SelectorCall&) {
  ReleaseMediaSource();
  FreeClipFileRefs();
  return Code(Result::Ok);
}

}  // namespace corimport
