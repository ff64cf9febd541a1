/*
 * Checks SplitString and OffsetIsValid with tables of cases. The offset cases are built by Tokens,
 * which controls the token count while the filler stays meaningless, and each one checks both the
 * result and what reaches standard output.
 */
#include "Source/OffsetText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> pieces;
  orxrender::SplitString(text, delimiters, pieces);
  return pieces;
}

// The last case has no delimiter characters at all, so nothing can match and the text comes back
// whole.
TEST(SplitString, KeepsEmptyPiecesAndAlwaysAppendsOne) {
  struct Case {
    std::string text;
    std::string delimiters;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"", "_", {""}},
      {"abc", "_", {"abc"}},
      {"a_b_c", "_", {"a", "b", "c"}},
      {"a__b", "_", {"a", "", "b"}},
      {"_a_", "_", {"", "a", ""}},
      {"_", "_", {"", ""}},
      {"a,b;c", ",;", {"a", "b", "c"}},
      {"a_b", "", {"a_b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.delimiters), c.pieces) << c.text;
}

// Guards callers that gather pieces from several texts in one list: the splitter must not clear
// it.
TEST(SplitString, AppendsToWhatTheListHolds) {
  std::vector<std::string> pieces = {"kept"};
  orxrender::SplitString("x_y", "_", pieces);
  EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}

// An offset-shaped text: the first token, then filler up to `tokens` tokens.
std::string Tokens(const std::string& first, int tokens) {
  std::string text = first;
  // Starts at 1 because the first token is already there: Tokens("2", 3) gives "2_1.5_1.5".
  for (int i = 1; i < tokens; ++i) text += "_1.5";
  return text;
}

TEST(OffsetIsValid, CountsTokensOnly) {
  struct Case {
    std::string offset;
    bool valid;
    const char* line;  // the logged reason when invalid
  };
  // A count of 2 accepts 16, 19 or 26 tokens, so 21 fails. The twenty-digit count saturates and
  // then exceeds the token count, so it reports a bad format, whereas "x2" and the empty text have
  // no leading digit and report a parse failure.
  const Case cases[] = {
      {Tokens("2", 16), true, nullptr},
      {Tokens("2", 26), true, nullptr},  // 2·12 + 2
      {Tokens("2", 19), true, nullptr},  // 2·9 + 1
      {Tokens("3", 38), true, nullptr},
      {Tokens("3", 28), true, nullptr},
      {Tokens(" +3", 28), true, nullptr},
      {Tokens("1", 10), true, nullptr},
      {"0", true, nullptr},
      {Tokens("2", 21), false, "Offset's format invalid. offset:"},
      {Tokens("-2", 16), false, "Offset's format invalid. offset:"},
      {Tokens("99999999999999999999", 16), false, "Offset's format invalid. offset:"},
      {Tokens("x2", 16), false, "Parse CircleNum failed. Offfset is:"},
      {"", false, "Parse CircleNum failed. Offfset is:"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const bool valid = ZedeVazurozaRer::Func::OffsetIsValid(c.offset);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(valid, c.valid) << c.offset;
    if (c.line) {
      EXPECT_NE(out.find(std::string(" I ")), std::string::npos) << out;
      // The message must be followed directly by the complete offset and a newline, so a shortened
      // offset in the log would fail.
      EXPECT_NE(out.find(c.line + c.offset + "\n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "") << c.offset;
    }
  }
}

}  // namespace
