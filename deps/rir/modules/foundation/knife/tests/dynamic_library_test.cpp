// Loading libraries by name: a present library and its symbol, a missing
// library and a missing symbol.
#include <gtest/gtest.h>

#include <cmath>

#include "knifebase/DynamicLibrary.h"

namespace {

TEST(DynamicLibrary, LoadsByNameAndFindsSymbols) {
  knife::LibraryHandle m = knife::LoadLibraryByName("libm.so.6");
  ASSERT_NE(m, nullptr);
  using Cos = double (*)(double);
  auto cosine = reinterpret_cast<Cos>(knife::LibrarySymbol(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(knife::LibrarySymbol(m, "no_such_symbol_here"), nullptr);
  knife::FreeLibrary(m);
}

TEST(DynamicLibrary, MissingLibraryIsNull) {
  EXPECT_EQ(knife::LoadLibraryByName("libno-such-library.so.7"), nullptr);
  EXPECT_EQ(knife::LoadLibraryByName(nullptr), nullptr);
  EXPECT_EQ(knife::LibrarySymbol(nullptr, "cos"), nullptr);
  knife::FreeLibrary(nullptr);
}

}  // namespace
