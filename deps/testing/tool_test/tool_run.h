// Runs one of the stitching tools for a test, optionally under a limit of its
// address space (prlimit), and keeps its exit status and what it wrote.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "knifebase/Process.h"

namespace tool_test {

struct ToolRun {
  int status = -1;  // −1: ended by a signal or not started
  std::string out, err;
};

// `program` with `args`; `limit` bytes of address space when above 0.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args,
                       long long limit = 0) {
  std::vector<std::string> argv;
  if (limit > 0) argv = {"prlimit", "--as=" + std::to_string(limit)};
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  testing::internal::CaptureStderr();
  const knife::ProcessResult r = knife::RunProcess(argv);
  ToolRun run;
  run.err = testing::internal::GetCapturedStderr();
  run.out = r.output;
  if (r.started && r.signal == 0) run.status = r.exitCode;
  return run;
}

// The sanitizers reserve more address space than such a limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCanLimitAddressSpace = false;
#else
constexpr bool kCanLimitAddressSpace = true;
#endif

// A fresh work folder per test, named after the test, removed afterwards.
class ToolWorkDir : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's names hold slashes ("Cases/Suite", "Name/0"):
    // one folder each, not a tree that would outlive the test.
    std::string name = std::string(test->test_suite_name()) + "_" + test->name() + "_" + std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The names in the work folder, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::filesystem::path dir_;
};

}  // namespace tool_test
