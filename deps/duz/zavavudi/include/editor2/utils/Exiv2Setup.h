// The one set-up of Exiv2 in a process, as InitFFmpeg is FFmpeg's. Exiv2's
// XMP parser must be initialised once before any thread reads or writes XMP,
// and only that first initialisation installs the lock around its toolkit's
// namespace table: a module that set it up on its own first (without the
// lock) would leave every later caller without it.
#pragma once

namespace cor {

// Initialises Exiv2's XMP parser with its namespace lock, once; thread-safe.
// Every reader and writer of photo metadata calls it before its first Exiv2
// call. The toolkit is left set up until the process ends (terminating it
// while a detached thread may still read a photo would pull it away).
void InitExiv2();

}  // namespace cor
