// Helpers of the OpenCL tests: log capture and ready sessions.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "rir/ocl_session.h"

namespace ocl_test {

// Captures standard output (I lines) and standard error (E lines).
class LogCapture {
 public:
  LogCapture() {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  ~LogCapture() { Stop(); }
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
  }
  const std::string& out() { Stop(); return out_; }
  const std::string& err() { Stop(); return err_; }

 private:
  bool stopped_ = false;
  std::string out_, err_;
};

inline size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A session built from the given kernels; null (with a test failure) when
// creation fails.
inline std::shared_ptr<rir::oclSession> MakeSession(
    const std::unordered_map<std::string, std::string>& sources) {
  auto session = std::make_shared<rir::oclSession>();
  const int32_t result = session->create(sources);
  EXPECT_EQ(result, 0);
  return result == 0 ? session : nullptr;
}

// A session with one trivial kernel, for memory tests.
inline std::shared_ptr<rir::oclSession> MakeMemorySession() {
  return MakeSession({{"fill_bytes",
                       "__kernel void fill_bytes(__global uchar* p, uchar v) {"
                       "  p[get_global_id(0)] = v; }"}});
}

// Whether the session's runtime makes 2-D images of this format.
inline bool SupportsImageFormat(const rir::oclSession& session, cl_channel_order order,
                                cl_channel_type type, cl_mem_flags flags = CL_MEM_READ_WRITE) {
  cl_uint n = 0;
  rir::clGetSupportedImageFormats(session.context, flags, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &n);
  std::vector<cl_image_format> formats(n);
  rir::clGetSupportedImageFormats(session.context, flags, CL_MEM_OBJECT_IMAGE2D, n,
                                  formats.data(), nullptr);
  for (const cl_image_format& f : formats) {
    if (f.image_channel_order == order && f.image_channel_data_type == type) return true;
  }
  return false;
}

}  // namespace ocl_test
