// What the end-to-end tests of the plug-in share: the test's own folder,
// files read whole, and the host's key=value lines looked up.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace importer_test {

// A fresh folder named after the running test, with a home folder of its own
// (the library's log and the share file stay there), and the plug-in folder
// as the install location.
inline std::filesystem::path MakeTestFolder(const std::string& prefix, const std::string& pluginDir) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("CORVANA_INSTALL_LOCATION", (pluginDir + "/").c_str(), 1);
  return dir;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file of 32-bit floats in this machine's byte order.
inline std::vector<float> Floats(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<float> values(bytes.size() / sizeof(float));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// An install folder for the settings dialog: a link to the real library of
// the plug-in folder and a stand-in ImporterMenu that, on its n-th start,
// keeps a copy of the share file it was given (seen-n.json) and answers with
// response-n.json when the test wrote one (a Cancel otherwise). It becomes
// the install location.
inline void MakeStandInDialog(const std::filesystem::path& install, const std::string& pluginDir) {
  std::filesystem::create_directories(install);
  std::filesystem::create_symlink(pluginDir + "/libCorMedia.so", install / "libCorMedia.so");
  const std::filesystem::path program = install / "ImporterMenu";
  std::ofstream(program) << "#!/bin/sh\n"
                            "dir=$(dirname \"$0\")\n"
                            "n=$(( $(cat \"$dir/calls\" 2>/dev/null || echo 0) + 1 ))\n"
                            "echo $n > \"$dir/calls\"\n"
                            "cp \"$1\" \"$dir/seen-$n.json\"\n"
                            "if [ -f \"$dir/response-$n.json\" ]; then cp \"$dir/response-$n.json\" \"$1\"; fi\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  setenv("CORVANA_INSTALL_LOCATION", (install.string() + "/").c_str(), 1);
}

// The host's answer for a script's output: 1 when the plug-in failed its
// Init or refused the clip (a result other than 0), or when a frame asked
// for an output file was not delivered, else 0.
inline int ExpectedHostExit(const std::map<std::string, std::string>& v) {
  for (const char* key : {"Init_0.result", "OpenFile_39.result"}) {
    const auto it = v.find(key);
    if (it != v.end() && it->second != "0") return 1;
  }
  return v.count("Host.output_failed") ? 1 : 0;
}

// A key of the host's output, or "<none>".
inline std::string Get(const std::map<std::string, std::string>& v, const std::string& key) {
  const auto it = v.find(key);
  return it == v.end() ? "<none>" : it->second;
}

}  // namespace importer_test
