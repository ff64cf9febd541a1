// cor::DecoderPool: idle decoder outputs kept for a clip's next connection
// (by url and stream specifier), and the permit a new decoder waits for
// before its first decode.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace cor {

class MediaAssetReaderFrameOutput;

class DecoderPool {
 public:
  DecoderPool() = default;
  ~DecoderPool();

  // Removes and returns the idle output stored under url and specifier, or none.
  std::shared_ptr<MediaAssetReaderFrameOutput> TakeOutput(const std::string& url,
                                                          const std::string& streamSpecifier);
  // Stores the idle output; one replaces another under the same url and specifier.
  void PutOutput(const std::string& url, const std::string& streamSpecifier,
                 std::shared_ptr<MediaAssetReaderFrameOutput> output);
  // Starts the asynchronous permit task; its future is ready once a new
  // decoder may start.
  std::future<void> AcquireInitPermit();

  size_t IdleCount();

 private:
  std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<MediaAssetReaderFrameOutput>>
      idle_;
};

}  // namespace cor
