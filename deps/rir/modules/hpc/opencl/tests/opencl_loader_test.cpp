// The runtime loader under each setting of RIR_OPENCL_RUNTIME, each in a
// fresh process (the loading attempt happens once per process), and the
// exception text.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rir/opencl_core.h"
#include "ocl_test_support.h"
#include "llog_testing/scratch_folder.h"

// POSIX leaves this declaration to the program; RunProbe copies the list from it.
extern char** environ;

namespace {

// exitCode stays -1 when the probe could not be started or was ended by a signal, so checking for
// 0 catches both.
struct ProbeRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the probe with RIR_OPENCL_RUNTIME set to `runtime` (unset when empty
// optional), standard output and error captured apart.
ProbeRun RunProbe(const std::optional<std::string>& runtime) {
  // Owns the strings that envp points into. The pointers are taken only after the last push_back,
  // since growth could move the strings and leave them dangling.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // Drops an inherited setting, so that an empty optional really means unset; 19 is the length
    // of the name with its equals sign.
    if (std::strncmp(*e, "RIR_OPENCL_RUNTIME=", 19) != 0) env.emplace_back(*e);
  }
  if (runtime) env.push_back("RIR_OPENCL_RUNTIME=" + *runtime);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // mkstemp writes the final name over the X's, so it needs a writable string, and outPath then
  // names the real file.
  std::string outPath_ = llog_testing::ScratchTempDir() + "hpc_opencl_probe_out_XXXXXX";
  char* outPath = outPath_.data();
  std::string errPath_ = llog_testing::ScratchTempDir() + "hpc_opencl_probe_err_XXXXXX";
  char* errPath = errPath_.data();
  const int outFd = mkstemp(outPath);
  const int errFd = mkstemp(errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files instead of pipes let the parent simply wait: the probe cannot block on a full pipe that
  // nobody reads.
  posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
  char probe[] = HPC_OPENCL_PROBE;
  char* argv[] = {probe, nullptr};
  pid_t pid = 0;
  ProbeRun run;
  // posix_spawn returns 0 on success and an error number otherwise; then there is no child to wait
  // for.
  if (posix_spawn(&pid, probe, &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  // Read only after waitpid, when the probe has written everything.
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  unlink(outPath);
  unlink(errPath);
  return run;
}

// Ends before the file name and line, so the tests do not depend on where the exception is thrown.
const char kExceptionLine[] =
    "probe:exception msg:OpenCL function is not available file:";

}  // namespace

TEST(OpenclLoader, UnsetSearchesTheListAndLoadsOnce) {
  const ProbeRun run = RunProbe(std::nullopt);
  ASSERT_EQ(run.exitCode, 0);
  // The probe makes two calls; one load line beside two ok lines shows that the second call reused
  // the library.
  EXPECT_EQ(ocl_test::Count(run.out, "load [libOpenCL.so.1] success!\n"), 1u) << run.out;
  EXPECT_EQ(run.out.find("load [libOpenCL.so.1] success!\n"), 0u);
  EXPECT_EQ(ocl_test::Count(run.out, "probe:ok 0 platforms:"), 2u) << run.out;
  EXPECT_EQ(run.err, "");
}

TEST(OpenclLoader, DisabledLoadsNothingAndEveryCallThrows) {
  const ProbeRun run = RunProbe(std::string("disabled"));
  ASSERT_EQ(run.exitCode, 0);
  // Exact equality: the notice appears once although both calls throw.
  EXPECT_EQ(run.err, "Failed to load opencl lib, opencl is forbidden\n");
  EXPECT_EQ(ocl_test::Count(run.out, kExceptionLine), 2u) << run.out;
  EXPECT_EQ(ocl_test::Count(run.out, " func:clGetPlatformIDs\n"), 2u) << run.out;
  EXPECT_EQ(run.out.find("load ["), std::string::npos);
}

// Letter case counts: "Disabled" is a library name that fails to load, and
// the search list then finds the runtime.
TEST(OpenclLoader, OtherCaseOfDisabledIsALibraryName) {
  const ProbeRun run = RunProbe(std::string("Disabled"));
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "Failed to load RIR_OPENCL_RUNTIME\n");
  EXPECT_EQ(run.out.find("load [libOpenCL.so.1] success!\n"), 0u) << run.out;
  EXPECT_EQ(ocl_test::Count(run.out, "probe:ok 0"), 2u);
}

TEST(OpenclLoader, BadNameFallsBackToTheSearchList) {
  const ProbeRun run = RunProbe(std::string("/nonexistent/libNoSuchOpenCL.so"));
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "Failed to load RIR_OPENCL_RUNTIME\n");
  EXPECT_EQ(ocl_test::Count(run.out, "load [libOpenCL.so.1] success!\n"), 1u) << run.out;
  EXPECT_EQ(ocl_test::Count(run.out, "probe:ok 0"), 2u);
}

TEST(OpenclLoader, ExplicitRuntimePathIsUsed) {
  const ProbeRun run = RunProbe(std::string("libOpenCL.so.1"));
  ASSERT_EQ(run.exitCode, 0);
  // The search list would load the same library, so only the words "user set" tell that the
  // setting was used.
  EXPECT_EQ(run.out.find("load user set [libOpenCL.so.1] success!\n"), 0u) << run.out;
  EXPECT_EQ(ocl_test::Count(run.out, "probe:ok 0"), 2u);
  EXPECT_EQ(run.err, "");
}

// A loadable library that is no OpenCL 1.1 runtime is dropped; the search
// list is not tried.
TEST(OpenclLoader, LibraryWithoutOpencl11IsRefused) {
  const ProbeRun run = RunProbe(std::string("libm.so.6"));
  ASSERT_EQ(run.exitCode, 0);
  // The maths library loads, so the success line comes first; the version check then rejects it
  // and both calls throw.
  EXPECT_EQ(run.out.find("load user set [libm.so.6] success!\n"), 0u) << run.out;
  EXPECT_EQ(run.err, "Failed to load OpenCL runtime (expected version 1.1+)\n");
  EXPECT_EQ(run.out.find("load [libOpenCL"), std::string::npos);
  EXPECT_EQ(ocl_test::Count(run.out, kExceptionLine), 2u) << run.out;
}

TEST(OpenclLoader, EntryTableHasEveryFunctionOnce) {
  EXPECT_EQ(rir::OpenclEntryCount(), 109);
}

TEST(CLException, TextHasMessageFileLineAndFunction) {
  const rir::CLException e("OpenCL function is not available", "src/opencl_core.cpp", 42,
                           "clSVMAlloc");
  EXPECT_STREQ(e.what(),
               "msg:OpenCL function is not available file:src/opencl_core.cpp line:42 "
               "func:clSVMAlloc");
  EXPECT_EQ(e.line, 42);
  EXPECT_EQ(e.function, "clSVMAlloc");
}

TEST(CLException, LongTextIsCutTo255Characters) {
  // The 400-character file name alone passes the limit, so line and function are cut off.
  const rir::CLException e("OpenCL function is not available", std::string(400, 'f'), -7, "x");
  EXPECT_EQ(std::strlen(e.what()), 255u);
  EXPECT_EQ(std::string(e.what()).rfind("msg:OpenCL function is not available file:fff", 0), 0u);
  // Characters fill indexes 0 to 254, leaving 255 for the terminator.
  EXPECT_EQ(e.text[255], '\0');
}
