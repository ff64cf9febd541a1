/*
 * Checks interned strings, which are kept in one table per thread. Within a thread, equal texts
 * share one header, so the header pointer identifies the text; across threads the headers differ
 * and equality falls back on the text. Copying an atom on another thread interns it again in that
 * thread's table. The remaining cases cover fixed hash values, empty atoms, the longest text and
 * the order inside the table's buckets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Core/String/String.h"
#include "Core/String/StringAtom.h"
#include "Core/String/stringAtomTable.h"

using namespace Oryol;
using _priv::stringAtomTable;

TEST(StringAtom, HashCheckValues) {
  struct Case {
    const char* text;
    uint32 hash;
  };
  // The last text is a byte above 0x7F, which is negative where char is signed, so it shows
  // whether the hash treats such bytes consistently.
  const Case cases[] = {{"abc", 0xED131F5Bu}, {"a", 0xCA2E9442u}, {"\xE9", 0x409848FFu}};
  for (const Case& c : cases) {
    EXPECT_EQ(stringAtomTable::HashForString(c.text), c.hash) << c.text;
    EXPECT_EQ(StringAtom(c.text).Hash(), c.hash) << c.text;
  }
}

TEST(StringAtom, EmptyAtoms) {
  const StringAtom fromEmpty("");
  const StringAtom fromNull(static_cast<const char*>(nullptr));
  EXPECT_FALSE(fromEmpty.IsValid());
  EXPECT_FALSE(fromNull.IsValid());
  EXPECT_STREQ(fromEmpty.CStr(), "");
  EXPECT_TRUE(fromEmpty == fromNull);
  EXPECT_TRUE(fromEmpty == "");
  EXPECT_TRUE(fromEmpty == static_cast<const char*>(nullptr));
  EXPECT_FALSE(StringAtom("x") == static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromEmpty.AsString().IsEmpty());
}

TEST(StringAtom, SameThreadSharesHeader) {
  const StringAtom a("uniform_block");
  const StringAtom b(String("uniform_block"));
  EXPECT_EQ(a.Header(), b.Header());
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(a == "uniform_block");
  EXPECT_TRUE(a != StringAtom("other"));
  EXPECT_EQ(a.AsString(), "uniform_block");
  // Ordering by text, the empty atom first.
  EXPECT_TRUE(StringAtom() < a);
  const StringAtom c("zzz");
  // Exactly one of the two comparisons may hold for different texts.
  EXPECT_NE(a < c, c < a);
}

TEST(StringAtom, PerThreadTables) {
  const StringAtom mine("shared-name");
  // Declared outside the thread, so the atom outlives it and can be compared after the join.
  StringAtom theirs;
  const _priv::stringAtomBuffer::Header* copiedHeader = nullptr;
  std::thread t([&] {
    theirs = StringAtom("shared-name");
    StringAtom copied(mine);  // re-interned in this thread's table
    copiedHeader = copied.Header();
    EXPECT_EQ(copied.Header()->table, stringAtomTable::Instance());
    EXPECT_EQ(copied.Header(), theirs.Header());
  });
  t.join();
  EXPECT_NE(mine.Header(), theirs.Header());
  EXPECT_NE(mine.Header()->table, theirs.Header()->table);
  EXPECT_TRUE(mine == theirs);
  EXPECT_STREQ(copiedHeader->str, "shared-name");
  // Copying the other thread's atom here gives this thread's header.
  const StringAtom back(theirs);
  EXPECT_EQ(back.Header(), mine.Header());
}

TEST(StringAtom, LongestText) {
  const int32 header = static_cast<int32>(sizeof(_priv::stringAtomBuffer::Header));
  // The header and the terminating zero share the 16383 bytes with the text.
  const std::string longest(static_cast<size_t>(16383 - header - 1), 'q');
  const StringAtom atom(longest.c_str());
  EXPECT_EQ(atom.Length(), static_cast<int32>(longest.size()));
  EXPECT_EQ(std::string(atom.CStr()), longest);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(atom.Header()) % 16, 0u);
}

TEST(StringAtom, BucketsStaySorted) {
  for (int i = 0; i < 5000; i++) {
    // 7919 has no common factor with 5000, so each number from 0 to 4999 appears once, in
    // scattered order: 0, 2919, 838 and so on.
    StringAtom a(("name_" + std::to_string(i * 7919 % 5000)).c_str());
    StringAtom hi(("\xC3" + std::to_string(i)).c_str());
  }
  const stringAtomTable* table = stringAtomTable::Instance();
  for (int b = 0; b < stringAtomTable::NumBuckets; b++) {
    const auto& bucket = table->Bucket(b);
    for (int i = 1; i < bucket.Size(); i++) {
      // Strictly less, so a text stored twice in a bucket fails as well. strcmp compares bytes as
      // unsigned, which puts the texts starting with 0xC3 last.
      EXPECT_LT(std::strcmp(bucket[i - 1].header->str, bucket[i].header->str), 0);
    }
  }
  // Texts stay readable: chunks never move.
  EXPECT_STREQ(StringAtom("name_0").CStr(), "name_0");
}
