// Runs one of the stitching tools for a test, optionally under a limit of its
// address space (prlimit), and keeps its exit status and what it wrote.
#pragma once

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

}  // namespace tool_test
