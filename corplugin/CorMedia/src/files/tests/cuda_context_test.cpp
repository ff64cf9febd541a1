// The per-file CUDA context: loading the tables once per process, and the
// context steps over stand-in driver and runtime libraries of ours (each test
// runs in its own process, so each loads the tables afresh).
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Util/CudaLibraries.h"
#include "files/FileObject.h"
#include "av_toolbox/media_sample.h"
#include "knifebase/Process.h"

using cormedia::FileObject;

namespace {

struct Output {
  std::string out, err;
};

// Runs f with both output streams redirected and returns what it wrote. Calls must not be nested,
// as googletest allows one capture per stream at a time.
template <typename F>
Output Capture(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Output o;
  o.err = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

// Candidate paths closed by a null pointer, since no length is passed with them.
const char* const kStandInDriver[] = {FAKE_CUDA_DRIVER, nullptr};
const char* const kStandInRuntime[] = {FAKE_CUDA_RUNTIME, nullptr};
const char* const kNoRuntime[] = {"/no/such/libcudart.so", nullptr};

struct Counts {
  int created = 0, destroyed = 0;
};

// RTLD_NOLOAD finds the driver only if it is already in the process, so the counters read are
// those of the copy in use and asking never loads it. Two zeros can therefore also mean that the
// driver is not loaded. The dlclose gives back the reference that even such a dlopen takes.
Counts StandInCounts() {
  void* handle = dlopen(FAKE_CUDA_DRIVER, RTLD_NOW | RTLD_NOLOAD);
  Counts c;
  if (!handle) return c;
  auto counts = reinterpret_cast<void (*)(int*, int*)>(dlsym(handle, "fake_cuda_counts"));
  if (counts) counts(&c.created, &c.destroyed);
  dlclose(handle);
  return c;
}

// Calls through the driver table without a check, so a driver must have been loaded first. The
// answer holds for the calling thread alone.
void* CurrentContext() {
  void* c = nullptr;
  FileObject::cudaLibraries().driver->cuCtxGetCurrent(&c);
  return c;
}

}  // namespace

TEST(CorMediaCuda, WithoutDriverFilesHaveNoContext) {
  const Output o = Capture([] {
    FileObject file;
    file.activate();
    EXPECT_EQ(file.cudaContext(), nullptr);
    FileObject second;  // loads nothing again
  });
  EXPECT_NE(o.out.find("load cuda result: -1"), std::string::npos) << o.out;
  // The second search starts one character past the first hit; finding nothing shows that two file
  // objects caused a single load.
  EXPECT_EQ(o.out.find("load cuda result: ", o.out.find("load cuda result: ") + 1), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("Cannot load "), std::string::npos) << o.err;

  // Frames are decoded without a context.
  const std::filesystem::path mp4 =
      std::filesystem::temp_directory_path() / ("cormedia_cuda_" + std::to_string(::getpid()) + ".mp4");
  ASSERT_TRUE(knife::RunProcess({"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                                 "testsrc2=size=160x120:rate=25:duration=1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                 mp4.string()})
                  .Succeeded());
  FileObject file;
  ASSERT_TRUE(file.initialize(mp4.string()));
  file.activate();
  EXPECT_EQ(file.cudaContext(), nullptr);
  auto group = file.extractVideoFrame(40);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->samples.size(), 1u);
  EXPECT_NE(group->samples[0]->GetFrame(), nullptr);
  file.finalize();
  std::filesystem::remove(mp4);
}

TEST(CorMediaCuda, OneContextPerActivation) {
  // Must come before the first FileObject, whose construction would otherwise fill the
  // once-per-process tables from the default libraries.
  Capture([] { FileObject::loadCudaLibrary(kStandInDriver, kStandInRuntime); });
  ASSERT_TRUE(FileObject::cudaLibraries().Loaded());
  FileObject file;
  file.activate();
  void* first = file.cudaContext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CurrentContext(), nullptr);  // made, then taken off this thread
  EXPECT_EQ(StandInCounts().created, 1);
  file.activate();  // the existing context stays
  EXPECT_EQ(file.cudaContext(), first);
  EXPECT_EQ(StandInCounts().created, 1);

  file.quiet();
  EXPECT_EQ(file.cudaContext(), nullptr);
  // The counters are running totals: after the next activation 2 created and 1 destroyed leave one
  // context alive.
  EXPECT_EQ(StandInCounts().destroyed, 1);
  file.activate();  // a quieted file gets a new context
  EXPECT_NE(file.cudaContext(), nullptr);
  EXPECT_NE(file.cudaContext(), first);
  EXPECT_EQ(StandInCounts().created, 2);
  EXPECT_EQ(CurrentContext(), nullptr);

  FileObject other;
  other.activate();
  EXPECT_NE(other.cudaContext(), file.cudaContext());
  file.finalize();
  EXPECT_EQ(file.cudaContext(), nullptr);
  // Goes from 1 to 2, not 3: finalizing one file leaves the context of the other alone.
  EXPECT_EQ(StandInCounts().destroyed, 2);
}

TEST(CorMediaCuda, DriverWithoutRuntimeGivesNoContext) {
  // The driver loads and only the runtime fails, which separates this case from the one with no
  // driver at all.
  const Output o = Capture([] { FileObject::loadCudaLibrary(kStandInDriver, kNoRuntime); });
  EXPECT_NE(o.out.find("load cuda result: 0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("load cuda runtime result: -1"), std::string::npos) << o.out;
  FileObject file;
  file.activate();
  EXPECT_EQ(file.cudaContext(), nullptr);
  EXPECT_EQ(StandInCounts().created, 0);
}

TEST(CorMediaCuda, RealDevice) {
  Capture([] { FileObject::loadCudaLibrary(); });
  // The skip also protects the CurrentContext call below, which needs the driver table.
  if (!FileObject::cudaLibraries().Loaded())
    GTEST_SKIP() << "no CUDA driver and runtime on this machine: the per-file context is tested over the stand-ins";
  FileObject file;
  file.activate();
  EXPECT_NE(file.cudaContext(), nullptr);
  EXPECT_EQ(CurrentContext(), nullptr);
}
