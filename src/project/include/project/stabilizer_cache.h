// One gyro stabiliser per file path for the whole process, shared by the
// thumbnails, the footage units, the previewers and every export, so that a
// file's gyro data is integrated once. Entries stay until their path is
// removed (a failed creation is stored empty too); stabilisers handed out
// live on with their holders.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orxrender {
class Asset;
class Stabilizer;
}  // namespace orxrender

namespace atelier {

class StabilizerCache {
 public:
  static StabilizerCache& instance();

  // The cached stabiliser of the asset's path; on a miss a new one, stored
  // (even when empty) when store is true. Null asset: empty. The cache's
  // lock is held throughout, so a path's stabiliser is made at most once.
  std::shared_ptr<orxrender::Stabilizer> getStabilizer(orxrender::Asset* asset, bool store);
  void remove(const std::string& path);
  void clear();
  // A new stabiliser from the asset's gyro data, not cached; empty when
  // none can be made.
  static std::shared_ptr<orxrender::Stabilizer> createStabilizer(orxrender::Asset* asset);

 private:
  StabilizerCache() = default;

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<orxrender::Stabilizer>> stabilizers_;
};

}  // namespace atelier
