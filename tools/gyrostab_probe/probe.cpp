#include "probe.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>

#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"
#include "gyrostab/gyro_stabilizer.h"
#include "gyrostab/motion_classifier.h"

namespace gyrostab_probe {
namespace {

using cor::Stabilizer::GyroStabilizer;

// The stored time span covers at most this many output lines.
constexpr double kMaxLines = 1e7;

bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written aside, then renamed over the target.
bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  const std::string tmp = path + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int ReadGyroSamples(const std::string& path, std::vector<cor::GyroSample>& out,
                    std::string& error) {
  out.clear();
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  int rc = tool.Open();
  if (rc != 0) {
    error = "no readable trailer (" + std::to_string(rc) + ")";
    return 2;
  }
  extra_info::FrameEntry entry;
  if (tool.FrameInfo(extra_info::FrameTypeGyro, entry) != 0) {
    error = "the file has no gyro data";
    return 3;
  }
  std::vector<uint8_t> bytes;
  rc = tool.ReadFrame(entry, bytes);
  if (rc != 0) {
    error = "the gyro block cannot be read (" + std::to_string(rc) + ")";
    return 3;
  }
  auto pb = std::make_shared<extra_info::CppPbSerializer>();
  std::unique_ptr<extra_info::GyroDataParser> parser =
      tool.GetVersion() == 2 ? std::make_unique<extra_info::GyroDataParser>(
                                   std::static_pointer_cast<extra_info::GyroDataSerializer>(pb))
                             : std::make_unique<extra_info::GyroDataParser>(int64_t(0));
  if (!parser->Parse(bytes)) {
    error = "the gyro block is not readable";
    return 3;
  }
  const std::vector<uint8_t>& records = parser->Samples();
  const std::size_t n = records.size() / extra_info::kGyroSampleSize;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    extra_info::GyroSample r;
    std::memcpy(&r, records.data() + i * extra_info::kGyroSampleSize, sizeof(r));
    cor::GyroSample s;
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

int RunProbe(const std::string& path, const ProbeOptions& o, std::ostream& out,
             std::string& error) {
  std::vector<cor::GyroSample> samples;
  int rc = ReadGyroSamples(path, samples, error);
  if (rc != 0) return rc;

  GyroStabilizer stabilizer(o.gyroType, o.kind, o.mode);
  if (!o.loadBuffer.empty()) {
    std::vector<unsigned char> bytes;
    if (!ReadFile(o.loadBuffer, bytes)) {
      error = "cannot read " + o.loadBuffer;
      return 4;
    }
    auto* b = reinterpret_cast<cor::StabilizerBuffer*>(bytes.data());
    if (stabilizer.LoadSerializedBuffer(&b, bytes.size()) < 1) {
      error = "the buffer " + o.loadBuffer + " was refused";
      return 5;
    }
  } else {
    stabilizer.SetStoreCapacity(static_cast<int>(samples.size()));
    stabilizer.Process(samples, o.bidirectional ? 1 : 0, false);
  }

  const Eigen::Quaterniond main = stabilizer.calcMainRotation(samples, o.gyroType);
  GyroStabilizer fresh(o.gyroType, cor::Stabilizer::COR_AKF_FILTER, 1);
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
      out << "# bullet direction -1\n";
    }
  }

  if (!o.saveBuffer.empty()) {
    cor::StabilizerBuffer* b = nullptr;
    const int size = stabilizer.GetSerializedBuffer(&b);
    const bool written = size > 0 && WriteFile(o.saveBuffer, b, static_cast<std::size_t>(size));
    GyroStabilizer::FreeSerializedBuffer(&b);
    if (!written) {
      error = "cannot write " + o.saveBuffer;
      return 6;
    }
  }

  if (stabilizer.GetOrientationCount() == 0) return 0;
  if (!((last - first) / o.step < kMaxLines)) {
    error = "the stored span is too long for the step";
    return 7;
  }
  std::vector<double> times;
  for (long long i = 0;; ++i) {
    const double t = first + static_cast<double>(i) * o.step;
    if (t > last) break;
    times.push_back(t);
  }
  std::vector<Eigen::Quaterniond> q;
  stabilizer.GetQuaternions(times, q);
  out << std::setprecision(17);
  for (std::size_t i = 0; i < times.size() && i < q.size(); ++i)
    out << times[i] << "," << q[i].x() << "," << q[i].y() << "," << q[i].z() << "," << q[i].w()
        << "\n";
  return 0;
}

}  // namespace gyrostab_probe
