/*
 * Pins down how a growable text buffer behaves: how its capacity grows, what a refused format
 * leaves behind, how replacing, searching and tokenizing treat their input, and which misuse stops
 * the process. The index pairs for replacing and slicing are half-open, with EndOfString for the
 * end of the text. Tests share no state, but steps within one often build on each other, so their
 * order matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Core/String/StringBuilder.h"

using namespace Oryol;

namespace {
std::vector<std::string> toVector(const Array<String>& a) {
  std::vector<std::string> out;
  for (const String& s : a) out.emplace_back(s.CStr());
  return out;
}
}  // namespace

TEST(StringBuilder, GrowthSteps) {
  StringBuilder b;
  EXPECT_EQ(b.Capacity(), 0);
  EXPECT_STREQ(b.CStr(), "");
  b.Append('x');
  EXPECT_EQ(b.Capacity(), 128);
  b.Append(std::string(200, 'y').c_str());
  // One character plus 200 plus the terminator needs 202 bytes, more than 128, so the buffer grows
  // by 201 on top of the old capacity, to 329. Clear keeps that memory.
  EXPECT_EQ(b.Capacity(), 128 + 201);
  EXPECT_EQ(b.Length(), 201);
  b.Clear();
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Capacity(), 329);
}

TEST(StringBuilder, AppendFormatLimits) {
  struct Case {
    const char* arg;
    bool kept;
    const char* text;
  };
  // With a limit of 8, six characters are kept and seven refused. A refused append leaves the
  // earlier text as it was, while a refused Format below loses it.
  const Case cases[] = {{"abcdef", true, "<abcdef"}, {"abcdefg", false, "<"}, {"", true, "<"}};
  for (const Case& c : cases) {
    StringBuilder b("<");
    EXPECT_EQ(b.AppendFormat(8, "%s", c.arg), c.kept) << c.arg;
    EXPECT_STREQ(b.CStr(), c.text) << c.arg;
  }
  StringBuilder f("old");
  EXPECT_FALSE(f.Format(4, "%d", 12345));
  EXPECT_STREQ(f.CStr(), "");
  EXPECT_TRUE(f.Format(16, "%d-%s", 7, "x"));
  EXPECT_STREQ(f.CStr(), "7-x");
}

TEST(StringBuilder, Substitutions) {
  StringBuilder b("a b c");
  EXPECT_EQ(b.SubstituteAll(" ", "\n"), 2);
  EXPECT_STREQ(b.CStr(), "a\nb\nc");

  StringBuilder aa("aa");
  // The search resumes after each inserted text; otherwise the new a's would match again without
  // end.
  EXPECT_EQ(aa.SubstituteAll("a", "aa"), 2);
  EXPECT_STREQ(aa.CStr(), "aaaa");

  StringBuilder first("one two two");
  EXPECT_TRUE(first.SubstituteFirst(String("two"), String("2")));
  EXPECT_STREQ(first.CStr(), "one 2 two");
  EXPECT_FALSE(first.SubstituteFirst("three", "3"));

  StringBuilder range("0123456789");
  range.SubstituteRange(2, 5, "abcdefgh");
  EXPECT_STREQ(range.CStr(), "01abcdefgh56789");
  range.SubstituteRange(2, EndOfString, "");
  EXPECT_STREQ(range.CStr(), "01");

  // Growth in the middle of a substitution keeps the position.
  StringBuilder grow("x");
  EXPECT_EQ(grow.SubstituteAll("x", std::string(300, 'z').c_str()), 1);
  EXPECT_EQ(grow.Length(), 300);

  StringBuilder none;
  EXPECT_FALSE(none.SubstituteFirst("a", "b"));
  EXPECT_EQ(none.SubstituteAll("a", "b"), 0);
}

TEST(StringBuilder, Searches) {
  StringBuilder b("a/b/c");
  // FindLastOf looks back from its start here: from 2 it gives the slash at 1, not the one at 3.
  EXPECT_EQ(b.FindLastOf(2, EndOfString, "/"), 1);
  EXPECT_EQ(b.FindFirstOf(2, EndOfString, "/"), 3);
  EXPECT_EQ(b.FindFirstOf(0, 1, "/"), EndOfString);
  EXPECT_EQ(b.FindFirstNotOf(1, EndOfString, "/"), 2);
  EXPECT_EQ(b.FindLastNotOf(0, EndOfString, "c"), 3);
  EXPECT_EQ(b.FindFirstOf(0, EndOfString, "x"), EndOfString);
  EXPECT_EQ(StringBuilder::FindLastOf("a/b/c", 2, EndOfString, "/"), 1);

  StringBuilder abcd("abcd");
  // The end limits where a match may start, not where it ends: "bc" starts at 1, below 2, though
  // it covers index 2.
  EXPECT_EQ(abcd.FindSubString(0, 2, "bc"), 1);
  EXPECT_EQ(abcd.FindSubString(0, 1, "bc"), EndOfString);
  EXPECT_EQ(abcd.FindSubString(2, EndOfString, "bc"), EndOfString);
  EXPECT_TRUE(abcd.Contains("cd"));
  EXPECT_FALSE(abcd.Contains("ce"));
  EXPECT_TRUE(StringBuilder::Contains("GL_ARB_x GL_EXT_y", "GL_EXT_y"));

  StringBuilder never;
  EXPECT_EQ(never.FindSubString(0, EndOfString, "a"), EndOfString);
  EXPECT_FALSE(never.Contains("a"));
  // Clear keeps the buffer, so a search must go by the length and not by old bytes.
  StringBuilder cleared("text");
  cleared.Clear();
  EXPECT_FALSE(cleared.Contains("t"));
}

TEST(StringBuilder, Tokenize) {
  Array<String> tokens;
  StringBuilder b("  a  b ");
  EXPECT_EQ(b.Tokenize(" ", tokens), 2);
  EXPECT_EQ(toVector(tokens), (std::vector<std::string>{"a", "b"}));
  // Tokenize uses up the builder's text. The array is reused below, so a call must also replace
  // the earlier tokens.
  EXPECT_EQ(b.Length(), 0);

  StringBuilder q("x 'y z' w");
  EXPECT_EQ(q.Tokenize(" ", '\'', tokens), 3);
  EXPECT_EQ(toVector(tokens), (std::vector<std::string>{"x", "y z", "w"}));
  EXPECT_EQ(q.Length(), 0);

  StringBuilder empty("a '' b");
  EXPECT_EQ(empty.Tokenize(" ", '\'', tokens), 3);
  EXPECT_EQ(toVector(tokens), (std::vector<std::string>{"a", "", "b"}));

  // An unclosed quote is dropped, and the spaces after it still separate tokens.
  StringBuilder open("a 'b c");
  EXPECT_EQ(open.Tokenize(" ", '\'', tokens), 3);
  EXPECT_EQ(toVector(tokens), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StringBuilder, ListsAndStrings) {
  StringBuilder sep(',', {String("a"), String("b")});
  EXPECT_STREQ(sep.CStr(), "a,b");
  StringBuilder list({String("x"), String("y"), String("z")});
  EXPECT_STREQ(list.CStr(), "xyz");
  EXPECT_EQ(list.GetString(), "xyz");
  EXPECT_EQ(list.GetSubString(1, EndOfString), "yz");
  EXPECT_EQ(list.PopBack(), 'z');
  EXPECT_EQ(list.Back(), 'y');
  EXPECT_EQ(list.At(0), 'x');
  list.Truncate(1);
  EXPECT_STREQ(list.CStr(), "x");
  EXPECT_TRUE(StringBuilder().GetString().IsEmpty());
  StringBuilder part("hello", 1, 3);
  EXPECT_STREQ(part.CStr(), "el");
  part.Assign(static_cast<const char*>(nullptr));
  EXPECT_STREQ(part.CStr(), "");
}

TEST(StringBuilderDeathTest, Preconditions) {
  // EXPECT_DEATH matches stderr, so dup2 sends stdout there too; it runs in a child process and
  // leaves later tests alone.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        StringBuilder b;
        b.PopBack();
      },
      "ORYOL ASSERT: this->size > 0");
  // The appended text lies inside the builder's own buffer, which growing could move, so the
  // assert rejects it.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        StringBuilder b("abc");
        b.Append(b.CStr() + 1);
      },
      "ORYOL ASSERT: ptr && \\(\\(ptr < this->buffer\\) \\|\\| \\(ptr >= "
      "\\(this->buffer\\+this->size\\)\\)\\)");
  EXPECT_DEATH(
      {
        dup2(2, 1);
        StringBuilder b("abc");
        b.SubstituteAll("", "x");
      },
      "ORYOL ASSERT: match\\[0\\] != 0");
}
