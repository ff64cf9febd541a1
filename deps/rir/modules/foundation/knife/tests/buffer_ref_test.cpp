/*
 * Checks the memory blocks behind ReadOnlyBufferRef and WritableBufferRef. Read-only references
 * share one block while a writable one has its block to itself, so going from one kind to the
 * other copies the bytes, unless a writable reference is moved from. The cases compare Data()
 * addresses to tell a shared or taken block from a copy, and the contents to show that the bytes
 * arrived. Deleters, resizing, threads and a derived class follow.
 */
#include "knifebase/BufferRef.h"

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using knife::BufferRef;
using knife::InternalBuffer;
using knife::ReadOnlyBufferRef;
using knife::WritableBufferRef;

namespace {

const uint8_t kBytes[] = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(BufferRefTest, DefaultReferencesHoldNothing) {
  ReadOnlyBufferRef ro;
  WritableBufferRef w;
  const BufferRef* refs[] = {&ro, &w};
  for (const BufferRef* ref : refs) {
    EXPECT_EQ(ref->Data(), nullptr);
    EXPECT_EQ(ref->Size(), 0);
  }
  EXPECT_FALSE(ro.IsWritable());
  // Being writable belongs to the kind of reference, not to the block, so an empty one still says
  // true.
  EXPECT_TRUE(w.IsWritable());
  EXPECT_EQ(w.MutableData(), nullptr);
}

TEST(BufferRefTest, ReadOnlyFromWritableIsACopy) {
  WritableBufferRef w(kBytes, 8);
  ReadOnlyBufferRef ro(w);
  EXPECT_NE(ro.Data(), w.Data());
  // The write must not show through ro, whose readers count on bytes that stay as they are.
  w.MutableData()[0] = 99;
  EXPECT_EQ(ro.Data()[0], 1);
  EXPECT_EQ(ro.Size(), 8);
}

TEST(BufferRefTest, ReadOnlyReferencesShareOneBlock) {
  ReadOnlyBufferRef a(kBytes, 8);
  ReadOnlyBufferRef b(a);
  ReadOnlyBufferRef c;
  // The cast selects assignment from the base type, which must share the block just as the copy
  // constructor does.
  c = static_cast<const BufferRef&>(b);
  EXPECT_EQ(a.Data(), b.Data());
  EXPECT_EQ(a.Data(), c.Data());
  ReadOnlyBufferRef d(std::move(b));
  EXPECT_EQ(d.Data(), a.Data());
  EXPECT_EQ(b.Data(), nullptr);
}

TEST(BufferRefTest, MovingWritableIntoReadOnlyPassesTheBlock) {
  WritableBufferRef w(kBytes, 8);
  const uint8_t* before = w.Data();
  ReadOnlyBufferRef ro(std::move(w));
  EXPECT_EQ(ro.Data(), before);
  EXPECT_EQ(w.Data(), nullptr);
  EXPECT_EQ(w.Size(), 0);

  WritableBufferRef w2(kBytes, 8);
  before = w2.Data();
  BufferRef& asBase = w2;
  // The static type is only the base here; the block is taken rather than copied because the
  // object behind it is writable.
  ReadOnlyBufferRef viaBase(std::move(asBase));
  EXPECT_EQ(viaBase.Data(), before);
  EXPECT_EQ(w2.Data(), nullptr);
}

TEST(BufferRefTest, WritableAlwaysCopiesAndMoveAssignmentRules) {
  ReadOnlyBufferRef ro(kBytes, 8);
  WritableBufferRef w(ro);
  EXPECT_NE(w.Data(), ro.Data());
  EXPECT_EQ(std::memcmp(w.Data(), kBytes, 8), 0);

  WritableBufferRef other(kBytes, 4);
  const uint8_t* otherData = other.Data();
  w = std::move(static_cast<BufferRef&>(other));  // writable source: block taken
  EXPECT_EQ(w.Data(), otherData);
  EXPECT_EQ(other.Data(), nullptr);

  w = std::move(static_cast<BufferRef&>(ro));  // read-only source: copied, share given up
  EXPECT_EQ(ro.Data(), nullptr);
  EXPECT_EQ(w.Size(), 8);
  EXPECT_EQ(std::memcmp(w.Data(), kBytes, 8), 0);
}

TEST(BufferRefTest, DeleterRunsOnceWhenTheLastOwnerLetsGo) {
  int calls = 0;
  // This memory is on the stack, so the deleters below only count calls and free nothing.
  uint8_t foreign[4] = {9, 9, 9, 9};
  {
    ReadOnlyBufferRef a(foreign, 4, [&](uint8_t* p) {
      EXPECT_EQ(p, foreign);
      ++calls;
    });
    EXPECT_EQ(a.Data(), foreign);
    ReadOnlyBufferRef b(a);
    // b still holds the block, so the deleter has to wait until the scope ends.
    a = ReadOnlyBufferRef();
    EXPECT_EQ(calls, 0);
  }
  EXPECT_EQ(calls, 1);

  calls = 0;
  InternalBuffer block(foreign, 4, [&](uint8_t*) { ++calls; });
  block.Release();
  // The first Release cleared the block, so the second must not run the deleter again.
  block.Release();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(block.data_, nullptr);

  // An empty deleter lends the memory: nothing gives it back.
  { WritableBufferRef lent(foreign, 4, nullptr); }
  EXPECT_EQ(foreign[0], 9);
}

TEST(BufferRefTest, ResizeAssignAndClear) {
  WritableBufferRef w(kBytes, 8);
  const uint8_t* p = w.Data();
  w.Resize(8);
  EXPECT_EQ(w.Data(), p);
  EXPECT_EQ(std::memcmp(w.Data(), kBytes, 8), 0);
  const uint8_t shifted[8] = {2, 3, 4, 5, 6, 7, 8, 9};
  w.Assign(shifted, 8);  // same size: same allocation, new bytes
  EXPECT_EQ(w.Data(), p);
  EXPECT_EQ(w.Data()[0], 2);
  // Another size replaces the old 8 bytes: 3 are copied, the last being kBytes[2], which is 3.
  w.Assign(kBytes, 3);
  EXPECT_EQ(w.Size(), 3);
  EXPECT_EQ(w.Data()[2], 3);
  w.Resize(16);
  // Only the size is checked after growing from 3 to 16; the test expects nothing of the contents.
  EXPECT_EQ(w.Size(), 16);
  w.Resize(0);
  EXPECT_EQ(w.Data(), nullptr);
  EXPECT_EQ(w.Size(), 0);
  w.Assign(kBytes, 2);
  EXPECT_EQ(w.Size(), 2);
  w.Clear();
  EXPECT_EQ(w.Data(), nullptr);

  // Foreign bytes of the same size are overwritten in place.
  uint8_t foreign[3] = {0, 0, 0};
  WritableBufferRef wrap(foreign, 3, nullptr);
  wrap.Assign(kBytes, 3);
  EXPECT_EQ(wrap.Data(), foreign);
  EXPECT_EQ(foreign[2], 3);
}

TEST(BufferRefTest, ZeroSourceBytesGiveAnEmptyBlock) {
  ReadOnlyBufferRef ro(kBytes, 0);
  EXPECT_EQ(ro.Data(), nullptr);
  EXPECT_EQ(ro.Size(), 0);
}

// Four threads each make and drop 1000 shares of one block, so the count of owners changes
// concurrently while source itself is only read. An owner lost or counted twice could free the
// block under a reader.
TEST(BufferRefTest, SharedCopiesOnManyThreads) {
  ReadOnlyBufferRef source(kBytes, 8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&source] {
      for (int i = 0; i < 1000; ++i) {
        ReadOnlyBufferRef copy(source);
        ASSERT_EQ(copy.Data()[7], 8);
      }
    });
  }
  for (auto& t : threads) t.join();
}

// The render engine derives its image data from the references.
class Derived : public WritableBufferRef {
 public:
  explicit Derived(int32_t size) : WritableBufferRef(size) {}
  int32_t width = 2;
};

TEST(BufferRefTest, ReferencesAreDerivable) {
  Derived d(8);
  std::memcpy(d.MutableData(), kBytes, 8);
  // The copy goes through the base reference, so it takes the 8 bytes and leaves width behind.
  ReadOnlyBufferRef ro(static_cast<const BufferRef&>(d));
  EXPECT_EQ(ro.Data()[3], 4);
}

}  // namespace
