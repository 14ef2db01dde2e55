#include "panels/converter/zna_format.h"

#include <array>
#include <span>
#include <string_view>

namespace vantrel::zna {

namespace {

struct FormatName {
    uint8_t code;
    std::string_view name;
};

// HD names by format code, whole rate (key 4) and fractional rate (key 5).
constexpr std::array<FormatName, 13> kHdWhole = {{{4, "HD 1920x1080i60"},
                                                  {6, "HD 1920x1080i50"},
                                                  {16, "HD 1920x1080psf30"},
                                                  {18, "HD 1920x1080psf25"},
                                                  {19, "HD 1920x1080psf24"},
                                                  {32, "HD 1920x1080p30"},
                                                  {34, "HD 1920x1080p25"},
                                                  {35, "HD 1920x1080p24"},
                                                  {48, "HD 1280x720p60"},
                                                  {50, "HD 1280x720p50"},
                                                  {51, "HD 1280x720p30"},
                                                  {53, "HD 1280x720p25"},
                                                  {54, "HD 1280x720p24"}}};
constexpr std::array<FormatName, 8> kHdFractional = {{{5, "HD 1920x1080i59.94"},
                                                      {17, "HD 1920x1080psf29.97"},
                                                      {20, "HD 1920x1080psf23.98"},
                                                      {33, "HD 1920x1080p29.97"},
                                                      {36, "HD 1920x1080p23.98"},
                                                      {49, "HD 1280x720p59.94"},
                                                      {52, "HD 1280x720p29.97"},
                                                      {55, "HD 1280x720p23.98"}}};
// 3G names without their level prefix.
constexpr std::array<FormatName, 2> k3GWhole = {{{32, "1920x1080p60"}, {34, "1920x1080p50"}}};
constexpr std::array<FormatName, 1> k3GFractional = {{{33, "1920x1080p59.94"}}};

std::string_view Lookup(std::span<const FormatName> table, uint8_t code) {
    for (const FormatName& f : table)
        if (f.code == code) return f.name;
    return {};
}

}  // namespace

std::string CalcFormatString(uint8_t a, uint8_t b) {
    const std::string unlocked = "Unlocked";
    if ((b & 0x04) == 0) return unlocked;
    const std::string_view prefix = (a & 0x40) ? "3G-B " : "3G-A ";
    const int key = 2 * (b & 0x03) + (a >> 7);
    const uint8_t code = a & 0x3F;
    std::string_view name;
    switch (key) {
        case 0:
            return code == 0 ? "SD 720x480i59.94" : "SD 720x576i50";
        case 2:
            return code == 0 ? "ED 720x480p59.94" : "ED 720x576p50";
        case 4:
            name = Lookup(kHdWhole, code);
            break;
        case 5:
            name = Lookup(kHdFractional, code);
            break;
        case 6:
        case 7: {
            const std::string_view n = key == 6 ? Lookup(k3GWhole, code) : Lookup(k3GFractional, code);
            return n.empty() ? unlocked : std::string(prefix) + std::string(n);
        }
        default:
            break;  // SD and ED have no fractional variants
    }
    return name.empty() ? unlocked : std::string(name);
}

}  // namespace vantrel::zna
