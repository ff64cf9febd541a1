// Atoms of two threads' tables in one ordered container: the order is the
// texts' byte order whichever table an atom comes from, so sets, maps and
// the resource registry's name index stay sorted and find what they hold
// when a resource named on one thread is looked up or removed on another.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Core/Containers/Map.h"
#include "Core/String/StringAtom.h"
#include "Gfx/Resource/ResourceRegistry.h"

using namespace Oryol;

namespace {

TEST(StringAtomThreads, AtomsOfTwoTablesShareOneOrderedContainer) {
  std::mutex mutex;
  std::set<StringAtom> set;
  Map<StringAtom, int> map;
  std::vector<StringAtom> theirs;
  const std::vector<std::string> names = {"vs_main", "fs_blend", "uv", "tex0", "zz", "a", "tex1"};
  const auto fill = [&](size_t from) {
    for (size_t i = from; i < names.size(); i += 2) {
      const StringAtom atom(names[i].c_str());
      std::lock_guard<std::mutex> lock(mutex);
      set.insert(atom);
      map.Add(atom, static_cast<int>(i));
    }
  };
  std::thread other([&] {
    fill(1);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& n : names) theirs.emplace_back(n.c_str());
  });
  fill(0);
  other.join();
  // Kept from the other thread without a copy on this one: its own table.
  ASSERT_EQ(theirs.size(), names.size());
  const StringAtom mine(names[0].c_str());
  ASSERT_NE(mine.Header()->table, theirs[0].Header()->table);

  ASSERT_EQ(set.size(), names.size());
  ASSERT_EQ(map.Size(), static_cast<int>(names.size()));
  std::vector<std::string> sorted(names);
  std::sort(sorted.begin(), sorted.end());
  size_t at = 0;
  for (const StringAtom& a : set) EXPECT_EQ(a.CStr(), sorted[at++]);
  for (int i = 0; i < map.Size(); i++) EXPECT_EQ(map.KeyAtIndex(i).CStr(), sorted[static_cast<size_t>(i)]);
  for (size_t i = 0; i < names.size(); i++) {
    // Either table's atom finds the entry; neither order says "less" both ways.
    EXPECT_EQ(set.count(theirs[i]), 1u) << names[i];
    EXPECT_EQ(set.count(StringAtom(names[i].c_str())), 1u) << names[i];
    ASSERT_TRUE(map.Contains(theirs[i])) << names[i];
    EXPECT_EQ(map[theirs[i]], static_cast<int>(i));
    EXPECT_FALSE(theirs[i] < StringAtom(names[i].c_str()));
    EXPECT_FALSE(StringAtom(names[i].c_str()) < theirs[i]);
  }
  EXPECT_TRUE(StringAtom() < theirs[0]);
  EXPECT_FALSE(theirs[0] < StringAtom());
  EXPECT_EQ(set.count(StringAtom("absent")), 0u);
}

// A context's resources named on its render thread and released on the
// thread that tears the context down.
TEST(StringAtomThreads, ResourcesNamedOnOneThreadAreRemovedOnAnother) {
  ResourceRegistry reg;
  reg.Setup(16);
  std::vector<Id> ids;
  std::thread render([&] {
    for (uint32 i = 0; i < 8; i++) {
      const Id id(i, static_cast<Id::SlotIndexT>(i), i % 2 ? GfxResourceType::Shader : GfxResourceType::Texture);
      reg.Add(Locator(("program_" + std::to_string(i)).c_str()), id, 1);
      ids.push_back(id);
    }
  });
  render.join();
  // A name made here as well, and one more entry added from this thread.
  const Id late(8, 8, GfxResourceType::Mesh);
  reg.Add(Locator("program_late"), late, 1);
  for (uint32 i = 0; i < 8; i++) EXPECT_EQ(reg.Lookup(Locator(("program_" + std::to_string(i)).c_str())), ids[i]);
  EXPECT_EQ(reg.Lookup(Locator("program_late")), late);
  EXPECT_EQ(reg.NumLocatorIndexEntries(), 9);

  const Array<Id> removed = reg.Remove(ResourceLabels::All);
  EXPECT_EQ(removed.Size(), 9);
  EXPECT_EQ(reg.GetNumResources(), 0);
  EXPECT_EQ(reg.NumLocatorIndexEntries(), 0);
  EXPECT_EQ(reg.NumIdIndexEntries(), 0);
  reg.Discard();
}

}  // namespace
