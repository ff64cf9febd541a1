/*
 * Checks the conversions between UTF-8, UTF-16 and the locale's multibyte text, with iconv as an
 * independent reference for valid input. The Alloc forms hand back a terminated buffer that the
 * caller frees, the Buf forms fill a given array and terminate it, and the Raw forms are read here
 * by their count alone. Counts leave out the terminator, and a source length of 0 means that the
 * text runs up to its own.
 */
#include "knifebase/Encoding.h"

#include <iconv.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

std::u16string Wide(const char16_t* s) { return s; }

// The UTF-16 form of valid UTF-8 text according to the C library's iconv.
std::u16string IconvUtf16(const std::string& utf8) {
  // Naming the byte order keeps iconv from writing a byte order mark in front of the text.
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // UTF-16 takes at most two bytes for each byte of UTF-8, so the output fits and one call is
  // enough.
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  const size_t bytes = out.size() - outLeft;
  std::u16string result(bytes / 2, u'\0');
  for (size_t i = 0; i < result.size(); ++i) {
    // Low byte first: 3D D8 gives 0xD83D. The unsigned casts keep bytes from 0x80 up from being
    // sign-extended into the other half.
    result[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) |
                                      (static_cast<unsigned char>(out[2 * i + 1]) << 8));
  }
  return result;
}

TEST(EncodingTest, Utf8AndWideRoundTripAgreesWithIconv) {
  // The literal is split before the "e" because a hex escape would otherwise take it as another
  // digit.
  const std::string texts[] = {"plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE6\xBC\xA2\xE5\xAD\x97",
                               "emoji \xF0\x9F\x98\x80 end", "\xEF\xBF\xBF"};
  for (const std::string& t : texts) {
    char16_t* wide = nullptr;
    const size_t n = Utf8ToWideAlloc(t.c_str(), 0, &wide);
    ASSERT_NE(wide, nullptr);
    const std::u16string expected = IconvUtf16(t);
    EXPECT_EQ(n, expected.size()) << t;
    EXPECT_EQ(std::u16string(wide), expected) << t;
    char* back = nullptr;
    EXPECT_EQ(WideToUtf8Alloc(wide, 0, &back), t.size());
    EXPECT_EQ(std::string(back), t);
    free(wide);
    free(back);
  }
}

TEST(EncodingTest, ByteOrderMark) {
  char16_t out[8];
  EXPECT_EQ(Utf8ToWideBuf("\xEF\xBB\xBF", 0, out, 8), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(Utf8ToWideBuf("\xEF\xBB\xBFok", 0, out, 8), 2u);
  EXPECT_EQ(Wide(out), u"ok");
  // EF BB alone is not a mark; it is converted (as one malformed character).
  EXPECT_EQ(Utf8ToWideBuf("\xEF\xBB", 0, out, 8), 1u);
  EXPECT_EQ(out[0], 0xFFFD);
}

TEST(EncodingTest, BufferCapacities) {
  char16_t w[4] = {9, 9, 9, 9};
  EXPECT_EQ(Utf8ToWideBuf("a", 0, w, 0), 0u);
  EXPECT_EQ(w[0], 9);  // nothing written
  // One unit has room for the terminator alone, so the result is empty text.
  EXPECT_EQ(Utf8ToWideBuf("a", 0, w, 1), 0u);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(Utf8ToWideBuf("a", 0, w, 2), 1u);
  EXPECT_EQ(w[0], u'a');
  EXPECT_EQ(w[1], 0);
  EXPECT_EQ(Utf8ToWideBuf("abc", 0, nullptr, 0), 3u);  // null output: count needed

  // Needs exactly the capacity: does not fit, nothing beyond it is written.
  char bytes[5] = {'x', 'x', 'x', 'x', 'Z'};
  // Two characters of two bytes and the terminator need 5 bytes; with 4 the output becomes empty
  // rather than cut short.
  EXPECT_EQ(WideToUtf8Buf(u"\u00fc\u00fc", 0, bytes, 4), 0u);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[4], 'Z');
  EXPECT_EQ(WideToUtf8Buf(u"\u00fc\u00fc", 0, bytes, 5), 4u);
  // A source length limits the conversion.
  EXPECT_EQ(WideToUtf8Buf(u"abcdef", 2, bytes, 5), 2u);
  EXPECT_STREQ(bytes, "ab");
}

