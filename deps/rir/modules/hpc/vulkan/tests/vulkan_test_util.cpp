/*
 * Gives the tests the shared device and a check of SPIR-V words by an external program. The check
 * writes the words to a scratch file, runs the validator on it through a shell and judges by the
 * exit status.
 */
#include "vulkan_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include "llog_testing/scratch_folder.h"

namespace vktest {

std::shared_ptr<rir::VulkanDevice> Device() {
  std::shared_ptr<rir::VulkanDevice> device = rir::VulkanDevice::DefaultDevice();
  EXPECT_NE(device, nullptr) << "no Vulkan device";
  return device;
}

bool SpirvValAccepts(const std::vector<uint32_t>& words, std::string* output) {
#ifdef HPC_SPIRV_VAL
  const std::string program = HPC_SPIRV_VAL;
#else
  const std::string program = "spirv-val";
#endif
  const std::string path = llog_testing::ScratchTempDir() + "hpc_vulkan_" + std::to_string(getpid()) + ".spv";
  {
    // The inner scope closes the file, so the words are on disk before the validator opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
  }
  // Error output is merged into the pipe, so the caller gets the validator's complaints as well.
  const std::string command = "'" + program + "' '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 256> chunk{};
  std::string text;
  while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe) != nullptr) text += chunk.data();
  const int status = pclose(pipe);
  std::remove(path.c_str());
  if (output != nullptr) *output = text;
  return status == 0;
}

}  // namespace vktest
