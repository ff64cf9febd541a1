// libFuzzer target: the NAL unit inspection and clean-up over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "av_toolbox/packet_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  // An exact-size copy without padding, so any read past the end is caught.
  std::vector<uint8_t> exact(data, data + size);
  auto in = cor::NewPacket();
  in->data = exact.data();
  in->size = static_cast<int>(size);
  in->flags = AV_PKT_FLAG_KEY;
  std::shared_ptr<AVPacket> out;
  auto err = cor::RemoveNaluPacketUselessData(in, out);
  if (!err && out && out != in) {
    // The output is a tail of the input.
    if (out->size <= 0 || static_cast<size_t>(out->size) >= size) __builtin_trap();
  }
  cor::GetNaluStartCodeType(exact.data(), static_cast<int>(size));
  cor::GetNaluType(exact.data(), static_cast<int>(size));
  in->data = nullptr;  // not owned by the packet
  in->size = 0;
  return 0;
}
