/*
 * Tests TSLDChannel's table of six parameters, DecodeStatus's mapping of a status word onto five
 * flags, and the turning of raw values into text by TSLDriver::FormatValue and formatByMask.
 * makeDriver builds a driver over a FakeSerialLine sharing its own FakeClock. Flags with
 * expectFlags compares all five flags at once. Formatting is checked in an English and a German
 * locale, so the decimal separator must follow the current locale.
 */
#include "errors.h"
#include "localeguard.h"
#include "sldchannel.h"
#include "sldriver.h"

#include <gtest/gtest.h>

#include "fakeclock.h"
#include "fakeserialline.h"

namespace {

std::unique_ptr<TSLDriver> makeDriver()
{
    auto clock = std::make_shared<FakeClock>();
    return std::make_unique<TSLDriver>(std::make_unique<FakeSerialLine>(clock), clock);
}

struct Flags {
    bool tec, sld, limit, error, mode;
};

void expectFlags(const TSLDChannel& c, Flags f)
{
    EXPECT_EQ(c.FTecGood, f.tec);
    EXPECT_EQ(c.FSldGood, f.sld);
    EXPECT_EQ(c.FLimit, f.limit);
    EXPECT_EQ(c.FSldError, f.error);
    EXPECT_EQ(c.FMode, f.mode);
}

} // namespace

TEST(SLDChannel, ConstructionTable)
{
    struct Row {
        const char* name;
        const char* unit;
        double scale;
        const char* mask;
    };
    const Row rows[6] = {
        {"PD", "uA", 1.0, "#####"},       {"I_SLD_REAL", "mA", 0.1, "####.0"},
        {"LIMIT", "mA", 0.1, "####.0"},   {"T_SET", "Ohm", 1.0, "#####"},
        {"I_PD_SET", "uA", 1.0, "#####"}, {"T_REAL", "Ohm", 1.0, "#####"},
    };
    // A new channel starts with FTecGood, FSldGood and FMode set, FLimit and FSldError clear, and
    // FParamIndex at 1.
    const TSLDChannel channel;
    expectFlags(channel, {true, true, false, false, true});
    EXPECT_EQ(channel.FParamIndex, 1);
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        // param() is 1-based: param(n) is the very object FParams[n-1]. 0, 7 and -1 throw
        // RangeError.
        const TCannelParametr& p = channel.param(n);
        EXPECT_EQ(&p, &channel.FParams[static_cast<std::size_t>(n - 1)]);
        EXPECT_EQ(p.Name, rows[n - 1].name);
        EXPECT_EQ(p.Number, n);
        EXPECT_EQ(p.RawValue, 0);
        EXPECT_EQ(p.Scale, rows[n - 1].scale);
        EXPECT_EQ(p.UnitStr, rows[n - 1].unit);
        EXPECT_EQ(p.FormatStr, rows[n - 1].mask);
    }
    for (int bad : {0, 7, -1})
        EXPECT_THROW(channel.param(bad), RangeError) << bad;
}

TEST(SLDChannel, DecodeStatusSetsExactlyTheLowFiveBits)
{
    struct Row {
        std::int32_t status;
        Flags flags;
    };
    // Only bits 0..4 count: 32 and 0 clear every flag, while 63 and -1 set every flag. Rows 4 and
    // 8 tie bit 2 to FLimit and bit 3 to FSldError. 19, which is 16+2+1, sets the other three.
    const Row rows[] = {
        {19, {true, true, false, false, true}},  {32, {false, false, false, false, false}},
        {0, {false, false, false, false, false}}, {31, {true, true, true, true, true}},
        {4, {false, false, true, false, false}},  {8, {false, false, false, true, false}},
        {63, {true, true, true, true, true}},    {-1, {true, true, true, true, true}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        TSLDChannel channel;
        // Start from the opposite of the expected flags so every one must be written.
        channel.FTecGood = !row.flags.tec;
        channel.FSldGood = !row.flags.sld;
        channel.FLimit = !row.flags.limit;
        channel.FSldError = !row.flags.error;
        channel.FMode = !row.flags.mode;
        DecodeStatus(channel, row.status);
        expectFlags(channel, row.flags);
    }
}

TEST(SLDChannel, FormatValueByMaskAndLocale)
{
    struct Row {
        int param;
        std::int32_t raw;
        const char* pointText; // with "." as the decimal separator
        const char* commaText; // with ","
    };
    // Scales 1 and 0.1 with masks "#####" and "####.0": raw 12345 at scale 0.1 is 1234.5. Zero
    // under "#####" is empty, and under "####.0" it is ".0", because # shows no leading zero.
    const Row rows[] = {
        {1, 0, "", ""},           {2, 0, ".0", ",0"},          {3, 0, ".0", ",0"},
        {4, 0, "", ""},           {5, 0, "", ""},              {6, 0, "", ""},
        {2, 12345, "1234.5", "1234,5"}, {2, 5, ".5", ",5"},     {3, 10, "1.0", "1,0"},
        {1, 123456, "123456", "123456"}, {4, -42, "-42", "-42"}, {2, -5, "-.5", "-,5"},
        {6, 7, "7", "7"},         {2, 2147483647, "214748364.7", "214748364,7"},
        {1, -2147483647 - 1, "-2147483648", "-2147483648"},
    };
    auto driver = makeDriver();
    // Each row is checked in both locales and on all four channels.
    for (const auto& [locale, comma] : {std::pair{QLocale(QLocale::English, QLocale::UnitedStates), false},
                                        std::pair{QLocale(QLocale::German, QLocale::Germany), true}}) {
        LocaleGuard guard(locale);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.param) + " " + std::to_string(row.raw));
            for (int ch = 1; ch <= 4; ++ch) {
                driver->channel(ch).param(row.param).RawValue = row.raw;
                EXPECT_EQ(driver->FormatValue(ch, row.param), comma ? row.commaText : row.pointText);
            }
        }
    }
}

TEST(SLDChannel, FormatValueRangeError)
{
    auto driver = makeDriver();
    // Channels run 1..4 and parameters 1..6; anything outside throws RangeError.
    for (const auto& [ch, param] : {std::pair{0, 1}, {5, 1}, {1, 0}, {1, 7}, {-1, 3}})
        EXPECT_THROW(driver->FormatValue(ch, param), RangeError) << ch << " " << param;
}

TEST(SLDChannel, MaskRoundsHalfAwayFromZero)
{
    LocaleGuard guard(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row {
        double value;
        const char* mask;
        const char* text;
    };
    // Halves round away from zero: 2.5 gives 3, -2.5 gives -3, and 0.25 with one decimal gives .3.
    // Results of zero under "#####" are empty, and 99.96 carries to 100.0. A 0 forces a digit,
    // while # after the point drops trailing zeros: 1.2 under "#.##" is 1.2, and 3.0 is 3.
    const Row rows[] = {
        {2.5, "#####", "3"},     {-2.5, "#####", "-3"},   {0.4, "#####", ""},
        {-0.4, "#####", ""},     {0.25, "####.0", ".3"},  {-0.25, "####.0", "-.3"},
        {0.04, "####.0", ".0"},  {99.96, "####.0", "100.0"}, {1.5, "0.00", "1.50"},
        {0.0, "0.0", "0.0"},     {1.25, "#.##", "1.25"},  {1.2, "#.##", "1.2"},
        {3.0, "#.##", "3"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(formatByMask(row.value, row.mask), row.text) << row.value << " " << row.mask;
}
