/*
 * Records fill commands into command buffers, submits them in several ways and reads the filled
 * memory back on the host. Each recording ends with a barrier that makes the transfer writes
 * visible to host reads. The tests cover the fence's initial state, repeated submission of one
 * recording, ordering of two submissions by a semaphore, and submission from several threads to
 * one queue. In each of them the host touches a buffer only while no submission using it is
 * running.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "rir/vulkan_buffer.h"
#include "rir/vulkan_command_buffer.h"
#include "rir/vulkan_layout_transition.h"
#include "vulkan_test_util.h"

namespace {

// Because the fence is created signalled, Wait returns at once on an object that was never
// submitted. With an unsignalled fence the same call would block.
TEST(VulkanCommandBuffer, FenceStartsSignalled) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  rir::VulkanCommandBuffer command(device);
  ASSERT_NE(command.fence(), VK_NULL_HANDLE);
  EXPECT_EQ(vkGetFenceStatus(device->device, command.fence()), VK_SUCCESS);
  EXPECT_EQ(command.Wait(), VK_SUCCESS);
}

// A buffer filled on the device: recorded once, submitted again after the host
// changed the buffer, each run does the same work.
TEST(VulkanCommandBuffer, RecordOnceSubmitMany) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  auto buffer = std::make_shared<rir::VulkanBuffer>(device);
  ASSERT_TRUE(buffer->Create(64, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                             VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
                  .ok());
  rir::VulkanCommandBuffer command(device);
  ASSERT_TRUE(command.Begin().ok());
  // The first half gets the pattern; the second half keeps what the host wrote.
  vkCmdFillBuffer(command.command_buffer, buffer->buffer(), 0, 32, 0xA5A5A5A5u);
  // Waiting on a fence alone does not make device writes visible to the host. This barrier does
  // that, from the transfer stage to host reads.
  const rir::VulkanBufferLayoutTransition to_host{VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT,
                                                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT};
  to_host.Record(command.command_buffer, buffer->buffer(), 0, 64);
  ASSERT_EQ(command.End(), VK_SUCCESS);
  EXPECT_FALSE(command.Begin().ok());  // one recording per object

  for (int run = 0; run < 3; ++run) {
    // The filler is the run number, so the second half proves that this run's upload arrived and
    // was not overwritten by the fill.
    std::vector<uint8_t> host(64, static_cast<uint8_t>(run));
    ASSERT_TRUE(buffer->Upload(host.data(), 64).ok());
    // The middle run takes the asynchronous path, submitting and then waiting separately; runs 0
    // and 2 wait inside Submit.
    if (run == 1) {
      ASSERT_TRUE(command.Submit(false).ok());
      EXPECT_EQ(command.Wait(), VK_SUCCESS);
    } else {
      ASSERT_TRUE(command.Submit(true).ok());
    }
    EXPECT_EQ(vkGetFenceStatus(device->device, command.fence()), VK_SUCCESS);
    std::vector<uint8_t> back(64, 0);
    ASSERT_TRUE(buffer->Download(back.data(), 64).ok());
    // The fill pattern repeats one byte, so the check does not depend on byte order.
    for (int i = 0; i < 32; ++i) ASSERT_EQ(back[i], 0xA5) << run << " " << i;
    for (int i = 32; i < 64; ++i) ASSERT_EQ(back[i], run) << run << " " << i;
  }
}

// Submission with a wait semaphore: the first buffer signals, the second waits.
TEST(VulkanCommandBuffer, SemaphoresChainSubmissions) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, nullptr, 0};
  VkSemaphore semaphore = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateSemaphore(device->device, &info, nullptr, &semaphore), VK_SUCCESS);
  auto buffer = std::make_shared<rir::VulkanBuffer>(device);
  ASSERT_TRUE(buffer->Create(16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT,
                             VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
                  .ok());
  rir::VulkanCommandBuffer first(device);
  rir::VulkanCommandBuffer second(device);
  ASSERT_TRUE(first.Begin().ok());
  vkCmdFillBuffer(first.command_buffer, buffer->buffer(), 0, 16, 1u);
  ASSERT_EQ(first.End(), VK_SUCCESS);
  ASSERT_TRUE(second.Begin().ok());
  // The second fill overwrites part of the first, a write after a write. The barrier orders the
  // two accesses to the same memory.
  const rir::VulkanBufferLayoutTransition after_fill{VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                                                     VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT};
  after_fill.Record(second.command_buffer, buffer->buffer(), 0, 16);
  // Offset 8 and size 8 cover words 2 and 3 only, so words 0 and 1 still show the first fill. If
  // the fills ran in the wrong order, all four words would be 1.
  vkCmdFillBuffer(second.command_buffer, buffer->buffer(), 8, 8, 2u);
  const rir::VulkanBufferLayoutTransition to_host{VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT,
                                                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT};
  to_host.Record(second.command_buffer, buffer->buffer(), 0, 16);
  ASSERT_EQ(second.End(), VK_SUCCESS);
  // Returns without waiting and signals the semaphore on completion. It has to be submitted before
  // the command buffer that waits on it.
  ASSERT_TRUE(first.Submit(false, 0, nullptr, 1, &semaphore).ok());
  ASSERT_TRUE(second.Submit(true, 1, &semaphore, 0, nullptr).ok());
  // The second submission's completion implies the first one's work is done, but the first has its
  // own fence, which is waited on here before its objects are destroyed.
  EXPECT_EQ(first.Wait(), VK_SUCCESS);
  uint32_t words[4] = {};
  ASSERT_TRUE(buffer->Download(words, 16).ok());
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 1u);
  EXPECT_EQ(words[2], 2u);
  EXPECT_EQ(words[3], 2u);
  // Destroyed only after both submissions have finished, as Vulkan forbids destroying a semaphore
  // still in use.
  vkDestroySemaphore(device->device, semaphore, nullptr);
}

// Command buffers recorded on one thread (recording uses the shared pool),
// then submitted from several threads at once through the queue lock.
TEST(VulkanCommandBuffer, ThreadsSubmitToTheSharedQueue) {
  auto device = vktest::Device();
  ASSERT_NE(device, nullptr);
  constexpr int kThreads = 4;
  constexpr int kRuns = 8;
  std::vector<std::shared_ptr<rir::VulkanBuffer>> buffers;
  std::vector<std::unique_ptr<rir::VulkanCommandBuffer>> commands;
  const rir::VulkanBufferLayoutTransition to_host{VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT,
                                                  VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT};
  // Recording stays on this thread because a Vulkan command pool must not be used by two threads
  // at once without external locking.
  for (int t = 0; t < kThreads; ++t) {
    buffers.push_back(std::make_shared<rir::VulkanBuffer>(device));
    ASSERT_TRUE(buffers[t]->Create(16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 7).ok());
    commands.push_back(std::make_unique<rir::VulkanCommandBuffer>(device));
    ASSERT_TRUE(commands[t]->Begin().ok());
    // t + 1 is never 0, so the result differs from the zeros the host uploads, and each thread has
    // its own value.
    vkCmdFillBuffer(commands[t]->command_buffer, buffers[t]->buffer(), 0, 16, static_cast<uint32_t>(t + 1));
    to_host.Record(commands[t]->command_buffer, buffers[t]->buffer(), 0, 16);
    ASSERT_EQ(commands[t]->End(), VK_SUCCESS);
  }
  // One counter per thread: each thread writes only its own element, so no lock is needed.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; everything else
    // outlives them through the join below.
    threads.emplace_back([&, t] {
      for (int run = 0; run < kRuns; ++run) {
        // Zeroing the buffer before each run keeps the previous run's result from passing as the
        // new one.
        uint32_t words[4] = {};
        buffers[t]->Upload(words, 16);
        if (!commands[t]->Submit(run % 2 == 0).ok()) ++wrong[t];
        // Even runs already waited inside Submit. Odd runs must wait here, before the download and
        // before the next submission reuses the command buffer.
        if (run % 2 == 1) commands[t]->Wait();
        buffers[t]->Download(words, 16);
        // Adds 1 for each mismatched word, so one bad run can add up to 4.
        for (uint32_t word : words) wrong[t] += word != static_cast<uint32_t>(t + 1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
