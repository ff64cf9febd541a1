// What the hub's benchmarks share: a wall-clock timer and synthetic-camera
// clips written into a folder of the run (with a home
// folder of its own for the library's log), removed at the end.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "synthcam/synth_camera.h"

namespace cormedia_bench {

template <typename Fn>
double Seconds(Fn fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

class ClipFolder {
 public:
  explicit ClipFolder(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_ / "home");
    setenv("HOME", (dir_ / "home").c_str(), 1);
  }
  ~ClipFolder() { std::filesystem::remove_all(dir_); }
  ClipFolder(const ClipFolder&) = delete;
  ClipFolder& operator=(const ClipFolder&) = delete;

  // A camera clip (a Kestrel S trailer with the gyro rates) of the synthetic
  // camera as options describe it, written as file in the folder; its path.
  std::string Write(const std::string& file, synthcam::Options options) const {
    const std::string path = (dir_ / file).string();
    options.camera = "Corvana Kestrel S";
    std::string error;
    auto camera = synthcam::SynthCamera::Create(options, error);
    if (!camera || camera->WriteAll((dir_ / "frames").string(), error) != 0 ||
        camera->WriteCorv((dir_ / "frames").string(), path, error) != 0)
      throw std::runtime_error("synthetic clip: " + error);
    std::filesystem::remove_all(dir_ / "frames");
    return path;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace cormedia_bench
