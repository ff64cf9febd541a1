// The binding of the media-source library: libCorMedia.so from the install
// folder, its three C functions, and the one hub of the process.
#pragma once

#include <memory>

class SourceHub;

namespace corimport {

// Loads GetInstallLocation() + "/libCorMedia.so" (again at every call: the
// module's reference count rises, the stored handle stays), hands the
// install folder to setGuiLibraryPath when the library has it, and takes
// mediaSourceAllocator and mediaSourceDeleter. True only with both. A library
// that lacks one stays loaded until ReleaseMediaSource.
bool LoadMediaSourceLibrary();

// After a successful load: the hub is created and initialised unless one
// exists already.
void EnsureHub();

// The hub, or null before initialisation and after release.
std::shared_ptr<SourceHub> Hub();

// Lets the hub go (the deleter runs when it was the last holder), then frees
// the library once. Without a loaded library, nothing happens.
void ReleaseMediaSource();

}  // namespace corimport
