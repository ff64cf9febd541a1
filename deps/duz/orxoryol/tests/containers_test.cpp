/*
 * Checks the engine containers through their public calls: which elements they hold and in what
 * order, and also how much block capacity, spare room and element movement each operation costs.
 * The cost checks use an element type with shared static counters, which have to be reset after
 * the container is filled and just before the measured call. The death tests expect a failed
 * precondition to end the process with a particular message.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "Core/Containers/Array.h"
#include "Core/Containers/Buffer.h"
#include "Core/Containers/Map.h"
#include "Core/Containers/Queue.h"
#include "Core/Containers/Set.h"

using namespace Oryol;

namespace {

// Counts moves and copies to see how many elements an operation touches.
struct Counted {
  static int moves;
  static int copies;
  int v = 0;
  Counted() = default;
  explicit Counted(int x) : v(x) {}
  Counted(const Counted& o) : v(o.v) { copies++; }
  Counted(Counted&& o) noexcept : v(o.v) { moves++; }
  // There is no move assignment, so assigning from a temporary lands here and counts as a copy.
  // Only move construction raises the moves counter.
  Counted& operator=(const Counted& o) {
    v = o.v;
    copies++;
    return *this;
  }
  bool operator<(const Counted& o) const { return v < o.v; }
  bool operator==(const Counted& o) const { return v == o.v; }
  // The counters are static and shared by all the tests, so call this after filling a container;
  // otherwise the moves made by filling it are counted too.
  static void reset() { moves = copies = 0; }
};
int Counted::moves = 0;
int Counted::copies = 0;

template <class C>
std::vector<int> values(const C& c) {
  std::vector<int> out;
  for (const auto& e : c) out.push_back(e.v);
  return out;
}

}  // namespace

// Each step adds half the old capacity, but at least 16 and at most 65536. From 32 the half is 16,
// giving 48; from 243 it is 121, rounded down, giving 364.
TEST(ContainerGrowth, DefaultSequence) {
  int32 cap = 0;
  std::vector<int32> seq;
  for (int i = 0; i < 8; i++) {
    cap = _priv::grownCapacity(cap, 16, 65536);
    seq.push_back(cap);
  }
  EXPECT_EQ(seq, (std::vector<int32>{16, 32, 48, 72, 108, 162, 243, 364}));
  // Growth is clamped to the maximum.
  EXPECT_EQ(_priv::grownCapacity(1000000, 16, 65536), 1000000 + 65536);
}

TEST(Array, SeventeenAddsReallocateTwice) {
  Array<Counted> a;
  std::vector<int32> capacities;
  for (int i = 0; i < 17; i++) {
    a.Add(Counted(i));
    // Records a capacity only when it changes, so the list length is the number of allocations: 16
    // for the first add, 32 for the seventeenth.
    if (capacities.empty() || capacities.back() != a.Capacity()) capacities.push_back(a.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32>{16, 32}));
  ASSERT_EQ(a.Size(), 17);
  for (int i = 0; i < 17; i++) EXPECT_EQ(a[i].v, i);
}

TEST(Array, EraseClosesGapFromShorterSide) {
  struct Case {
    int index;
    int expectMoves;
    int frontSpare;
    std::vector<int> result;
  };
  // The columns are the erased index, the moves expected, the free slots left at the front and the
  // remaining values. Ten elements make index 4 and 5 the turning point: erasing 4 shifts the four
  // before it and frees a front slot, while erasing 5 shifts the four after it and leaves the
  // front alone.
  const Case cases[] = {
      {1, 1, 1, {0, 2, 3, 4, 5, 6, 7, 8, 9}},
      {8, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 9}},
      {0, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {9, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {4, 4, 1, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
      {5, 4, 0, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    Array<Counted> a;
    for (int i = 0; i < 10; i++) a.Add(Counted(i));
    Counted::reset();
    a.Erase(c.index);
    EXPECT_EQ(Counted::moves, c.expectMoves) << "index " << c.index;
    EXPECT_EQ(a.FrontSpare(), c.frontSpare) << "index " << c.index;
    EXPECT_EQ(values(a), c.result) << "index " << c.index;
  }
}

TEST(Array, EraseSwapBackInsertAndPop) {
  Array<Counted> a;
  for (int i = 0; i < 5; i++) a.Add(Counted(i));
  // The last element fills the hole, so 0 1 2 3 4 becomes 0 4 2 3: cheap, but the order is not
  // kept.
  a.EraseSwapBack(1);
  EXPECT_EQ(values(a), (std::vector<int>{0, 4, 2, 3}));
  a.Insert(2, Counted(9));
  EXPECT_EQ(values(a), (std::vector<int>{0, 4, 9, 2, 3}));
  a.Insert(0, Counted(7));
  a.Insert(a.Size(), Counted(8));
  EXPECT_EQ(values(a), (std::vector<int>{7, 0, 4, 9, 2, 3, 8}));
  EXPECT_EQ(a.PopBack().v, 8);
  EXPECT_EQ(a.Back().v, 3);
  EXPECT_EQ(a.Front().v, 7);
  EXPECT_EQ(a.FindIndexLinear(Counted(9)), 3);
  EXPECT_EQ(a.FindIndexLinear(Counted(42)), InvalidIndex);
}

TEST(Array, ReserveIsExact) {
  Array<int> a;
  a.Add(1);
  // Reserve counts room beyond the current size: one element plus 100 gives 101. The later call
  // for 50 needs only 51, so nothing changes.
  a.Reserve(100);
  EXPECT_EQ(a.Capacity(), 101);
  a.Reserve(50);  // enough room already
  EXPECT_EQ(a.Capacity(), 101);
}

// A death test matches its pattern against standard error, while the engine's message goes to
// standard output; dup2 joins the two inside the dying child process. Parentheses are escaped
// because the pattern is a regular expression.
TEST(ArrayDeathTest, BackOfEmptyArray) {
  Array<int> a;
  EXPECT_DEATH(
      {
        dup2(2, 1);
        a.Back();
      },
      "ORYOL ASSERT: \\(this->start != this->end\\) && this->buf");
}

TEST(ArrayDeathTest, FullFixedCapacityInsert) {
  Array<int> a;
  // A fixed capacity turns off growth, so the third element has nowhere to go and the insert
  // asserts.
  a.SetFixedCapacity(2);
  a.Add(1);
  a.Add(2);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        a.Insert(1, 5);
      },
      "ORYOL ASSERT: false");
}

TEST(Map, GrowthCentresElements) {
  Map<int, int> m;
  for (int i = 0; i < 16; i++) m.Add(i, i * 10);
  EXPECT_EQ(m.Capacity(), 16);
  m.Add(100, 1000);  // grows from 16 to 32
  EXPECT_EQ(m.Capacity(), 32);
  // The 16 old pairs are centred in 32 slots, leaving 8 free on each side. Key 100 sorts last and
  // takes one from the back, so 7 remain there.
  EXPECT_EQ(m.FrontSpare(), 8);
  EXPECT_EQ(m.BackSpare(), 32 - 8 - 17);
}

TEST(Map, GrowFromFullSixteenKeepsEightFreeEachSide) {
  Map<int, int> m;
  m.Reserve(16);
  for (int i = 0; i < 16; i++) m.Add(i, i);
  // Reallocation to 32 with 16 live elements.
  m.Reserve(16);
  // The second Reserve asks for 16 beyond the 16 live pairs, hence exactly 32.
  EXPECT_EQ(m.Capacity(), 32);
  EXPECT_EQ(m.FrontSpare(), 8);
  EXPECT_EQ(m.BackSpare(), 8);
}

TEST(Map, InsertSmallestKeyWithFrontRoomMovesNothing) {
  Map<Counted, int> m;
  for (int i = 0; i < 16; i++) m.Add(Counted(10 + i), i);
  m.Add(Counted(100), 0);  // grow: the run is centred
  ASSERT_GT(m.FrontSpare(), 0);
  Counted::reset();
  m.Add(Counted(1), 1);
  EXPECT_EQ(Counted::moves, 1);  // only the new pair moves into its slot
  EXPECT_EQ(m.KeyAtIndex(0).v, 1);
}

TEST(Map, SortedLookupEraseAndDuplicates) {
  Map<int, int> m;
  const int keys[] = {5, 3, 9, 1, 7, 3};
  // Key 3 is added twice and both pairs stay. The sorted keys are 1 3 3 5 7 9, which puts 9 at
  // index 5; erasing 3 then removes two pairs and leaves four.
  for (int k : keys) m.Add(k, k * 10);
  ASSERT_EQ(m.Size(), 6);
  for (int i = 1; i < m.Size(); i++) EXPECT_LE(m.KeyAtIndex(i - 1), m.KeyAtIndex(i));
  EXPECT_EQ(m.FindIndex(9), 5);
  EXPECT_EQ(m.FindIndex(4), InvalidIndex);
  EXPECT_TRUE(m.Contains(7));
  EXPECT_EQ(m[7], 70);
  m.Erase(3);  // both elements with key 3
  EXPECT_FALSE(m.Contains(3));
  EXPECT_EQ(m.Size(), 4);
}

TEST(MapDeathTest, MissingKey) {
  Map<int, int> m;
  m.Add(1, 1);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        m[2];
      },
      "ORYOL ASSERT: \\(kvp != this->buffer._end\\(\\)\\) && \\(key == kvp->key\\)");
}

TEST(Set, SortedAndUnique) {
  Set<int> s;
  const int vals[] = {4, 2, 8, 6, 0};
  for (int v : vals) s.Add(v);
  std::vector<int> got(s.begin(), s.end());
  EXPECT_EQ(got, (std::vector<int>{0, 2, 4, 6, 8}));
  EXPECT_TRUE(s.Contains(6));
  EXPECT_FALSE(s.Contains(5));
  s.Erase(4);
  s.Erase(5);  // absent: nothing
  EXPECT_EQ(s.Size(), 4);
}

// Unlike Map, a Set refuses a key it already holds, and does so fatally.
TEST(SetDeathTest, DuplicateIsFatal) {
  Set<int> s;
  s.Add(3);
  EXPECT_DEATH(
      {
        dup2(2, 1);
        s.Add(3);
      },
      "Trying to insert duplicate element!");
}

TEST(Queue, FifoAndReuseFromFront) {
  Queue<int> q;
  for (int i = 0; i < 5; i++) q.Enqueue(i);
  for (int i = 0; i < 5; i++) EXPECT_EQ(q.Dequeue(), i);
  EXPECT_TRUE(q.Empty());
  // Dequeue only advances the start, so five reads leave five unused slots in front.
  EXPECT_EQ(q.FrontSpare(), 5);
  const int32 cap = q.Capacity();
  q.Enqueue(42);  // empty queue: starts again at index 0
  EXPECT_EQ(q.FrontSpare(), 0);
  EXPECT_EQ(q.Capacity(), cap);
  EXPECT_EQ(q.Dequeue(), 42);
}

TEST(Queue, FullBlockCompactsBeforeGrowing) {
  Queue<int> q;
  for (int i = 0; i < 16; i++) q.Enqueue(i);
  EXPECT_EQ(q.Dequeue(), 0);
  // The start is at 1 and the end at 16, so sliding the 15 remaining elements down frees a slot
  // without a new block.
  q.Enqueue(16);  // end == capacity, start > 0: moves to the front
  EXPECT_EQ(q.Capacity(), 16);
  for (int i = 1; i <= 16; i++) EXPECT_EQ(q.Dequeue(), i);
}

TEST(Buffer, AddReallocatesExactly) {
  Buffer b;
  uint8* p = b.Add(10);
  for (int i = 0; i < 10; i++) p[i] = static_cast<uint8>(i);
  EXPECT_EQ(b.Size(), 10);
  EXPECT_EQ(b.Capacity(), 10);
  // The block grows to exactly 10 + 7 bytes and the old ten are carried over. Use Data() from here
  // on, since p may point into the former block.
  b.Add(7);
  EXPECT_EQ(b.Capacity(), 17);
  for (int i = 0; i < 10; i++) EXPECT_EQ(b.Data()[i], i);
  b.Clear();
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Capacity(), 17);
}

TEST(BufferDeathTest, DataOfEmptyBuffer) {
  Buffer b;
  EXPECT_DEATH(
      {
        dup2(2, 1);
        b.Data();
      },
      "ORYOL ASSERT: this->data");
}
