#include "media_binding.h"

#include <string>

#include "CorMedia/MediaSourceHub.h"
#include "importer_common/install_location.h"
#include "knifebase/DynamicLibrary.h"

namespace corimport {
namespace {

constexpr const char* kLibraryFile = "/libCorMedia.so";

struct Binding {
  knife::LibraryHandle library = nullptr;
  MediaSourceAllocatorFn allocate = nullptr;
  MediaSourceDeleterFn destroy = nullptr;
  std::shared_ptr<SourceHub> hub;
};

// Never destroyed: a host that ends without the shutdown selector must not
// have the hub deleted from the plug-in's exit handlers, when the library's
// own may already have run.
Binding& State() {
  static Binding* binding = new Binding;
  return *binding;
}

}  // namespace

bool LoadMediaSourceLibrary() {
  std::string folder;
  if (!importer_common::GetInstallLocation(folder)) return false;
  // CorMedia finds the libraries it needs through its own $ORIGIN rpath.
  const std::string file = folder + kLibraryFile;
  knife::LibraryHandle library = knife::LoadLibraryByName(file.c_str());
  if (!library) return false;
  Binding& state = State();
  state.library = library;
  if (auto setGuiPath = reinterpret_cast<SetGuiLibraryPathFn>(knife::LibrarySymbol(library, "setGuiLibraryPath")))
    setGuiPath(folder);
  state.allocate = reinterpret_cast<MediaSourceAllocatorFn>(knife::LibrarySymbol(library, "mediaSourceAllocator"));
  state.destroy = reinterpret_cast<MediaSourceDeleterFn>(knife::LibrarySymbol(library, "mediaSourceDeleter"));
  return state.allocate && state.destroy;
}

void EnsureHub() {
  Binding& state = State();
  if (state.hub || !state.allocate || !state.destroy) return;
  MediaSourceHub* raw = state.allocate();
  if (!raw) return;
  MediaSourceDeleterFn destroy = state.destroy;
  state.hub = std::shared_ptr<SourceHub>(raw, [destroy](SourceHub* hub) {
    destroy(static_cast<MediaSourceHub*>(hub));
  });
  state.hub->initialize();
}

std::shared_ptr<SourceHub> Hub() { return State().hub; }

void ReleaseMediaSource() {
  Binding& state = State();
  { std::shared_ptr<SourceHub> last = std::move(state.hub); }
  if (state.library) {
    knife::FreeLibrary(state.library);
    state.library = nullptr;
  }
}

}  // namespace corimport
