// The video formats that the extended converter's input status pairs report (SDI input bytes 16-17,
// HDMI input 18-19, genlock input 21-22), and the HDMI input type byte (20).
//
// Each pair is a format code byte `a` and a standard/state byte `b`. The 3G-only units (RV-PQ / RW-PQ)
// and the 12G-TWINE lay `b` out differently:
//
//   bits of b          3G-only     12G-TWINE
//   locked             4           6
//   standard group     1-3         2-5
//   3G level B         0           1
//   ninth code bit     -           0 (computer formats: code = 256 x bit + a)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::yra {

enum class StatusLayout : uint8_t { PQ3G, Twine12G };

constexpr StatusLayout LayoutOf(bool pq_3g) { return pq_3g ? StatusLayout::PQ3G : StatusLayout::Twine12G; }

// The text shown for an input that is not locked, or whose format is not recognised.
inline constexpr std::string_view kUnlockedText = "Unlocked ";

// Text of the format an input reports. `locked` is the layout's lock bit. When the format is recognised
// `format_index` is the row of the layout's Input Mode list whose raster the format has. A locked input
// whose code is outside the tables reads "Unlocked " with `format_index` 0 and stays locked (its HDMI
// input type is still shown); only the aspect preview's row lookup must not take it as a 720x480 input
// (see InputFormat::Recognised).
std::string CalcFormatString(uint8_t a, uint8_t b, StatusLayout layout, bool& locked, uint8_t& format_index);

struct InputFormat {
    std::string text;
    bool locked = false;
    uint8_t format_index = 0;
    // Locked to a format the tables name, so `format_index` is that format's row.
    bool Recognised() const { return locked && text != kUnlockedText; }
};
InputFormat DecodeInputFormat(uint8_t a, uint8_t b, StatusLayout layout);

// Name of a computer (VESA) format code, or nothing when the layout's table has no such code.
std::optional<std::string> ComputerFormatName(uint32_t code, StatusLayout layout);

// Row of the layout's Input Mode list with the raster of a format name ("...WxH..."), if any.
std::optional<uint8_t> InputModeRowOf(std::string_view format_name, StatusLayout layout);

// The HDMI input type text from byte 20: sampling, then the colorimetry when known; empty while the
// HDMI input is not locked.
std::string HdmiInputTypeText(bool hdmi_locked, uint8_t byte20);

}  // namespace vantrel::yra
