// OpenCL helpers: the share record holds the thread's current GL handles
// (GLX under Xvfb), no current context is a fatal check, PoCL offers no GL
// sharing (callers take their copy path), and the compute-type table with
// and without a CUDA device, this machine's column picked by its own facts.
#include <gtest/gtest.h>

#include "Util/OpenCLUtil.h"
#include "gl_program_fixture.h"
#include "rir/gpu_availability.h"

// GLX's own queries, declared here (its header's X11 macros clash with the
// engine's names).
extern "C" {
struct _XDisplay;
struct __GLXcontextRec;
__GLXcontextRec* glXGetCurrentContext();
_XDisplay* glXGetCurrentDisplay();
}

namespace orxrender_test {
namespace {

using orxrender::OpenCLUtil;

class OpenCLUtilGL : public GLProgramTest {};

TEST_F(OpenCLUtilGL, RecordHoldsTheCurrentHandles) {
  const rir::oclGlShareInfo info = OpenCLUtil::GetCurrentContext();
  EXPECT_EQ(info.glContext, static_cast<void*>(glXGetCurrentContext()));
  EXPECT_EQ(info.display, static_cast<void*>(glXGetCurrentDisplay()));
  EXPECT_EQ(info.kind, 2);
}

TEST(OpenCLUtil, PoclHasNoGlSharing) {
  bool share = true;
  try {
    share = rir::IsOpenclGlShareAvailable();
  } catch (const std::exception&) {
    share = false;  // no OpenCL device at all: no sharing either
  }
  EXPECT_FALSE(share);
}

TEST(OpenCLUtilDeathTest, NoCurrentContextIsFatal) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  ASSERT_EQ(glXGetCurrentContext(), nullptr);
  EXPECT_DEATH(OpenCLUtil::GetCurrentContext(), "glContext != NULL");
}

TEST(OpenCLUtil, ComputeTypeTable) {
  struct Case {
    rir::ComputeType requested;
    rir::ComputeType noCuda12, noCuda20, cuda12, cuda20;
  };
  using namespace rir;
  const std::vector<Case> cases = {
      {kComputeAuto, kComputeCpu, kComputeCpu, kComputeCuda, kComputeCuda},
      {kComputeCpu, kComputeCpu, kComputeCpu, kComputeCuda, kComputeCuda},
      {kComputeSimd, kComputeCpu, kComputeCpu, kComputeCuda, kComputeCuda},
      {kComputeMetal, kComputeSimd, kComputeSimd, kComputeSimd, kComputeSimd},
      {kComputeOpenCL, kComputeCpu, kComputeOpenCL, kComputeCuda, kComputeOpenCL},
      {kComputeCuda, kComputeCpu, kComputeCpu, kComputeCuda, kComputeCuda},
      {kComputeOpenGL, kComputeCpu, kComputeCpu, kComputeCuda, kComputeCuda},
      {kComputeVulkan, kComputeCpu, kComputeCpu, kComputeCuda, kComputeCuda},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.requested));
    EXPECT_EQ(OpenCLUtil::ResolveComputeType(c.requested, {false, false}), c.noCuda12);
    EXPECT_EQ(OpenCLUtil::ResolveComputeType(c.requested, {true, false}), c.noCuda20);
    EXPECT_EQ(OpenCLUtil::ResolveComputeType(c.requested, {false, true}), c.cuda12);
    EXPECT_EQ(OpenCLUtil::ResolveComputeType(c.requested, {true, true}), c.cuda20);
  }
  // This machine's facts pick the column: CUDA only where a CUDA device
  // answers, and the fall-back to the CPU said on an I line.
  const bool cuda = rir::IsCudaAvailable();
  const bool opencl2 = rir::isOpencl2Avaliable();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.requested));
    const rir::ComputeType expected = cuda ? (opencl2 ? c.cuda20 : c.cuda12) : (opencl2 ? c.noCuda20 : c.noCuda12);
    testing::internal::CaptureStdout();
    EXPECT_EQ(OpenCLUtil::ResolveComputeType(c.requested), expected);
    const std::string out = testing::internal::GetCapturedStdout();
    // Nothing is handed the CPU but as the fall-back from CUDA.
    if (expected == kComputeCpu) {
      EXPECT_NE(out.find(" I "), std::string::npos) << out;
      EXPECT_NE(out.find("using cpu"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("using cpu"), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace orxrender_test
