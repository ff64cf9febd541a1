/*
 * Resolves a stabiliser from a camera file's trailer and prints it as text: summary lines starting
 * with "#", then one line of time and quaternion per step. The type and the saved buffer in the
 * options go into the resolution, so they must be set before it runs. Everything printed
 * afterwards, and the buffer saved at the end, comes from that one stabiliser. Each failing stage
 * sets the error text and returns a status of its own.
 */
#include "probe.h"

#include <memory>
#include <vector>

#include "Source/ExtraInfoAsset.h"
#include "common/tool_io.h"
#include "Stabilization/RawData.h"
#include "Stabilization/SequenceStabilizer.h"
#include "gyrostab/gyro_stabilizer.h"

namespace stab_probe {
namespace {

// Frame times printed at most.
constexpr double kMaxLines = 1e7;

}  // namespace

int RunProbe(const std::string& path, const ProbeOptions& options, std::ostream& out, std::string& error) {
  orxrender::ExtraInfoAsset asset(path, orxrender::kNoNetworkId);
  if (!asset.Parse(orxrender::ExtraMetadata)) {
    error = "no readable camera trailer";
    return 1;
  }
  orxrender::ResolveGyroOptions o;
  if (options.hasStabType) o.stabType = options.stabType;
  if (!options.loadBuffer.empty()) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!cor_tools::ReadFileBytes(options.loadBuffer, *bytes)) {
      error = "cannot read the buffer " + options.loadBuffer;
      return 4;
    }
    o.serializedBuffer = bytes;
  }
  const std::shared_ptr<orxrender::GyroRawData> gyro = asset.CopyGyroRawData(false);
  // Counted from the file's own gyro data, even when a saved buffer is loaded; 0 when the file
  // gives none.
  const uint64_t samples = gyro ? gyro->GetCount() : 0;
  auto stabilizer = orxrender::Stabilizer::ResolveSequenceStabilizer(&asset, o);
  if (!stabilizer) {
    error = "no stabiliser can be made from the file's gyro data";
    return 3;
  }
  auto& store = *stabilizer->GetGyroStabilizer();
  const double first = store.GetFirstTimestamp(), last = store.GetLastTimestamp();
  out << "# stab type: " << orxrender::StabTypeName(stabilizer->GetStabType()) << " ("
      << stabilizer->GetStabType() << ")\n";
  out << "# filter kind: " << orxrender::GyroFilterName(stabilizer->GetFilterKind()) << " ("
      << stabilizer->GetFilterKind() << ")\n";
  out << "# samples: " << samples << "\n";
  // Nine significant digits are enough to read a float component back exactly. The setting stays
  // on the caller's stream.
  out.precision(9);
  out << "# store: " << store.GetOrientationCount() << " orientations, " << first << " s to " << last << " s\n";
  out << "# delay: " << stabilizer->GetDelayTimeMs() << " ms\n";
  out << "# sweep: " << stabilizer->GetSweepTimeMs() << " ms\n";

  // The store's last time is in seconds on the gyro clock; this turns it into milliseconds after
  // the first frame. With last = 12.5 and a first frame at 1000, endMs is 11500, and a step of 100
  // prints 116 lines, 0 to 11500 inclusive. A negative endMs prints none and is no error.
  const double endMs = last * 1000.0 - static_cast<double>(stabilizer->GetFirstFrameTimestamp());
  if (endMs / options.stepMs > kMaxLines) {
    error = "the stored time span is too long to print";
    return 5;
  }
  for (int64_t i = 0;; ++i) {
    // Multiplied afresh from the index, so rounding errors don't add up over a long path.
    const double x = static_cast<double>(i) * options.stepMs;
    if (x > endMs) break;
    const glm::quat q = stabilizer->GetStabilizedQuaternion(stabilizer->GetGyroTimestamp(x));
    out << x << "," << q.x << "," << q.y << "," << q.z << "," << q.w << "\n";
  }

  if (!options.saveBuffer.empty()) {
    std::shared_ptr<std::vector<uint8_t>> bytes;
    // The order matters: bytes is dereferenced only once the stabiliser has filled it.
    if (!stabilizer->GetSerializedStabilizerBuffer(bytes) || !cor_tools::WriteFileAside(options.saveBuffer, bytes->data(), bytes->size())) {
      error = "cannot write the buffer " + options.saveBuffer;
      return 6;
    }
  }
  return 0;
}

}  // namespace stab_probe
