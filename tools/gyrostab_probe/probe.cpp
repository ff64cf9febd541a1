/*
 * Runs the gyro stabiliser over a camera file and prints the resulting orientation path.
 * ReadTrailerBlock fetches raw trailer blocks for ReadGyroSamples and ReadLensOffset, which decode
 * them. RunProbe takes the samples, fills or loads the orientation store, prints a summary, and
 * then samples the store at even steps, with a footage filter on top if one is asked for. Each
 * function returns 0 or a code that names the failed step, with the reason in error.
 */
#include "probe.h"

#include "common/tool_io.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>

#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/cpp_json_serializer.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata_keys.h"
#include "gyrostab/footage/footage_filters.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/motion_classifier.h"

namespace gyrostab_probe {
namespace {

using cor::Stabilizer::GyroStabilizer;

// The stored time span covers at most this many output lines.
constexpr double kMaxLines = 1e7;

// RMS of the angular rate (rad/s) between consecutive orientations `step` apart.
double RateRms(const std::vector<Eigen::Quaterniond>& q, double step) {
  // Fewer than two orientations have no interval between them, and the mean below would divide by
  // zero or by a wrapped size.
  if (q.size() < 2) return 0.0;
  double sum = 0;
  for (std::size_t i = 1; i < q.size(); ++i) {
    // Angles of 0.01 and 0.03 rad at a step of 0.1 s give rates of 0.1 and 0.3 rad/s, hence an RMS
    // of about 0.224.
    const double rate = q[i - 1].angularDistance(q[i]) / step;
    sum += rate * rate;
  }
  return std::sqrt(sum / static_cast<double>(q.size() - 1));
}

// Reads the first block of `type` from the file's trailer: 0; 1 without a
// readable trailer (a missing or unreadable file), `missing` without the block (each with a message).
int ReadTrailerBlock(const std::string& path, uint8_t type, int missing, const char* absent, const char* unreadable,
                     extra_info::FrameEntry& entry, std::vector<uint8_t>& bytes, int& version, std::string& error) {
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  const int rc = tool.Open();
  if (rc != 0) {
    error = "no readable trailer (" + std::to_string(rc) + ")";
    return 1;
  }
  // The caller needs the version to choose the gyro parser.
  version = tool.GetVersion();
  if (tool.FrameInfo(type, entry) != 0) {
    error = absent;
    return missing;
  }
  // A block that is listed but cannot be read gives the same code as an absent one; only the
  // message differs.
  const int read = tool.ReadFrame(entry, bytes);
  if (read != 0) {
    error = std::string(unreadable) + " (" + std::to_string(read) + ")";
    return missing;
  }
  return 0;
}

}  // namespace

// Returns 1 without a readable trailer and 8 for any trouble with the metadata. The offset is
// cleared first, so a failure leaves no earlier text behind. The text itself is not checked here:
// RunProbe learns whether it is usable from SetSourceLensOffset.
int ReadLensOffset(const std::string& path, std::string& offset, std::string& error) {
  offset.clear();
  extra_info::FrameEntry entry;
  std::vector<uint8_t> bytes;
  int version = 0;
  const int rc = ReadTrailerBlock(path, extra_info::FrameTypeMetadata, 8, "the file has no metadata",
                                  "the metadata cannot be read", entry, bytes, version, error);
  if (rc != 0) return rc;
  std::shared_ptr<extra_info::MetadataSerializer> serializer;
  if (entry.format == extra_info::FrameFormatProtobuf)
    serializer = std::make_shared<extra_info::CppPbSerializer>();
  else
    serializer = std::make_shared<extra_info::CppJsonSerializer>();
  extra_info::MetadataContainer meta(serializer);
  if (!meta.Deserialize(std::string(bytes.begin(), bytes.end())) || !meta.Contains(extra_info::keys::kOffset)) {
    error = "the file's metadata holds no lens offset";
    return 8;
  }
  offset = meta.Get(extra_info::keys::kOffset).ToString();
  return 0;
}

// Returns 1 without a readable trailer and 3 when the gyro block is absent, unreadable or holds no
// whole record. A result of 0 therefore guarantees at least one sample, which RunProbe builds on.
int ReadGyroSamples(const std::string& path, std::vector<cor::GyroSample>& out,
                    std::string& error) {
  out.clear();
  extra_info::FrameEntry entry;
  std::vector<uint8_t> bytes;
  int version = 0;
  const int rc = ReadTrailerBlock(path, extra_info::FrameTypeGyro, 3, "the file has no gyro data",
                                  "the gyro block cannot be read", entry, bytes, version, error);
  if (rc != 0) return rc;
  auto pb = std::make_shared<extra_info::CppPbSerializer>();
  std::unique_ptr<extra_info::GyroDataParser> parser =
      version == 2 ? std::make_unique<extra_info::GyroDataParser>(
                                   std::static_pointer_cast<extra_info::GyroDataSerializer>(pb))
                             : std::make_unique<extra_info::GyroDataParser>(int64_t(0));
  if (!parser->Parse(bytes)) {
    error = "the gyro block is not readable";
    return 3;
  }
  const std::vector<uint8_t>& records = parser->Samples();
  // The integer division drops an incomplete record at the end: 130 bytes hold two records of 56,
  // and the last 18 bytes are ignored.
  const std::size_t n = records.size() / extra_info::kGyroSampleSize;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    extra_info::GyroSample r;
    // Copied because the byte buffer promises no alignment for a GyroSample. The stride is
    // kGyroSampleSize but the copy takes sizeof(r), so the two must stay equal.
    std::memcpy(&r, records.data() + i * extra_info::kGyroSampleSize, sizeof(r));
    cor::GyroSample s;
    // Milliseconds become seconds: 1005 turns into 1.005.
    s.timestamp = static_cast<double>(r.timestamp) / 1000.0;
    s.accel = Eigen::Vector3d(r.accel[0], r.accel[1], r.accel[2]);
    s.gyro = Eigen::Vector3d(r.gyro[0], r.gyro[1], r.gyro[2]);
    out.push_back(s);
  }
  if (out.empty()) {
    error = "the file has no gyro data";
    return 3;
  }
  return 0;
}

