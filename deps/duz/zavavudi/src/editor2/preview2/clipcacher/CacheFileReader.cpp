/*
 * Reads a whole cache file into memory, checks its header against the expected version and the
 * real byte count, and wraps everything behind the header as one packet. A null return means
 * success. out is written only after the last check, so on error the caller finds it unchanged.
 */
#include "editor2/preview2/clipcacher/CacheFileReader.h"

#include <vector>

#include "av_toolbox/packet_util.h"
#include "editor2/preview2/cutscenes/CutscenesEncoder.h"
#include "knifebase/FileUtil.h"

namespace cor {

namespace {
constexpr int32_t kCacheFileVersion = 1;
constexpr int32_t kCacheFileError = -5;
}  // namespace

std::shared_ptr<Error> ReadCacheFilePacket(const std::string& path, int64_t pts,
                                           CacheFilePacket* out) {
  std::vector<uint8_t> bytes;
  if (!knife::ReadFileToBytes(path, &bytes))
    return MakeError(kCacheFileError, kCutscenesErrorDomain, "read sample cache: " + path);
  CutscenesFileHead head;
  if (!head.Parse(bytes.data(), bytes.size())) {
    return MakeError(kCacheFileError, kCutscenesErrorDomain,
                     "cutscenes cache file shorter than its header: " + path +
                         " size: " + std::to_string(bytes.size()));
  }
  if (head.version != kCacheFileVersion) {
    return MakeError(kCacheFileError, kCutscenesErrorDomain,
                     "bad version cutsenes cache file: " + path +
                         " ver: " + std::to_string(head.version));
  }
  // totalSize counts the header plus the payload, so it is compared with the whole file: a
  // truncated file or one with extra bytes at the end is rejected. The negative test has to come
  // first, because the cast would turn -1 into a huge unsigned size.
  if (head.totalSize < 0 || static_cast<size_t>(head.totalSize) != bytes.size()) {
    return MakeError(kCacheFileError, kCutscenesErrorDomain,
                     "bad cutscens cache size: " + path + " expect size: " +
                         std::to_string(head.totalSize) + ", got: " + std::to_string(bytes.size()));
  }
  const auto payload = static_cast<int32_t>(bytes.size() - CutscenesFileHead::kSize);
  auto packet = NewPacketFromBuf(bytes.data() + CutscenesFileHead::kSize, payload, pts, pts,
                                 true, 0);
  out->sample = std::make_shared<MediaSample>(packet);
  out->width = head.width;
  out->height = head.height;
  out->isFullRange = head.isFullRange != 0;
  return nullptr;
}

}  // namespace cor
