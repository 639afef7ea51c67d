#include "sldchannel.h"

#include "errors.h"
#include "localeformat.h"

#include <cmath>
#include <cstdio>

namespace {

// The six parameters every channel starts with; raw values of 2 and 3 are tenths of a milliampere.
struct ParamDefault {
    const char* name;
    const char* unit;
    double scale;
    const char* mask;
};

constexpr ParamDefault paramDefaults[6] = {
    {"PD", "uA", 1.0, "#####"},
    {"I_SLD_REAL", "mA", 0.1, "####.0"},
    {"LIMIT", "mA", 0.1, "####.0"},
    {"T_SET", "Ohm", 1.0, "#####"},
    {"I_PD_SET", "uA", 1.0, "#####"},
    {"T_REAL", "Ohm", 1.0, "#####"},
};

void checkParamNumber(int number)
{
    if (number < 1 || number > 6)
        throw RangeError("Parameter number " + std::to_string(number) + " is out of range 1..6");
}

} // namespace

TSLDChannel::TSLDChannel()
{
    for (int i = 0; i < 6; ++i) {
        TCannelParametr& p = FParams[static_cast<std::size_t>(i)];
        p.Name = paramDefaults[i].name;
        p.Number = i + 1;
        p.RawValue = 0;
        p.Scale = paramDefaults[i].scale;
        p.UnitStr = paramDefaults[i].unit;
        p.FormatStr = paramDefaults[i].mask;
    }
}

TCannelParametr& TSLDChannel::param(int number)
{
    checkParamNumber(number);
    return FParams[static_cast<std::size_t>(number - 1)];
}

const TCannelParametr& TSLDChannel::param(int number) const
{
    checkParamNumber(number);
    return FParams[static_cast<std::size_t>(number - 1)];
}

void DecodeStatus(TSLDChannel& channel, std::int32_t status)
{
    channel.FTecGood = (status & 1) != 0;
    channel.FSldGood = (status & 2) != 0;
    channel.FLimit = (status & 4) != 0;
    channel.FSldError = (status & 8) != 0;
    channel.FMode = (status & 16) != 0;
}

// Mask rules: in the integer part "0" is a digit always written and "#" an optional one (the
// integer part is written in full however many positions the mask has; zero alone is not
// written unless a "0" asks for it). The first "." is the locale's decimal separator. After it
// "0" is a decimal always written and "#" one written only when it is not a trailing zero.
// The value is rounded half away from zero to the mask's decimals. Other characters are ignored.
std::string formatByMask(double value, const std::string& mask)
{
    int minIntDigits = 0;
    int requiredDecimals = 0;
    int optionalDecimals = 0;
    bool afterPoint = false;
    for (const char c : mask) {
        if (c == '.') {
            afterPoint = true;
        } else if (c == '0') {
            (afterPoint ? requiredDecimals : minIntDigits) += 1;
        } else if (c == '#' && afterPoint) {
            ++optionalDecimals;
        }
    }
    const int decimals = requiredDecimals + optionalDecimals;

    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");

    // All digits of the value rounded to `decimals` places, as one whole number.
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", scaled);
    std::string digits = buffer;
    if (static_cast<int>(digits.size()) <= decimals)
        digits.insert(0, static_cast<std::size_t>(decimals + 1) - digits.size(), '0');

    std::string intPart = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    std::string fracPart = digits.substr(digits.size() - static_cast<std::size_t>(decimals));

    intPart.erase(0, intPart.find_first_not_of('0'));
    if (static_cast<int>(intPart.size()) < minIntDigits)
        intPart.insert(0, static_cast<std::size_t>(minIntDigits) - intPart.size(), '0');
    while (static_cast<int>(fracPart.size()) > requiredDecimals && fracPart.back() == '0')
        fracPart.pop_back();

    std::string text;
    if (value < 0 && scaled != 0.0)
        text = "-";
    text += intPart;
    if (!fracPart.empty())
        text += decimalSeparator() + fracPart;
    return text;
}
