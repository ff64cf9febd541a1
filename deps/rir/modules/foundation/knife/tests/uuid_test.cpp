/*
 * Exercises the random byte source and the UUID functions built around it. Generated identifiers
 * are checked three ways: by character position, by the library's own validators and by Python's
 * uuid module in a child process. A table then separates the loose validator from the strict one,
 * and a death test pins the null check.
 */
#include "knifebase/Uuid.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An unset and an empty KNIFE_PYTHON both fall back to python3 from the search path.
std::string Python() {
  const char* p = std::getenv("KNIFE_PYTHON");
  return p && *p ? p : "python3";
}

TEST(UuidTest, RandBytesFillsAndAcceptsZeroLength) {
  uint8_t untouched[4] = {7, 7, 7, 7};
  EXPECT_TRUE(knife::RandBytes(untouched, 0));
  EXPECT_EQ(untouched[0], 7);
  // The buffer starts as zeros, so a large unfilled part would show up as too many zero bytes:
  // about 4096 of 1048576 are expected and 8192 is the limit.
  std::vector<uint8_t> big(1 << 20, 0);
  EXPECT_TRUE(knife::RandBytes(big.data(), big.size()));
  size_t zeros = 0;
  for (uint8_t b : big) zeros += b == 0;
  EXPECT_LT(zeros, big.size() / 128);  // about 1/256 expected
  EXPECT_NE(knife::RandUint64(), knife::RandUint64());
}

TEST(UuidTest, GeneratedIdentifiersHaveTheVersion4Shape) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = knife::GenerateUuid();
    ASSERT_EQ(id.size(), 36u);
    for (size_t dash : {8, 13, 18, 23}) EXPECT_EQ(id[dash], '-');
    EXPECT_EQ(id[14], '4');
    // Position 19 holds the variant: its top two bits are 10, which leaves the digits 8, 9, a and
    // b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_TRUE(knife::IsValidUuid(id));
    EXPECT_TRUE(knife::IsValidUuidOutputString(id));
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, PythonAgreesItIsAnRfc4122Version4Uuid) {
  std::string ids;
  for (int i = 0; i < 20; ++i) ids += " " + knife::GenerateUuid();
  // The script is passed inside double quotes on the shell command line, so it may use only single
  // quotes itself.
  const std::string script =
      "import sys, uuid\n"
      "for s in sys.argv[1:]:\n"
      "    u = uuid.UUID(s)\n"
      "    assert u.version == 4 and u.variant == uuid.RFC_4122 and str(u) == s, s\n"
      "print('ok')\n";
  // Python's error output joins the pipe, so a failed assertion appears in the test message.
  const std::string cmd = Python() + " -c \"" + script + "\"" + ids + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[512] = {0};
  std::string out;
  while (fgets(buf, sizeof(buf), pipe)) out += buf;
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out, "ok\n");
}

// Upper-case hex digits are what separates the two validators; wrong length, moved dashes and
// foreign characters fail both.
TEST(UuidTest, ValidationTable) {
  struct Case {
    const char* text;
    bool loose, strict;
  };
  const Case cases[] = {
      {"123e4567-e89b-42d3-a456-426614174000", true, true},
      {"123E4567-E89B-42D3-A456-426614174000", true, false},
      {"123e4567-e89b-42d3-a456-42661417400", false, false},    // 35
      {"123e4567-e89b-42d3-a456-4266141740000", false, false},  // 37
      {"123e4567e-89b-42d3-a456-426614174000", false, false},   // dash moved
      {"123e4567-e89b-42d3-a456-42661417400g", false, false},   // not hex
      {"123e4567-e89b-42d3-a456+426614174000", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(knife::IsValidUuid(c.text), c.loose) << c.text;
    EXPECT_EQ(knife::IsValidUuidOutputString(c.text), c.strict) << c.text;
    EXPECT_EQ(knife::IsValidUuidInternal(c.text, true), c.strict) << c.text;
  }
}

// The pointer is checked even when the length is 0. The pattern leaves the line number open, so
// edits in Uuid.cpp don't break it.
TEST(UuidDeathTest, NullOutputIsFatal) {
  EXPECT_DEATH(knife::RandBytes(nullptr, 0),
               "CHECK_NE\\(output, nullptr\\) failed<0, null>\\(Uuid.cpp:[0-9]+:knife::RandBytes\\)");
}

}  // namespace
