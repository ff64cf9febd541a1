// Gyro samples through the camera-file trailer, and the probe program.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gyrostab/gyro_stabilizer.h"
#include "probe.h"
#include "probe_test_util.h"

namespace {

using cor::GyroSample;
using cor::Stabilizer::GyroStabilizer;
using Eigen::Quaterniond;
using Eigen::Vector3d;
namespace fs = std::filesystem;
using gyrostab_probe::test::RunCommand;

// The sample maker's gyro: 200 Hz from 1000 ms, a slow wobble around gravity.
std::vector<GyroSample> Analytic(int seconds) {
  std::vector<GyroSample> out;
  for (int i = 0; i < seconds * 200; ++i) {
    const double t = i * 0.005;
    GyroSample s;
    s.timestamp = static_cast<double>(int64_t{1000} + i * 5) / 1000.0;
    s.accel = Vector3d(0.01 * std::sin(2 * M_PI * t), 0.0, -1.0);
    s.gyro = Vector3d(0.1 * std::sin(2 * M_PI * t), 0.2 * std::cos(2 * M_PI * t), 0.05);
    out.push_back(s);
  }
  return out;
}

Vector3d AnalyticRate(double seconds) {
  const double t = seconds - 1.0;
  return Vector3d(0.1 * std::sin(2 * M_PI * t), 0.2 * std::cos(2 * M_PI * t), 0.05);
}

class ProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(fs::temp_directory_path() / ("gyrostab_probe_" + std::to_string(getpid())));
    fs::create_directories(*dir_);
    for (const char* v : {"", " --v2"}) {
      const std::string file = (*dir_ / (std::string("clip") + (*v ? "2" : "3") + ".corv")).string();
      std::string out;
      ASSERT_EQ(RunCommand(std::string(CORV_SAMPLE) + " video " + file + " --seconds 3 --lens 64" + v, &out), 0)
          << out;
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static std::string File(int version) {
    return (*dir_ / ("clip" + std::to_string(version) + ".corv")).string();
  }
  static fs::path* dir_;
};
fs::path* ProbeTest::dir_ = nullptr;

TEST_F(ProbeTest, TrailerSamplesAreTheMakersValues) {
  const auto analytic = Analytic(3);
  for (int version : {3, 2}) {
    std::vector<GyroSample> read;
    std::string error;
    ASSERT_EQ(gyrostab_probe::ReadGyroSamples(File(version), read, error), 0) << error;
    ASSERT_EQ(read.size(), analytic.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      ASSERT_EQ(std::memcmp(&read[i], &analytic[i], sizeof(GyroSample)), 0) << version << " " << i;
    }
    // The same store as the values built in memory.
    for (int kind : {6, 10, 11}) {
      GyroStabilizer a(-1, kind, 1), b(-1, kind, 1);
      a.Process(read, 1, false);
      b.Process(analytic, 1, false);
      std::vector<Quaterniond> qa, qb;
      std::vector<double> ta, tb;
      a.CopyStore(qa, ta);
      b.CopyStore(qb, tb);
      EXPECT_EQ(ta, tb);
      ASSERT_EQ(qa.size(), qb.size());
      for (std::size_t i = 0; i < qa.size(); ++i) ASSERT_EQ(qa[i].coeffs(), qb[i].coeffs());
    }
  }
}

// Kind 11 against a fine-step integration of the analytic rates: each stored
// orientation belongs to its sample's time, stamped 1.5 ms earlier, the
// first (the identity at sample 1's time) too.
TEST_F(ProbeTest, DirectIntegrationFollowsTheAnalyticRates) {
  std::vector<GyroSample> samples;
  std::string error;
  ASSERT_EQ(gyrostab_probe::ReadGyroSamples(File(3), samples, error), 0) << error;
  GyroStabilizer g(-1, 11, 1);
  ASSERT_EQ(g.Process(samples, 0, false), 0);
  std::vector<Quaterniond> q;
  std::vector<double> t;
  g.CopyStore(q, t);
  ASSERT_EQ(q.size(), samples.size() - 2);
  // The first stored orientation is the identity at sample 1's time, stamped
  // on the same rule as the rest (1.5 ms earlier), so that a time before
  // the first step lies on the path as every other does.
  double now = samples[1].timestamp;
  EXPECT_NEAR(t[0], now - 0.0015, 1e-12);
  Quaterniond truth = Quaterniond::Identity();
  const double h = 1e-5;
  double worst = 0;
  for (std::size_t k = 1; k < q.size(); ++k) {
    const double sampleTime = samples[k + 1].timestamp;
    EXPECT_NEAR(t[k], sampleTime - 0.0015, 1e-12);
    while (now < sampleTime - h / 2) {
      const double step = std::min(h, sampleTime - now);
      const Vector3d w = AnalyticRate(now + step / 2);
      truth = Quaterniond(Eigen::AngleAxisd(-w.norm() * step, w.normalized())) * truth;
      now += step;
    }
    worst = std::max(worst, q[k].angularDistance(truth));
  }
  EXPECT_LT(worst, 1e-4);
}

TEST_F(ProbeTest, ProgramSummaryBufferAndRefusals) {
  const std::string probe = GYROSTAB_PROBE;
  const std::string buffer = (*dir_ / "clip.buf").string();
  std::string out;
  ASSERT_EQ(RunCommand(probe + " " + File(3) + " --bullet --save-buffer " + buffer, &out), 0) << out;
  EXPECT_NE(out.find("# samples 600\n"), std::string::npos) << out;
  EXPECT_NE(out.find("# orientations 598\n"), std::string::npos) << out;
  EXPECT_NE(out.find("# first 1.005\n"), std::string::npos) << out;
  EXPECT_NE(out.find("# bullet direction"), std::string::npos) << out;
  EXPECT_NE(out.find("# motion class"), std::string::npos) << out;
  EXPECT_EQ(fs::file_size(buffer), 44u + 40u * 598u);
  // The orientation lines: one per 1/30 s over the stored range.
  std::istringstream lines(out);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line))
    if (!line.empty() && line[0] != '#') ++rows;
  ASSERT_NE(out.find("\n1.0"), std::string::npos) << out;
  EXPECT_EQ(rows, static_cast<int>(std::floor((3.99 - 1.005) * 30)) + 1);

  // The loaded buffer gives the same orientation lines.
  std::string loaded;
  ASSERT_EQ(RunCommand(probe + " " + File(2) + " --load-buffer " + buffer, &loaded), 0) << loaded;
  EXPECT_NE(loaded.find("# orientations 598\n"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.substr(loaded.find("\n1.0")), out.substr(out.find("\n1.0")));

  // A short buffer is refused; a file without gyro data is an error.
  fs::resize_file(buffer, fs::file_size(buffer) - 1);
  EXPECT_NE(RunCommand(probe + " " + File(3) + " --load-buffer " + buffer, &out), 0);
  EXPECT_NE(out.find("refused"), std::string::npos) << out;
  const std::string plain = (*dir_ / "plain.corv").string();
  std::ofstream(plain) << "no trailer here";
  EXPECT_NE(RunCommand(probe + " " + plain, &out), 0);
  EXPECT_NE(out.find("gyrostab_probe:"), std::string::npos) << out;
}

// A footage filter over the file's path: smoothed columns and the rate line.
TEST_F(ProbeTest, FootageFilterSmoothsThePath) {
  const std::string probe = GYROSTAB_PROBE;
  for (const char* code : {"0", "1", "2"}) {
    std::string out;
    ASSERT_EQ(RunCommand(probe + " " + File(3) + " --footage " + code + " --stab-type 2", &out), 0) << out;
    const auto at = out.find("# angular rate rms raw ");
    ASSERT_NE(at, std::string::npos) << out;
    double raw = 0, smoothed = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "# angular rate rms raw %lf smoothed %lf", &raw, &smoothed), 2);
    EXPECT_GT(raw, 0.1) << code;
    EXPECT_LT(smoothed, raw) << code;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 8) << line;
      break;
    }
  }
  std::string out;
  EXPECT_NE(RunCommand(probe + " " + File(3) + " --footage 7", &out), 0);
  EXPECT_NE(out.find("no footage filter"), std::string::npos) << out;
}

}  // namespace
