/*
 * Checks a string whose copies share one counted buffer: empty forms, substrings, comparison,
 * conversion to and from StringAtom, and the asserts on bad input. UseCount makes the sharing
 * visible, so the tests follow it through copy, move and reassignment, and then through threads
 * that copy and drop the string at the same time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "Core/String/String.h"
#include "Core/String/StringAtom.h"

using namespace Oryol;

TEST(String, EmptyForms) {
  const char zeroFirst[] = {0, 'a', 0};
  const String forms[] = {String(), String(nullptr), String(""), String(zeroFirst)};
  for (const String& s : forms) {
    EXPECT_EQ(s.Length(), 0);
    ASSERT_NE(s.CStr(), nullptr);
    EXPECT_STREQ(s.CStr(), "");
    // Empty strings hold no shared buffer, hence a count of 0, yet CStr still gives a readable
    // empty text.
    EXPECT_EQ(s.UseCount(), 0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.FirstChar(), 0);
    EXPECT_EQ(s.LastChar(), 0);
  }
}

TEST(String, Substrings) {
  EXPECT_STREQ(String("abc", 1, EndOfString).CStr(), "bc");
  EXPECT_STREQ(String("abcdef", 2, 4).CStr(), "cd");
  const String s("hello world");
  EXPECT_STREQ(String(s, 6, EndOfString).CStr(), "world");
  String self("abcdef");
  self.Assign(self, 1, 3);  // a substring of itself
  EXPECT_STREQ(self.CStr(), "bc");
  EXPECT_EQ(self.Length(), 2);
  EXPECT_EQ(self.FirstChar(), 'b');
  EXPECT_EQ(self.LastChar(), 'c');
}

TEST(StringDeathTest, BadSubstringIndices) {
  // An empty range is refused, not turned into an empty string.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        String("abc", 1, 1);
      },
      "ORYOL ASSERT: startIndex < endIndex");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        String(String("abc"), 0, 5);
      },
      "ORYOL ASSERT: endIndex <= rhs.Length\\(\\)");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        const char* nul = nullptr;
        (void)(String("a") == nul);
      },
      "ORYOL ASSERT: 0 != s1");
}

TEST(String, SharingAndUseCount) {
  String a("shared");
  String b = a, c = a, d = a;
  for (const String* s : {&a, &b, &c, &d}) EXPECT_EQ(s->UseCount(), 4);
  EXPECT_EQ(a.CStr(), d.CStr());
  // The move hands d's reference to m, so the count stays 4; b then lets go below, and a, c and m
  // remain.
  String m = std::move(d);
  EXPECT_EQ(a.UseCount(), 4);
  EXPECT_TRUE(d.IsEmpty());
  a = a;  // self assignment: nothing changes
  EXPECT_EQ(a.UseCount(), 4);
  b = "other";
  EXPECT_EQ(a.UseCount(), 3);
}

TEST(String, CopiesReleasedOnManyThreads) {
  String original("released on many threads");
  for (int round = 0; round < 20; round++) {
    std::vector<String> copies(8, original);
    EXPECT_EQ(original.UseCount(), 9);
    std::vector<std::thread> threads;
    for (auto& s : copies) {
      // The lambda is mutable so that the thread can reset its captured copy. After the joins the
      // eight references must be gone, which takes 9 back to 1.
      threads.emplace_back([str = std::move(s)]() mutable {
        String local = str;
        str = String();
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(original.UseCount(), 1);
  }
  EXPECT_STREQ(original.CStr(), "released on many threads");
}

TEST(String, ComparisonIsUnsignedByteOrder) {
  EXPECT_TRUE(String("B") < String("a"));
  EXPECT_TRUE(String("a") < String("ab"));
  // \xE9 is 233 as an unsigned byte, above z at 122; as a signed char it would be -23 and sort
  // first.
  EXPECT_TRUE(String("z") < String("\xE9"));
  EXPECT_TRUE(String("abc") == "abc");
  EXPECT_TRUE("abd" > String("abc"));
  EXPECT_TRUE(String() == "");
  EXPECT_TRUE(String() < "a");
  EXPECT_TRUE(String("x") >= String("x"));
  EXPECT_TRUE(String("x") <= "y");
  EXPECT_TRUE(String("x") != String("y"));
  const StringAtom atom("atom");
  EXPECT_TRUE(String("atom") == atom);
  EXPECT_TRUE(atom == String("atom"));
  EXPECT_TRUE(String("b") > atom);
  EXPECT_TRUE(String() == StringAtom());
}

TEST(String, AtomConversions) {
  const String s("name");
  const StringAtom atom = s.AsStringAtom();
  EXPECT_STREQ(atom.CStr(), "name");
  EXPECT_FALSE(String().AsStringAtom().IsValid());
  String back(atom);
  EXPECT_EQ(back, s);
  // The braces matter: with StringAtom() this line would declare a function.
  String fromEmpty(StringAtom{});
  EXPECT_TRUE(fromEmpty.IsEmpty());
}
