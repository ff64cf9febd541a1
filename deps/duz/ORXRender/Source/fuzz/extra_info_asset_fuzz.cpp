// libFuzzer target: the input is the tail of a camera file (bytes that end in
// a trailer) handed to the extra-info asset as a blob. It parses, reports its
// asset information, reads every block, copies every kind of raw data (whole
// and ranged) and walks the records, then saves an edit into its memory copy.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Source/ExtraInfoAsset.h"
#include "Stabilization/RawData.h"

namespace {

using namespace orxrender;

template <typename T>
void Walk(const std::shared_ptr<RawDataBuffer<T>>& buffer) {
  if (!buffer) return;
  T item;
  buffer->Get(item, 0);
  buffer->Get(item, buffer->Size() > 0 ? buffer->Size() - 1 : 0);
  buffer->ConsumeClear(3, [](const T*, uint64_t, bool&) {}, false);
  buffer->Consume(0, [](const T*, uint64_t, bool& stop) { stop = true; });
}

void Copies(ExtraInfoAsset& asset, const RawDataRange& range) {
  if (auto g = std::dynamic_pointer_cast<FixedGyroRawData>(asset.CopyGyroRawDataInRange(range))) Walk(g->GetBuffer());
  if (auto e = std::dynamic_pointer_cast<FixedExposureRawData>(asset.CopyExposureRawDataInRange(range)))
    Walk(e->GetBuffer());
  if (auto e = std::dynamic_pointer_cast<FixedExposureRawData>(asset.CopySecondaryExposureRawDataInRange(range)))
    Walk(e->GetBuffer());
  if (auto t = std::dynamic_pointer_cast<FixedTimelapseRawData>(asset.CopyTimelapseRawDataInRange(range)))
    Walk(t->GetBuffer());
  if (auto a =
          std::dynamic_pointer_cast<FixedThreeARawData>(asset.CopyThreeARawDataInTimestampRange(range, false)))
    Walk(a->GetBuffer());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ExtraInfoAsset asset(std::vector<uint8_t>(data, data + size), true);
  asset.Parse(ExtraMetadata);
  AssetInfo info;
  asset.GetAssetInfo(info);
  asset.IsPlaneContent();
  asset.IsZephyr180Mode();
  asset.GetTotalTime();
  asset.ReadTrailerBytes();
  for (int type = 0; type <= 12; ++type) {
    asset.ReadFrameBytes(type);
    asset.GetFrameOffset(type);
  }
  asset.ReadThumbnailBlock();
  asset.ReadExtThumbnailBlock();
  asset.ReadGpsBlock();
  asset.ReadThreeABlock();
  asset.ReadExposureBlock();
  asset.ReadHighlightBlock();
  asset.ReadThreeASimulationBlock();
  asset.ReadGyroBlock();
  asset.ReadSecondaryExposureBlock();
  asset.GetThreeADataSize();
  asset.GetThreeASimulationDataSize();

  Copies(asset, RawDataRange{});
  // A range from the input's last bytes (when there are enough).
  if (size >= 16) {
    RawDataRange range;
    std::memcpy(&range.start, data + size - 16, 8);
    std::memcpy(&range.duration, data + size - 8, 8);
    Copies(asset, range);
  }
  if (auto lapse = asset.CopyTimelapseRawData(false)) lapse->GetFirstTimestamp();

  asset.SetExtraMetadata("serial_number", extra_info::MetadataValue("FUZZ"));
  asset.ReadFrameBytes(1);
  asset.Save();
  extra_info::FrameEntry frame{extra_info::FrameTypeHighlight, 0, 0, 0};
  const uint8_t byte = 0;
  asset.WriteFrame(frame, &byte, 1);
  asset.Close();
  asset.Parse(ExtraMetadata);
  return 0;
}
