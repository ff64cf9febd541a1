// Test main of the Vulkan tests. When the Khronos validation layer is enabled
// (VK_INSTANCE_LAYERS), its report goes to a file of this process; a test
// during which the layer reported an error fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "llog_testing/scratch_folder.h"

namespace vktest {
namespace {

// An empty path means that capture is off. ReadNew, ValidationCaptured and the clean-up all go by
// that.
std::string g_log_path;
std::string g_settings_path;
// Byte offset up to which the log has been handed out, shared by the listener and
// TakeValidationReport. Text taken by one is not seen by the other.
std::streamoff g_consumed = 0;

// Returns what was added to the log since the last call. With 300 bytes consumed and a file of 500
// it returns the last 200 and moves the mark to 500, and a second call then returns nothing. A log
// that does not exist yet also gives an empty string.
std::string ReadNew() {
  if (g_log_path.empty()) return {};
  std::ifstream in(g_log_path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  if (end <= g_consumed) return {};
  in.seekg(g_consumed);
  std::string text(static_cast<size_t>(end - g_consumed), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  g_consumed = end;
  return text;
}

class ValidationListener : public testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const testing::TestInfo& info) override {
    const std::string report = ReadNew();
    if (report.find("Validation Error") != std::string::npos) {
      std::fprintf(stderr, "validation layer errors during %s.%s:\n%s\n", info.test_suite_name(), info.name(),
                   report.c_str());
      // The flag stays set for the rest of the run. It is kept apart from the test's own result
      // and takes effect through the exit code of main.
      failed_ = true;
    }
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// Must run before the first Vulkan instance is created, because the layer reads its settings at
// that point.
void SetUpValidationCapture() {
  const char* layers = std::getenv("VK_INSTANCE_LAYERS");
  if (layers == nullptr || std::string(layers).find("VK_LAYER_KHRONOS_validation") == std::string::npos) return;
  // The process id keeps test programs that run side by side from sharing a log.
  const std::string base = llog_testing::ScratchTempDir() + "hpc_vulkan_" + std::to_string(getpid());
  g_log_path = base + ".log";
  g_settings_path = base + "_vk_layer_settings.txt";
  // A log left by an earlier process with the same id would otherwise be read as new, since
  // reading starts at offset 0.
  std::remove(g_log_path.c_str());
  std::ofstream settings(g_settings_path);
  settings << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
           << "khronos_validation.report_flags = error\n"
           // Thread-safety checks on as well: unsynchronised use of the shared
           // queue or command pool is reported.
           << "khronos_validation.disables =\n"
           << "khronos_validation.log_filename = " << g_log_path << "\n";
  settings.close();
  setenv("VK_LAYER_SETTINGS_PATH", g_settings_path.c_str(), 1);
}

void RemoveCaptureFiles() {
  if (!g_settings_path.empty()) std::remove(g_settings_path.c_str());
  if (!g_log_path.empty()) std::remove(g_log_path.c_str());
}

}  // namespace

std::string TakeValidationReport() { return ReadNew(); }
bool ValidationCaptured() { return !g_log_path.empty(); }

}  // namespace vktest

int main(int argc, char** argv) {
  vktest::SetUpValidationCapture();
  testing::InitGoogleTest(&argc, argv);
  // The test framework owns the listener once it is appended, so it is not deleted here. It is
  // still alive after the run, when its flag is read.
  auto* listener = new vktest::ValidationListener;
  testing::UnitTest::GetInstance()->listeners().Append(listener);
  const int result = RUN_ALL_TESTS();
  vktest::RemoveCaptureFiles();
  return (result != 0 || listener->failed()) ? 1 : 0;
}
