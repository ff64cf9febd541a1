// The automatic back-end lists kept between runs (see gpu_availability.h):
// one small text file in the user's cache folder, its first line the
// fingerprint of what decides them (the OpenCL and Vulkan driver lists, the
// device nodes, the variables that steer the loaders), then one line per
// list: its name and its compute types. A file of another fingerprint is not read; the file is written
// aside and renamed into place, so concurrent runs never read half of it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "knifebase/AsideFile.h"
#include "rir/gpu_availability.h"

namespace rir {
namespace {

namespace fs = std::filesystem;

std::string CacheFile() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string folder;
  if (cache && *cache) {
    folder = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::string(home) + "/.cache";
  } else {
    return {};
  }
  return folder + "/corvana/device_facts";
}

// Names, sizes and change times of what the loaders read, and the
// variables that steer them.
std::string Fingerprint() {
  std::ostringstream text;
  std::vector<std::string> folders = {"/etc/OpenCL/vendors", "/usr/share/vulkan/icd.d", "/etc/vulkan/icd.d",
                                      "/usr/local/share/vulkan/icd.d", "/usr/share/vulkan/implicit_layer.d",
                                      "/etc/vulkan/implicit_layer.d", "/dev/dri"};
  if (const char* home = std::getenv("HOME"); home && *home)
    folders.push_back(std::string(home) + "/.local/share/vulkan/icd.d");
  for (const std::string& folder : folders) {
    std::error_code ec;
    std::map<std::string, std::string> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      struct stat s {};
      if (::stat(it->path().c_str(), &s) != 0) continue;
      entries[it->path().filename().string()] =
          std::to_string(s.st_size) + ":" + std::to_string(s.st_mtim.tv_sec) + ":" + std::to_string(s.st_rdev);
    }
    text << folder << '{';
    for (const auto& [name, facts] : entries) text << name << '=' << facts << ';';
    text << '}';
  }
  for (const char* name : {"/dev/nvidiactl", "/dev/kfd", "/proc/driver/nvidia/version"}) {
    struct stat s {};
    text << name << (::stat(name, &s) == 0 ? "+" : "-");
  }
  for (const char* name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES", "VK_ADD_DRIVER_FILES", "VK_INSTANCE_LAYERS",
                           "VK_LOADER_LAYERS_ENABLE", "OCL_ICD_VENDORS", "OCL_ICD_FILENAMES", "OPENCL_VENDOR_PATH",
                           "POCL_DEVICES", "OPENCV_OPENCL_DEVICE", "CUDA_VISIBLE_DEVICES", "LD_LIBRARY_PATH",
                           "RIR_OPENCL_RUNTIME"}) {
    const char* value = std::getenv(name);
    text << name << '=' << (value ? value : "") << ';';
  }
  return std::to_string(std::hash<std::string>{}(text.str()));
}

struct Facts {
  std::mutex mutex;
  bool loaded = false;
  std::string file, fingerprint;
  std::map<std::string, std::vector<int32_t>> known;
};

Facts& TheFacts() {
  static Facts facts;
  return facts;
}

void Load(Facts& f) {
  f.loaded = true;
  f.file = CacheFile();
  f.fingerprint = Fingerprint();
  if (f.file.empty()) return;
  std::ifstream in(f.file);
  std::string line;
  if (!std::getline(in, line) || line != f.fingerprint) return;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    if (!(fields >> name)) continue;
    std::vector<int32_t> types;
    for (int32_t type = 0; fields >> type;) types.push_back(type);
    if (!types.empty()) f.known[name] = types;
  }
}

void Store(const Facts& f) {
  if (f.file.empty()) return;
  std::error_code ec;
  fs::create_directories(fs::path(f.file).parent_path(), ec);
  std::ostringstream out;
  out << f.fingerprint << '\n';
  for (const auto& [name, types] : f.known) {
    out << name;
    for (int32_t type : types) out << ' ' << type;
    out << '\n';
  }
  // A file of this writer's own beside the list, renamed over it: two
  // programs keeping their lists at once each put a whole file in place.
  const std::string text = out.str();
  knife::WriteFileAside(f.file, text.data(), text.size());
}

}  // namespace

std::vector<int32_t> KeptAutomaticList(const std::string& name, const std::function<std::vector<int32_t>()>& make) {
  // Answers a test gives stand for another machine: nothing is kept.
  if (SoftwareDeviceAnswersTold()) return make();
  Facts& f = TheFacts();
  {
    std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.loaded) Load(f);
    const auto it = f.known.find(name);
    if (it != f.known.end()) return it->second;
  }
  // Made outside the lock: the list's own queries may take a while, and
  // another list may be asked meanwhile.
  std::vector<int32_t> types = make();
  if (types.empty()) return types;
  std::lock_guard<std::mutex> lock(f.mutex);
  f.known[name] = types;
  Store(f);
  return types;
}

}  // namespace rir
