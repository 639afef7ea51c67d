#pragma once

#include <array>
#include <cstdint>
#include <string>

// One parameter of a channel: the last raw value from the instrument and how to show it.
struct TCannelParametr {
    std::string Name;
    std::int32_t Number = 0;
    std::int32_t RawValue = 0;
    double Scale = 1.0;
    std::string UnitStr;
    std::string FormatStr;
};

// What the console last learned about one SLD channel: five status flags, six parameters
// (indexed 1..6 through param()) and the number of the parameter last addressed.
class TSLDChannel {
public:
    TSLDChannel();

    bool FTecGood = true;
    bool FSldGood = true;
    bool FLimit = false;
    bool FSldError = false;
    bool FMode = true;
    std::array<TCannelParametr, 6> FParams;
    std::int32_t FParamIndex = 1;

    // Parameter by its number 1..6; throws RangeError outside.
    TCannelParametr& param(int number);
    const TCannelParametr& param(int number) const;
};

// Sets the five flags of channel from the status bits (1 TEC good, 2 SLD on, 4 limit,
// 8 SLD error, 16 mode); higher bits are ignored.
void DecodeStatus(TSLDChannel& channel, std::int32_t status);

// Formats value with a display mask of "#" digit positions, "." for the locale's decimal
// separator and "0" decimals after it ("#####", "####.0"); see TSLDriver::FormatValue.
std::string formatByMask(double value, const std::string& mask);
