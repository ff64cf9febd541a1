// A file written beside its destination and put in place by one rename.
//
// Every writer gets a name of its own beside the destination,
// "<name>.<12 hex digits>.writing" (or with an extension after it, for a
// writer that takes the format from the name), so two writers of one destination never
// share a file: each renames its own complete file over the destination, and
// a writer that fails removes only its own. Where "<name>" would make the
// aside name longer than a file name may be (255 bytes), the name part is
// shortened in the aside name only; the destination keeps its name.
//
// While a writer lives it holds its aside file (locked, or open against
// deletion); an aside file of the same destination that nobody holds is what
// a killed writer left, and is removed by the next writer of that
// destination (or by RemoveStaleAsides).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace knife {

class AsideFile {
 public:
  AsideFile() = default;
  // Discards a file that was neither committed nor discarded.
  ~AsideFile();
  AsideFile(const AsideFile&) = delete;
  AsideFile& operator=(const AsideFile&) = delete;

  // Removes the stale aside files of `destination`, then creates a new, empty
  // aside file of it. False (errno says why) when it cannot be made.
  bool Create(const std::string& destination);
  // The same, the aside name ending in `extension` (".mkv": letters and
  // digits after the dot, at most 16), for a writer that takes the file's
  // format from its name: "<name>.<12 hex digits>.writing.mkv".
  bool Create(const std::string& destination, const std::string& extension);
  bool IsOpen() const { return fd_ >= 0; }
  // The aside file's path, written by whoever the caller lets write it.
  const std::string& path() const { return path_; }
  const std::string& destination() const { return destination_; }

  // Renames the aside file over the destination; false (errno says why, and
  // the aside file is removed) when the rename fails.
  bool Commit();
  // Removes the aside file, if it is still this writer's.
  void Discard();

  // The aside name of `name` (a file name without folders) with the given
  // tag (and extension), shortened to stay within a file name's length.
  static std::string AsideName(const std::string& name, const std::string& tag,
                               const std::string& extension = std::string());

 private:
  void Release();

  std::string destination_;
  std::string path_;
  int fd_ = -1;  // holds the lock while the file is being written
  void* handle_ = nullptr;  // Windows: the open file that keeps others from deleting it
};

// Removes the aside files of `destination` that no living writer holds.
void RemoveStaleAsides(const std::string& destination);
// The paths of the aside files of `destination` there are now, living or
// stale.
std::vector<std::string> AsidesOf(const std::string& destination);

// From the call on, a termination by one of the signal `numbers` (a terminal's
// interrupt, a session's end, a kill without -9) first removes the aside
// files this process is writing, then ends the process by that signal as it
// would have ended: an interrupted tool leaves no file beside its output.
// For a tool's main, before any writer starts; a signal the tool handles
// itself (a cancel) is left out of the list.
void RemoveAsidesOnSignals(const std::vector<int>& numbers);

// Writes `count` bytes to an aside file of `path` and renames it over `path`;
// false, and no trace left, when any step fails.
bool WriteFileAside(const std::string& path, const void* data, size_t count);

}  // namespace knife
