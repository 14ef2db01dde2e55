// The names of the video formats that the converter's SDI and HDMI input status bytes report.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel::zna {

// Name of the format an input reports: a = format byte (bits 0-5 code, bit 6 3G level B, bit 7
// fractional rate), b = standard byte (bits 0-1 SD/ED/HD/3G, bit 2 locked).
std::string CalcFormatString(uint8_t a, uint8_t b);

}  // namespace vantrel::zna
