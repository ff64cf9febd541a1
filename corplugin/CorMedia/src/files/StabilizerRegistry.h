// cormedia::StabilizerRegistry: one gyro stabiliser per file path for the
// whole process. The first request for a path builds it (reading the file's
// whole gyro record) and every later request gets the same object; a path
// whose build gave nothing keeps that empty answer. Files without a camera
// record are asked again each time and never stored. Every stabiliser is built
// over the library's own stabilisation back end (MediaStabilizerBackend).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orxrender {
class Asset;
class CorvanaCamera;
class Stabilizer;
}  // namespace orxrender

namespace cormedia {

class StabilizerRegistry {
 public:
  static StabilizerRegistry& instance();

  // The stabiliser of the asset's file; empty for no asset, no camera record,
  // too little gyro data, or a Quill video above 90 frames per second. Any
  // thread; one call at a time (the build runs under the registry's lock).
  std::shared_ptr<orxrender::Stabilizer> stabilizerFor(const std::shared_ptr<orxrender::Asset>& asset);

  // Whether a path has an entry (for inspection).
  bool contains(const std::string& path);

 private:
  StabilizerRegistry() = default;
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<orxrender::Stabilizer>> map;
};

}  // namespace cormedia
