#include <gtest/gtest.h>

#include <climits>

#include "form/text.h"

namespace {

TEST(Decimal, DigitsWithLeadingZerosAndSign) {
    EXPECT_EQ(Decimal(0), "0");
    EXPECT_EQ(Decimal(7), "7");
    EXPECT_EQ(Decimal(45), "45");
    EXPECT_EQ(Decimal(3, 2), "03");
    EXPECT_EQ(Decimal(2026, 4), "2026");
    EXPECT_EQ(Decimal(987, 4), "0987");
    EXPECT_EQ(Decimal(12345, 4), "12345");
    EXPECT_EQ(Decimal(-32), "-32");
    EXPECT_EQ(Decimal(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(Decimal(LLONG_MAX), "9223372036854775807");
}

TEST(Trim, SpacesOnly) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim(""), "");
}

TEST(StepIndex, OnlyTheFourStepTexts) {
    EXPECT_EQ(StepIndex("0"), 0);
    EXPECT_EQ(StepIndex("3"), 3);
    for (const char* other : {"4", "-1", "", "00", " 2", "2 ", "x"}) EXPECT_EQ(StepIndex(other), -1) << other;
}

}  // namespace