// The summary is printed before the buffer is saved and the path is sampled, so codes 6 to 9 can
// follow output that is already in the stream.
int RunProbe(const std::string& path, const ProbeOptions& o, std::ostream& out,
             std::string& error) {
  std::vector<cor::GyroSample> samples;
  int rc = ReadGyroSamples(path, samples, error);
  if (rc != 0) return rc;

  GyroStabilizer stabilizer(o.gyroType, o.kind, o.mode);
  if (!o.loadBuffer.empty()) {
    std::vector<unsigned char> bytes;
    if (!cor_tools::ReadFileBytes(o.loadBuffer, bytes)) {
      error = "cannot read " + o.loadBuffer;
      return 4;
    }
    // b points into bytes and owns nothing, so it is not passed to FreeSerializedBuffer as the
    // saved buffer is below.
    auto* b = reinterpret_cast<cor::StabilizerBuffer*>(bytes.data());
    if (stabilizer.LoadSerializedBuffer(&b, bytes.size()) < 1) {
      error = "the buffer " + o.loadBuffer + " was refused";
      return 5;
    }
  } else {
    // The capacity follows the clip's length and is set before Process fills the store.
    stabilizer.SetStoreCapacity(static_cast<int>(samples.size()));
    stabilizer.Process(samples, o.bidirectional ? 1 : 0, false);
  }

  // The main rotation, the motion class and the bullet direction are worked out from the file's
  // samples even when the store came from a saved buffer.
  const Eigen::Quaterniond main = stabilizer.calcMainRotation(samples, o.gyroType);
  // The classifier gets a stabiliser of its own with a fixed filter and mode, so --kind, --mode
  // and a loaded buffer do not change the motion class, and the main store stays untouched.
  GyroStabilizer fresh(o.gyroType, cor::Stabilizer::COR_AKF_FILTER, 1);
  // The empty deleter keeps the shared pointer from deleting fresh, which lives on the stack. It
  // is declared before the classifier and so outlives it.
  cor::Stabilizer::MotionClassifier classifier(
      std::shared_ptr<GyroStabilizer>(&fresh, [](GyroStabilizer*) {}));
  classifier.Classify(samples);

  const double first = stabilizer.GetFirstTimestamp();
  const double last = stabilizer.GetLastTimestamp();
  out << std::setprecision(9);
  out << "# samples " << samples.size() << "\n";
  out << "# orientations " << stabilizer.GetOrientationCount() << "\n";
  out << "# first " << first << "\n# last " << last << "\n";
  out << "# main rotation " << main.x() << "," << main.y() << "," << main.z() << "," << main.w()
      << "\n";
  out << "# motion class " << classifier.MajorityClass() << "\n";
  if (o.bullet) {
    if (stabilizer.calcBulletDirection(samples) == 0) {
      const Eigen::Vector3d d = stabilizer.GetBulletDirection();
      out << "# bullet direction " << d.x() << "," << d.y() << "," << d.z() << "\n";
    } else {
      // A failed direction is reported in the summary and does not end the run.
      out << "# bullet direction -1\n";
    }
  }

  if (!o.saveBuffer.empty()) {
    cor::StabilizerBuffer* b = nullptr;
    const int size = stabilizer.GetSerializedBuffer(&b);
    const bool written = size > 0 && cor_tools::WriteFileAside(o.saveBuffer, b, static_cast<std::size_t>(size));
    // Freed before the result is tested, so that the failure path releases the buffer too.
    GyroStabilizer::FreeSerializedBuffer(&b);
    if (!written) {
      error = "cannot write " + o.saveBuffer;
      return 6;
    }
  }

  // An empty store has no path to sample: the run ends well after the summary, and a requested
  // footage filter is not even created.
  if (stabilizer.GetOrientationCount() == 0) return 0;
  // The negated comparison also refuses a NaN span. A span of 2.985 s at 1/30 s gives 89.55 and
  // passes; at a step of 1e-9 it would be about 3e9 and is refused before times can grow.
  if (!((last - first) / o.step < kMaxLines)) {
    error = "the stored span is too long for the step";
    return 7;
  }
  std::vector<double> times;
  for (long long i = 0;; ++i) {
    // Computed from i and not by adding up steps, so rounding errors do not pile up. From 1.005 to
    // 3.99 at 1/30 s, i runs from 0 to 89, which makes 90 rows; the end itself is printed only
    // when a step lands on it.
    const double t = first + static_cast<double>(i) * o.step;
    if (t > last) break;
    times.push_back(t);
  }
  std::vector<Eigen::Quaterniond> q;
  stabilizer.GetQuaternions(times, q);

  std::vector<Eigen::Quaterniond> smoothed;
  if (o.footage >= 0) {
    auto filter = cor::CreateFootageFirFilter(o.footage);
    if (!filter) {
      error = "no footage filter has the code " + std::to_string(o.footage);
      return 9;
    }
    std::string offset;
    // Opens the file a second time, now for the metadata; its codes 1 and 8 are passed on
    // unchanged.
    rc = ReadLensOffset(path, offset, error);
    if (rc != 0) return rc;
    if (!filter->SetSourceLensOffset(offset)) {
      error = "the lens offset \"" + offset + "\" builds no lens model";
      return 8;
    }
    filter->SetStabType(o.stabType);
    // The interval has to match the spacing of times, which is the same step. The filter is fully
    // set up and given every sample before Process, and is evaluated only after it.
    filter->SetSampleInterval(o.step);
    for (std::size_t i = 0; i < times.size() && i < q.size(); ++i) filter->AddSample(q[i], times[i], -1);
    filter->Process();
    // Both paths as the view sees them: the filter returns smoothed inverses.
    std::vector<Eigen::Quaterniond> rawInverse;
    for (std::size_t i = 0; i < times.size() && i < q.size(); ++i) {
      // Starts as the identity, which is what gets stored if the filter writes nothing for this
      // time.
      Eigen::Quaterniond s = Eigen::Quaterniond::Identity();
      filter->EvaluateQuaternion(s, times[i]);
      smoothed.push_back(s);
      // For a unit quaternion the conjugate is the inverse, which puts the raw path in the same
      // form as the filter's results.
      rawInverse.push_back(q[i].conjugate());
    }
    out << "# footage filter " << o.footage << " type " << o.stabType << "\n";
    out << "# angular rate rms raw " << RateRms(rawInverse, o.step) << " smoothed " << RateRms(smoothed, o.step)
        << " rad/s\n";
  }

  // 17 significant digits are enough to read a double back exactly, while the summary makes do
  // with 9.
  out << std::setprecision(17);
  for (std::size_t i = 0; i < times.size() && i < q.size(); ++i) {
    out << times[i] << "," << q[i].x() << "," << q[i].y() << "," << q[i].z() << "," << q[i].w();
    // Without a footage filter smoothed is empty and a row has five fields, otherwise nine. The
    // first orientation is the stored one and the second a smoothed inverse, so one of them must
    // be conjugated before they are compared.
    if (i < smoothed.size())
      out << "," << smoothed[i].x() << "," << smoothed[i].y() << "," << smoothed[i].z() << "," << smoothed[i].w();
    out << "\n";
  }
  return 0;
}

}  // namespace gyrostab_probe
