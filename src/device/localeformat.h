#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <string>

// Dates, times and numbers in the user's regional formats (QLocale(), which is the system
// locale unless a test has pinned another with QLocale::setDefault). Texts are UTF-8.

// The locale's short date form.
std::string shortDateText(const QDate& date);

// The locale's long time form: hours, minutes, seconds; no fractions and no time zone.
std::string longTimeText(const QTime& time);

// Short date, a blank and long time; the date alone when the time is 00:00:00.
std::string timestampText(const QDateTime& when);

// The locale's decimal separator.
std::string decimalSeparator();
