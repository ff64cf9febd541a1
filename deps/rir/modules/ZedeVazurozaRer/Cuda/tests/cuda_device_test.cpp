// The CUDA device list on a machine without a device.
#include <gtest/gtest.h>

#include "Cuda/CudaDevice.h"
#include "rir/gpu_availability.h"

namespace {

TEST(CudaDevice, NoDeviceMeansAnEmptyListAndNoRememberedDevice) {
  if (rir::IsCudaAvailable()) GTEST_SKIP() << "a CUDA device answers: this test needs none";
  EXPECT_TRUE(cor::CudaDevice::getValidDevices().empty());
  EXPECT_FALSE(cor::CudaDevice::checkDevice());
  EXPECT_FALSE(cor::CudaDevice::setDevice(0));
  EXPECT_FALSE(cor::CudaDevice::checkDevice());
  EXPECT_EQ(cor::CudaDevice::printDeviceInfo(), 0.0f);
}

}  // namespace
