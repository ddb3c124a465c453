/*
 * Checks FormatFloat and FormatExtended against format strings built from up to three sections
 * split by ';' (positive, negative, zero), '0' and '#' digit placeholders, ',' for thousands
 * grouping, quoted literals and E exponents. The decimal separator is process-wide state set by
 * SetDecimalSeparator, so a test that changes it must set '.' back before it ends.
 */
#include "platform/rtl/FloatFormat.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

namespace {

TEST(FloatFormat, DisplayFormatsOfTheWindows) {
    EXPECT_EQ(FormatFloat(",0;(,0)", 0), "0");
    EXPECT_EQ(FormatFloat(",0;(,0)", 39000000), "39,000,000");
    EXPECT_EQ(FormatFloat(",0;(,0)", -1234.5), "(1,235)");
    EXPECT_EQ(FormatFloat(",0;(,0)", 116.4), "116");
    EXPECT_EQ(FormatFloat(",0.00000;(,0.00000)", 4418623.49), "4,418,623.49000");
    EXPECT_EQ(FormatFloat(",0.00000;(,0.00000)", -0.5), "(0.50000)");
    EXPECT_EQ(FormatFloat(",0.000;(,0.000)", 52.5), "52.500");
    // The negative section's own precision is used: four decimals here, not the positive section's
    // five.
    EXPECT_EQ(FormatFloat(",0.00000;(,0.0000)", -20457240.04), "(20,457,240.0400)");
    // Rounds half away from zero on the decimal digits.
    EXPECT_EQ(FormatFloat("0.00", 0.125), "0.13");
    // 2.675 is held in binary just below 2.675, yet the expected text is 2.68, so the rounding
    // works on the decimal digits.
    EXPECT_EQ(FormatFloat("0.00", 2.675), "2.68");
    EXPECT_EQ(FormatFloat("0", 0.5), "1");
    EXPECT_EQ(FormatFloat("0", 9.5), "10");
}

// Extended values show 18 significant digits where a double shows 15; the rounding rules are the same.
TEST(FloatFormat, ExtendedShowsEighteenDigits) {
    EXPECT_EQ(FormatExtended(",0;(,0)", -123456789012345678.0L), "(123,456,789,012,345,678)");
    // A double keeps 15 significant digits, so the 16th digit rounds up and the last three places
    // are shown as zeros.
    EXPECT_EQ(FormatFloat(",0;(,0)", 123456789012345678.0), "123,456,789,012,346,000");
    EXPECT_EQ(FormatExtended("0.##################", 0.123456789012345678L), "0.123456789012345678");
    EXPECT_EQ(FormatExtended("0.00", 2.675L), "2.68");
    EXPECT_EQ(FormatExtended("0.000000000000000E+00", 1234567890123456789.0L), "1.234567890123457E+18");
    EXPECT_EQ(FormatExtended("0;(0);'zero'", 0), "zero");
}

TEST(FloatFormat, PlaceholdersLiteralsAndSections) {
    EXPECT_EQ(FormatFloat("#.##", 1.5), "1.5");
    EXPECT_EQ(FormatFloat("#.##", 0.004), "");
    EXPECT_EQ(FormatFloat("000.0", 5), "005.0");
    EXPECT_EQ(FormatFloat("0.0", -5), "-5.0");
    EXPECT_EQ(FormatFloat("0.0 'km'", 2.25), "2.3 km");
    EXPECT_EQ(FormatFloat("0;(0);'zero'", 0), "zero");
    // -0.01 rounds to zero at one decimal, and with no zero section the first section is used, so
    // no parentheses appear.
    EXPECT_EQ(FormatFloat("0.0;(0.0)", -0.01), "0.0");
    EXPECT_EQ(FormatFloat("0.00E+00", 12345), "1.23E+04");
    EXPECT_EQ(FormatFloat("0.00E-00", 0.00012345), "1.23E-04");
    SetDecimalSeparator(',');
    EXPECT_EQ(FormatFloat("0.00", 1.5), "1,50");
    // With ',' as the decimal separator, groups are marked with '.'.
    EXPECT_EQ(FormatFloat(",0.00;(,0.00)", -1234567.5), "(1.234.567,50)");  // groups that cannot read as decimals
    SetDecimalSeparator('.');
}

}  // namespace