TEST(EncodingTest, RawFormAndNullSources) {
  char16_t w[8];
  EXPECT_EQ(Utf8ToWideRaw("hey", 0, nullptr, 0), 3u);
  EXPECT_EQ(Utf8ToWideRaw("hey", 0, w, 8), 3u);
  EXPECT_EQ(Utf8ToWideRaw("hey", 0, w, 2), 0u);  // does not fit
  EXPECT_EQ(Utf8ToWideRaw(nullptr, 0, w, 8), 0u);
  char b[8];
  EXPECT_EQ(WideToUtf8Raw(u"\U0001F600", 0, nullptr, 0), 4u);
  EXPECT_EQ(WideToUtf8Raw(u"\U0001F600", 0, b, 8), 4u);
  EXPECT_EQ(std::string(b, 4), "\xF0\x9F\x98\x80");

  // A start value other than null shows that the call itself sets the pointer to null.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(WideToUtf8Alloc(nullptr, 0, &out), 0u);
  EXPECT_EQ(out, nullptr);
  // Empty text, unlike a null source, gets a buffer holding just the terminator, which must be
  // freed.
  EXPECT_EQ(WideToUtf8Alloc(u"", 0, &out), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 0);
  free(out);
}

TEST(EncodingTest, MalformedInputBecomesReplacementCharacters) {
  char16_t w[8];
  EXPECT_EQ(Utf8ToWideBuf("a\xFF" "b", 0, w, 8), 3u);
  EXPECT_EQ(w[1], 0xFFFD);
  const char16_t lone[] = {u'x', 0xD800, u'y', 0};
  char b[16];
  // The unpaired surrogate becomes the three bytes EF BF BD: 1 + 3 + 1 = 5.
  EXPECT_EQ(WideToUtf8Buf(lone, 0, b, 16), 5u);
  EXPECT_STREQ(b, "x\xEF\xBF\xBDy");
}

TEST(EncodingTest, AnsiFollowsTheLocale) {
  // setlocale acts on the whole process, and the conversions below depend on it.
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  char16_t* wide = nullptr;
  EXPECT_EQ(AnsiToWideAlloc("Gr\xC3\xBC\xC3\x9F" "e", 0, &wide), 5u);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00fc\u00dfe");
  char* ansi = nullptr;
  EXPECT_EQ(WideToAnsiAlloc(wide, 0, &ansi), 7u);
  EXPECT_STREQ(ansi, "Gr\xC3\xBC\xC3\x9F" "e");
  free(wide);
  free(ansi);
  char* utf8 = nullptr;
  EXPECT_EQ(AnsiToUtf8Alloc("\xF0\x9F\x98\x80", 0, &utf8), 4u);
  EXPECT_STREQ(utf8, "\xF0\x9F\x98\x80");
  free(utf8);
  // Whole characters only: a surrogate pair never splits, nor a UTF-8 sequence.
  char16_t w[3];
  // The letter, a surrogate pair and the terminator need 4 units; with 3 the pair is left out
  // whole and the letter stays.
  EXPECT_EQ(AnsiToWideBuf("a\xF0\x9F\x98\x80", 0, w, 3), 1u);
  EXPECT_EQ(Wide(w), u"a");
  char b[4];
  // 1 + 2 + 2 bytes and the terminator make 6; 4 hold the letter, one two-byte character and the
  // terminator.
  EXPECT_EQ(WideToAnsiBuf(u"a\u00fc\u00fc", 0, b, 4), 3u);
  EXPECT_STREQ(b, "a\xC3\xBC");

  // In the "C" locale non-ASCII text cannot be converted.
  ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
  // A count query reports failure as the largest size_t; with a buffer the same failure gives 0
  // and empty text.
  EXPECT_EQ(AnsiToWideBuf("\xC3\xBC", 0, nullptr, 0), static_cast<size_t>(-1));
  EXPECT_EQ(AnsiToWideBuf("\xC3\xBC", 0, w, 3), 0u);
  EXPECT_EQ(w[0], 0);
  char* none = nullptr;
  EXPECT_EQ(Utf8ToAnsiAlloc("\xC3\xBC", 0, &none), 0u);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], 0);
  free(none);
  EXPECT_EQ(Utf8ToAnsiAlloc("plain", 0, &none), 5u);
  EXPECT_STREQ(none, "plain");
  free(none);
}

}  // namespace
