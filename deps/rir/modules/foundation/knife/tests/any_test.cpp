/*
 * Checks the type-erased Any: Is and AnyCast go by the exact type held, a copy owns its value, and
 * a cast to another type ends the process.
 */
#include "knifebase/Any.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using knife::Any;

namespace {

TEST(AnyTest, HoldsAValueOfItsOwnTypeOnly) {
  Any empty;
  EXPECT_TRUE(empty.Is<void>());
  EXPECT_FALSE(empty.Is<int>());

  Any number(42);
  EXPECT_TRUE(number.Is<int>());
  EXPECT_FALSE(number.Is<long>());
  EXPECT_EQ(number.AnyCast<int>(), 42);
  // AnyCast gives a reference, so this changes the value held.
  number.AnyCast<int>() = 7;
  EXPECT_EQ(number.AnyCast<int>(), 7);
}

TEST(AnyTest, CopyIsIndependent) {
  Any a(std::vector<int>{1, 2, 3});
  Any b(a);
  b.AnyCast<std::vector<int>>().push_back(4);
  EXPECT_EQ(a.AnyCast<std::vector<int>>().size(), 3u);
  EXPECT_EQ(b.AnyCast<std::vector<int>>().size(), 4u);
  Any c;
  c = b;
  EXPECT_EQ(c.AnyCast<std::vector<int>>().size(), 4u);
  Any copyOfEmpty(Any{});
  EXPECT_TRUE(copyOfEmpty.Is<void>());
}

TEST(AnyDeathTest, CastToAnotherTypeIsFatal) {
  EXPECT_DEATH(Any(std::string("x")).AnyCast<int>(), "Is<U>\\(\\)");
  // An empty Any fails the same check as one holding another type.
  EXPECT_DEATH(Any().AnyCast<int>(), "Is<U>\\(\\)");
}

}  // namespace
