/*
 * Checks the locale-dependent text helpers under a locale set by LocaleGuard: timestamps as short
 * date plus long time, long time alone, and the decimal separator.
 */
#include "localeformat.h"
#include "localeguard.h"

#include <gtest/gtest.h>

TEST(LocaleFormat, GermanShortDateLongTimeAndComma)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime when(QDate(2013, 3, 14), QTime(9, 5, 7));
    // The German short date has a two-digit year, and the long time pads the hour with a zero.
    EXPECT_EQ(timestampText(when), "14.03.13 09:05:07");
    EXPECT_EQ(decimalSeparator(), ",");
}

TEST(LocaleFormat, TimeLeftOutAtMidnight)
{
    LocaleGuard guard(QLocale(QLocale::German, QLocale::Germany));
    // Exact midnight prints the date alone.
    EXPECT_EQ(timestampText(QDateTime(QDate(2013, 3, 14), QTime(0, 0, 0))), "14.03.13");
    // One second past midnight is a time again.
    EXPECT_EQ(timestampText(QDateTime(QDate(2013, 3, 14), QTime(0, 0, 1))), "14.03.13 00:00:01");
}

TEST(LocaleFormat, LongTimeHasNoZoneOrFractions)
{
    LocaleGuard guard(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string t = longTimeText(QTime(21, 4, 5, 678));
    // US English gives a 12-hour clock with AM/PM, and the 678 milliseconds are left out.
    EXPECT_EQ(t, "9:04:05 PM");
    EXPECT_EQ(decimalSeparator(), ".");
}
